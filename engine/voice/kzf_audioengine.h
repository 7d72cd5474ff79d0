/*
 * Wraps one CAudioStream in an owning pointer and passes each call straight through to it. The
 * constructor may leave the stream null, and none of the forwarding methods checks for that.
 */
#pragma once

#include "engine/voice/kzf_audiostream.h"

#include <memory>
#include <string>

/** The owning handle of the engine: creates the stream, destroys it, and forwards every public stream
    operation (same arguments, result and locks). Callers use it only when GetStream() is not null. */
class CAudioEngine
{
public:
    CAudioEngine();
    ~CAudioEngine();
    CAudioEngine(const CAudioEngine&) = delete;
    CAudioEngine& operator=(const CAudioEngine&) = delete;

    /** The stream, or null when it could not be created. */
    CAudioStream* GetStream() const { return mStream.get(); }

    /* ProcessBlock returns without running any chains until the graph is marked ready. */
    void SetGraphReady() { mStream->SetGraphReady(); }
    void ClearGraphReady() { mStream->ClearGraphReady(); }
    /** Audio thread. */
    void ProcessBlock(const float* const* inputs, float* const* outputs, int numSamples,
                      bool accumulate) noexcept
    {
        mStream->ProcessBlock(inputs, outputs, numSamples, accumulate);
    }
    /** Any thread; producer-list lock only. */
    bool PostEvent(const CEvent& event) { return mStream->PostEvent(event); }
    /** Any thread; stream lock. */
    bool ApplyEventNow(const CEvent& event) { return mStream->ApplyEventNow(event); }
    /* Ids count up from 1. A result of 0 means no queue could be allocated. */
    int64_t OpenProducerQueue() { return mStream->OpenProducerQueue(); }
    bool PostToProducerQueue(const CEvent& event, int64_t id)
    {
        return mStream->PostToProducerQueue(event, id);
    }
    /* The queued events move to the incoming queue and the queue is recycled, so the id is invalid
       afterwards. */
    bool FlushProducerQueue(int64_t id) { return mStream->FlushProducerQueue(id); }
    /* The queue's events are discarded and the id is invalid afterwards. */
    bool CloseProducerQueue(int64_t id) { return mStream->CloseProducerQueue(id); }
    /** CAudioStream::ReserveEvents. Message thread, before processing starts. */
    bool ReserveEvents(int count) { return mStream->ReserveEvents(count); }
    /* With ct_allDynamic the module is added to every dynamic chain in order. It stops at the
       first failure, and the chains already done keep the module. */
    bool AddModule(int chain, int typeId, int moduleId)
    {
        return mStream->AddModule(chain, typeId, moduleId);
    }
    bool RemoveModule(int chain) { return mStream->RemoveModule(chain); }
    bool SetOutputModule(int channel, int moduleId) { return mStream->SetOutputModule(channel, moduleId); }
    bool SetInputModule(int channel, int moduleId) { return mStream->SetInputModule(channel, moduleId); }
    /* The argument order is destination chain, source chain, source module, source output,
       destination module, destination input. A source chain of ct_allDynamic means the destination
       chain itself. */
    bool Connect(int destChain, int sourceChain, int sourceModule, int sourceOutput, int destModule,
                 int destInput)
    {
        return mStream->Connect(destChain, sourceChain, sourceModule, sourceOutput, destModule, destInput);
    }
    /* Existing dynamic chains are rebuilt, and the stream's references to their modules are
       dropped first. */
    bool CreateVoiceChains() { return mStream->CreateVoiceChains(); }
    /* The channel table is reallocated, so earlier module assignments are lost. An n of 0 empties
       it, and a negative n returns false. */
    bool SetNumOutputs(int n) { return mStream->SetNumOutputs(n); }
    bool SetNumInputs(int n) { return mStream->SetNumInputs(n); }
    /* Non-positive, non-finite and near-unchanged rates are ignored. */
    void SetSampleRate(float rate) { mStream->SetSampleRate(rate); }
    /** Audio thread, no lock. */
    void SetTempo(float bpm) { mStream->SetTempo(bpm); }
    void SetTimeSignature(int numerator, int denominator)
    {
        mStream->SetTimeSignature(numerator, denominator);
    }
    void SetSongPosition(double quarterNotes) { mStream->SetSongPosition(quarterNotes); }
    void SetTransportState(bool playing, bool recording) { mStream->SetTransportState(playing, recording); }
    /* ProcessBlock frees every enabled dynamic chain when the stream's reset flag is set. */
    void ResetVoices() { mStream->ResetVoices(); }
    float GetCpuLoad() const { return mStream->GetCpuLoad(); }
    bool SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener)
    {
        return mStream->SetResultsListener(chain, moduleId, listener);
    }
    /* Only the module lookup is done under the stream lock; the read from the results buffer
       happens after the lock is released. */
    bool ReadResults(int chain, int moduleId, int count, float* dest, bool force, bool* alreadyRead)
    {
        return mStream->ReadResults(chain, moduleId, count, dest, force, alreadyRead);
    }
    bool SetInputConnected(int channel, bool connected)
    {
        return mStream->SetInputConnected(channel, connected);
    }
    bool SetOutputConnected(int channel, bool connected)
    {
        return mStream->SetOutputConnected(channel, connected);
    }
    /* The voice manager is replaced under both the stream lock and the voice manager lock. */
    void UseUnmanagedVoices() { mStream->UseUnmanagedVoices(); }
    void Lock() { mStream->Lock(); }
    void Unlock() { mStream->Unlock(); }
    void LinkChains(int chain, int linkedChain) { mStream->LinkChains(chain, linkedChain); }
    /* skipLock only skips the outer lock; the chain lookup inside still takes the stream lock. */
    std::string DebugDumpChain(bool skipLock, int chain) { return mStream->DebugDumpChain(skipLock, chain); }
    /* This sets the immediate flag, which the stream clears after the next sub-block. */
    void SkipSmoothing() { mStream->SkipSmoothing(); }
    void ClearNonFiniteState() { mStream->ClearNonFiniteState(); }
    /** The engine version text. */
    static const char* GetVersion() { return "1.2.3"; }
    int GetVoiceCounts() { return mStream->GetVoiceCounts(); }
    void SetStreamCallback(IStreamCallback* callback) { mStream->SetStreamCallback(callback); }
    int RegisterSample(const CSampleDescriptor* descriptor) { return mStream->RegisterSample(descriptor); }
    void UnregisterSample(int id) { mStream->UnregisterSample(id); }
    void PreallocateSampleBlocks(int n) { mStream->PreallocateSampleBlocks(n); }
    /* A null factory is ignored, and a type id already registered keeps its first factory. */
    void RegisterModuleType(int typeId, ModuleFactory factory)
    {
        mStream->RegisterModuleType(typeId, factory);
    }
    /* The command goes to the module with the command module id in the chain; ct_allDynamic sends
       it to that module in every dynamic chain. */
    void SendModuleCommand(int chain, const CModuleCommand& command)
    {
        mStream->SendModuleCommand(chain, command);
    }

private:
    std::unique_ptr<CAudioStream> mStream;
};
