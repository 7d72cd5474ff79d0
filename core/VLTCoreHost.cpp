// The core as the host drives it: names and channels, parameters, programs and state blocks.

#include "core/VLTCore.h"

#include "core/LanguageStrings.h"
#include "core/StateBlock.h"

namespace
{
// Turns a zeroed fixed-size buffer, filled by the parameter table, a channel list or the bank,
// into a juce::String; a getter that writes nothing gives an empty string.
juce::String FromBuffer(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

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

// The editor exists only when an editor factory was set; an empty makeEditor converts to false.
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

// The index is set and the program activated under the bank lock, and activation runs only when
// SetCurrentIndex accepts the index. The lock is released before the editor is told. Any failure,
// a rejected index or a failed activation, reports sid_programNotLoaded.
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
        // The engine is touched only while it has a stream; this same check guards every engine
        // call in the core.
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

// The name goes to the bank under its lock, so a rename never interleaves with a save or load that
// holds the lock.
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

// The load result is not checked: the editor is told of a program change either way, and a failed
// load has already been reported by LoadBankState.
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

// The index is checked under the table lock, so the count it is checked against cannot change
// before the read; an index outside the automatable range gives 0.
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

// A null buffer is ignored; the buffer's size is left to the caller.
void CVLTCore::getParameterCurveName(int index, char* buffer)
{
    if (buffer != nullptr)
        parameterTable.GetParameterCurveName(index, buffer);
}

juce::String CVLTCore::getParameterValueText(int index, int valueIndex)
{
    char text[CParameterManager::kTextLength] = {};
    DescribeValue(index, valueIndex, text);
    // The last byte is forced to zero, so FromBuffer stays inside the buffer even when a describer
    // fills every byte without a terminator.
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
        // The live values are first stored into the current slot, so the serialised bank carries
        // unsaved edits. The modified flag is cleared whatever the store returned.
        saved = programBank.StoreCurrentProgram(programBank.GetCurrentIndex(), true);
        programBank.ClearModified();
        juce::MemoryBlock block;
        // The assignment inside the condition makes saved report SaveBank only when the store
        // succeeded. On any failure destination keeps its old contents; for example, a good store
        // and a failed SaveBank leave saved false and destination unchanged.
        if (saved && (saved = programBank.SaveBank(block)))
            destination.replaceAll(block.getData(), block.getSize());
    }
    return saved;
}

// Unlike SaveBankState, this does not refresh the current slot from the live values; the blob is
// whatever the slot holds.
bool CVLTCore::SaveProgramState(juce::MemoryBlock& destination)
{
    const juce::ScopedLock bankLock(programBank.GetLock());
    juce::MemoryBlock block;
    const bool saved = programBank.GetCurrentProgramBlob(block);
    if (saved)
        destination.replaceAll(block.getData(), block.getSize());
    return saved;
}

// Null data or a non-positive size is passed on as a null element, so one error path in the other
// overload covers both.
bool CVLTCore::LoadBankState(const void* data, int size)
{
    // Parsed before processing is suspended: the host hears silence only while the slots change.
    return LoadBankState(data != nullptr && size > 0 ? ParseStateBlock(data, static_cast<size_t>(size))
                                                     : nullptr);
}

bool CVLTCore::LoadBankState(std::unique_ptr<juce::XmlElement> bank)
{
    // Clearing first makes sure only this load's failure is shown. Processing is suspended and the
    // bank locked only for the swap, and both are released before the engine is touched.
    errorState.Clear();
    bool loaded = false;
    {
        const ScopedSuspendProcessing suspended(*this);
        const juce::ScopedLock bankLock(programBank.GetLock());
        loaded = programBank.LoadBank(std::move(bank));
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
        // The current slot is copied before anything changes. If it cannot be read, loaded stays
        // false, nothing is touched and the failure is reported.
        CProgramSlot previous;
        if (programBank.GetCurrentSlot(previous))
        {
            // Short-circuit order matters: null or empty data never reaches SetCurrentSlotData,
            // and activation runs only after the new data is in the slot.
            loaded = data != nullptr && size > 0 &&
                     programBank.SetCurrentSlotData(static_cast<size_t>(size), data) &&
                     programBank.ActivateCurrentProgram(true);
            // A rejected program is refused before any parameter changes, so putting the old slot
            // back (its rename too) is enough: activating it again would throw away unsaved edits.
            if (!loaded)
                programBank.RestoreCurrentSlot(previous);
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

// Hands the editor to the process object within the editor-use bracket, so the editor is held for
// the whole call.
void CVLTCore::NotifyProgramChanged()
{
    const ScopedEditorUse use(*this);
    process->ProgramChanged(use.getEditor());
}
