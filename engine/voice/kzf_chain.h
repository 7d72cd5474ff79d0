#pragma once

#include "engine/flow/kzf_event.h"
#include "engine/module/kzf_module.h"

#include <memory>
#include <string>
#include <vector>

class CAudioStream;
class CModule;

/** Up to 256 modules of one signal chain: finds an execution order for the active ones, detects the
    modules on feedback cycles, prepares and runs them per sub-block, routes events to them. Every
    operation runs under the stream lock (audio thread inside block processing, or a graph operation). */
class CChain
{
public:
    /** Most modules one chain holds. */
    static constexpr int kMaxModules = 256;

    /** One entry of the execution order. */
    struct CExecEntry
    {
        int mModuleIndex; ///< index into the chain's modules
        bool mReady;      ///< the module's ready flag for the current sub-block
        CModule* mModule;
    };

    /** A module with its id, in the order of adding. */
    struct CModuleEntry
    {
        std::unique_ptr<CModule> mModule;
        int mId;
    };

    CChain();
    /** Deletes every module, first to last. */
    ~CChain();
    CChain(const CChain&) = delete;
    CChain& operator=(const CChain&) = delete;

    /** Stores the owner and the chain index; true. */
    bool Init(CAudioStream* stream, int index);
    /** Takes module under id; false (nothing changed, the module deleted) when the chain is full. */
    bool AddModule(std::unique_ptr<CModule> module, int id);
    /** The first module with that id, or null. */
    CModule* GetModule(int id) const noexcept;
    /** Not supported: false, nothing changes. */
    bool RemoveModule(int id);
    /** Lets this chain copy the execution order of chainIndex. */
    void LinkChain(int chainIndex);

    /** Rebuilds the execution order when dirty (and enabled, or the stream is immediate); false when it
        did nothing. */
    bool SortModules() noexcept;
    /** Per sub-block: each module of the order rewinds, resolves and prepares. */
    void PrepareBlock() noexcept;
    /** As PrepareBlock for feedback mode: rewind keeping the last samples, resolve with zmode. */
    void PrepareBlockFeedback() noexcept;
    /** Runs the execution order for n samples; feedback runs go sample by sample. */
    void Process(int n) noexcept;
    /** et_setChainEnabled is the chain's own; any other type goes to the module mModuleId. False when no
        such module. */
    bool HandleEvent(const CEvent& event) noexcept;
    /** Tells the modules the chain was enabled (2) or disabled (3) and dirties the post chain's inputs. */
    void OnEnabledChanged() noexcept;
    /** Sets the enabled state without notification (the stream then calls OnEnabledChanged). */
    void SetEnabled(bool enabled) { mEnabled = enabled; }

    /** ClearMark on every module. */
    void ClearMarks() noexcept;
    /** NotifyState (state) on every module, without changing the chain. */
    void NotifyModules(int state) noexcept;
    /** NotifyMarkChange on every module. */
    void NotifyMarkChanges() noexcept;
    /** Sets every module's inputs dirty. */
    void MarkInputsDirty() noexcept;
    /** False while some marked voice-controlling module has not ended. */
    bool IsVoiceFinished() const noexcept;
    /** Composes the chain's debug text (order, inactive modules, connections); returns it. */
    std::string DebugDumpStatus() const;

    bool IsEnabled() const { return mEnabled; }
    bool IsSorted() const { return !mDirty; }
    void SetDirty() { mDirty = true; }
    bool HasZmodeModules() const { return mHasZModeModules; }
    int GetSubIndex() const { return mSubIndex; }
    void SetSubIndex(int subIndex) { mSubIndex = subIndex; }
    int GetIndex() const { return mIndex; }
    CAudioStream* GetStream() const { return mStream; }
    int GetExecCount() const { return mExecCount; }
    /** The module at position i of the execution order. */
    CModule* GetExecModule(int i) const { return mExecOrder[i].mModule; }
    int GetNumModules() const { return static_cast<int>(mModules.size()); }
    CModule* GetModuleAt(int index) const { return mModules[index].mModule.get(); }

private:
    bool HasPath(int targetId, int currentId) noexcept;
    void CollectUpstream(int id) noexcept;
    int FindModuleIndex(int id) const noexcept;

    CAudioStream* mStream;
    int mExecCount;
    CExecEntry mExecOrder[kMaxModules];
    bool mEnabled;
    int mIndex;
    int mSubIndex;
    bool mDirty;
    std::vector<int> mVisited;
    std::vector<CModuleEntry> mModules;
    std::vector<int> mUpstream;
    std::vector<int> mLinkedChains;
    std::vector<int> mWorkList;
    bool mHasZModeModules;
};

inline bool CModule::PrepareStep() noexcept
{
    if (mChain != nullptr && !mChain->IsEnabled())
        return true;
    mOutputs.Rewind();
    mInputs.Resolve(false, mExecPosition, mChainIndex);
    return Prepare();
}
