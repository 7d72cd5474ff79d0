/*
 * Keeps engine events in delta order behind a recursive lock, with a read cursor over them.
 * Producers call Insert; a consumer reads with Peek and Advance, and DropConsumed then erases what
 * was read and rewinds the cursor. ShiftDeltas moves the remaining deltas back by a block length.
 */
#include "engine/flow/kzf_event.h"

#include <algorithm>
#include <exception>

CEventQueue::CEventQueue()
{
    mEvents.reserve(kReserved);
}

CEventQueue::~CEventQueue() = default;

bool CEventQueue::Insert(const CEvent& event)
{
    CScopedLock lock(mLock);
    // An event at or after the last delta is appended, which also keeps equal deltas in insertion
    // order.
    if (mEvents.empty() || event.mDelta >= mEvents.back().mDelta)
    {
        mEvents.push_back(event);
        return true;
    }
    auto it = mEvents.begin();
    // Stops at the first larger delta, so for deltas 0, 5, 5, 9 a new 5 lands before 9.
    while (it != mEvents.end() && it->mDelta <= event.mDelta)
        ++it;
    mEvents.insert(it, event);
    return true;
}

bool CEventQueue::Peek(CEvent& out)
{
    CScopedLock lock(mLock);
    if (mReadIndex >= static_cast<int>(mEvents.size()))
        return false;
    out = mEvents[static_cast<std::size_t>(mReadIndex)];
    return true;
}

bool CEventQueue::Advance()
{
    CScopedLock lock(mLock);
    if (mReadIndex >= static_cast<int>(mEvents.size()))
        return false;
    ++mReadIndex;
    return true;
}

bool CEventQueue::DropConsumed()
{
    CScopedLock lock(mLock);
    // The first mReadIndex events are the ones Advance has passed.
    mEvents.erase(mEvents.begin(), mEvents.begin() + mReadIndex);
    mReadIndex = 0;
    return true;
}

bool CEventQueue::ShiftDeltas(int n)
{
    CScopedLock lock(mLock);
    for (CEvent& e : mEvents)
        if (e.mDelta >= n)
            e.mDelta -= n;
    return true;
}

bool CEventQueue::Clear()
{
    CScopedLock lock(mLock);
    mEvents.clear();
    mReadIndex = 0;
    return true;
}

bool CEventQueue::Reserve(int count)
{
    CScopedLock lock(mLock);
    try
    {
        // A negative count becomes 0, which leaves the capacity alone; a length or allocation
        // failure from reserve is turned into false.
        mEvents.reserve(static_cast<std::size_t>(std::max(count, 0)));
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

int CEventQueue::GetCount()
{
    CScopedLock lock(mLock);
    return static_cast<int>(mEvents.size());
}

int CEventQueue::GetReadIndex()
{
    CScopedLock lock(mLock);
    return mReadIndex;
}
