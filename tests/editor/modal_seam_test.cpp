// The seam of modal calls: a test presenter answers menus, dialogs and modal loops; without a
// display JUCE's own calls answer "dismissed" instead of crashing.

#include "editor_support.h"

#include "editor/ModalSeam.h"

#include <gtest/gtest.h>

namespace
{
class ScriptedPresenter : public IModalPresenter
{
public:
    // Records what the menu was given instead of showing it, then returns the scripted answer.
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // Walks the menu's top-level items in order, so items holds their texts as they were
        // added.
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.push_back(it.getItem().text.toStdString());
        target = options.getTargetComponent();
        return menuAnswer;
    }
    // The third argument, which would show the dialog through JUCE, is never called; the test
    // checks this with shownByJuce.
    int RunDialog(const juce::String& title, juce::Component& content, const std::function<int()>&) override
    {
        titles.push_back(title.toStdString());
        dialogContent = &content;
        return 1;
    }
    // Each loop answers one more than the last, so the first answers 1.
    int RunModalLoop(juce::Component&) override { return ++loops; }

    // ShowModalMenu returns this value whatever the menu holds.
    int menuAnswer = 3;
    std::vector<std::string> items;
    juce::Component* target = nullptr;
    std::vector<std::string> titles;
    juce::Component* dialogContent = nullptr;
    int loops = 0;
};
} // namespace

TEST(ModalSeam, AnInstalledPresenterAnswersAndTheDefaultComesBackAfterIt)
{
    juce::Component anchor;
    juce::PopupMenu menu;
    menu.addItem(1, "Open...");
    menu.addItem(2, "Save Bank...");
    {
        ScriptedPresenter presenter;
        const ScopedModalPresenter installed(presenter);
        EXPECT_EQ(ShowModalMenu(menu, juce::PopupMenu::Options().withTargetComponent(&anchor)), 3);
        EXPECT_EQ(presenter.items, (std::vector<std::string>{"Open...", "Save Bank..."}));
        EXPECT_EQ(presenter.target, &anchor);
        bool shownByJuce = false;
        EXPECT_EQ(RunModalDialog("Program Name", anchor, [&] { return shownByJuce = true, 1; }), 1);
        EXPECT_FALSE(shownByJuce);
        EXPECT_EQ(presenter.dialogContent, &anchor);
        EXPECT_EQ(RunComponentModalLoop(anchor), 1);
    }
    // With a display JUCE would open a real menu and wait for it, so the default path is checked
    // only without one.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "a display is present: JUCE would really show the menu";
    bool shown = false;
    // Without a presenter and a display, menu, dialog and loop each answer 0, and the dialog's
    // show function never runs.
    EXPECT_EQ(ShowModalMenu(menu, juce::PopupMenu::Options().withTargetComponent(&anchor)), 0);
    EXPECT_EQ(RunModalDialog("About", anchor, [&] { return shown = true, 1; }), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(RunComponentModalLoop(anchor), 0);
}
