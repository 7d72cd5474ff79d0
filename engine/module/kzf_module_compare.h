#pragma once

#include "engine/module/kzf_module.h"

/** 1.0 where a comparison of input 0 (A) with input 1 (B), or with a set value while input 1 is
    unconnected, holds, else 0.0 (type 38). Operators (et_setComparisonOperator): 1 not equal, 2 A < B,
    3 A > B, 4 A <= B, 5 A >= B, any other value equal within 1e-6. et_setValue sets the value. Audio
    thread. */
class CModule_Compare : public CModule
{
public:
    CModule_Compare();

    bool BindPorts() override;
    /** Constant when both operands are (never silent); picks the routine of operator, operand source and
        constancy. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override { (this->*mBlockRoutine)(n); }
    bool HandleEvent(const CEvent& event) noexcept override;

private:
    using BlockRoutine = BlockRoutineOf<CModule_Compare>;

    template <int Op> static float Compare(float a, float b) noexcept;
    template <int Op, bool Connected> void BlockConstant(int n) noexcept;
    template <int Op, bool Connected> void BlockLoop(int n) noexcept;

    const float* mA = nullptr;
    const float* mB = nullptr;
    float mValue = 0.0f;
    float* mOut = nullptr;
    BlockRoutine mBlockRoutine = &CModule_Compare::BlockConstant<0, false>;
    int mOperator = 0;
};
