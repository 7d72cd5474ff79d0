/*
 * Keeps a fixed set of named program slots, each holding its program as serialised XML text, plus
 * a decoded copy of each slot so activation can run without parsing. Storing builds a Program
 * element from the parameter table, writes it into a slot and decodes it again. Activating parses
 * or reuses that copy, checks the application and version, may upgrade, then sets parameters
 * through the host and data notifiers or directly in the table. Banks save as a Bank element
 * holding each slot's program, and load only after the resulting bank is shown to read back. A
 * recursive lock guards slots, the current index and the compare copy, and is taken before the
 * table's lock.
 */
#include "core/ProgramBank.h"

#include "core/ErrorState.h"
#include "core/LanguageStrings.h"
#include "core/ParameterManager.h"
#include "core/StateBlock.h"
#include "core/ValueFunctions.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Written as the Application attribute of each program and bank; reading compares it
// case-insensitively and refuses any other value.
const char* const kApplication = "Quorvane";

// Clamps a stored automatable value into 0..1: NaN and negatives give 0 and values above 1 give 1,
// so 1.7 gives 1.0f, -0.2 gives 0.0f and 0.25 stays 0.25f.
float ReadNormalised(double value)
{
    if (std::isnan(value) || value < 0.0)
        return 0.0f;
    return value > 1.0 ? 1.0f : static_cast<float>(value);
}

// The buffer is zeroed first, so it stays terminated if the table writes nothing; an empty name
// makes callers skip the attribute.
juce::String NameOf(const CParameterManager& table, int index)
{
    char name[CParameterRecord::kNameLength] = {};
    table.GetParameterName(index, name);
    return juce::String::fromUTF8(name);
}

// Decode falls back to this label when a program has no attribute under the parameter's name.
juce::String LabelOf(const CParameterManager& table, int index)
{
    char label[CParameterRecord::kNameLength] = {};
    table.GetParameterLabel(index, label);
    return juce::String::fromUTF8(label);
}

// Reads a 4-byte data parameter through ReadIntData; a buffer of any other size gives 0.
int ReadInt32(const std::vector<uint8_t>& bytes)
{
    return bytes.size() == 4 ? ReadIntData(bytes.data(), 4) : 0;
}

/** True when the state block of bank would be read back: written text can be longer than what was
    read (characters become references), so the reader's limits are checked on what a save writes. */
bool FitsStateBlockReader(const juce::XmlElement& bank)
{
    // The text comes from the writer a save uses, and the reader's limit is checked on its UTF-8
    // byte count, so multi-byte characters count by their bytes.
    const juce::String text = XmlToStateText(bank);
    return IsXmlTextAcceptable(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

// Pointers are set and the slots cleared before the count check, so a negative count returns false
// with an empty bank, the new pointers in place and the current index at 0.
bool CProgramBank::AllocateSlots(CParameterManager* parameters, IHostParameterChangeNotifier* host,
                                 int slotCount, IInternalParameterChangeNotifier* data,
                                 IStateChangeNotifier* state, IProgramUpgrader* programUpgrader,
                                 CErrorState* errors)
{
    const juce::ScopedLock sl(lock);
    parameterTable = parameters;
    hostNotifier = host;
    dataNotifier = data;
    stateNotifier = state;
    upgrader = programUpgrader;
    errorState = errors;
    currentIndex = 0;
    slots.clear();
    if (slotCount < 0)
        return false;
    try
    {
        // A bad_alloc from here or from the copies below is caught and leaves no slots and no
        // decoded copies.
        slots.resize(static_cast<size_t>(slotCount));
        // Every slot holds a loadable program from the start, so that saving never meets an empty one.
        const char* initialName = GetLanguageString(sid_initialProgramName);
        // Built once with defaults set, so each slot starts from the table's default values rather
        // than the live ones.
        juce::MemoryBlock initial;
        if (auto element = CreateProgramElement(juce::String::fromUTF8(initialName), true))
            CopyXmlToBinaryTrimmed(*element, initial);
        for (auto& slot : slots)
        {
            // CopyText bounds the name to the 24-byte field.
            CopyText(slot.name, initialName, CProgramSlot::kNameLength);
            slot.block = initial;
        }
        // Sizes the decoded copies to the slots, which the size check in
        // ActivateCurrentProgramDecoded relies on.
        DecodeAllSlots();
    }
    catch (const std::bad_alloc&)
    {
        slots.clear();
        decodedSlots.clear();
        return false;
    }
    return true;
}

void CProgramBank::SetProgramFormatVersion(int version)
{
    const juce::ScopedLock sl(lock);
    programFormatVersion = version;
}

int CProgramBank::GetProgramFormatVersion() const
{
    const juce::ScopedLock sl(lock);
    return programFormatVersion;
}

int CProgramBank::GetSlotCount() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(slots.size());
}

int CProgramBank::GetCurrentIndex() const
{
    const juce::ScopedLock sl(lock);
    return currentIndex;
}

bool CProgramBank::IsModified() const
{
    // Atomic, so it can be read without the bank lock.
    return modified.load();
}

void CProgramBank::SetModified()
{
    modified = true;
}

void CProgramBank::ClearModified()
{
    modified = false;
}

juce::String CProgramBank::GetLastBankPath() const
{
    const juce::ScopedLock sl(lock);
    return lastBankPath;
}

void CProgramBank::SetLastBankPath(const juce::String& path)
{
    const juce::ScopedLock sl(lock);
    lastBankPath = path;
}

juce::String CProgramBank::GetLastProgramPath() const
{
    const juce::ScopedLock sl(lock);
    // A selection only raises the cleared flag; the stored string is kept until SetLastProgramPath
    // replaces it and lowers the flag.
    return lastProgramPathCleared ? juce::String() : lastProgramPath;
}

void CProgramBank::SetLastProgramPath(const juce::String& path)
{
    const juce::ScopedLock sl(lock);
    lastProgramPath = path;
    lastProgramPathCleared = false;
}

bool CProgramBank::SetCurrentIndex(int index)
{
    const juce::ScopedLock sl(lock);
    // An out-of-range index leaves the selection unchanged.
    if (!IsSlot(index))
        return false;
    currentIndex = index;
    // Marked rather than assigned: a MIDI program change selects on the audio thread.
    lastProgramPathCleared = true;
    return true;
}

void CProgramBank::GetProgramName(int index, char* buffer) const
{
    const juce::ScopedLock sl(lock);
    // A null buffer or an out-of-range index writes nothing; the buffer must hold kNameLength
    // bytes.
    if (IsSlot(index) && buffer != nullptr)
        CopyText(buffer, slots[static_cast<size_t>(index)].name, CProgramSlot::kNameLength);
}

void CProgramBank::GetCurrentProgramName(char* buffer) const
{
    const juce::ScopedLock sl(lock);
    // The lock is recursive, so GetProgramName may take it again.
    GetProgramName(currentIndex, buffer);
}

bool CProgramBank::SetProgramName(int index, const char* name)
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(index))
        return false;
    // A null name succeeds with no rename mark and no notification.
    if (name == nullptr)
        return true;
    auto& slot = slots[static_cast<size_t>(index)];
    CopyText(slot.name, name, CProgramSlot::kNameLength);
    // The mark makes saves write this name and keeps it when the slot is activated.
    slot.renamed = true;
    if (index == currentIndex && stateNotifier != nullptr)
        stateNotifier->StateChanged(slot.name);
    return true;
}

bool CProgramBank::SetSlotData(int slot, size_t size, const void* bytes)
{
    const juce::ScopedLock sl(lock);
    // A null pointer is accepted only with size 0, which empties the block.
    if (!IsSlot(slot) || (bytes == nullptr && size > 0))
        return false;
    auto& block = slots[static_cast<size_t>(slot)].block;
    // previous keeps the old bytes so a refused block can be swapped back; a bad_alloc while
    // copying returns false.
    juce::MemoryBlock previous;
    try
    {
        previous = block;
        block.replaceAll(bytes, size);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    bool& renamed = slots[static_cast<size_t>(slot)].renamed;
    const bool wasRenamed = renamed;
    // The mark is cleared before the check because CreateSavedProgram uses it to choose the name,
    // so the check sees the bank a save would write with the new block.
    renamed = false;
    // A program that reads but whose bank could not be read back would lose every later host save.
    if (ParseStateBlock(bytes, size) != nullptr && !IsSavedBankReadable())
    {
        // Swapping back restores the old block and rename mark; the decoded copy is untouched
        // because DecodeSlot has not run.
        block.swapWith(previous);
        renamed = wasRenamed;
        return false;
    }
    // Rebuilds the decoded copy so audio-thread activation sees the new block.
    DecodeSlot(slot);
    return true;
}

bool CProgramBank::SetCurrentSlotData(size_t size, const void* bytes)
{
    const juce::ScopedLock sl(lock);
    // Holding the lock across the call keeps currentIndex from changing between its read and its
    // use.
    return SetSlotData(currentIndex, size, bytes);
}

bool CProgramBank::GetCurrentSlotBlob(juce::MemoryBlock& destination) const
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(currentIndex))
        return false;
    destination = slots[static_cast<size_t>(currentIndex)].block;
    return true;
}

bool CProgramBank::GetCurrentSlot(CProgramSlot& destination) const
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(currentIndex))
        return false;
    destination = slots[static_cast<size_t>(currentIndex)];
    return true;
}

bool CProgramBank::RestoreCurrentSlot(const CProgramSlot& saved)
{
    const juce::ScopedLock sl(lock);
    // Goes through SetSlotData so the readability check and re-decode apply; on failure the slot
    // keeps its data and name.
    if (!SetCurrentSlotData(saved.block.getSize(), saved.block.getData()))
        return false;
    // SetSlotData cleared the rename mark, so the saved name and mark are put back after it.
    auto& slot = slots[static_cast<size_t>(currentIndex)];
    CopyText(slot.name, saved.name, CProgramSlot::kNameLength);
    slot.renamed = saved.renamed;
    return true;
}

bool CProgramBank::ReadNameFromSlot()
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(currentIndex))
        return false;
    auto& slot = slots[static_cast<size_t>(currentIndex)];
    const auto element = ParseStateBlock(slot.block.getData(), slot.block.getSize());
    // Only a parsed program of this application supplies a name; otherwise the slot's name is kept
    // and the call returns false.
    if (element == nullptr || !element->getStringAttribute("Application").equalsIgnoreCase(kApplication))
        return false;
    CopyText(slot.name, element->getStringAttribute("Name").toRawUTF8(), CProgramSlot::kNameLength);
    // The name now matches the stored block, so the slot no longer counts as renamed.
    slot.renamed = false;
    return true;
}

std::unique_ptr<juce::XmlElement> CProgramBank::CreateProgramElement(const juce::String& name,
                                                                     bool defaults) const
{
    // The element carries Version, Application and Name attributes and a Parameters child, which
    // stays empty without a parameter table.
    auto program = std::make_unique<juce::XmlElement>("Program");
    program->setAttribute("Version", programFormatVersion);
    program->setAttribute("Application", kApplication);
    program->setAttribute("Name", name);
    auto* parameters = program->createNewChildElement("Parameters");
    if (parameterTable == nullptr)
        return program;

    // The table's lock is taken after the bank's, the order the class keeps.
    const juce::ScopedLock tableLock(parameterTable->GetLock());
    const int automatable = parameterTable->GetAutomatableCount();
    const int total = parameterTable->GetTotalCount();
    for (int i = 0; i < total; ++i)
    {
        // Unnamed parameters are not written; Decode gives them their defaults.
        const juce::String attribute = NameOf(*parameterTable, i);
        if (attribute.isEmpty())
            continue;
        if (i < automatable)
        {
            const float value = defaults ? parameterTable->GetDefaultValue(i) : parameterTable->GetValue(i);
            parameters->setAttribute(attribute, FormatFloat9g(value));
            continue;
        }
        // A 4-byte data parameter is written as a decimal integer; any other length as JUCE base64
        // text, which begins with the byte count and a dot, so 12 bytes give text starting "12.".
        const int length = parameterTable->GetDataLength(i);
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        // With defaults the table fills the buffer; otherwise the live bytes are copied, skipped
        // at length 0 because the vector may then have no storage.
        if (defaults)
            parameterTable->GetDefaultData(i, length, bytes.data());
        else if (length > 0)
            std::memcpy(bytes.data(), parameterTable->GetDataPointer(i), bytes.size());
        if (length == 4)
            parameters->setAttribute(attribute, ReadInt32(bytes));
        else
            parameters->setAttribute(attribute,
                                     juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding());
    }
    return program;
}

bool CProgramBank::StoreCurrentProgram(int slot, bool clearCompare)
{
    const juce::ScopedLock sl(lock);
    // Both indices must be valid, because the name comes from the current slot even when storing
    // into another.
    if (!IsSlot(slot) || !IsSlot(currentIndex))
        return false;
    auto element =
        CreateProgramElement(juce::String::fromUTF8(slots[static_cast<size_t>(currentIndex)].name), false);
    if (element == nullptr)
        return false;
    juce::MemoryBlock block;
    CopyXmlToBinaryTrimmed(*element, block);
    // The swap puts the new text in the slot; the old block is freed with the local.
    slots[static_cast<size_t>(slot)].block.swapWith(block);
    // The block now carries the slot's shown name, so the rename mark no longer applies.
    slots[static_cast<size_t>(slot)].renamed = false;
    // Decoding the element just built keeps the decoded copy in step without parsing the text
    // again.
    Decode(element.get(), decodedSlots[static_cast<size_t>(slot)]);
    if (clearCompare)
        ClearCompare();
    return true;
}

bool CProgramBank::StoreCurrentSlot()
{
    const juce::ScopedLock sl(lock);
    if (!StoreCurrentProgram(currentIndex, true))
        return false;
    // The modified mark clears only after a successful store.
    modified = false;
    return true;
}

bool CProgramBank::GetCurrentProgramBlob(juce::MemoryBlock& destination) const
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(currentIndex))
        return false;
    const auto element =
        CreateProgramElement(juce::String::fromUTF8(slots[static_cast<size_t>(currentIndex)].name), false);
    if (element == nullptr)
        return false;
    // Same serialisation as a stored slot, but no slot changes.
    CopyXmlToBinaryTrimmed(*element, destination);
    return true;
}

void CProgramBank::Decode(juce::XmlElement* element, CDecodedProgram& decoded)
{
    // Reset first so each early return leaves a consistent result; a null element stays at -1.
    decoded.error = -1;
    decoded.upgradePending = false;
    decoded.upgradedBlock.reset();
    if (element == nullptr)
        return;
    if (!element->getStringAttribute("Application").equalsIgnoreCase(kApplication))
    {
        decoded.error = sid_otherApplication;
        return;
    }
    const int version = element->getIntAttribute("Version");
    // A missing Version attribute reads as 0, so it counts as older than any positive format
    // version and goes to the upgrader.
    if (version > programFormatVersion)
    {
        decoded.error = sid_newerVersion;
        return;
    }
    if (version < programFormatVersion)
    {
        // The upgrade rewrites element in place; no upgrader or a failed upgrade counts as invalid
        // data. The upgraded text is kept for activation to store.
        if (upgrader == nullptr || !upgrader->UpgradeProgram(element, version, programFormatVersion))
        {
            decoded.error = sid_invalidProgramData;
            return;
        }
        CopyXmlToBinaryTrimmed(*element, decoded.upgradedBlock);
        decoded.upgradePending = true;
    }
    const auto* parameters = element->getChildByName("Parameters");
    // The tag and the Parameters child are checked after the upgrade, so an upgraded element is
    // what must have them.
    if (!element->hasTagName("Program") || parameters == nullptr)
    {
        decoded.error = sid_invalidProgramData;
        return;
    }

    CopyText(decoded.name, element->getStringAttribute("Name").toRawUTF8(), CProgramSlot::kNameLength);
    // Without a table both vectors end empty and the decode succeeds with only the name.
    const int automatable = parameterTable != nullptr ? parameterTable->GetAutomatableCount() : 0;
    const int total = parameterTable != nullptr ? parameterTable->GetTotalCount() : 0;
    decoded.values.resize(static_cast<size_t>(automatable));
    decoded.data.resize(static_cast<size_t>(total - automatable));
    for (int i = 0; i < automatable; ++i)
    {
        const juce::String name = NameOf(*parameterTable, i);
        const juce::String label = LabelOf(*parameterTable, i);
        // Value order: the attribute under the name, then under the label, then the default; a
        // stored "2.5" becomes 1.0.
        float value = parameterTable->GetDefaultValue(i);
        if (name.isNotEmpty() && parameters->hasAttribute(name))
            value = ReadNormalised(parameters->getDoubleAttribute(name));
        else if (label.isNotEmpty() && parameters->hasAttribute(label))
            value = ReadNormalised(parameters->getDoubleAttribute(label));
        decoded.values[static_cast<size_t>(i)] = value;
    }
    for (int i = automatable; i < total; ++i)
    {
        const juce::String name = NameOf(*parameterTable, i);
        const int length = parameterTable->GetDataLength(i);
        std::vector<uint8_t>& bytes = decoded.data[static_cast<size_t>(i - automatable)];
        // The buffer takes the table's length and zeros; stored data of another length is not
        // used.
        bytes.assign(static_cast<size_t>(length), 0);
        bool haveBytes = false;
        if (name.isNotEmpty() && parameters->hasAttribute(name))
        {
            if (length == 4)
            {
                // The integer's bytes are copied in the machine's byte order.
                const int v = parameters->getIntAttribute(name);
                std::memcpy(bytes.data(), &v, 4);
                haveBytes = true;
            }
            else
            {
                // JUCE's decoder allocates whatever size the text's prefix names: check it first.
                const juce::String text = parameters->getStringAttribute(name);
                const juce::String prefix = text.upToFirstOccurrenceOf(".", false, false);
                juce::MemoryBlock decodedBytes;
                // Base64 text is decoded only when its digit prefix before the dot equals the
                // table length; for length 16 the text must start "16.", and "99999999." is
                // refused before the decoder allocates.
                if (text.containsChar('.') && prefix.isNotEmpty() && prefix.containsOnly("0123456789") &&
                    prefix.getIntValue() == length && decodedBytes.fromBase64Encoding(text) &&
                    decodedBytes.getSize() == bytes.size())
                {
                    if (!bytes.empty())
                        std::memcpy(bytes.data(), decodedBytes.getData(), bytes.size());
                    haveBytes = true;
                }
            }
        }
        // A missing or refused value gets the table's default bytes.
        if (!haveBytes)
            parameterTable->GetDefaultData(i, length, bytes.data());
    }
    // Set last, so only a decode that ran to the end is marked usable.
    decoded.error = 0;
}

void CProgramBank::DecodeSlot(int slot)
{
    if (!IsSlot(slot))
        return;
    decodedSlots.resize(slots.size());
    const auto& block = slots[static_cast<size_t>(slot)].block;
    // A block that does not parse gives a null element and error -1.
    const auto element = ParseStateBlock(block.getData(), block.getSize());
    Decode(element.get(), decodedSlots[static_cast<size_t>(slot)]);
}

void CProgramBank::DecodeAllSlots()
{
    decodedSlots.resize(slots.size());
    for (int i = 0; i < static_cast<int>(slots.size()); ++i)
        DecodeSlot(i);
}

void CProgramBank::ApplyDecoded(const CDecodedProgram& decoded)
{
    // Requires a valid current index; callers check it through IsApplicableOrRecordError.
    auto& current = slots[static_cast<size_t>(currentIndex)];
    // A renamed slot keeps the name hosts show and saves write until its program is stored or replaced.
    if (!current.renamed)
        CopyText(current.name, decoded.name, CProgramSlot::kNameLength);
    if (parameterTable != nullptr)
    {
        // Indices follow the decoded vectors: values go to 0..n-1 and data parameters from n on,
        // as Decode laid them out.
        const int automatable = static_cast<int>(decoded.values.size());
        for (int i = 0; i < automatable; ++i)
        {
            const float value = decoded.values[static_cast<size_t>(i)];
            // With a host notifier the host hears each change; without one the table is set
            // directly.
            if (hostNotifier != nullptr)
                hostNotifier->SetParameterNotifyingHost(i, value);
            else
                parameterTable->SetParameterValue(0, i, value);
        }
        for (size_t k = 0; k < decoded.data.size(); ++k)
        {
            const int index = automatable + static_cast<int>(k);
            const auto& bytes = decoded.data[k];
            if (dataNotifier != nullptr)
                dataNotifier->ParameterDataChanged(index, static_cast<int>(bytes.size()), bytes.data(), true,
                                                   true);
            else
                parameterTable->SetParameterData(index, static_cast<int>(bytes.size()), bytes.data());
        }
    }
    // The state notifier hears the name after every parameter is set.
    if (stateNotifier != nullptr)
        stateNotifier->StateChanged(current.name);
}

void CProgramBank::ClearCompare()
{
    // reset frees the block, so the audio thread uses compareDropped instead.
    compareSlot.block.reset();
    compareSlot.name[0] = 0;
    compareDropped = false;
}

bool CProgramBank::ActivateBlock(const juce::MemoryBlock& block, bool isCurrentSlot, bool clearCompare)
{
    CDecodedProgram decoded;
    const auto element = ParseStateBlock(block.getData(), block.getSize());
    // The block passed in is only read; Decode works on a parsed copy.
    Decode(element.get(), decoded);
    // An upgraded program replaces the stored one even when its values cannot be read.
    if (decoded.upgradePending && isCurrentSlot && IsSlot(currentIndex))
    {
        slots[static_cast<size_t>(currentIndex)].block.swapWith(decoded.upgradedBlock);
        DecodeSlot(currentIndex);
    }
    // The stored upgrade remains even if the program cannot be applied.
    if (!ApplyDecodedOrRecordError(decoded))
        return false;
    if (clearCompare)
        ClearCompare();
    return true;
}

bool CProgramBank::IsApplicableOrRecordError(const CDecodedProgram& decoded)
{
    // A decodable program with no valid current slot counts as invalid data; error -1 records
    // nothing and positive ids go to the error state.
    const int error = decoded.error == 0 && !IsSlot(currentIndex) ? sid_invalidProgramData : decoded.error;
    if (error == 0)
        return true;
    // A block that does not parse records nothing: the caller reports a general error.
    if (error > 0 && errorState != nullptr)
        errorState->SetError(error);
    return false;
}

bool CProgramBank::ApplyDecodedOrRecordError(const CDecodedProgram& decoded)
{
    if (!IsApplicableOrRecordError(decoded))
        return false;
    ApplyDecoded(decoded);
    // Activation leaves the parameters matching a program, so the mark is cleared.
    modified = false;
    return true;
}

bool CProgramBank::ActivateProgram(int slot, bool clearCompare)
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(slot))
        return false;
    // A copy: the upgrade path may replace the slot's block while it is read.
    const juce::MemoryBlock block(slots[static_cast<size_t>(slot)].block);
    // Values and name go to the current slot whichever slot is read; only the current slot stores
    // an upgrade.
    return ActivateBlock(block, slot == currentIndex, clearCompare);
}

bool CProgramBank::ActivateCurrentProgram(bool clearCompare)
{
    const juce::ScopedLock sl(lock);
    return ActivateProgram(currentIndex, clearCompare);
}

bool CProgramBank::ActivateCurrentProgramDecoded(bool clearCompare)
{
    const juce::ScopedLock sl(lock);
    // Decoded copies out of step with the slots refuse activation.
    if (!IsSlot(currentIndex) || decodedSlots.size() != slots.size())
        return false;
    auto& decoded = decodedSlots[static_cast<size_t>(currentIndex)];
    if (decoded.upgradePending)
    {
        // The stored block leaves by a swap; it is freed when the slot is next decoded.
        slots[static_cast<size_t>(currentIndex)].block.swapWith(decoded.upgradedBlock);
        // Cleared so a second activation does not swap the old block back in.
        decoded.upgradePending = false;
    }
    if (!ApplyDecodedOrRecordError(decoded))
        return false;
    if (clearCompare)
    {
        // Dropped by flag and by zeroing the first name byte, which frees nothing.
        compareSlot.name[0] = 0;
        compareDropped = true;
    }
    return true;
}

bool CProgramBank::ResetParameters()
{
    const juce::ScopedLock sl(lock);
    // With no table there is nothing to reset.
    if (parameterTable == nullptr)
        return true;
    const int automatable = parameterTable->GetAutomatableCount();
    const int total = parameterTable->GetTotalCount();
    for (int i = 0; i < automatable; ++i)
    {
        const float value = parameterTable->GetDefaultValue(i);
        if (hostNotifier != nullptr)
            hostNotifier->SetParameterNotifyingHost(i, value);
        else
            parameterTable->SetParameterValue(0, i, value);
    }
    for (int i = automatable; i < total; ++i)
    {
        const int length = parameterTable->GetDataLength(i);
        // Allocates a buffer per data parameter, unlike the decoded path.
        std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
        parameterTable->GetDefaultData(i, length, bytes.data());
        if (dataNotifier != nullptr)
            dataNotifier->ParameterDataChanged(i, length, bytes.data(), true, true);
        else
            parameterTable->SetParameterData(i, length, bytes.data());
    }
    // Slots, names and the modified mark are left as they are.
    return true;
}

bool CProgramBank::HasCompareBlock() const
{
    const juce::ScopedLock sl(lock);
    // A dropped block counts as absent although its bytes remain.
    return compareSlot.block.getSize() > 0 && !compareDropped;
}

bool CProgramBank::ToggleCompare()
{
    const juce::ScopedLock sl(lock);
    if (!IsSlot(currentIndex))
        return false;
    // The live values are captured before any activation changes them.
    juce::MemoryBlock edited;
    if (!GetCurrentProgramBlob(edited))
        return false;
    auto& current = slots[static_cast<size_t>(currentIndex)];
    // Compares against the stored text's attributes, not the decoded copy.
    const auto stored = ParseStateBlock(current.block.getData(), current.block.getSize());
    const auto* storedParameters = stored != nullptr ? stored->getChildByName("Parameters") : nullptr;
    if (storedParameters == nullptr)
        return false;

    bool different = false;
    if (parameterTable != nullptr)
    {
        const juce::ScopedLock tableLock(parameterTable->GetLock());
        const int automatable = parameterTable->GetAutomatableCount();
        const int total = parameterTable->GetTotalCount();
        // Stops at the first difference; values within 1e-6 match, so stored 0.5 and live
        // 0.5000004 count as equal.
        for (int i = 0; i < automatable && !different; ++i)
        {
            const juce::String name = NameOf(*parameterTable, i);
            // The value activation would set, so that a stored "nan" compares as 0.
            const float storedValue = storedParameters->hasAttribute(name)
                                          ? ReadNormalised(storedParameters->getDoubleAttribute(name))
                                          : parameterTable->GetDefaultValue(i);
            different = std::fabs(storedValue - parameterTable->GetValue(i)) > 1e-6f;
        }
        for (int i = automatable; i < total && !different; ++i)
        {
            // Only 4-byte data parameters are compared; others never count as a difference.
            if (parameterTable->GetDataLength(i) != 4)
                continue;
            // A missing attribute reads as 0.
            const int storedValue = storedParameters->getIntAttribute(NameOf(*parameterTable, i));
            different = storedValue != ReadIntData(parameterTable->GetDataPointer(i), 4);
        }
    }

    // Edited values go to the compare slot and the stored program is activated, keeping the
    // compare copy.
    if (different)
    {
        compareSlot.block.swapWith(edited);
        compareDropped = false;
        CopyText(compareSlot.name, current.name, CProgramSlot::kNameLength);
        ActivateProgram(currentIndex, false);
        return true;
    }
    // With no difference but edits set aside, those edits are activated again from a copy, the
    // compare slot is cleared and the mark set, since the live values now differ from the stored
    // program.
    if (compareSlot.block.getSize() > 0 && !compareDropped)
    {
        const juce::MemoryBlock aside(compareSlot.block);
        ActivateBlock(aside, false, false);
        ClearCompare();
        modified = true;
    }
    // No difference and no compare copy: nothing changes.
    return true;
}

bool CProgramBank::SaveBank(juce::MemoryBlock& destination) const
{
    const juce::ScopedLock sl(lock);
    // Null when there are no slots or a slot's block does not parse; destination is then
    // untouched.
    const auto bank = CreateBankElement();
    if (bank == nullptr)
        return false;
    juce::MemoryBlock block;
    CopyXmlToBinaryTrimmed(*bank, block);
    // The swap hands destination the text; its old contents are freed with the local.
    destination.swapWith(block);
    return true;
}

std::unique_ptr<juce::XmlElement> CProgramBank::CreateEmptyBankElement(int current) const
{
    auto bank = std::make_unique<juce::XmlElement>("Bank");
    bank->setAttribute("Version", bankFormatVersion);
    bank->setAttribute("Application", kApplication);
    // The CurrentProgram attribute is what LoadBank reads back and clamps.
    bank->setAttribute("CurrentProgram", current);
    return bank;
}

std::unique_ptr<juce::XmlElement> CProgramBank::CreateSavedProgram(const CProgramSlot& slot)
{
    // The stored text is parsed again; a renamed slot's Name attribute is replaced.
    auto program = ParseStateBlock(slot.block.getData(), slot.block.getSize());
    // A slot renamed after it was stored is saved under the name hosts and menus show.
    if (program != nullptr && slot.renamed)
        program->setAttribute("Name", juce::String::fromUTF8(slot.name));
    return program;
}

std::unique_ptr<juce::XmlElement> CProgramBank::CreateBankElement() const
{
    if (slots.empty())
        return nullptr;
    auto bank = CreateEmptyBankElement(currentIndex);
    for (const auto& slot : slots)
    {
        auto program = CreateSavedProgram(slot);
        // One slot that does not read aborts the whole bank.
        if (program == nullptr)
            return nullptr;
        bank->addChildElement(program.release());
    }
    return bank;
}

bool CProgramBank::IsSavedBankReadable() const
{
    // Builds and serialises the whole bank, so the cost grows with the slot count.
    const auto bank = CreateBankElement();
    return bank != nullptr && FitsStateBlockReader(*bank);
}

bool CProgramBank::LoadBank(const void* data, size_t size)
{
    // A block that does not parse becomes null, which the element overload refuses without
    // recording an error.
    return LoadBank(ParseStateBlock(data, size));
}

bool CProgramBank::LoadBank(std::unique_ptr<juce::XmlElement> bank)
{
    const juce::ScopedLock sl(lock);
    if (bank == nullptr)
        return false;
    // Application and version refusals record an error, unlike a block that does not parse.
    if (!bank->getStringAttribute("Application").equalsIgnoreCase(kApplication))
    {
        if (errorState != nullptr)
            errorState->SetError(sid_otherApplication);
        return false;
    }
    if (bank->getIntAttribute("Version") > bankFormatVersion)
    {
        if (errorState != nullptr)
            errorState->SetError(sid_newerVersion);
        return false;
    }
    const int count = static_cast<int>(slots.size());
    if (count <= 0)
        return false;
    int current = bank->getIntAttribute("CurrentProgram", 0);
    // Clamped into the slots: with 128 slots, 200 gives 127 and -3 gives 0.
    current = current < 0 ? 0 : (current > count - 1 ? count - 1 : current);

    // The bank's programs, one per slot from the first, move into the bank a save would write then;
    // the slots past them keep their programs.
    std::vector<juce::XmlElement*> programs;
    // Only Program children count, up to the slot count; 3 programs in a 128-slot bank give taken
    // 3, and slots 3 to 127 keep theirs.
    for (auto* child : bank->getChildIterator())
        if (static_cast<int>(programs.size()) < count && child->hasTagName("Program"))
            programs.push_back(child);
    const int taken = static_cast<int>(programs.size());
    const auto saved = CreateEmptyBankElement(current);
    for (auto* program : programs)
    {
        // Detaching without deleting moves ownership to saved, so the pointers in programs stay
        // valid while saved lives.
        bank->removeChildElement(program, false);
        saved->addChildElement(program);
    }
    for (int i = taken; i < count; ++i)
    {
        // Slots past the loaded ones contribute their present text under their shown names; a
        // failure returns before any change.
        auto program = CreateSavedProgram(slots[static_cast<size_t>(i)]);
        if (program == nullptr)
            return false;
        saved->addChildElement(program.release());
    }

    // Nothing changes until the bank is known to save readably and its current program to apply.
    std::vector<CProgramSlot> loadedSlots(static_cast<size_t>(taken));
    for (int i = 0; i < taken; ++i)
    {
        auto& slot = loadedSlots[static_cast<size_t>(i)];
        // Each loaded slot gets its program's text and name, with no rename mark.
        CopyXmlToBinaryTrimmed(*programs[static_cast<size_t>(i)], slot.block);
        CopyText(slot.name, programs[static_cast<size_t>(i)]->getStringAttribute("Name").toRawUTF8(),
                 CProgramSlot::kNameLength);
    }
    // Checked on the bank a save would write right after loading.
    if (!FitsStateBlockReader(*saved))
        return false;
    std::vector<CDecodedProgram> loadedDecoded(static_cast<size_t>(taken));
    for (int i = 0; i < taken; ++i)
        Decode(programs[static_cast<size_t>(i)], loadedDecoded[static_cast<size_t>(i)]);
    decodedSlots.resize(slots.size());
    // The current program comes from the loaded decodes when current < taken, otherwise from the
    // slot's existing copy; with taken 3 and current 5, that is decodedSlots[5].
    const CDecodedProgram& currentProgram = current < taken ? loadedDecoded[static_cast<size_t>(current)]
                                                            : decodedSlots[static_cast<size_t>(current)];
    // A current program that cannot be applied records its error and leaves every slot unchanged.
    if (!IsApplicableOrRecordError(currentProgram))
        return false;

    for (int i = 0; i < taken; ++i)
    {
        // Commit by moving, with no copies.
        slots[static_cast<size_t>(i)] = std::move(loadedSlots[static_cast<size_t>(i)]);
        decodedSlots[static_cast<size_t>(i)] = std::move(loadedDecoded[static_cast<size_t>(i)]);
    }
    lastBankPath = juce::String();
    // Cannot fail, since current is clamped and count is positive; it also marks the last program
    // path cleared.
    SetCurrentIndex(current);
    auto& decoded = decodedSlots[static_cast<size_t>(current)];
    if (decoded.upgradePending)
    {
        // The upgraded program replaces the stored one, as activation does.
        slots[static_cast<size_t>(current)].block.swapWith(decoded.upgradedBlock);
        decoded.upgradedBlock.reset();
        decoded.upgradePending = false;
    }
    // The result is not checked: applicability was tested above on the same decoded program and
    // index.
    ApplyDecodedOrRecordError(decoded);
    // A loaded bank starts with no compare copy.
    ClearCompare();
    return true;
}
