#pragma once

#include "engine/flow/kzf_event.h"
#include "engine/flow/kzf_inputmanager.h"
#include "engine/flow/kzf_outputmanager.h"
#include "engine/flow/kzf_results.h"
#include "engine/flow/kzf_helpers.h"

#include <memory>
#include <new>

class CAudioStream;
class CChain;

/** A module-specific command delivered by CAudioStream::SendModuleCommand: {kind, value}. */
struct CModuleCommand
{
    int mKind;
    int mValue;
};
static_assert(sizeof(CModuleCommand) == 8, "command record is two ints");

/** What NotifyState tells a module. */
enum EModuleState : int
{
    ms_activated = 0,     ///< the module became active (marked)
    ms_deactivated = 1,   ///< the module became inactive
    ms_chainEnabled = 2,  ///< its chain was enabled
    ms_chainDisabled = 3, ///< its chain was disabled
    ms_resumed = 4,       ///< processing resumes: state that is not finite is cleared, the rest kept
};

/** Base class of every engine module. A subclass constructor sets mNumInputs, mNumOutputs (and
    mResultsSize), its defaults and the flags it needs; BindPorts ties each input (a const float* cursor:
    inputs may be the shared zero buffer or another module's output) and each output to a cursor member;
    Prepare sets the output flags each sub-block; Process reads and writes n samples through the cursors.
    Everything runs on the audio thread inside block processing, or under the stream lock while the graph
    is built; the hooks of block processing are noexcept, and so are the routines they pick. */
class CModule
{
public:
    CModule();
    /** Frees the results buffer and the ports. */
    virtual ~CModule();
    /** Binds every port to a cursor member (mInputs.BindPort, mOutputs.BindPort); true when ready. */
    virtual bool BindPorts();
    /** Once per host block for modules with mWantsHostBlockCalls. */
    virtual bool BeginHostBlock() noexcept;
    /** Once per sub-block after the inputs are resolved: sets output flags, picks routines; true when
        ready to process. */
    virtual bool Prepare() noexcept;
    /** Processes n samples (1..256) through the cursors. */
    virtual void Process(int n) noexcept;
    /** One step in feedback mode; the base calls Process (1). */
    virtual void ProcessOneSample() noexcept;
    /** The stream's rate changed (modules with mWantsHostBlockCalls). Called under the stream lock. */
    virtual void SampleRateChanged(float rate);
    /** Applies one event; true when the module acts on its type. */
    virtual bool HandleEvent(const CEvent& event) noexcept;
    /** Activation changes (EModuleState). */
    virtual void NotifyState(int state) noexcept;
    /** A module-specific command. */
    virtual void ExecuteCommand(const CModuleCommand& command);

    /** Stores the owner, creates the ports (and results buffer) and binds them. Called once by the
        stream when the module is added, under the stream lock. */
    bool Init(CAudioStream* stream, int chainIndex, int moduleId);

    /** Sets input's source (chain 0 disconnects); see CInputManager::Connect. */
    bool ConnectInput(int input, int sourceChain, int sourceModuleId, int sourceOutput);
    /** Copies input's source fields; false for an index out of range. */
    bool GetInputSource(int input, int& sourceChain, int& sourceModuleId, int& sourceOutput) const;

    /** Marks the module active and, depth first, every source it reads. */
    void Mark() noexcept;
    /** Clears the mark (dirtying the chain when it was set); returns the old mark. */
    bool ClearMark() noexcept;
    /** Sends NotifyState (0 or 1) when the mark changed since the last notification; returns the mark. */
    bool NotifyMarkChange() noexcept;

    /** Rewind, resolve without feedback, Prepare; true without work when the chain is disabled.
        Defined in kzf_chain.h, inline in the chain's loop. */
    inline bool PrepareStep() noexcept;
    /** Resolve with the module's zmode, Prepare (the chain rewound the outputs before). */
    bool PrepareStepFeedback() noexcept;
    /** Nothing written this sub-block: every output's cursor advances by n, mFilled = 0. */
    void Skip(int n) noexcept;
    /** Re-points feedback inputs at their sources' buffers (after the first step of a feedback run). */
    void RefreshFeedbackInputs() noexcept;
    /** Rewinds the outputs, remembering the last sample of the previous sub-block. */
    void RewindOutputsKeepLast() noexcept { mOutputs.RewindKeepLast(); }

    /** Stores the listener in the results buffer; true. */
    bool SetResultsListener(IResultsFinishedCallback* listener);
    /** CResultsBuffer::Read; false without a results buffer. Any thread. */
    bool ReadResults(int count, float* dest, bool force, bool* alreadyRead);
    CResultsBuffer* GetResults() const { return mResults.get(); }

    void SetInputsDirty() noexcept { mInputs.SetDirty(); }

    int GetNumInputs() const { return mNumInputs; }
    int GetNumOutputs() const { return mNumOutputs; }
    int GetModuleId() const { return mModuleId; }
    int GetChainIndex() const { return mChainIndex; }
    int GetExecPosition() const { return mExecPosition; }
    void SetExecPosition(int position) { mExecPosition = position; }
    bool GetZMode() const { return mZMode; }
    void SetZMode(bool zmode) { mZMode = zmode; }
    bool IsMarked() const { return mMarked; }
    /** Some active module of a chain that runs before this module's chain reads one of its outputs
        (known after each mark pass). */
    bool IsReadEarlier() const { return mReadEarlier; }
    /** Whether the stream runs chain a before chain b in every sub-block: the pre chain, then the
        dynamic chains in pool order, then the post chain. */
    static bool RunsBefore(int a, int b) noexcept { return RunOrder(a) < RunOrder(b); }
    bool WantsHostBlockCalls() const { return mWantsHostBlockCalls; }
    bool IsAlwaysRun() const { return mAlwaysRun; }
    bool HasVoiceControl() const { return mVoiceControl; }
    bool HasVoiceEnded() const { return mVoiceEnded; }
    CAudioStream* GetStream() const { return mStream; }
    CChain* GetChain() const { return mChain; }

    /** The samples of output i in the current (or last) sub-block. */
    const float* GetOutputBuffer(int i) const { return mOutputs.GetData(i); }
    const float* GetOutputLastSample(int i) const { return mOutputs.GetLastSample(i); }
    bool IsOutputSilent(int i) const { return mOutputs.IsSilent(i); }
    bool IsOutputConstant(int i) const { return mOutputs.IsConstant(i); }
    bool IsOutputAudioRate(int i) const { return mOutputs.IsAudioRate(i); }
    /** True when every output is constant (also with no outputs). */
    bool AreAllOutputsConstant() const;
    /** The output ports (flags, buffers); for chains, the stream and tests. */
    const COutputManager& GetOutputs() const { return mOutputs; }
    const CInputManager& GetInputs() const { return mInputs; }

protected:
    /** Where a module that can control its voice stands: silent, held by its gate, or released and
        still sounding. */
    enum : int
    {
        kVoiceSilent = 0,
        kVoiceHeld = 1,
        kVoiceReleased = 2,
    };
    /** For modules with voice control (nothing without), from Prepare, with the stage at the last
        Prepare and the present one: held to released tells the stream the voice's release began; held
        or released to silent sets mVoiceEnded and tells it the voice has finished. */
    void ReportVoiceStage(int previous, int present) noexcept;
    /** NotifyState of a module that can control its voice: deactivation and a disabled chain end its
        voice (mVoiceEnded) and answer true, for the module to fall silent; other notices false. */
    bool StopsVoice(int state) noexcept;

    int mNumInputs;
    int mNumOutputs;
    int mResultsSize;
    CAudioStream* mStream;
    int mChainIndex;
    int mModuleId;
    COutputManager mOutputs;
    CInputManager mInputs;
    std::unique_ptr<CResultsBuffer> mResults;
    bool mMarked;
    bool mWasMarked;
    bool mVoiceControl;
    bool mVoiceEnded;
    bool mWantsHostBlockCalls;
    int mExecPosition;
    bool mZMode;
    CChain* mChain;
    CChain* mPostChain;
    CChain* mPreChain;
    bool mAlwaysRun;
    bool mReadEarlier = false;

private:
    static int RunOrder(int chain) noexcept
    {
        return chain == ct_pre ? 0 : (chain == ct_post ? 1 << 30 : chain);
    }
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
};

/** A routine of module class M that Prepare picks and Process runs for n samples. */
template <typename M> using BlockRoutineOf = void (M::*)(int n) noexcept;
/** A routine of module class M that Prepare picks and ProcessOneSample runs for one sample. */
template <typename M> using StepRoutineOf = void (M::*)() noexcept;

/** Factory routine of the module registry: a new module, or null when out of memory. */
using ModuleFactory = std::unique_ptr<CModule> (*)();

/** The factory of module class T, for RegisterModuleType. */
template <typename T> std::unique_ptr<CModule> CreateModule()
{
    return MakeUniqueNoThrow<T>();
}
