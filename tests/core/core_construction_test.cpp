/*
 * Tests that build and destroy CVLTCore, either through the product's createPluginFilter or
 * directly from CVLTCoreOptions. They use TemporaryHome for preference files and MessageRecorder
 * to catch the messages shown to the user. They cover a normal start, unwritable preferences, a
 * missing or failing process, preferences written when a core is destroyed and read by the next
 * core, the start-up bank, and the lifetime of the default look and feel. A failed set-up still
 * has to answer the host with silence and empty programs and state.
 */
#include "core_support.h"
#include "core/LanguageStrings.h"
#include "editor/VLTLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

// JUCE's plugin entry point, declared here so the tests can build the product's own core.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The processor leaves its unique_ptr only when the cast succeeds, and ownership then passes to
// the returned pointer. Anything else is deleted when processor goes out of scope, and null is
// returned.
std::unique_ptr<CVLTCore> MakeProductCore()
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* core = dynamic_cast<CVLTCore*>(processor.get());
    if (core != nullptr)
        processor.release();
    return std::unique_ptr<CVLTCore>(core);
}

/** Prepares core for a stereo host at 48 kHz and runs one 64-sample block through it, its channels
    channels each filled with 0.5. */
juce::AudioBuffer<float> RunHalfLevelBlock(CVLTCore& core, int channels, juce::MidiBuffer& midi)
{
    // The host always has two inputs and two outputs, so with four buffer channels, channels 2 and
    // 3 are not host outputs.
    core.setPlayConfigDetails(2, 2, 48000.0, 64);
    core.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(channels, 64);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.5f, 64);
    core.processBlock(buffer, midi);
    return buffer;
}

/** A process whose graph fails at once: the engine keeps no host channel records at all. */
class NoGraphProcess : public RecordingProcess
{
public:
    // Fails at once, before the engine sizes its host channel tables.
    bool BuildGraph(float) override { return false; }
};
} // namespace

TEST(CoreConstruction, NormalStartBuildsTheGraphAndLoadsTheFactoryBank)
{
    TemporaryHome home;
    MessageRecorder messages;
    const auto core = MakeProductCore();
    ASSERT_NE(core, nullptr);

    // A normal start shows no message to the user.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(core->IsSetUp());
    ASSERT_NE(core->GetEngine().GetStream(), nullptr);
    EXPECT_TRUE(core->GetEngine().GetStream()->IsGraphReady());
    EXPECT_EQ(core->GetProgramBank().GetSlotCount(), 16);
    EXPECT_EQ(core->getNumPrograms(), 16);
    EXPECT_EQ(core->getNumParameters(), 7);
    EXPECT_EQ(core->getTotalNumInputChannels(), 2);
    EXPECT_EQ(core->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(core->GetDeclaredInputCount(), 2);
    EXPECT_EQ(core->GetDeclaredOutputCount(), 2);
    EXPECT_EQ(core->getCurrentProgram(), 0);
    EXPECT_EQ(core->getProgramName(0), "Pad Enhancer");
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(core->getParameter(i), kFactoryValues[0][i]) << "parameter " << i;
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(core->getProgramName(p), kFactoryNames[p]) << "program " << p;

    // The learn map drives the parameter table once it is bound.
    core->GetMidiLearnMap().Assign(20, 5);
    // Once the learn map is bound to the parameter table, a dispatched controller value lands
    // directly on parameter 5.
    core->GetMidiLearnMap().DispatchController(0, 20, 0.25f);
    EXPECT_FLOAT_EQ(core->getParameter(5), 0.25f);
}

TEST(CoreConstruction, NoWritablePreferencesStillSetsUpTheEffect)
{
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = RecordingOptions(home.Unwritable());
    CVLTCore core(options);

    // Exactly one message about the preferences, yet the effect and its factory bank are still set
    // up.
    EXPECT_EQ(messages.messages, std::vector<std::string>{GetLanguageString(sid_noPreferences)});
    EXPECT_TRUE(core.IsSetUp());
    EXPECT_EQ(core.GetProgramBank().GetSlotCount(), 16);
    EXPECT_EQ(core.getNumPrograms(), 16);
    EXPECT_EQ(core.getProgramName(0), "Pad Enhancer");
}

// Two cases: options with no process factory at all, and a factory that returns null. Both give no
// parameters and no programs, and an input of 0.5 comes out silent on channel 0.
TEST(CoreConstruction, WithoutAProcessTheCoreIsEmptyAndSilent)
{
    TemporaryHome home;
    MessageRecorder messages;
    for (const bool factoryMakesNone : {false, true})
    {
        CVLTCoreOptions options;
        options.preferences = home.Locations();
        if (factoryMakesNone)
            options.makeProcess = [] { return std::unique_ptr<CVLTProcessBase>(); };
        CVLTCore core(options);
        EXPECT_EQ(core.getNumParameters(), 0);
        EXPECT_EQ(core.getNumPrograms(), 0);
        juce::MidiBuffer midi;
        const auto buffer = RunHalfLevelBlock(core, 2, midi);
        EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    }
}

TEST(CoreConstruction, FailedSetUpReportsOnceAndStillAnswersTheHost)
{
    struct Case
    {
        const char* name;
        bool unwritablePreferences;
        // The other cases fail later, once the tables exist.
        bool emptyTables; ///< the graph gives up before it sizes the host channel tables
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"graph fails", false, false, {GetLanguageString(sid_couldNotInitialise)}},
        {"graph fails before its channel tables", false, true, {GetLanguageString(sid_couldNotInitialise)}},
        {"graph fails without preferences",
         true,
         false,
         {GetLanguageString(sid_noPreferences), GetLanguageString(sid_couldNotInitialise)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        MessageRecorder messages;
        CVLTCoreOptions options;
        options.preferences = c.unwritablePreferences ? home.Unwritable() : home.Locations();
        const bool emptyTables = c.emptyTables;
        options.makeProcess = [emptyTables]() -> std::unique_ptr<CVLTProcessBase>
        {
            if (emptyTables)
                return std::make_unique<NoGraphProcess>();
            return std::make_unique<RecordingProcess>(false);
        };
        CVLTCore core(options);

        // Each failure is reported once, with the preferences message first when both occur.
        EXPECT_EQ(messages.messages, c.messages);
        EXPECT_FALSE(core.IsSetUp());
        EXPECT_EQ(core.GetProgramBank().GetSlotCount(), 0);
        EXPECT_EQ(core.getNumPrograms(), 0);
        EXPECT_EQ(core.GetDeclaredOutputCount(), 0);
        EXPECT_EQ(core.getNumParameters(), 7); // defined before the failing step
        messages.messages.clear();

        // Audio: no channel is bound to the empty engine tables; the host gets silence.
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::programChange(1, 3), 0);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 10);
        // Four channels, so the two that are not host outputs can be checked as well.
        const auto buffer = RunHalfLevelBlock(core, 4, midi);
        // Channels 2 and 3 are not outputs of this two-output host: they stay as they were.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(buffer.getMagnitude(ch, 0, 64), ch < 2 ? 0.0f : 0.5f) << "channel " << ch;
        EXPECT_TRUE(midi.isEmpty());

        // Programs and state: nothing to select or save; a failed selection is reported.
        juce::MemoryBlock state;
        core.getStateInformation(state);
        // A core that failed to set up saves an empty state.
        EXPECT_EQ(state.getSize(), 0u);
        core.setCurrentProgram(0);
        // Selecting a program in the empty bank reports that the program could not be loaded.
        EXPECT_EQ(messages.messages, std::vector<std::string>{GetLanguageString(sid_programNotLoaded)});
        EXPECT_EQ(core.getProgramName(0), "");
    }
}

TEST(CoreConstruction, DestructionWritesThePreferencesAndTheNextCoreReadsThem)
{
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = RecordingOptions(home.Locations());
    {
        CVLTCore core(options);
        // -100 is what a core reports for a window position before any position has been saved.
        EXPECT_EQ(core.GetWindowX(), -100);
        EXPECT_EQ(core.GetWindowY(), -100);
        core.GetMidiLearnMap().Assign(20, 5);
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "JACK");
        ASSERT_TRUE(core.SetWindowState(120, 80, &setup));
        core.AddRecentFile(home.folder.getChildFile("a.xml"), false);
    }
    const juce::File file = home.Locations().perUser;
    ASSERT_TRUE(file.existsAsFile());
    const auto xml = juce::XmlDocument::parse(file);
    ASSERT_NE(xml, nullptr);
    // Finds the child whose name attribute matches key and returns its val attribute, or
    // "<absent>" when no entry has that name.
    auto value = [&](const char* key)
    {
        for (const auto* entry : xml->getChildIterator())
            if (entry->getStringAttribute("name") == key)
                return entry->getStringAttribute("val");
        return juce::String("<absent>");
    };
    EXPECT_EQ(value("WindowX"), "120");
    EXPECT_EQ(value("WindowY"), "80");
    EXPECT_EQ(value("Mix_CC"), "20");
    // A parameter with no controller is stored as "None".
    EXPECT_EQ(value("Highpass_CC"), "None");
    EXPECT_EQ(value("ROFL0"), home.folder.getChildFile("a.xml").getFullPathName());
    // No bank was opened, so no last-opened bank is written.
    EXPECT_EQ(value("LastOpenedBank"), "<absent>");

    CVLTCore next(options);
    EXPECT_EQ(next.GetMidiLearnController(5), 20);
    EXPECT_EQ(next.GetMidiLearnController(0), -1);
    int x = 0, y = 0;
    juce::XmlElement* setup = nullptr;
    ASSERT_TRUE(next.GetWindowState(&x, &y, &setup));
    // The test takes ownership of the returned element so that it is deleted.
    std::unique_ptr<juce::XmlElement> owned(setup);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 80);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->getStringAttribute("deviceType"), "JACK");
    EXPECT_TRUE(messages.messages.empty());
}

TEST(CoreConstruction, StartUpBankComesFromTheLastOpenedBankOrFallsBackToTheFactory)
{
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = RecordingOptions(home.Locations());

    // A valid bank file, recorded as the last opened bank.
    const juce::File bankFile = home.folder.getChildFile("mine.xml");
    {
        juce::String text = "<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"2\">";
        for (int p = 0; p < 16; ++p)
            text += ProgramText("Mine " + juce::String(p), "Mix=\"" + juce::String(p / 16.0) + "\"");
        text += "</Bank>";
        bankFile.replaceWithText(text);
        CVLTCore core(options);
        ASSERT_TRUE(core.LoadFile(bankFile));
        EXPECT_EQ(core.GetLastOpenedBank(), bankFile.getFullPathName());
    }
    {
        CVLTCore core(options);
        // The bank's CurrentProgram attribute sets the program selected at start-up.
        EXPECT_EQ(core.getCurrentProgram(), 2);
        EXPECT_EQ(core.getProgramName(2), "Mine 2");
        EXPECT_FLOAT_EQ(core.getParameter(5), 2.0f / 16.0f);
        EXPECT_EQ(core.GetRecentFiles()->getFile(0), bankFile);
        EXPECT_TRUE(messages.messages.empty());
    }

    // The file is gone: its path is reported, the factory bank loads and the path is forgotten.
    bankFile.deleteFile();
    {
        CVLTCore core(options);
        ASSERT_EQ(messages.messages.size(), 1u);
        // The message names the missing file's path.
        EXPECT_NE(messages.messages[0].find(bankFile.getFullPathName().toStdString()), std::string::npos);
        EXPECT_EQ(core.getProgramName(0), "Pad Enhancer");
        // The path is forgotten, so the core built after this one shows no message.
        EXPECT_EQ(core.GetLastOpenedBank(), "");
    }
    messages.messages.clear();
    CVLTCore after(options);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(after.getProgramName(0), "Pad Enhancer");
}

TEST(CoreConstruction, ACoreHoldsTheLookAndFeelOfItsOptionsAsTheDefaultForItsLife)
{
    TemporaryHome home;
    MessageRecorder messages;
    // What the options hand out, watched from here without holding it.
    std::weak_ptr<juce::LookAndFeel> given;
    int made = 0;
    auto amend = [&](CVLTCoreOptions& options)
    {
        options.lookAndFeel = [&]() -> std::shared_ptr<juce::LookAndFeel>
        {
            // Hands out the live look and feel when there is one, so a second core shares it; made
            // counts how many were created.
            if (auto existing = given.lock())
                return existing;
            ++made;
            std::shared_ptr<juce::LookAndFeel> lookAndFeel(new juce::LookAndFeel_V2(),
                                                           [](juce::LookAndFeel* dying)
                                                           {
                                                               // Clears JUCE's default before deleting, so JUCE is
                                                               // never left holding a pointer to a freed look and
                                                               // feel.
                                                               if (&juce::LookAndFeel::getDefaultLookAndFeel() ==
                                                                   dying)
                                                                   juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
                                                               delete dying;
                                                           });
            given = lookAndFeel;
            return lookAndFeel;
        };
    };
    {
        RecordingCore a(false, true, amend);
        ASSERT_FALSE(given.expired());
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), given.lock().get());
        {
            RecordingCore b(false, true, amend);
            // The second core reused the first core's look and feel.
            EXPECT_EQ(made, 1);
        }
        EXPECT_FALSE(given.expired()) << "the first core still holds it";
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), given.lock().get());
    }
    EXPECT_TRUE(given.expired()) << "released with the last core";

    // Without the option the core leaves JUCE's default as it is.
    juce::LookAndFeel_V3 other;
    juce::LookAndFeel::setDefaultLookAndFeel(&other);
    {
        // This core is built without the amend, so its options have no look and feel.
        RecordingCore headless;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    }
    // Clears the default before other goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST(CoreConstruction, TheProductsCoresShareOneLookAndFeelAndJucesDefaultComesBackAfterTheLast)
{
    TemporaryHome home;
    MessageRecorder messages;
    juce::LookAndFeel* shared = nullptr;
    {
        std::unique_ptr<CVLTCore> first = MakeProductCore();
        shared = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE(dynamic_cast<CVLTLookAndFeel*>(shared), nullptr);
        std::unique_ptr<CVLTCore> second = MakeProductCore();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared) << "one for every instance";
        first.reset();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared) << "still held by the second";
    }
    // After the last product core is gone, the default is no longer the product's look and feel.
    EXPECT_EQ(dynamic_cast<CVLTLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST(CoreConstruction, DestroyingACoreReleasesALiveEditorFirst)
{
    TemporaryHome home;
    MessageRecorder messages;
    IdleProcessor owner;
    std::unique_ptr<RecordingEditor> editor;
    {
        CVLTCoreOptions options = RecordingOptions(home.Locations());
        // The editor is built against a separate IdleProcessor, so the core's only link to it is
        // its own record.
        options.makeEditor = [&owner](CVLTCore&) { return new RecordingEditor(owner); };
        CVLTCore core(options);
        // The test's unique_ptr keeps the editor alive after the core is gone, so its release
        // count can be read at the end.
        editor.reset(static_cast<RecordingEditor*>(core.createEditorIfNeeded()));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->releases, 0);
        // Clears only the base class's record of the editor, so JUCE holds no pointer to an editor
        // the test will delete. The core's own link to the editor stays.
        core.juce::AudioProcessor::editorBeingDeleted(editor.get()); // JUCE's own record only
    }
    // Destroying the core released the live editor exactly once.
    EXPECT_EQ(editor->releases, 1);
}
