/*
 * Tests producer queues and CEventBuilder. Events posted to a producer queue wait until the queue
 * is flushed, and the next run delivers them in posting order after events that were posted
 * directly. Queue ids start at 1 and count up; after closing 2 the next id is 3. A flushed or
 * closed id refuses every call. CEventBuilder opens a queue on its first post, commits it on Flush
 * and commits any still-open batch in its destructor. SourceGraph gives each test one source whose
 * received events and their times can be checked.
 */
#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace qtest;

namespace
{
// A fixture with one logging source in the post chain, bound to host output 0.
struct SourceGraph
{
    // Source 1 in the post chain, played on host output 0.
    SourceGraph()
    {
        f.Add(ct_post, kTestSourceType, 1);
        f.BindOutput(0, 1);
        src = f.Get<CTestSource>(ct_post, 1);
    }
    // The mValue of each event the source received, in order of arrival.
    std::vector<float> Values() const
    {
        std::vector<float> values;
        for (const CEvent& e : src->mEvents)
            values.push_back(e.mValue);
        return values;
    }
    EngineFixture f;
    CTestSource* src = nullptr;
};
} // namespace

TEST(ProducerQueues, IdsCountUpAndClosedIdsNameNothing)
{
    CAudioEngine engine;
    EXPECT_EQ(engine.OpenProducerQueue(), 1);
    EXPECT_EQ(engine.OpenProducerQueue(), 2);
    // Flushing queue 1 commits it, and the id stops working afterwards, as the loop below shows.
    EXPECT_TRUE(engine.FlushProducerQueue(1));
    EXPECT_TRUE(engine.CloseProducerQueue(2));
    EXPECT_EQ(engine.OpenProducerQueue(), 3);
    const CEvent e = ValueEvent(ct_post, 1, 1.0f);
    // 1 was flushed, 2 was closed, and 0 and 99 were never opened, so all three calls fail for
    // each.
    for (int64_t id : {int64_t{1}, int64_t{2}, int64_t{0}, int64_t{99}})
    {
        EXPECT_FALSE(engine.PostToProducerQueue(e, id));
        EXPECT_FALSE(engine.FlushProducerQueue(id));
        EXPECT_FALSE(engine.CloseProducerQueue(id));
    }
    EXPECT_TRUE(engine.PostToProducerQueue(e, 3));
    // Only queue 3 is still open.
    EXPECT_EQ(engine.GetStream()->GetNumProducerQueues(), 1);
    // The stream's destructor releases the open queue (the sanitizer build checks for leaks).
}

TEST(ProducerQueues, BatchesArriveWholeAndInOrderAfterWaitingEvents)
{
    SourceGraph g;
    CAudioEngine& engine = g.f.Engine();
    const int64_t first = engine.OpenProducerQueue();
    const int64_t abandoned = engine.OpenProducerQueue();
    // first gets id 1 and abandoned gets id 2.
    engine.PostToProducerQueue(ValueEvent(ct_post, 1, 1.0f, 0), first); // A
    engine.PostToProducerQueue(ValueEvent(ct_post, 1, 99.0f, 0), abandoned);
    engine.PostToProducerQueue(ValueEvent(ct_post, 1, 2.0f, 0), first); // B
    engine.PostToProducerQueue(ValueEvent(ct_post, 1, 3.0f, 0), first); // C
    engine.PostEvent(ValueEvent(ct_post, 1, 4.0f, 0));                  // waiting before the flush
    g.f.Run(16);
    // Only the directly posted event arrives, at time 0.
    EXPECT_TRUE(g.src->mEvents.size() == 1u && g.Values()[0] == 4.0f); // unflushed batches wait

    EXPECT_TRUE(engine.FlushProducerQueue(first));
    const int64_t second = engine.OpenProducerQueue();
    engine.PostToProducerQueue(ValueEvent(ct_post, 1, 5.0f, 0), second);
    engine.FlushProducerQueue(second);
    EXPECT_TRUE(engine.CloseProducerQueue(abandoned));
    g.f.Run(16);
    // 99 never arrives because its queue was closed without a flush. 4 came in the earlier run,
    // and queue 1's batch and then queue 3's batch follow in flush order.
    EXPECT_EQ(g.Values(), (std::vector<float>{4, 1, 2, 3, 5}));
    // The second run starts at sample 16, so its delta-0 events land at 16.
    EXPECT_EQ(g.src->mEventTimes, (std::vector<long>{0, 16, 16, 16, 16}));
}

TEST(EventBuilder, BuildsOneBatchPerOpenPeriod)
{
    SourceGraph g;
    {
        // A builder that never posts opens no queue.
        CEventBuilder unused;
        unused.SetEngine(&g.f.Engine());
        unused.SetTarget(ct_post, 1);
    }
    EXPECT_EQ(g.f.Stream().GetNumProducerQueues(), 0);
    {
        CEventBuilder b;
        b.SetEngine(&g.f.Engine());
        b.SetTarget(ct_post, 1);
        // Both values go into one batch, since the builder's queue stays open between posts.
        b.SetDelta(0);
        EXPECT_TRUE(b.SetValue(0.5f));
        EXPECT_TRUE(b.SetValue(0.7f));
        EXPECT_TRUE(b.IsOpen());
        g.f.Run(8); // not flushed yet: nothing arrives
        EXPECT_TRUE(g.src->mEvents.empty());
        EXPECT_TRUE(b.Flush());
        EXPECT_FALSE(b.IsOpen());
        // Flushing with no open batch still returns true.
        EXPECT_TRUE(b.Flush()); // a second flush does nothing
        b.SetDelta(3);
        // Opens a second queue, and the destructor at the closing brace commits it.
        b.SetValue(0.9f); // a new batch, committed by the destructor
    }
    // Ids 1 and 2 went to the two batches; the unused builder took none.
    EXPECT_EQ(g.f.Engine().OpenProducerQueue(), 3); // two batches took ids 1 and 2
    Channels out = g.f.Run(8);
    EXPECT_EQ(g.Values(), (std::vector<float>{0.5f, 0.7f, 0.9f}));
    // The run starts after the first 8 samples, so 0.7 holds from delta 0 and 0.9 takes over at
    // sample 3.
    EXPECT_EQ(out[0][2], 0.7f);
    EXPECT_EQ(out[0][3], 0.9f);
}

TEST(EventBuilder, PostFailsWhenItsQueueWasClosedElsewhere)
{
    SourceGraph g;
    CEventBuilder b;
    b.SetEngine(&g.f.Engine());
    b.SetTarget(ct_post, 1);
    // This first post opens queue 1.
    EXPECT_TRUE(b.SetValue(1.0f));
    EXPECT_TRUE(g.f.Engine().CloseProducerQueue(1));
    // The post fails against the queue that was closed elsewhere, but the builder still counts
    // itself open.
    EXPECT_FALSE(b.SetValue(2.0f));
    EXPECT_TRUE(b.IsOpen());
    // Flush still succeeds and ends the open period.
    EXPECT_TRUE(b.Flush());
    EXPECT_TRUE(b.SetValue(3.0f)); // a new queue
    b.Flush();
    g.f.Run(4);
    // Only 3.0 arrives: 1.0 went with the closed queue, and the post of 2.0 failed.
    EXPECT_EQ(g.Values(), std::vector<float>{3.0f});
}

TEST(EventBuilder, SettersWriteTheirTypeAndOnlyTheirFields)
{
    // Every setter runs on a builder whose event holds sentinel values; the fields it does not write
    // must keep them.
    struct Case
    {
        const char* name;
        // Returns the setter's own result, which each case must report as true.
        std::function<bool(CEventBuilder&)> set;
        int type;
        std::function<void(CEvent&)> expectWritten; // applies the setter's writes to the sentinel event
    };
    const Case cases[] = {
        {"Connect", [](CEventBuilder& b) { return b.Connect(6, 10001, 1, 2); }, et_connect,
         [](CEvent& e)
         {
             // Connect puts its first argument into the float mValue as 6.0f and the second into
             // mIntValue.
             e.mValue = 6.0f;
             e.mIntValue = 10001;
             e.mArg1 = 1;
             e.mArg2 = 2;
         }},
        {"AllocateVoice", [](CEventBuilder& b) { return b.AllocateVoice(9, 60); }, et_allocateVoice,
         [](CEvent& e)
         {
             // AllocateVoice writes only the voice id and mIntValue, leaving chain and module as
             // they were.
             e.mVoiceId = 9;
             e.mIntValue = 60;
         }},
        {"SetChainsPerVoice", [](CEventBuilder& b) { return b.SetChainsPerVoice(3); }, et_setChainsPerVoice,
         [](CEvent& e) { e.mIntValue = 3; }},
        {"SetChainEnabled", [](CEventBuilder& b) { return b.SetChainEnabled(); }, et_setChainEnabled,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"SetResource", [](CEventBuilder& b) { return b.SetResource(4); }, et_setResource,
         [](CEvent& e) { e.mIntValue = 4; }},
        {"SetVoiceControl", [](CEventBuilder& b) { return b.SetVoiceControl(); }, et_setVoiceControl,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"SetGate", [](CEventBuilder& b) { return b.SetGate(false); }, et_setGate,
         [](CEvent& e) { e.mIntValue = 0; }},
        {"SetAttack", [](CEventBuilder& b) { return b.SetAttack(15.0f); }, et_setAttack,
         [](CEvent& e) { e.mValue = 15.0f; }},
        {"SetDecay", [](CEventBuilder& b) { return b.SetDecay(16.0f); }, et_setDecay,
         [](CEvent& e) { e.mValue = 16.0f; }},
        {"SetSustain", [](CEventBuilder& b) { return b.SetSustain(0.5f); }, et_setSustain,
         [](CEvent& e) { e.mValue = 0.5f; }},
        {"SetRelease", [](CEventBuilder& b) { return b.SetRelease(35.0f); }, et_setRelease,
         [](CEvent& e) { e.mValue = 35.0f; }},
        {"SetValue", [](CEventBuilder& b) { return b.SetValue(0.25f); }, et_setValue,
         [](CEvent& e) { e.mValue = 0.25f; }},
        {"SetSize", [](CEventBuilder& b) { return b.SetSize(); }, et_setSize,
         [](CEvent& e) { e.mIntValue = 256; }},
        {"SetSlewUpTime", [](CEventBuilder& b) { return b.SetSlewUpTime(5.0f); }, et_setSlewUpTime,
         [](CEvent& e) { e.mValue = 5.0f; }},
        {"SetSlewDownTime", [](CEventBuilder& b) { return b.SetSlewDownTime(6.0f); }, et_setSlewDownTime,
         [](CEvent& e) { e.mValue = 6.0f; }},
        {"SetFilterType", [](CEventBuilder& b) { return b.SetFilterType(2); }, et_setFilterType,
         [](CEvent& e) { e.mIntValue = 2; }},
        {"SetNumerator", [](CEventBuilder& b) { return b.SetNumerator(7); }, et_setNumerator,
         [](CEvent& e) { e.mIntValue = 7; }},
        {"SetDenominator", [](CEventBuilder& b) { return b.SetDenominator(8); }, et_setDenominator,
         [](CEvent& e) { e.mIntValue = 8; }},
        {"SetLFOShape", [](CEventBuilder& b) { return b.SetLFOShape(); }, et_setLFOShape,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"SetUsePolyphony", [](CEventBuilder& b) { return b.SetUsePolyphony(12); }, et_setUsePolyphony,
         [](CEvent& e) { e.mIntValue = 12; }},
        {"SetUpperBound", [](CEventBuilder& b) { return b.SetUpperBound(2.0f); }, et_setUpperBound,
         [](CEvent& e) { e.mValue = 2.0f; }},
        {"SetLowerBound", [](CEventBuilder& b) { return b.SetLowerBound(-2.0f); }, et_setLowerBound,
         [](CEvent& e) { e.mValue = -2.0f; }},
        {"SetRootPitch", [](CEventBuilder& b) { return b.SetRootPitch(0.1f); }, et_setRootPitch,
         [](CEvent& e) { e.mValue = 0.1f; }},
        {"SetReverseMode", [](CEventBuilder& b) { return b.SetReverseMode(true); }, et_setReverseMode,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"SetCompleteMode", [](CEventBuilder& b) { return b.SetCompleteMode(false); }, et_setCompleteMode,
         [](CEvent& e) { e.mIntValue = 0; }},
        {"SetLoopMode", [](CEventBuilder& b) { return b.SetLoopMode(true); }, et_setLoopMode,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"SetLoopBidirectionalMode", [](CEventBuilder& b) { return b.SetLoopBidirectionalMode(true); },
         et_setLoopBidirectionalMode, [](CEvent& e) { e.mIntValue = 1; }},
        {"SetMarker", [](CEventBuilder& b) { return b.SetMarker(0.25f, 3); }, et_setMarker,
         [](CEvent& e)
         {
             // Two fields, unlike most setters, which write one.
             e.mValue = 0.25f;
             e.mIntValue = 3;
         }},
        {"SetComparisonOperator", [](CEventBuilder& b) { return b.SetComparisonOperator(4); },
         et_setComparisonOperator, [](CEvent& e) { e.mIntValue = 4; }},
        {"SetLag", [](CEventBuilder& b) { return b.SetLag(0.9f); }, et_setLag,
         [](CEvent& e) { e.mValue = 0.9f; }},
        {"SetInertiaMode", [](CEventBuilder& b) { return b.SetInertiaMode(1); }, et_setInertiaMode,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"SetSyncMode", [](CEventBuilder& b) { return b.SetSyncMode(2); }, et_setSyncMode,
         [](CEvent& e) { e.mIntValue = 2; }},
        {"SetJumpOnEnable", [](CEventBuilder& b) { return b.SetJumpOnEnable(true); }, et_setJumpOnEnable,
         [](CEvent& e) { e.mIntValue = 1; }},
        {"ClearTable", [](CEventBuilder& b) { return b.ClearTable(); }, et_clearTable, [](CEvent&) {}},
        {"DeleteTablePoint", [](CEventBuilder& b) { return b.DeleteTablePoint(5); }, et_deleteTablePoint,
         [](CEvent& e) { e.mValue = 5.0f; }},
        {"InsertTablePoint", [](CEventBuilder& b) { return b.InsertTablePoint(2, 1, 100.0f, 0.5f, 2.0f); },
         et_insertTablePoint,
         [](CEvent& e)
         {
             // The point index travels as a float in mValue and the next argument in mIntValue.
             // The three floats go to mArg1Float, mArg2Float and mArg3.
             e.mValue = 2.0f;
             e.mIntValue = 1;
             e.mArg1Float = 100.0f;
             e.mArg2Float = 0.5f;
             e.mArg3 = 2.0f;
         }},
        {"SetTablePoint", [](CEventBuilder& b) { return b.SetTablePoint(3, 2, 50.0f, 0.25f, 1.0f); },
         et_setTablePoint,
         [](CEvent& e)
         {
             e.mValue = 3.0f;
             e.mIntValue = 2;
             e.mArg1Float = 50.0f;
             e.mArg2Float = 0.25f;
             e.mArg3 = 1.0f;
         }},
        {"SetTableSustainPoint", [](CEventBuilder& b) { return b.SetTableSustainPoint(4, true); },
         et_setTableSustainPoint,
         [](CEvent& e)
         {
             // The point index as a float, with the flag as 1.
             e.mValue = 4.0f;
             e.mIntValue = 1;
         }},
        {"SetTableTempoSync", [](CEventBuilder& b) { return b.SetTableTempoSync(true); },
         et_setTableTempoSync, [](CEvent& e) { e.mIntValue = 1; }},
        {"Reset", [](CEventBuilder& b) { return b.Reset(); }, et_reset, [](CEvent&) {}},
        {"SetDebugDumpMode", [](CEventBuilder& b) { return b.SetDebugDumpMode(2); }, et_setDebugDumpMode,
         [](CEvent& e) { e.mIntValue = 2; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each setter posts, so each case gets its own engine and builder.
        CAudioEngine engine;
        CEventBuilder b;
        b.SetEngine(&engine);
        // SetTarget replaces the chain type set here, but AllocateVoice below overwrites the voice
        // id with -4.
        b.SetVoiceTarget(-3, 1);
        b.SetTarget(ct_post, 1);
        b.SetDelta(5);
        b.InsertTablePoint(-7, -8, -9.0f, -10.0f, -11.0f); // sentinel values in every value field
        b.AllocateVoice(-4, -8);
        // The event with sentinels, before the setter under test runs.
        CEvent expected = b.GetEvent();
        ASSERT_TRUE(c.set(b));
        expected.mType = c.type;
        c.expectWritten(expected);
        const CEvent& got = b.GetEvent();
        // memcmp compares every byte of the event, so a write to any field outside the expected
        // ones fails the case; DumpEvent prints the event received.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(CEvent)), 0) << CAudioStream::DumpEvent(got);
    }
}

TEST(EventBuilder, TargetOffsetAndValuesCarryOverBetweenPosts)
{
    SourceGraph g;
    CEventBuilder b;
    b.SetEngine(&g.f.Engine());
    b.SetTarget(ct_post, 1);
    // The delta applies to every later post until it is changed.
    b.SetDelta(2);
    b.SetMarker(0.25f, 3);
    b.SetValue(1.0f);
    b.Flush();
    g.f.Run(4);
    // SetMarker and SetValue each posted one event.
    ASSERT_EQ(g.src->mEvents.size(), 2u);
    const CEvent& e = g.src->mEvents[1];
    EXPECT_EQ(e.mType, et_setValue);
    // mIntValue 3 is left over from SetMarker; SetValue writes mValue only.
    EXPECT_EQ(e.mIntValue, 3);
    EXPECT_EQ(e.mValue, 1.0f);
    EXPECT_EQ(e.mDelta, 2);
    EXPECT_EQ(e.mChainType, ct_post);
    EXPECT_EQ(g.src->mEventTimes, (std::vector<long>{2, 2}));

    CEventBuilder v;
    // SetVoiceTarget sets the chain type to ct_voice along with the voice and module ids.
    v.SetVoiceTarget(7, 10002);
    EXPECT_EQ(v.GetEvent().mChainType, ct_voice);
    EXPECT_EQ(v.GetEvent().mVoiceId, 7);
    EXPECT_EQ(v.GetEvent().mModuleId, 10002);
    // With no engine set, a post fails.
    EXPECT_FALSE(v.SetValue(1.0f)); // no engine
}
