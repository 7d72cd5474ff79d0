/*
 * Feeds each block of input 0 to the results buffer when one exists. et_setSize is recorded in
 * mResultsSize even while there is no buffer.
 */
#include "engine/module/kzf_module_results.h"

CModule_Results::CModule_Results()
{
    mNumInputs = 1;
    mNumOutputs = 0;
    mResultsSize = 1;
    mAlwaysRun = true;
}

bool CModule_Results::BindPorts()
{
    mInputs.BindPort(0, &mIn);
    return true;
}

void CModule_Results::Process(int n) noexcept
{
    if (mResults != nullptr)
        mResults->PushBlock(mIn, n);
    // The input advances even without a buffer, keeping the pointer on the current sub-block.
    mIn += n;
}

bool CModule_Results::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setSize)
        return false;
    mResultsSize = event.mIntValue;
    if (mResults != nullptr)
        mResults->Resize(event.mIntValue);
    return true;
}
