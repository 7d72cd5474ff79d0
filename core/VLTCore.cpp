#include "core/VLTCore.h"

#include "core/FactoryBank.h"
#include "core/LanguageStrings.h"
#include "core/ValueFunctions.h"
#include "editor/GuiEventQueue.h"
#include "editor/VLTEditorBase.h"
#include "editor/VLTInternal.h"
#include "editor/VLTLookAndFeel.h"
#include "effect/VLTProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kProgramFormatVersion = 1;
constexpr int kMidiBlinkTicks = 5;

std::unique_ptr<CVLTProcessBase> MakeProcess(const CVLTCoreOptions& options)
{
    if (options.makeProcess)
        return options.makeProcess();
    return std::make_unique<CVLTProcess>();
}

CPreferenceLocations PreferenceLocations(const CVLTCoreOptions& options)
{
    return options.preferences ? *options.preferences : CPreferenceLocations::Default();
}

juce::String FromBuffer(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

CVLTCore::CVLTCore(CVLTCoreOptions options)
    : CVLTAudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      process(MakeProcess(options)), preferences(PreferenceLocations(options)),
      makeEditor(std::move(options.makeEditor))
{
    // Released by JUCE at shutdown, not by the core.
    juce::LookAndFeel::setDefaultLookAndFeel(new AutoDeletedLookAndFeel());

    gModalPopupDialogs = false;
    LoadPreferences();
    learning = false;
    learnTarget = -1;
    if (engine.GetStream() != nullptr)
        engine.SetStreamCallback(&streamSink);
    preferenceValues.recentFiles.setMaxNumberOfItems(10);
    parameterTable.SetDataListener(this);
    parameterTable.SetListener(this);

    setUp = process != nullptr && engine.GetStream() != nullptr && SetUp();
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
        if (auto* editor = dynamic_cast<IVLTInternal*>(use.getEditor()))
            editor->ReleaseCore();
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
// Audio

void CVLTCore::prepareToPlay(double newSampleRate, int)
{
    sampleRate = static_cast<float>(newSampleRate);
    if (engine.GetStream() != nullptr)
        engine.SetSampleRate(sampleRate);
    hostInputs = getTotalNumInputChannels();
    hostOutputs = getTotalNumOutputChannels();
    process->SetChannelConfiguration(hostInputs, hostOutputs);
    // Whatever a past non-finite or overflowing input left in the graph goes now, before playback
    // starts again; finite state is left exactly as it is.
    if (engine.GetStream() != nullptr)
        engine.ClearNonFiniteState();
    prepared = true;
}

void CVLTCore::releaseResources()
{
    prepared = false;
}

bool CVLTCore::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const int inputs = layouts.getMainInputChannels();
    const int outputs = layouts.getMainOutputChannels();
    return inputs >= 1 && inputs <= 2 && outputs >= 1 && outputs <= 2;
}

void CVLTCore::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!prepared.load() || engine.GetStream() == nullptr)
        return;
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    UpdateTransport(numSamples);
    BindHostChannels(buffer);
    // A MIDI program change that met a busy bank applies now, at the start of this block.
    const int pendingProgram = pendingMidiProgram.exchange(-1);
    if (pendingProgram >= 0)
        ProgramChangeFromMidi(pendingProgram);
    process->BeginBlock(sampleRate, numSamples);
    process->ProcessBlock(buffer, midi);
    HandleMidi(midi, numSamples);
    midi.clear();

    engine.ProcessBlock(inputPointers.data(), outputPointers.data(), numSamples,
                        process->GetAccumulateOutput());

    // Host outputs the process does not declare; channels past the host's outputs are not ours.
    const int outputs = std::min(hostOutputs, buffer.getNumChannels());
    for (int channel = declaredOutputs; channel < outputs; ++channel)
        buffer.clear(channel, 0, numSamples);
}

void CVLTCore::UpdateTransport(int numSamples)
{
    juce::AudioPlayHead* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;

    // Missing fields read as the old position record's defaults: 120 bpm, 4/4, position 0.
    const double hostTempo = position->getBpm().orFallback(120.0);
    const auto signature = position->getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature{});
    engine.SetTempo(static_cast<float>(hostTempo));
    engine.SetTransportState(position->getIsPlaying(), position->getIsRecording());
    engine.SetTimeSignature(signature.numerator, signature.denominator);

    if (position->getIsPlaying())
    {
        lastSongPosition = position->getPpqPosition().orFallback(0.0);
        engine.SetSongPosition(lastSongPosition);
        samplesSinceSongPosition = numSamples;
        return;
    }

    double songPosition = lastSongPosition;
    if (sampleRate > 0.0f)
        songPosition += samplesSinceSongPosition / static_cast<double>(sampleRate) * (hostTempo / 60.0);
    const int wrap = process->GetBeatWrap();
    if (wrap > 0)
        songPosition -= std::trunc(songPosition / wrap) * wrap;
    engine.SetSongPosition(songPosition);
    samplesSinceSongPosition += numSamples;
}

void CVLTCore::BindHostChannels(juce::AudioBuffer<float>& buffer)
{
    // A channel counts as connected only when the host has it and the buffer really carries it.
    const int channels = buffer.getNumChannels();
    for (int i = 0; i < declaredInputs; ++i)
    {
        const bool connected = i < hostInputs && i < channels;
        if (connected)
            inputPointers[static_cast<size_t>(i)] = buffer.getReadPointer(i);
        engine.SetInputConnected(i, connected);
    }
    for (int i = 0; i < declaredOutputs; ++i)
    {
        const bool connected = i < hostOutputs && i < channels;
        if (connected)
            outputPointers[static_cast<size_t>(i)] = buffer.getWritePointer(i);
        engine.SetOutputConnected(i, connected);
    }
}

void CVLTCore::HandleMidi(juce::MidiBuffer& midi, int)
{
    if (midi.isEmpty())
        return;
    const int granularity = std::max(1, process->GetMidiPositionGranularity());
    for (const juce::MidiMessageMetadata metadata : midi)
    {
        // System messages mean nothing here, and a long one would make MidiMessage allocate.
        if (metadata.numBytes <= 0 || metadata.data[0] >= 0xf0)
            continue;
        const juce::MidiMessage message = metadata.getMessage();
        const int position = std::max(0, metadata.samplePosition) / granularity * granularity;
        if (message.isNoteOn())
            process->NoteOn(position, message.getNoteNumber(), message.getVelocity());
        else if (message.isNoteOff())
            process->NoteOff(position, message.getNoteNumber());
        else if (message.isPitchWheel())
            process->Controller(position, 1000,
                                static_cast<float>(message.getPitchWheelValue() - 8192) * 0.0001220703125f);
        else if (message.isAftertouch())
            process->PolyPressure(position, 1002, message.getNoteNumber(),
                                  static_cast<float>(message.getAfterTouchValue()) / 127.0f);
        else if (message.isProgramChange())
            ProgramChangeFromMidi(message.getProgramChangeNumber());
        else if (message.isController())
            ControllerFromMidi(position, message.getControllerNumber(), message.getControllerValue());
        else if (message.isChannelPressure())
            process->Controller(position, 1001,
                                static_cast<float>(message.getChannelPressureValue()) / 127.0f);
    }

    const ScopedEditorUse use(*this);
    PostGuiEvent(use.getEditor(), wid_midiActivity, ge_blinkImage, img_midiInActive, img_midiInIdle,
                 kMidiBlinkTicks);
}

void CVLTCore::ProgramChangeFromMidi(int program)
{
    const int count = process->GetNumPrograms();
    if (count <= 0)
        return;
    // The message thread holds the bank lock while it builds an editor or works on files: the audio
    // thread never waits for it, it tries again at the start of the next block. The program's values
    // were decoded when it was stored, so nothing here parses, allocates or frees.
    if (!programBank.GetLock().tryEnter())
    {
        pendingMidiProgram = program;
        return;
    }
    if (programBank.GetSlotCount() <= 0)
    {
        programBank.GetLock().exit();
        return;
    }
    programBank.SetCurrentIndex(program % count);
    programBank.ActivateCurrentProgramDecoded(true);
    programBank.GetLock().exit();
    engine.SkipSmoothing();
    NotifyProgramChanged();
}

void CVLTCore::ControllerFromMidi(int position, int controller, int value)
{
    const float x = static_cast<float>(value) / 127.0f;
    const int target = learnTarget.load();
    if (learning.load() && target != -1 && midiLearnMap.Assign(controller, target))
    {
        const ScopedEditorUse use(*this);
        PostGuiEvent(use.getEditor(), wid_root, ge_repaint);
    }
    midiLearnMap.DispatchController(position, controller, x);
    process->Controller(position, controller, x);
}

void CVLTCore::PostGuiEvent(juce::AudioProcessorEditor* editor, int widgetId, int kind, int a, int b, int c)
{
    auto* accessor = dynamic_cast<IEventQueueAccessor*>(editor);
    CGuiEventQueue* queue = accessor != nullptr ? accessor->GetEventQueue() : nullptr;
    if (queue == nullptr)
        return;
    CGuiEvent* event = CGuiEvent::Create(widgetId, kind);
    if (event == nullptr)
        return;
    if (kind == ge_blinkImage)
    {
        event->SetPayloadInt(0, a);
        event->SetPayloadInt(1, b);
        event->SetPayloadInt(2, c);
    }
    queue->Post(event);
}

// ---------------------------------------------------------------------------------------------------
// Host-facing operations

const juce::String CVLTCore::getName() const
{
    return "Quorvane";
}

const juce::String CVLTCore::getInputChannelName(int channelIndex) const
{
    char name[CChannelNameList::kNameLength] = {};
    inputNames.GetChannelName(channelIndex, name);
    return FromBuffer(name);
}

const juce::String CVLTCore::getOutputChannelName(int channelIndex) const
{
    char name[CChannelNameList::kNameLength] = {};
    outputNames.GetChannelName(channelIndex, name);
    return FromBuffer(name);
}

bool CVLTCore::isInputChannelStereoPair(int index) const
{
    return inputNames.IsStereoPair(index);
}

bool CVLTCore::isOutputChannelStereoPair(int index) const
{
    return outputNames.IsStereoPair(index);
}

bool CVLTCore::acceptsMidi() const
{
    return true;
}

bool CVLTCore::producesMidi() const
{
    return false;
}

double CVLTCore::getTailLengthSeconds() const
{
    return process->GetTailLengthSeconds();
}

bool CVLTCore::hasEditor() const
{
    return static_cast<bool>(makeEditor);
}

int CVLTCore::getNumParameters()
{
    return parameterTable.GetAutomatableCount();
}

const juce::String CVLTCore::getParameterName(int index)
{
    char name[CParameterManager::kTextLength] = {};
    parameterTable.GetParameterName(index, name);
    return FromBuffer(name);
}

float CVLTCore::getParameter(int index)
{
    return parameterTable.GetValue(index);
}

const juce::String CVLTCore::getParameterText(int index)
{
    char text[CParameterManager::kTextLength] = {};
    parameterTable.GetParameterText(index, text);
    return FromBuffer(text);
}

float CVLTCore::getParameterDefaultValue(int index)
{
    return parameterTable.GetDefaultValue(index);
}

void CVLTCore::setParameter(int index, float value)
{
    parameterTable.SetParameterValue(0, index, value);
}

int CVLTCore::getNumPrograms()
{
    return GetProgramCount();
}

int CVLTCore::getCurrentProgram()
{
    return programBank.GetCurrentIndex();
}

void CVLTCore::setCurrentProgram(int index)
{
    // Each reporting operation shows its own failure, not one left pending by an earlier one.
    errorState.Clear();
    bool activated = false;
    {
        const juce::ScopedLock bankLock(programBank.GetLock());
        if (programBank.SetCurrentIndex(index))
            activated = programBank.ActivateCurrentProgram(true);
    }
    if (activated)
    {
        if (engine.GetStream() != nullptr)
            engine.SkipSmoothing();
        NotifyProgramChanged();
        return;
    }
    errorState.SetError(sid_programNotLoaded);
    errorState.Report();
}

const juce::String CVLTCore::getProgramName(int index)
{
    char name[CProgramSlot::kNameLength] = {};
    programBank.GetProgramName(index, name);
    return FromBuffer(name);
}

void CVLTCore::changeProgramName(int index, const juce::String& newName)
{
    const juce::ScopedLock bankLock(programBank.GetLock());
    programBank.SetProgramName(index, newName.toRawUTF8());
}

void CVLTCore::getStateInformation(juce::MemoryBlock& destination)
{
    SaveBankState(destination);
}

void CVLTCore::getCurrentProgramStateInformation(juce::MemoryBlock& destination)
{
    SaveProgramState(destination);
}

void CVLTCore::setStateInformation(const void* data, int sizeInBytes)
{
    LoadBankState(data, sizeInBytes);
    NotifyProgramChanged();
}

void CVLTCore::setCurrentProgramStateInformation(const void* data, int sizeInBytes)
{
    LoadProgramState(data, sizeInBytes);
    NotifyProgramChanged();
}

float CVLTCore::getParameterDisplayMinimum(int index)
{
    return parameterTable.GetDisplayMinimum(index);
}

float CVLTCore::getParameterDisplayMaximum(int index)
{
    const juce::ScopedLock tableLock(parameterTable.GetLock());
    if (index < 0 || index >= parameterTable.GetAutomatableCount())
        return 0.0f;
    return parameterTable.GetDisplayMaximum(index);
}

float CVLTCore::getParameterDefaultDisplayValue(int index)
{
    return parameterTable.GetDefaultDisplayValue(index);
}

juce::String CVLTCore::getParameterUnits(int index)
{
    char units[CParameterRecord::kUnitsLength] = {};
    parameterTable.GetParameterUnits(index, units);
    return FromBuffer(units);
}

void CVLTCore::getParameterCurveName(int index, char* buffer)
{
    if (buffer != nullptr)
        parameterTable.GetParameterCurveName(index, buffer);
}

juce::String CVLTCore::getParameterValueText(int index, int valueIndex)
{
    char text[CParameterManager::kTextLength] = {};
    DescribeValue(index, valueIndex, text);
    text[CParameterManager::kTextLength - 1] = 0;
    return FromBuffer(text);
}

float CVLTCore::getParameterDisplayValue(int index)
{
    return parameterTable.GetDisplayValue(index);
}

void CVLTCore::setParameterDisplayValue(int index, float displayValue)
{
    parameterTable.SetDisplayValue(index, displayValue);
}

// ---------------------------------------------------------------------------------------------------
// State blocks

bool CVLTCore::SaveBankState(juce::MemoryBlock& destination)
{
    // A save only reads the values and the bank, so it takes the bank lock and lets processing go
    // on: JUCE's wrapper outputs silence while suspended, and hosts save during playback.
    bool saved = false;
    {
        const juce::ScopedLock bankLock(programBank.GetLock());
        saved = programBank.StoreCurrentProgram(programBank.GetCurrentIndex(), true);
        programBank.ClearModified();
        juce::MemoryBlock block;
        if (saved && (saved = programBank.SaveBank(block)))
            destination.replaceAll(block.getData(), block.getSize());
    }
    return saved;
}

bool CVLTCore::SaveProgramState(juce::MemoryBlock& destination)
{
    const juce::ScopedLock bankLock(programBank.GetLock());
    juce::MemoryBlock block;
    const bool saved = programBank.GetCurrentProgramBlob(block);
    if (saved)
        destination.replaceAll(block.getData(), block.getSize());
    return saved;
}

bool CVLTCore::LoadBankState(const void* data, int size)
{
    errorState.Clear();
    bool loaded = false;
    {
        const ScopedSuspendProcessing suspended(*this);
        const juce::ScopedLock bankLock(programBank.GetLock());
        loaded = data != nullptr && size > 0 && programBank.LoadBank(data, static_cast<size_t>(size));
    }
    if (loaded)
    {
        if (engine.GetStream() != nullptr)
            engine.SkipSmoothing();
        return true;
    }
    errorState.SetError(sid_programNotLoaded);
    errorState.Report();
    return false;
}

bool CVLTCore::LoadProgramState(const void* data, int size)
{
    errorState.Clear();
    bool loaded = false;
    {
        const ScopedSuspendProcessing suspended(*this);
        const juce::ScopedLock bankLock(programBank.GetLock());
        juce::MemoryBlock previous;
        if (programBank.GetCurrentSlotBlob(previous))
        {
            loaded = data != nullptr && size > 0 &&
                     programBank.SetCurrentSlotData(static_cast<size_t>(size), data) &&
                     programBank.ActivateCurrentProgram(true);
            // A rejected program is refused before any parameter changes, so putting the old block
            // back is enough: activating it again would throw away unsaved edits.
            if (!loaded)
                programBank.SetCurrentSlotData(previous.getSize(), previous.getData());
            else if (engine.GetStream() != nullptr)
                engine.SkipSmoothing();
        }
    }
    if (loaded)
        return true;
    errorState.SetError(sid_programNotLoaded);
    errorState.Report();
    return false;
}

void CVLTCore::NotifyProgramChanged()
{
    const ScopedEditorUse use(*this);
    process->ProgramChanged(use.getEditor());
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

// ---------------------------------------------------------------------------------------------------
// Interfaces

void CVLTCore::ParameterChanged(int position, int index, float engineValue, float normalisedValue)
{
    process->ParameterChanged(position, index, engineValue);
    {
        const ScopedEditorUse use(*this);
        if (auto* listener = dynamic_cast<IParameterChangeListener*>(use.getEditor()))
            listener->ParameterChanged(position, index, engineValue, normalisedValue);
    }
    MarkModified();
}

void CVLTCore::MarkModified()
{
    const ScopedEditorUse use(*this);
    const bool wasModified = programBank.IsModified();
    programBank.SetModified();
    if (!wasModified)
        PostGuiEvent(use.getEditor(), wid_programName, ge_repaint);
}

void CVLTCore::SetParameterNotifyingHost(int index, float normalisedValue)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    setParameterNotifyingHost(index, normalisedValue);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void CVLTCore::BeginParameterChangeGesture(int index)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    beginParameterChangeGesture(index);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void CVLTCore::EndParameterChangeGesture(int index)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    endParameterChangeGesture(index);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

float CVLTCore::GetParameterValue(int index)
{
    return parameterTable.GetParameterValue(index);
}

bool CVLTCore::GetParameterData(int index, int length, void* destination)
{
    return parameterTable.GetParameterData(index, length, destination);
}

void CVLTCore::ParameterDataChanged(int index, int length, const void* data, bool notifyEditor, bool store)
{
    process->ParameterDataChanged(0, index, length, data);
    if (store)
        parameterTable.SetParameterData(index, length, data);
    if (notifyEditor)
    {
        const ScopedEditorUse use(*this);
        if (auto* editor = dynamic_cast<CVLTEditorBase*>(use.getEditor()))
            editor->ParameterDataChanged(index, length, data);
    }
    MarkModified();
}

bool CVLTCore::StateChanged(const char* text)
{
    const ScopedEditorUse use(*this);
    if (auto* notifier = dynamic_cast<IStateChangeNotifier*>(use.getEditor()))
        return notifier->StateChanged(text);
    return true;
}

int CVLTCore::GetProgramCount()
{
    return programBank.GetSlotCount();
}

void CVLTCore::GetCurrentProgramName(char* buffer)
{
    const juce::ScopedLock bankLock(programBank.GetLock());
    programBank.GetCurrentProgramName(buffer);
}

int CVLTCore::GetCurrentProgramIndex()
{
    return programBank.GetCurrentIndex();
}

void CVLTCore::SetCurrentProgramName(const char* name)
{
    {
        const juce::ScopedLock bankLock(programBank.GetLock());
        programBank.SetProgramName(programBank.GetCurrentIndex(), name);
    }
    programBank.SetModified();
    updateHostDisplay();
}

void CVLTCore::GetProgramNameAt(int index, char* buffer)
{
    programBank.GetProgramName(index, buffer);
}

bool CVLTCore::SelectProgram(int index)
{
    setCurrentProgram(index);
    updateHostDisplay();
    return true;
}

bool CVLTCore::IsProgramModified()
{
    return programBank.IsModified();
}

juce::RecentlyOpenedFilesList* CVLTCore::GetRecentFiles()
{
    return &preferenceValues.recentFiles;
}

bool CVLTCore::IsMidiLearnOn()
{
    return learning.load();
}

void CVLTCore::SetMidiLearnTarget(int index)
{
    learnTarget = index;
    if (learning.load() && midiLearnMap.RemoveParameter(index))
    {
        const ScopedEditorUse use(*this);
        PostGuiEvent(use.getEditor(), wid_root, ge_repaint);
    }
}

int CVLTCore::GetMidiLearnController(int index)
{
    return midiLearnMap.GetController(index);
}

void CVLTCore::GetParameterTextAt(int index, char* buffer)
{
    if (buffer == nullptr)
        return;
    CopyText(buffer, getParameterText(index).toRawUTF8(), CParameterManager::kTextLength);
}

float CVLTCore::GetParameterDefault(int index)
{
    return parameterTable.GetDefaultValue(index);
}

void CVLTCore::SetAudioSettingsHandler(IAudioSettingsHandler* window)
{
    audioSettingsHandler = window;
}

float CVLTCore::GetTempo()
{
    const juce::ScopedLock sl(tempoLock);
    return tempo;
}

void CVLTCore::SetTempo(float bpm)
{
    const juce::ScopedLock sl(tempoLock);
    tempo = bpm;
}

bool CVLTCore::GetWindowState(int* x, int* y, juce::XmlElement** setup)
{
    if (!preferences.IsOpen())
        return false;
    if (x != nullptr)
        *x = preferenceValues.windowX;
    if (y != nullptr)
        *y = preferenceValues.windowY;
    if (setup != nullptr)
        *setup = preferenceValues.audioSetup != nullptr ? new juce::XmlElement(*preferenceValues.audioSetup)
                                                        : nullptr;
    return true;
}

bool CVLTCore::SetWindowState(int x, int y, const juce::XmlElement* setup)
{
    if (!preferences.IsOpen())
        return false;
    preferenceValues.windowX = x;
    preferenceValues.windowY = y;
    preferenceValues.audioSetup.reset(setup != nullptr ? new juce::XmlElement(*setup) : nullptr);
    return SavePreferences();
}

float CVLTCore::GetCpuLoad()
{
    return engine.GetStream() != nullptr ? engine.GetCpuLoad() : 0.0f;
}

bool CVLTCore::SetResultsListener(int chain, int moduleId, IResultsFinishedCallback* listener)
{
    return engine.GetStream() != nullptr && engine.SetResultsListener(chain, moduleId, listener);
}

bool CVLTCore::ReadResults(int chain, int moduleId, int count, float* destination, bool force,
                           bool* alreadyRead)
{
    return engine.GetStream() != nullptr &&
           engine.ReadResults(chain, moduleId, count, destination, force, alreadyRead);
}

int CVLTCore::GetActiveVoiceCount()
{
    return engine.GetStream() != nullptr ? engine.GetVoiceCounts() : 0;
}

int CVLTCore::GetNumValues(int index)
{
    return process->GetNumValues(index);
}

void CVLTCore::DescribeValue(int index, int valueIndex, char* buffer)
{
    process->DescribeValue(index, valueIndex, buffer);
}

void CVLTCore::DescribeValueText(int index, int valueIndex, char* buffer)
{
    process->DescribeValueText(index, valueIndex, buffer);
}

bool CVLTCore::UpgradeProgram(juce::XmlElement* program, int fromVersion, int toVersion)
{
    if (program == nullptr || fromVersion >= toVersion)
        return false;
    if (!process->UpgradeProgram(program, fromVersion, toVersion))
        return false;
    program->setAttribute("Version", toVersion);
    return true;
}
