/*
 * Tests CMidiLearnMap, which pairs MIDI controller numbers with parameter indices. Once it has a
 * parameter manager, it forwards each controller value to every parameter learned to that
 * controller.
 */
#include "core_fixtures.h"

#include "core/MidiLearnMap.h"

#include <gtest/gtest.h>

TEST(MidiLearnMap, AssignmentsKeepOneControllerPerParameter)
{
    CMidiLearnMap map;
    EXPECT_TRUE(map.Assign(7, 3));
    // Assigning the same pair again returns false. Giving parameter 3 a new controller replaces
    // the old one instead of adding a pair.
    EXPECT_FALSE(map.Assign(7, 3));
    EXPECT_TRUE(map.Assign(10, 3));
    EXPECT_EQ(map.GetPairCount(), 1);
    EXPECT_EQ(map.GetController(3), 10);
    EXPECT_EQ(map.GetController(4), -1);
    EXPECT_TRUE(map.Assign(10, 5));
    int controller = 0, parameter = 0;
    // GetPair takes a zero-based pair index, so index 1 is the second pair here and index 2 is
    // past the end.
    ASSERT_TRUE(map.GetPair(1, controller, parameter));
    EXPECT_EQ(controller, 10);
    EXPECT_EQ(parameter, 5);
    EXPECT_FALSE(map.GetPair(2, controller, parameter));
    EXPECT_TRUE(map.RemoveParameter(3));
    EXPECT_FALSE(map.RemoveParameter(3));
    map.Clear();
    EXPECT_EQ(map.GetPairCount(), 0);
}

TEST(MidiLearnMap, ControllerDrivesEveryParameterLearnedToIt)
{
    BankFixture f;
    CMidiLearnMap map;
    map.SetParameterManager(&f.table);
    map.Assign(7, 3);
    map.Assign(7, 5);
    map.Assign(8, 0);
    f.recorder.changes.clear();

    // The first argument reaches the listener as the change position. Controller 7 drives
    // parameters 3 and 5 in that order, and a controller with nothing learned changes nothing.
    map.DispatchController(32, 7, 0.75f);
    ASSERT_EQ(f.recorder.changes.size(), 2u);
    EXPECT_EQ(f.recorder.changes[0].index, 3);
    EXPECT_EQ(f.recorder.changes[1].index, 5);
    EXPECT_EQ(f.recorder.changes[0].position, 32);
    EXPECT_EQ(f.table.GetValue(3), 0.75f);
    EXPECT_EQ(f.table.GetValue(5), 0.75f);

    map.DispatchController(0, 9, 0.1f);
    EXPECT_EQ(f.recorder.changes.size(), 2u);
}
