/*
 * A constant source: et_setValue stores the value, Prepare flags the output constant (and silent
 * near zero), and Process writes it for every block.
 */
#include "engine/module/kzf_module_static.h"

CModule_Static::CModule_Static()
{
    mNumOutputs = 1;
}

bool CModule_Static::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_Static::Prepare() noexcept
{
    mOutputs.SetConstant(0);
    if (IsZero(mOutputValue))
        mOutputs.SetSilent(0);
    return true;
}

void CModule_Static::Process(int n) noexcept
{
    mOutputs.WriteConstant(0, mOutputValue, n);
}

bool CModule_Static::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setValue)
        return false;
    // No NaN check: any value is stored.
    mOutputValue = event.mValue;
    return true;
}
