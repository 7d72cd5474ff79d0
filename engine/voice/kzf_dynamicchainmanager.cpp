/*
 * Owns the fixed array of dynamic chains. Create rebuilds them all, giving each the owner and
 * index ct_dynamic plus its slot, and GetChain maps a chain index back to its slot.
 */
#include "engine/voice/kzf_dynamicchainmanager.h"

#include "engine/voice/kzf_chain.h"

#include <new>

CDynamicChainPool::CDynamicChainPool() = default;

CDynamicChainPool::~CDynamicChainPool()
{
    Destroy();
}

bool CDynamicChainPool::Create()
{
    Destroy();
    for (int i = 0; i < kNumDynamicChains; ++i)
    {
        mChains[i] = MakeUniqueNoThrow<CChain>();
        // On a failed allocation the chains already made are destroyed, leaving the pool with
        // none.
        if (mChains[i] == nullptr)
        {
            Destroy();
            return false;
        }
        mChains[i]->Init(mOwner, ct_dynamic + i);
        mCount = i + 1;
    }
    return true;
}

void CDynamicChainPool::Destroy()
{
    // First to last, as the chains were made.
    for (int i = 0; i < mCount; ++i)
        mChains[i].reset();
    mCount = 0;
}

CChain* CDynamicChainPool::GetChain(int chainIndex) const
{
    const int i = chainIndex - ct_dynamic;
    if (i < 0 || i >= mCount)
        return nullptr;
    return mChains[i].get();
}
