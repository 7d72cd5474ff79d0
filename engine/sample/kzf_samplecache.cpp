#include "engine/sample/kzf_samplecache.h"

CSampleBlock::~CSampleBlock() = default;
bool CSampleBlock::Assign(int, int, int64_t)
{
    return false;
}
void CSampleBlock::SetRange(float, float, float) {}
void CSampleBlock::Touch(int64_t) {}
void CSampleBlock::AddRef() {}
void CSampleBlock::Release() {}
int CSampleBlock::GetSampleId()
{
    return 0;
}
int CSampleBlock::GetBlockIndex()
{
    return 0;
}
int64_t CSampleBlock::GetLastTouch()
{
    return 0;
}
int CSampleBlock::GetRefCount()
{
    return 0;
}
float CSampleBlock::GetStart()
{
    return 0;
}
float CSampleBlock::GetEnd()
{
    return 0;
}
float CSampleBlock::GetGuard()
{
    return 0;
}

CWorkerThread::~CWorkerThread() {}
void CWorkerThread::Start() {}
void CWorkerThread::Stop() {}

CSampleCache::CSampleCache(CAudioStream* owner) : mStream(owner) {}
CSampleCache::~CSampleCache() {}
void CSampleCache::SetStream(CAudioStream* owner)
{
    mStream = owner;
}
int CSampleCache::RegisterSample(const CSampleDescriptor*)
{
    return 0;
}
void CSampleCache::UnregisterSample(int) {}
void CSampleCache::PreallocateBlocks(int) {}
const CSampleDescriptor* CSampleCache::GetDescriptor(int)
{
    return nullptr;
}
CSampleBlock* CSampleCache::AcquireBlock(int, int)
{
    return nullptr;
}
int64_t CSampleCache::GetClock()
{
    return mClock;
}
void CSampleCache::Tick()
{
    ++mClock;
}
int CSampleCache::GetBlockCount()
{
    return 0;
}
std::string CSampleCache::DebugDump()
{
    return {};
}
void CSampleCache::WorkerCycle(void*) {}
void CSampleCache::PurgeUnregistered() {}
void CSampleCache::EvictOne() {}
void CSampleCache::PurgeStale() {}
void CSampleCache::PrefetchReferenced() {}
void CSampleCache::PrefetchMostRecent() {}
CSampleBlock* CSampleCache::ObtainBlock(int, int)
{
    return nullptr;
}
void CSampleCache::LoadBlock(CSampleBlock*, int, const CSampleDescriptor&, int) {}
void CSampleCache::Rekey(BlockMap::iterator, int) {}
void CSampleCache::AcquireAndRelease(int, int) {}
int CSampleCache::SoundLength(int)
{
    return 0;
}
