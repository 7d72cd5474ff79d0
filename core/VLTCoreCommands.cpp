// The core's commands: dispatch, storing programs, MIDI learn, A | B, new program and bank, stepping
// through the programs.

#include "core/FactoryBank.h"
#include "core/GuiEventQueue.h"
#include "core/LanguageStrings.h"
#include "core/VLTCore.h"

bool CVLTCore::HandleCommand(int id, int argument)
{
    // Handlers open windows, dialogs and file choosers, and a command may come from any thread.
    const juce::MessageManagerLock messageManagerLock;
    if (HandleCoreCommand(id, argument))
        return true;
    if (process->HandleCommand(id, argument))
        return true;
    // The editor's menus run modal loops, in which the host may close the editor: a use held across
    // them would make editorBeingDeleted wait with the callback lock held, and audio with it. The
    // use only finds the editor; the menus watch it for deletion themselves.
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    {
        const ScopedEditorUse use(*this);
        editor = use.getEditor();
    }
    if (auto* handler = dynamic_cast<ICommandHandler*>(editor.getComponent()))
        return handler->HandleCommand(id, argument);
    return false;
}

bool CVLTCore::HandleCoreCommand(int id, int argument)
{
    switch (id)
    {
        case cmd_store:
            StoreProgram();
            return true;
        case cmd_storeTo:
            // Without a slot number the editor shows its Store To menu.
            if (argument < 1)
                return false;
            StoreProgramTo(argument - 1);
            return true;
        case cmd_previousProgram:
            PreviousProgram();
            return true;
        case cmd_nextProgram:
            NextProgram();
            return true;
        case cmd_open:
            OpenFile();
            return true;
        case cmd_saveBank:
            SaveBankFile();
            return true;
        case cmd_saveProgram:
            SaveProgramFile();
            return true;
        case cmd_openRecent:
            OpenRecentFile(argument);
            return true;
        case cmd_newBank:
            NewBank();
            return true;
        case cmd_newProgram:
            NewProgram();
            return true;
        case cmd_startMidiLearn:
            StartMidiLearn();
            return true;
        case cmd_stopMidiLearn:
            StopMidiLearn();
            return true;
        case cmd_audioMidiConfiguration:
            ShowAudioSettings();
            return true;
        case cmd_about:
            ShowAboutDialog();
            return true;
        case cmd_manual:
            if (openManual)
                openManual();
            return true;
        case cmd_visitWebsite:
            if (openWebsite)
                openWebsite();
            return true;
        case cmd_compare:
            ToggleCompare();
            return true;
        default:
            return false;
    }
}

bool CVLTCore::ShowAboutDialog()
{
    // No use of the editor is held while the box is open (a host closing the editor would wait for
    // it, and audio with it): the box copies its pictures from the editor before its modal loop.
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    {
        const ScopedEditorUse use(*this);
        editor = use.getEditor();
    }
    if (editor != nullptr && showAbout)
        showAbout(*editor);
    return true;
}

bool CVLTCore::StoreProgram()
{
    {
        const juce::ScopedLock bankLock(programBank.GetLock());
        programBank.StoreCurrentSlot();
    }
    const ScopedEditorUse use(*this);
    PostGuiEvent(use.getEditor(), wid_programName, ge_repaint);
    return true;
}

bool CVLTCore::StoreProgramTo(int slot)
{
    {
        const juce::ScopedLock bankLock(programBank.GetLock());
        char name[CProgramSlot::kNameLength] = {};
        programBank.GetCurrentProgramName(name);
        // The source slot keeps the name it was stored under; only the target gets the new one.
        if (slot != programBank.GetCurrentIndex())
            programBank.ReadNameFromSlot();
        programBank.SetCurrentIndex(slot);
        programBank.SetProgramName(slot, name);
        programBank.StoreCurrentSlot();
    }
    {
        const ScopedEditorUse use(*this);
        PostGuiEvent(use.getEditor(), wid_programName, ge_repaint);
    }
    NotifyProgramChanged();
    return true;
}

bool CVLTCore::StartMidiLearn()
{
    SetLearning(true);
    return true;
}

bool CVLTCore::StopMidiLearn()
{
    SetLearning(false);
    return true;
}

void CVLTCore::SetLearning(bool on)
{
    const ScopedEditorUse use(*this);
    learning = on;
    PostGuiEvent(use.getEditor(), wid_root, ge_repaint);
}

bool CVLTCore::ShowAudioSettings()
{
    if (audioSettingsHandler != nullptr)
        audioSettingsHandler->showAudioSettingsDialog();
    return true;
}

bool CVLTCore::ToggleCompare()
{
    const juce::ScopedLock bankLock(programBank.GetLock());
    return programBank.ToggleCompare();
}

bool CVLTCore::NewProgram()
{
    ::NewProgram(programBank);
    NotifyProgramChanged();
    if (engine.GetStream() != nullptr)
        engine.SkipSmoothing();
    return true;
}

bool CVLTCore::NewBank()
{
    ::NewBank(programBank);
    NotifyProgramChanged();
    if (engine.GetStream() != nullptr)
        engine.SkipSmoothing();
    return true;
}

bool CVLTCore::NextProgram()
{
    return StepProgram(1);
}

bool CVLTCore::PreviousProgram()
{
    return StepProgram(-1);
}

bool CVLTCore::StepProgram(int step)
{
    bool activated = false;
    {
        const juce::ScopedLock bankLock(programBank.GetLock());
        const int target = programBank.GetCurrentIndex() + step;
        // No wrap-around at either end.
        if (target < 0 || target >= programBank.GetSlotCount())
            return true;
        errorState.Clear();
        programBank.SetCurrentIndex(target);
        activated = programBank.ActivateCurrentProgram(true);
    }
    // The message is shown without the bank lock, so the audio thread never waits for the user.
    if (!activated)
    {
        errorState.SetError(sid_programNotLoaded);
        errorState.Report();
        return false;
    }
    if (engine.GetStream() != nullptr)
        engine.SkipSmoothing();
    updateHostDisplay();
    NotifyProgramChanged();
    return true;
}
