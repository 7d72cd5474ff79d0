// The core on its own: this program links the core and JUCE and nothing of the editor or the effect,
// so it builds only while the core stands below them. A core made without the editor's options runs
// headless: no editor, JUCE's own look-and-feel, and the commands that would show or open something
// of the editor's answer that they are handled and do nothing.

#include "support/temporary_home.h"
#include "core/MessageBox.h"
#include "core/VLTCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class Messages : public IMessageBoxPresenter
{
public:
    Messages() : previous(SetMessageBoxPresenter(this)) {}
    ~Messages() override { SetMessageBoxPresenter(previous); }
    void ShowMessage(const juce::String&, const juce::String& text) override
    {
        shown.push_back(text.toStdString());
    }
    std::vector<std::string> shown;

private:
    IMessageBoxPresenter* previous;
};
} // namespace

TEST(CoreAlone, ACoreWithoutTheEditorsOptionsRunsHeadless)
{
    TemporaryHome home;
    Messages messages;
    juce::LookAndFeel* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    CVLTCoreOptions options;
    options.preferences = home.Locations();
    auto core = std::make_unique<CVLTCore>(options);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    EXPECT_FALSE(core->hasEditor());
    EXPECT_EQ(core->createEditorIfNeeded(), nullptr);

    core->setPlayConfigDetails(2, 2, 48000.0, 64);
    core->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    midi.addEvent(juce::MidiMessage::programChange(1, 3), 16);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 32);
    core->processBlock(buffer, midi);

    for (const int command : {cmd_about, cmd_manual, cmd_visitWebsite, cmd_audioMidiConfiguration})
        EXPECT_TRUE(core->HandleCommand(command, 0)) << command;
    EXPECT_FALSE(core->HandleCommand(100007, 0)) << "the File menu is the editor's";
    core.reset();
    EXPECT_TRUE(messages.shown.empty());
}
