/*
 * Checks how a chain orders its modules for execution. The tests build graphs with EngineFixture,
 * run blocks, and compare the resulting id sequences. Order reads a chain's execution list and
 * also confirms each module's stored position. Cases cover upstream-first ordering, reversed order
 * for independent modules, a linked chain copying its sibling's order, a disabled chain keeping
 * its old order, enable and disable notifications, and when a voice counts as finished.
 */
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace qtest;

namespace
{
// Returns module ids in execution order. It also expects each module's recorded execution position
// to equal its slot, so a position left stale after a re-sort fails the test.
std::vector<int> Order(CChain* chain)
{
    std::vector<int> ids;
    for (int i = 0; i < chain->GetExecCount(); ++i)
    {
        ids.push_back(chain->GetExecModule(i)->GetModuleId());
        EXPECT_EQ(chain->GetExecModule(i)->GetExecPosition(), i);
    }
    return ids;
}
} // namespace

TEST(ChainOrder, ModulesRunAfterTheirUpstreamAndIndependentSourcesInReverse)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> modules;     // (type, id) in the order added
        std::vector<std::pair<int, int>> connections; // (reader id, source id), input 0 then 1
        std::vector<int> order;
    };
    // Worked: in the diamond, 4 reads 2 and 3, and both read 1, so 1 runs first and 4 last. The
    // middle pair comes out as 3 then 2, the reverse of the order they were added. In the last
    // case module 2 feeds nothing, so it is absent from the list.
    const Case cases[] = {
        {"C reads A reads B",
         {{kTestSinkType, 3}, {kTestRecorderType, 1}, {kTestSourceType, 2}},
         {{3, 1}, {1, 2}},
         {2, 1, 3}},
        {"independent sources", {{kTestSinkType, 1}, {kTestSinkType, 2}}, {}, {2, 1}},
        {"diamond",
         {{kTestSinkType, 4}, {kTestRecorderType, 2}, {kTestRecorderType, 3}, {kTestSourceType, 1}},
         {{4, 2}, {4, 3}, {2, 1}, {3, 1}},
         {1, 3, 2, 4}},
        {"unread module stays out",
         {{kTestSinkType, 1}, {kTestSourceType, 2}, {kTestSourceType, 3}},
         {{1, 3}},
         {3, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        for (auto [type, id] : c.modules)
            ASSERT_TRUE(f.Add(ct_post, type, id));
        // Counts connections per reader, so a reader's first connection lands on input 0 and its
        // second on input 1, as the diamond's module 4 needs.
        std::map<int, int> nextInput;
        for (auto [reader, source] : c.connections)
            ASSERT_TRUE(f.Connect(ct_post, reader, nextInput[reader]++, ct_post, source));
        // The first module added is bound to output 0, making it the final reader in every case.
        f.BindOutput(0, c.modules.front().second);
        f.Run(8);
        EXPECT_EQ(Order(f.Stream().GetChain(ct_post)), c.order);
        EXPECT_FALSE(f.Stream().GetChain(ct_post)->HasZmodeModules());
    }
}

TEST(ChainOrder, LinkedChainCopiesTheOrderOfItsSortedSibling)
{
    // Unlinked, chain 5 sorts to 10 then 11 and chain 6, wired the other way, to 11 then 10. Once
    // 6 is linked to 5, it takes 5's order instead of following its own wiring.
    for (bool linked : {false, true})
    {
        SCOPED_TRACE(linked ? "linked" : "not linked");
        EngineFixture f;
        ASSERT_TRUE(f.CreateVoiceChains());
        // Adding to ct_allDynamic puts modules 10 and 11 into the voice chains, so chains 5 and 6
        // can each connect them.
        f.Add(ct_allDynamic, kTestSinkType, 10);
        f.Add(ct_allDynamic, kTestSinkType, 11);
        f.Connect(5, 11, 0, 5, 10); // chain 5: 11 reads 10
        f.Connect(6, 10, 0, 6, 11); // chain 6: 10 reads 11
        if (linked)
            f.Stream().LinkChains(6, 5);
        f.EnableChain(5, true);
        f.EnableChain(6, true);
        f.Run(8);
        EXPECT_EQ(Order(f.Stream().GetChain(5)), (std::vector<int>{10, 11}));
        EXPECT_EQ(Order(f.Stream().GetChain(6)),
                  linked ? (std::vector<int>{10, 11}) : (std::vector<int>{11, 10}));
    }
}

TEST(ChainOrder, DirtyDisabledChainKeepsItsOrderUntilEnabled)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSinkType, 10);
    f.Add(ct_allDynamic, kTestSinkType, 11);
    f.EnableChain(5, true);
    f.Run(8);
    CChain* chain = f.Stream().GetChain(5);
    // With no connections the two modules come out in reverse order of addition, 11 then 10.
    EXPECT_EQ(Order(chain), (std::vector<int>{11, 10}));
    // While the chain is disabled, the new connection marks it unsorted, but the next block leaves
    // the old order in place.
    f.EnableChain(5, false);
    f.Connect(5, 11, 0, 5, 10);
    f.Run(8);
    EXPECT_FALSE(chain->IsSorted());
    EXPECT_EQ(Order(chain), (std::vector<int>{11, 10}));
    f.Stream().SkipSmoothing(); // the immediate flag sorts disabled chains too
    f.Run(8);
    EXPECT_TRUE(chain->IsSorted());
    EXPECT_EQ(Order(chain), (std::vector<int>{10, 11}));
}

TEST(ChainEvents, EnablingToTheSameStateSendsNothing)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestSourceType, 1);
    CTestSource* src = f.Get<CTestSource>(7, 1);
    // Disabling an already disabled chain succeeds without notifying the module.
    EXPECT_TRUE(f.EnableChain(7, false));
    EXPECT_TRUE(src->mStates.empty());
    EXPECT_TRUE(f.EnableChain(7, true));
    // The repeated enable is a no-op, so exactly one enabled state and one disabled state are
    // recorded.
    EXPECT_TRUE(f.EnableChain(7, true));
    EXPECT_TRUE(f.EnableChain(7, false));
    EXPECT_EQ(src->mStates, (std::vector<int>{ms_chainEnabled, ms_chainDisabled}));
    // A module added through ct_allDynamic cannot be removed from a single voice chain; the call
    // fails and module 1 is still found in chain 7.
    EXPECT_FALSE(f.Stream().GetChain(7)->RemoveModule(1));
    EXPECT_NE(f.Module(7, 1), nullptr);
}

TEST(ChainVoices, VoiceIsFinishedWhenNoActiveControllingModuleIsSounding)
{
    EngineFixture f;
    ASSERT_TRUE(f.CreateVoiceChains());
    f.Add(ct_allDynamic, kTestVoiceEnderType, 20);
    f.Add(ct_post, kTestRecorderType, 1);
    f.BindOutput(0, 1);
    f.EnableChain(5, true);
    f.Run(8);
    CChain* chain = f.Stream().GetChain(5);
    EXPECT_TRUE(chain->IsVoiceFinished()); // the controlling module is not active
    // Once the post recorder reads module 20 of chain 5, that module counts as active, and the
    // voice is no longer finished.
    f.Connect(ct_post, 1, 0, 5, 20);
    f.Run(8);
    EXPECT_FALSE(chain->IsVoiceFinished());
    EXPECT_TRUE(f.Stream().GetChain(ct_pre)->IsVoiceFinished()); // no controlling modules
}
