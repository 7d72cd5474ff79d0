#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class CProgramBank;

// The sixteen built-in programs and the operations that start afresh. Each runs under the
// program bank lock on the thread that creates the core or on the message thread. The core adds
// what concerns the effect and the engine (the process's ProgramChanged, SkipSmoothing).

/** The factory bank's XML text (one Bank element on one line). */
juce::String GetFactoryBankText();

/** Loads the factory bank into the slots with program 1 current. Falls back to NewBank (after
    message 10007 when the text does not parse). Always true. */
bool LoadFactoryBank(CProgramBank& bank);

/** Every parameter to its default; the current slot renamed "initial" and stored; the modified
    mark and the last program path cleared. Always true. */
bool NewProgram(CProgramBank& bank);

/** Every slot to the defaults named "initial", program 1 current, last bank path cleared.
    Always true. */
bool NewBank(CProgramBank& bank);

/** The start-up bank: the file lastOpenedBank names, through loadFile (the core's file-load
    entry, which shows its own errors); the factory bank when the path is empty or the file fails,
    in which case lastOpenedBank is cleared and savePreferences runs. Answers the file's or the
    factory bank's result. */
bool LoadStartupBank(CProgramBank& bank, juce::String& lastOpenedBank,
                     const std::function<bool(const juce::File&)>& loadFile,
                     const std::function<void()>& savePreferences);
