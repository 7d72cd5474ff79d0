/*
 * Implements the base of every module: hooks that do nothing and report readiness, Init's creation
 * of ports and cached chain pointers, the depth-first marking that decides which modules run, and
 * the voice-stage reports to the stream. Init stores the stream and chain pointers that Mark later
 * uses to find each input's source module. Mark and ClearMark set and clear the mark, and
 * NotifyMarkChange turns a change of it into an ms_activated or ms_deactivated notice.
 */
#include "engine/module/kzf_module.h"

#include "engine/voice/kzf_audiostream.h"

CModule::CModule()
    : mNumInputs(0), mNumOutputs(0), mResultsSize(0), mStream(nullptr), mChainIndex(0), mModuleId(0),
      mMarked(false), mWasMarked(false), mVoiceControl(false), mVoiceEnded(false),
      mWantsHostBlockCalls(false), mExecPosition(0), mZMode(false), mChain(nullptr), mPostChain(nullptr),
      mPreChain(nullptr), mAlwaysRun(false)
{
    mInputs.SetDirty();
}

CModule::~CModule()
{
    mResults.reset();
    mInputs.Free();
    mOutputs.Free();
}

bool CModule::BindPorts()
{
    return true;
}

bool CModule::BeginHostBlock() noexcept
{
    return true;
}

bool CModule::Prepare() noexcept
{
    return true;
}

void CModule::Process(int) noexcept {}

void CModule::ProcessOneSample() noexcept
{
    Process(1);
}

void CModule::SampleRateChanged(float) {}

bool CModule::HandleEvent(const CEvent&) noexcept
{
    return false;
}

void CModule::NotifyState(int) noexcept {}

void CModule::ExecuteCommand(const CModuleCommand&) {}

bool CModule::Init(CAudioStream* stream, int chainIndex, int moduleId)
{
    mChainIndex = chainIndex;
    mStream = stream;
    mModuleId = moduleId;
    // Negative port counts from a subclass constructor make Init fail before anything is created.
    if (mNumOutputs < 0 || mNumInputs < 0)
        return false;
    if (!mOutputs.Create(mNumOutputs))
        return false;
    // The stream is handed over even with zero inputs, while Create is skipped then, so a module
    // without inputs still succeeds.
    mInputs.SetStream(stream, mNumInputs);
    if (mNumInputs != 0 && !mInputs.Create(mNumInputs))
        return false;
    // A results buffer exists only when the subclass set a positive size; ReadResults answers
    // false otherwise.
    if (mResultsSize > 0)
    {
        mResults = MakeUniqueNoThrow<CResultsBuffer>();
        if (mResults == nullptr || !mResults->Resize(mResultsSize))
            return false;
    }
    // A null stream leaves all three chain pointers null: Mark then skips every source, and
    // PrepareStepFeedback does not take its disabled-chain shortcut.
    if (stream != nullptr)
    {
        mChain = stream->GetChain(chainIndex);
        mPostChain = stream->GetChain(ct_post);
        mPreChain = stream->GetChain(ct_pre);
    }
    // BindPorts runs last because it binds cursor members to the ports that Create has just made.
    return BindPorts();
}

bool CModule::ConnectInput(int input, int sourceChain, int sourceModuleId, int sourceOutput)
{
    return mInputs.Connect(input, sourceChain, sourceModuleId, sourceOutput);
}

bool CModule::GetInputSource(int input, int& sourceChain, int& sourceModuleId, int& sourceOutput) const
{
    return mInputs.GetSource(input, sourceChain, sourceModuleId, sourceOutput);
}

void CModule::Mark() noexcept
{
    mMarked = true;
    mInputs.SetDirty();
    for (int i = 0; i < mInputs.GetCount(); ++i)
    {
        const CInputPort& port = mInputs.GetPort(i);
        // Source chain 0 or module id 0 is treated as an input without a source.
        if (port.mSourceChain == 0 || port.mSourceModuleId == 0)
            continue;
        CChain* chain;
        // The module's own, pre and post chains come from the cached pointers; any other chain is
        // looked up through the stream.
        if (port.mSourceChain == mChainIndex)
            chain = mChain;
        else if (port.mSourceChain == ct_pre)
            chain = mPreChain;
        else if (port.mSourceChain == ct_post)
            chain = mPostChain;
        else
            chain = mStream != nullptr ? mStream->GetChain(port.mSourceChain) : nullptr;
        if (chain == nullptr)
            continue;
        CModule* source = chain->GetModule(port.mSourceModuleId);
        // Set even when the source is already marked, so every reader counts: a reader in ct_pre
        // reading a module of chain 5 sets it, since RunOrder gives 0 < 5.
        if (source != nullptr && RunsBefore(mChainIndex, port.mSourceChain))
            source->mReadEarlier = true;
        // The mark check stops the recursion at modules already visited, so cyclic connections
        // end; each newly reached source's chain is dirtied before the descent.
        if (source != nullptr && !source->mMarked)
        {
            chain->SetDirty();
            source->Mark();
        }
    }
}

bool CModule::ClearMark() noexcept
{
    const bool was = mMarked;
    mMarked = false;
    // Cleared with the mark, so each mark pass works mReadEarlier out afresh.
    mReadEarlier = false;
    if (was && mChain != nullptr)
        mChain->SetDirty();
    return was;
}

bool CModule::NotifyMarkChange() noexcept
{
    // mWasMarked holds the mark at the last notice: marked, cleared and marked again between two
    // calls sends nothing.
    if (mMarked != mWasMarked)
    {
        NotifyState(mMarked ? ms_activated : ms_deactivated);
        mWasMarked = mMarked;
    }
    return mMarked;
}

void CModule::ReportVoiceStage(int previous, int present) noexcept
{
    // Without voice control nothing is reported and mStream is not touched.
    if (!mVoiceControl)
        return;
    // Any stage to silent ends the voice: held straight to silent reports only the finish, never
    // the release.
    if (previous != kVoiceSilent && present == kVoiceSilent)
    {
        mVoiceEnded = true;
        mStream->VoiceFinished(mChainIndex);
    }
    else if (previous == kVoiceHeld && present == kVoiceReleased)
    {
        mStream->MarkVoiceReleased(mChainIndex);
    }
}

bool CModule::StopsVoice(int state) noexcept
{
    if (state != ms_deactivated && state != ms_chainDisabled)
        return false;
    mVoiceEnded = true;
    return true;
}

bool CModule::PrepareStepFeedback() noexcept
{
    // A disabled chain skips resolving and Prepare yet counts as ready.
    if (mChain != nullptr && !mChain->IsEnabled())
        return true;
    // Resolving comes first because a subclass Prepare reads the inputs' silent, constant and
    // audio-rate flags.
    mInputs.Resolve(mZMode, mExecPosition, mChainIndex);
    return Prepare();
}

void CModule::Skip(int n) noexcept
{
    mOutputs.SkipAll(n);
}

void CModule::RefreshFeedbackInputs() noexcept
{
    mInputs.RefreshFeedback(mExecPosition, mChainIndex);
}

bool CModule::SetResultsListener(IResultsFinishedCallback* listener)
{
    // With no results buffer the listener is dropped, and the call still answers true.
    if (mResults != nullptr)
        mResults->SetListener(listener);
    return true;
}

bool CModule::ReadResults(int count, float* dest, bool force, bool* alreadyRead)
{
    if (mResults == nullptr)
        return false;
    return mResults->Read(count, dest, force, alreadyRead);
}

bool CModule::AreAllOutputsConstant() const
{
    for (int i = 0; i < mOutputs.GetCount(); ++i)
        if (!mOutputs.IsConstant(i))
            return false;
    return true;
}
