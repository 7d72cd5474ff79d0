#pragma once

#include "editor/VLTWidget.h"
#include "engine/flow/kzf_results.h"

#include <vector>

/** The level meter: shows the level of one results module of the engine with rise-and-fall
    ballistics, and latches a clip indicator when a sample reaches full scale. A click clears the
    latch of the meter and of its linked meters; so does ge_resetClip. Paint, clicks and the
    results source run on the message thread; ResultsFinished on the audio thread. */
class CVLTVUMeter : public CVLTWidget, public IResultsFinishedCallback
{
public:
    /** Level 0, no source, default size 10 x 58. */
    CVLTVUMeter();
    /** Unregisters from the engine (DetachResults). */
    ~CVLTVUMeter() override;

    /** Reads results module moduleId of the post chain (4) and registers as its listener. */
    void SetResultsSource(int moduleId);
    /** Sets chain and module without registering (the panel registers itself). */
    void SetSource(int chain, int moduleId);
    /** Removes the meter as listener of its results module, once; later calls do nothing. The
        editor calls it before the core's interfaces are cleared, so that the engine never keeps a
        pointer to a meter, whichever of the two goes first. */
    void DetachResults();
    /** Marks the meter as registered with its source (so DetachResults unregisters it). */
    void SetRegistered(bool registered) { isRegistered = registered; }
    /** Appends meter (not owned; null is ignored). */
    void AddLinkedMeter(CVLTVUMeter* meter);
    /** Clears the latch and repaints when it is set. */
    void ResetClip();
    /** Any thread. */
    bool IsClipped() const { return clipped.Load(); }
    /** The level after the last paint, 0..1. */
    float GetLevel() const { return level; }
    /** The strip frame (0 to 127) of the level. */
    int GetFrame() const;

    /** Latches the clip indicator at the first sample at or above 1.0 or below -1.0. Audio thread,
        under the results buffer's lock. */
    void ResultsFinished(int count, const float* samples) override;
    bool ApplyResetClip() override;

    void mouseDown(const juce::MouseEvent& e) override;
    /** Reads the latest 256 samples, moves the level and draws background and strip. */
    void paint(juce::Graphics& g) override;

    /** Samples read per paint. */
    static constexpr int kReadCount = 256;

private:
    /** Moves the level by one paint's worth toward the peak of what was read. */
    void UpdateLevel();

    int chain = 0;
    int moduleId = 0;
    float level = 0.0f;
    CRelaxed<bool> clipped{false};
    bool isRegistered = false;
    std::vector<CVLTVUMeter*> linkedMeters;
};
