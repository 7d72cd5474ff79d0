/*
 * Turns each pair of operands into 1 or 0 through Compare<Op>. Prepare selects one of 24
 * instantiations of BlockLoop and BlockConstant by constancy, whether input 1 is connected, and
 * the operator, so the sample loop has no branches on these. HandleEvent only stores the operator
 * and value; the routine changes at the next Prepare.
 */
#include "engine/module/kzf_module_compare.h"

#include <cmath>

CModule_Compare::CModule_Compare()
{
    mNumInputs = 2;
    mNumOutputs = 1;
}

bool CModule_Compare::BindPorts()
{
    mInputs.BindPort(0, &mA);
    mInputs.BindPort(1, &mB);
    mOutputs.BindPort(0, &mOut);
    return true;
}

template <int Op> float CModule_Compare::Compare(float a, float b) noexcept
{
    bool result;
    switch (Op)
    {
        case 1:
            // The negated form makes NaN count as not equal; in the default case NaN is never
            // equal.
            result = !(std::fabs(a - b) <= kFloatTolerance);
            break;
        case 2:
            result = a < b;
            break;
        case 3:
            result = a > b;
            break;
        case 4:
            result = a <= b;
            break;
        case 5:
            result = a >= b;
            break;
        default:
            result = std::fabs(a - b) <= kFloatTolerance;
            break;
    }
    return result ? 1.0f : 0.0f;
}

template <int Op, bool Connected> void CModule_Compare::BlockConstant(int n) noexcept
{
    // Constant operands are read from their first samples only.
    mOutputs.WriteConstant(0, Compare<Op>(mA[0], Connected ? mB[0] : mValue), n);
    mA += n;
    mB += n;
}

template <int Op, bool Connected> void CModule_Compare::BlockLoop(int n) noexcept
{
    float* __restrict out = mOut;
    const float* a = mA;
    const float* b = mB;
    // The value is read once per block.
    const float value = mValue;
    for (int i = 0; i < n; ++i)
        out[i] = Compare<Op>(a[i], Connected ? b[i] : value);
    mOut += n;
    mA += n;
    mB += n;
}

bool CModule_Compare::Prepare() noexcept
{
    // [constant][connected][operator]
    static constexpr BlockRoutine kRoutines[2][2][6] = {
        {{&CModule_Compare::BlockLoop<0, false>, &CModule_Compare::BlockLoop<1, false>,
          &CModule_Compare::BlockLoop<2, false>, &CModule_Compare::BlockLoop<3, false>,
          &CModule_Compare::BlockLoop<4, false>, &CModule_Compare::BlockLoop<5, false>},
         {&CModule_Compare::BlockLoop<0, true>, &CModule_Compare::BlockLoop<1, true>,
          &CModule_Compare::BlockLoop<2, true>, &CModule_Compare::BlockLoop<3, true>,
          &CModule_Compare::BlockLoop<4, true>, &CModule_Compare::BlockLoop<5, true>}},
        {{&CModule_Compare::BlockConstant<0, false>, &CModule_Compare::BlockConstant<1, false>,
          &CModule_Compare::BlockConstant<2, false>, &CModule_Compare::BlockConstant<3, false>,
          &CModule_Compare::BlockConstant<4, false>, &CModule_Compare::BlockConstant<5, false>},
         {&CModule_Compare::BlockConstant<0, true>, &CModule_Compare::BlockConstant<1, true>,
          &CModule_Compare::BlockConstant<2, true>, &CModule_Compare::BlockConstant<3, true>,
          &CModule_Compare::BlockConstant<4, true>, &CModule_Compare::BlockConstant<5, true>}}};
    // The output is never flagged silent: zero inputs under "equal" still give 1.
    const bool constant = mInputs.IsConstant(0) && mInputs.IsConstant(1);
    if (constant)
        mOutputs.SetConstant(0);
    if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1))
        mOutputs.SetAudioRate(0);
    // An operator outside 1..5, such as 7, selects 0, the equal-within-tolerance test.
    const int op = mOperator >= 1 && mOperator <= 5 ? mOperator : 0;
    mBlockRoutine = kRoutines[constant ? 1 : 0][mInputs.IsConnected(1) ? 1 : 0][op];
    return true;
}

bool CModule_Compare::HandleEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_setComparisonOperator:
            // Stored unchecked; Prepare maps values outside the range.
            mOperator = event.mIntValue;
            return true;
        case et_setValue:
            mValue = event.mValue;
            return true;
        default:
            return false;
    }
}
