/*
 * Gives the display operations their base defaults and keeps the editor-use bracket.
 * editorBeingDeleted waits under the callback lock until the use count reaches zero, then clears
 * the active pointer.
 */
#include "core/VLTAudioProcessor.h"

#include <chrono>
#include <thread>

// Each base display operation ignores its index.
float CVLTAudioProcessor::getParameterDisplayMinimum(int)
{
    return 0.0f;
}

float CVLTAudioProcessor::getParameterDisplayMaximum(int)
{
    return 1.0f;
}

float CVLTAudioProcessor::getParameterDefaultDisplayValue(int)
{
    return 0.0f;
}

juce::String CVLTAudioProcessor::getParameterUnits(int)
{
    return {};
}

void CVLTAudioProcessor::getParameterCurveName(int, char*) {}

juce::String CVLTAudioProcessor::getParameterValueText(int, int)
{
    return {};
}

float CVLTAudioProcessor::getParameterDisplayValue(int)
{
    return 0.0f;
}

void CVLTAudioProcessor::setParameterDisplayValue(int, float) {}

void CVLTAudioProcessor::beginEditorUse()
{
    const juce::ScopedLock sl(editorLock);
    ++editorUseCount;
}

void CVLTAudioProcessor::endEditorUse()
{
    const juce::ScopedLock sl(editorLock);
    --editorUseCount;
}

juce::AudioProcessorEditor* CVLTAudioProcessor::getEditorInUse() const
{
    const juce::ScopedLock sl(editorLock);
    return activeEditor;
}

int CVLTAudioProcessor::getEditorUseCount() const
{
    const juce::ScopedLock sl(editorLock);
    return editorUseCount;
}

void CVLTAudioProcessor::editorBeingDeleted(juce::AudioProcessorEditor* editor)
{
    // No host block runs while the callback lock is held, so the audio thread is not inside a use.
    const juce::ScopedLock callbackLock(getCallbackLock());
    // A use still running holds the editor pointer: the editor may go only after it has ended.
    editorLock.enter();
    // The lock is given up for each sleep so that running uses can reach endEditorUse; uses begun
    // meanwhile are waited for as well.
    for (int sleeps = 1; editorUseCount > 0; ++sleeps)
    {
        editorLock.exit();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        editorDeletionSlept(sleeps);
        editorLock.enter();
    }
    // Another editor may already be the active one; only this editor's pointer is cleared.
    if (activeEditor == editor)
        activeEditor = nullptr;
    editorLock.exit();
}

juce::AudioProcessorEditor* CVLTAudioProcessor::createEditor()
{
    // The maker runs without the editor lock held; that lock covers only the pointer store.
    juce::AudioProcessorEditor* editor = createCoreEditor();
    const juce::ScopedLock sl(editorLock);
    activeEditor = editor;
    return editor;
}
