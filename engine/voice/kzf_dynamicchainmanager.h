#pragma once

#include "engine/flow/kzf_event.h"

#include <memory>

class CAudioStream;
class CChain;

/** The pool of dynamic (voice) chains, indexes 5 .. 4 + count. Used under the stream lock. */
class CDynamicChainPool
{
public:
    CDynamicChainPool();
    ~CDynamicChainPool();
    CDynamicChainPool(const CDynamicChainPool&) = delete;
    CDynamicChainPool& operator=(const CDynamicChainPool&) = delete;

    /** Replaces any chains with 20 new disabled ones (indexes 5..24, owner as set); false (no chains)
        when one cannot be had. */
    bool Create();
    /** Deletes every chain (and its modules); count 0. */
    void Destroy();
    /** The chain of that index, or null outside 5 .. 4 + count. */
    CChain* GetChain(int chainIndex) const;
    int GetCount() const { return mCount; }
    bool SetOwner(CAudioStream* owner)
    {
        mOwner = owner;
        return true;
    }

private:
    int mCount = 0;
    std::unique_ptr<CChain> mChains[kNumDynamicChains];
    CAudioStream* mOwner = nullptr;
};
