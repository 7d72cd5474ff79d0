/*
 * A level meter fed from one engine results module. paint pulls the latest samples and moves the
 * level, while the engine pushes each finished block to ResultsFinished on the audio thread to
 * latch clipping. isRegistered tracks registration with the engine, so that DetachResults, which
 * the destructor also runs, unregisters at most once.
 */
#include "editor/VLTVUMeter.h"

#include "core/VLTCoreInterfaces.h"
#include "core/VLTInterfaces.h"

#include <cmath>

namespace
{
constexpr int kPostChain = 4;
constexpr int kStripFrameWidth = 6;
constexpr int kStripFrameHeight = 54;
constexpr int kLastFrame = 127;
constexpr float kFallWithoutSignal = 0.1f; ///< per paint, when no new half arrived
constexpr float kFallWithSignal = 0.2f;    ///< share of the distance per paint, falling
} // namespace

CVLTVUMeter::CVLTVUMeter()
{
    SetDefaultSizeOfType(wt_vuMeter);
}

CVLTVUMeter::~CVLTVUMeter()
{
    DetachResults();
}

void CVLTVUMeter::SetSource(int newChain, int newModuleId)
{
    chain = newChain;
    moduleId = newModuleId;
}

void CVLTVUMeter::SetResultsSource(int newModuleId)
{
    SetSource(kPostChain, newModuleId);
    if (IKZFStatus* status = GetEngineStatus())
        isRegistered = status->SetResultsListener(chain, moduleId, this);
}

void CVLTVUMeter::DetachResults()
{
    if (!isRegistered)
        return;
    isRegistered = false;
    if (IKZFStatus* status = GetEngineStatus())
        status->SetResultsListener(chain, moduleId, nullptr);
}

void CVLTVUMeter::AddLinkedMeter(CVLTVUMeter* meter)
{
    if (meter != nullptr)
        linkedMeters.push_back(meter);
}

void CVLTVUMeter::ResetClip()
{
    // Exchange clears the latch and reports whether it was set, so only a real change repaints.
    if (clipped.Exchange(false))
        repaint();
}

bool CVLTVUMeter::ApplyResetClip()
{
    ResetClip();
    return true;
}

int CVLTVUMeter::GetFrame() const
{
    return juce::jlimit(0, kLastFrame, static_cast<int>(level * static_cast<float>(kLastFrame)));
}

void CVLTVUMeter::ResultsFinished(int count, const float* samples)
{
    // Once the latch is set there is nothing more to find, so later blocks are skipped until
    // ResetClip.
    if (clipped.Load() || samples == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (samples[i] >= 1.0f || samples[i] < -1.0f)
        {
            clipped = true;
            return;
        }
}

void CVLTVUMeter::mouseDown(const juce::MouseEvent&)
{
    ResetClip();
    for (CVLTVUMeter* meter : linkedMeters)
        meter->ResetClip();
}

void CVLTVUMeter::UpdateLevel()
{
    IKZFStatus* status = GetEngineStatus();
    float samples[kReadCount] = {};
    bool alreadyRead = false;
    // paint returns before calling this when there is no engine status, so status is not null
    // here. A failed read, or a set alreadyRead, counts as no new data, and the level then loses
    // 10 % per paint.
    const bool read = status->ReadResults(chain, moduleId, kReadCount, samples, true, &alreadyRead);
    if (!read || alreadyRead)
    {
        level -= level * kFallWithoutSignal;
        return;
    }
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    peak = std::min(peak, 1.0f);
    // A peak of 0.5 gives 1 - 0.25 = 0.75, so the curve lifts low levels. The level jumps up at
    // once and falls a fifth of the distance per paint: 0.75 moving toward 0.25 becomes 0.65.
    const float shaped = 1.0f - (1.0f - peak) * (1.0f - peak);
    if (level < shaped)
        level = shaped;
    else
        level += (shaped - level) * kFallWithSignal;
}

void CVLTVUMeter::paint(juce::Graphics& g)
{
    if (GetEngineStatus() == nullptr)
        return;
    UpdateLevel();
    if (const juce::Image* back = FindImage(img_meterBack))
        g.drawImage(*back, 0, 0, getWidth(), getHeight(), 0, 0, getWidth(), getHeight());
    if (const juce::Image* strip = FindImage(clipped.Load() ? img_meterStripClipped : img_meterStrip))
        g.drawImage(*strip, 2, 2, kStripFrameWidth, kStripFrameHeight, GetFrame() * kStripFrameWidth, 0,
                    kStripFrameWidth, kStripFrameHeight);
}
