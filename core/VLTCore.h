#pragma once

#include "core/ChannelNameList.h"
#include "core/ErrorState.h"
#include "core/MidiLearnMap.h"
#include "core/ParameterManager.h"
#include "core/Preferences.h"
#include "core/ProgramBank.h"
#include "core/VLTAudioProcessor.h"
#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"
#include "core/VLTProcessBase.h"
#include "engine/sample/kzf_streamsink.h"
#include "engine/voice/kzf_audioengine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Command ids the core handles itself. */
enum ECoreCommandId
{
    cmd_store = 100003,
    cmd_storeTo = 100004,
    cmd_previousProgram = 100005,
    cmd_nextProgram = 100006,
    cmd_open = 100010,
    cmd_saveBank = 100011,
    cmd_saveProgram = 100012,
    cmd_openRecent = 100013,
    cmd_newBank = 100014,
    cmd_newProgram = 100015,
    cmd_startMidiLearn = 100017,
    cmd_stopMidiLearn = 100018,
    cmd_audioMidiConfiguration = 100019,
    cmd_about = 100027,
    cmd_manual = 100029,
    cmd_visitWebsite = 100032,
    cmd_compare = 100033,
};

class CVLTCore;

/** What a core is built from. The product's options come from the effect (EffectCoreOptions). The
    core knows its editor only through them: without the editor's options it runs headless, its
    About, manual and web-site commands doing nothing. */
struct CVLTCoreOptions
{
    /** Makes the process object. Without one (or when it makes none) the core runs the base process:
        no parameters, no programs, silent outputs. */
    std::function<std::unique_ptr<CVLTProcessBase>()> makeProcess;
    /** Where the preferences file may live; none means the product's usual places. */
    std::optional<CPreferenceLocations> preferences;
    /** Makes the editor for a core; null: the core has no editor. */
    std::function<juce::AudioProcessorEditor*(CVLTCore&)> makeEditor;
    /** The look-and-feel of everything JUCE draws for the product (menus, dialogs, the standalone's
        windows): the core holds it for its life and makes it JUCE's default. The product's cores
        share one, which goes with the last of them; none leaves JUCE's default alone. Thread that
        creates the core. */
    std::function<std::shared_ptr<juce::LookAndFeel>()> lookAndFeel;
    /** Shows the About box for the active editor, which is in use until it returns. Message thread. */
    std::function<void(juce::AudioProcessorEditor& editor)> showAbout;
    /** Open the product manual and the maker's web site outside the plug-in. Message thread. */
    std::function<void()> openManual;
    std::function<void()> openWebsite;
};

/** The plug-in core: the one juce::AudioProcessor of the product. It owns the engine, the effect's
    process object, the parameter table, the program bank, the channel names, the preferences, the
    MIDI learn map and the pending error, runs the engine on every host block and answers the host's
    parameter, program and state calls. Widgets and the standalone window reach it through its ten
    interfaces. */
class CVLTCore : public CVLTAudioProcessor,
                 public IParameterChangeListener,
                 public IHostParameterChangeNotifier,
                 public IGetParameterValue,
                 public IInternalParameterChangeNotifier,
                 public ICommandHandler,
                 public IStateChangeNotifier,
                 public IGetStateValue,
                 public IKZFStatus,
                 public IParameterValueDescriber,
                 public IProgramUpgrader
{
public:
    /** Builds the core in its fixed order; a failed step shows "Quorvane could not be initialised."
        and leaves a half set-up core that still answers every call. Thread that creates the core. */
    explicit CVLTCore(CVLTCoreOptions options);
    /** Releases a live editor, saves the preferences, frees everything, the engine last. */
    ~CVLTCore() override;

    // ---- Audio (prepare: thread that starts playback; processBlock: audio thread, callback lock held) ----

    /** Core and engine run at the rate from 8 kHz to 768 kHz nearest to sampleRate; NaN, 0 and
        below keep the rate in use. */
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using CVLTAudioProcessor::processBlock;
    /** Hosts see one stereo input and one stereo output; 1 or 2 channels on each side work. */
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // ---- Host-facing operations (any host thread or the message thread) ----

    const juce::String getName() const override;
    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;
    bool hasEditor() const override;

    int getNumParameters() override;
    const juce::String getParameterName(int index) override;
    using CVLTAudioProcessor::getParameterName;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    using CVLTAudioProcessor::getParameterText;
    float getParameterDefaultValue(int index) override;
    /** Sets the parameter at the start of the next block. */
    void setParameter(int index, float value) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** Selects and activates a program; an index outside the bank reports "Program could not be
        loaded" and keeps the current one. */
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    /** The whole bank as a state block. */
    void getStateInformation(juce::MemoryBlock& destination) override;
    /** The current program as a state block. */
    void getCurrentProgramStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation(const void* data, int sizeInBytes) override;

    float getParameterDisplayMinimum(int index) override;
    float getParameterDisplayMaximum(int index) override;
    float getParameterDefaultDisplayValue(int index) override;
    juce::String getParameterUnits(int index) override;
    void getParameterCurveName(int index, char* buffer) override;
    juce::String getParameterValueText(int index, int valueIndex) override;
    float getParameterDisplayValue(int index) override;
    void setParameterDisplayValue(int index, float displayValue) override;

    // ---- State blocks (any host thread or the message thread) ----

    /** Stores the current values into the current program and writes the bank block, under the bank
        lock; processing goes on. */
    bool SaveBankState(juce::MemoryBlock& destination);
    /** Writes the current values as a program block without storing them, under the bank lock. */
    bool SaveProgramState(juce::MemoryBlock& destination);
    /** Loads a bank block and activates its current program; reports a failure in a message box. */
    bool LoadBankState(const void* data, int size);
    /** As LoadBankState, for a bank already parsed (a bank file's element); null fails as a block that
        does not parse. */
    bool LoadBankState(std::unique_ptr<juce::XmlElement> bank);
    /** Replaces the current program by a program block; on failure the program and the values stay
        as they were, and the failure is reported. */
    bool LoadProgramState(const void* data, int size);
    /** Tells the process (and through it the editor) that the program changed. */
    void NotifyProgramChanged();

    // ---- Files (message thread or the thread that creates the core) ----

    /** Loads a program or bank file; on success tells the process that the program changed. */
    bool LoadFile(const juce::File& file);
    /** Loads a file whose root is Bank or Program; errors are shown. */
    bool LoadProgramOrBankFile(const juce::File& file);
    /** Puts the file at the top of the recent files (and makes a bank the last opened one), then
        saves the preferences. Always true. */
    bool AddRecentFile(const juce::File& file, bool isBank);
    /** Asks for a file and loads it (LoadFile). Always true. */
    bool OpenFile();
    /** Loads entry index of the recent files; an index outside the list fails with 10009. */
    bool OpenRecentFile(int index);
    /** Asks for a file and writes the bank into it, after storing the current values into the current
        program. Cancelling answers true; false only when writing failed (10010 is shown, the old file
        stays). */
    bool SaveBankFile();
    /** As SaveBankFile, for the current program. */
    bool SaveProgramFile();

    // ---- Commands (message thread, or any thread through HandleCommand) ----

    /** Stores the current values into the current program. Always true. */
    bool StoreProgram();
    /** Stores the current values under the current name into slot (0-based) and selects it; the
        source slot keeps its stored name. Always true. */
    bool StoreProgramTo(int slot);
    /** MIDI learn on or off; the learn target and the learned controllers stay. Always true. */
    bool StartMidiLearn();
    bool StopMidiLearn();
    /** The About box over the active editor (no use of it held while open); nothing without one.
        Always true. */
    bool ShowAboutDialog();
    /** Opens the standalone window's audio settings; nothing in a plug-in. Always true. */
    bool ShowAudioSettings();
    /** Switches between the stored program and the edited values (A | B). */
    bool ToggleCompare();
    /** The current program to the defaults, named "initial". Always true. */
    bool NewProgram();
    /** Every program to the defaults, named "initial", program 1 current. Always true. */
    bool NewBank();
    /** Selects and activates the next (previous) program; nothing at the last (first) one. False only
        when the program fails to activate (the message is shown). */
    bool NextProgram();
    bool PreviousProgram();

    // ---- Preferences (thread that creates or destroys the core, or the message thread) ----

    bool LoadPreferences();
    /** Fills the MIDI learn map from the preferences; false when no preferences file is open. */
    bool LoadMidiLearnMap();
    bool SavePreferences();

    // ---- The ten interfaces ----

    void ParameterChanged(int position, int index, float engineValue, float normalisedValue) override;

    void SetParameterNotifyingHost(int index, float normalisedValue) override;
    void BeginParameterChangeGesture(int index) override;
    void EndParameterChangeGesture(int index) override;

    float GetParameterValue(int index) override;
    bool GetParameterData(int index, int length, void* destination) override;

    void ParameterDataChanged(int index, int length, const void* data, bool notifyEditor,
                              bool store) override;

    /** Core commands first, then the process, then the editor; under the message-manager lock. No
        use of the editor is held while the editor's menus run. */
    bool HandleCommand(int id, int argument) override;

    bool StateChanged(const char* text) override;

    int GetProgramCount() override;
    void GetCurrentProgramName(char* buffer) override;
    int GetCurrentProgramIndex() override;
    void SetCurrentProgramName(const char* name) override;
    void GetProgramNameAt(int index, char* buffer) override;
    bool SelectProgram(int index) override;
    bool IsProgramModified() override;
    juce::RecentlyOpenedFilesList* GetRecentFiles() override;
    bool IsMidiLearnOn() override;
    void SetMidiLearnTarget(int index) override;
    int GetMidiLearnController(int index) override;
    void GetParameterTextAt(int index, char* buffer) override;
    float GetParameterDefault(int index) override;
    void SetAudioSettingsHandler(IAudioSettingsHandler* window) override;
    float GetTempo() override;
    void SetTempo(float bpm) override;
    bool GetWindowState(int* x, int* y, juce::XmlElement** setup) override;
    bool SetWindowState(int x, int y, const juce::XmlElement* setup) override;

    float GetCpuLoad() override;
    bool SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener) override;
    bool ReadResults(int chain, int moduleId, int count, float* destination, bool force,
                     bool* alreadyRead) override;
    int GetActiveVoiceCount() override;

    int GetNumValues(int index) override;
    void DescribeValue(int index, int valueIndex, char* buffer) override;
    void DescribeValueText(int index, int valueIndex, char* buffer) override;

    bool UpgradeProgram(juce::XmlElement* program, int fromVersion, int toVersion) override;

    // ---- Inspection (tests, benchmarks) ----

    /** True when every set-up step succeeded. */
    bool IsSetUp() const { return setUp; }
    CAudioEngine& GetEngine() { return engine; }
    CVLTProcessBase& GetProcess() { return *process; }
    CParameterManager& GetParameterTable() { return parameterTable; }
    CProgramBank& GetProgramBank() { return programBank; }
    CMidiLearnMap& GetMidiLearnMap() { return midiLearnMap; }
    CErrorState& GetErrorState() { return errorState; }
    int GetDeclaredInputCount() const { return declaredInputs; }
    int GetDeclaredOutputCount() const { return declaredOutputs; }
    int GetHostInputCount() const { return hostInputs; }
    int GetHostOutputCount() const { return hostOutputs; }
    bool IsPrepared() const { return prepared.load(); }
    /** The stored window position; -100 means none was saved. */
    int GetWindowX() const { return preferenceValues.windowX; }
    int GetWindowY() const { return preferenceValues.windowY; }
    juce::String GetLastOpenedBank() const { return preferenceValues.lastOpenedBank; }

protected:
    /** A new editor under the program bank lock; none yet. Message thread. */
    juce::AudioProcessorEditor* createCoreEditor() override;

private:
    bool SetUp();
    /** At least one channel pointer per declared channel and per engine host channel record. */
    void SizeChannelPointers();
    bool LoadStartupBank();
    /** The product's own commands; false for ids it leaves to the process and the editor. */
    bool HandleCoreCommand(int id, int argument);
    void SetLearning(bool on);
    /** Moves the current program by step slots without wrapping and activates it. */
    bool StepProgram(int step);
    void UpdateTransport(int numSamples);
    void BindHostChannels(juce::AudioBuffer<float>& buffer);
    /** The block's MIDI in order; of its program changes only the one at buffer index
        lastProgramChange applies. Audio thread. */
    void HandleMidi(juce::MidiBuffer& midi, int lastProgramChange, int numSamples);
    void ProgramChangeFromMidi(int program);
    void ControllerFromMidi(int position, int controller, int value);
    /** Posts a GUI event of kind for widgetId to editor's queue; nothing without an editor. */
    static void PostGuiEvent(juce::AudioProcessorEditor* editor, int widgetId, int kind, int a = 0, int b = 0,
                             int c = 0);
    /** Inside the editor-use bracket: sets the modified mark; the first change after it was clear
        repaints the program name. */
    void MarkModified();

    /** Shared with the product's other cores; released after everything else. */
    std::shared_ptr<juce::LookAndFeel> lookAndFeel;
    CAudioEngine engine;
    std::unique_ptr<CVLTProcessBase> process;
    CStreamSink streamSink;
    CParameterManager parameterTable;
    CProgramBank programBank;
    CChannelNameList inputNames;
    CChannelNameList outputNames;
    int declaredInputs = 0;
    int declaredOutputs = 0;
    /** One entry per engine host channel record (at least the declared count). */
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    CPreferences preferences;
    /** Window position, audio setup, last opened bank and the recent files (at most 10). */
    CPreferenceValues preferenceValues;
    CMidiLearnMap midiLearnMap;
    int hostInputs = 0;
    int hostOutputs = 0;
    CErrorState errorState;
    float sampleRate = 1000.0f;
    std::atomic<bool> learning{false};
    std::atomic<int> learnTarget{-1};
    float tempo = 120.0f;
    juce::CriticalSection tempoLock;
    IAudioSettingsHandler* audioSettingsHandler = nullptr;
    double samplesSinceSongPosition = 0.0;
    double lastSongPosition = 0.0;
    std::atomic<bool> prepared{false};
    /** A MIDI program change that found the bank busy, for the next block; -1 for none. */
    std::atomic<int> pendingMidiProgram{-1};
    bool setUp = false;
    std::function<juce::AudioProcessorEditor*(CVLTCore&)> makeEditor;
    std::function<void(juce::AudioProcessorEditor&)> showAbout;
    std::function<void()> openManual;
    std::function<void()> openWebsite;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVLTCore)
};
