#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The processor base of the plug-in core: JUCE's processor with the eight display operations
    the editor's widgets use, and the editor-use bracket through which core code reaches the
    active editor. Core code never reads JUCE's getActiveEditor() (JUCE holds its own lock around
    createEditor); it uses the pointer this layer keeps. */
class CVLTAudioProcessor : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;
    ~CVLTAudioProcessor() override = default;

    // Display operations for the editor's widgets (message thread). Defaults of the base.
    virtual float getParameterDisplayMinimum(int index);
    virtual float getParameterDisplayMaximum(int index);
    virtual float getParameterDefaultDisplayValue(int index);
    virtual juce::String getParameterUnits(int index);
    /** Writes the display curve's name into buffer (32 bytes); the base writes nothing. */
    virtual void getParameterCurveName(int index, char* buffer);
    virtual juce::String getParameterValueText(int index, int valueIndex);
    virtual float getParameterDisplayValue(int index);
    virtual void setParameterDisplayValue(int index, float displayValue);

    /** Starts a use of the active editor. Any thread; holds the editor lock only while counting. */
    void beginEditorUse();
    /** Ends a use begun with beginEditorUse. Any thread. */
    void endEditorUse();
    /** The active editor, or null; read it only between beginEditorUse and endEditorUse. */
    juce::AudioProcessorEditor* getEditorInUse() const;
    /** Number of uses running now. Any thread. */
    int getEditorUseCount() const;

    /** Must run first in every editor's destructor (message thread): blocks host blocks, waits
        until no use is running (looking every 5 ms; uses never block, so the wait is short), then
        forgets the editor if it is the active one, so that every later bracket finds no editor.
        Hides JUCE's non-virtual operation of the same name, which JUCE's editor destructor still
        calls afterwards. */
    void editorBeingDeleted(juce::AudioProcessorEditor* editor);

    /** Makes the editor (createCoreEditor) and remembers it as the active editor of the bracket.
        Called by JUCE on the message thread, under JUCE's editor lock. */
    juce::AudioProcessorEditor* createEditor() final;

protected:
    /** Makes a new editor for this processor; null when there is none. */
    virtual juce::AudioProcessorEditor* createCoreEditor() { return nullptr; }
    /** Called by editorBeingDeleted after each of its 5 ms sleeps (sleeps counts them from 1),
        before it looks at the use count again; without the editor lock. The base does nothing;
        tests end a use at a chosen point of the wait. */
    virtual void editorDeletionSlept(int sleeps) { juce::ignoreUnused(sleeps); }

    /** Guards editorUseCount and the moment the active-editor pointer changes. */
    juce::CriticalSection editorLock;
    /** Threads currently between beginEditorUse and endEditorUse. */
    int editorUseCount = 0;

private:
    juce::AudioProcessorEditor* activeEditor = nullptr;
};

/** One use of the active editor: begins on construction and ends on destruction. */
class ScopedEditorUse
{
public:
    explicit ScopedEditorUse(CVLTAudioProcessor& p) : processor(p)
    {
        processor.beginEditorUse();
        editor = processor.getEditorInUse();
    }
    ~ScopedEditorUse() { processor.endEditorUse(); }
    ScopedEditorUse(const ScopedEditorUse&) = delete;
    ScopedEditorUse& operator=(const ScopedEditorUse&) = delete;

    /** The active editor at the start of the use, or null. */
    juce::AudioProcessorEditor* getEditor() const { return editor; }

private:
    CVLTAudioProcessor& processor;
    juce::AudioProcessorEditor* editor = nullptr;
};

/** Suspends processing for its lifetime: made, it waits for a running block and holds the next ones
    back; gone, processing resumes, also when the code in between throws. Not nested. Any thread. */
class ScopedSuspendProcessing
{
public:
    explicit ScopedSuspendProcessing(juce::AudioProcessor& p) : processor(p) { processor.suspendProcessing(true); }
    ~ScopedSuspendProcessing() { processor.suspendProcessing(false); }
    ScopedSuspendProcessing(const ScopedSuspendProcessing&) = delete;
    ScopedSuspendProcessing& operator=(const ScopedSuspendProcessing&) = delete;

private:
    juce::AudioProcessor& processor;
};
