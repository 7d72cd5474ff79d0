#pragma once

#include <atomic>

/** A field written on one thread and read on another without a lock (a widget's value, a meter's
    clip latch, the interface pointers): an atomic accessed with relaxed order, so that each read
    sees a whole value that some thread wrote. It orders nothing else. Any thread. */
template <typename T> class CRelaxed
{
public:
    static_assert(std::atomic<T>::is_always_lock_free, "fields crossing threads must be lock-free");

    CRelaxed(T initial = T{}) noexcept : value(initial) {}
    CRelaxed(const CRelaxed&) = delete;
    CRelaxed& operator=(const CRelaxed&) = delete;

    T Load() const noexcept { return value.load(std::memory_order_relaxed); }
    void Store(T v) noexcept { value.store(v, std::memory_order_relaxed); }
    /** Stores v and answers the value it replaced. */
    T Exchange(T v) noexcept { return value.exchange(v, std::memory_order_relaxed); }

    operator T() const noexcept { return Load(); }
    CRelaxed& operator=(T v) noexcept
    {
        Store(v);
        return *this;
    }

private:
    std::atomic<T> value;
};
