#pragma once

#include "engine/module/kzf_module.h"
#include "engine/module/kzf_module_unary.h"

/** Operand forms of the two-operand modules: both inputs, input 0 with the set value in place of an
    unconnected input 1, or the set value in place of an unconnected input 0. */
enum EOperandForm : int
{
    of_inputs = 0, ///< A op B
    of_aValue = 1, ///< A op value
    of_valueB = 2, ///< value op B
};

/** Shared body of 2Add, 2Subtract and 2Divide: ports, the operand that et_setValue sets, and the block
    and step routines of each operand form. Op::Apply(a, b) gives the block result, Op::Step(a, b) the
    result of a feedback step. Each subclass's Prepare sets the flags and picks the routines. Audio
    thread. */
template <typename Op> class CTwoOperandModule : public CModule
{
public:
    CTwoOperandModule()
    {
        mNumInputs = 2;
        mNumOutputs = 1;
    }

    bool BindPorts() override
    {
        mInputs.BindPort(0, &mA);
        mInputs.BindPort(1, &mB);
        mOutputs.BindPort(0, &mOut);
        return true;
    }
    void Process(int n) noexcept override { (this->*mBlockRoutine)(n); }
    void ProcessOneSample() noexcept override { (this->*mStepRoutine)(); }
    /** et_setValue: the operand that stands in for an unconnected input. A NaN is ignored: it would
        make every output sample NaN. */
    bool HandleEvent(const CEvent& event) noexcept override
    {
        if (event.mType != et_setValue)
            return false;
        if (event.mValue == event.mValue)
            mValue = event.mValue;
        return true;
    }

protected:
    using BlockRoutine = BlockRoutineOf<CTwoOperandModule>;
    using StepRoutine = StepRoutineOf<CTwoOperandModule>;

    /** Sets the output flags (silent and constant first, audio-rate independently) and the silent,
        constant or per-sample routines of form. */
    void Choose(int form, bool silent, bool constant, bool audioRate) noexcept
    {
        static constexpr BlockRoutine kConstant[] = {&CTwoOperandModule::BlockConstant<of_inputs>,
                                                     &CTwoOperandModule::BlockConstant<of_aValue>,
                                                     &CTwoOperandModule::BlockConstant<of_valueB>};
        static constexpr BlockRoutine kLoop[] = {&CTwoOperandModule::BlockLoop<of_inputs>,
                                                 &CTwoOperandModule::BlockLoop<of_aValue>,
                                                 &CTwoOperandModule::BlockLoop<of_valueB>};
        static constexpr StepRoutine kStep[] = {&CTwoOperandModule::Step<of_inputs>,
                                                &CTwoOperandModule::Step<of_aValue>,
                                                &CTwoOperandModule::Step<of_valueB>};
        if (silent)
        {
            mOutputs.SetSilent(0);
            mBlockRoutine = &CTwoOperandModule::BlockSkip;
            mStepRoutine = &CTwoOperandModule::StepZero;
        }
        else
        {
            if (constant)
                mOutputs.SetConstant(0);
            mBlockRoutine = constant ? kConstant[form] : kLoop[form];
            mStepRoutine = kStep[form];
        }
        if (audioRate)
            mOutputs.SetAudioRate(0);
    }
    /** Replaces the per-sample block routine by a copy of input 0 (which = 0) or input 1 (which = 1). */
    void UseCopy(int which) noexcept
    {
        mBlockRoutine = which == 0 ? &CTwoOperandModule::BlockCopyA : &CTwoOperandModule::BlockCopyB;
    }

    const float* mA = nullptr;
    const float* mB = nullptr;
    float mValue = 0.0f;
    float* mOut = nullptr;
    BlockRoutine mBlockRoutine = &CTwoOperandModule::BlockSkip;
    StepRoutine mStepRoutine = &CTwoOperandModule::StepZero;

private:
    template <int Form> float Left(int i) const noexcept { return Form == of_valueB ? mValue : mA[i]; }
    template <int Form> float Right(int i) const noexcept { return Form == of_aValue ? mValue : mB[i]; }

    void Advance(int n) noexcept
    {
        mA += n;
        mB += n;
    }
    void BlockSkip(int n) noexcept
    {
        mOutputs.Skip(0, n);
        Advance(n);
    }
    template <int Form> void BlockConstant(int n) noexcept
    {
        mOutputs.WriteConstant(0, Op::Apply(Left<Form>(0), Right<Form>(0)), n);
        Advance(n);
    }
    template <int Form> void BlockLoop(int n) noexcept
    {
        float* __restrict out = mOut;
        for (int i = 0; i < n; ++i)
            out[i] = Op::Apply(Left<Form>(i), Right<Form>(i));
        mOut += n;
        Advance(n);
    }
    void BlockCopyA(int n) noexcept
    {
        BlockCopy(n * static_cast<int>(sizeof(float)), mOut, mA);
        mOut += n;
        Advance(n);
    }
    void BlockCopyB(int n) noexcept
    {
        BlockCopy(n * static_cast<int>(sizeof(float)), mOut, mB);
        mOut += n;
        Advance(n);
    }
    void StepZero() noexcept
    {
        *mOut++ = 0.0f;
        Advance(1);
    }
    template <int Form> void Step() noexcept
    {
        *mOut++ = Op::Step(Left<Form>(0), Right<Form>(0));
        Advance(1);
    }
};

struct CAddOp
{
    static float Apply(float a, float b) noexcept { return a + b; }
    static float Step(float a, float b) noexcept { return AntiDenormal(a + b); }
};

struct CSubtractOp
{
    static float Apply(float a, float b) noexcept { return a - b; }
    static float Step(float a, float b) noexcept { return AntiDenormal(a - b); }
};

/** A divisor within 1e-6 of zero gives 0, not an infinity. */
struct CDivideOp
{
    static float Apply(float a, float b) noexcept { return IsZero(b) ? 0.0f : a / b; }
    static float Step(float a, float b) noexcept { return IsZero(b) ? 0.0f : AntiDenormal(a / b); }
};

/** A + B, or A + value while input 1 is unconnected (type 10). */
class CModule_2Add : public CTwoOperandModule<CAddOp>
{
public:
    bool Prepare() noexcept override;
};

/** A - B; A - value while input 1 is unconnected; value - B while input 0 is unconnected (type 12). */
class CModule_2Subtract : public CTwoOperandModule<CSubtractOp>
{
public:
    bool Prepare() noexcept override;
};

/** A / B; A / value while input 1 is unconnected; value / B while input 0 is unconnected (type 13). A
    divisor within 1e-6 of zero gives 0. */
class CModule_2Divide : public CTwoOperandModule<CDivideOp>
{
public:
    bool Prepare() noexcept override;
};

/** Sum of four inputs (type 11). Answers no event. Audio thread. */
class CModule_4Add : public CModule
{
public:
    CModule_4Add();

    bool BindPorts() override;
    /** Silent when all inputs are, constant when all are; the constant inputs are summed once. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;

private:
    using BlockRoutine = BlockRoutineOf<CModule_4Add>;

    void Advance(int n) noexcept;
    void BlockSkip(int n) noexcept;
    /** Mask bit k set: input k varies; the other inputs' first samples are summed once. Mask 0 writes
        the constant sum. */
    template <int Mask> void BlockSum(int n) noexcept;

    const float* mIn[4] = {};
    float* mOut = nullptr;
    BlockRoutine mBlockRoutine = &CModule_4Add::BlockSkip;
};

/** Copies input 0 to output 0 (type 4). Answers no event. Audio thread. */
class CModule_Copy : public CUnaryModule
{
public:
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
};
