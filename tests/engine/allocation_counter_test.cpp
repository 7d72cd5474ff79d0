// The heap counter itself: every way to the heap counts, on the arming thread only, in every build
// (a sanitizer build counts through the sanitizer's hooks).

#include "support/engine/allocation_counter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace
{
struct alignas(64) Wide
{
    char bytes[64];
};

// Keeps the compiler from pairing an allocation with its free and dropping both.
void* volatile gSink = nullptr;

void* Keep(void* p)
{
    gSink = p;
    return gSink;
}
} // namespace

TEST(AllocationCounter, CountsEveryAllocationAndFreeOfTheArmedThreadOnly)
{
    struct Case
    {
        const char* name;
        void (*run)();
        long allocations;
        long frees;
        bool alignedC = false; ///< ThreadSanitizer's hooks do not see these
    };
    const Case cases[] = {
        {"new and delete", [] { delete static_cast<int*>(Keep(new int(3))); }, 1, 1},
        {"new[] and delete[]", [] { delete[] static_cast<char*>(Keep(new char[100])); }, 1, 1},
        {"aligned new", [] { delete static_cast<Wide*>(Keep(new Wide)); }, 1, 1},
        {"malloc and free", [] { std::free(Keep(std::malloc(40))); }, 1, 1},
        {"calloc", [] { std::free(Keep(std::calloc(10, 4))); }, 1, 1},
        {"realloc that grows", [] { std::free(Keep(std::realloc(Keep(std::malloc(8)), 4096))); }, 2, 2},
        {"realloc of null", [] { std::free(Keep(std::realloc(nullptr, 16))); }, 1, 1},
        {"aligned_alloc", [] { std::free(Keep(std::aligned_alloc(64, 128))); }, 1, 1, true},
        {"posix_memalign",
         []
         {
             void* p = nullptr;
             if (posix_memalign(&p, 64, 100) == 0)
                 std::free(Keep(p));
         },
         1, 1, true},
        {"free of null", [] { std::free(Keep(nullptr)); }, 0, 0},
    };
    for (const Case& c : cases)
    {
#if defined(__SANITIZE_THREAD__)
        if (c.alignedC)
            continue;
#endif
        long allocations = -1, frees = -1;
        {
            Armed armed;
            c.run();
            allocations = Armed::Count();
            frees = Armed::Frees();
        }
        EXPECT_EQ(allocations, c.allocations) << c.name;
        EXPECT_EQ(frees, c.frees) << c.name;
    }

    // Another thread's heap use is not this thread's.
    long allocations = -1;
    {
        Armed armed;
        std::thread other([] { std::free(Keep(std::malloc(64))); });
        const long beforeJoin = Armed::Count();
        other.join();
        allocations = Armed::Count() - beforeJoin;
    }
    EXPECT_EQ(allocations, 0);
}
