#pragma once

#include "engine/module/kzf_module.h"
#include "engine/module/kzf_module_unary.h"

/** One-pole lag: each step covers mCoefficient of the distance left to the target (plus 1e-8). */
struct COnePoleLag
{
    float mValue = 0.0f;
    float mCoefficient = 1.0f;

    void SetCoefficient(float c) noexcept { mCoefficient = c; }
    float Step(float target) noexcept
    {
        mValue = AntiDenormal((target - mValue) * mCoefficient + mValue);
        return mValue;
    }
};

/** Smooths input 0 with a one-pole lag (type 7); et_setLag sets the fraction of the distance covered
    per sample (default 0.075). Silent once the input is silent and the output has settled within 4e-5
    of 0. Audio thread. */
class CModule_Smoother : public CUnaryModule
{
public:
    /** Silent once the input is silent and the output has settled; otherwise no flag. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    COnePoleLag mLag{0.0f, 0.075f};
    float mLastOutput = 0.0f;
};

/** Splits input 0 into output 0 (gain 1 - p^2) and output 1 (gain 1 - (1 - p)^2) by a pan position p
    that glides (0.005 of the distance per sample) toward the set position (et_setValue, default 0.5)
    plus input 1, limited to [0, 1] (type 21). Audio thread. */
class CModule_Pan : public CModule
{
public:
    CModule_Pan();

    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    float Target(float offset) const noexcept;
    void Write(float x, float p) noexcept;

    const float* mIn = nullptr;
    const float* mOffset = nullptr;
    float* mOut0 = nullptr;
    float* mOut1 = nullptr;
    float mPan = 0.5f;
    COnePoleLag mPanLag{0.0f, 0.005f};
};
