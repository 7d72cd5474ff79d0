#pragma once

#include "engine/module/kzf_module.h"

/** Outputs a constant that et_setValue sets (type 9). Output 0: the constant. Audio thread. */
class CModule_Static : public CModule
{
public:
    CModule_Static();

    bool BindPorts() override;
    /** Constant; silent when the value is within 1e-6 of zero. */
    bool Prepare() noexcept override;
    /** Writes the constant, also when flagged silent. */
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    float mOutputValue = 0.0f;
    float* mOut = nullptr;
};
