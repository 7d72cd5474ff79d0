#pragma once

#include "engine/module/kzf_module.h"

/** Multiplies input 0 by input 1, or by a factor that et_setValue sets while input 1 has no source
    (type 6). Output 0: the product. Audio thread. */
class CModule_2Multiply : public CModule
{
public:
    CModule_2Multiply();

    bool BindPorts() override;
    /** Sets the output flags and picks the block and step routines for this sub-block. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override { (this->*mBlockRoutine)(n); }
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    using BlockRoutine = BlockRoutineOf<CModule_2Multiply>;
    using StepRoutine = StepRoutineOf<CModule_2Multiply>;

    void BlockSkip(int n) noexcept;
    void BlockConstantFactor(int n) noexcept;
    void BlockCopyInput(int n) noexcept;
    void BlockFactor(int n) noexcept;
    void BlockConstantProduct(int n) noexcept;
    void BlockProduct(int n) noexcept;
    void StepZero() noexcept;
    void StepFactor() noexcept;
    void StepProduct() noexcept;

    BlockRoutine mBlockRoutine = &CModule_2Multiply::BlockSkip;
    StepRoutine mStepRoutine = &CModule_2Multiply::StepZero;
    const float* mIn0 = nullptr;
    const float* mIn1 = nullptr;
    float mFactor = 0.0f;
    float* mOut = nullptr;
};
