#include "engine/module/kzf_module_delay.h"

#include "engine/voice/kzf_audiostream.h"

#include <cmath>

namespace
{
// Longest line in samples; a longer maximum delay (a bogus command) leaves the module without a line.
constexpr float kMaxLineLength = 536870912.0f; // 2^29 samples

// An offset outside [0, length) taken modulo the length; 0 when not finite.
[[gnu::noinline, gnu::cold]] double ReduceOffset(double d, double length) noexcept
{
    if (!std::isfinite(d))
        return 0.0;
    d = std::fmod(d, length);
    return d < 0.0 ? d + length : d;
}
} // namespace

CModule_Delay::CModule_Delay()
{
    mNumInputs = 2;
    mNumOutputs = 1;
    mWantsHostBlockCalls = true;
}

CModule_Delay::~CModule_Delay()
{
    for (CInterpolator* interpolator : mInterpolators)
        delete interpolator;
    FreeLine();
}

bool CModule_Delay::BindPorts()
{
    mInputs.BindPort(0, &mIn0);
    mInputs.BindPort(1, &mIn1);
    mOutputs.BindPort(0, &mOut);
    for (int type = it_truncate; type <= it_cubic; ++type)
    {
        delete mInterpolators[type];
        mInterpolators[type] = CreateInterpolator(type);
    }
    mInterpolator = mInterpolators[it_cubic];
    mInterpolatorType = it_cubic;
    return true;
}

bool CModule_Delay::BeginHostBlock()
{
    mOutputs.SetAudioRate(0);
    return true;
}

bool CModule_Delay::Prepare()
{
    if (mInterpolator != nullptr)
        mInterpolator->SetBuffer(mLineLength, mLine);
    mSamplesPerMs = static_cast<double>(mStream->GetSampleRate()) * 0.001;
    return true;
}

inline double CModule_Delay::Offset(float modulation) const noexcept
{
    // In double and reduced modulo the line: a huge or negative total delay stays a valid position.
    const double d = (static_cast<double>(modulation) + static_cast<double>(mDelayTime)) * mSamplesPerMs;
    const double length = static_cast<double>(mLineLength);
    if (d >= 0.0 && d < length)
        return d;
    return ReduceOffset(d, length);
}

inline double CModule_Delay::ReadPosition(int writePosition, double offset) const noexcept
{
    const double length = static_cast<double>(mLineLength);
    double r = static_cast<double>(writePosition) - offset;
    if (r < 0.0)
        r += length;
    if (r >= length)
        r -= length;
    return r;
}

template <bool ConstantOffset, typename Interpolator> void CModule_Delay::Run(int n) noexcept
{
    // A qualified call on the concrete class: no virtual dispatch per sample.
    Interpolator& reader = static_cast<Interpolator&>(*mInterpolator);
    const float* in0 = mIn0;
    const float* in1 = mIn1;
    float* out = mOut;
    float* const line = mLine;
    const int length = mLineLength;
    const float lengthF = static_cast<float>(length);
    int writePosition = mWritePosition;
    double offset = ConstantOffset ? Offset(in1[0]) : 0.0;
    for (int i = 0; i < n; ++i)
    {
        line[writePosition] = in0[i];
        if (!ConstantOffset)
            offset = Offset(in1[i]);
        float position = static_cast<float>(ReadPosition(writePosition, offset));
        if (position >= lengthF)
            position -= lengthF;
        out[i] = reader.Interpolator::ReadWrapped(position);
        if (++writePosition >= length)
            writePosition = 0;
    }
    mWritePosition = writePosition;
    mIn0 += n;
    mIn1 += n;
    mOut += n;
}

template <bool ConstantOffset> void CModule_Delay::RunWith(int n) noexcept
{
    switch (mInterpolatorType)
    {
        case it_truncate:
            Run<ConstantOffset, CInterpolator_1SampleTruncate>(n);
            break;
        case it_linear:
            Run<ConstantOffset, CInterpolator_2SampleLinear>(n);
            break;
        default:
            Run<ConstantOffset, CInterpolator_4SampleCubic>(n);
            break;
    }
}

void CModule_Delay::Process(int n)
{
    if (mLine == nullptr || mInterpolator == nullptr)
    {
        BlockFill(n, 0.0f, mOut);
        mOut += n;
        mIn0 += n;
        mIn1 += n;
        return;
    }
    if (mInputs.IsConstant(1))
        RunWith<true>(n);
    else
        RunWith<false>(n);
}

void CModule_Delay::ProcessOneSample()
{
    if (mLine == nullptr || mInterpolator == nullptr)
    {
        *mOut++ = 0.0f;
        ++mIn0;
        ++mIn1;
        return;
    }
    mLine[mWritePosition] = *mIn0++;
    float position = static_cast<float>(ReadPosition(mWritePosition, Offset(*mIn1++)));
    if (position >= static_cast<float>(mLineLength))
        position -= static_cast<float>(mLineLength);
    *mOut++ = AntiDenormal(mInterpolator->ReadWrapped(position));
    if (++mWritePosition >= mLineLength)
        mWritePosition -= mLineLength;
}

void CModule_Delay::SampleRateChanged(float rate)
{
    if (!(mMaxDelayTime > 0.0f))
        return;
    const float samples = mMaxDelayTime * rate * 0.001f;
    const int length = samples < kMaxLineLength ? static_cast<int>(samples) : 0; // NaN gives 0 too
    if (length == mLineLength)
        return;
    FreeLine();
    if (length > 0)
    {
        mLine = AlignedAllocArray<float>(length);
        if (mLine != nullptr)
        {
            mLineLength = length;
            ClearLine();
        }
    }
    mWritePosition = 0;
    if (mInterpolator != nullptr)
        mInterpolator->SetBuffer(mLineLength, mLine);
}

bool CModule_Delay::HandleEvent(const CEvent& event)
{
    switch (event.mType)
    {
        case et_setValue:
            mDelayTime = event.mValue;
            return true;
        case et_setInterpolator:
            mInterpolatorType = event.mIntValue;
            mInterpolator = mInterpolatorType >= it_truncate && mInterpolatorType <= it_cubic
                                ? mInterpolators[mInterpolatorType]
                                : nullptr;
            if (mInterpolator != nullptr)
                mInterpolator->SetBuffer(mLineLength, mLine);
            return true;
        case et_reset:
            ClearLine();
            mWritePosition = 0;
            return true;
        default:
            return false;
    }
}

void CModule_Delay::NotifyState(int state)
{
    if (state == ms_activated || state == ms_chainEnabled)
        ClearLine();
}

void CModule_Delay::ExecuteCommand(const CModuleCommand& command)
{
    if (command.mKind == 0)
        mMaxDelayTime = static_cast<float>(command.mValue);
}

void CModule_Delay::ClearLine() noexcept
{
    if (mLine != nullptr)
        BlockFill(mLineLength, 0.0f, mLine);
}

void CModule_Delay::FreeLine() noexcept
{
    AlignedFree(mLine);
    mLine = nullptr;
    mLineLength = 0;
}
