// The core's program and bank files: loading, the recent files, the open and save dialogs.

#include "core/FileChooserSeam.h"
#include "core/GuiEventQueue.h"
#include "core/LanguageStrings.h"
#include "core/ProgramFileUtils.h"
#include "core/StateBlock.h"
#include "core/VLTCore.h"

#include <sys/stat.h>

namespace
{
constexpr const char* kFilePatterns = "*.xml";
// Titles of the file choosers in the string table.
constexpr int kOpenTitle = 10028;
constexpr int kSaveProgramTitle = 10029;
constexpr int kSaveBankTitle = 10030;

juce::String Text(int id)
{
    return juce::String::fromUTF8(GetLanguageString(id));
}

/** A stored path as a file; a path that is empty or not absolute gives fallback. */
juce::File FileOrFallback(const juce::String& path, const juce::File& fallback)
{
    return juce::File::isAbsolutePath(path) ? juce::File(path) : fallback;
}
} // namespace

/** Writes the element of a state block as the file's text: one line, no declaration. */
static bool WriteStateBlockAsFile(const juce::MemoryBlock& block, const juce::File& target)
{
    const auto element = ParseStateBlock(block.getData(), block.getSize());
    return element != nullptr && WriteTextFileReplacing(target, XmlToStateText(*element));
}

// ---------------------------------------------------------------------------------------------------
// Loading

bool CVLTCore::LoadFile(const juce::File& file)
{
    if (!LoadProgramOrBankFile(file))
        return false;
    NotifyProgramChanged();
    return true;
}

bool CVLTCore::LoadProgramOrBankFile(const juce::File& file)
{
    // A failure left pending elsewhere (a MIDI program change) must not stand in for this one.
    errorState.Clear();
    const juce::String path = file.getFullPathName();
    // Only a regular file: reading a device such as /dev/zero never ends, opening a pipe waits for
    // a writer.
    struct stat status = {};
    const bool regular =
        path.isNotEmpty() && ::stat(path.toRawUTF8(), &status) == 0 && S_ISREG(status.st_mode);
    std::unique_ptr<juce::FileInputStream> stream;
    if (regular)
        stream = std::make_unique<juce::FileInputStream>(file);
    if (stream == nullptr || !stream->openedOk())
    {
        // Shown directly: the pending error would leave "@@" in the text for an empty path.
        ShowMessageWithDetail(sid_fileNotOpened, path.toRawUTF8());
        return false;
    }
    // Anything larger than the biggest text the system reads cannot be a program or a bank.
    std::unique_ptr<juce::XmlElement> root;
    if (stream->getTotalLength() <= static_cast<juce::int64>(kMaxXmlTextBytes))
        root = ParseXmlText(stream->readEntireStreamAsString());
    const bool isBank = root != nullptr && root->hasTagName("Bank");
    const bool isProgram = root != nullptr && root->hasTagName("Program");
    if (!isBank && !isProgram)
    {
        errorState.SetError(sid_invalidProgramData);
        errorState.Report();
        return false;
    }

    // A bank is read from the element parsed here; a program goes into its slot as a state block.
    bool loaded = false;
    if (isBank)
        loaded = LoadBankState(std::move(root));
    else
    {
        juce::MemoryBlock block;
        CopyXmlToBinaryTrimmed(*root, block);
        loaded = LoadProgramState(block.getData(), static_cast<int>(block.getSize()));
    }
    if (!loaded)
        return false;
    if (isBank)
        programBank.SetLastBankPath(path);
    else
        programBank.SetLastProgramPath(path);
    updateHostDisplay();
    AddRecentFile(file, isBank);
    return true;
}

bool CVLTCore::AddRecentFile(const juce::File& file, bool isBank)
{
    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
        return true;
    // Paths are compared as they are written: on Linux two spellings are two files.
    preferenceValues.recentFiles.addFile(file);
    if (isBank)
        preferenceValues.lastOpenedBank = path;
    SavePreferences();
    return true;
}

bool CVLTCore::OpenFile()
{
    juce::File chosen;
    if (ChooseFileToOpen(Text(kOpenTitle), GetProgramFilesFolder(), kFilePatterns, chosen))
        LoadFile(chosen);
    return true;
}

bool CVLTCore::OpenRecentFile(int index)
{
    const auto& recent = preferenceValues.recentFiles;
    if (index < 0 || index >= recent.getNumFiles())
        return LoadFile(juce::File());
    return LoadFile(recent.getFile(index));
}

// ---------------------------------------------------------------------------------------------------
// Saving

bool CVLTCore::SaveBankFile()
{
    const juce::File start = FileOrFallback(programBank.GetLastBankPath(), GetProgramFilesFolder());
    juce::File target;
    if (!ChooseFileToSave(Text(kSaveBankTitle), start, kFilePatterns, target))
        return true;

    errorState.Clear();
    juce::MemoryBlock block;
    const bool written = SaveBankState(block) && WriteStateBlockAsFile(block, target);
    if (!written)
    {
        errorState.SetError(sid_fileNotWritten);
        errorState.Report();
        return false;
    }
    AddRecentFile(target, true);
    programBank.SetLastBankPath(target.getFullPathName());
    const ScopedEditorUse use(*this);
    PostGuiEvent(use.getEditor(), wid_programName, ge_repaint);
    return true;
}

bool CVLTCore::SaveProgramFile()
{
    juce::File start = GetProgramFilesFolder();
    const juce::String lastPath = programBank.GetLastProgramPath();
    if (lastPath.isNotEmpty())
        start = FileOrFallback(lastPath, start);
    else
    {
        char name[CProgramSlot::kNameLength] = {};
        GetCurrentProgramName(name);
        start = ProposeProgramFile(start, juce::String::fromUTF8(name));
    }
    juce::File target;
    if (!ChooseFileToSave(Text(kSaveProgramTitle), start, kFilePatterns, target))
        return true;

    errorState.Clear();
    juce::MemoryBlock block;
    bool stored = false;
    {
        // Saving only reads the bank: processing goes on (a MIDI program change never waits for
        // this lock).
        const juce::ScopedLock bankLock(programBank.GetLock());
        stored = programBank.StoreCurrentSlot() && programBank.GetCurrentProgramBlob(block);
    }
    if (!stored || !WriteStateBlockAsFile(block, target))
    {
        errorState.SetError(sid_fileNotWritten);
        errorState.Report();
        return false;
    }
    AddRecentFile(target, false);
    programBank.SetLastProgramPath(target.getFullPathName());
    const ScopedEditorUse use(*this);
    PostGuiEvent(use.getEditor(), wid_programName, ge_repaint);
    return true;
}
