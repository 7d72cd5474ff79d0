#pragma once

#include "engine/module/kzf_module.h"

class CTuner;

/** One two-pole stage: an integrator pair (band, then low) around a high-pass node. */
struct CDLFilterStage
{
    float mLow = 0.0f;
    float mBand = 0.0f;
    float mHigh = 0.0f;
    float CDLFilterStage::*mSelected = &CDLFilterStage::mLow;

    /** One sample of input s (the stage input plus its previous input); AddOffset adds the
        anti-denormal offset at the high-pass node. Returns the selected output. */
    template <bool AddOffset> float Step(float s, float f, float q) noexcept
    {
        mHigh = s - (q * mBand + mLow);
        if (AddOffset)
            mHigh += kAntiDenormal;
        mBand += f * mHigh;
        mLow += f * mBand;
        return this->*mSelected;
    }
    /** 0 low-pass, 1 high-pass, 2 band-pass; any other value changes nothing. */
    void SetType(int type) noexcept;
    void Reset() noexcept { mLow = mBand = mHigh = 0.0f; }
};

/** The coefficient tables of the resonant filter: four tables of 11 x 11 values, row = resonance step
    (0, 0.1 .. 1), column = cutoff step (0, 0.1 .. 1 of Nyquist). Table 0 stage 1 frequency, 1 stage 1
    damping, 2 stage 2 frequency, 3 stage 2 damping. Built once, on first use. */
const float* DLFilterTable(int table) noexcept;

/** Resonant filter of two two-pole stages in series, low-, high- or band-pass (et_setFilterType 0, 1,
    2) (type 30). Input 0 audio, input 1 cutoff pitch (tuner units, slew-limited at audio rate), input 2
    resonance 0..1. Coefficients come from tables, interpolated bilinearly. State that is not finite is
    cleared at the next host block. Audio thread. */
class CModule_DLFilter : public CModule
{
public:
    CModule_DLFilter();

    bool BindPorts() override;
    /** Clears non-finite state after a block that ran. */
    bool BeginHostBlock() noexcept override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }
    /** et_setFilterType: selects the stages' output and sets the new type's gain at once. */
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Activation and chain enabling clear the state. */
    void NotifyState(int state) noexcept override;

    /** Coefficients from a cutoff in Hz and a resonance; nothing changes while both are within 4e-5
        of the last ones. */
    void UpdateCoefficients(float hz, float resonance) noexcept;
    float GetGain() const { return mGain; }
    float GetSmoothedPitch() const { return mSmoothedPitch; }
    /** Stage 1 frequency and damping, stage 2 frequency and damping. */
    void GetCoefficients(float out[4]) const
    {
        out[0] = mF1;
        out[1] = mQ1;
        out[2] = mF2;
        out[3] = mQ2;
    }

private:
    using StepRoutine = StepRoutineOf<CModule_DLFilter>;

    /** Output gain of a filter type at a resonance (as used, 1e-5 to 0.98). */
    static float Gain(int type, float resonance) noexcept;

    float Filter(float x) noexcept
    {
        const float s1 = x + mPrevInput1;
        mPrevInput1 = x;
        const float y1 = mStage1.Step<true>(s1, mF1, mQ1);
        const float s2 = y1 + mPrevInput2;
        mPrevInput2 = y1;
        return mStage2.Step<false>(s2, mF2, mQ2) * mGain;
    }
    void Slew(float pitch) noexcept;
    void Update(float pitch, float resonance) noexcept;
    void StepAudioRate() noexcept;
    void StepConstantFirst() noexcept;
    void StepConstantRest() noexcept;
    void StepControlRate() noexcept;

    const float* mIn = nullptr;
    const float* mCutoff = nullptr;
    const float* mResonance = nullptr;
    float* mOut = nullptr;
    float mGain = 0.0f;
    float mF1 = 0.0f;
    float mQ1 = 0.0f;
    float mF2 = 0.0f;
    float mQ2 = 0.0f;
    float mPrevInput1 = 0.0f;
    float mPrevInput2 = 0.0f;
    CDLFilterStage mStage1;
    CDLFilterStage mStage2;
    float mSmoothedPitch = 0.0f;
    float mSlewLimit = 0.0085f;
    CTuner* mTuner = nullptr;
    float mLastCutoff = 0.0f;
    float mLastResonance = 0.0f;
    int mFilterType = 0;
    bool mProcessed = true;
    StepRoutine mStepRoutine = &CModule_DLFilter::StepAudioRate;
    int mCountdown = 0;
    int mControlInterval = 0;
};
