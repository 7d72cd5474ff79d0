/*
 * Holds a module's input ports. Connect records each port's source as chain, module id and output
 * index, and BindPort ties the port to the module's read-cursor member. When the manager is dirty,
 * ChooseAll turns every source into pointers and a resolver. Sources that are unconnected,
 * disabled or invalid fall back to the silent kUnconnected port. A source in the same chain that
 * runs at or after the reader becomes feedback when zmode is set. Resolve then points the cursors
 * each sub-block, and RefreshFeedback moves feedback cursors onto the source buffer after the
 * first per-sample step.
 */
#include "engine/flow/kzf_inputmanager.h"

#include "engine/voice/kzf_audiostream.h"

void CInputManager::SetStream(CAudioStream* stream, int count)
{
    mStream = stream;
    // With no stream the zero pointer is null, so BindPort and Resolve then give unconnected ports
    // a null cursor.
    mZero = stream != nullptr ? stream->GetZeroBuffer() : nullptr;
    mCount = count;
}

bool CInputManager::Create(int count)
{
    Free();
    // Free has already run, so a count of 0 or less ends with no ports and still succeeds.
    if (count <= 0)
        return true;
    mPorts = MakeAlignedArray<CInputPort>(count);
    if (mPorts == nullptr)
        return false;
    mCount = count;
    // New ports are zeroed and their mSourcePort is null, so ChooseAll must run before Resolve
    // dereferences it.
    mDirty = true;
    return true;
}

void CInputManager::Free()
{
    mPorts.reset();
    mCount = 0;
}

void CInputManager::BindPort(int i, const float** cursor)
{
    if (i < 0 || i >= mCount || mPorts == nullptr || cursor == nullptr)
        return;
    // The port reads the zero buffer until the first Resolve.
    mPorts[i].mCursor = cursor;
    *cursor = mZero;
}

bool CInputManager::Connect(int i, int sourceChain, int sourceModuleId, int sourceOutput)
{
    if (i < 0 || i >= mCount || mPorts == nullptr)
        return false;
    // Chain 0 disconnects without any lookup, so only a real source is checked.
    if (sourceChain != 0)
    {
        if (mStream == nullptr)
            return false;
        CChain* chain = mStream->GetChain(sourceChain);
        if (chain == nullptr)
            return false;
        CModule* source = chain->GetModule(sourceModuleId);
        if (source == nullptr || sourceOutput < 0 || sourceOutput >= source->GetNumOutputs())
            return false;
    }
    CInputPort& port = mPorts[i];
    port.mSourceChain = sourceChain;
    port.mSourceModuleId = sourceModuleId;
    port.mSourceOutput = sourceOutput;
    return true;
}

bool CInputManager::GetSource(int i, int& chain, int& moduleId, int& output) const
{
    if (i < 0 || i >= mCount || mPorts == nullptr)
        return false;
    chain = mPorts[i].mSourceChain;
    moduleId = mPorts[i].mSourceModuleId;
    output = mPorts[i].mSourceOutput;
    return true;
}

namespace
{
// What an unconnected input reads: silent and constant, so its cursor goes to the zero buffer.
const COutputPort kUnconnected = {nullptr, nullptr, true, true, false, true, 0.0f, 0, nullptr, nullptr};
} // namespace

void CInputManager::Choose(CInputPort& port, bool zmode, int execPosition, int chainIndex) noexcept
{
    // The defaults are set first, so every early return below leaves the port reading the silent,
    // constant kUnconnected source.
    port.mSourceChainPtr = nullptr;
    port.mSourceModule = nullptr;
    port.mSourcePort = &kUnconnected;
    port.mResolver = ir_unconnected;
    if (port.mSourceChain == 0 || mStream == nullptr)
        return;
    CChain* chain = mStream->GetChain(port.mSourceChain);
    if (chain == nullptr || !chain->IsEnabled())
        return;
    CModule* source = chain->GetModule(port.mSourceModuleId);
    if (source == nullptr || port.mSourceOutput < 0 || port.mSourceOutput >= source->GetNumOutputs())
        return;
    port.mSourceChainPtr = chain;
    port.mSourceModule = source;
    port.mSourcePort = &source->GetOutputs().GetPort(port.mSourceOutput);
    // For example, a reader at position 5 in chain 2 with a source at position 7 in chain 2 has
    // not seen that source run yet this sub-block, so it reads the source's previous sample. A
    // source at position 3 is read directly.
    if (zmode && source->GetExecPosition() >= execPosition && source->GetChainIndex() == chainIndex)
        port.mResolver = ir_feedback;
    else
        port.mResolver = ir_direct;
}

void CInputManager::ChooseAll(bool zmode, int execPosition, int chainIndex) noexcept
{
    mHasFeedback = false;
    for (int i = 0; i < mCount; ++i)
    {
        Choose(mPorts[i], zmode, execPosition, chainIndex);
        // A single feedback port switches Resolve to the per-port ResolveWithFeedback path.
        mHasFeedback = mHasFeedback || mPorts[i].mResolver == ir_feedback;
    }
    mDirty = false;
}

void CInputManager::ResolveWithFeedback() noexcept
{
    for (int i = 0; i < mCount; ++i)
    {
        CInputPort& port = mPorts[i];
        const float* cursor = mZero;
        if (port.mResolver == ir_feedback)
        {
            port.mSilent = false;
            // A feedback value changes every sample, so the source's own flags are ignored.
            port.mConstant = false;
            port.mAudioRate = true;
            cursor = port.mSourcePort->mLastSample;
        }
        else
        {
            const COutputPort& out = *port.mSourcePort;
            // Copies mSilent, mConstant and mAudioRate together, as the header's static_assert
            // shows they lie side by side.
            std::memcpy(&port.mSilent, &out.mSilent, 3);
            if (!out.mSilent)
                cursor = out.mData;
        }
        if (port.mCursor != nullptr)
            *port.mCursor = cursor;
    }
}

void CInputManager::RefreshFeedback(int execPosition, int chainIndex) noexcept
{
    for (int i = 0; i < mCount; ++i)
    {
        CInputPort& port = mPorts[i];
        CModule* source = port.mSourceModule;
        // This is the same test as Choose's feedback case, but zmode and the resolver are not
        // checked.
        if (source == nullptr || source->GetExecPosition() < execPosition ||
            source->GetChainIndex() != chainIndex)
            continue;
        if (port.mCursor != nullptr)
            *port.mCursor = source->GetOutputs().GetBuffer(port.mSourceOutput);
    }
}
