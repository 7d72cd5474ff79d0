/*
 * Implements four modules: a modulus fold, a clamp, a two-way switch and a sample-and-hold. Each
 * Process branches into a skip, one constant write, or a per-sample loop, chosen from the input
 * flags or from output flags that Prepare set. On every path it advances the input pointers by n.
 * ProcessOneSample does the same work for one sample and moves the pointers by one. Events only
 * replace scalar parameters, which the next sample reads.
 */
#include "engine/module/kzf_module_range.h"

#include <cmath>

// ---- CModule_Wrap ----

float CModule_Wrap::Wrap(float x, float m) noexcept
{
    // NaN or infinite x with a usable modulus falls through to fmod and returns NaN.
    if (m == 0.0f || !std::isfinite(m))
        return x;
    const float q = x / m;
    // Quotients beyond the 32-bit range take the exact remainder instead of a truncation that would
    // overflow.
    float y =
        std::fabs(q) < 2147483648.0f ? x - static_cast<float>(static_cast<int>(q)) * m : std::fmod(x, m);
    // Example: x = -2.5, m = 1 gives q = -2.5, truncation -2, y = -0.5, and the sign test adds 1
    // for 0.5. An exact multiple of opposite sign, such as x = -2, yields m rather than 0.
    if (x * m < 0.0f)
        y += m;
    return y;
}

void CModule_Wrap::Process(int n) noexcept
{
    // A constant input needs only its first sample wrapped, and that value fills the whole block.
    if (mInputs.IsSilent(0))
        mOutputs.Skip(0, n);
    else if (mInputs.IsConstant(0))
        mOutputs.WriteConstant(0, Wrap(mIn[0], mModulus), n);
    else
    {
        const float m = mModulus;
        for (int i = 0; i < n; ++i)
            mOut[i] = Wrap(mIn[i], m);
        mOut += n;
    }
    // The input advances on all three paths, so the next sub-block starts at its own samples.
    mIn += n;
}

void CModule_Wrap::ProcessOneSample() noexcept
{
    *mOut++ = Wrap(*mIn++, mModulus);
}

bool CModule_Wrap::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    // Any value is accepted, including 0 or a non-finite one, which Wrap then treats as
    // pass-through.
    mModulus = event.mValue;
    return true;
}

// ---- CModule_Bounds ----

bool CModule_Bounds::Prepare() noexcept
{
    // Silence carries over only if clamping 0 still gives 0. With bounds [0.2, 1], a silent input
    // maps to 0.2, so the output is not flagged silent.
    if (mInputs.IsSilent(0) && mLowerBound <= 0.0f && 0.0f <= mUpperBound)
        mOutputs.SetSilent(0);
    else if (mInputs.IsConstant(0))
        mOutputs.SetConstant(0);
    if (mInputs.IsAudioRate(0))
        mOutputs.SetAudioRate(0);
    return true;
}

void CModule_Bounds::Process(int n) noexcept
{
    // The output flags, not the input ones, choose the path, so a silent input whose bounds
    // exclude 0 still writes the limited value.
    if (mOutputs.IsSilent(0))
        mOutputs.Skip(0, n);
    else if (mOutputs.IsConstant(0))
        mOutputs.WriteConstant(0, Limit(mIn[0]), n);
    else
    {
        for (int i = 0; i < n; ++i)
            mOut[i] = Limit(mIn[i]);
        mOut += n;
    }
    mIn += n;
}

// Unlike the block loop, the single sample also goes through AntiDenormal.
void CModule_Bounds::ProcessOneSample() noexcept
{
    *mOut++ = AntiDenormal(Limit(*mIn++));
}

bool CModule_Bounds::HandleEvent(const CEvent& event) noexcept
{
    // A bound that is not a number would make every output sample NaN: it is ignored.
    switch (event.mType)
    {
        // The bounds are not checked against each other. With lower 1 and upper -1, Limit returns
        // 1 for x <= 1 and -1 above.
        case et_setUpperBound:
            if (!std::isnan(event.mValue))
                mUpperBound = event.mValue;
            // An ignored NaN still counts as handled.
            return true;
        case et_setLowerBound:
            if (!std::isnan(event.mValue))
                mLowerBound = event.mValue;
            return true;
        default:
            return false;
    }
}

// ---- CModule_SelectIn ----

CModule_SelectIn::CModule_SelectIn()
{
    mNumInputs = 3;
    mNumOutputs = 1;
}

bool CModule_SelectIn::BindPorts()
{
    mInputs.BindPort(0, &mA);
    mInputs.BindPort(1, &mB);
    mInputs.BindPort(2, &mSelector);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_SelectIn::Prepare() noexcept
{
    const bool bConnected = mInputs.IsConnected(1);
    // An unconnected B is judged by the set value, since that is what the output would pass.
    const bool silentB = bConnected ? mInputs.IsSilent(1) : IsZero(mValue);
    // Silent only when both possible sources are silent, whichever way the selector points.
    if (mInputs.IsSilent(0) && silentB)
        mOutputs.SetSilent(0);
    else if (mInputs.IsConstant(0) && mInputs.IsConstant(1) && mInputs.IsConstant(2))
        mOutputs.SetConstant(0);
    if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1) || mInputs.IsAudioRate(2))
        mOutputs.SetAudioRate(0);
    return true;
}

void CModule_SelectIn::Process(int n) noexcept
{
    const bool bConnected = mInputs.IsConnected(1);
    if (mOutputs.IsSilent(0))
        mOutputs.Skip(0, n);
    else if (mOutputs.IsConstant(0))
        mOutputs.WriteConstant(0, mSelector[0] < 0.5f ? mA[0] : (bConnected ? mB[0] : mValue), n);
    else if (mInputs.IsConstant(2))
    {
        // A constant selector picks one source for the whole block. BlockCopy takes a byte count
        // (n = 64 copies 256 bytes), and the set value is filled instead when B is unconnected.
        if (mSelector[0] < 0.5f)
            BlockCopy(n * static_cast<int>(sizeof(float)), mOut, mA);
        else if (bConnected)
            BlockCopy(n * static_cast<int>(sizeof(float)), mOut, mB);
        else
            BlockFill(n, mValue, mOut);
        mOut += n;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            mOut[i] = mSelector[i] < 0.5f ? mA[i] : (bConnected ? mB[i] : mValue);
        mOut += n;
    }
    mA += n;
    // mB advances even when unconnected, though it is only read while connected.
    mB += n;
    mSelector += n;
}

bool CModule_SelectIn::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    if (!std::isnan(event.mValue)) // a NaN would be passed to the output
        mValue = event.mValue;
    return true;
}

// ---- CModule_SampleAndHold ----

CModule_SampleAndHold::CModule_SampleAndHold()
{
    mNumInputs = 2;
    mNumOutputs = 1;
}

bool CModule_SampleAndHold::BindPorts()
{
    mInputs.BindPort(0, &mSignal);
    mInputs.BindPort(1, &mTrigger);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_SampleAndHold::Prepare() noexcept
{
    const bool triggerConstant = mInputs.IsConstant(1);
    const bool signalSilent = mInputs.IsSilent(0);
    // A constant trigger can rise only at the sub-block's first sample, and only from a last trigger
    // at or below the threshold: then the held value may change there, so the output is not silent.
    const bool mayRise = mPrevTrigger <= mThreshold;
    // Example: held 0, threshold 0, constant trigger 1 with previous trigger 1. No rise is
    // possible, so the output is silent. With previous trigger 0, the first sample may sample, so
    // the output is flagged constant instead.
    if (IsZero(mHeld) && (signalSilent || (triggerConstant && !mayRise)))
        mOutputs.SetSilent(0);
    else if (triggerConstant)
        mOutputs.SetConstant(0);
    if (mInputs.IsAudioRate(1) && !mInputs.IsConstant(0))
        mOutputs.SetAudioRate(0);
    return true;
}

void CModule_SampleAndHold::Process(int n) noexcept
{
    if (mOutputs.IsSilent(0))
    {
        // Whatever could be sampled is 0, but the trigger is still tracked.
        const int tracked = mInputs.IsConstant(1) ? 1 : n;
        for (int i = 0; i < tracked; ++i)
            Detect(0.0f, mTrigger[i]);
        mOutputs.Skip(0, n);
    }
    else if (mInputs.IsConstant(1))
    {
        // Only the first sample can rise, and the value held after it covers the whole block.
        Detect(mSignal[0], mTrigger[0]);
        mOutputs.WriteConstant(0, mHeld, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            // Detect runs before the write, so the sample at which the trigger rises is output at
            // once.
            Detect(mSignal[i], mTrigger[i]);
            mOut[i] = mHeld;
        }
        mOut += n;
    }
    mSignal += n;
    mTrigger += n;
}

void CModule_SampleAndHold::ProcessOneSample() noexcept
{
    Detect(*mSignal++, *mTrigger++);
    *mOut++ = mHeld;
}

bool CModule_SampleAndHold::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    // A NaN threshold makes both comparisons in Detect false, so nothing is sampled until it is
    // replaced.
    mThreshold = event.mValue;
    return true;
}
