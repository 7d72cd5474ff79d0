/*
 * Runs the engine's module graph: a pre chain, the dynamic voice chains and a post chain. It also
 * holds the host channel tables, the event queues and the sample cache. Control calls change the
 * graph under mLock. ProcessBlock also runs under mLock: it moves posted events from the incoming
 * queue, guarded by mProducerLock, into the pending queue. It then cuts the host block into
 * sub-blocks that end at event deltas and dispatches the events that are due before each
 * sub-block. Each sub-block redoes the mark pass after connection changes, copies the host inputs
 * in, processes pre, dynamic and post chains in that order, and writes the post-chain outputs to
 * the host.
 */
#include "engine/voice/kzf_audiostream.h"

#include "engine/flow/kzf_eventnames.h"
#include "engine/module/kzf_moduleregistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

// ---------------------------------------------------------------------------------------------------
// Construction

CAudioStream::CAudioStream() : mSampleCache(this)
{
    // The transport starts at 4/4 and 120 bpm, stopped, at song position 0.
    mTransport.mNumerator = 4;
    mTransport.mDenominator = 4;
    mTransport.mTempo = 120.0f;
    mTransport.mSongPosition = 0.0;
    mTransport.mPlaying = false;
    mTransport.mRecording = false;

    mDynamicChains.SetOwner(this);
    // The pre and post chains are enabled at once and never freed as voices. OnEnabledChanged
    // follows SetEnabled so the chain reacts to the new state.
    mPreChain.Init(this, ct_pre);
    mPreChain.SetEnabled(true);
    mPreChain.OnEnabledChanged();
    mPostChain.Init(this, ct_post);
    mPostChain.SetEnabled(true);
    mPostChain.OnEnabledChanged();

    // Voices are polyphonic by default; UseUnmanagedVoices replaces this manager.
    mVoiceManager = CreateVoiceManager(vk_polyphonicId);
    mTuner = &mStandardTuner;
    mImmediate = true;

    // The reserves let the first 64 registrations of each kind, and 16 producer queues, be added
    // without reallocating.
    mBlockStartModules.reserve(64);
    mSampleRateModules.reserve(64);
    mAlwaysRunModules.reserve(64);
    mProducerQueues.reserve(16);
    mSpareQueues.reserve(16);

    // If this allocation fails, the built-in modules are not registered and ProcessBlock returns
    // at once on every call.
    mZeroBuffer = MakeAlignedArray<float>(kBlockLength);
    if (mZeroBuffer == nullptr)
        return;
    mConnectionsChanged = false;
    mLastProducerId = 0;
    RegisterBuiltInModules(*this);
}

CAudioStream::~CAudioStream()
{
    {
        // The voice manager is reset under its own lock, so a concurrent GetVoiceCounts sees
        // either the manager or null.
        CScopedLock managerLock(mVoiceManagerLock);
        mVoiceManager.reset();
    }
    mTuner = nullptr;
    ClearHostOutputs();
    ClearHostInputs();
    mZeroBuffer.reset();
    mBlockStartModules.clear();
    mSampleRateModules.clear();
    mAlwaysRunModules.clear();
    mProducerQueues.clear();
    mSpareQueues.clear();
    // The members go in reverse order: registry, sample cache, event queues, then the chains with their
    // modules; the locks last.
}

// ---------------------------------------------------------------------------------------------------
// Registry and graph building

void CAudioStream::RegisterModuleType(int typeId, ModuleFactory factory)
{
    if (factory == nullptr)
        return;
    mModuleFactories.emplace(typeId, factory);
}

ModuleFactory CAudioStream::GetModuleFactory(int typeId) const
{
    auto it = mModuleFactories.find(typeId);
    return it == mModuleFactories.end() ? nullptr : it->second;
}

CChain* CAudioStream::GetChain(int chainIndex) noexcept
{
    // The lock is taken here even when the caller already holds it, as AddModule and Connect do.
    CScopedLock lock(mLock);
    if (chainIndex == ct_pre)
        return &mPreChain;
    if (chainIndex == ct_post)
        return &mPostChain;
    return mDynamicChains.GetChain(chainIndex);
}

CModule* CAudioStream::FindModule(int chain, int moduleId) noexcept
{
    CChain* c = GetChain(chain);
    return c == nullptr ? nullptr : c->GetModule(moduleId);
}

bool CAudioStream::AddModuleToChain(int chainIndex, int moduleId, int typeId)
{
    ModuleFactory factory = GetModuleFactory(typeId);
    if (factory == nullptr)
        return false;
    // The chain takes ownership only when Init and AddModule both succeed; otherwise the module is
    // destroyed on return.
    std::unique_ptr<CModule> owned = factory();
    CModule* const module = owned.get();
    if (module == nullptr)
        return false;
    CChain* chain = GetChain(chainIndex);
    if (chain == nullptr || !module->Init(this, chainIndex, moduleId) ||
        !chain->AddModule(std::move(owned), moduleId))
        return false;
    const CModuleRef ref{chainIndex, moduleId, module};
    // The lists hold raw module pointers, so CreateVoiceChains must drop the entries of dynamic
    // chains before the chains are rebuilt.
    if (module->WantsHostBlockCalls())
    {
        mBlockStartModules.push_back(ref);
        mSampleRateModules.push_back(ref);
    }
    if (module->IsAlwaysRun())
        mAlwaysRunModules.push_back(ref);
    return true;
}

bool CAudioStream::AddModule(int chain, int typeId, int moduleId)
{
    CScopedLock lock(mLock);
    if (chain == ct_allDynamic)
    {
        for (int i = 0; i < mDynamicChains.GetCount(); ++i)
            if (!AddModuleToChain(kFirstDynamicChain + i, moduleId, typeId))
                return false;
        return true;
    }
    return AddModuleToChain(chain, moduleId, typeId);
}

bool CAudioStream::RemoveModuleFromChain(int)
{
    return false;
}

bool CAudioStream::RemoveModule(int chain)
{
    CScopedLock lock(mLock);
    if (chain == ct_allDynamic)
    {
        for (int i = 0; i < mDynamicChains.GetCount(); ++i)
            if (!RemoveModuleFromChain(kFirstDynamicChain + i))
                return false;
        return true;
    }
    return RemoveModuleFromChain(chain);
}

bool CAudioStream::ConnectInChain(int destChainIndex, int destModule, int destInput, int sourceModule,
                                  int sourceOutput, int sourceChain)
{
    // For ct_allDynamic, each voice chain connects to the source module in its own chain.
    if (sourceChain == ct_allDynamic)
        sourceChain = destChainIndex;
    CChain* destChain = GetChain(destChainIndex);
    if (destChain == nullptr)
        return false;
    CModule* dest = destChain->GetModule(destModule);
    if (dest == nullptr || destInput < 0 || destInput >= dest->GetNumInputs())
        return false;
    int oldChain = 0, oldModule = 0, oldOutput = 0;
    dest->GetInputSource(destInput, oldChain, oldModule, oldOutput);
    // Reconnecting the same source changes nothing but marks the inputs dirty.
    if (oldChain == sourceChain && oldModule == sourceModule && oldOutput == sourceOutput)
    {
        dest->SetInputsDirty();
        return true;
    }
    if (!dest->ConnectInput(destInput, sourceChain, sourceModule, sourceOutput))
        return false;
    // A change to a marked destination needs a full mark pass when an old marked source may no
    // longer be needed. It also needs one when a fresh unmarked source must now run. Otherwise
    // re-sorting the two chains is enough.
    if (!mConnectionsChanged && dest->IsMarked())
    {
        // A chain index of 0 means the input has no source.
        CChain* newChain = sourceChain != 0 ? GetChain(sourceChain) : nullptr;
        CModule* newSource = newChain != nullptr ? newChain->GetModule(sourceModule) : nullptr;
        CModule* oldSource = oldChain != 0 ? FindModule(oldChain, oldModule) : nullptr;
        const bool newMarked = newSource != nullptr && newSource->IsMarked();
        if (oldSource != nullptr && oldSource->IsMarked())
            mConnectionsChanged = true;
        else if (oldSource == nullptr && newSource != nullptr && !newMarked)
            mConnectionsChanged = true;
        else
        {
            if (newChain != nullptr)
                newChain->SetDirty();
            destChain->SetDirty();
        }
    }
    dest->SetInputsDirty();
    return true;
}

bool CAudioStream::Connect(int destChain, int sourceChain, int sourceModule, int sourceOutput, int destModule,
                           int destInput)
{
    CScopedLock lock(mLock);
    if (destChain == ct_allDynamic)
    {
        for (int i = 0; i < mDynamicChains.GetCount(); ++i)
            if (!ConnectInChain(kFirstDynamicChain + i, destModule, destInput, sourceModule, sourceOutput,
                                sourceChain))
                return false;
        return true;
    }
    return ConnectInChain(destChain, destModule, destInput, sourceModule, sourceOutput, sourceChain);
}

void CAudioStream::LinkChains(int chain, int linkedChain)
{
    CScopedLock lock(mLock);
    if (CChain* c = GetChain(chain))
        c->LinkChain(linkedChain);
}

void CAudioStream::SendModuleCommand(int chain, const CModuleCommand& command)
{
    CScopedLock lock(mLock);
    if (chain == ct_allDynamic)
    {
        for (int i = 0; i < mDynamicChains.GetCount(); ++i)
            if (CModule* module = FindModule(kFirstDynamicChain + i, kCommandModuleId))
                module->ExecuteCommand(command);
        return;
    }
    if (CModule* module = FindModule(chain, kCommandModuleId))
        module->ExecuteCommand(command);
}

namespace
{
// The entries removed are those whose chain index lies in the dynamic range; entries for the pre
// and post chains stay.
void DropDynamicChainEntries(std::vector<CAudioStream::CModuleRef>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const CAudioStream::CModuleRef& ref)
                              { return ref.mChainIndex >= CAudioStream::kFirstDynamicChain; }),
               list.end());
}
} // namespace

bool CAudioStream::CreateVoiceChains()
{
    CScopedLock lock(mLock);
    if (mDynamicChains.GetCount() > 0)
    {
        // The old chains go with their modules: nothing may keep pointing at them, and the pre and post
        // chains resolve their inputs and the marks again, finding those sources gone.
        DropDynamicChainEntries(mBlockStartModules);
        DropDynamicChainEntries(mSampleRateModules);
        DropDynamicChainEntries(mAlwaysRunModules);
        mPreChain.MarkInputsDirty();
        mPostChain.MarkInputsDirty();
        mConnectionsChanged = true;
    }
    // The voice manager is set up only after the chains exist, and it is set up again on every
    // rebuild.
    if (!mDynamicChains.Create())
        return false;
    if (mVoiceManager == nullptr)
        return false;
    return mVoiceManager->Setup();
}

void CAudioStream::UseUnmanagedVoices()
{
    CScopedLock lock(mLock);
    // The stream lock keeps the audio thread out, and the manager lock keeps GetVoiceCounts out,
    // while the manager is replaced.
    CScopedLock managerLock(mVoiceManagerLock);
    mVoiceManager = CreateVoiceManager(vk_unmanaged);
}

bool CAudioStream::SetTuner(int type) noexcept
{
    CScopedLock lock(mLock);
    // Only tuner type 0 exists. Any other type leaves the tuner null and returns false.
    mTuner = type == 0 ? &mStandardTuner : nullptr;
    return mTuner != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Host channel tables

namespace
{
bool MakeTable(CAlignedArray<CHostChannel>& table, int& count, int n)
{
    // The old table goes first, so a failed allocation leaves an empty table with count 0. An n of
    // 0 succeeds empty, and a negative n fails.
    table.reset();
    count = 0;
    if (n <= 0)
        return n == 0;
    table = MakeAlignedArray<CHostChannel>(n);
    if (table == nullptr)
        return false;
    count = n;
    return true;
}
} // namespace

CHostChannel* CAudioStream::OutputRecord(int channel)
{
    return (channel >= 0 && channel < mNumHostOutputs) ? &mHostOutputs[channel] : nullptr;
}

CHostChannel* CAudioStream::InputRecord(int channel)
{
    return (channel >= 0 && channel < mNumHostInputs) ? &mHostInputs[channel] : nullptr;
}

bool CAudioStream::SetNumOutputs(int n)
{
    CScopedLock lock(mLock);
    return MakeTable(mHostOutputs, mNumHostOutputs, n);
}

bool CAudioStream::SetNumInputs(int n)
{
    CScopedLock lock(mLock);
    return MakeTable(mHostInputs, mNumHostInputs, n);
}

bool CAudioStream::SetOutputModule(int channel, int moduleId)
{
    return SetOutputChannel(channel, moduleId, 0);
}

bool CAudioStream::SetOutputChannel(int channel, int moduleId, int outputIndex)
{
    CScopedLock lock(mLock);
    CHostChannel* record = OutputRecord(channel);
    if (record == nullptr)
        return false;
    record->mModuleId = moduleId;
    record->mOutputIndex = outputIndex;
    // Host output modules are roots of the mark pass, so changing one reruns it. Input changes do
    // not.
    mConnectionsChanged = true;
    return true;
}

bool CAudioStream::SetInputModule(int channel, int moduleId)
{
    return SetInputChannel(channel, moduleId, 0);
}

bool CAudioStream::SetInputChannel(int channel, int moduleId, int outputIndex)
{
    CScopedLock lock(mLock);
    CHostChannel* record = InputRecord(channel);
    if (record == nullptr)
        return false;
    record->mModuleId = moduleId;
    record->mOutputIndex = outputIndex;
    return true;
}

bool CAudioStream::SetOutputConnected(int channel, bool connected)
{
    CScopedLock lock(mLock);
    CHostChannel* record = OutputRecord(channel);
    if (record == nullptr)
        return false;
    record->mConnected = connected;
    return true;
}

bool CAudioStream::SetInputConnected(int channel, bool connected)
{
    CScopedLock lock(mLock);
    CHostChannel* record = InputRecord(channel);
    if (record == nullptr)
        return false;
    record->mConnected = connected;
    return true;
}

int CAudioStream::GetNumOutputs()
{
    CScopedLock lock(mLock);
    return mNumHostOutputs;
}

int CAudioStream::GetNumInputs()
{
    CScopedLock lock(mLock);
    return mNumHostInputs;
}

int CAudioStream::GetOutputModule(int channel)
{
    CScopedLock lock(mLock);
    CHostChannel* record = OutputRecord(channel);
    return record == nullptr ? 0 : record->mModuleId;
}

int CAudioStream::GetInputModule(int channel)
{
    CScopedLock lock(mLock);
    CHostChannel* record = InputRecord(channel);
    return record == nullptr ? 0 : record->mModuleId;
}

void CAudioStream::ClearHostOutputs()
{
    CScopedLock lock(mLock);
    MakeTable(mHostOutputs, mNumHostOutputs, 0);
}

void CAudioStream::ClearHostInputs()
{
    CScopedLock lock(mLock);
    MakeTable(mHostInputs, mNumHostInputs, 0);
}

// ---------------------------------------------------------------------------------------------------
// Timing

void CAudioStream::SetSampleRate(float rate)
{
    CScopedLock lock(mLock);
    // Written as !(rate > 0) so that NaN is rejected too.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    const float difference = rate - mSampleRate;
    // Changes within the tolerance are dropped so that modules are not told of jitter in the
    // host's rate.
    if (difference <= kControlTolerance && difference >= -kControlTolerance)
        return;
    mSampleRate = rate;
    // The control interval is truncated. For example, 48000 gives 19 and 44100 gives 17.
    mControlInterval = static_cast<int>(rate * 0.0004f);
    for (const CModuleRef& ref : mSampleRateModules)
        ref.mModule->SampleRateChanged(rate);
}

void CAudioStream::SkipSmoothing()
{
    CScopedLock lock(mLock);
    mImmediate = true;
}

void CAudioStream::ClearNonFiniteState()
{
    CScopedLock lock(mLock);
    mPreChain.NotifyModules(ms_resumed);
    for (int i = 0; i < mDynamicChains.GetCount(); ++i)
        mDynamicChains.GetChain(kFirstDynamicChain + i)->NotifyModules(ms_resumed);
    mPostChain.NotifyModules(ms_resumed);
}

// ---------------------------------------------------------------------------------------------------
// Services

void CAudioStream::MarkVoiceReleased(int chainIndex) noexcept
{
    // The pre and post chains are not voices and are ignored here.
    if (chainIndex < kFirstDynamicChain || mVoiceManager == nullptr)
        return;
    mVoiceManager->MarkReleased(chainIndex);
}

void CAudioStream::FreeVoiceChain(CChain* chain) noexcept
{
    // The chain goes back to the voice manager first and is then disabled. A disabled chain is
    // skipped by RunSubBlock.
    if (mVoiceManager != nullptr)
        mVoiceManager->FreeVoice(chain->GetIndex());
    if (chain->IsEnabled())
    {
        chain->SetEnabled(false);
        chain->OnEnabledChanged();
    }
}

void CAudioStream::VoiceFinished(int chainIndex) noexcept
{
    if (chainIndex < kFirstDynamicChain)
        return;
    CChain* chain = GetChain(chainIndex);
    // The chain is freed only once it reports itself finished.
    if (chain == nullptr || !chain->IsVoiceFinished())
        return;
    FreeVoiceChain(chain);
}

bool CAudioStream::SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener)
{
    CResultsBuffer* results = nullptr;
    {
        CScopedLock lock(mLock);
        CModule* module = FindModule(chain, moduleId);
        if (module == nullptr)
            return false;
        // The lock covers only the lookup; the listener is set after the lock is released.
        results = module->GetResults();
    }
    if (results == nullptr)
        return false;
    return results->SetListener(listener);
}

bool CAudioStream::ReadResults(int chain, int moduleId, int count, float* dest, bool force, bool* alreadyRead)
{
    CResultsBuffer* results = nullptr;
    {
        CScopedLock lock(mLock);
        CModule* module = FindModule(chain, moduleId);
        if (module == nullptr)
            return false;
        results = module->GetResults();
    }
    if (results == nullptr)
        return false;
    return results->Read(count, dest, force, alreadyRead);
}

int CAudioStream::GetVoiceCounts()
{
    CScopedLock managerLock(mVoiceManagerLock);
    return mVoiceManager == nullptr ? 0 : mVoiceManager->GetVoiceCounts();
}

int CAudioStream::RegisterSample(const CSampleDescriptor* descriptor)
{
    CScopedLock lock(mLock);
    return mSampleCache.RegisterSample(descriptor);
}

void CAudioStream::UnregisterSample(int id)
{
    CScopedLock lock(mLock);
    mSampleCache.UnregisterSample(id);
}

void CAudioStream::PreallocateSampleBlocks(int n)
{
    CScopedLock lock(mLock);
    mSampleCache.PreallocateBlocks(n);
}

std::string CAudioStream::DebugDumpChain(bool skipLock, int chain)
{
    // With skipLock the caller is expected to hold the lock; GetChain takes it either way.
    if (!skipLock)
        mLock.lock();
    CChain* c = GetChain(chain);
    std::string text = c != nullptr ? c->DebugDumpStatus() : std::string();
    if (!skipLock)
        mLock.unlock();
    return text;
}

bool CAudioStream::MarkPostChainInputsDirty() noexcept
{
    CScopedLock lock(mLock);
    mPostChain.MarkInputsDirty();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Block processing

void CAudioStream::MarkPass() noexcept
{
    // All marks are cleared first. The host output modules and the always-run modules are then
    // marked as the roots. Each chain is told of mark changes only after every root is marked.
    mPreChain.ClearMarks();
    for (int i = 0; i < mDynamicChains.GetCount(); ++i)
        mDynamicChains.GetChain(kFirstDynamicChain + i)->ClearMarks();
    mPostChain.ClearMarks();
    for (int i = 0; i < mNumHostOutputs; ++i)
    {
        CModule* module = mPostChain.GetModule(mHostOutputs[i].mModuleId);
        if (module != nullptr && !module->IsMarked())
            module->Mark();
    }
    for (const CModuleRef& ref : mAlwaysRunModules)
        if (!ref.mModule->IsMarked())
            ref.mModule->Mark();
    mPreChain.NotifyMarkChanges();
    for (int i = 0; i < mDynamicChains.GetCount(); ++i)
        mDynamicChains.GetChain(kFirstDynamicChain + i)->NotifyMarkChanges();
    mPostChain.NotifyMarkChanges();
}

void CAudioStream::RunSubBlock(const float* const* inputs, float* const* outputs, int pos, int len,
                               bool accumulate) noexcept
{
    if (mConnectionsChanged)
    {
        // The flag is cleared before the pass, so a change made during it is handled on the next
        // sub-block.
        mConnectionsChanged = false;
        MarkPass();
    }

    for (int i = 0; i < mNumHostInputs; ++i)
    {
        const CHostChannel& record = mHostInputs[i];
        CModule* module = mPreChain.GetModule(record.mModuleId);
        // A record whose module or output index does not exist is skipped, and that buffer is not
        // written this sub-block.
        if (module == nullptr || record.mOutputIndex < 0 || record.mOutputIndex >= module->GetNumOutputs())
            continue;
        float* buffer = module->GetOutputs().GetBuffer(record.mOutputIndex);
        // One NaN or infinite sample from the host would stay in the filters for ever: it counts as 0.
        if (record.mConnected && inputs != nullptr && inputs[i] != nullptr)
            BlockCopyFinite(len, buffer, inputs[i] + pos);
        else
            BlockFill(len, 0.0f, buffer);
    }

    const int numDynamic = mDynamicChains.GetCount();
    mPreChain.SortModules();
    mPostChain.SortModules();
    for (int i = 0; i < numDynamic; ++i)
        mDynamicChains.GetChain(kFirstDynamicChain + i)->SortModules();
    // A zmode module in any chain switches every chain to feedback preparation for this sub-block.
    bool feedback = mPreChain.HasZmodeModules() || mPostChain.HasZmodeModules();
    for (int i = 0; i < numDynamic && !feedback; ++i)
        feedback = mDynamicChains.GetChain(kFirstDynamicChain + i)->HasZmodeModules();

    auto run = [&](CChain& chain, bool dynamic)
    {
        if (!chain.IsEnabled())
            return;
        if (feedback)
            chain.PrepareBlockFeedback();
        else
            chain.PrepareBlock();
        // Preparing a voice chain can disable it, for example when the voice finishes and
        // FreeVoiceChain runs; it is then not processed.
        if (dynamic && !chain.IsEnabled())
            return;
        chain.Process(len);
    };
    run(mPreChain, false);
    for (int i = 0; i < numDynamic; ++i)
        run(*mDynamicChains.GetChain(kFirstDynamicChain + i), true);
    run(mPostChain, false);

    for (int i = 0; i < mNumHostOutputs; ++i)
    {
        const CHostChannel& record = mHostOutputs[i];
        if (!record.mConnected || outputs == nullptr || outputs[i] == nullptr)
            continue;
        CModule* module = mPostChain.GetModule(record.mModuleId);
        if (module == nullptr || record.mOutputIndex < 0 || record.mOutputIndex >= module->GetNumOutputs())
            continue;
        float* dest = outputs[i] + pos;
        // A silent output writes zeros, or leaves the host buffer untouched when accumulating.
        if (module->IsOutputSilent(record.mOutputIndex))
        {
            if (!accumulate)
                BlockFill(len, 0.0f, dest);
            continue;
        }
        const float* source = module->GetOutputBuffer(record.mOutputIndex);
        if (!accumulate)
        {
            // BlockCopy takes a size in bytes.
            BlockCopy(len * static_cast<int>(sizeof(float)), dest, source);
            continue;
        }
        // The sum is unrolled by four with a scalar tail. For a len of 10, the loop adds 8 samples
        // and the tail adds 2.
        int k = 0;
        for (; k + 4 <= len; k += 4)
        {
            dest[k] += source[k];
            dest[k + 1] += source[k + 1];
            dest[k + 2] += source[k + 2];
            dest[k + 3] += source[k + 3];
        }
        for (; k < len; ++k)
            dest[k] += source[k];
    }
}

void CAudioStream::ProcessBlock(const float* const* inputs, float* const* outputs, int numSamples,
                                bool accumulate) noexcept
{
    CScopedLock lock(mLock);
    mCpuMeter.Start(mSampleRate, numSamples);
    TakeIncomingEvents();
    // When not ready, the events are already in the pending queue and their deltas are not
    // shifted, so they are dispatched once processing starts.
    if (!mGraphReady.load(std::memory_order_relaxed) || mZeroBuffer == nullptr)
    {
        mCpuMeter.Stop();
        return;
    }

    for (const CModuleRef& ref : mBlockStartModules)
        ref.mModule->BeginHostBlock();

    // Voice reset happens before any event of this block, so notes in the same block start on
    // freed chains.
    if (mResetVoices.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < mDynamicChains.GetCount(); ++i)
        {
            CChain* chain = mDynamicChains.GetChain(kFirstDynamicChain + i);
            if (chain->IsEnabled())
                FreeVoiceChain(chain);
        }
        mResetVoices.store(false, std::memory_order_relaxed);
    }

    int pos = 0;
    while (pos < numSamples)
    {
        // A sub-block ends at the next event inside it. For example, with an event at delta 40 and
        // pos 0, len is 40, and that event is dispatched when pos reaches 40.
        int len = numSamples - pos < kBlockLength ? numSamples - pos : kBlockLength;
        CEvent event;
        bool have = mPendingEvents.Peek(event);
        if (have && event.mDelta > pos && event.mDelta < pos + len)
            len = event.mDelta - pos;
        // Events with a delta at or before pos run before the sub-block; late events run at the
        // start of the next sub-block.
        while (have && event.mDelta <= pos)
        {
            DispatchEvent(event);
            mPendingEvents.Advance();
            have = mPendingEvents.Peek(event);
            if (have && event.mDelta > pos && event.mDelta < pos + len)
                len = event.mDelta - pos;
        }
        mSubBlockLength = len;
        RunSubBlock(inputs, outputs, pos, len, accumulate);
        pos += len;
        // Immediate mode lasts for one sub-block only.
        mImmediate = false;
        mSampleCache.Tick();
    }

    mPendingEvents.DropConsumed();
    // Events beyond this block stay pending, and their deltas are moved by numSamples for the next
    // block.
    if (numSamples > 0)
        mPendingEvents.ShiftDeltas(numSamples);
    mCpuMeter.Stop();
}

bool CAudioStream::DispatchToChain(int chainIndex, const CEvent& event) noexcept
{
    CChain* chain = GetChain(chainIndex);
    return chain != nullptr && chain->HandleEvent(event);
}

bool CAudioStream::DispatchEvent(const CEvent& event) noexcept
{
    switch (event.mType)
    {
        case et_connect:
            // Fields map as: chain type is the destination chain, the value as int is the source
            // chain, the int value is the source module, arg1 is the source output, the module id
            // is the destination module and arg2 is the destination input.
            return Connect(event.mChainType, event.GetValueAsInt(), event.mIntValue, event.mArg1,
                           event.mModuleId, event.mArg2);
        case et_setTuner:
            return SetTuner(event.mIntValue);
        case et_setUsePolyphony:
            // Stored as given; allocation never uses more records than the table holds.
            if (mVoiceManager != nullptr)
                mVoiceManager->SetPolyphony(event.mIntValue);
            return true;
        case et_setChainsPerVoice:
        {
            int n = event.mIntValue;
            // The count is clamped to the range 1 to kMaxChainsPerVoice.
            mChainsPerVoice =
                n < 1 ? 1 : (n > CVoiceManager::kMaxChainsPerVoice ? CVoiceManager::kMaxChainsPerVoice : n);
            if (mVoiceManager != nullptr)
                mVoiceManager->DropSubIndexes(mChainsPerVoice);
            return true;
        }
        case et_allocateVoice:
        {
            if (mVoiceManager == nullptr)
                return true;
            const int polyphony = mVoiceManager->GetPolyphony();
            // At most the polyphony's worth of chains is taken. For example, 2 chains per voice
            // with a polyphony of 1 allocates one chain.
            const int k = mChainsPerVoice < polyphony ? mChainsPerVoice : polyphony;
            for (int i = 0; i < k; ++i)
            {
                const int chainIndex = mVoiceManager->AllocateVoice(event.mIntValue, event.mVoiceId, i);
                // An index below the first dynamic chain means no chain was allocated for this sub
                // index.
                CChain* chain = chainIndex >= kFirstDynamicChain ? GetChain(chainIndex) : nullptr;
                if (chain == nullptr)
                    continue;
                if (!chain->IsEnabled())
                {
                    chain->SetEnabled(true);
                    chain->OnEnabledChanged();
                }
                chain->SetSubIndex(i);
            }
            return true;
        }
        default:
            break;
    }

    // Events that are not handled above are routed by their chain type.
    switch (event.mChainType)
    {
        case ct_null:
            return true;
        case ct_allDynamic:
            for (int i = 0; i < mDynamicChains.GetCount(); ++i)
                if (!DispatchToChain(kFirstDynamicChain + i, event))
                    return false;
            return true;
        case ct_voice:
        {
            if (mVoiceManager == nullptr)
                return true;
            int chains[CVoiceManager::kMaxChainsPerVoice];
            const int count = mVoiceManager->FindVoiceChains(event.mVoiceId, chains);
            for (int i = 0; i < count; ++i)
                if (!DispatchToChain(chains[i], event))
                    return false;
            return true;
        }
        default:
            return DispatchToChain(event.mChainType, event);
    }
}

bool CAudioStream::PostEvent(const CEvent& event)
{
    // Only the producer lock is taken, so any thread can post without waiting for a block to
    // finish.
    CScopedLock lock(mProducerLock);
    return mIncomingEvents.Insert(event);
}

bool CAudioStream::TakeIncomingEvents() noexcept
{
    CScopedLock lock(mProducerLock);
    CEvent event;
    while (mIncomingEvents.Peek(event))
    {
        mPendingEvents.Insert(event);
        mIncomingEvents.Advance();
    }
    mIncomingEvents.DropConsumed();
    return true;
}

bool CAudioStream::ApplyEventNow(const CEvent& event)
{
    CScopedLock lock(mLock);
    return DispatchEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// Producer queues

CEventQueue* CAudioStream::FindProducerQueue(int64_t id, std::size_t* position)
{
    for (std::size_t i = 0; i < mProducerQueues.size(); ++i)
        if (mProducerQueues[i].mId == id)
        {
            if (position != nullptr)
                *position = i;
            return mProducerQueues[i].mQueue.get();
        }
    return nullptr;
}

int64_t CAudioStream::OpenProducerQueue()
{
    CScopedLock lock(mLock);
    std::unique_ptr<CEventQueue> queue;
    // A spare queue is reused before a new one is allocated, so opening does not allocate after
    // ReserveEvents.
    if (!mSpareQueues.empty())
    {
        queue = std::move(mSpareQueues.back());
        mSpareQueues.pop_back();
    }
    else
    {
        queue = MakeUniqueNoThrow<CEventQueue>();
        if (queue == nullptr)
            return 0;
    }
    // Ids start at 1 and are never reused, so 0 always signals failure.
    const int64_t id = ++mLastProducerId;
    mProducerQueues.push_back({id, std::move(queue)});
    return id;
}

bool CAudioStream::PostToProducerQueue(const CEvent& event, int64_t id)
{
    CScopedLock lock(mLock);
    CEventQueue* queue = FindProducerQueue(id, nullptr);
    if (queue == nullptr)
        return false;
    // The lock order is mLock then mProducerLock, the same order FlushProducerQueue and
    // ReserveEvents use.
    CScopedLock producerLock(mProducerLock);
    return queue->Insert(event);
}

bool CAudioStream::FlushProducerQueue(int64_t id)
{
    CScopedLock lock(mLock);
    std::size_t position = 0;
    CEventQueue* queue = FindProducerQueue(id, &position);
    if (queue == nullptr)
        return false;
    {
        CScopedLock producerLock(mProducerLock);
        CEvent event;
        // Flushed events reach the pending queue at the next ProcessBlock, and their deltas are
        // read relative to that block.
        while (queue->Peek(event))
        {
            mIncomingEvents.Insert(event);
            queue->Advance();
        }
    }
    RecycleProducerQueue(position);
    return true;
}

bool CAudioStream::CloseProducerQueue(int64_t id)
{
    CScopedLock lock(mLock);
    std::size_t position = 0;
    CEventQueue* queue = FindProducerQueue(id, &position);
    if (queue == nullptr)
        return false;
    RecycleProducerQueue(position);
    return true;
}

void CAudioStream::RecycleProducerQueue(std::size_t position)
{
    std::unique_ptr<CEventQueue> queue = std::move(mProducerQueues[position].mQueue);
    // The queue is cleared before it becomes a spare, so a reopened queue starts empty.
    queue->Clear();
    mProducerQueues.erase(mProducerQueues.begin() + static_cast<std::ptrdiff_t>(position));
    mSpareQueues.push_back(std::move(queue));
}

bool CAudioStream::ReserveEvents(int count)
{
    CScopedLock lock(mLock);
    try
    {
        // The spare pool is first topped up to kSpareProducerQueues queues.
        while (static_cast<int>(mSpareQueues.size()) < kSpareProducerQueues)
        {
            std::unique_ptr<CEventQueue> queue = MakeUniqueNoThrow<CEventQueue>();
            if (queue == nullptr)
                return false;
            mSpareQueues.push_back(std::move(queue));
        }
        // Opening every queue there is, or closing them all, moves them without allocating.
        const std::size_t queues = mProducerQueues.size() + mSpareQueues.size();
        mProducerQueues.reserve(queues);
        mSpareQueues.reserve(queues);
    }
    catch (const std::exception&)
    {
        return false;
    }
    bool ok = true;
    for (CProducerQueue& open : mProducerQueues)
        ok = open.mQueue->Reserve(count) && ok;
    for (std::unique_ptr<CEventQueue>& spare : mSpareQueues)
        ok = spare->Reserve(count) && ok;
    CScopedLock producerLock(mProducerLock);
    // Everything waiting reaches the pending queue at the next block, together with that block's own.
    const int waiting = mIncomingEvents.GetCount() + mPendingEvents.GetCount();
    ok = mIncomingEvents.Reserve(waiting + count) && ok;
    ok = mPendingEvents.Reserve(waiting + count) && ok;
    return ok;
}

int CAudioStream::GetNumProducerQueues()
{
    CScopedLock lock(mLock);
    return static_cast<int>(mProducerQueues.size());
}

// ---------------------------------------------------------------------------------------------------
// Debug text

// The line is cut to 127 characters on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
std::string CAudioStream::DumpEvent(const CEvent& event)
{
    char chainName[128];
    char line[128];
    ChainTypeName(event.mChainType, chainName, sizeof chainName);
    // Connect events print the source chain, module and output, then the destination chain, module
    // and input. Other events print the int and float values and the target chain and module.
    if (event.mType == et_connect)
    {
        char sourceName[128];
        ChainTypeName(event.GetValueAsInt(), sourceName, sizeof sourceName);
        std::snprintf(line, sizeof line, "[delta:%d] Event %s :: %s, %i, %i, -> %s, %i, %i\n", event.mDelta,
                      EventTypeName(event.mType), sourceName, event.mIntValue, event.mArg1, chainName,
                      event.mModuleId, event.mArg2);
    }
    else
    {
        std::snprintf(line, sizeof line, "[delta:%d] Event %s (%d, %f) to %s, %i\n", event.mDelta,
                      EventTypeName(event.mType), event.mIntValue, static_cast<double>(event.mValue),
                      chainName, event.mModuleId);
    }
    return line;
}
#pragma GCC diagnostic pop
