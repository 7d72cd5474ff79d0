#pragma once

#include "engine/flow/kzf_outputmanager.h"
#include "engine/flow/kzf_helpers.h"

#include <cstddef>
#include <cstring>

class CAudioStream;
class CChain;
class CModule;

/** How an input port is read this sub-block. */
enum EInputResolver : int
{
    ir_unconnected = 0, ///< reads the zero buffer, silent and constant
    ir_direct = 1,      ///< reads the source port's buffer (or the zero buffer when it is silent)
    ir_feedback = 2,    ///< reads the source's previous sample (one-sample delay)
};

/** One input port of a module. Created zeroed: unconnected. */
struct CInputPort
{
    const float** mCursor; ///< the module member that holds its read cursor for this input
    bool mSilent;
    bool mConstant;
    bool mAudioRate;
    int mSourceChain;               ///< chain index of the source; 0 = unconnected
    int mSourceModuleId;            ///< id of the source module in that chain
    int mSourceOutput;              ///< output index on the source module
    CChain* mSourceChainPtr;        ///< resolved chain (null when unconnected or disabled)
    CModule* mSourceModule;         ///< resolved source module (null when unconnected)
    const COutputPort* mSourcePort; ///< resolved source output (a silent one when unconnected)
    EInputResolver mResolver;       ///< chosen at resolution
};

static_assert(offsetof(CInputPort, mConstant) == offsetof(CInputPort, mSilent) + 1 &&
                  offsetof(CInputPort, mAudioRate) == offsetof(CInputPort, mSilent) + 2 &&
                  offsetof(COutputPort, mConstant) == offsetof(COutputPort, mSilent) + 1 &&
                  offsetof(COutputPort, mAudioRate) == offsetof(COutputPort, mSilent) + 2,
              "the three signal flags lie side by side in both ports, in the same order");

/** A module's input ports and their resolution. Audio thread inside block processing, or under the
    stream lock while the graph is built. */
class CInputManager
{
public:
    CInputManager() = default;
    ~CInputManager() { Free(); }
    CInputManager(const CInputManager&) = delete;
    CInputManager& operator=(const CInputManager&) = delete;

    /** Stores the owning stream and the port count (before Create). */
    void SetStream(CAudioStream* stream, int count);
    /** Allocates count zeroed (unconnected) ports. False when allocation fails. */
    bool Create(int count);
    /** Frees the port array. */
    void Free();
    /** The ports must be resolved again before the next Prepare. */
    void SetDirty() { mDirty = true; }
    bool IsDirty() const { return mDirty; }
    /** Ties port i to the module's read-cursor member and points it at the zero buffer. */
    void BindPort(int i, const float** cursor);

    /** Sets port i's source; source chain 0 disconnects. Refuses (false, nothing changed) an index out of
        range, a chain the stream does not have, a module the chain does not hold, or an output index
        outside that module's outputs. Marks nothing dirty. */
    bool Connect(int i, int sourceChain, int sourceModuleId, int sourceOutput);
    /** Source chain not 0. */
    bool IsConnected(int i) const { return i >= 0 && i < mCount && mPorts[i].mSourceChain != 0; }
    /** Copies the source fields of port i; false for an index out of range. */
    bool GetSource(int i, int& chain, int& moduleId, int& output) const;

    /** Chooses each port's resolver when dirty, then points every read cursor and sets the flags. */
    void Resolve(bool zmode, int execPosition, int chainIndex) noexcept;
    /** Points feedback inputs (sources at or after execPosition in the same chain) at the source's
        buffer start: called after the first per-sample step of a feedback run. */
    void RefreshFeedback(int execPosition, int chainIndex) noexcept;

    int GetCount() const { return mCount; }
    const CInputPort& GetPort(int i) const { return mPorts[i]; }
    bool IsSilent(int i) const { return mPorts[i].mSilent; }
    bool IsConstant(int i) const { return mPorts[i].mConstant; }
    bool IsAudioRate(int i) const { return mPorts[i].mAudioRate; }

private:
    void ChooseAll(bool zmode, int execPosition, int chainIndex) noexcept;
    /** Resolve's per-port step when some port reads a feedback source. */
    void ResolveWithFeedback() noexcept;
    void Choose(CInputPort& port, bool zmode, int execPosition, int chainIndex) noexcept;

    CAlignedArray<CInputPort> mPorts;
    int mCount = 0;
    CAudioStream* mStream = nullptr;
    const float* mZero = nullptr; ///< the stream's zero buffer, which lives as long as the stream
    bool mDirty = true;
    bool mHasFeedback = false; ///< some port's resolver is ir_feedback
};

// Inline: it runs for every module in every sub-block. Unconnected ports read a silent source (the
// zero buffer), so without feedback ports every port takes the same few steps.
inline void CInputManager::Resolve(bool zmode, int execPosition, int chainIndex) noexcept
{
    if (mDirty)
        ChooseAll(zmode, execPosition, chainIndex);
    if (mHasFeedback)
    {
        ResolveWithFeedback();
        return;
    }
    const float* const zero = mZero; // locals: the cursor stores could otherwise alias the members
    for (CInputPort *port = mPorts.get(), *end = port + mCount; port != end; ++port)
    {
        const COutputPort& out = *port->mSourcePort;
        std::memcpy(&port->mSilent, &out.mSilent, 3); // mSilent, mConstant, mAudioRate
        if (port->mCursor != nullptr)
            *port->mCursor = out.mSilent ? zero : out.mData;
    }
}
