#pragma once

#include "engine/module/kzf_module.h"
#include "engine/module/kzf_module_unary.h"

/** Folds input 0 into one period of a modulus (et_setValue, default 1) (type 27): x - trunc(x / m) m,
    plus m when x and m differ in sign. A modulus of 0 or one that is not finite passes the input
    through. Audio thread. */
class CModule_Wrap : public CUnaryModule
{
public:
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

    /** The wrap of x by m. */
    static float Wrap(float x, float m) noexcept;

private:
    float mModulus = 1.0f;
};

/** Limits input 0 to [lower, upper] (et_setLowerBound, default -1; et_setUpperBound, default 1) (type
    33): x when lower < x < upper, upper when x >= upper, lower otherwise (NaN included). Audio thread. */
class CModule_Bounds : public CUnaryModule
{
public:
    /** Silent only while 0 lies within the bounds. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    float Limit(float x) const noexcept
    {
        return x > mLowerBound ? (x < mUpperBound ? x : mUpperBound) : mLowerBound;
    }

    float mUpperBound = 1.0f;
    float mLowerBound = -1.0f;
};

/** Passes input 0 (A) while input 2 (the selector) is below 0.5, else input 1 (B), or a set value
    (et_setValue) while input 1 is unconnected (type 39). Audio thread. */
class CModule_SelectIn : public CModule
{
public:
    CModule_SelectIn();

    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    const float* mA = nullptr;
    const float* mB = nullptr;
    const float* mSelector = nullptr;
    float* mOut = nullptr;
    float mValue = 0.0f;
};

/** Samples input 0 when input 1 (the trigger) rises from at most the threshold (et_setValue, default
    0) to above it, and holds the sample on output 0 (type 32). Audio thread. */
class CModule_SampleAndHold : public CModule
{
public:
    CModule_SampleAndHold();

    bool BindPorts() override;
    /** With a constant trigger the output is constant: it can sample only at the first sample. It is
        silent while the held value is zero and nothing non-zero can be sampled. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    void Detect(float x, float trigger) noexcept
    {
        if (mPrevTrigger <= mThreshold && mThreshold < trigger)
            mHeld = x;
        mPrevTrigger = trigger;
    }

    const float* mSignal = nullptr;
    const float* mTrigger = nullptr;
    float* mOut = nullptr;
    float mHeld = 0.0f;
    float mPrevTrigger = 0.0f;
    float mThreshold = 0.0f;
};
