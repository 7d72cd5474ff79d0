// The core's construction, set-up and destruction, and its preferences. The audio thread's work is in
// VLTCoreAudio.cpp, the host's calls in VLTCoreHost.cpp, the widgets' interfaces in
// VLTCoreInterfaces.cpp, commands in VLTCoreCommands.cpp and files in VLTCoreFiles.cpp.

#include "core/VLTCore.h"

#include "core/FactoryBank.h"
#include "core/LanguageStrings.h"

#include <algorithm>

namespace
{
constexpr int kProgramFormatVersion = 1;

std::unique_ptr<CVLTProcessBase> MakeProcess(const CVLTCoreOptions& options)
{
    std::unique_ptr<CVLTProcessBase> process = options.makeProcess ? options.makeProcess() : nullptr;
    // Without a product's process the core runs the base one: no parameters, no programs, silence.
    return process != nullptr ? std::move(process) : std::make_unique<CVLTProcessBase>();
}

CPreferenceLocations PreferenceLocations(const CVLTCoreOptions& options)
{
    return options.preferences ? *options.preferences : CPreferenceLocations::Default();
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

CVLTCore::CVLTCore(CVLTCoreOptions options)
    : CVLTAudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      lookAndFeel(options.lookAndFeel ? options.lookAndFeel() : nullptr), process(MakeProcess(options)),
      preferences(PreferenceLocations(options)), makeEditor(std::move(options.makeEditor)),
      showAbout(std::move(options.showAbout)), openManual(std::move(options.openManual)),
      openWebsite(std::move(options.openWebsite))
{
    if (lookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    gModalPopupDialogs = false;
    LoadPreferences();
    learning = false;
    learnTarget = -1;
    if (engine.GetStream() != nullptr)
        engine.SetStreamCallback(&streamSink);
    preferenceValues.recentFiles.setMaxNumberOfItems(10);
    parameterTable.SetDataListener(this);
    parameterTable.SetListener(this);

    setUp = engine.GetStream() != nullptr && SetUp();
    SizeChannelPointers();
    midiLearnMap.SetParameterManager(&parameterTable);
    if (!setUp)
        ShowMessageById(sid_couldNotInitialise);
}

bool CVLTCore::SetUp()
{
    if (!process->Connect(&parameterTable, &engine, &inputNames, &outputNames, &streamSink))
        return false;
    if (!process->DefineParameters())
        return false;
    if (!LoadMidiLearnMap())
        return false;
    if (!process->DefineChannels())
        return false;
    if (!process->BuildGraph(static_cast<float>(getSampleRate())))
        return false;

    declaredInputs = std::max(0, process->GetNumInputs());
    declaredOutputs = std::max(0, process->GetNumOutputs());
    SizeChannelPointers();

    if (!programBank.AllocateSlots(&parameterTable, this, process->GetNumPrograms(), this, this, this,
                                   &errorState))
        return false;
    programBank.SetProgramFormatVersion(kProgramFormatVersion);
    return LoadStartupBank();
}

void CVLTCore::SizeChannelPointers()
{
    // The engine indexes one pointer per host channel record, whatever the set-up reached.
    CAudioStream* stream = engine.GetStream();
    const int inputs = std::max(declaredInputs, stream != nullptr ? stream->GetNumInputs() : 0);
    const int outputs = std::max(declaredOutputs, stream != nullptr ? stream->GetNumOutputs() : 0);
    inputPointers.resize(static_cast<size_t>(inputs), nullptr);
    outputPointers.resize(static_cast<size_t>(outputs), nullptr);
}

CVLTCore::~CVLTCore()
{
    {
        const ScopedEditorUse use(*this);
        if (juce::AudioProcessorEditor* editor = use.getEditor())
        {
            if (auto* internal = dynamic_cast<IVLTInternal*>(editor))
                internal->ReleaseCore();
            // The editor outlives the core: JUCE's record of it goes too.
            juce::AudioProcessor::editorBeingDeleted(editor);
        }
    }
    SavePreferences();
    inputPointers.clear();
    outputPointers.clear();
    preferences.Close();
    preferenceValues.audioSetup.reset();
    // The remaining members go in reverse order of declaration: the process before the engine.
}

bool CVLTCore::LoadStartupBank()
{
    return ::LoadStartupBank(
        programBank, preferenceValues.lastOpenedBank,
        [this](const juce::File& file) { return LoadFile(file); }, [this] { SavePreferences(); });
}

juce::AudioProcessorEditor* CVLTCore::createCoreEditor()
{
    const juce::ScopedLock bankLock(programBank.GetLock());
    return makeEditor ? makeEditor(*this) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Preferences

bool CVLTCore::LoadPreferences()
{
    return preferences.Load(preferenceValues, midiLearnMap);
}

bool CVLTCore::LoadMidiLearnMap()
{
    // Without a preferences file the map stays empty and set-up goes on: the user has seen 10003.
    return preferences.LoadMidiLearnMap(midiLearnMap, parameterTable);
}

bool CVLTCore::SavePreferences()
{
    return preferences.Save(preferenceValues, midiLearnMap, parameterTable);
}
