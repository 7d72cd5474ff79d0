#include "core/ProgramFileUtils.h"

#include <juce_core/juce_core.h>

juce::File GetProgramFilesFolder()
{
    // JUCE names ~/Documents whether it exists or not, and a dialog started at a missing folder opens
    // its parent with the folder's name as the file name.
    const juce::File documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File ProposeProgramFile(const juce::File& folder, const juce::String& programName)
{
    const juce::String name = juce::File::createLegalFileName(programName).trim();
    // Names made only of dots would name the folder itself or its parent.
    if (name.isEmpty() || name.containsOnly("."))
        return folder;
    return folder.getChildFile(name + ".xml");
}

bool WriteTextFileReplacing(const juce::File& target, const juce::String& text)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;
    const juce::TemporaryFile temporary(target);
    const size_t length = text.getNumBytesAsUTF8();
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (!stream.openedOk())
            return false;
        const bool written = stream.write(text.toRawUTF8(), length);
        stream.flush();
        if (!written || stream.getStatus().failed())
            return false;
    }
    if (temporary.getFile().getSize() != static_cast<juce::int64>(length))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
