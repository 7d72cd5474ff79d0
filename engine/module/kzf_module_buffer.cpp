/*
 * Exposes one output buffer that the stream writes; the module itself writes nothing.
 */
#include "engine/module/kzf_module_buffer.h"

CModule_Buffer::CModule_Buffer()
{
    mNumOutputs = 1;
}

bool CModule_Buffer::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

void CModule_Buffer::Process(int) noexcept {}
