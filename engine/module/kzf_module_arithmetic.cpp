/*
 * Each two-operand Prepare picks an operand form from which inputs are connected. It passes
 * silence, constancy and audio rate to Choose, which selects the block and step routines.
 * CModule_4Add builds a mask of its varying inputs and takes its routine from a 16-entry table.
 * CModule_Copy checks its input flags anew on every Process call.
 */
#include "engine/module/kzf_module_arithmetic.h"

bool CModule_2Add::Prepare() noexcept
{
    const bool bConnected = mInputs.IsConnected(1);
    if (!bConnected)
    {
        // A + value is silent only when A is silent and the value is zero.
        const bool silent = mInputs.IsSilent(0) && IsZero(mValue);
        Choose(of_aValue, silent, mInputs.IsConstant(0), mInputs.IsAudioRate(0));
        return true;
    }
    const bool silentA = mInputs.IsSilent(0);
    const bool silentB = mInputs.IsSilent(1);
    Choose(of_inputs, silentA && silentB, mInputs.IsConstant(0) && mInputs.IsConstant(1),
           mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1));
    // When one input is silent and the output varies, the output is copied from the other input.
    // For example, a silent A copies B.
    if (!mOutputs.IsSilent(0) && !mOutputs.IsConstant(0) && (silentA || silentB))
        UseCopy(silentA ? 1 : 0);
    return true;
}

bool CModule_2Subtract::Prepare() noexcept
{
    if (!mInputs.IsConnected(0))
    {
        // value - B is silent only when B is silent and the value is zero.
        Choose(of_valueB, mInputs.IsSilent(1) && IsZero(mValue), mInputs.IsConstant(1),
               mInputs.IsAudioRate(1));
        return true;
    }
    if (!mInputs.IsConnected(1))
    {
        Choose(of_aValue, mInputs.IsSilent(0) && IsZero(mValue), mInputs.IsConstant(0),
               mInputs.IsAudioRate(0));
        // A - 0 is a plain copy of A.
        if (!mOutputs.IsSilent(0) && !mOutputs.IsConstant(0) && IsZero(mValue))
            UseCopy(0);
        return true;
    }
    Choose(of_inputs, mInputs.IsSilent(0) && mInputs.IsSilent(1),
           mInputs.IsConstant(0) && mInputs.IsConstant(1), mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1));
    return true;
}

bool CModule_2Divide::Prepare() noexcept
{
    if (!mInputs.IsConnected(0))
    {
        // Silent B counts as a silent result: CDivideOp gives 0 for a near-zero divisor.
        Choose(of_valueB, mInputs.IsSilent(1), mInputs.IsConstant(1), mInputs.IsAudioRate(1));
        return true;
    }
    if (!mInputs.IsConnected(1))
    {
        // A zero value as divisor, or a silent A, gives an all-zero result.
        Choose(of_aValue, IsZero(mValue) || mInputs.IsSilent(0), mInputs.IsConstant(0),
               mInputs.IsAudioRate(0));
        return true;
    }
    // Either operand silent makes the output silent: a zero dividend, or a near-zero divisor that
    // gives 0.
    Choose(of_inputs, mInputs.IsSilent(0) || mInputs.IsSilent(1),
           mInputs.IsConstant(0) && mInputs.IsConstant(1), mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1));
    return true;
}

// ---- CModule_4Add ----

CModule_4Add::CModule_4Add()
{
    mNumInputs = 4;
    mNumOutputs = 1;
}

bool CModule_4Add::BindPorts()
{
    for (int k = 0; k < 4; ++k)
        mInputs.BindPort(k, &mIn[k]);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_4Add::Prepare() noexcept
{
    // Indexed by the mask of non-constant inputs, bit k for input k.
    static constexpr BlockRoutine kSums[16] = {
        &CModule_4Add::BlockSum<0>,  &CModule_4Add::BlockSum<1>,  &CModule_4Add::BlockSum<2>,
        &CModule_4Add::BlockSum<3>,  &CModule_4Add::BlockSum<4>,  &CModule_4Add::BlockSum<5>,
        &CModule_4Add::BlockSum<6>,  &CModule_4Add::BlockSum<7>,  &CModule_4Add::BlockSum<8>,
        &CModule_4Add::BlockSum<9>,  &CModule_4Add::BlockSum<10>, &CModule_4Add::BlockSum<11>,
        &CModule_4Add::BlockSum<12>, &CModule_4Add::BlockSum<13>, &CModule_4Add::BlockSum<14>,
        &CModule_4Add::BlockSum<15>};
    bool silent = true;
    bool audioRate = false;
    int varying = 0;
    for (int k = 0; k < 4; ++k)
    {
        // Silent needs all four inputs silent; audio rate needs any one input at audio rate.
        silent = silent && mInputs.IsSilent(k);
        audioRate = audioRate || mInputs.IsAudioRate(k);
        if (!mInputs.IsConstant(k))
            varying |= 1 << k;
    }
    if (silent)
    {
        mOutputs.SetSilent(0);
        mBlockRoutine = &CModule_4Add::BlockSkip;
    }
    else
    {
        // Constant only when no input varies, mask 0.
        if (varying == 0)
            mOutputs.SetConstant(0);
        mBlockRoutine = kSums[varying];
    }
    if (audioRate)
        mOutputs.SetAudioRate(0);
    return true;
}

void CModule_4Add::Process(int n) noexcept
{
    (this->*mBlockRoutine)(n);
}

void CModule_4Add::ProcessOneSample() noexcept
{
    *mOut++ = AntiDenormal(mIn[0][0] + mIn[1][0] + mIn[2][0] + mIn[3][0]);
    // Moves all four input cursors, including those of constant inputs.
    Advance(1);
}

void CModule_4Add::Advance(int n) noexcept
{
    for (const float*& in : mIn)
        in += n;
}

void CModule_4Add::BlockSkip(int n) noexcept
{
    mOutputs.Skip(0, n);
    Advance(n);
}

template <int Mask> void CModule_4Add::BlockSum(int n) noexcept
{
    // Mask is a template argument, so each instantiation keeps only its own branches.
    if (Mask == 0)
    {
        mOutputs.WriteConstant(0, mIn[0][0] + mIn[1][0] + mIn[2][0] + mIn[3][0], n);
        Advance(n);
        return;
    }
    // Constant inputs contribute only their first sample. For mask 5, the constants are in1[0] +
    // in3[0], and the loop adds in0[i] and in2[i].
    float constants = 0.0f;
    for (int k = 0; k < 4; ++k)
        if ((Mask & (1 << k)) == 0)
            constants += mIn[k][0];
    float* __restrict out = mOut;
    const float* const in0 = mIn[0];
    const float* const in1 = mIn[1];
    const float* const in2 = mIn[2];
    const float* const in3 = mIn[3];
    // All four vary; there are no constants to add.
    if (Mask == 15)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in0[i] + in1[i] + in2[i] + in3[i];
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            float sum = constants;
            if (Mask & 1)
                sum += in0[i];
            if (Mask & 2)
                sum += in1[i];
            if (Mask & 4)
                sum += in2[i];
            if (Mask & 8)
                sum += in3[i];
            out[i] = sum;
        }
    }
    mOut += n;
    Advance(n);
}

// ---- CModule_Copy ----

void CModule_Copy::Process(int n) noexcept
{
    if (mInputs.IsSilent(0))
        mOutputs.Skip(0, n);
    else if (mInputs.IsConstant(0))
        mOutputs.WriteConstant(0, mIn[0], n);
    else
    {
        // BlockCopy is given a byte count, not a sample count.
        BlockCopy(n * static_cast<int>(sizeof(float)), mOut, mIn);
        mOut += n;
    }
    // The input cursor advances in every case.
    mIn += n;
}

void CModule_Copy::ProcessOneSample() noexcept
{
    *mOut++ = AntiDenormal(*mIn++);
}
