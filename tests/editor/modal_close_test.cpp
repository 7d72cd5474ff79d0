// Closing the editor while one of its menus, the About box or a dialog is open: audio never waits for
// it, and nothing is used after it (or the core) is freed. The modal seam runs each menu and dialog,
// and the host closes the editor from inside it, as a host's window does while the popup is up.

#include "widget_support.h"

#include "core/VLTCore.h"
#include "editor/VLTControls.h"
#include "editor/VLTEditor.h"
#include "effect/PluginFilter.h"
#include "support/idle_processor.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

using namespace widgettest;

namespace
{
/** What is open when the host closes the editor, and the click that opens it. */
enum class EOpen
{
    fileMenu,
    optionsMenu,
    programMenu,
    storeToMenu,
    aboutBox,          ///< Options menu, "About..."
    programNameDialog, ///< the program name widget in modal-dialog mode
};

/** How long a test waits for what normally takes milliseconds before it reports a stall. */
constexpr auto kStallDeadline = std::chrono::seconds(10);

/** Ends the test program with a message when it is still alive after its deadline: a wait that never
    ends (a thread stuck inside the core) fails instead of hanging until ctest gives up. Made before
    what it guards, so that it outlives it. */
class StallWatchdog
{
public:
    StallWatchdog(const char* what, std::chrono::seconds deadline)
        : thread(
              [this, what, deadline]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!finished.wait_for(lock, deadline, [this] { return done; }))
                  {
                      std::fprintf(stderr,
                                   "FAILED: %s: not done after %d s: a close or a block never ended\n", what,
                                   static_cast<int>(deadline.count()));
                      std::abort();
                  }
              })
    {
    }
    ~StallWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

/** Blocks processed one after another on a thread of their own, as a host's audio thread does
    (under the callback lock); remembers the longest one, lock wait included. */
class AudioThread
{
public:
    explicit AudioThread(CVLTCore& core) : thread([this, &core] { Run(core); }) {}
    ~AudioThread() { Stop(); }
    void Stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    double LongestBlockMs() const { return longestMicroseconds.load() / 1000.0; }
    int Blocks() const { return blocks.load(); }
    /** Waits until count blocks are done; false when the deadline passes first. */
    bool WaitForBlocks(int count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kStallDeadline;
        while (blocks.load() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    void Run(CVLTCore& core)
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        while (running)
        {
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();
            {
                const juce::ScopedLock lock(core.getCallbackLock());
                core.processBlock(buffer, midi);
            }
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            if (took > longestMicroseconds)
                longestMicroseconds = took;
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    std::atomic<bool> running{true};
    std::atomic<long long> longestMicroseconds{0};
    std::atomic<int> blocks{0};
    std::thread thread;
};

/** The product's core and editor in a private home; menus and dialogs answered by a presenter that
    closes the editor (and, when asked, deletes the core too, as a host closing the plug-in does). */
struct ModalCloseRig
{
    TemporaryHome home;
    std::unique_ptr<CVLTCore> core = std::make_unique<CVLTCore>(EffectCoreOptions());
    CVLTEditor* editor = nullptr;
    AnsweringPresenter presenter;
    ScopedModalPresenter scoped{presenter};
    bool deleteCoreToo = false;
    int closes = 0;

    ModalCloseRig()
    {
        core->prepareToPlay(48000.0, 256);
        editor = dynamic_cast<CVLTEditor*>(core->createEditorIfNeeded());
        presenter.duringMenu = [this] { Close(); };
        presenter.dialog = [this](juce::Component&)
        {
            Close();
            return 1;
        };
    }
    ~ModalCloseRig()
    {
        Close();
        gModalPopupDialogs = false;
    }
    /** What JUCE's wrappers do: JUCE's own editorBeingDeleted, then delete the editor. */
    void Close()
    {
        if (editor != nullptr)
        {
            ++closes;
            juce::AudioProcessor& base = *core;
            base.editorBeingDeleted(editor);
            delete editor;
            editor = nullptr;
        }
        if (deleteCoreToo)
            core.reset();
    }
    /** Clicks what opens open; the editor is closed from inside the menu or dialog. */
    void Open(EOpen open)
    {
        auto click = [this](int widgetId)
        {
            CVLTWidget* widget = editor->GetRegistry().Find(widgetId);
            ASSERT_NE(widget, nullptr) << widgetId;
            // Nothing of the widget is touched afterwards: it went with the editor.
            widget->mouseDown(Mouse(*widget, 2, 2));
        };
        switch (open)
        {
            case EOpen::fileMenu:
                presenter.menuAnswer = 3; // "Open...", never sent: the editor is gone
                return click(cmd_fileMenu);
            case EOpen::optionsMenu:
                presenter.menuAnswer = 1;
                return click(cmd_optionsMenu);
            case EOpen::programMenu:
                presenter.menuAnswer = 2;
                return click(cmd_programMenu);
            case EOpen::storeToMenu:
                presenter.menuAnswer = 3;
                return click(cmd_storeTo);
            case EOpen::aboutBox:
                presenter.duringMenu = nullptr;
                presenter.menuAnswer = 4;
                return click(cmd_optionsMenu);
            case EOpen::programNameDialog:
            {
                gModalPopupDialogs = true;
                CVLTWidget* name = editor->GetRegistry().Find(wid_programName);
                ASSERT_NE(name, nullptr);
                name->mouseUp(Mouse(*name, 2, 2));
                return;
            }
        }
    }
};

const struct
{
    const char* what;
    EOpen open;
} kOpenWhenClosed[] = {
    {"File menu", EOpen::fileMenu},       {"Options menu", EOpen::optionsMenu},
    {"program menu", EOpen::programMenu}, {"Store To menu", EOpen::storeToMenu},
    {"About box", EOpen::aboutBox},       {"program name dialog", EOpen::programNameDialog},
};
} // namespace

TEST(ClosingDuringModal, AudioGoesOnWhileTheHostClosesTheEditorFromInsideAMenuOrDialog)
{
    for (const auto& c : kOpenWhenClosed)
    {
        SCOPED_TRACE(c.what);
        // Beyond the two waits below: a close that never returns, or an audio thread that never
        // ends, stops the program here.
        const StallWatchdog watchdog(c.what, 3 * kStallDeadline);
        ModalCloseRig rig;
        ASSERT_NE(rig.editor, nullptr);
        AudioThread audio(*rig.core);
        ASSERT_TRUE(audio.WaitForBlocks(3)) << "the audio thread stalled before the editor opened " << c.what
                                            << ": " << audio.Blocks() << " blocks";
        rig.Open(c.open);
        EXPECT_EQ(rig.closes, 1) << "the editor was closed from inside";
        const int blocksAtClose = audio.Blocks();
        ASSERT_TRUE(audio.WaitForBlocks(blocksAtClose + 3))
            << "the audio thread stalled after the editor closed: " << audio.Blocks() - blocksAtClose
            << " blocks since";
        audio.Stop();
        // A use of the editor held across the modal loop would make the close wait for it, with the
        // callback lock held and the audio thread waiting on it. A generous bound: a loaded machine
        // stays far below.
        EXPECT_LT(audio.LongestBlockMs(), 100.0);
        EXPECT_EQ(rig.core->getEditorUseCount(), 0);
        const ScopedEditorUse use(*rig.core);
        EXPECT_EQ(use.getEditor(), nullptr);
    }
}

TEST(ClosingDuringModal, AHostClosingThePlugInFromInsideAMenuOrDialogLeavesNothingToTouchAfterIt)
{
    // The core and the editor are both freed while the menu or dialog runs; under AddressSanitizer
    // any use of either afterwards fails this test.
    for (const auto& c : kOpenWhenClosed)
    {
        SCOPED_TRACE(c.what);
        ModalCloseRig rig;
        ASSERT_NE(rig.editor, nullptr);
        rig.deleteCoreToo = true;
        rig.Open(c.open);
        EXPECT_EQ(rig.core, nullptr);
    }
}

TEST(ClosingDuringModal, MenusReadTheCoresInterfacesAgainAfterTheyClose)
{
    // The core goes away (and releases the editor) while a menu is open: the choice reaches nothing.
    struct Processor : IdleProcessor, RecordingCore
    {
    };
    const struct
    {
        const char* what;
        int command;
        int item;
    } cases[] = {
        {"File menu, Open...", cmd_fileMenu, 3},
        {"Options menu, Start MIDI Learn", cmd_optionsMenu, 1},
        {"program menu, program 2", cmd_programMenu, 2},
        {"Store To menu, slot 3", cmd_storeTo, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Processor processor;
        AnsweringPresenter presenter;
        const ScopedModalPresenter scoped(presenter);
        CVLTEditorBase editor(processor);
        presenter.menuAnswer = c.item;
        presenter.duringMenu = [&editor] { editor.ReleaseCore(); };
        EXPECT_TRUE(editor.HandleCommand(c.command, 0));
        EXPECT_EQ(presenter.menusShown, 1);
        EXPECT_TRUE(processor.log.empty()) << processor.log.front();
    }

    // The combo's menu, likewise: no value and no gesture end after the core is gone.
    Processor processor;
    processor.valueNames[4] = {"One", "Two", "Three"};
    AnsweringPresenter presenter;
    const ScopedModalPresenter scoped(presenter);
    CVLTEditorBase editor(processor, CVLTEditorBase::frame_rootOnly);
    CVLTWidget* combo = editor.CreateWidget(wid_root, wt_combo, 20004, 4, 0, 0, 67, 16, true);
    presenter.menuAnswer = 3;
    presenter.duringMenu = [&] { editor.ReleaseCore(); };
    processor.log.clear();
    combo->mouseDown(Mouse(*combo, 2, 2));
    EXPECT_EQ(processor.log, (std::vector<std::string>{"learn 4", "begin 4"}));
}
