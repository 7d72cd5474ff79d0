/*
 * Multiplies input 0 by input 1, or by a factor set through et_setValue while input 1 has no
 * source, picking for each sub-block a specialised block and step routine from the inputs' silent,
 * constant and audio-rate flags. Prepare stores the picks in mBlockRoutine and mStepRoutine, which
 * Process and ProcessOneSample call. Every routine advances both input cursors; those that write
 * through mOut also advance it, while the others write through mOutputs. The vector helpers take
 * eight lanes when wide vectors are allowed, then four, then single samples.
 */
#include "engine/module/kzf_module_2multiply.h"

#include "engine/module/kzf_simd.h"

#include <cmath>

namespace
{
bool IsOne(float x) noexcept
{
    // Within kFloatTolerance of one counts as one, so such a factor copies instead of multiplying.
    return std::fabs(x - 1.0f) <= kFloatTolerance;
}

// out = in x factor for samples 0 .. i - 1, V at a time; returns i.
template <typename V>
KZF_INLINE int ScaleLoop(float* __restrict out, const float* __restrict in, float factor, int n) noexcept
{
    // The loop stops before a partial vector: with 4 lanes and n = 10 it writes 0..7 and returns
    // 8, leaving 8 and 9 to the caller.
    int i = 0;
    for (; i + kLanes<V> <= n; i += kLanes<V>)
        StoreV(out + i, LoadV<V>(in + i) * factor);
    return i;
}

KZF_WIDE int ScaleWide(float* __restrict out, const float* __restrict in, float factor, int n) noexcept
{
    return ScaleLoop<Float8>(out, in, factor, n);
}

// out = a x b, likewise.
template <typename V>
KZF_INLINE int ProductLoop(float* __restrict out, const float* a, const float* b, int n) noexcept
{
    int i = 0;
    for (; i + kLanes<V> <= n; i += kLanes<V>)
        StoreV(out + i, LoadV<V>(a + i) * LoadV<V>(b + i));
    return i;
}

KZF_WIDE int ProductWide(float* __restrict out, const float* a, const float* b, int n) noexcept
{
    return ProductLoop<Float8>(out, a, b, n);
}

void Scale(float* __restrict out, const float* __restrict in, float factor, int n) noexcept
{
    // With wide vectors and n = 13: 8 samples wide, 4 narrow, 1 scalar.
    int i = UseWideVectors() ? ScaleWide(out, in, factor, n) : 0;
    i += ScaleLoop<Float4>(out + i, in + i, factor, n - i);
    for (; i < n; ++i)
        out[i] = in[i] * factor;
}
} // namespace

CModule_2Multiply::CModule_2Multiply()
{
    mNumInputs = 2;
    mNumOutputs = 1;
}

bool CModule_2Multiply::BindPorts()
{
    mInputs.BindPort(0, &mIn0);
    mInputs.BindPort(1, &mIn1);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_2Multiply::Prepare() noexcept
{
    // Without a source on input 1, mFactor takes its place.
    if (!mInputs.IsConnected(1))
    {
        // A silent input or a zero factor gives silence: the block routine only advances cursors
        // and the step routine writes zeros.
        if (mInputs.IsSilent(0) || IsZero(mFactor))
        {
            mOutputs.SetSilent(0);
            mBlockRoutine = &CModule_2Multiply::BlockSkip;
            mStepRoutine = &CModule_2Multiply::StepZero;
            return true;
        }
        mStepRoutine = &CModule_2Multiply::StepFactor;
        // A constant input times the factor stays constant, so one value serves the whole
        // sub-block.
        if (mInputs.IsConstant(0))
        {
            mOutputs.SetConstant(0);
            mBlockRoutine = &CModule_2Multiply::BlockConstantFactor;
            return true;
        }
        if (mInputs.IsAudioRate(0))
            mOutputs.SetAudioRate(0);
        // The audio-rate flag follows input 0 alone.
        mBlockRoutine = IsOne(mFactor) ? &CModule_2Multiply::BlockCopyInput : &CModule_2Multiply::BlockFactor;
        return true;
    }
    if (mInputs.IsSilent(0) || mInputs.IsSilent(1))
    {
        mOutputs.SetSilent(0);
        mBlockRoutine = &CModule_2Multiply::BlockSkip;
        mStepRoutine = &CModule_2Multiply::StepZero;
        return true;
    }
    mStepRoutine = &CModule_2Multiply::StepProduct;
    // Only both constant makes a constant product; a single constant input is handled inside
    // BlockProduct.
    if (mInputs.IsConstant(0) && mInputs.IsConstant(1))
    {
        mOutputs.SetConstant(0);
        mBlockRoutine = &CModule_2Multiply::BlockConstantProduct;
        return true;
    }
    if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1))
        mOutputs.SetAudioRate(0);
    mBlockRoutine = &CModule_2Multiply::BlockProduct;
    return true;
}

void CModule_2Multiply::BlockSkip(int n) noexcept
{
    mOutputs.Skip(0, n);
    // Input 1 advances too when unused, keeping both cursors in step with the sub-block.
    mIn0 += n;
    mIn1 += n;
}

void CModule_2Multiply::BlockConstantFactor(int n) noexcept
{
    // Reads only the first sample, which is enough because Prepare found input 0 constant.
    mOutputs.WriteConstant(0, mIn0[0] * mFactor, n);
    mIn0 += n;
    mIn1 += n;
}

void CModule_2Multiply::BlockCopyInput(int n) noexcept
{
    BlockCopy(n * static_cast<int>(sizeof(float)), mOut, mIn0);
    mOut += n;
    mIn0 += n;
    mIn1 += n;
}

void CModule_2Multiply::BlockFactor(int n) noexcept
{
    Scale(mOut, mIn0, mFactor, n);
    mOut += n;
    mIn0 += n;
    mIn1 += n;
}

void CModule_2Multiply::BlockConstantProduct(int n) noexcept
{
    mOutputs.WriteConstant(0, mIn0[0] * mIn1[0], n);
    mIn0 += n;
    mIn1 += n;
}

void CModule_2Multiply::BlockProduct(int n) noexcept
{
    float* __restrict out = mOut;
    const float* a = mIn0;
    const float* b = mIn1;
    // The flags are read again here; one constant input turns the product into a scale or copy of
    // the other input.
    if (mInputs.IsConstant(0) || mInputs.IsConstant(1))
    {
        // A constant within 1e-6 of one turns the product into a copy of the other input.
        const bool firstConstant = mInputs.IsConstant(0);
        const float d = firstConstant ? a[0] : b[0];
        const float* signal = firstConstant ? b : a;
        if (IsOne(d))
            BlockCopy(n * static_cast<int>(sizeof(float)), out, signal);
        else
            Scale(out, signal, d, n);
    }
    else
    {
        int i = UseWideVectors() ? ProductWide(out, a, b, n) : 0;
        i += ProductLoop<Float4>(out + i, a + i, b + i, n - i);
        for (; i < n; ++i)
            out[i] = a[i] * b[i];
    }
    mOut += n;
    mIn0 += n;
    mIn1 += n;
}

void CModule_2Multiply::StepZero() noexcept
{
    *mOut++ = 0.0f;
    ++mIn0;
    ++mIn1;
}

void CModule_2Multiply::StepFactor() noexcept
{
    *mOut++ = AntiDenormal(*mIn0 * mFactor);
    ++mIn0;
    ++mIn1;
}

void CModule_2Multiply::StepProduct() noexcept
{
    *mOut++ = AntiDenormal(*mIn0 * *mIn1);
    ++mIn0;
    ++mIn1;
}

bool CModule_2Multiply::HandleEvent(const CEvent& event) noexcept
{
    // Other event types are left unhandled; the factor matters only while input 1 has no source.
    if (event.mType != et_setValue)
        return false;
    mFactor = event.mValue;
    return true;
}
