// The file dialogs and message boxes the product shows, drawn off-screen in the product's look:
// JUCE's file browser for Open, Save Bank and Save Program, its "File already exists" and
// "New Folder" boxes, and the product's own message boxes. Every visible text reads at WCAG AA
// contrast (4.5:1) on what lies behind it, and an alert's icon lies whole inside its box, clear of
// its text and buttons. The renders go to build/tests/editor-renders/dialog-*.png.

#include "editor_support.h"

#include "core/LanguageStrings.h"
#include "core/MessageBox.h"
#include "editor/VLTLookAndFeel.h"
#include "support/headless_display.h"
#include "support/temporary_home.h"
#include "support/text_contrast.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kMinimumContrast = 4.5;

/** The product's look as the cores install it: JUCE's default look-and-feel while it lives. */
struct ProductLook
{
    ProductLook() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~ProductLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    CVLTLookAndFeel look;
};

/** A label that draws nothing (AlertWindow's copy of its text for screen readers). */
bool DrawsNothing(const juce::Component& c)
{
    auto* label = dynamic_cast<const juce::Label*>(&c);
    return label != nullptr && label->findColour(juce::Label::textColourId).isTransparent() &&
           label->findColour(juce::Label::backgroundColourId).isTransparent();
}

/** The deepest visible component under p (in parent's coordinates) that draws something. */
juce::Component& DeepestAt(juce::Component& parent, juce::Point<int> p)
{
    for (int i = parent.getNumChildComponents(); --i >= 0;)
    {
        auto* child = parent.getChildComponent(i);
        if (child->isVisible() && !DrawsNothing(*child) && child->getBounds().contains(p))
            return DeepestAt(*child, p - child->getPosition());
    }
    return parent;
}

std::string ClassName(const juce::Component& c)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    const std::string result = status == 0 ? name : typeid(c).name();
    std::free(name);
    return result;
}

/** A component as a failure message names it: its class and the text it shows, if any. */
std::string Describe(const juce::Component& c)
{
    juce::String text;
    if (auto* label = dynamic_cast<const juce::Label*>(&c))
        text = label->getText();
    else if (auto* button = dynamic_cast<const juce::Button*>(&c))
        text = button->getButtonText();
    else if (auto* editor = dynamic_cast<const juce::TextEditor*>(&c))
        text = editor->getText();
    return ClassName(c) + (text.isNotEmpty() ? " \"" + text.toStdString() + "\"" : std::string());
}

/** Each component's worst glyph reads at kMinimumContrast or better on an opaque background. */
void ExpectReadable(juce::Component& root, const TextRender& render)
{
    std::map<std::string, const DrawnGlyph*> worst;
    for (const DrawnGlyph& glyph : render.glyphs)
    {
        const DrawnGlyph*& w = worst[Describe(DeepestAt(root, glyph.bounds.getCentre()))];
        if (w == nullptr || Contrast(glyph.ink, glyph.behind) < Contrast(w->ink, w->behind))
            w = &glyph;
    }
    for (const auto& [where, glyph] : worst)
    {
        EXPECT_TRUE(glyph->behind.isOpaque()) << where << " at " << glyph->bounds.toString();
        EXPECT_GE(Contrast(glyph->ink, glyph->behind), kMinimumContrast)
            << where << " at " << glyph->bounds.toString() << ": " << glyph->ink.toDisplayString(false)
            << " on " << glyph->behind.toDisplayString(false);
    }
}

/** Every visible label, button and text editor that shows a text has glyphs recorded inside it, so
    that ExpectReadable saw it. */
void ExpectEveryTextSeen(juce::Component& root, juce::Component& parent, const TextRender& render)
{
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible() || DrawsNothing(*child))
            continue;
        bool showsText = false;
        if (auto* label = dynamic_cast<juce::Label*>(child))
            showsText = label->getText().isNotEmpty();
        else if (auto* button = dynamic_cast<juce::TextButton*>(child))
            showsText = button->getButtonText().isNotEmpty();
        else if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            showsText = editor->getText().isNotEmpty();
        const auto area =
            root.getLocalArea(child, child->getLocalBounds()).getIntersection(root.getLocalBounds());
        if (showsText && !area.isEmpty())
        {
            int inside = 0;
            for (const DrawnGlyph& glyph : render.glyphs)
                inside += area.contains(glyph.bounds.getCentre()) ? 1 : 0;
            EXPECT_GT(inside, 0) << Describe(*child) << " at " << area.toString() << " shows no text";
        }
        ExpectEveryTextSeen(root, *child, render);
    }
}

/** A folder of program and bank files, with a folder in it and a file the dialogs' filter hides, in
    a private home. */
class ProgramFolder
{
public:
    ProgramFolder()
    {
        folder.createDirectory();
        folder.getChildFile("Live sets").createDirectory();
        for (const char* name : {"Bank.xml", "Chorus wide.xml", "Slow shimmer.xml"})
            folder.getChildFile(name).replaceWithText("<QuorvaneBank/>");
        folder.getChildFile("notes.txt").replaceWithText("hidden by the filter");
    }

    TemporaryHome home;
    juce::File folder = home.folder.getChildFile("Programs");
    static constexpr int kShown = 4;
};

/** JUCE's file browser dialog as FileChooser makes it (useOSNativeDialogBox false), in a parent of a
    screen's size instead of on the desktop, with its folder listed. */
struct FileDialog
{
    FileDialog(const juce::String& title, const juce::File& start, bool save)
        : browser(save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting
                       : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                  start, &filter, nullptr),
          box(title, {}, browser, save, browser.findColour(juce::AlertWindow::backgroundColourId), &screen)
    {
        screen.setSize(1024, 768);
        box.centreWithDefaultSize(nullptr);
    }

    /** Lets the browser's thread list the folder and the list show it. */
    bool WaitForRows(int rows)
    {
        auto* list = dynamic_cast<juce::ListBox*>(browser.getDisplayComponent());
        for (int tries = 0; list != nullptr && tries < 250; ++tries)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            if (list->getModel()->getNumRows() == rows)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
                return true;
            }
        }
        return false;
    }

    juce::Component screen;
    juce::WildcardFileFilter filter{"*.xml", "*", "files"};
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;
};

/** The texts of the product's error messages as the core sends them to the message box seam. */
class RecordingPresenter : public IMessageBoxPresenter
{
public:
    RecordingPresenter() { previous = SetMessageBoxPresenter(this); }
    ~RecordingPresenter() override { SetMessageBoxPresenter(previous); }
    void ShowMessage(const juce::String& title, const juce::String& text) override
    {
        titles.add(title);
        texts.add(text);
    }
    juce::StringArray titles;
    juce::StringArray texts;

private:
    IMessageBoxPresenter* previous = nullptr;
};

/** The icon of an alert box: where its own drawing (without texts and children) differs from its
    background inside its one-pixel outline. Empty when it has none. */
juce::Rectangle<int> IconBounds(juce::AlertWindow& alert)
{
    std::vector<juce::Component*> hidden;
    for (auto* child : alert.getChildren())
        if (child->isVisible())
        {
            hidden.push_back(child);
            child->setVisible(false);
        }
    const TextRender bare = RenderRecordingText(alert, false);
    for (auto* child : hidden)
        child->setVisible(true);
    const juce::Colour background = alert.findColour(juce::AlertWindow::backgroundColourId);
    juce::Rectangle<int> icon;
    for (int y = 1; y < alert.getHeight() - 1; ++y)
        for (int x = 1; x < alert.getWidth() - 1; ++x)
            if (bare.image.getPixelAt(x, y) != background)
                icon = icon.getUnion({x, y, 1, 1});
    return icon;
}

/** The icon lies whole inside the box (clear of its outline) and touches neither the box's own
    texts nor its buttons and text boxes. */
void ExpectIconWholeAndApart(juce::AlertWindow& alert, const TextRender& render, bool hasIcon)
{
    const juce::Rectangle<int> icon = IconBounds(alert);
    if (!hasIcon)
    {
        EXPECT_TRUE(icon.isEmpty()) << icon.toString();
        return;
    }
    EXPECT_GE(icon.getWidth(), 32) << icon.toString();
    EXPECT_GE(icon.getHeight(), 32) << icon.toString();
    EXPECT_GT(icon.getX(), 1) << icon.toString();
    EXPECT_GT(icon.getY(), 1) << icon.toString();
    EXPECT_LT(icon.getRight(), alert.getWidth() - 1) << icon.toString();
    EXPECT_LT(icon.getBottom(), alert.getHeight() - 1) << icon.toString();
    std::vector<juce::Rectangle<int>> covered;
    for (const DrawnGlyph& glyph : render.glyphs)
        if (icon.intersects(glyph.bounds))
            covered.push_back(glyph.bounds);
    EXPECT_TRUE(covered.empty()) << "icon " << icon.toString() << " over " << covered.size()
                                 << " glyphs of the text, the first at " << covered.front().toString();
    for (auto* child : alert.getChildren())
        if (child->isVisible() && !DrawsNothing(*child))
            EXPECT_FALSE(icon.intersects(child->getBounds()))
                << "icon " << icon.toString() << " under " << Describe(*child) << " at "
                << child->getBounds().toString();
}
} // namespace

// Open, Save Bank and Save Program: title, file list (names, sizes and dates, the selected row),
// path box, file name box and its label, buttons (a disabled Open among them). JUCE's colours drew the
// titles black on the dark grey (1.7:1), the sizes and dates of a selected row grey on its blue
// (4.4:1) and a disabled button's text at half white (4.4:1).
TEST(DialogLook, FileDialogTextsReadOnWhatIsBehindThem)
{
    ProductLook look;
    ProgramFolder files;
    struct Case
    {
        const char* render;
        int title;
        juce::File start;
        bool save;
        juce::File selected;
    };
    const Case cases[] = {
        {"dialog-open", 10028, files.folder, false, {}},
        {"dialog-save-bank", 10030, files.folder.getChildFile("Bank.xml"), true,
         files.folder.getChildFile("Bank.xml")},
        {"dialog-save-program", 10029, files.folder.getChildFile("Warm pad.xml"), true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.render);
        ASSERT_NE(GetLanguageString(c.title), nullptr);
        FileDialog dialog(juce::String::fromUTF8(GetLanguageString(c.title)), c.start, c.save);
        ASSERT_TRUE(dialog.WaitForRows(ProgramFolder::kShown));
        if (c.selected != juce::File())
            dialog.browser.getDisplayComponent()->setSelectedFile(c.selected);
        ASSERT_EQ(dialog.box.getWidth(), 600);
        ASSERT_EQ(dialog.box.getHeight(), 500);

        const TextRender render = RenderRecordingText(dialog.box);
        SaveRender(render.image, c.render);
        ExpectEveryTextSeen(dialog.box, dialog.box, render);
        ExpectReadable(dialog.box, render);

        // The title, which the dialog draws itself above the browser, was seen too.
        const int browserTop =
            dialog.box.getLocalArea(&dialog.browser, dialog.browser.getLocalBounds()).getY();
        int titleGlyphs = 0;
        for (const DrawnGlyph& glyph : render.glyphs)
            titleGlyphs += glyph.bounds.getBottom() <= browserTop ? 1 : 0;
        EXPECT_EQ(titleGlyphs,
                  juce::String::fromUTF8(GetLanguageString(c.title)).removeCharacters(" ").length());
    }
}

// The file browser's boxes and the product's message boxes: texts readable, the warning icon whole
// and beside the text, where JUCE's look drew it cut off at the top left and under the text.
TEST(DialogLook, AlertBoxesShowTheirIconWholeBesideReadableText)
{
    ProductLook look;
    HeadlessDisplay display;
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const juce::String path =
        "/home/someone/Documents/Tralvek/Quorvane/Banks/Chorus and ensemble favourites.xml";

    struct Box
    {
        std::string render;
        juce::String title;
        juce::String text;
        juce::StringArray buttons;
        juce::MessageBoxIconType icon;
        bool textBox;
    };
    std::vector<Box> boxes = {
        {"dialog-overwrite",
         "File already exists",
         "There's already a file called: " + path + "\n\nAre you sure you want to overwrite it?",
         {"Overwrite", "Cancel"},
         juce::MessageBoxIconType::WarningIcon,
         false},
        {"dialog-new-folder",
         "New Folder",
         "Please enter the name for the folder",
         {"Create Folder", "Cancel"},
         juce::MessageBoxIconType::NoIcon,
         true},
        {"dialog-folder-not-created",
         "New Folder",
         "Couldn't create the folder!",
         {"OK"},
         juce::MessageBoxIconType::WarningIcon,
         false},
    };
    {
        // The product's errors, as the core words them (a path where the text takes one).
        RecordingPresenter presenter;
        for (int id = sid_couldNotInitialise; id <= sid_fileNotWritten; ++id)
            if (id != sid_initialProgramName)
                ShowMessageWithDetail(id, path.toRawUTF8());
        ASSERT_EQ(presenter.texts.size(), 8);
        for (int i = 0; i < presenter.texts.size(); ++i)
            boxes.push_back({"dialog-message-" + std::to_string(i),
                             presenter.titles[i],
                             presenter.texts[i],
                             {"OK"},
                             juce::MessageBoxIconType::NoIcon,
                             false});
    }

    for (const Box& box : boxes)
    {
        SCOPED_TRACE(box.render);
        // As JUCE builds them: its message boxes through the look-and-feel, the folder box by hand.
        // Each is then moved off the desktop into a parent of the screen's size, where it keeps its
        // layout and no window of the system's is asked for.
        juce::Component screen;
        screen.setSize(1024, 768);
        std::unique_ptr<juce::AlertWindow> alert;
        if (box.textBox)
        {
            alert = std::make_unique<juce::AlertWindow>(box.title, box.text, box.icon);
            screen.addChildComponent(*alert);
            alert->addTextEditor("Folder Name", "Live sets", {}, false);
            alert->addButton(box.buttons[0], 1);
            alert->addButton(box.buttons[1], 0);
        }
        else
        {
            alert.reset(lf.createAlertWindow(box.title, box.text, box.buttons[0], box.buttons[1], {},
                                             box.icon, box.buttons.size(), nullptr));
            ASSERT_NE(alert, nullptr);
            screen.addChildComponent(*alert);
        }

        const TextRender render = RenderRecordingText(*alert);
        SaveRender(render.image, box.render);
        ExpectEveryTextSeen(*alert, *alert, render);
        ExpectReadable(*alert, render);

        std::vector<DrawnGlyph> own;
        for (const DrawnGlyph& glyph : render.glyphs)
            if (&DeepestAt(*alert, glyph.bounds.getCentre()) == alert.get())
                own.push_back(glyph);
        EXPECT_GE(own.size(), static_cast<size_t>(box.title.removeCharacters(" ").length()));
        ExpectIconWholeAndApart(*alert, {render.image, own}, box.icon != juce::MessageBoxIconType::NoIcon);
    }
}
