#pragma once

#include "editor/VLTWidget.h"

/** The knob: a 54 x 54 film-strip frame chosen by the parameter's value, with the value text (or,
    while MIDI learn is on, the learned controller) in bitmap font under it. Dragged vertically (shift
    for fine steps) or turned with the wheel; a ctrl or alt click sends the parameter's default.
    Message thread, except SetValue. */
class CVLTRotary : public CVLTWidget
{
public:
    /** Unstepped, value 0, default size 54 x 60. */
    CVLTRotary();

    /** Stores the quantised value. Any thread. */
    bool SetValue(float normalised) override;
    /** Re-reads the bound parameter's value. */
    bool Refresh() override;

    /** x snapped to the knob's steps: with N steps, k = trunc(x * N) gives k / (N - 1) (1 from
        k > N - 1); x itself when the knob is not stepped. */
    float Quantise(float x) const;
    /** Makes the knob stepped with five steps (0, 0.25, 0.5, 0.75, 1). */
    void SetFiveSteps();
    /** The shown (quantised) value. Any thread. */
    float GetValue() const { return value.Load(); }
    /** The film-strip frame (0 to 255) that paint draws for the shown value. */
    int GetFrame() const;
    /** The text under the knob and its bitmap font style: the learned controller ("CC 7", or "-")
        in style 1 while MIDI learn is on, else the parameter's display text in style 0. */
    juce::String GetValueText(int& style) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    /** Drag increment per pixel, and with shift held for unstepped and stepped knobs. */
    static constexpr float kDragStep = 0.0075f;
    static constexpr float kFineDragStep = 0.0001f;
    static constexpr float kFineSteppedDragStep = 0.0005f;
    /** Wheel step per unit of vertical wheel movement, and per unit of horizontal with shift. */
    static constexpr float kWheelStep = 0.3f;
    static constexpr float kFineWheelStep = 0.02f;

protected:
    /** Ends the drag. */
    void MouseLost() override;

private:
    /** Sends Quantise(v) for v clamped to 0..1 and keeps the unquantised v for the next step. */
    void SendFrom(float v);

    CRelaxed<float> value{0.0f};
    float dragValue = 0.0f;
    bool dragging = false;
    int lastScreenY = 0;
    bool stepped = false;
    int stepCount = 0;
};
