/*
 * Runs a circular delay line: each step writes input 0 at mWritePosition and reads output 0
 * through an interpolator at (input 1 + mDelayTime) ms behind it, scaled by mSamplesPerMs. Process
 * first tries RunCubicBlock, which writes the whole sub-block into the line and then reads it in
 * one pass, and otherwise falls back to Run, templated on the interpolator class and on whether
 * input 1 is constant. SampleRateChanged sizes the line from the maximum delay that ExecuteCommand
 * stored. Every change of line or interpolator is handed on through SetBuffer.
 */
#include "engine/module/kzf_module_delay.h"

#include "engine/module/kzf_delayreads.h"
#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <cmath>

namespace
{
// Longest line in samples; a longer maximum delay (a bogus command) leaves the module without a line.
constexpr float kMaxLineLength = 536870912.0f; // 2^29 samples

// The read offset of a total delay that is negative, at least a line long or not finite: recomputed in
// double (the float product may have overflowed) and taken modulo the length; 0 when not finite.
[[gnu::noinline, gnu::cold]] float ReduceOffset(float modulation, float delayTime, float samplesPerMs,
                                                int length) noexcept
{
    // Example: length 1000 and a total of -1.5 samples give fmod -1.5, then 998.5; a total of 2500
    // gives 500.
    const double d = (static_cast<double>(modulation) + static_cast<double>(delayTime)) *
                     static_cast<double>(samplesPerMs);
    if (!std::isfinite(d))
        return 0.0f;
    const double r = std::fmod(d, static_cast<double>(length));
    // The float cast can round a value just below length up to length itself, so the result lies
    // in [0, length].
    return static_cast<float>(r < 0.0 ? r + static_cast<double>(length) : r);
}
} // namespace

CModule_Delay::CModule_Delay()
{
    mNumInputs = 2;
    mNumOutputs = 1;
    // Needed so that BeginHostBlock is called at all.
    mWantsHostBlockCalls = true;
}

void CModule_Delay::UseWideReads(bool allowed)
{
    mWideReads = allowed;
}

CModule_Delay::~CModule_Delay() = default;

bool CModule_Delay::BindPorts()
{
    mInputs.BindPort(0, &mIn0);
    mInputs.BindPort(1, &mIn1);
    mOutputs.BindPort(0, &mOut);
    for (int type = it_truncate; type <= it_cubic; ++type)
        mInterpolators[type] = CreateInterpolator(type);
    mInterpolator = mInterpolators[it_cubic].get();
    mInterpolatorType = it_cubic;
    return true;
}

bool CModule_Delay::BeginHostBlock() noexcept
{
    // Raised again at every host block, since the rewind clears it.
    mOutputs.SetAudioRate(0);
    return true;
}

bool CModule_Delay::Prepare() noexcept
{
    // With no line both arguments are 0/null, so a stale buffer is never kept.
    if (mInterpolator != nullptr)
        mInterpolator->SetBuffer(mLineLength, mLine);
    // Rounded once from the exact product, so that 48 kHz gives exactly 48 samples per ms.
    mSamplesPerMs = static_cast<float>(static_cast<double>(mStream->GetSampleRate()) * 0.001);
    return true;
}

inline float CModule_Delay::Offset(float modulation) const noexcept
{
    // Example: 10 ms at 48 samples per ms gives 480. NaN fails both comparisons and goes to
    // ReduceOffset, which returns 0.
    const float d = (modulation + mDelayTime) * mSamplesPerMs;
    if (d >= 0.0f && d < static_cast<float>(mLineLength))
        return d;
    return ReduceOffset(modulation, mDelayTime, mSamplesPerMs, mLineLength);
}

inline float CModule_Delay::ReadPosition(int writePosition, float offset) const noexcept
{
    return ReadPositionAt(writePosition, offset, static_cast<float>(mLineLength));
}

template <bool ConstantOffset, typename Interpolator> void CModule_Delay::Run(int n) noexcept
{
    // A qualified call on the concrete class: inlined, no virtual dispatch per sample.
    Interpolator& reader = static_cast<Interpolator&>(*mInterpolator);
    const float* in0 = mIn0;
    const float* in1 = mIn1;
    float* out = mOut;
    float* const line = mLine;
    const int length = mLineLength;
    int writePosition = mWritePosition;
    // A constant input 1 is read once, from its first sample.
    float offset = ConstantOffset ? Offset(in1[0]) : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Writing before reading lets an offset of 0 read the sample written in the same step.
        line[writePosition] = in0[i];
        if (!ConstantOffset)
            offset = Offset(in1[i]);
        out[i] = reader.Interpolator::ReadWrapped(ReadPosition(writePosition, offset));
        if (++writePosition >= length)
            writePosition = 0;
    }
    mWritePosition = writePosition;
    // The port pointers move on by n, so the next sub-block of the host block starts where this
    // one ended.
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

bool CModule_Delay::RunCubicBlock(int n, bool constant) noexcept
{
    // With 2 <= offset <= length - n - 2 the four samples read at step i were all written at or before
    // step i, or are not written in this sub-block at all; writing the block first changes nothing.
    const int length = mLineLength;
    // The allowed offsets are [2, length - n - 2], which is empty below this. Example: length 100
    // and n 64 allow only offsets 2 to 34.
    if (length - n < 4)
        return false;
    const int writePosition = mWritePosition;
    const CDelayReadPlan plan = {
        constant,   mIn1,          constant ? (mIn1[0] + mDelayTime) * mSamplesPerMs : 0.0f,
        mDelayTime, mSamplesPerMs, writePosition,
        length,     2.0f,          static_cast<float>(length - n - 2)};
    CDelayBlockReader reader;
    // Plan rejects any offset outside the bounds. Nothing has been written yet, so the fallback
    // starts from unchanged state.
    if (!reader.Plan(plan, n, mWideReads))
        return false;

    // Split at the end of the line. Example: length 100, write position 90, n 16 copies 10 samples
    // to 90..99 and 6 to 0..5, and the write position becomes 6.
    const int first = std::min(n, length - writePosition);
    BlockCopy(first * static_cast<int>(sizeof(float)), mLine + writePosition, mIn0);
    if (first < n)
        BlockCopy((n - first) * static_cast<int>(sizeof(float)), mLine, mIn0 + first);
    mWritePosition = writePosition + n >= length ? writePosition + n - length : writePosition + n;
    // The block reads take samples near either end from the guards without wrapping, so the guards
    // must match the new ends first.
    RefreshGuards();

    reader.Read(mLine, mOut);
    mIn0 += n;
    mIn1 += n;
    mOut += n;
    return true;
}

void CModule_Delay::Process(int n) noexcept
{
    // With no line, or after an unknown interpolator type, the output is silent; the pointers
    // still advance to keep the sub-blocks aligned.
    if (mLine == nullptr || mInterpolator == nullptr)
    {
        BlockFill(n, 0.0f, mOut);
        mOut += n;
        mIn0 += n;
        mIn1 += n;
        return;
    }
    const bool constant = mInputs.IsConstant(1);
    // Only the cubic type has a block path; a refused plan falls through to the sample loop.
    if (mInterpolatorType == it_cubic && RunCubicBlock(n, constant))
        return;
    if (constant)
        RunWith<true>(n);
    else
        RunWith<false>(n);
}

void CModule_Delay::ProcessOneSample() noexcept
{
    if (mLine == nullptr || mInterpolator == nullptr)
    {
        *mOut++ = 0.0f;
        ++mIn0;
        ++mIn1;
        return;
    }
    mLine[mWritePosition] = *mIn0++;
    *mOut++ = AntiDenormal(mInterpolator->ReadWrapped(ReadPosition(mWritePosition, Offset(*mIn1++))));
    if (++mWritePosition >= mLineLength)
        mWritePosition -= mLineLength;
}

void CModule_Delay::SampleRateChanged(float rate)
{
    // The default -1 (no command yet) and NaN both leave the line as it is.
    if (!(mMaxDelayTime > 0.0f))
        return;
    // Example: a 1000 ms maximum at 48000 Hz gives 48000 samples, truncated toward zero.
    const float samples = mMaxDelayTime * rate * 0.001f;
    const int length = samples < kMaxLineLength ? static_cast<int>(samples) : 0; // NaN gives 0 too
    // An unchanged length keeps the line's contents and write position.
    if (length == mLineLength)
        return;
    FreeLine();
    if (length > 0)
    {
        // If the allocation fails, FreeLine has already left no line, so Process outputs silence.
        mLineMemory = MakeAlignedArray<float>(length + 2 * kGuard);
        if (mLineMemory != nullptr)
        {
            mLine = mLineMemory.get() + kGuard;
            mLineLength = length;
            ClearLine();
        }
    }
    mWritePosition = 0;
    // A null line is handed on too, so the interpolator never holds freed memory.
    if (mInterpolator != nullptr)
        mInterpolator->SetBuffer(mLineLength, mLine);
}

bool CModule_Delay::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setValue:
            mDelayTime = event.mValue;
            return true;
        case et_setInterpolator:
            // An out-of-range type is stored, but it leaves no interpolator, which silences the
            // output until a valid type arrives.
            mInterpolatorType = event.mIntValue;
            mInterpolator = mInterpolatorType >= it_truncate && mInterpolatorType <= it_cubic
                                ? mInterpolators[mInterpolatorType].get()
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

void CModule_Delay::NotifyState(int state) noexcept
{
    // Resuming keeps the line and replaces only its non-finite samples, guards included.
    if (state == ms_activated || state == ms_chainEnabled)
        ClearLine();
    else if (state == ms_resumed && mLineMemory != nullptr)
        ClearNonFinite(mLineMemory.get(), mLineLength + 2 * kGuard);
}

void CModule_Delay::ExecuteCommand(const CModuleCommand& command)
{
    // Other kinds are ignored, and the line is not resized until the next rate change.
    if (command.mKind == 0)
        mMaxDelayTime = static_cast<float>(command.mValue);
}

void CModule_Delay::RefreshGuards() noexcept
{
    // The sample before the line mirrors its last sample.
    mLine[-1] = mLine[mLineLength - 1];
    // A line shorter than kGuard repeats itself. Example: length 3 fills the guards from samples
    // 0, 1, 2, 0.
    if (mLineLength >= kGuard)
        for (int i = 0; i < kGuard; ++i)
            mLine[mLineLength + i] = mLine[i];
    else
        for (int i = 0; i < kGuard; ++i)
            mLine[mLineLength + i] = mLine[i % mLineLength];
}

void CModule_Delay::ClearLine() noexcept
{
    // Clears the guards as well as the line.
    if (mLineMemory != nullptr)
        BlockFill(mLineLength + 2 * kGuard, 0.0f, mLineMemory.get());
}

void CModule_Delay::FreeLine() noexcept
{
    mLineMemory.reset();
    mLine = nullptr;
    mLineLength = 0;
}
