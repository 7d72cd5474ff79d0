#pragma once

#include <juce_core/juce_core.h>

// Program and bank files on disk: where the save dialogs start and how a file is written so that a
// failed write never costs the user the file that was there before.

/** The folder the open and save dialogs start in when no earlier file is known: the user's documents
    folder, or the home folder where that does not exist. */
juce::File GetProgramFilesFolder();

/** The file a program named programName is proposed under: a legal file name in folder with ".xml"
    appended; folder itself when the name leaves nothing usable. */
juce::File ProposeProgramFile(const juce::File& folder, const juce::String& programName);

/** Writes text (UTF-8, no terminating zero) to a temporary file beside target, checks that every
    byte arrived, then moves it over target. On failure target is as it was and no temporary file
    is left. Message thread. */
bool WriteTextFileReplacing(const juce::File& target, const juce::String& text);
