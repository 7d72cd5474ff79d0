/*
 * Writes a 16-bit mono PCM WAV file of the input scaled by mGain, or, by mode, of a marker signal
 * or a voice-count level. Prepare opens dbgdumpN.wav once and writes a header with zero sizes.
 * Process converts each sub-block and appends it up to mSampleLimit. The destructor rewrites the
 * header with the final sizes. mMarker is set by BeginHostBlock, and in mode 2 by every Prepare;
 * it yields one +10000 sample among -10000 samples.
 */
#include "engine/module/kzf_module_dbgdump.h"

#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Atomic so that modules on different threads get distinct file numbers.
std::atomic<int> gNextFileNumber{1};

void PutU16(uint8_t* p, uint32_t v) noexcept
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Little-endian, as WAV requires.
void PutU32(uint8_t* p, uint32_t v) noexcept
{
    PutU16(p, v & 0xFFFFu);
    PutU16(p + 2, v >> 16);
}

// trunc(x x 32767) within the 16-bit range; 0 for NaN.
int16_t ToSample(float x) noexcept
{
    // 0.5 gives 16383, 1.0 gives 32767, and -1.0 gives -32767.
    const double v = std::trunc(static_cast<double>(x) * 32767.0);
    if (!(v == v))
        return 0;
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<int16_t>(v);
}
} // namespace

CModule_DbgDump::CModule_DbgDump()
{
    mNumInputs = 1;
    mAlwaysRun = true;
    mWantsHostBlockCalls = true;
    mMarked = true;
}

CModule_DbgDump::~CModule_DbgDump()
{
    if (mFile != nullptr)
    {
        WriteHeader();
        std::fclose(mFile);
    }
}

int CModule_DbgDump::PeekNextFileNumber()
{
    return gNextFileNumber.load();
}

bool CModule_DbgDump::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    return true;
}

bool CModule_DbgDump::BeginHostBlock() noexcept
{
    mMarker = true;
    return true;
}

void CModule_DbgDump::WriteHeader() noexcept
{
    // Two bytes per mono 16-bit sample: 1000 samples give 2000 data bytes and a RIFF size of 2036.
    const uint32_t dataBytes = 2u * mSamplesWritten;
    uint8_t h[44];
    const uint8_t riff[4] = {'R', 'I', 'F', 'F'};
    const uint8_t wave[8] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    const uint8_t data[4] = {'d', 'a', 't', 'a'};
    std::copy(riff, riff + 4, h);
    PutU32(h + 4, 36u + dataBytes);
    std::copy(wave, wave + 8, h + 8);
    // The fmt chunk: size 16, format 1 (PCM), one channel, byte rate 2 × rate, block align 2, 16
    // bits.
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 1);
    PutU32(h + 24, mSampleRate);
    PutU32(h + 28, 2u * mSampleRate);
    PutU16(h + 32, 2);
    PutU16(h + 34, 16);
    std::copy(data, data + 4, h + 36);
    PutU32(h + 40, dataBytes);
    std::fseek(mFile, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, mFile);
    // Returns to the end so later sample writes append.
    std::fseek(mFile, 0, SEEK_END);
}

bool CModule_DbgDump::Prepare() noexcept
{
    if (mMode == 2)
        mMarker = true;
    // The header carries the rate at which the samples were taken.
    const float rate = mStream->GetSampleRate();
    // Other rates keep the previous mSampleRate; the bound keeps the rounded value within uint32.
    if (rate >= 1.0f && rate < 4294967296.0f / 2.0f)
        mSampleRate = static_cast<uint32_t>(rate + 0.5f);
    if (mFile == nullptr)
    {
        // A failed open is not retried; every later Prepare returns false.
        if (mOpenFailed)
            return false;
        char name[32];
        std::snprintf(name, sizeof name, "dbgdump%i.wav", gNextFileNumber.fetch_add(1));
        mFile = std::fopen(name, "wb");
        if (mFile == nullptr)
        {
            mOpenFailed = true;
            return false;
        }
        // Sizes 0, on disk at once: a file cut short by a crash still reads as an empty wave.
        WriteHeader();
        std::fflush(mFile);
    }
    return true;
}

void CModule_DbgDump::Process(int n) noexcept
{
    int16_t samples[kBlockLength];
    switch (mMode)
    {
        case 1:
        case 2:
            for (int i = 0; i < n; ++i)
            {
                samples[i] = mMarker ? 10000 : -10000;
                // Only the first sample after the marker is set gets +10000.
                mMarker = false;
            }
            break;
        case 3:
        {
            const int counts = mStream->GetVoiceCounts();
            // The high 16 bits hold records and the low 16 bits hold the used count. For example,
            // 3 used of 8 gives 12287.
            const int records = counts >> 16;
            const int used = counts & 0xFFFF;
            const int16_t value = records > 0 ? static_cast<int16_t>(used * 32767 / records) : 0;
            for (int i = 0; i < n; ++i)
                samples[i] = value;
            break;
        }
        default:
            for (int i = 0; i < n; ++i)
                samples[i] = ToSample(mGain * mIn[i]);
            break;
    }
    // The input cursor advances even when there is no file.
    mIn += n;
    if (mFile == nullptr)
        return;
    const uint32_t room = mSamplesWritten < mSampleLimit ? mSampleLimit - mSamplesWritten : 0u;
    const uint32_t count = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
    if (count == 0)
        return;
    uint8_t bytes[2 * kBlockLength];
    for (uint32_t i = 0; i < count; ++i)
        PutU16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
    const std::size_t written = std::fwrite(bytes, 2, count, mFile);
    // Only the samples fwrite reports are counted, so the header sizes match the bytes actually
    // written.
    mSamplesWritten += static_cast<uint32_t>(written);
}

bool CModule_DbgDump::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setValue:
            mGain = event.mValue;
            return true;
        case et_setDebugDumpMode:
            mMode = event.mIntValue;
            return true;
        default:
            return false;
    }
}
