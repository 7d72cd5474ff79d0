#pragma once

#include "editor/VLTWidget.h"

// The small widgets: the two-state button and the value-list combo (parameter widgets), the
// command that sends its widget id, the label and the container. Message thread, except SetValue.

/** A two-state parameter button drawn from img_buttonOn, img_buttonOff and img_buttonPressed. */
class CVLTButton : public CVLTWidget
{
public:
    /** Off, not pressed, default size 23 x 23. */
    CVLTButton();

    /** On from 0.5. Any thread. */
    bool SetValue(float normalised) override;
    bool Refresh() override;
    bool IsOn() const { return state.Load(); }
    bool IsPressed() const { return pressed; }

    void mouseDown(const juce::MouseEvent& e) override;
    /** Toggles when released inside; sends the value either way. */
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

protected:
    /** Forgets the press: no toggle, no value on a late mouse up. */
    void MouseLost() override;

private:
    CRelaxed<bool> state{false};
    bool defaultClick = true;
    bool pressed = false;
};

/** A stepped parameter shown as the text of its value, chosen from a popup menu or with the wheel. */
class CVLTCombo : public CVLTWidget
{
public:
    /** Index 0, default size 67 x 16. */
    CVLTCombo();

    /** index = trunc(N * x), limited to 0..N - 1 (0 when the parameter has fewer than two values).
        Any thread. */
    bool SetValue(float normalised) override;
    bool Refresh() override;
    int GetIndex() const { return index.Load(); }
    /** Number of values of the bound parameter; 0 without a value describer. */
    int GetNumValues() const;
    /** The normalised value of index i: i / (N - 1), or 0 when there are fewer than two values. */
    float ValueOfIndex(int i) const;

    /** Opens the value menu (not while learning, not on a default click, not with fewer than two
        values) inside a gesture. */
    void mouseDown(const juce::MouseEvent& e) override;
    /** Down moves to the next value, up (or no movement) to the previous, within the list. */
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

private:
    void SetIndexFrom(float normalised);
    void SendIndex(int i);

    CRelaxed<int> index{0};
};

/** Sends its widget id as a command (argument 0) on mouse down or mouse up; drawn as nothing (a hot
    zone), an image or a text that lights up under the mouse. */
class CVLTCommand : public CVLTWidget
{
public:
    enum EMode
    {
        mode_hotZone = 0,
        mode_image = 1,
        mode_text = 2,
    };

    CVLTCommand() = default;

    /** Image mode with image id; true. */
    bool SetImage(int id);
    /** Text mode with text (UTF-8; null reads as empty). */
    void SetText(const char* text);
    void SetSendOnMouseDown() { sendOnMouseDown = true; }
    bool SendsOnMouseDown() const { return sendOnMouseDown; }
    int GetMode() const { return mode; }
    const juce::String& GetText() const { return text; }
    bool IsHovered() const { return hover; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    void Send();

    int imageId = 0;
    bool sendOnMouseDown = false;
    juce::String text;
    int mode = mode_hotZone;
    bool hover = false;
};

/** A line of text in the Latin-1 bitmap font. */
class CVLTLabel : public CVLTWidget
{
public:
    CVLTLabel() = default;
    /** Stores text and repaints. */
    void SetText(const juce::String& newText);
    const juce::String& GetText() const { return text; }
    void paint(juce::Graphics& g) override;

private:
    juce::String text;
};

/** A panel for other widgets: draws nothing, an image, or a framed rectangle. */
class CVLTContainer : public CVLTWidget
{
public:
    enum EMode
    {
        mode_none = 0,
        mode_image = 1,
        mode_frame = 2,
        mode_frameAlt = 3,
    };

    CVLTContainer() = default;
    /** Image mode with image id; true. */
    bool SetImage(int id);
    void SetMode(int newMode) { mode = newMode; }
    int GetMode() const { return mode; }
    int GetImageId() const { return imageId; }
    /** ge_blinkImage: image mode with imageId. */
    bool ApplyBlinkImage(int imageId) override;
    void paint(juce::Graphics& g) override;

private:
    int imageId = 0;
    int mode = mode_none;
};
