#include "engine/voice/kzf_dynamicchainmanager.h"

#include "engine/flow/kzf_event.h"
#include "engine/flow/kzf_helpers.h"
#include "engine/voice/kzf_chain.h"

#include <new>

bool CDynamicChainPool::Create()
{
    Destroy();
    mChains = AlignedAllocArray<CChain*>(kNumDynamicChains);
    if (mChains == nullptr)
        return false;
    for (int i = 0; i < kNumDynamicChains; ++i)
    {
        CChain* chain = new (std::nothrow) CChain();
        if (chain == nullptr)
        {
            Destroy();
            return false;
        }
        chain->Init(mOwner, ct_dynamic + i);
        mChains[i] = chain;
        mCount = i + 1;
    }
    return true;
}

void CDynamicChainPool::Destroy()
{
    if (mChains != nullptr)
    {
        for (int i = 0; i < mCount; ++i)
            delete mChains[i];
        AlignedFree(mChains);
    }
    mChains = nullptr;
    mCount = 0;
}

CChain* CDynamicChainPool::GetChain(int chainIndex) const
{
    const int i = chainIndex - ct_dynamic;
    if (i < 0 || i >= mCount)
        return nullptr;
    return mChains[i];
}
