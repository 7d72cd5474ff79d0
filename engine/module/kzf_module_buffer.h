#pragma once

#include "engine/module/kzf_module.h"

/** An output buffer that the stream fills from a host input channel (type 5). Output 0: the samples
    the stream copied in for this sub-block; never flagged silent or constant. Answers no event. */
class CModule_Buffer : public CModule
{
public:
    CModule_Buffer();

    bool BindPorts() override;
    /** The stream wrote the samples already: nothing to do, the cursor stays. */
    void Process(int n) noexcept override;

private:
    float* mOut = nullptr;
};
