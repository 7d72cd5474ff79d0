// The core's side of the interfaces through which the editor, its widgets and the standalone window
// reach it, and the GUI events it posts to the active editor.

#include "core/VLTCore.h"

#include "core/GuiEventQueue.h"
#include "core/ValueFunctions.h"

// The process object gets the engine value first. The editor then hears of the change only if it
// implements IParameterChangeListener. That bracket closes before MarkModified opens its own.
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

// The flag is read before it is set, so only the first change after a clean state posts a repaint
// of the program name. Ten drags after a save give one repaint.
void CVLTCore::MarkModified()
{
    const ScopedEditorUse use(*this);
    const bool wasModified = programBank.IsModified();
    programBank.SetModified();
    if (!wasModified)
        PostGuiEvent(use.getEditor(), wid_programName, ge_repaint);
}

// The JUCE call is deprecated; the warning is suppressed only around it, and the same holds for
// the two gesture calls below.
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

// The process object always gets the bytes, with 0 as its first argument. With store false the
// table keeps the old bytes, so a later GetParameterData returns them, yet the bank is still
// marked modified.
void CVLTCore::ParameterDataChanged(int index, int length, const void* data, bool notifyEditor, bool store)
{
    process->ParameterDataChanged(0, index, length, data);
    if (store)
        parameterTable.SetParameterData(index, length, data);
    if (notifyEditor)
    {
        const ScopedEditorUse use(*this);
        if (auto* listener = dynamic_cast<IParameterDataListener*>(use.getEditor()))
            listener->ParameterDataChanged(index, length, data);
    }
    MarkModified();
}

// With no editor, or one that is not an IStateChangeNotifier, the change counts as accepted and
// true is returned.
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

// Only the rename holds the bank lock; the modified flag and the host refresh come after it is
// released. No program-name repaint is posted here, unlike MarkModified.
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

// Answers true even when setCurrentProgram fails, since that call reports its own error.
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

// The target is stored whether or not learning is on. The old controller is removed only while
// learning, and the root repaints only when a mapping was actually removed.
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
    // The text goes through getParameterText, and CopyText bounds the copy to kTextLength bytes.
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

// When no preferences file is open, none of the outputs is written. The setup is a new copy that
// the caller owns, or null when none is stored.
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
    // A copy is kept, so the caller keeps ownership of setup; a null setup clears the stored one.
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

// A null element and a version step that does not go forward are refused. Version is rewritten
// only after the process upgrade succeeds: from 2 to 3 with success, Version becomes 3.
bool CVLTCore::UpgradeProgram(juce::XmlElement* program, int fromVersion, int toVersion)
{
    if (program == nullptr || fromVersion >= toVersion)
        return false;
    if (!process->UpgradeProgram(program, fromVersion, toVersion))
        return false;
    program->setAttribute("Version", toVersion);
    return true;
}

// Only an editor that implements IEventQueueAccessor and has a queue receives events. a, b and c
// are copied into the payload only for ge_blinkImage and are dropped for every other kind.
void CVLTCore::PostGuiEvent(juce::AudioProcessorEditor* editor, int widgetId, int kind, int a, int b, int c)
{
    auto* accessor = dynamic_cast<IEventQueueAccessor*>(editor);
    CGuiEventQueue* queue = accessor != nullptr ? accessor->GetEventQueue() : nullptr;
    if (queue == nullptr)
        return;
    CGuiEvent event(widgetId, kind);
    if (kind == ge_blinkImage)
    {
        event.SetPayloadInt(0, a);
        event.SetPayloadInt(1, b);
        event.SetPayloadInt(2, c);
    }
    queue->Post(event);
}
