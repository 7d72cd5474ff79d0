#pragma once

#include <cstdint>
#include <cstring>

/** 2^x by the exponent trick and a cubic polynomial, single precision. The argument is clamped to
    [-126, 127] so the result stays a normal float. */
inline float FastExp2(float x) noexcept
{
    if (!(x >= -126.0f)) // also catches NaN
        x = -126.0f;
    else if (x > 127.0f)
        x = 127.0f;
    const float magic = 12582912.0f; // 1.5 x 2^23: adding it rounds to an integer in the low bits
    float shifted = (x - 0.5f) + magic;
    int32_t shiftedBits;
    std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
    const int32_t i = shiftedBits - 0x4B400000;
    const float f = x - static_cast<float>(i);
    float p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    uint32_t pBits;
    std::memcpy(&pBits, &p, sizeof pBits);
    pBits += static_cast<uint32_t>(i) << 23;
    std::memcpy(&p, &pBits, sizeof p);
    return p;
}

/** The standard tuner's note-to-Hz without the virtual call: 440 x 2^((64 x pitch + 7) / 12). */
inline float FastNoteToHz(float pitch) noexcept
{
    return 440.0f * FastExp2(pitch * 5.3333335f + 0.5833333f);
}

/** The standard tuner's ratio without the virtual call: 2^(64 x pitch / 12). */
inline float FastRatio(float pitch) noexcept
{
    return FastExp2(((pitch + 1.0f) * 64.0f - 64.0f) * 0.083333336f);
}

/** Turns normalised pitch values (units of 64 semitones) into Hz or ratios. */
class CTuner
{
public:
    virtual ~CTuner() = default;
    /** The frequency in Hz of a pitch value. Any thread. */
    virtual float NoteToHz(float pitch) = 0;
    /** The frequency ratio of a pitch offset. Any thread. */
    virtual float Ratio(float pitch) = 0;
};

/** Pitch 0 is 7 semitones above 440 Hz; one unit is 64 semitones. */
class CTuner_Standard : public CTuner
{
public:
    float NoteToHz(float pitch) override { return FastNoteToHz(pitch); }
    float Ratio(float pitch) override { return FastRatio(pitch); }
};
