/*
 * Small helpers shared by the parameter code: conversions between steps and normalised values,
 * scaling around 64, a bounded text copy that respects UTF-8, a guarded read of a four-byte data
 * parameter, and a clamp to 0..1.
 */
#include "core/ValueFunctions.h"

#include <cmath>
#include <cstring>

int StepIndex(float value, int minimum, int maximum)
{
    const int step = static_cast<int>(static_cast<float>(maximum - minimum + 1) * value);
    return step < maximum ? step : maximum;
}

float StepToValue(int step, int steps)
{
    return static_cast<float>(step) / static_cast<float>(steps);
}

void CopyText(char* destination, const char* source, int size)
{
    if (destination == nullptr || source == nullptr || size < 1)
        return;
    const size_t limit = static_cast<size_t>(size - 1);
    size_t length = 0;
    while (length < limit && source[length] != 0)
        ++length;
    // This is reached only when the limit cut the text short. Backing off over continuation bytes
    // moves the cut to the start of the character it would have split, so the copy never ends in
    // half a character.
    if (length == limit && source[length] != 0)
    {
        // The first byte left out is a continuation byte: drop the whole character.
        while (length > 0 && (static_cast<unsigned char>(source[length]) & 0xC0) == 0x80)
            --length;
    }
    // memmove is used so that overlapping buffers still copy correctly.
    std::memmove(destination, source, length);
    destination[length] = 0;
}

float ToBipolar64(float x)
{
    // An input of 64 maps to 0, 0 maps to -1 and 128 maps to 1.
    return x / 64.0f - 1.0f;
}

float ToScale64(float x)
{
    return x / 64.0f;
}

int ReadIntData(const void* data, int length)
{
    if (data == nullptr || length != 4)
        return 0;
    int value = 0;
    // memcpy copies the four bytes whatever the alignment of data, in host byte order.
    std::memcpy(&value, data, 4);
    return value;
}

void StoreInt(int* destination, int value)
{
    if (destination != nullptr)
        *destination = value;
}

float ClampNormalised(float value)
{
    if (std::isnan(value) || value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
