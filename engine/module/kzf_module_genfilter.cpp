/*
 * Filters input 0 with a one-pole low-pass or high-pass, or with a two-zero notch. The cutoff
 * arrives as a pitch value on input 1 and becomes Hz through the stream's tuner; the notch also
 * takes a depth on input 2. HandleEvent installs a Notch-specialised set of routines as member
 * pointers, which Process and ProcessOneSample call. When mZMode is set, Prepare picks the
 * per-sample routine by the rate of input 1. All paths compute the step of Tick on shared
 * histories and coefficients, recomputing the coefficients per sample, per control interval or
 * once, by how fast the controls change.
 */
#include "engine/module/kzf_module_genfilter.h"

#include "engine/module/kzf_simd.h"
#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831855f;
// A negative omega: the clamped w is never negative, so the next one-pole update compares against
// a gap of at least 1000.
constexpr float kForceUpdate = -1000.0f;

// The one-pole step's input terms c0 x'[i] + c1 x'[i - 1] (x' = x + 1e-8) for samples from i >= 1 on,
// V at a time, as far as whole vectors go; returns the sample after. They do not depend on the output,
// so only the feedback term is left to the sample-by-sample loop.
template <typename V>
KZF_INLINE int InputTerms(const float* in, float* __restrict out, float c0, float c1, int i, int n) noexcept
{
    for (; i + kLanes<V> <= n; i += kLanes<V>)
    {
        const V x = LoadV<V>(in + i) + kAntiDenormal;
        const V previous = LoadV<V>(in + i - 1) + kAntiDenormal;
        StoreV(out + i, c0 * x + c1 * previous);
    }
    return i;
}

KZF_WIDE int InputTermsWide(const float* in, float* __restrict out, float c0, float c1, int n) noexcept
{
    // Starts at 1 because sample 0 takes its previous input from mHistory1, not from in[-1].
    return InputTerms<Float8>(in, out, c0, c1, 1, n);
}
} // namespace

CModule_GenFilter::CModule_GenFilter()
{
    mNumInputs = 3;
    mNumOutputs = 1;
    InstallRoutines(false);
}

bool CModule_GenFilter::BindPorts()
{
    mInputs.BindPort(0, &mIn0);
    mInputs.BindPort(1, &mIn1);
    mInputs.BindPort(2, &mIn2);
    mOutputs.BindPort(0, &mOut);
    return true;
}

void CModule_GenFilter::InstallRoutines(bool notch) noexcept
{
    if (notch)
    {
        mBlockRoutine = &CModule_GenFilter::Block<true>;
        mAudioRateStep = &CModule_GenFilter::StepAudioRate<true>;
        mConstantStep = &CModule_GenFilter::StepConstant<true>;
        mPlainStep = &CModule_GenFilter::StepPlain<true>;
        mControlRateStep = &CModule_GenFilter::StepControlRate<true>;
    }
    else
    {
        mBlockRoutine = &CModule_GenFilter::Block<false>;
        mAudioRateStep = &CModule_GenFilter::StepAudioRate<false>;
        mConstantStep = &CModule_GenFilter::StepConstant<false>;
        mPlainStep = &CModule_GenFilter::StepPlain<false>;
        mControlRateStep = &CModule_GenFilter::StepControlRate<false>;
    }
    mStepRoutine = mControlRateStep;
}

bool CModule_GenFilter::Prepare() noexcept
{
    mTuner = mStream->GetTuner();
    mOutputs.SetAudioRate(0);
    // A zero countdown makes the next control-rate block or sample read the controls and update on
    // its first sample.
    mCountdown = 0;
    mControlInterval = mStream->GetControlInterval();
    const float fs = mStream->GetSampleRate();
    if (fs != mSampleRate)
    {
        // The coefficients depend on the rate as much as on the cutoff.
        mSampleRate = fs;
        mLastOmega = kForceUpdate;
    }
    if (mZMode)
    {
        if (mInputs.IsAudioRate(1))
            mStepRoutine = mAudioRateStep;
        else if (mInputs.IsConstant(1))
            mStepRoutine = mConstantStep;
        else
            mStepRoutine = mControlRateStep;
    }
    return true;
}

// One-pole: h1 is the previous input and h2 the previous output, giving y = c0 x + c1 x[-1] + c2
// y[-1]. Notch: h2 takes the older input, giving the feed-forward y = c0 x + c1 x[-1] + c2 x[-2].
template <bool Notch> float CModule_GenFilter::Tick(float x) noexcept
{
    const float xp = x + kAntiDenormal;
    const float y = mCoef0 * xp + mCoef1 * mHistory1 + mCoef2 * mHistory2 + kAntiDenormal;
    mHistory2 = Notch ? mHistory1 : y;
    mHistory1 = xp;
    return y;
}

template <bool Notch> void CModule_GenFilter::Run(const float* in, float* out, int n) noexcept
{
    if constexpr (!Notch)
    {
        // y = ((c0 x' + c1 h1) + c2 h2) + 1e-8 as in Tick, in two passes.
        if (n <= 0)
            return;
        const float c0 = mCoef0;
        const float c1 = mCoef1;
        const float c2 = mCoef2;
        // Sample 0 pairs with mHistory1; the vector passes then fill samples from 1 on, wide first
        // when available, with a scalar tail.
        out[0] = c0 * (in[0] + kAntiDenormal) + c1 * mHistory1;
        int i = UseWideVectors() ? InputTermsWide(in, out, c0, c1, n) : 1;
        i = InputTerms<Float4>(in, out, c0, c1, i, n);
        for (; i < n; ++i)
            out[i] = c0 * (in[i] + kAntiDenormal) + c1 * (in[i - 1] + kAntiDenormal);
        // The feedback c2 y[-1] is serial, so this pass runs in order over the stored input terms,
        // four at a time, starting from the last output.
        float y = mHistory2;
        i = 0;
        for (; i + 4 <= n; i += 4)
        {
            y = (out[i] + c2 * y) + kAntiDenormal;
            out[i] = y;
            y = (out[i + 1] + c2 * y) + kAntiDenormal;
            out[i + 1] = y;
            y = (out[i + 2] + c2 * y) + kAntiDenormal;
            out[i + 2] = y;
            y = (out[i + 3] + c2 * y) + kAntiDenormal;
            out[i + 3] = y;
        }
        for (; i < n; ++i)
        {
            y = (out[i] + c2 * y) + kAntiDenormal;
            out[i] = y;
        }
        mHistory1 = in[n - 1] + kAntiDenormal;
        mHistory2 = y;
        return;
    }
    const float c0 = mCoef0;
    const float c1 = mCoef1;
    const float c2 = mCoef2;
    float h1 = mHistory1;
    float h2 = mHistory2;
    for (int i = 0; i < n; ++i)
    {
        const float xp = in[i] + kAntiDenormal;
        const float y = c0 * xp + c1 * h1 + c2 * h2 + kAntiDenormal;
        h2 = Notch ? h1 : y;
        h1 = xp;
        out[i] = y;
    }
    mHistory1 = h1;
    mHistory2 = h2;
}

void CModule_GenFilter::UpdateOnePole(float hz) noexcept
{
    const float fs = mSampleRate;
    const float f = hz > 0.0f ? std::min(hz, fs * 0.5f) : 0.0f;
    const float w = f * kTwoPi;
    if (std::fabs(w - mLastOmega) <= kControlTolerance)
        return;
    mLastOmega = w;
    const float twoFs = 2.0f * fs;
    const float k = 1.0f / (w + twoFs);
    // Bilinear one-pole with k = 1 / (w + 2 fs) and feedback (2 fs - w) k. At fs 48000 and 1 kHz,
    // w is 6283.19, and the low-pass gets c0 = c1 = 0.061429 and c2 = 0.877142, so its DC gain (c0
    // + c1) / (1 - c2) is 1. The high-pass has c1 = -c0, so DC is blocked.
    if (mFilterType == 0)
    {
        mCoef0 = k * w;
        mCoef1 = mCoef0;
    }
    else
    {
        mCoef0 = k * twoFs;
        mCoef1 = -mCoef0;
    }
    mCoef2 = (twoFs - w) * k;
}

void CModule_GenFilter::UpdateNotch(float hz, float depth) noexcept
{
    const float fs = mSampleRate;
    const float top = fs * 0.49999f;
    float fc = hz;
    if (hz >= top)
        fc = top;
    else if (hz <= 20.0f)
        fc = 20.0f;
    // Depth is the zero radius r, clamped to 0..1, with NaN giving 0; the zeros sit at r e^(±i
    // theta).
    const float r = depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0f;
    const float theta = fc / fs * kTwoPi;
    const float b = -2.0f * r * std::cos(theta);
    const float r2 = r * r;
    // g scales the taps so their absolute values sum to 1, which keeps the gain at any frequency
    // at most 1. For example, r = 1 at fc = fs / 4 gives b of about 0, g = 0.5 and taps 0.5, 0,
    // 0.5.
    const float g = 1.0f / (r2 + std::fabs(b) + 1.0f);
    mCoef0 = g;
    mCoef1 = g * b;
    mCoef2 = g * r2;
}

template <bool Notch> void CModule_GenFilter::Update(float cutoff, float depth) noexcept
{
    // Without a tuner or a rate the last coefficients stay.
    if (mTuner == nullptr || !(mSampleRate > 0.0f))
        return;
    const float hz = mTuner->NoteToHz(cutoff);
    if (Notch)
        UpdateNotch(hz, depth);
    else
        UpdateOnePole(hz);
}

void CModule_GenFilter::SmoothCutoff(float target) noexcept
{
    const float d = target - mCutoff;
    const float distance = std::fabs(d);
    // Gaps of at least 1 move by mCutoffSlew of the gap; smaller gaps move by mCutoffSlew units
    // and land on the target once within it. With 0.0085, a gap of 10 moves 0.085, a gap of 0.5
    // moves 0.0085, and a gap of 0.005 lands.
    const float m = distance > 0.0f ? mCutoffSlew / distance : 1.0f;
    const float factor = m <= mCutoffSlew ? mCutoffSlew : std::min(m, 1.0f);
    mCutoff = mCutoff + d * factor + kAntiDenormal;
}

void CModule_GenFilter::SmoothDepth(float target) noexcept
{
    mDepth = mDepth + (target - mDepth) * mDepthSmoothing + kAntiDenormal;
}

template <bool Notch> void CModule_GenFilter::Block(int n) noexcept
{
    const float* in0 = mIn0;
    const float* in1 = mIn1;
    const float* in2 = mIn2;
    float* out = mOut;
    if (mInputs.IsAudioRate(1) || (Notch && mInputs.IsAudioRate(2)))
    {
        for (int i = 0; i < n; ++i)
        {
            if (Notch)
                SmoothDepth(in2[i]);
            SmoothCutoff(in1[i]);
            Update<Notch>(mCutoff, mDepth);
            out[i] = Tick<Notch>(in0[i]);
        }
    }
    else if (mInputs.IsConstant(1) && (!Notch || mInputs.IsConstant(2)))
    {
        // Constant controls are taken as they are, without smoothing, and the whole block runs on
        // one set of coefficients.
        mCutoff = in1[0];
        if (Notch)
            mDepth = in2[0];
        Update<Notch>(mCutoff, mDepth);
        Run<Notch>(in0, out, n);
    }
    else
    {
        // Control rate: new coefficients on samples 0, I + 1, 2 (I + 1), ...; the k-th update reads the
        // controls at sample k I.
        const int interval = mControlInterval;
        int readPosition = 0;
        int i = 0;
        while (i < n)
        {
            if (mCountdown == 0)
            {
                mCountdown = interval;
                mCutoff = in1[readPosition];
                if (Notch)
                    mDepth = in2[readPosition];
                Update<Notch>(mCutoff, mDepth);
                // The read position stops at the last multiple of the interval inside the block,
                // so it never indexes past it; the countdown carries into the next block.
                if (readPosition + interval < n)
                    readPosition += interval;
                out[i] = Tick<Notch>(in0[i]);
                ++i;
                continue;
            }
            // Between updates, samples run in batches of at most the remaining countdown. With
            // interval 4 and n 10, updates fall on samples 0 and 5 and read the controls at 0 and
            // 4. Runs of 4 and 4 follow, leaving countdown 0 for the next block's first sample.
            const int m = std::min(mCountdown, n - i);
            Run<Notch>(in0 + i, out + i, m);
            i += m;
            mCountdown -= m;
        }
    }
    mIn0 += n;
    mIn1 += n;
    mIn2 += n;
    mOut += n;
}

template <bool Notch> void CModule_GenFilter::StepAudioRate() noexcept
{
    if (Notch)
        SmoothDepth(*mIn2++);
    SmoothCutoff(*mIn1++);
    Update<Notch>(mCutoff, mDepth);
    *mOut++ = Tick<Notch>(*mIn0++);
}

template <bool Notch> void CModule_GenFilter::StepConstant() noexcept
{
    if (Notch)
        SmoothDepth(*mIn2);
    SmoothCutoff(*mIn1);
    Update<Notch>(mCutoff, mDepth);
    *mOut++ = Tick<Notch>(*mIn0++);
    // The constant controls are read once without advancing mIn1 and mIn2; later samples switch to
    // StepPlain and keep these coefficients.
    mStepRoutine = mPlainStep;
}

template <bool Notch> void CModule_GenFilter::StepPlain() noexcept
{
    *mOut++ = Tick<Notch>(*mIn0++);
}

template <bool Notch> void CModule_GenFilter::StepControlRate() noexcept
{
    // Post-decrement: the first update comes when the countdown was 0, then one every
    // mControlInterval + 1 samples. Each update uses the raw inputs, not smoothed ones.
    if (mCountdown-- == 0)
    {
        mCountdown = mControlInterval;
        Update<Notch>(*mIn1, *mIn2);
    }
    mCutoff = *mIn1++;
    if (Notch)
        mDepth = *mIn2;
    ++mIn2;
    *mOut++ = Tick<Notch>(*mIn0++);
}

bool CModule_GenFilter::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setFilterType)
        return false;
    mFilterType = event.mIntValue;
    // Values other than 0, 1 and 2 keep the installed routines but still clear the state below.
    // Zero coefficients silence the output until the next update, which the sentinel omega forces
    // to recompute.
    if (mFilterType == 0 || mFilterType == 1)
        InstallRoutines(false);
    else if (mFilterType == 2)
        InstallRoutines(true);
    mCoef0 = mCoef1 = mCoef2 = 0.0f;
    mHistory1 = mHistory2 = 0.0f;
    mLastOmega = kForceUpdate;
    return true;
}

void CModule_GenFilter::NotifyState(int state) noexcept
{
    if (state != ms_resumed)
        return;
    float history[] = {mHistory1, mHistory2};
    ClearNonFinite(history, 2);
    mHistory1 = history[0];
    mHistory2 = history[1];
    float controls[] = {mCutoff, mDepth, mCoef0, mCoef1, mCoef2, mLastOmega};
    // Only when a control or coefficient was not finite do the cleaned cutoff and depth come back
    // and the coefficients restart from zero with a forced update.
    if (ClearNonFinite(controls, 6))
    {
        mCutoff = controls[0];
        mDepth = controls[1];
        mCoef0 = mCoef1 = mCoef2 = 0.0f;
        mLastOmega = kForceUpdate;
    }
}
