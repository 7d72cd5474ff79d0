#include "core/VLTCore.h"

#include "core/LanguageStrings.h"
#include "core/StateBlock.h"

bool CVLTCore::LoadFile(const juce::File& file)
{
    if (!LoadProgramOrBankFile(file))
        return false;
    NotifyProgramChanged();
    return true;
}

bool CVLTCore::LoadProgramOrBankFile(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (file.isDirectory() || !stream.openedOk())
    {
        errorState.SetFileError(file.getFullPathName().toRawUTF8());
        errorState.Report();
        return false;
    }
    // Anything larger than the biggest text the system reads cannot be a program or a bank.
    std::unique_ptr<juce::XmlElement> root;
    if (stream.getTotalLength() <= static_cast<juce::int64>(kMaxXmlTextBytes))
        root = ParseXmlText(stream.readEntireStreamAsString());
    const bool isBank = root != nullptr && root->hasTagName("Bank");
    const bool isProgram = root != nullptr && root->hasTagName("Program");
    if (!isBank && !isProgram)
    {
        errorState.SetError(sid_invalidProgramData);
        errorState.Report();
        return false;
    }

    juce::MemoryBlock block;
    CopyXmlToBinaryTrimmed(*root, block);
    const int size = static_cast<int>(block.getSize());
    if (isBank ? !LoadBankState(block.getData(), size) : !LoadProgramState(block.getData(), size))
        return false;
    if (isBank)
        programBank.SetLastBankPath(file.getFullPathName());
    else
        programBank.SetLastProgramPath(file.getFullPathName());
    updateHostDisplay();
    AddRecentFile(file, isBank);
    return true;
}

bool CVLTCore::AddRecentFile(const juce::File& file, bool isBank)
{
    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
        return true;
    auto& recent = preferenceValues.recentFiles;
    for (int i = recent.getNumFiles(); --i >= 0;)
        if (recent.getFile(i).getFullPathName().equalsIgnoreCase(path))
            recent.removeFile(recent.getFile(i));
    recent.addFile(file);
    if (isBank)
        preferenceValues.lastOpenedBank = path;
    SavePreferences();
    return true;
}
