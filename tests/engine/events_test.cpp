/*
 * Checks the event record, the event queue and event dumps. It covers CEvent's size and integer
 * conversion, and the queue's sorted insertion with stable order among equal deltas. It also
 * covers the read cursor moved by Peek and Advance, plus DropConsumed and ShiftDeltas. The last
 * tests check the text that CAudioStream::DumpEvent produces. At and Drain use the delta as the
 * sort key and mIntValue as a tag, so the drained pairs show which event was inserted first.
 */
#include "engine/voice/kzf_audiostream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
CEvent At(int delta, int tag)
{
    CEvent e = MakeEvent();
    e.mDelta = delta;
    e.mIntValue = tag;
    return e;
}

// Reads the queue with Peek/Advance and returns (delta, tag) pairs.
std::vector<std::pair<int, int>> Drain(CEventQueue& q)
{
    std::vector<std::pair<int, int>> out;
    CEvent e;
    // Peek fails once the read index reaches the end, which ends the loop; Advance then steps past
    // the event just copied.
    while (q.Peek(e))
    {
        out.emplace_back(e.mDelta, e.mIntValue);
        q.Advance();
    }
    return out;
}
} // namespace

TEST(EventRecord, IsTenWordsWithIntAndFloatArguments)
{
    // Ten 4-byte words: the record must be exactly 40 bytes.
    static_assert(sizeof(CEvent) == 40, "");
    CEvent e = MakeEvent();
    e.mArg1Float = 2.5f;
    EXPECT_EQ(e.mArg1Float, 2.5f);
    e.mValue = 7.9f;
    // GetValueAsInt truncates toward zero, so 7.9 gives 7. It gives 0 for NaN and for values
    // beyond the int range, such as 1e30.
    EXPECT_EQ(e.GetValueAsInt(), 7);
    e.mValue = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(e.GetValueAsInt(), 0);
    e.mValue = 1e30f;
    EXPECT_EQ(e.GetValueAsInt(), 0);
}

TEST(EventQueue, KeepsDeltaOrderAndInsertionOrderAmongEqualDeltas)
{
    struct Case
    {
        std::vector<int> deltas;
        std::vector<std::pair<int, int>> expected; // (delta, insertion index)
    };
    // Worked: deltas 50, 20, 20, 70 drain as 20 (index 1), 20 (index 2), 50 (index 0), 70 (index
    // 3). Negative deltas sort before 0 as plain integers.
    const Case cases[] = {
        {{10, 10, 10}, {{10, 0}, {10, 1}, {10, 2}}},
        {{50, 20, 20, 70}, {{20, 1}, {20, 2}, {50, 0}, {70, 3}}},
        {{5, 3, 5, 1, 3}, {{1, 3}, {3, 1}, {3, 4}, {5, 0}, {5, 2}}},
        {{-4, 0, -4}, {{-4, 0}, {-4, 2}, {0, 1}}},
    };
    for (const Case& c : cases)
    {
        CEventQueue q;
        for (std::size_t i = 0; i < c.deltas.size(); ++i)
            EXPECT_TRUE(q.Insert(At(c.deltas[i], static_cast<int>(i))));
        EXPECT_EQ(Drain(q), c.expected);
    }
}

TEST(EventQueue, InsertGoesAfterConsumedAndWaitingEventsOfEqualDelta)
{
    CEventQueue q;
    q.Insert(At(0, 1));
    q.Insert(At(5, 2));
    q.Advance(); // consumed event with delta 0 stays stored
    q.Insert(At(0, 3));
    q.Insert(At(5, 4));
    // The consumed event is still stored, so the count is four.
    EXPECT_EQ(q.GetCount(), 4);
    // The new delta-0 event is stored after the consumed one, so it is next to read.
    EXPECT_EQ(Drain(q), (std::vector<std::pair<int, int>>{{0, 3}, {5, 2}, {5, 4}}));
}

TEST(EventQueue, PeekAdvanceDropAndShift)
{
    CEventQueue q;
    CEvent e = At(99, 99);
    EXPECT_FALSE(q.Peek(e));
    EXPECT_EQ(e.mDelta, 99); // untouched
    EXPECT_FALSE(q.Advance());
    EXPECT_EQ(q.GetReadIndex(), 0);

    q.Insert(At(64, 1));
    q.Insert(At(100, 2));
    q.Insert(At(10, 3));
    // DropConsumed returns true even when nothing has been read.
    EXPECT_TRUE(q.DropConsumed()); // nothing consumed: nothing removed
    EXPECT_EQ(q.GetCount(), 3);

    EXPECT_TRUE(q.Peek(e));
    EXPECT_EQ(e.mIntValue, 3);
    EXPECT_TRUE(q.Peek(e)); // peek does not move
    EXPECT_EQ(e.mIntValue, 3);
    EXPECT_TRUE(q.Advance());
    // After one Advance, DropConsumed removes the event already read and resets the read index to
    // 0.
    EXPECT_TRUE(q.DropConsumed());
    EXPECT_EQ(q.GetCount(), 2);
    EXPECT_EQ(q.GetReadIndex(), 0);

    q.Insert(At(20, 4));
    q.ShiftDeltas(64); // 20 stays, 64 -> 0, 100 -> 36
    EXPECT_EQ(Drain(q), (std::vector<std::pair<int, int>>{{20, 4}, {0, 1}, {36, 2}}));
    EXPECT_FALSE(q.Peek(e)); // all consumed
    EXPECT_FALSE(q.Advance());
    // After the queue is drained, the read index equals the count, 3.
    EXPECT_EQ(q.GetReadIndex(), 3);
}

TEST(EventDump, NamesTypesAndChains)
{
    struct Case
    {
        int type;
        int chain;
        float value;
        const char* expected;
    };
    // Unnamed types such as 45, -1 and some real ones print [?]. Chain -1 prints ct_?, chain 7
    // prints ct_dynamic + 2, and ct_voice prints an empty name.
    const Case cases[] = {
        {et_setValue, ct_post, 0.5f, "[delta:12] Event et_setValue (3, 0.500000) to ct_post, 10016\n"},
        {et_setChainsPerVoice, ct_pre, 0.0f, "[delta:12] Event [?] (3, 0.000000) to ct_pre, 10016\n"},
        {et_setJumpOnEnable, 7, 0.0f, "[delta:12] Event [?] (3, 0.000000) to ct_dynamic + 2, 10016\n"},
        {et_setTableTempoSync, ct_voice, 0.0f, "[delta:12] Event [?] (3, 0.000000) to , 10016\n"},
        {et_reset, ct_null, 0.0f, "[delta:12] Event et_reset (3, 0.000000) to ct_null, 10016\n"},
        {et_setDebugDumpMode, ct_allDynamic, 0.0f,
         "[delta:12] Event et_setDebugDumpMode (3, 0.000000) to ct_allDynamic, 10016\n"},
        {et_setSyncMode, -1, 0.0f, "[delta:12] Event et_setSyncMode (3, 0.000000) to ct_?, 10016\n"},
        {45, ct_pre, 0.0f, "[delta:12] Event [?] (3, 0.000000) to ct_pre, 10016\n"},
        {-1, ct_pre, 0.0f, "[delta:12] Event [?] (3, 0.000000) to ct_pre, 10016\n"},
    };
    for (const Case& c : cases)
    {
        CEvent e = MakeEvent();
        e.mDelta = 12;
        e.mType = c.type;
        e.mChainType = c.chain;
        e.mModuleId = 10016;
        e.mIntValue = 3;
        e.mValue = c.value;
        EXPECT_EQ(CAudioStream::DumpEvent(e), c.expected);
    }
}

TEST(EventDump, ConnectNamesSourceAndDestination)
{
    CEvent e = MakeEvent();
    e.mType = et_connect;
    e.mDelta = 0;
    e.mValue = 6.0f; // source chain: dynamic chain 1
    e.mIntValue = 10001;
    e.mArg1 = 1;
    e.mChainType = ct_post;
    e.mModuleId = 10002;
    e.mArg2 = 0;
    // The source comes from mValue, mIntValue and mArg1, and the destination from mChainType,
    // mModuleId and mArg2.
    EXPECT_EQ(CAudioStream::DumpEvent(e),
              "[delta:0] Event et_connect :: ct_dynamic + 1, 10001, 1, -> ct_post, 10002, 0\n");
}

TEST(EventDump, LongLineIsCutTo127Characters)
{
    // Every field holds a ten-digit magnitude, so the full text would run past the limit, and the
    // dump must be cut to exactly 127 characters.
    CEvent e = MakeEvent();
    e.mType = et_connect;
    e.mValue = 2e9f;
    e.mChainType = 2000000000;
    e.mIntValue = -2000000000;
    e.mArg1 = -2000000000;
    e.mArg2 = -2000000000;
    e.mModuleId = -2000000000;
    e.mDelta = -2000000000;
    const std::string text = CAudioStream::DumpEvent(e);
    EXPECT_EQ(text.size(), 127u);
}
