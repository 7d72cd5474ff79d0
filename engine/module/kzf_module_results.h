#pragma once

#include "engine/module/kzf_module.h"

/** Copies input 0, sample by sample, into the module's results buffer, for level meters (type 40). No
    output; always runs while its chain runs. Event: et_setSize (samples per half). Audio thread. */
class CModule_Results : public CModule
{
public:
    CModule_Results();

    bool BindPorts() override;
    /** Pushes every input sample, silent ones included. */
    void Process(int n) noexcept override;
    /** et_setSize resizes (and restarts) the results buffer; allocates. */
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    const float* mIn = nullptr;
};
