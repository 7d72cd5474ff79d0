#pragma once

#include "editor/VLTWidget.h"

#include <memory>

// Status widgets: the engine's CPU load, the active voices and the tempo kept by the core.
// Message thread.

/** The engine's CPU load as a smoothed bar with a percentage in the digit strip. */
class CVLTCPUMeter : public CVLTWidget
{
public:
    /** Load 0, default size 26 x 11. */
    CVLTCPUMeter();
    /** Smoothed load after the last paint, 0..1. */
    float GetLoad() const { return smoothed; }
    /** The percentage text of the smoothed load ("%i%%"). */
    juce::String GetText() const;
    /** Moves the smoothed load toward the engine's (15 % of the distance up, 30 % down) and draws. */
    void paint(juce::Graphics& g) override;

private:
    float smoothed = 0.0f;
};

/** The number of voices in use, beside the img_polyLed picture. */
class CVLTPolyMeter : public CVLTWidget
{
public:
    /** Default size 35 x 18. */
    CVLTPolyMeter();
    /** The voices in use (the low 16 bits of the engine's voice counts); 0 without a core. */
    int GetVoices() const;
    void paint(juce::Graphics& g) override;
};

/** The tempo kept by the core: dragged (six pixels per bpm) or typed (double click), 30 to 255 bpm. */
class CVLTTempo : public CVLTWidget, public juce::TextEditor::Listener
{
public:
    /** Default size 40 x 16. */
    CVLTTempo();
    ~CVLTTempo() override;

    /** The core's tempo, 120 without a core. */
    float GetTempo() const;
    /** Sets the typed tempo (digits only; none gives 30), limited to 30..255. */
    void CommitEdit();
    juce::TextEditor* GetInlineEditor() const { return inlineEditor.get(); }
    bool IsHovered() const { return hover; }

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    /** Opens the inline editor (modally when gModalPopupDialogs is set). */
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    /** Return, Escape and focus loss all commit and close the inline editor. */
    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    static constexpr float kMinTempo = 30.0f;
    static constexpr float kMaxTempo = 255.0f;

private:
    void CommitAndClose();

    float dragStartTempo = 120.0f;
    std::unique_ptr<juce::TextEditor> inlineEditor;
    juce::Font font;
    bool hover = false;
};
