/*
 * Holds one chain's modules in the order they were added, looked up by id, and runs them per
 * sub-block in the order kept in mExecOrder. SortModules fills that order from the marked modules.
 * It either copies a sorted linked chain's order or places each module after the modules that feed
 * it. It also flags as zmode each module that feeds itself through connections within this chain.
 * PrepareBlock or PrepareBlockFeedback then sets each entry's ready flag, and Process runs the
 * entries, stepping zmode runs sample by sample. Until a SortModules rebuild, mExecCount is 0, so
 * preparing and processing do nothing.
 */
#include "engine/voice/kzf_chain.h"

#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <cstdio>

CChain::CChain()
    : mStream(nullptr), mExecCount(0), mExecOrder(), mEnabled(false), mIndex(0), mSubIndex(0), mDirty(false),
      mHasZModeModules(false)
{
    // Reserved so that sorting on the audio thread does not allocate.
    mVisited.reserve(kMaxModules);
    mModules.reserve(kMaxModules);
    mUpstream.reserve(kMaxModules);
    mWorkList.reserve(kMaxModules);
}

CChain::~CChain()
{
    // Each module is reset explicitly so the modules are deleted first to last, in the order they
    // were added; clear then only drops the emptied entries.
    for (CModuleEntry& entry : mModules)
        entry.mModule.reset();
    mModules.clear();
}

bool CChain::Init(CAudioStream* stream, int index)
{
    mStream = stream;
    mIndex = index;
    return true;
}

bool CChain::AddModule(std::unique_ptr<CModule> module, int id)
{
    // A null module or a full chain is refused, and since the module was moved into the parameter,
    // a refused module is deleted on return. Ids are not checked for duplicates.
    if (module == nullptr || static_cast<int>(mModules.size()) >= kMaxModules)
        return false;
    mModules.push_back({std::move(module), id});
    mDirty = true;
    return true;
}

int CChain::FindModuleIndex(int id) const noexcept
{
    // Linear scan that returns the first entry with the id, so a later module with a duplicate id
    // cannot be reached by id; -1 when none matches.
    for (std::size_t i = 0; i < mModules.size(); ++i)
        if (mModules[i].mId == id)
            return static_cast<int>(i);
    return -1;
}

CModule* CChain::GetModule(int id) const noexcept
{
    const int index = FindModuleIndex(id);
    return index < 0 ? nullptr : mModules[static_cast<std::size_t>(index)].mModule.get();
}

bool CChain::RemoveModule(int)
{
    return false;
}

void CChain::LinkChain(int chainIndex)
{
    mLinkedChains.push_back(chainIndex);
}

bool CChain::HasPath(int targetId, int currentId) noexcept
{
    // Depth-first walk backwards over inputs from this same chain. It returns true when currentId,
    // or any module reached upstream of it, has an input from targetId. Called as HasPath(id, id),
    // it tells whether the module lies on a feedback cycle. The caller clears mVisited first, and
    // each visited id is recorded so it is entered once. Example: A reads B and B reads A;
    // HasPath(A, A) finds no direct input from A, recurses into B, finds B's input from A, so
    // true.
    mVisited.push_back(currentId);
    const CModule* module = GetModule(currentId);
    if (module == nullptr)
        return false;
    const CInputManager& inputs = module->GetInputs();
    for (int i = 0; i < inputs.GetCount(); ++i)
    {
        const CInputPort& port = inputs.GetPort(i);
        if (port.mSourceChain == mIndex && port.mSourceModuleId == targetId)
            return true;
    }
    for (int i = 0; i < inputs.GetCount(); ++i)
    {
        const CInputPort& port = inputs.GetPort(i);
        if (port.mSourceChain != mIndex)
            continue;
        if (std::find(mVisited.begin(), mVisited.end(), port.mSourceModuleId) != mVisited.end())
            continue;
        if (HasPath(targetId, port.mSourceModuleId))
            return true;
    }
    return false;
}

void CChain::CollectUpstream(int id) noexcept
{
    // Appends to mUpstream, without duplicates, every id that feeds id directly or through other
    // modules of this chain; the caller clears mUpstream first. The membership test also stops
    // cycles, so an id on a cycle ends up in its own list. Ids with no module here are added but
    // not expanded.
    const CModule* module = GetModule(id);
    if (module == nullptr)
        return;
    const CInputManager& inputs = module->GetInputs();
    for (int i = 0; i < inputs.GetCount(); ++i)
    {
        const CInputPort& port = inputs.GetPort(i);
        if (port.mSourceChain != mIndex)
            continue;
        if (std::find(mUpstream.begin(), mUpstream.end(), port.mSourceModuleId) != mUpstream.end())
            continue;
        mUpstream.push_back(port.mSourceModuleId);
        CollectUpstream(port.mSourceModuleId);
    }
}

bool CChain::SortModules() noexcept
{
    // The order is rebuilt only when dirty, and a disabled chain only when its stream is
    // immediate; false tells the caller nothing was rebuilt.
    if (!mDirty || (!mEnabled && (mStream == nullptr || !mStream->IsImmediate())))
        return false;
    mWorkList.clear();

    bool copied = false;
    // The first linked chain that exists, is not this chain and is sorted supplies the order; if
    // its module count differs, the search stops and the full sort below runs.
    for (int linkedIndex : mLinkedChains)
    {
        CChain* linked = mStream != nullptr ? mStream->GetChain(linkedIndex) : nullptr;
        if (linked == nullptr || linked == this || linked->mDirty)
            continue;
        // Linked chains hold the same modules in the same order; anything else cannot be copied.
        if (linked->mModules.size() != mModules.size())
            break;
        mExecCount = linked->mExecCount;
        for (int i = 0; i < mExecCount; ++i)
        {
            // Entries are module indexes, rebound to this chain's module at the same index, each
            // taking its counterpart's zmode so no path search runs; ready flags are cleared, so
            // Process before the next prepare skips every module.
            const int moduleIndex = linked->mExecOrder[i].mModuleIndex;
            CModule* module = mModules[static_cast<std::size_t>(moduleIndex)].mModule.get();
            mExecOrder[i].mModuleIndex = moduleIndex;
            mExecOrder[i].mModule = module;
            mExecOrder[i].mReady = false;
            module->SetExecPosition(i);
            module->SetZMode(linked->mModules[static_cast<std::size_t>(moduleIndex)].mModule->GetZMode());
            module->SetInputsDirty();
        }
        mDirty = false;
        copied = true;
        break;
    }

    if (!copied)
    {
        // Full sort in adding order: every module's inputs are dirtied, unmarked modules stay out
        // of the order, and each marked one gets its zmode from a self-path search.
        for (std::size_t index = 0; index < mModules.size(); ++index)
        {
            CModule* module = mModules[index].mModule.get();
            const int id = mModules[index].mId;
            module->SetInputsDirty();
            if (!module->IsMarked())
                continue;
            mVisited.clear();
            module->SetZMode(HasPath(id, id));
            if (mWorkList.empty())
            {
                mWorkList.push_back(static_cast<int>(index));
                continue;
            }
            // Each further module goes just after the last list entry upstream of it, or to the
            // front when there is none. Example: A reads C and C reads B, added A, B, C. A gives
            // [A]. B has no upstream, so [B, A]. C's upstream is {B}, and the backward scan passes
            // A and stops at B, so [B, C, A].
            mUpstream.clear();
            CollectUpstream(id);
            auto insertAt = mWorkList.begin();
            for (auto it = mWorkList.end(); it != mWorkList.begin();)
            {
                --it;
                const int otherId = mModules[static_cast<std::size_t>(*it)].mId;
                if (std::find(mUpstream.begin(), mUpstream.end(), otherId) != mUpstream.end())
                {
                    insertAt = it + 1;
                    break;
                }
            }
            mWorkList.insert(insertAt, static_cast<int>(index));
        }
        mExecCount = static_cast<int>(mWorkList.size());
        for (int i = 0; i < mExecCount; ++i)
        {
            const int moduleIndex = mWorkList[static_cast<std::size_t>(i)];
            CModule* module = mModules[static_cast<std::size_t>(moduleIndex)].mModule.get();
            mExecOrder[i].mModuleIndex = moduleIndex;
            mExecOrder[i].mModule = module;
            mExecOrder[i].mReady = false;
            module->SetExecPosition(i);
        }
        mDirty = false;
    }

    // Recomputed after either path, so Process takes its plain loop when no ordered module is
    // zmode.
    mHasZModeModules = false;
    for (int i = 0; i < mExecCount; ++i)
        if (mExecOrder[i].mModule->GetZMode())
            mHasZModeModules = true;
    return true;
}

void CChain::PrepareBlock() noexcept
{
    // Per the inline CModule::PrepareStep, a module whose chain is disabled reports ready without
    // rewinding or resolving; otherwise its Prepare result becomes the ready flag.
    for (CExecEntry *entry = mExecOrder, *end = mExecOrder + mExecCount; entry != end; ++entry)
        entry->mReady = entry->mModule->PrepareStep();
}

void CChain::PrepareBlockFeedback() noexcept
{
    for (int i = 0; i < mExecCount; ++i)
        mExecOrder[i].mModule->RewindOutputsKeepLast();
    for (int i = 0; i < mExecCount; ++i)
        mExecOrder[i].mReady = mExecOrder[i].mModule->PrepareStepFeedback();
}

void CChain::Process(int n) noexcept
{
    if (!mHasZModeModules)
    {
        // No feedback runs: every module processes the whole sub-block. The order cannot change while
        // the modules run, so the loop keeps its bounds in registers.
        for (CExecEntry *entry = mExecOrder, *end = mExecOrder + mExecCount; entry != end; ++entry)
        {
            if (entry->mReady)
                entry->mModule->Process(n);
            else
                entry->mModule->Skip(n);
        }
        return;
    }
    int i = 0;
    while (i < mExecCount)
    {
        CExecEntry& entry = mExecOrder[i];
        CModule* module = entry.mModule;
        if (!module->GetZMode() || !entry.mReady)
        {
            if (entry.mReady)
                module->Process(n);
            else
                module->Skip(n);
            ++i;
            continue;
        }
        // A run covers the following entries that are ready and zmode. All of them process the
        // first sample in order, then refresh their feedback inputs, then step together through
        // the rest. Example: n = 3, run at positions 4 and 5: 4, 5, refresh both, then 4, 5, 4, 5.
        int end = i + 1;
        while (end < mExecCount && mExecOrder[end].mReady && mExecOrder[end].mModule->GetZMode())
            ++end;
        for (int k = i; k < end; ++k)
            mExecOrder[k].mModule->ProcessOneSample();
        for (int k = i; k < end; ++k)
            mExecOrder[k].mModule->RefreshFeedbackInputs();
        for (int s = 1; s < n; ++s)
            for (int k = i; k < end; ++k)
                mExecOrder[k].mModule->ProcessOneSample();
        i = end;
    }
}

bool CChain::HandleEvent(const CEvent& event) noexcept
{
    // The chain's own event returns true whether or not the state changed; modules are notified
    // only on a change.
    if (event.mType == et_setChainEnabled)
    {
        const bool enabled = event.mIntValue != 0;
        if (enabled != mEnabled)
        {
            mEnabled = enabled;
            OnEnabledChanged();
        }
        return true;
    }
    CModule* module = GetModule(event.mModuleId);
    if (module == nullptr)
        return false;
    return module->HandleEvent(event);
}

void CChain::OnEnabledChanged() noexcept
{
    const int state = mEnabled ? ms_chainEnabled : ms_chainDisabled;
    for (CModuleEntry& entry : mModules)
        entry.mModule->NotifyState(state);
    if (mStream != nullptr)
        mStream->MarkPostChainInputsDirty();
}

void CChain::NotifyModules(int state) noexcept
{
    for (CModuleEntry& entry : mModules)
        entry.mModule->NotifyState(state);
}

void CChain::ClearMarks() noexcept
{
    for (CModuleEntry& entry : mModules)
        entry.mModule->ClearMark();
}

void CChain::NotifyMarkChanges() noexcept
{
    for (CModuleEntry& entry : mModules)
        entry.mModule->NotifyMarkChange();
}

void CChain::MarkInputsDirty() noexcept
{
    for (CModuleEntry& entry : mModules)
        entry.mModule->SetInputsDirty();
}

bool CChain::IsVoiceFinished() const noexcept
{
    // True unless some module controls the voice, is marked and has not ended; a chain with no
    // such module, or no modules at all, counts as finished.
    for (const CModuleEntry& entry : mModules)
    {
        const CModule* module = entry.mModule.get();
        if (module->HasVoiceControl() && module->IsMarked() && !module->HasVoiceEnded())
            return false;
    }
    return true;
}

std::string CChain::DebugDumpStatus() const
{
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "----- CChain[%i]::DebugDumpStatus -----\n", mIndex);
    text += line;
    // This section reports each ordered module's current mark, so a module unmarked since the last
    // sort shows as disabled here and again in the list below.
    for (int i = 0; i < mExecCount; ++i)
    {
        const CModule* module = mExecOrder[i].mModule;
        std::snprintf(line, sizeof line, "module %i     %s %s\n", module->GetModuleId(),
                      module->IsMarked() ? "enabled" : "disabled", module->GetZMode() ? "zmode" : "");
        text += line;
    }
    for (const CModuleEntry& entry : mModules)
    {
        if (entry.mModule->IsMarked())
            continue;
        std::snprintf(line, sizeof line, "module %i     disabled %s\n", entry.mModule->GetModuleId(),
                      entry.mModule->GetZMode() ? "zmode" : "");
        text += line;
    }
    std::snprintf(line, sizeof line, "----- CChain[%i]:Connections -----\n", mIndex);
    text += line;
    for (const CModuleEntry& entry : mModules)
    {
        std::snprintf(line, sizeof line, "[module %i]\n", entry.mModule->GetModuleId());
        text += line;
        const CInputManager& inputs = entry.mModule->GetInputs();
        for (int i = 0; i < inputs.GetCount(); ++i)
        {
            const CInputPort& port = inputs.GetPort(i);
            std::snprintf(line, sizeof line, "     %i:%i, %i, %i\n", i, port.mSourceChain,
                          port.mSourceModuleId, port.mSourceOutput);
            text += line;
        }
    }
    return text;
}
