#pragma once

#include "engine/module/kzf_interpolator.h"
#include "engine/module/kzf_module.h"

/** A circular delay line read through an interpolator (type 19). Input 0 is written into the line;
    output 0 reads it (delay time of et_setValue + input 1) milliseconds behind the write position.
    The line is allocated on a rate change for the maximum delay that the command {0, ms} sets.
    Events: et_setValue (delay ms), et_setInterpolator (0, 1, 2), et_reset. Audio thread unless
    stated. */
class CModule_Delay : public CModule
{
public:
    CModule_Delay();
    /** Frees the interpolators and the line. */
    ~CModule_Delay() override;

    /** Binds the ports and creates the three interpolators; the cubic one reads. Under the stream
        lock. */
    bool BindPorts() override;
    /** Raises output 0's audio-rate flag (the next rewind clears it). */
    bool BeginHostBlock() noexcept override;
    /** Hands the line to the interpolator and refreshes the samples per millisecond. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    /** One step reading input 1's current sample; the output carries the anti-denormal offset. */
    void ProcessOneSample() noexcept override;
    /** Reallocates (and clears) the line when its length changes. Under the stream lock, any thread. */
    void SampleRateChanged(float rate) override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Activation and chain enabling clear the line. */
    void NotifyState(int state) noexcept override;
    /** Kind 0 stores the maximum delay in ms (used at the next rate change). Under the stream lock. */
    void ExecuteCommand(const CModuleCommand& command) override;

    /** Samples in the line (0 without one). */
    int GetLineLength() const { return mLineLength; }
    /** Whether the cubic block reads may use the processor's wider vectors (AVX2) where it has them
        and UseWideVectors allows them; they give the same numbers. Allowed by default; tests and
        benchmarks switch it off to run the 128-bit routines. Before processing, on the thread that
        builds the graph. */
    void UseWideReads(bool allowed);

private:
    /** Samples kept before and after the line: copies of its other end, so that a cubic read near
        either end needs no wrap. */
    static constexpr int kGuard = 4;

    /** Sample by sample: write, then read through the interpolator. Any offset, any line. */
    template <bool ConstantOffset, typename Interpolator> void Run(int n) noexcept;
    /** Run for the interpolator type in use. */
    template <bool ConstantOffset> void RunWith(int n) noexcept;
    /** The cubic read of a whole sub-block at once: all positions first, then the block written into
        the line, then every read. False, with nothing done, unless every offset keeps its reads clear
        of the samples that this sub-block writes after it, so that the result equals Run's. */
    bool RunCubicBlock(int n, bool constant) noexcept;
    /** Read offset in samples for a modulation value, within [0, line length]; 0 when not finite. */
    float Offset(float modulation) const noexcept;
    /** writePosition - offset, wrapped into [0, line length). */
    float ReadPosition(int writePosition, float offset) const noexcept;
    /** Copies the line's ends into the guard samples. */
    void RefreshGuards() noexcept;
    void ClearLine() noexcept;
    void FreeLine() noexcept;

    CInterpolator* mInterpolator = nullptr;
    int mInterpolatorType = it_cubic;
    /** One interpolator of each type, made in BindPorts, so that et_setInterpolator never allocates. */
    std::unique_ptr<CInterpolator> mInterpolators[3];
    int mWritePosition = 0;
    float mDelayTime = 0.0f;
    float mMaxDelayTime = -1.0f;
    /** The allocation: kGuard samples, the line, kGuard samples. */
    CAlignedArray<float> mLineMemory;
    float* mLine = nullptr;
    int mLineLength = 0;
    const float* mIn0 = nullptr;
    const float* mIn1 = nullptr;
    float* mOut = nullptr;
    float mSamplesPerMs = 0.0f;
    bool mWideReads = true;
};
