/*
 * Builds and drives an effect graph in which the stereo input passes through smoothed highpass and
 * lowpass filters into delay-line voices, each modulated by its own LFO. The voices are widened in
 * pairs, summed into a wet signal, crossfaded with the dry input and scaled by Volume. BuildGraph
 * lays out every module once, gives each its fixed settings and reserves room for events.
 * SetChannelConfiguration then rewires only the input and output ends to suit the host's channel
 * counts. ParameterChanged turns each parameter change into events placed at a sample position and
 * aimed at smoothing modules. ProgramChanged reaches the editor only to clear the level meters'
 * clip marks.
 */
#include "effect/VLTProcess.h"

#include "core/ChannelNameList.h"
#include "core/GuiEventQueue.h"
#include "core/ParameterManager.h"
#include "engine/module/kzf_moduleregistry.h"
#include "engine/voice/kzf_audioengine.h"
#include "engine/voice/kzf_eventbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VLTModule;

namespace
{
struct VoiceRow
{
    float lfoRate;      ///< Hz
    float detuneFactor; ///< modulation depth in ms per unit of Detune
    // DelayMs uses this value as the voice's base delay: it is tripled and 7 ms is added.
    float delayBase;
};

// There is one row per voice, indexed by voice number. StartVoices reads the rate, SetDetune reads
// the depth factor, and DelayMs and MaxDelayMs read all three.
constexpr VoiceRow kVoiceTable[CVLTProcess::kNumVoices] = {
    {0.800000012f, 5.69999981f, 10.2432547f}, {0.174999997f, 3.52999997f, 6.73935223f},
    {4.25f, 0.319999993f, 2.33692598f},       {5.43499994f, 0.699999988f, 16.7160244f},
    {0.600000024f, 8.36999989f, 16.0341511f}, {0.649999976f, 4.4000001f, 25.803133f},
    {6.05000019f, 1.89999998f, 11.622097f},   {7.36499977f, 1.69000006f, 6.99074793f},
    {0.200000003f, 4.0999999f, 8.37195778f},  {0.349999994f, 7.5999999f, 21.9404469f},
    {4.66499996f, 1.36000001f, 13.949379f},   {5.6500001f, 1.23000002f, 11.1761351f},
    {1.04999995f, 5.23999977f, 10.0935059f},  {0.465000004f, 4.25f, 8.34112644f},
    {7.57499981f, 0.170000002f, 3.69981337f}, {8.86499977f, 0.25f, 15.0067234f},
    {0.75f, 7.80000019f, 25.1873245f},        {0.5f, 9.21000004f, 19.7677937f},
    {5.36250019f, 0.5f, 3.03240561f},         {7.44999981f, 0.409999996f, 17.3752956f},
};

// Each stereo pair's share of the Stereo value. Pair k widens voices 2k and 2k+1.
constexpr float kPairWidths[CVLTProcess::kNumPairs] = {1.0f,   0.5f,   0.75f,  0.25f,  0.875f,
                                                       0.125f, 0.625f, 0.375f, 0.666f, 0.333f};

/** The deepest modulation the Detune range reaches, in units of a voice's detune factor. */
constexpr float kMaxDetune = 1.5f;

int VoiceChain(int voice)
{
    // Voice v runs in its own chain, numbered from kFirstVoiceChain; voice 0 uses kFirstVoiceChain
    // itself.
    return CVLTProcess::kFirstVoiceChain + voice;
}

bool IsOptionalVoice(int voice)
{
    // Optional voices get fade-in and fade-out gates so that the Voices parameter can switch them
    // on and off. The fixed voices have no gates.
    return voice >= CVLTProcess::kNumFixedVoices;
}

/** The voice's own output: the delay for the fixed voices, the fade-out gate for the others. */
int VoiceOutput(int voice)
{
    return IsOptionalVoice(voice) ? kFadeOut : kDelay;
}

float DelayMs(int voice)
{
    // For voice 0 this gives 3 * 10.2432547 + 7 ≈ 37.73 ms. For voice 1 it gives 3 * 6.73935223 +
    // 7 + 13 ≈ 40.22 ms, because odd voices, fed from the right filter, get 13 ms more.
    float delay = 3.0f * kVoiceTable[voice].delayBase + 7.0f;
    if (voice % 2 == 1)
        delay += 13.0f;
    return delay;
}

// The line must hold the base delay plus the full modulation swing at the top of the Detune range,
// or the read position wraps round to a delay of a few ms once per LFO cycle.
int MaxDelayMs(int voice)
{
    const VoiceRow& row = kVoiceTable[voice];
    // For voice 0 this gives 37.73 + 1.5 * 5.7 + 2 * 0.8 + 10 ≈ 57.88, which truncates to 57 ms.
    return static_cast<int>(DelayMs(voice) + kMaxDetune * row.detuneFactor + 2.0f * row.lfoRate + 10.0f);
}

struct ParameterDefinition
{
    const char* name;
    int curve;
    float minimum;
    float maximum;
    const char* units;
    int displayCurve;
    float displayMinimum;
    float displayMaximum;
    int decimals;
    float defaultValue;
};

// Rows are indexed by the kHighpass through kVolume constants, so their order must match them.
// GetTailLengthSeconds reads the filters' minimum pitch from here.
constexpr ParameterDefinition kParameters[CVLTProcess::kNumParameters] = {
    {"Highpass", pc_linear, -1.0f, 1.25f, "%", pc_linear, 0.0f, 100.0f, 2, 0.0f},
    {"Lowpass", pc_linear, -1.0f, 1.25f, "%", pc_linear, 0.0f, 100.0f, 2, 1.0f},
    {"Voices", pc_enum, 0.0f, 4.0f, "??", pc_enum, 0.0f, 4.0f, 0, 0.0f},
    {"Detune", pc_squared, 0.15f, 1.5f, "%", pc_linear, 0.0f, 100.0f, 2, 0.15f},
    {"Stereo", pc_squared, 0.0f, 10.0f, "%", pc_linear, 0.0f, 100.0f, 2, 0.5f},
    {"Mix", pc_linear, 0.0f, 1.0f, "%", pc_linear, 0.0f, 100.0f, 2, 0.5f},
    {"Volume", pc_cubed, 0.01f, 2.0f, "dB", pc_logarithm, -40.0f, 6.0f, 2, 0.8695f},
};

/** The panel's level meters, whose clip marks a new program clears. */
constexpr int kLevelMeterLeftWidget = 20009;
constexpr int kLevelMeterRightWidget = 20010;

// Indexed by the Voices step. DescribeValue limits the index to 0..4.
const char* const kVoicesTexts[] = {"4 Voices", "8 Voices", "12 Voices", "16 Voices", "20 Voices"};

/** The most events one program change posts: one each for the filters, Mix and Volume; a chain
    enable for every voice, two gates for every optional one and the wet gain for Voices; a depth for
    every voice (Detune); a width for every pair (Stereo). */
constexpr int kProgramEvents =
    4 + (CVLTProcess::kNumVoices + 2 * (CVLTProcess::kNumVoices - CVLTProcess::kNumFixedVoices) + 1) +
    CVLTProcess::kNumVoices + CVLTProcess::kNumPairs;

/** Samples per half of each level meter's results buffer. */
constexpr int kMeterResultsSize = 256;
} // namespace

CVLTProcess::CVLTProcess()
{
    // Two inputs, two outputs and 16 programs. The other fields are set as the core expects.
    numInputs = 2;
    numOutputs = 2;
    numPrograms = 16;
    midiPositionGranularity = 16;
    beatWrap = 16;
    accumulateOutput = false;
}

double CVLTProcess::GetTailLengthSeconds() const
{
    // The tail is the longest delay line any voice can need, plus the time the slowest filter
    // takes to die away.
    int longestMs = 0;
    for (int voice = 0; voice < kNumVoices; ++voice)
        longestMs = std::max(longestMs, MaxDelayMs(voice));
    // One-pole filters: the lowest cutoff the two filter ranges reach, as the tuner gives it in Hz.
    const float lowestPitch = std::min(kParameters[kHighpass].minimum, kParameters[kLowpass].minimum);
    // Both filter minimums are -1, so lowestHz = 440 * 2^((-64 + 7) / 12) = 440 * 2^-4.75 ≈ 16.35
    // Hz.
    const double lowestHz = 440.0 * std::pow(2.0, (64.0 * lowestPitch + 7.0) / 12.0);
    // This is the time for a one-pole filter at that cutoff to fall by a factor of 1000: ln(1000)
    // / (2π * 16.35) ≈ 0.067 s.
    const double filterFall = std::log(1000.0) / (2.0 * juce::MathConstants<double>::pi * lowestHz);
    return longestMs / 1000.0 + filterFall;
}

void CVLTProcess::DescribeValue(int index, int valueIndex, char* buffer)
{
    if (index != kVoices || valueIndex < 0 || valueIndex > 4 || buffer == nullptr)
        return;
    // buffer must have room for the longest text, nine characters plus the terminator, because
    // strcpy does not check its size.
    std::strcpy(buffer, kVoicesTexts[valueIndex]);
}

bool CVLTProcess::DefineParameters()
{
    if (parameterTable == nullptr)
        return true;
    // Storage for every parameter must exist before any of the Set calls below.
    parameterTable->AllocateParameters(kNumParameters, 0);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const ParameterDefinition& p = kParameters[i];
        parameterTable->SetParameterName(i, p.name);
        parameterTable->SetParameterRange(i, p.curve, p.minimum, p.maximum);
        parameterTable->SetParameterDisplay(i, p.units, p.displayCurve, p.displayMinimum, p.displayMaximum,
                                            p.decimals);
        // The lock is taken anew for each parameter. Only the default is set under it, and
        // parameters beyond the automatable count get no default here.
        const juce::ScopedLock lock(parameterTable->GetLock());
        if (i < parameterTable->GetAutomatableCount())
            parameterTable->SetDefaultValue(i, p.defaultValue);
    }
    return true;
}

bool CVLTProcess::DefineChannels()
{
    if (inputNames != nullptr)
    {
        inputNames->AddChannel("1");
        inputNames->AddChannel("2");
    }
    if (outputNames != nullptr)
    {
        outputNames->AddChannel("1");
        outputNames->AddChannel("2");
    }
    return true;
}

bool CVLTProcess::BuildGraph(float)
{
    // Without an engine or a stream nothing is built, yet success is still reported.
    if (engine == nullptr || engine->GetStream() == nullptr)
        return true;
    CAudioEngine& e = *engine;

    e.UseUnmanagedVoices();

    // Every module must exist before a Connect names it. The pre chain holds the two input
    // buffers, the filter pitch smoothers, four filters and the volume smoother.
    e.AddModule(ct_pre, mt_buffer, kInputLeft);
    e.AddModule(ct_pre, mt_buffer, kInputRight);
    e.AddModule(ct_pre, mt_inertiaV, kHighpassSmoothing);
    e.AddModule(ct_pre, mt_inertiaV, kLowpassSmoothing);
    e.AddModule(ct_pre, mt_genFilter, kHighpassLeft);
    e.AddModule(ct_pre, mt_genFilter, kLowpassLeft);
    e.AddModule(ct_pre, mt_genFilter, kHighpassRight);
    e.AddModule(ct_pre, mt_genFilter, kLowpassRight);
    e.AddModule(ct_pre, mt_inertiaV, kVolumeSmoothing);

    // Connect takes the destination chain, then the source chain, source module and port, and
    // destination module and port. Each side runs input to highpass to lowpass.
    e.Connect(ct_pre, ct_pre, kInputLeft, 0, kHighpassLeft, 0);
    e.Connect(ct_pre, ct_pre, kHighpassLeft, 0, kLowpassLeft, 0);
    e.Connect(ct_pre, ct_pre, kInputRight, 0, kHighpassRight, 0);
    e.Connect(ct_pre, ct_pre, kHighpassRight, 0, kLowpassRight, 0);
    // One smoothed pitch feeds port 1 of both sides' filters, so a single Highpass or Lowpass
    // value moves left and right together.
    e.Connect(ct_pre, ct_pre, kHighpassSmoothing, 0, kHighpassLeft, 1);
    e.Connect(ct_pre, ct_pre, kHighpassSmoothing, 0, kHighpassRight, 1);
    e.Connect(ct_pre, ct_pre, kLowpassSmoothing, 0, kLowpassLeft, 1);
    e.Connect(ct_pre, ct_pre, kLowpassSmoothing, 0, kLowpassRight, 1);

    // Voice chains must exist before they are linked and before modules are added to them.
    e.CreateVoiceChains();

    // Chains of one layout share one execution order.
    for (int a = 0; a < kNumVoices; ++a)
        for (int b = 0; b < kNumVoices; ++b)
            if (a != b && IsOptionalVoice(a) == IsOptionalVoice(b))
                e.LinkChains(VoiceChain(a), VoiceChain(b));

    // StartVoices and SetDetune address kLfoRate and kDepthSmoothing inside each voice chain, so
    // every voice gets its own rate and depth.
    e.AddModule(ct_allDynamic, mt_static, kLfoRate);
    e.AddModule(ct_allDynamic, mt_phasorHz, kLfoPhase);
    e.AddModule(ct_allDynamic, mt_lfo, kLfo);
    e.AddModule(ct_allDynamic, mt_inertiaV, kDepthSmoothing);
    e.AddModule(ct_allDynamic, mt_multiply, kModulation);

    for (int v = 0; v < kNumVoices; ++v)
    {
        if (IsOptionalVoice(v))
        {
            // Optional voices run fade-in, then delay, then fade-out. Fixed voices have only the
            // delay, which VoiceOutput mirrors when the pairs are wired.
            e.AddModule(VoiceChain(v), mt_fadeIn, kFadeIn);
            e.AddModule(VoiceChain(v), mt_delay, kDelay);
            e.AddModule(VoiceChain(v), mt_fadeOut, kFadeOut);
        }
        else
        {
            e.AddModule(VoiceChain(v), mt_delay, kDelay);
        }
    }

    e.Connect(ct_allDynamic, ct_allDynamic, kLfoRate, 0, kLfoPhase, 0);
    e.Connect(ct_allDynamic, ct_allDynamic, kLfoPhase, 0, kLfo, 0);
    e.Connect(ct_allDynamic, ct_allDynamic, kLfo, 0, kModulation, 0);
    e.Connect(ct_allDynamic, ct_allDynamic, kDepthSmoothing, 0, kModulation, 1);
    // The LFO times the smoothed depth drives the delay's port 1, so Detune sets how far each
    // delay swings.
    e.Connect(ct_allDynamic, ct_allDynamic, kModulation, 0, kDelay, 1);

    for (int v = 0; v < kNumVoices; ++v)
    {
        const int chain = VoiceChain(v);
        // Even voices take the left filtered signal and odd voices the right, so each pair mixes
        // one voice from each side.
        const int filtered = v % 2 == 0 ? kLowpassLeft : kLowpassRight;
        if (IsOptionalVoice(v))
        {
            e.Connect(chain, ct_pre, filtered, 0, kFadeIn, 0);
            e.Connect(chain, chain, kFadeIn, 0, kDelay, 0);
            e.Connect(chain, chain, kDelay, 0, kFadeOut, 0);
        }
        else
        {
            e.Connect(chain, ct_pre, filtered, 0, kDelay, 0);
        }
    }

    for (int k = 0; k < kNumPairs; ++k)
        e.AddModule(ct_post, mt_inertiaV, kFirstWidthSmoothing + k);
    for (int k = 0; k < kNumPairs; ++k)
        e.AddModule(ct_post, mt_widenStereo, kFirstWiden + k);
    e.AddModule(ct_post, mt_mixer, kWetSumLeft);
    e.AddModule(ct_post, mt_mixer, kWetSumRight);
    e.AddModule(ct_post, mt_inertiaV, kWetGainSmoothing);
    e.AddModule(ct_post, mt_linearCrossfade, kWetMono);
    e.AddModule(ct_post, mt_multiply, kWetLeft);
    e.AddModule(ct_post, mt_multiply, kWetRight);
    e.AddModule(ct_post, mt_inertiaV, kMixSmoothing);
    e.AddModule(ct_post, mt_linearCrossfade, kMixLeft);
    e.AddModule(ct_post, mt_linearCrossfade, kMixRight);
    e.AddModule(ct_post, mt_multiply, kOutputLeft);
    e.AddModule(ct_post, mt_multiply, kOutputRight);
    e.AddModule(ct_post, mt_results, kMeterLeft);
    e.AddModule(ct_post, mt_results, kMeterRight);

    for (int k = 0; k < kNumPairs; ++k)
    {
        const int widen = kFirstWiden + k;
        // Pair k feeds the even voice to port 0 and the odd voice to port 1, with its smoothed
        // width on port 2. The widened left and right outputs go to port k of the two wet sums.
        e.Connect(ct_post, VoiceChain(2 * k), VoiceOutput(2 * k), 0, widen, 0);
        e.Connect(ct_post, VoiceChain(2 * k + 1), VoiceOutput(2 * k + 1), 0, widen, 1);
        e.Connect(ct_post, ct_post, kFirstWidthSmoothing + k, 0, widen, 2);
        e.Connect(ct_post, ct_post, widen, 0, kWetSumLeft, k);
        e.Connect(ct_post, ct_post, widen, 1, kWetSumRight, k);
    }
    // kWetMono combines both wet sums. It is used only when the host has one output.
    e.Connect(ct_post, ct_post, kWetSumLeft, 0, kWetMono, 0);
    e.Connect(ct_post, ct_post, kWetSumRight, 0, kWetMono, 1);
    // Port 0 of each wet multiplier and port 0 (dry) of each mix crossfade stay unwired here;
    // SetChannelConfiguration fills them in.
    e.Connect(ct_post, ct_post, kWetGainSmoothing, 0, kWetLeft, 1);
    e.Connect(ct_post, ct_post, kWetGainSmoothing, 0, kWetRight, 1);
    e.Connect(ct_post, ct_post, kWetLeft, 0, kMixLeft, 1);
    e.Connect(ct_post, ct_post, kMixSmoothing, 0, kMixLeft, 2);
    e.Connect(ct_post, ct_post, kWetRight, 0, kMixRight, 1);
    e.Connect(ct_post, ct_post, kMixSmoothing, 0, kMixRight, 2);
    e.Connect(ct_post, ct_post, kMixLeft, 0, kOutputLeft, 0);
    e.Connect(ct_post, ct_post, kMixRight, 0, kOutputRight, 0);
    // The volume smoother lives in the pre chain but scales both post-chain outputs.
    e.Connect(ct_post, ct_pre, kVolumeSmoothing, 0, kOutputLeft, 1);
    e.Connect(ct_post, ct_pre, kVolumeSmoothing, 0, kOutputRight, 1);

    e.SetNumInputs(numInputs);
    e.SetInputModule(0, kInputLeft);
    e.SetInputModule(1, kInputRight);
    e.SetNumOutputs(numOutputs);
    e.SetOutputModule(0, kOutputLeft);
    e.SetOutputModule(1, kOutputRight);

    // Delta 0 puts every setting at the start of the block. They are flushed only after the graph
    // is flagged ready below.
    CEventBuilder settings;
    settings.SetEngine(engine);
    settings.SetDelta(0);
    for (int v = 0; v < kNumVoices; ++v)
    {
        const int chain = VoiceChain(v);
        if (IsOptionalVoice(v))
        {
            // The fade-out is marked as the voice's control, which lets its release end the voice,
            // per SetVoices. Release is 35 and attack 15, in the units the builder takes.
            settings.SetTarget(chain, kFadeOut);
            settings.SetVoiceControl();
            settings.SetRelease(35.0f);
            settings.SetTarget(chain, kFadeIn);
            settings.SetAttack(15.0f);
        }
        settings.SetTarget(chain, kDelay);
        settings.SetValue(DelayMs(v));
        // The line itself is allocated at the next sample-rate change.
        e.SendModuleCommand(chain, CModuleCommand{0, MaxDelayMs(v)});
    }

    // Each smoother gets the same time rising and falling.
    const auto slew = [&settings](int chain, int moduleId, float ms)
    {
        settings.SetTarget(chain, moduleId);
        settings.SetSlewUpTime(ms);
        settings.SetSlewDownTime(ms);
    };
    for (int k = 0; k < kNumPairs; ++k)
        slew(ct_post, kFirstWidthSmoothing + k, 35.0f);
    slew(ct_allDynamic, kDepthSmoothing, 25.0f);
    slew(ct_pre, kVolumeSmoothing, 15.0f);
    slew(ct_post, kWetGainSmoothing, 15.0f);
    slew(ct_post, kMixSmoothing, 35.0f);
    slew(ct_pre, kHighpassSmoothing, 125.0f);
    slew(ct_pre, kLowpassSmoothing, 125.0f);

    // Filter type 1 is used for the highpass modules and type 0 for the lowpass ones.
    settings.SetTarget(ct_pre, kHighpassLeft);
    settings.SetFilterType(1);
    settings.SetTarget(ct_pre, kHighpassRight);
    settings.SetFilterType(1);
    settings.SetTarget(ct_pre, kLowpassLeft);
    settings.SetFilterType(0);
    settings.SetTarget(ct_pre, kLowpassRight);
    settings.SetFilterType(0);
    settings.SetTarget(ct_post, kMixLeft);
    settings.SetValue(0.0f);
    settings.SetTarget(ct_post, kMixRight);
    settings.SetValue(0.0f);
    settings.SetTarget(ct_allDynamic, kLfo);
    settings.SetLFOShape();
    // The meters' results buffers take their size now: resizing allocates, which the audio thread
    // must never do.
    for (int meter : {kMeterLeft, kMeterRight})
    {
        CEvent size = MakeEvent();
        size.mType = et_setSize;
        size.mChainType = ct_post;
        size.mModuleId = meter;
        size.mIntValue = kMeterResultsSize;
        e.ApplyEventNow(size);
    }

    // Each voice's LFO rate is set before the graph is flagged ready.
    StartVoices();

    {
        // The ready flag changes only while the stream's lock is held.
        CScopedLock lock(e.GetStream()->GetLock());
        e.SetGraphReady();
    }
    settings.Flush();
    // One block may carry a program the host set before it, a MIDI program change and learned
    // controllers that move every parameter as often as the core applies a controller in a block:
    // the engine's queues get room for that now, so that the audio thread never grows one.
    e.ReserveEvents((2 + kControllerChangesPerBlock) * kProgramEvents);
    return true;
}

// Sends the row's LFO rate to every voice chain at delta 0 through a builder of its own, flushed
// at once.
void CVLTProcess::StartVoices()
{
    if (engine == nullptr || engine->GetStream() == nullptr)
        return;
    CEventBuilder builder;
    builder.SetEngine(engine);
    builder.SetDelta(0);
    for (int v = 0; v < kNumVoices; ++v)
    {
        builder.SetTarget(VoiceChain(v), kLfoRate);
        builder.SetValue(kVoiceTable[v].lfoRate);
    }
    builder.Flush();
}

void CVLTProcess::SetChannelConfiguration(int hostInputs, int hostOutputs)
{
    if (engine == nullptr || engine->GetStream() == nullptr)
        return;
    CAudioEngine& e = *engine;

    // With no inputs, both filters take chain 0, module 0 as their source. With one input, the
    // left buffer feeds both filters and both dry sides of the mix. With two, each side keeps its
    // own input.
    if (hostInputs <= 0)
    {
        e.Connect(ct_pre, 0, 0, 0, kHighpassLeft, 0);
        e.Connect(ct_pre, 0, 0, 0, kHighpassRight, 0);
    }
    else if (hostInputs == 1)
    {
        e.Connect(ct_pre, ct_pre, kInputLeft, 0, kHighpassLeft, 0);
        e.Connect(ct_pre, ct_pre, kInputLeft, 0, kHighpassRight, 0);
        e.Connect(ct_post, ct_pre, kInputLeft, 0, kMixLeft, 0);
        e.Connect(ct_post, ct_pre, kInputLeft, 0, kMixRight, 0);
    }
    else
    {
        e.Connect(ct_pre, ct_pre, kInputLeft, 0, kHighpassLeft, 0);
        e.Connect(ct_pre, ct_pre, kInputRight, 0, kHighpassRight, 0);
        e.Connect(ct_post, ct_pre, kInputLeft, 0, kMixLeft, 0);
        e.Connect(ct_post, ct_pre, kInputRight, 0, kMixRight, 0);
    }

    // With one output, the left wet path carries the mono blend, the right takes chain 0, module
    // 0, and both meters read the left output. With two outputs, each wet side takes its own sum.
    if (hostOutputs <= 0)
    {
        e.Connect(ct_post, 0, 0, 0, kWetLeft, 0);
        e.Connect(ct_post, 0, 0, 0, kWetRight, 0);
        e.Connect(ct_post, 0, 0, 0, kMeterLeft, 0);
        e.Connect(ct_post, 0, 0, 0, kMeterRight, 0);
    }
    else if (hostOutputs == 1)
    {
        e.Connect(ct_post, ct_post, kWetMono, 0, kWetLeft, 0);
        e.Connect(ct_post, 0, 0, 0, kWetRight, 0);
        e.Connect(ct_post, ct_post, kOutputLeft, 0, kMeterLeft, 0);
        e.Connect(ct_post, ct_post, kOutputLeft, 0, kMeterRight, 0);
    }
    else
    {
        e.Connect(ct_post, ct_post, kWetSumLeft, 0, kWetLeft, 0);
        e.Connect(ct_post, ct_post, kWetSumRight, 0, kWetRight, 0);
        e.Connect(ct_post, ct_post, kOutputLeft, 0, kMeterLeft, 0);
        e.Connect(ct_post, ct_post, kOutputRight, 0, kMeterRight, 0);
    }
}

// position becomes each event's delta within the block. Voices is truncated to a whole step.
// Indexes outside the seven parameters are ignored.
void CVLTProcess::ParameterChanged(int position, int index, float engineValue)
{
    switch (index)
    {
        case kHighpass:
            SetHighpass(position, engineValue);
            break;
        case kLowpass:
            SetLowpass(position, engineValue);
            break;
        case kVoices:
            SetVoices(position, static_cast<int>(engineValue));
            break;
        case kDetune:
            SetDetune(position, engineValue);
            break;
        case kStereo:
            SetStereoWidth(position, engineValue);
            break;
        case kMix:
            SetMix(position, engineValue);
            break;
        case kVolume:
            SetVolume(position, engineValue);
            break;
        default:
            break;
    }
}

namespace
{
// Posts a single value event to one module at the given position. Nothing happens without an
// engine or a stream.
void PostValue(CAudioEngine* engine, int position, int chain, int moduleId, float value)
{
    if (engine == nullptr || engine->GetStream() == nullptr)
        return;
    CEventBuilder builder;
    builder.SetEngine(engine);
    builder.SetDelta(position);
    builder.SetTarget(chain, moduleId);
    builder.SetValue(value);
}
} // namespace

// Highpass, Lowpass, Mix and Volume each send one value to a smoother, which glides to it over the
// time set in BuildGraph: 125 for the filters, 35 for Mix and 15 for Volume.
void CVLTProcess::SetHighpass(int position, float pitch)
{
    PostValue(engine, position, ct_pre, kHighpassSmoothing, pitch);
}

void CVLTProcess::SetLowpass(int position, float pitch)
{
    PostValue(engine, position, ct_pre, kLowpassSmoothing, pitch);
}

void CVLTProcess::SetMix(int position, float mix)
{
    PostValue(engine, position, ct_post, kMixSmoothing, mix);
}

void CVLTProcess::SetVolume(int position, float gain)
{
    PostValue(engine, position, ct_pre, kVolumeSmoothing, gain);
}

void CVLTProcess::SetDetune(int position, float value)
{
    if (engine == nullptr || engine->GetStream() == nullptr)
        return;
    CEventBuilder builder;
    builder.SetEngine(engine);
    builder.SetDelta(position);
    for (int v = 0; v < kNumVoices; ++v)
    {
        builder.SetTarget(VoiceChain(v), kDepthSmoothing);
        // Each voice's depth is the Detune value times its own factor. At the top of the range,
        // voice 0 gets 1.5 * 5.7 = 8.55, the swing MaxDelayMs allows for. The default of 0.15
        // gives 0.855.
        builder.SetValue(value * kVoiceTable[v].detuneFactor);
    }
}

void CVLTProcess::SetStereoWidth(int position, float value)
{
    if (engine == nullptr || engine->GetStream() == nullptr)
        return;
    CEventBuilder builder;
    builder.SetEngine(engine);
    builder.SetDelta(position);
    for (int k = 0; k < kNumPairs; ++k)
    {
        builder.SetTarget(ct_post, kFirstWidthSmoothing + k);
        // The Stereo value is scaled per pair. The default of 0.5 gives pair 0 a width of 0.5 and
        // pair 3 a width of 0.125.
        builder.SetValue(value * kPairWidths[k]);
    }
}

void CVLTProcess::SetVoices(int position, int step)
{
    if (engine == nullptr || engine->GetStream() == nullptr)
        return;
    // Steps 0..4 give 4, 8, 12, 16 or 20 voices; step 2 gives 12. Any other step gives 0, so every
    // voice is gated off.
    const int voices = step >= 0 && step <= 4 ? 4 * (step + 1) : 0;
    CEventBuilder builder;
    builder.SetEngine(engine);
    builder.SetDelta(position);
    for (int v = 0; v < kNumVoices; ++v)
    {
        const int chain = VoiceChain(v);
        // Voices below the count have their chain enabled and, when optional, both gates opened.
        // Optional voices above the count have their gates closed.
        const bool on = v < voices;
        if (on)
        {
            builder.SetTarget(chain, 0);
            builder.SetChainEnabled();
        }
        // A voice switched off is not disabled here: its fade-out ends the voice, which disables
        // the chain once the fade is over.
        if (IsOptionalVoice(v))
        {
            builder.SetTarget(chain, kFadeIn);
            builder.SetGate(on);
            builder.SetTarget(chain, kFadeOut);
            builder.SetGate(on);
        }
    }
    builder.SetTarget(ct_post, kWetGainSmoothing);
    builder.SetValue(1.0f);
}

void CVLTProcess::ProgramChanged(juce::AudioProcessorEditor* editor)
{
    // Nothing happens unless the editor provides an event queue. Otherwise both level meters are
    // sent a clip reset.
    auto* accessor = dynamic_cast<IEventQueueAccessor*>(editor);
    CGuiEventQueue* queue = accessor != nullptr ? accessor->GetEventQueue() : nullptr;
    if (queue == nullptr)
        return;
    for (int widget : {kLevelMeterLeftWidget, kLevelMeterRightWidget})
        queue->Post(CGuiEvent(widget, ge_resetClip));
}

// The effect ignores notes, parameter data and controllers.
void CVLTProcess::NoteOn(int, int, int) {}

void CVLTProcess::NoteOff(int, int) {}

void CVLTProcess::ParameterDataChanged(int, int, int, const void*) {}

void CVLTProcess::Controller(int, int, float) {}

// No command is handled here, so the answer is always false.
bool CVLTProcess::HandleCommand(int, int)
{
    return false;
}
