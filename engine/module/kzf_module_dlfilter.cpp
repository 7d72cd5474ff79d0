/*
 * Implements a resonant filter of two two-pole integrator stages in series. Each stage is fed its
 * input plus its previous input, and the second stage's output is scaled by a resonance-dependent
 * gain. Input 1 is a pitch that the tuner turns into Hz. UpdateCoefficients normalizes that to
 * Nyquist and interpolates four 11 x 11 tables bilinearly, skipping work while the controls barely
 * move. Process picks a per-sample, once-per-block or once-per-interval update by the control
 * inputs' rates, and Prepare picks the matching step routine for ProcessOneSample. BeginHostBlock
 * zeroes non-finite state after a block that ran.
 */
#include "engine/module/kzf_module_dlfilter.h"

#include "engine/voice/kzf_audiostream.h"

#include <cmath>

namespace
{
// The grid has 0.1 per step on both axes, 0 to 1 inclusive.
constexpr int kSteps = 11;
constexpr int kCells = kSteps * kSteps;

// The rows at resonance 0 and 1 of each table; the rows between are blended from them.
constexpr float kRow0[4][kSteps] = {{8.64332e-07f, 0.623991f, 1.06477f, 1.49471f, 1.49471f, 1.49471f,
                                     1.49471f, 1.49471f, 1.49471f, 1.49471f, 1.49471f},
                                    {2.10723f, 1.42599f, 0.957935f, 0.511803f, 0.511803f, 0.511803f,
                                     0.511803f, 0.511803f, 0.511803f, 0.511803f, 0.511803f},
                                    {7.06824e-08f, 0.0662842f, 0.125427f, 0.178981f, 0.228065f, 0.273515f,
                                     0.31597f, 0.355935f, 0.393812f, 0.429932f, 0.464569f},
                                    {3.72695f, 3.50913f, 3.31597f, 3.14797f, 2.99968f, 2.86713f, 2.74736f,
                                     2.63811f, 2.53763f, 2.44451f, 2.35764f}};
constexpr float kRow10[4][kSteps] = {{1.06389e-06f, 0.744575f, 1.29208f, 1.51529f, 1.51529f, 1.51529f,
                                      1.51529f, 1.51529f, 1.51529f, 1.51529f, 1.51529f},
                                     {1.95906f, 1.23911f, 0.702691f, 0.482248f, 0.482248f, 0.482248f,
                                      0.482248f, 0.482248f, 0.482248f, 0.482248f, 0.482248f},
                                     {3.14164e-07f, 0.312422f, 0.617098f, 0.906569f, 1.17376f, 1.41216f,
                                      1.61593f, 1.78009f, 1.90061f, 1.90163f, 1.90163f},
                                     {0.201716f, 0.00169736f, 0.00163437f, 0.00153131f, 0.00139071f,
                                      0.00121602f, 0.00101152f, 0.000782193f, 0.00053365f, 0.000530969f,
                                      0.000530969f}};

struct CTables
{
    // Each table is stored row by row, at index resonance step * kSteps + cutoff step.
    float mValues[4][kCells];

    // Rows 1 to 9: the frequencies and the first stage's damping move linearly with the resonance, the
    // second stage's damping (which carries the resonance) geometrically, so that its fall from about
    // 3.7 to about 0.0005 spreads evenly over the rows. Every row keeps the shape of the two given
    // ones: monotonic along the cutoff, and flat above 0.3 of Nyquist in the first two tables.
    CTables()
    {
        for (int t = 0; t < 4; ++t)
            for (int j = 0; j < kSteps; ++j)
                for (int i = 0; i < kSteps; ++i)
                {
                    // Example: at row 5 (w 0.5), tables 0 to 2 take the arithmetic mean of the end
                    // rows and table 3 the geometric mean, sqrt(a * b).
                    const double w = j / 10.0;
                    const double a = kRow0[t][i];
                    const double b = kRow10[t][i];
                    const double v = t == 3 ? a * std::pow(b / a, w) : a + (b - a) * w;
                    // The end rows are copied exactly rather than recomputed through pow.
                    mValues[t][j * kSteps + i] = j == 0    ? kRow0[t][i]
                                                 : j == 10 ? kRow10[t][i]
                                                           : static_cast<float>(v);
                }
    }
};
} // namespace

const float* DLFilterTable(int table) noexcept
{
    // A function-local static is built once, and its initialization is thread-safe. The
    // constructor calls this function so that the first build happens there.
    static const CTables tables;
    return tables.mValues[table];
}

void CDLFilterStage::SetType(int type) noexcept
{
    switch (type)
    {
        case 0:
            mSelected = &CDLFilterStage::mLow;
            break;
        case 1:
            mSelected = &CDLFilterStage::mHigh;
            break;
        case 2:
            mSelected = &CDLFilterStage::mBand;
            break;
        // Unknown types keep the previous output selection.
        default:
            break;
    }
}

CModule_DLFilter::CModule_DLFilter()
{
    mNumInputs = 3;
    mNumOutputs = 1;
    mWantsHostBlockCalls = true;
    DLFilterTable(0); // builds the tables here, not on the audio thread
}

bool CModule_DLFilter::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    mInputs.BindPort(1, &mCutoff);
    mInputs.BindPort(2, &mResonance);
    mOutputs.BindPort(0, &mOut);
    return true;
}

float CModule_DLFilter::Gain(int type, float resonance) noexcept
{
    // Example: low-pass at resonance 0.5 gives 0.24 / 3 = 0.08; high-pass or band-pass gives 0.24
    // / 2 = 0.12.
    return 0.24f / ((type == 0 ? 4.0f : 2.0f) * resonance + 1.0f);
}

void CModule_DLFilter::UpdateCoefficients(float hz, float resonance) noexcept
{
    // The cutoff becomes a fraction of Nyquist. Example: 4410 Hz at 44100 Hz gives 0.2.
    float d = hz / mStream->GetSampleRate() * 2.0f;
    // The negated test also sends NaN to 0.
    if (!(d > 0.0f))
        d = 0.0f;
    if (!(d < 1.0f))
        d = 1.0f;
    // NaN and values at or below 1e-5 become 1e-5. The 0.98 cap keeps the row index at 9 or below,
    // so the row above is always in the table.
    const float e = resonance > 1e-5f ? std::fmin(resonance, 0.98f) : 1e-5f;
    if (std::fabs(d - mLastCutoff) <= kControlTolerance && std::fabs(e - mLastResonance) <= kControlTolerance)
        return;
    mLastCutoff = d;
    mLastResonance = e;
    mGain = Gain(mFilterType, e);
    const float x = 10.0f * d;
    // Example: d 0.2 gives column 2 with fx 0. d 1 gives x 10, which is moved to column 9 with fx
    // 1.
    int i = static_cast<int>(x);
    float fx = x - static_cast<float>(i);
    if (i >= kSteps - 1)
    {
        // The top edge: the last column with its full weight, never the cell past the row.
        i = kSteps - 2;
        fx = 1.0f;
    }
    const float y = 10.0f * e;
    const int j = static_cast<int>(y);
    const float fy = y - static_cast<float>(j);
    float* const coefficients[4] = {&mF1, &mQ1, &mF2, &mQ2};
    for (int t = 0; t < 4; ++t)
    {
        // The four corners of the cell are weighted by their distance from (fx, fy).
        const float* c = DLFilterTable(t) + j * kSteps + i;
        *coefficients[t] = c[0] * (1.0f - fy) * (1.0f - fx) + c[1] * (1.0f - fy) * fx +
                           c[kSteps] * fy * (1.0f - fx) + c[kSteps + 1] * fy * fx;
    }
}

void CModule_DLFilter::Slew(float pitch) noexcept
{
    const float delta = pitch - mSmoothedPitch;
    const float distance = std::fabs(delta);
    // Within 1 of the target, the pitch moves by mSlewLimit, or the whole way once closer than
    // that. Further away, it moves that fraction of the distance. Example with limit 0.0085:
    // distance 0.005 jumps fully, 0.5 moves 0.0085, and 2 moves 0.017.
    const float k = distance > 0.0f ? mSlewLimit / distance : 1.0f;
    const float f = k > mSlewLimit ? std::fmin(k, 1.0f) : mSlewLimit;
    mSmoothedPitch += delta * f + kAntiDenormal;
}

void CModule_DLFilter::Update(float pitch, float resonance) noexcept
{
    // Without a tuner the last coefficients stay.
    if (mTuner != nullptr)
        UpdateCoefficients(mTuner->NoteToHz(pitch), resonance);
}

bool CModule_DLFilter::BeginHostBlock() noexcept
{
    // Only a block that actually ran can have produced non-finite state.
    if (mProcessed)
    {
        float* const state[] = {&mPrevInput1,  &mPrevInput2,   &mStage1.mLow,  &mStage1.mBand,
                                &mStage2.mLow, &mStage2.mBand, &mSmoothedPitch};
        for (float* v : state)
            if (!std::isfinite(*v))
                *v = 0.0f;
        mProcessed = false;
    }
    return true;
}

bool CModule_DLFilter::Prepare() noexcept
{
    mTuner = mStream->GetTuner();
    mOutputs.SetAudioRate(0);
    // A countdown of 0 updates the coefficients on the first sample.
    mCountdown = 0;
    mControlInterval = mStream->GetControlInterval();
    // Only z mode steps sample by sample. The three routines mirror Process's three branches, and
    // the constant one is re-armed at each Prepare.
    if (mZMode)
    {
        if (mInputs.IsAudioRate(1) || mInputs.IsAudioRate(2))
            mStepRoutine = &CModule_DLFilter::StepAudioRate;
        else if (mInputs.IsConstant(1) && mInputs.IsConstant(2))
            mStepRoutine = &CModule_DLFilter::StepConstantFirst;
        else
            mStepRoutine = &CModule_DLFilter::StepControlRate;
    }
    return true;
}

void CModule_DLFilter::Process(int n) noexcept
{
    mProcessed = true;
    const float* in = mIn;
    float* out = mOut;
    if (mInputs.IsAudioRate(1) || mInputs.IsAudioRate(2))
    {
        for (int i = 0; i < n; ++i)
        {
            Slew(mCutoff[i]);
            Update(mSmoothedPitch, mResonance[i]);
            out[i] = Filter(in[i]);
        }
    }
    else if (mInputs.IsConstant(1) && mInputs.IsConstant(2))
    {
        // Constant controls set the pitch directly, without slewing, and update once per
        // sub-block.
        mSmoothedPitch = mCutoff[0];
        Update(mCutoff[0], mResonance[0]);
        for (int i = 0; i < n; ++i)
            out[i] = Filter(in[i]);
    }
    else
    {
        // Example: with n 16 and interval 4, updates fall at i = 0, 5, 10 and 15 and read control
        // indices 0, 4, 8 and 12. The guard keeps read within the block.
        int read = 0;
        for (int i = 0; i < n; ++i)
        {
            if (mCountdown == 0)
            {
                mCountdown = mControlInterval;
                mSmoothedPitch = mCutoff[read];
                Update(mCutoff[read], mResonance[read]);
                if (n - 1 - i >= mControlInterval)
                    read += mControlInterval;
            }
            else
                --mCountdown;
            out[i] = Filter(in[i]);
        }
    }
    mIn += n;
    mCutoff += n;
    mResonance += n;
    mOut += n;
}

void CModule_DLFilter::StepAudioRate() noexcept
{
    mProcessed = true;
    Slew(*mCutoff++);
    Update(mSmoothedPitch, *mResonance++);
    *mOut++ = Filter(*mIn++);
}

void CModule_DLFilter::StepConstantFirst() noexcept
{
    mProcessed = true;
    Slew(*mCutoff);
    Update(mSmoothedPitch, *mResonance);
    // The remaining samples of this sub-block skip the update.
    mStepRoutine = &CModule_DLFilter::StepConstantRest;
    StepConstantRest();
}

void CModule_DLFilter::StepConstantRest() noexcept
{
    // The control pointers still advance, to stay aligned with the other ports.
    ++mCutoff;
    ++mResonance;
    *mOut++ = Filter(*mIn++);
}

void CModule_DLFilter::StepControlRate() noexcept
{
    mProcessed = true;
    // Updates through the slew once every mControlInterval + 1 samples.
    if (mCountdown == 0)
    {
        mCountdown = mControlInterval;
        Slew(*mCutoff);
        Update(mSmoothedPitch, *mResonance);
    }
    else
        --mCountdown;
    ++mCutoff;
    ++mResonance;
    *mOut++ = Filter(*mIn++);
}

bool CModule_DLFilter::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setFilterType)
        return false;
    mStage1.SetType(event.mIntValue);
    mStage2.SetType(event.mIntValue);
    // Stored before the gain below is computed from it.
    mFilterType = event.mIntValue;
    // The new type's gain at once, as a cutoff change would give it; a filter that has no
    // coefficients yet keeps gain 0 and stays silent.
    if (mGain > 0.0f)
        mGain = Gain(mFilterType, mLastResonance);
    return true;
}

void CModule_DLFilter::NotifyState(int state) noexcept
{
    // The smoothed pitch, coefficients and gain are kept; only the signal state is cleared.
    if (state != ms_activated && state != ms_chainEnabled)
        return;
    mPrevInput1 = 0.0f;
    mPrevInput2 = 0.0f;
    mStage1.Reset();
    mStage2.Reset();
}
