/*
 * Tests the processor base's default display answers, its counting of editor uses, and its suspend
 * guard, through a small processor that builds a test editor. The test editor reports its own
 * deletion to the processor from its destructor and can record how many uses were still running at
 * that moment. The processor passes each sleep it takes while waiting for uses to a callback.
 * Together these let a test hold a use open on another thread and check that deleting the editor
 * blocks until the use ends, and that a later use sees no editor.
 */
#include "core/VLTAudioProcessor.h"
#include "support/idle_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace
{
class TestProcessor;

// Editor whose destructor tells its owner it is going while the derived object is still intact, so
// any wait for running uses happens before the editor's memory goes.
class TestEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kAlive = 0x5eed;

    explicit TestEditor(CVLTAudioProcessor& p) : juce::AudioProcessorEditor(p), owner(p) {}
    ~TestEditor() override
    {
        owner.editorBeingDeleted(this);
        // This is read after editorBeingDeleted returns, so any count above zero means the wait
        // ended while a use still ran.
        if (usesAtDeletion != nullptr)
            *usesAtDeletion = owner.getEditorUseCount();
    }

    /** Where the destructor writes the uses still running when the editor is given up. */
    int* usesAtDeletion = nullptr;
    /** kAlive while the editor lives. */
    int alive = kAlive;

private:
    CVLTAudioProcessor& owner;
};

class TestProcessor : public IdleProcessorOf<CVLTAudioProcessor>
{
public:
    const juce::String getName() const override { return "Test"; }
    bool acceptsMidi() const override { return true; }
    bool hasEditor() const override { return true; }

    /** Told of every sleep of editorBeingDeleted. */
    std::function<void(int)> onDeletionSleep;

protected:
    juce::AudioProcessorEditor* createCoreEditor() override { return new TestEditor(*this); }
    // The processor calls this hook with its running count of sleeps while editorBeingDeleted
    // waits. Forwarding the count lets a test keep its use open until a chosen number of sleeps
    // has passed.
    void editorDeletionSlept(int sleeps) override
    {
        if (onDeletionSleep)
            onDeletionSleep(sleeps);
    }
};

// Elapsed time on the monotonic clock, in fractional milliseconds, so the wait bounds are not
// skewed by wall-clock changes.
double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(VLTAudioProcessor, DisplayOperationsHaveHarmlessDefaults)
{
    TestProcessor p;
    EXPECT_EQ(p.getParameterDisplayMinimum(0), 0.0f);
    EXPECT_EQ(p.getParameterDisplayMaximum(0), 1.0f);
    EXPECT_EQ(p.getParameterDefaultDisplayValue(0), 0.0f);
    EXPECT_EQ(p.getParameterDisplayValue(0), 0.0f);
    EXPECT_TRUE(p.getParameterUnits(0).isEmpty());
    EXPECT_TRUE(p.getParameterValueText(0, 0).isEmpty());
    char curve[32] = "untouched";
    p.getParameterCurveName(0, curve);
    EXPECT_STREQ(curve, "untouched");
    p.setParameterDisplayValue(0, 0.5f);
}

// A use taken with no deletion under way sees the live editor and gives back its count at scope
// end. Deleting a different editor object leaves the active one in place. Once the real editor is
// destroyed, a new use sees null.
TEST(VLTAudioProcessor, EditorDeletionWithoutUsersForgetsTheEditorAtOnce)
{
    TestProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    {
        ScopedEditorUse use(p);
        EXPECT_EQ(use.getEditor(), editor.get());
        EXPECT_EQ(p.getEditorUseCount(), 1);
    }
    EXPECT_EQ(p.getEditorUseCount(), 0);

    // Another editor's deletion leaves the active one in place.
    TestEditor other(p);
    p.editorBeingDeleted(&other);
    EXPECT_EQ(p.getEditorInUse(), editor.get());

    // Destroying the editor runs TestEditor's destructor, which reports the deletion to the
    // processor.
    editor.reset();
    ScopedEditorUse later(p);
    EXPECT_EQ(later.getEditor(), nullptr);
}

TEST(VLTAudioProcessor, EditorDeletionWaitsForARunningUse)
{
    TestProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    // The use is begun without the scoped wrapper, so a different thread can end it.
    p.beginEditorUse();
    // Timed from before the user starts: a loaded machine may hold this thread back after it.
    const auto start = std::chrono::steady_clock::now();
    std::thread user(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            p.endEditorUse();
        });
    // This blocks until the user thread calls endEditorUse about 20 ms later. The bounds below
    // allow 15 ms for timer granularity and up to 250 ms for a loaded machine.
    p.editorBeingDeleted(editor.get());
    const double waited = MillisecondsSince(start);
    user.join();
    EXPECT_GE(waited, 15.0) << "returned before the use ended";
    EXPECT_LT(waited, 250.0) << "kept waiting after the use ended";
    {
        ScopedEditorUse later(p);
        EXPECT_EQ(later.getEditor(), nullptr);
    }
    editor.reset();
}

TEST(VLTAudioProcessor, EditorDeletionWaitsForAUseLongerThanHalfASecondBeforeTheEditorGoes)
{
    // Past the 99 sleeps of 5 ms after which the deletion used to give up waiting.
    constexpr int kSleepsHeld = 120;
    TestProcessor p;
    auto* editor = dynamic_cast<TestEditor*>(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    int usesAtDeletion = -1;
    editor->usesAtDeletion = &usesAtDeletion;
    // The latest sleep count from editorBeingDeleted, which the user thread reads to decide when
    // to let go.
    std::atomic<int> sleeps{0};
    p.onDeletionSleep = [&](int n) { sleeps = n; };
    std::atomic<bool> inUse{false}, deleted{false};
    int seen = 0;
    std::thread user(
        [&]
        {
            const ScopedEditorUse use(p);
            inUse = true;
            // Held until the deletion has slept kSleepsHeld times, or has returned without waiting
            // for it; then the editor is read, freed memory if it went.
            while (sleeps.load() < kSleepsHeld && !deleted.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The editor is read through the use. Comparing this value with kAlive below shows
            // whether the editor was still alive when the use ended.
            seen = static_cast<TestEditor*>(use.getEditor())->alive;
        });
    // The deletion must start only after the use is held; otherwise it could finish without having
    // anything to wait for.
    while (!inUse.load())
        std::this_thread::yield();
    delete editor; // its destructor waits for the use
    deleted = true;
    user.join();
    EXPECT_EQ(usesAtDeletion, 0) << "the editor went while a use ran";
    EXPECT_GE(sleeps.load(), kSleepsHeld);
    EXPECT_EQ(seen, TestEditor::kAlive);
    const ScopedEditorUse later(p);
    EXPECT_EQ(later.getEditor(), nullptr);
}

// Suspension ends when the guard is destroyed, both on normal scope exit and during stack
// unwinding from a throw.
TEST(ScopedSuspendProcessing, ResumesWhenItsScopeEndsAlsoThroughAnException)
{
    TestProcessor processor;
    {
        const ScopedSuspendProcessing suspended(processor);
        EXPECT_TRUE(processor.isSuspended());
    }
    EXPECT_FALSE(processor.isSuspended());
    try
    {
        const ScopedSuspendProcessing suspended(processor);
        throw std::runtime_error("a load that fails half way");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_FALSE(processor.isSuspended());
}
