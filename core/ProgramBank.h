#pragma once

#include "core/VLTInterfaces.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

class CErrorState;
class CParameterManager;

/** A memory block that can be assigned from an empty one: JUCE's assignment hands memcpy a null
    pointer then. */
struct CAssignableBlock : juce::MemoryBlock
{
    using juce::MemoryBlock::MemoryBlock;
    CAssignableBlock() = default;
    CAssignableBlock(const CAssignableBlock&) = default;
    CAssignableBlock(CAssignableBlock&&) noexcept = default;
    CAssignableBlock& operator=(CAssignableBlock&&) noexcept = default;
    CAssignableBlock& operator=(const CAssignableBlock& other)
    {
        if (other.isEmpty())
            reset();
        else
            juce::MemoryBlock::operator=(other);
        return *this;
    }
};

/** One program slot: its name and the stored program as a state block. */
struct CProgramSlot
{
    static constexpr int kNameLength = 24; ///< bytes, terminator included

    char name[kNameLength] = {};
    juce::MemoryBlock block; ///< the program's state block; empty only for the compare slot
    /** Renamed since its block was stored: saved banks carry the name shown, not the stored one, and
        activating the slot keeps it. */
    bool renamed = false;
};

/** A slot's program read ahead of time, so that the audio thread can activate it without parsing,
    allocating or freeing. Rebuilt on the thread that changes the slot, under the bank lock. */
struct CDecodedProgram
{
    int error = -1; ///< 0: the values below; a string id (10005..10007); -1: the block does not parse
    char name[CProgramSlot::kNameLength] = {};
    std::vector<float> values;              ///< one per automatable parameter
    std::vector<std::vector<uint8_t>> data; ///< one per data parameter, at its length
    /** The block of the upgraded program that activation stores in place of an older one; empty
        when the stored program needs no upgrade. */
    CAssignableBlock upgradedBlock;
    bool upgradePending = false;
};

/** The product's programs: a fixed number of slots, the current index, the A | B compare copy,
    the last bank and program paths and the modified mark. The lock is recursive; the core holds it
    around every sequence that selects, stores, activates or reads slots, and every operation here
    takes it too. Lock order: program bank, then parameter table (activation sets parameters
    through the host notifier). */
class CProgramBank
{
public:
    static constexpr int kPathLength = 256; ///< bytes of the last bank and program paths

    CProgramBank() = default;

    /** Allocates slotCount slots, each holding the default program named "initial" (the parameter
        table must be defined). False (no slots) on allocation failure. Construction thread. */
    bool AllocateSlots(CParameterManager* parameters, IHostParameterChangeNotifier* hostNotifier,
                       int slotCount, IInternalParameterChangeNotifier* dataNotifier,
                       IStateChangeNotifier* stateNotifier, IProgramUpgrader* upgrader,
                       CErrorState* errorState);
    void SetProgramFormatVersion(int version);
    int GetProgramFormatVersion() const;

    int GetSlotCount() const;
    int GetCurrentIndex() const;
    bool IsModified() const;
    void SetModified();
    void ClearModified();
    juce::String GetLastBankPath() const;
    void SetLastBankPath(const juce::String& path);
    juce::String GetLastProgramPath() const;
    void SetLastProgramPath(const juce::String& path);
    /** The core's pending error the bank records into (null before AllocateSlots). */
    CErrorState* GetErrorState() const { return errorState; }
    void Lock() const { lock.enter(); }
    void Unlock() const { lock.exit(); }
    const juce::CriticalSection& GetLock() const { return lock; }

    /** Selects index when 0 <= index < slot count; clears the last program path. */
    bool SetCurrentIndex(int index);
    /** Copies slot index's name (UTF-8, 24 bytes) into buffer; nothing outside the slots. */
    void GetProgramName(int index, char* buffer) const;
    void GetCurrentProgramName(char* buffer) const;
    /** Renames slot index (at most 23 bytes, cut on a character boundary); tells the state
        notifier when it is the current slot. A null name keeps the old one and answers true. */
    bool SetProgramName(int index, const char* name);
    /** Replaces a slot's stored block by a copy of bytes. False, leaving the slot as it was, when
        the bytes hold a program whose bank could no longer be read back. */
    bool SetSlotData(int slot, size_t size, const void* bytes);
    bool SetCurrentSlotData(size_t size, const void* bytes);
    /** The current slot's stored block (a copy). */
    bool GetCurrentSlotBlob(juce::MemoryBlock& destination) const;
    /** A copy of the current slot: its name, stored block and rename mark. */
    bool GetCurrentSlot(CProgramSlot& destination) const;
    /** Puts a copy made by GetCurrentSlot back into the current slot, rename mark included. */
    bool RestoreCurrentSlot(const CProgramSlot& saved);
    /** Reads the current slot's name back from its stored program. */
    bool ReadNameFromSlot();

    /** Stores the current parameter values, under the current slot's name, into slot. */
    bool StoreCurrentProgram(int slot, bool clearCompare);
    /** Stores into the current slot, clears the compare slot and the modified mark. */
    bool StoreCurrentSlot();
    /** The state block of the current parameter values, stored nowhere. */
    bool GetCurrentProgramBlob(juce::MemoryBlock& destination) const;
    /** Reads slot's stored program and sets every parameter from it. Errors 10005, 10006 and
        10007 go to the error state; a block that does not parse records nothing. */
    bool ActivateProgram(int slot, bool clearCompare);
    bool ActivateCurrentProgram(bool clearCompare);
    /** ActivateCurrentProgram from the values decoded when the slot was stored: no parsing, no heap
        and no freeing, for the audio thread. The caller holds the lock. */
    bool ActivateCurrentProgramDecoded(bool clearCompare);
    /** Every parameter to its default through the notifiers. */
    bool ResetParameters();
    /** The A | B comparison between the stored program and the edited values. */
    bool ToggleCompare();
    /** True while the compare slot holds edited values. */
    bool HasCompareBlock() const;

    /** The bank's state block with every slot's program, each under the slot's present name. */
    bool SaveBank(juce::MemoryBlock& destination) const;
    /** Reads a bank state block into the slots and activates its current program. A refused bank,
        or one whose own state block could not be read back, leaves every slot as it was. */
    bool LoadBank(const void* data, size_t size);
    /** As LoadBank, for a bank already parsed (null: a block that does not parse). Everything is read
        from this one element: each slot's stored block is its program's text. */
    bool LoadBank(std::unique_ptr<juce::XmlElement> bank);

    /** Builds the program element of the current parameter values named name. */
    std::unique_ptr<juce::XmlElement> CreateProgramElement(const juce::String& name, bool defaults) const;

private:
    bool IsSlot(int index) const { return index >= 0 && index < static_cast<int>(slots.size()); }
    /** Reads a parsed program (checks, upgrade, values) into decoded; errors as activation gives them.
        An upgrade changes element; null stands for a block that does not parse. */
    void Decode(juce::XmlElement* element, CDecodedProgram& decoded);
    /** Decodes slot's stored block again; every change of a slot's block ends with it. */
    void DecodeSlot(int slot);
    void DecodeAllSlots();
    /** Sets the decoded values and the name into the current slot and the parameters. */
    void ApplyDecoded(const CDecodedProgram& decoded);
    /** False for a program that cannot be applied, after recording its error (none for a block that
        does not parse). */
    bool IsApplicableOrRecordError(const CDecodedProgram& decoded);
    /** ApplyDecoded and clears the modified mark; a program that cannot be applied records its error
        and answers false. */
    bool ApplyDecodedOrRecordError(const CDecodedProgram& decoded);
    bool ActivateBlock(const juce::MemoryBlock& block, bool isCurrentSlot, bool clearCompare);
    void ClearCompare();
    /** True when the bank's state block, as SaveBank writes it now, can be read back. */
    bool IsSavedBankReadable() const;
    /** The bank element SaveBank writes; null when a slot's stored program does not read. */
    std::unique_ptr<juce::XmlElement> CreateBankElement() const;
    /** An empty bank element with the attributes SaveBank writes, current being the current slot. */
    std::unique_ptr<juce::XmlElement> CreateEmptyBankElement(int current) const;
    /** Slot's stored program as SaveBank writes it, under the name shown; null when it does not read. */
    static std::unique_ptr<juce::XmlElement> CreateSavedProgram(const CProgramSlot& slot);

    std::vector<CProgramSlot> slots;
    std::vector<CDecodedProgram> decodedSlots; ///< one per slot
    CProgramSlot compareSlot;
    /** The compare block counts as empty: the audio thread drops it without freeing it. */
    bool compareDropped = false;
    CParameterManager* parameterTable = nullptr;
    IHostParameterChangeNotifier* hostNotifier = nullptr;
    IInternalParameterChangeNotifier* dataNotifier = nullptr;
    IStateChangeNotifier* stateNotifier = nullptr;
    IProgramUpgrader* upgrader = nullptr;
    int currentIndex = 0;
    juce::String lastBankPath;
    juce::String lastProgramPath;
    /** The last program path counts as empty: selecting a program clears it without freeing. */
    bool lastProgramPathCleared = false;
    juce::CriticalSection lock;
    CErrorState* errorState = nullptr;
    std::atomic<bool> modified{false}; ///< written by the core without the bank lock
    int bankFormatVersion = 1;
    int programFormatVersion = 1;
};
