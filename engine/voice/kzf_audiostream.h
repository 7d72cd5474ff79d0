#pragma once

// The engine's chief header: everything a module class or a user of the engine needs.
//
// Threads: block processing, event dispatch and every module callback run on the audio thread with the
// stream lock held for the whole host block. Graph building, the sample rate, producer queues,
// ApplyEventNow and SkipSmoothing may come from any thread and wait for a running block. PostEvent takes
// only the producer-list lock; the CPU load, the graph-ready flag and the reset-voices request are
// atomics read and written without a lock; the transport setters are called on the audio thread just
// before a block.

#include "engine/flow/kzf_event.h"
#include "engine/flow/kzf_inputmanager.h"
#include "engine/flow/kzf_outputmanager.h"
#include "engine/flow/kzf_results.h"
#include "engine/flow/kzf_helpers.h"
#include "engine/module/kzf_interpolator.h"
#include "engine/module/kzf_module.h"
#include "engine/module/kzf_tuner.h"
#include "engine/sample/kzf_samplecache.h"
#include "engine/voice/kzf_chain.h"
#include "engine/voice/kzf_cpumeter.h"
#include "engine/voice/kzf_dynamicchainmanager.h"
#include "engine/voice/kzf_voicemanager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Host transport as the engine knows it; written on the audio thread before every block. */
struct CTransportState
{
    int mNumerator;
    int mDenominator;
    float mTempo;         ///< beats per minute, never <= 0
    double mSongPosition; ///< quarter notes
    bool mPlaying;
    bool mRecording;
};

/** Ties one host input or output channel to a module output (post chain for outputs, pre chain for
    inputs). */
struct CHostChannel
{
    int mModuleId;
    int mOutputIndex;
    bool mConnected; ///< the host has this channel
};
static_assert(sizeof(CHostChannel) == 12, "host channel record");

/** The engine's central object: chains, module registry, event queues, voice manager, tuner, sample
    cache, host channel tables, transport and CPU meter. Lock order everywhere: stream lock, then the
    producer-list lock, then a queue's own lock. */
class CAudioStream
{
public:
    /** First and last index of the dynamic chains. */
    static constexpr int kFirstDynamicChain = 5;
    /** The module that SendModuleCommand addresses in a chain. */
    static constexpr int kCommandModuleId = 10016;

    /** Entry of the module lists (block-start, sample-rate and always-run modules). */
    struct CModuleRef
    {
        int mChainIndex;
        int mModuleId;
        CModule* mModule;
    };

    /** Builds an empty stream (no graph, not ready) with the built-in module classes registered.
        Construction thread. */
    CAudioStream();
    ~CAudioStream();
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    // ---- Graph building (any thread; each takes the stream lock) ----

    /** Creates a module of typeId with moduleId in chain (ct_pre, ct_post, 5 + n, or ct_allDynamic for
        one in every dynamic chain). */
    bool AddModule(int chain, int typeId, int moduleId);
    /** Body of AddModule for one chain; caller holds the stream lock. */
    bool AddModuleToChain(int chainIndex, int moduleId, int typeId);
    /** Not supported: false (true for ct_allDynamic without dynamic chains). */
    bool RemoveModule(int chain);
    /** Per-chain step of RemoveModule: false. */
    bool RemoveModuleFromChain(int chainIndex);
    /** Sets one module input's source (source chain 0 disconnects; ct_allDynamic as source means the
        destination's own chain; ct_allDynamic as destination: every dynamic chain). */
    bool Connect(int destChain, int sourceChain, int sourceModule, int sourceOutput, int destModule,
                 int destInput);
    /** Body of Connect for one chain; caller holds the stream lock. */
    bool ConnectInChain(int destChainIndex, int destModule, int destInput, int sourceModule, int sourceOutput,
                        int sourceChain);
    /** Lets chain copy the execution order of linkedChain. */
    void LinkChains(int chain, int linkedChain);
    /** ExecuteCommand on the module 10016 of chain (every dynamic chain for ct_allDynamic). */
    void SendModuleCommand(int chain, const CModuleCommand& command);
    /** Creates the 20 dynamic chains and sets up the installed voice manager. */
    bool CreateVoiceChains();
    /** Replaces the voice manager by a CVoiceManager_Unmanaged. */
    void UseUnmanagedVoices();
    /** Replaces the tuner: type 0 a CTuner_Standard, any other type none; true when one is installed.
        Audio thread (et_setTuner) or, under the stream lock, any thread; never allocates. */
    bool SetTuner(int type) noexcept;
    /** Adds typeId to the registry; an id already registered keeps its factory. No lock (construction). */
    void RegisterModuleType(int typeId, ModuleFactory factory);
    /** The factory of typeId, or null. */
    ModuleFactory GetModuleFactory(int typeId) const;
    /** Block processing runs only while the graph is ready. Any thread. */
    void SetGraphReady() { mGraphReady.store(true, std::memory_order_relaxed); }
    void ClearGraphReady() { mGraphReady.store(false, std::memory_order_relaxed); }
    bool IsGraphReady() const { return mGraphReady.load(std::memory_order_relaxed); }

    // ---- Host channel tables (any thread; stream lock). Out-of-range channels answer false or 0. ----

    /** n zeroed output records (n <= 0: none); false on allocation failure (count 0). */
    bool SetNumOutputs(int n);
    bool SetNumInputs(int n);
    /** Output channel i := {moduleId, output 0}; requests a mark pass. */
    bool SetOutputModule(int channel, int moduleId);
    /** Output channel i := {moduleId, outputIndex}; requests a mark pass. */
    bool SetOutputChannel(int channel, int moduleId, int outputIndex);
    /** Input channel i := {moduleId, outputIndex}. */
    bool SetInputChannel(int channel, int moduleId, int outputIndex);
    /** Input channel i := {moduleId, output 0}. */
    bool SetInputModule(int channel, int moduleId);
    bool SetOutputConnected(int channel, bool connected);
    bool SetInputConnected(int channel, bool connected);
    int GetNumOutputs();
    int GetNumInputs();
    /** Output channel i's module id; 0 out of range. */
    int GetOutputModule(int channel);
    /** Input channel i's module id; 0 out of range. */
    int GetInputModule(int channel);
    void ClearHostOutputs();
    void ClearHostInputs();

    // ---- Timing and transport ----

    /** Stores a rate > 0 that differs by more than 4e-5, sets the control interval and tells the
        sample-rate modules. Stream lock. */
    void SetSampleRate(float rate);
    /** bpm > 0, else 120. Audio thread, no lock. */
    void SetTempo(float bpm) { mTransport.mTempo = bpm > 0.0f ? bpm : 120.0f; }
    void SetTimeSignature(int numerator, int denominator)
    {
        mTransport.mNumerator = numerator;
        mTransport.mDenominator = denominator;
    }
    void SetSongPosition(double quarterNotes) { mTransport.mSongPosition = quarterNotes; }
    void SetTransportState(bool playing, bool recording)
    {
        mTransport.mPlaying = playing;
        mTransport.mRecording = recording;
    }

    // ---- Block processing (audio thread) ----

    /** Renders one host block: one input channel per input record, one output channel per output
        record; accumulate adds into the outputs. Holds the stream lock for the whole block. */
    void ProcessBlock(const float* const* inputs, float* const* outputs, int numSamples,
                      bool accumulate) noexcept;
    /** Applies one event now. Caller holds the stream lock (block processing, ApplyEventNow). */
    bool DispatchEvent(const CEvent& event) noexcept;
    /** Queues an event for the next block. Any thread; takes only the producer-list lock. */
    bool PostEvent(const CEvent& event);
    /** Moves the incoming events into the pending queue. */
    bool TakeIncomingEvents() noexcept;
    /** Dispatches one event at once under the stream lock. Any thread. */
    bool ApplyEventNow(const CEvent& event);
    /** The next host block frees every voice. Any thread, no lock. */
    void ResetVoices() { mResetVoices.store(true, std::memory_order_relaxed); }
    /** The next sub-block applies values without smoothing. Stream lock. */
    void SkipSmoothing();
    /** Every module clears the state that is not finite (ms_resumed); finite state stays as it is.
        Stream lock; called when processing resumes. */
    void ClearNonFiniteState();
    /** Mean CPU load of the last 24 blocks. Any thread, no lock. */
    float GetCpuLoad() const { return mCpuMeter.GetAverage(); }
    /** Composes the debug line of one event and returns it. */
    static std::string DumpEvent(const CEvent& event);

    // ---- Producer queues (any thread; stream lock) ----

    /** Opens a private queue; ids start at 1 and are never reused. */
    int64_t OpenProducerQueue();
    /** Adds an event to the open queue id; false when it is not open. */
    bool PostToProducerQueue(const CEvent& event, int64_t id);
    /** Commits the queue into the incoming queue as one batch and closes it; false when not open. */
    bool FlushProducerQueue(int64_t id);
    /** Closes the queue without posting its events; false when not open. */
    bool CloseProducerQueue(int64_t id);
    /** Number of open producer queues. */
    int GetNumProducerQueues();
    /** Room for count events beyond those waiting now in the incoming and pending queues, for count
        events in every producer queue, and spare producer queues for kSpareProducerQueues batches open
        at once, so that batches of up to that size never allocate on the audio thread. Never shrinks;
        false when the memory cannot be had. Message thread, before processing starts; stream lock. */
    bool ReserveEvents(int count);
    static constexpr int kSpareProducerQueues = 4;

    // ---- Services to modules and the plug-in core ----

    /** 3 pre, 4 post, 5 .. 4 + pool count dynamic; else null. */
    CChain* GetChain(int chainIndex) noexcept;
    CTransportState* GetTransport() { return &mTransport; }
    float GetSampleRate() const { return mSampleRate; }
    int GetControlInterval() const { return mControlInterval; }
    int GetSubBlockLength() const { return mSubBlockLength; }
    const float* GetZeroBuffer() const { return mZeroBuffer.get(); }
    CTuner* GetTuner() const { return mTuner; }
    CVoiceManager* GetVoiceManager() const { return mVoiceManager.get(); }
    CSampleCache* GetSampleCache() { return &mSampleCache; }
    bool IsImmediate() const { return mImmediate; }
    int GetChainsPerVoice() const { return mChainsPerVoice; }
    int GetNumDynamicChains() const { return mDynamicChains.GetCount(); }
    /** A mark pass is due at the next sub-block. */
    bool HasConnectionsChanged() const { return mConnectionsChanged; }
    /** The record of a dynamic chain is marked released. Audio thread, inside the block. */
    void MarkVoiceReleased(int chainIndex) noexcept;
    /** Frees the voice of a dynamic chain and disables it when the chain's voice has finished. */
    void VoiceFinished(int chainIndex) noexcept;
    /** Stores the listener in the results buffer of (chain, module); false when either is missing. Any
        thread. */
    bool SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener);
    /** Reads the results buffer of (chain, module); false when either is missing. Any thread. */
    bool ReadResults(int chain, int moduleId, int count, float* dest, bool force, bool* alreadyRead);
    /** The voice manager's counts; 0 without one. Any thread. */
    int GetVoiceCounts();
    /** The sample cache's sample source (not owned). No lock; set at start-up. */
    void SetStreamCallback(IStreamCallback* callback) { mSampleCache.SetStreamCallback(callback); }
    int RegisterSample(const CSampleDescriptor* descriptor);
    void UnregisterSample(int id);
    void PreallocateSampleBlocks(int n);
    void Lock() { mLock.lock(); }
    void Unlock() { mLock.unlock(); }
    /** The stream lock, for CScopedLock. */
    CCriticalSection& GetLock() { return mLock; }
    /** The chain's debug text (under the stream lock unless skipLock); empty for a missing chain. */
    std::string DebugDumpChain(bool skipLock, int chain);
    /** Sets the inputs of every post-chain module dirty; true. */
    bool MarkPostChainInputsDirty() noexcept;

private:
    struct CProducerQueue
    {
        int64_t mId;
        std::unique_ptr<CEventQueue> mQueue;
    };

    CModule* FindModule(int chain, int moduleId) noexcept;
    CHostChannel* OutputRecord(int channel);
    CHostChannel* InputRecord(int channel);
    void RunSubBlock(const float* const* inputs, float* const* outputs, int pos, int len,
                     bool accumulate) noexcept;
    void MarkPass() noexcept;
    void FreeVoiceChain(CChain* chain) noexcept;
    bool DispatchToChain(int chainIndex, const CEvent& event) noexcept;
    CEventQueue* FindProducerQueue(int64_t id, std::size_t* position);
    /** Clears the open queue at position and keeps it for reuse. */
    void RecycleProducerQueue(std::size_t position);

    CCriticalSection mLock;
    CCriticalSection mProducerLock;
    /** Guards mVoiceManager between the voice-count readers and its replacement (the readers do not
        take the stream lock, so that they never wait for a block). */
    CCriticalSection mVoiceManagerLock;
    CChain mPreChain;
    CChain mPostChain;
    CDynamicChainPool mDynamicChains;
    CEventQueue mPendingEvents;
    CEventQueue mIncomingEvents;
    CSampleCache mSampleCache;
    std::map<int, ModuleFactory> mModuleFactories;
    CTransportState mTransport;
    std::unique_ptr<CVoiceManager> mVoiceManager;
    // The standard tuner has no state, so one instance serves every et_setTuner: switching tuners
    // on the audio thread needs no heap.
    CTuner_Standard mStandardTuner;
    CTuner* mTuner = nullptr;
    int mNumHostOutputs = 0;
    CAlignedArray<CHostChannel> mHostOutputs;
    int mNumHostInputs = 0;
    CAlignedArray<CHostChannel> mHostInputs;
    std::atomic<bool> mGraphReady{false};
    float mSampleRate = 0.0f;
    int mControlInterval = 0;
    CAlignedArray<float> mZeroBuffer;
    CCpuMeter mCpuMeter;
    bool mImmediate = true;
    std::vector<CModuleRef> mBlockStartModules;
    std::vector<CModuleRef> mSampleRateModules;
    std::vector<CProducerQueue> mProducerQueues;
    std::vector<std::unique_ptr<CEventQueue>> mSpareQueues; // closed producer queues kept for reuse
    int64_t mLastProducerId = 0;
    std::vector<CModuleRef> mAlwaysRunModules;
    bool mConnectionsChanged = false;
    std::atomic<bool> mResetVoices{false};
    int mChainsPerVoice = 1;
    int mSubBlockLength = 0;
};
