#pragma once

#include "engine/module/kzf_module.h"

#include <cstdint>
#include <cstdio>

/** Development aid (type 28): writes 16-bit mono WAV "dbgdump<n>.wav" in the working directory, n
    counting up from 1 across the process. Mode (et_setDebugDumpMode) 0: input 0 times the gain
    (et_setValue, default 1), saturated, NaN as 0; 1: +10000 at the first sample of each host block,
    -10000 elsewhere; 2: the same at each sub-block; 3: the share of voices in use, of 32767. The header
    is valid from the open on (sizes 0) and complete once the module is destroyed; writing stops at the
    RIFF size limit. A file that cannot be created is not tried again. Runs without a host output.
    Audio thread (the file work included). */
class CModule_DbgDump : public CModule
{
public:
    /** Most 16-bit samples a RIFF file can hold (its size field counts 36 + data bytes in 32 bits). */
    static constexpr uint32_t kMaxSamples = (0xFFFFFFFFu - 36u) / 2u;

    CModule_DbgDump();
    /** Writes the final header and closes the file. */
    ~CModule_DbgDump() override;

    bool BindPorts() override;
    /** Marks the next sample of mode 1 and 2. */
    bool BeginHostBlock() noexcept override;
    /** Opens the file on first use; false (skipped) when there is none. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

    /** The file number of the next dump module (tests). */
    static int PeekNextFileNumber();
    /** Samples written so far. */
    uint32_t GetSamplesWritten() const { return mSamplesWritten; }
    /** Lowers the most samples written (the RIFF limit by default), so that the stop can be seen
        without gigabytes of data. */
    void SetSampleLimit(uint32_t samples) { mSampleLimit = samples < kMaxSamples ? samples : kMaxSamples; }

private:
    void WriteHeader() noexcept;

    const float* mIn = nullptr;
    std::FILE* mFile = nullptr;
    uint32_t mSamplesWritten = 0;
    float mGain = 1.0f;
    int mMode = 0;
    bool mMarker = true;
    bool mOpenFailed = false;
    uint32_t mSampleRate = 44100;
    uint32_t mSampleLimit = kMaxSamples;
};
