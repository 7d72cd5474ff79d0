// The effect's signal graph: modules, wiring, host channel tables, build settings and the re-wiring
// for the host's channel counts.

#include "effect_rig.h"
#include "voice_data.h"

#include "engine/module/kzf_module_2multiply.h"
#include "engine/module/kzf_module_buffer.h"
#include "engine/module/kzf_module_delay.h"
#include "engine/module/kzf_module_fadein.h"
#include "engine/module/kzf_module_fadeout.h"
#include "engine/module/kzf_module_genfilter.h"
#include "engine/module/kzf_module_inertiav.h"
#include "engine/module/kzf_module_lfo.h"
#include "engine/module/kzf_module_linearcrossfade.h"
#include "engine/module/kzf_module_mixer.h"
#include "engine/module/kzf_module_phasorhz.h"
#include "engine/module/kzf_module_results.h"
#include "engine/module/kzf_module_static.h"
#include "engine/module/kzf_module_widenstereo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <typeindex>

using namespace etest;

namespace
{

// Short local names for the pre-voice and post-voice chain ids that every module entry and wire
// below refers to.
constexpr int kPre = ct_pre;
constexpr int kPost = ct_post;

/** Where an input reads from: (chain, module, output); chain 0 means unconnected. */
using Source = std::tuple<int, int, int>;
// The expected reading of an unconnected input; tuple equality compares all three fields, so an
// open input must also report 0 for module and output.
const Source kOpen{0, 0, 0};

// Reads which output feeds one input. A missing module yields {-1, -1, -1}, which matches no
// expected wire and not kOpen, so a test that names an absent module fails instead of passing as
// open.
Source SourceOf(EffectRig& rig, int chain, int moduleId, int input)
{
    CModule* m = rig.Module(chain, moduleId);
    if (m == nullptr)
        return {-1, -1, -1};
    // The -1 starting values will show in a failure message if GetInputSource leaves any field
    // unset.
    int c = -1, id = -1, out = -1;
    m->GetInputSource(input, c, id, out);
    return {c, id, out};
}

// One expected connection: the input of a module in a chain, and the source it should read from.
struct Wire
{
    int chain, moduleId, input;
    Source source;
};

// Checks each wire with EXPECT rather than ASSERT, so one run reports every wrong connection, each
// tagged with its chain, module and input.
void ExpectWires(EffectRig& rig, const std::vector<Wire>& wires)
{
    for (const Wire& w : wires)
        EXPECT_EQ(SourceOf(rig, w.chain, w.moduleId, w.input), w.source)
            << "chain " << w.chain << " module " << w.moduleId << " input " << w.input;
}

// The module whose output leaves a voice chain. Voices 0 to 3 have no fade modules and end at the
// delay; the others end at the fade-out. Example: voice 3 gives 10016 and voice 4 gives 10018.
int VoiceOut(int v)
{
    return v < 4 ? 10016 : 10018;
}

// Rig options for a built graph with the given host channel counts; defaults is passed on
// unchanged.
EffectRig::Options Built(int ins = 2, int outs = 2, bool defaults = false)
{
    EffectRig::Options o;
    o.hostInputs = ins;
    o.hostOutputs = outs;
    o.defaults = defaults;
    return o;
}

} // namespace

// Checks each chain's modules by id and by dynamic type, and checks the module counts, so an extra
// module fails as well as a missing one.
TEST(EffectGraph, ModulesOfEveryChain)
{
    EffectRig rig(Built());
    struct Entry
    {
        int chain, moduleId;
        std::type_index type;
    };
    // Pre chain: two buffers, three smoothers and four filters make its 9 modules. Post chain: the
    // 13 listed here plus the 20 added in the loop below make 33.
    std::vector<Entry> entries = {
        {kPre, 10006, typeid(CModule_Buffer)},           {kPre, 10007, typeid(CModule_Buffer)},
        {kPre, 10003, typeid(CModule_InertiaV)},         {kPre, 10004, typeid(CModule_InertiaV)},
        {kPre, 10005, typeid(CModule_InertiaV)},         {kPre, 10008, typeid(CModule_GenFilter)},
        {kPre, 10009, typeid(CModule_GenFilter)},        {kPre, 10010, typeid(CModule_GenFilter)},
        {kPre, 10011, typeid(CModule_GenFilter)},        {kPost, 10040, typeid(CModule_Mixer)},
        {kPost, 10041, typeid(CModule_Mixer)},           {kPost, 10039, typeid(CModule_InertiaV)},
        {kPost, 10042, typeid(CModule_LinearCrossfade)}, {kPost, 10043, typeid(CModule_2Multiply)},
        {kPost, 10044, typeid(CModule_2Multiply)},       {kPost, 10002, typeid(CModule_InertiaV)},
        {kPost, 10045, typeid(CModule_LinearCrossfade)}, {kPost, 10046, typeid(CModule_LinearCrossfade)},
        {kPost, 10047, typeid(CModule_2Multiply)},       {kPost, 10048, typeid(CModule_2Multiply)},
        {kPost, 10049, typeid(CModule_Results)},         {kPost, 10050, typeid(CModule_Results)},
    };
    // Ten widening stages, 10029 to 10038, each with its own InertiaV control ten ids lower (10019
    // to 10028).
    for (int k = 0; k < 10; ++k)
    {
        entries.push_back({kPost, 10019 + k, typeid(CModule_InertiaV)});
        entries.push_back({kPost, 10029 + k, typeid(CModule_WidenStereo)});
    }
    // Twenty voice chains: six modules each, plus a fade-in and a fade-out only from voice 4 on.
    for (int v = 0; v < 20; ++v)
    {
        const int c = VoiceChain(v);
        entries.push_back({c, 10012, typeid(CModule_Static)});
        entries.push_back({c, 10013, typeid(CModule_PhasorHz)});
        entries.push_back({c, 10014, typeid(CModule_LFO)});
        entries.push_back({c, 10001, typeid(CModule_InertiaV)});
        entries.push_back({c, 10015, typeid(CModule_2Multiply)});
        entries.push_back({c, 10016, typeid(CModule_Delay)});
        if (v >= 4)
        {
            entries.push_back({c, 10017, typeid(CModule_FadeIn)});
            entries.push_back({c, 10018, typeid(CModule_FadeOut)});
        }
        else
        {
            // Voices 0 to 3 must have no fade modules at all, not merely unwired ones.
            EXPECT_EQ(rig.Module(c, 10017), nullptr);
            EXPECT_EQ(rig.Module(c, 10018), nullptr);
        }
        EXPECT_EQ(rig.Stream().GetChain(c)->GetNumModules(), v < 4 ? 6 : 8) << "voice " << v;
    }
    for (const Entry& e : entries)
    {
        CModule* m = rig.Module(e.chain, e.moduleId);
        ASSERT_NE(m, nullptr) << "chain " << e.chain << " module " << e.moduleId;
        // typeid on the dereferenced pointer gives the dynamic type, so a subclass of the expected
        // module would also fail.
        EXPECT_EQ(std::type_index(typeid(*m)), e.type) << "chain " << e.chain << " module " << e.moduleId;
    }
    EXPECT_EQ(rig.Stream().GetChain(kPre)->GetNumModules(), 9);
    EXPECT_EQ(rig.Stream().GetChain(kPost)->GetNumModules(), 33);
}

TEST(EffectGraph, WiringOfPreVoiceAndPostChains)
{
    EffectRig rig(Built());
    // Pre chain: the left side runs 10006, 10008, 10009 and the right side runs 10007, 10010,
    // 10011. Both first filters take control 10003 and both second filters take 10004. Post chain:
    // 10042 mixes the two summing mixers with its third input open, 10045/10046 crossfade under
    // control 10002, and the final multiplies take their gain from pre-chain 10005.
    std::vector<Wire> wires = {
        {kPre, 10008, 0, {kPre, 10006, 0}},
        {kPre, 10009, 0, {kPre, 10008, 0}},
        {kPre, 10010, 0, {kPre, 10007, 0}},
        {kPre, 10011, 0, {kPre, 10010, 0}},
        {kPre, 10008, 1, {kPre, 10003, 0}},
        {kPre, 10010, 1, {kPre, 10003, 0}},
        {kPre, 10009, 1, {kPre, 10004, 0}},
        {kPre, 10011, 1, {kPre, 10004, 0}},
        {kPost, 10042, 0, {kPost, 10040, 0}},
        {kPost, 10042, 1, {kPost, 10041, 0}},
        {kPost, 10042, 2, kOpen},
        {kPost, 10043, 1, {kPost, 10039, 0}},
        {kPost, 10044, 1, {kPost, 10039, 0}},
        {kPost, 10045, 1, {kPost, 10043, 0}},
        {kPost, 10045, 2, {kPost, 10002, 0}},
        {kPost, 10046, 1, {kPost, 10044, 0}},
        {kPost, 10046, 2, {kPost, 10002, 0}},
        {kPost, 10047, 0, {kPost, 10045, 0}},
        {kPost, 10048, 0, {kPost, 10046, 0}},
        {kPost, 10047, 1, {kPre, 10005, 0}},
        {kPost, 10048, 1, {kPre, 10005, 0}},
    };
    for (int v = 0; v < 20; ++v)
    {
        const int c = VoiceChain(v);
        // Even voices read the end of the left filter path (10009) and odd voices the end of the
        // right one (10011).
        const Source filtered{kPre, v % 2 == 0 ? 10009 : 10011, 0};
        wires.push_back({c, 10013, 0, {c, 10012, 0}});
        wires.push_back({c, 10014, 0, {c, 10013, 0}});
        wires.push_back({c, 10015, 0, {c, 10014, 0}});
        wires.push_back({c, 10015, 1, {c, 10001, 0}});
        wires.push_back({c, 10016, 1, {c, 10015, 0}});
        // Short voices feed the filtered signal straight into the delay. Longer voices put the
        // fade-in before the delay and the fade-out after it.
        if (v < 4)
        {
            wires.push_back({c, 10016, 0, filtered});
        }
        else
        {
            wires.push_back({c, 10017, 0, filtered});
            wires.push_back({c, 10016, 0, {c, 10017, 0}});
            wires.push_back({c, 10018, 0, {c, 10016, 0}});
        }
    }
    // Widening stage k takes voice 2k on input 0 and voice 2k+1 on input 1, with its width control
    // on input 2. Its two outputs feed input k of the left and right summing mixers. Example: k =
    // 2 pairs voices 4 and 5, both read from 10018.
    for (int k = 0; k < 10; ++k)
    {
        wires.push_back({kPost, 10029 + k, 0, {VoiceChain(2 * k), VoiceOut(2 * k), 0}});
        wires.push_back({kPost, 10029 + k, 1, {VoiceChain(2 * k + 1), VoiceOut(2 * k + 1), 0}});
        wires.push_back({kPost, 10029 + k, 2, {kPost, 10019 + k, 0}});
        wires.push_back({kPost, 10040, k, {kPost, 10029 + k, 0}});
        wires.push_back({kPost, 10041, k, {kPost, 10029 + k, 1}});
    }
    ExpectWires(rig, wires);
}

// A freshly built graph reports itself ready, uses the unmanaged voice manager, and maps host
// channels to the input buffers and the two final multiplies.
TEST(EffectGraph, HostChannelsReadyFlagAndVoices)
{
    EffectRig rig(Built());
    CAudioStream& s = rig.Stream();
    EXPECT_TRUE(s.IsGraphReady());
    EXPECT_NE(dynamic_cast<CVoiceManager_Unmanaged*>(s.GetVoiceManager()), nullptr);
    ASSERT_EQ(s.GetNumInputs(), 2);
    ASSERT_EQ(s.GetNumOutputs(), 2);
    EXPECT_EQ(s.GetInputModule(0), 10006);
    EXPECT_EQ(s.GetInputModule(1), 10007);
    EXPECT_EQ(s.GetOutputModule(0), 10047);
    EXPECT_EQ(s.GetOutputModule(1), 10048);

    // No voice runs until the first Voices value arrives.
    rig.Run(256);
    for (int v = 0; v < 20; ++v)
        EXPECT_FALSE(rig.ChainEnabled(VoiceChain(v))) << "voice " << v;
}

TEST(EffectGraph, UnconfiguredEndsStayOpenUntilTheHostPrepares)
{
    // Build alone (before any configuration) leaves the host-facing ends open.
    EffectRig::Options o = Built();
    o.build = false;
    EffectRig bare(o);
    bare.process.DefineParameters();
    bare.process.BuildGraph(kRate);
    // These are the ends that channel configuration fills in: both dry crossfade inputs, both wet
    // multiplier inputs and both result inputs.
    ExpectWires(bare, {{kPost, 10045, 0, kOpen},
                       {kPost, 10046, 0, kOpen},
                       {kPost, 10043, 0, kOpen},
                       {kPost, 10044, 0, kOpen},
                       {kPost, 10049, 0, kOpen},
                       {kPost, 10050, 0, kOpen}});
}

TEST(EffectGraph, ChannelConfigurationRewiresBothEnds)
{
    const Source in0{kPre, 10006, 0}, in1{kPre, 10007, 0};
    struct Step
    {
        int ins, outs;
        Source hpLeft, hpRight, dryLeft, dryRight, wetLeft, wetRight, meterLeft, meterRight;
    };
    // The wet side reads the two summing mixers for stereo output and the mono mix 10042 when
    // there is one output. The result modules read the final multiplies.
    const Source sumL{kPost, 10040, 0}, sumR{kPost, 10041, 0}, mono{kPost, 10042, 0};
    const Source outL{kPost, 10047, 0}, outR{kPost, 10048, 0};
    // Applied in order on one graph: each row is the state after that configuration.
    const Step steps[] = {
        {2, 2, in0, in1, in0, in1, sumL, sumR, outL, outR},
        {1, 2, in0, in0, in0, in0, sumL, sumR, outL, outR},
        {2, 1, in0, in1, in0, in1, mono, kOpen, outL, outL},
        {0, 0, kOpen, kOpen, in0, in1, kOpen, kOpen, kOpen, kOpen}, // dry inputs keep their sources
        {1, 0, in0, in0, in0, in0, kOpen, kOpen, kOpen, kOpen},
        {0, 1, kOpen, kOpen, in0, in0, mono, kOpen, outL, outL},
        {5, 8, in0, in1, in0, in1, sumL, sumR, outL, outR},
    };
    // One rig serves all steps, so each configuration must replace the previous wiring rather than
    // add to it. For example, after 1 in (the right high-pass reads in0), the 2 in step must
    // connect it back to in1.
    EffectRig rig(Built());
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.ins << " in, " << s.outs << " out");
        // Five in and eight out must wire exactly like two and two. Zero inputs open the high-pass
        // inputs while the dry inputs keep their earlier sources.
        rig.Configure(s.ins, s.outs);
        ExpectWires(rig, {{kPre, 10008, 0, s.hpLeft},
                          {kPre, 10010, 0, s.hpRight},
                          {kPost, 10045, 0, s.dryLeft},
                          {kPost, 10046, 0, s.dryRight},
                          {kPost, 10043, 0, s.wetLeft},
                          {kPost, 10044, 0, s.wetRight},
                          {kPost, 10049, 0, s.meterLeft},
                          {kPost, 10050, 0, s.meterRight}});
        rig.Run(64); // the graph stays runnable in every configuration
    }
}

TEST(EffectGraph, DelayLinesHoldTheDeepestDetuneSwing)
{
    EffectRig rig(Built());
    for (float rate : {48000.0f, 44100.0f, 96000.0f})
    {
        // The rate changes on the same engine, so each later rate checks lines resized from the
        // previous rate, not freshly built ones.
        rig.engine.SetSampleRate(rate);
        for (int v = 0; v < 20; ++v)
        {
            SCOPED_TRACE(testing::Message() << "voice " << v << " at " << rate);
            auto* delay = rig.Get<CModule_Delay>(VoiceChain(v), 10016);
            ASSERT_NE(delay, nullptr);
            // The line length is lineMs at the current rate, truncated to whole samples; a 20 ms
            // line at 48000 would give 960.
            EXPECT_EQ(delay->GetLineLength(), static_cast<int>(kVoices[v].lineMs * rate * 0.001f));
            // Base delay plus the full swing at Detune 1.5, plus the interpolator's reach, must fit.
            const double deepest = (kVoices[v].delayMs + 1.5 * kVoices[v].detuneFactor) * rate * 0.001 + 3.0;
            // Strictly less than the line length: the deepest read point, including three samples
            // for the interpolator, must stay inside the line.
            EXPECT_LT(deepest, delay->GetLineLength());
        }
    }
}

TEST(EffectGraph, EveryVoiceRunsItsOwnLfoRate)
{
    EffectRig rig(Built());
    rig.Set(CVLTProcess::kVoices, 1.0f); // all twenty voices
    rig.Run(256);
    for (int v = 0; v < 20; ++v)
    {
        SCOPED_TRACE(testing::Message() << "voice " << v);
        EXPECT_TRUE(rig.ChainEnabled(VoiceChain(v)));
        // Module 10012 is a static source whose output must equal the voice's LFO rate.
        EXPECT_FLOAT_EQ(rig.Output(VoiceChain(v), 10012), kVoices[v].lfoRate);
        // The phasor advances by rate / fs per sample.
        const float p0 = rig.Output(VoiceChain(v), 10013, 0, 10);
        const float p1 = rig.Output(VoiceChain(v), 10013, 0, 11);
        // The phasor wraps at 1, so a negative difference between samples 10 and 11 means it
        // wrapped in between, and adding 1 recovers the step. Example: 0.9999 then 0.0001 gives
        // -0.9998 + 1 = 0.0002.
        float step = p1 - p0;
        if (step < 0.0f)
            step += 1.0f;
        EXPECT_NEAR(step, kVoices[v].lfoRate / kRate, 1e-6f);
    }
}

TEST(EffectGraph, SmoothingTimesOfEveryControl)
{
    // (parameter, normalised start and end, engine start and end, chain, module, slew in ms)
    struct Case
    {
        int index;
        float from, to, engineFrom, engineTo;
        int chain, moduleId;
        float ms;
    };
    // The engine ranges: high-pass and low-pass run -1 to 1.25, volume 0.01 to 2, stereo 0 to 10
    // (scaled by 0.333 on the last widening control), and detune 0.15 to 1.5 times a per-voice
    // factor. Detune is checked on the first and the last voice.
    const Case cases[] = {
        {CVLTProcess::kHighpass, 0.0f, 1.0f, -1.0f, 1.25f, kPre, 10003, 125.0f},
        {CVLTProcess::kLowpass, 1.0f, 0.0f, 1.25f, -1.0f, kPre, 10004, 125.0f},
        {CVLTProcess::kVolume, 0.0f, 1.0f, 0.01f, 2.0f, kPre, 10005, 15.0f},
        {CVLTProcess::kMix, 0.0f, 1.0f, 0.0f, 1.0f, kPost, 10002, 35.0f},
        {CVLTProcess::kStereo, 0.0f, 1.0f, 0.0f, 10.0f, kPost, 10019, 35.0f},
        {CVLTProcess::kStereo, 0.0f, 1.0f, 0.0f, 10.0f * 0.333f, kPost, 10028, 35.0f},
        {CVLTProcess::kDetune, 0.0f, 1.0f, 0.15f * 5.69999981f, 1.5f * 5.69999981f, VoiceChain(0), 10001,
         25.0f},
        {CVLTProcess::kDetune, 1.0f, 0.0f, 1.5f * 0.409999996f, 0.15f * 0.409999996f, VoiceChain(19), 10001,
         25.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "module " << c.moduleId << " chain " << c.chain);
        // A fresh rig per case, so one control's glide cannot carry into the next. Voices at 1
        // turns on every voice chain, so voice modules produce output.
        EffectRig rig(Built(2, 2, true));
        rig.Set(CVLTProcess::kVoices, 1.0f);
        rig.Set(c.index, c.from);
        // After the first block the output must already sit at the start value; the glide is
        // measured only from the second set.
        rig.Run(256);
        EXPECT_NEAR(rig.Output(c.chain, c.moduleId, 0, 255), c.engineFrom, 1e-5f);
        rig.Set(c.index, c.to);
        rig.Run(256);
        // The slew is linear: the whole range is covered in ms milliseconds. Example: Mix from 0
        // to 1 over 35 ms at a rate of 48000 moves 1/1680, about 0.000595, per sample.
        const float slope = (c.engineTo - c.engineFrom) / (c.ms * 0.001f * kRate);
        // Sample 0 of the block must still equal the start value, so the first step of the glide
        // appears at sample 1.
        for (int i : {0, 1, 100, 255})
            EXPECT_NEAR(rig.Output(c.chain, c.moduleId, 0, i), c.engineFrom + slope * i,
                        1e-4f * std::fabs(c.engineTo - c.engineFrom) + 1e-6f)
                << "sample " << i;
        // After further blocks covering the full slew length, the value must land on the target to
        // float precision, not just near it.
        const int total = static_cast<int>(c.ms * 0.001f * kRate);
        rig.RunBlocks(total, 256);
        EXPECT_FLOAT_EQ(rig.Output(c.chain, c.moduleId, 0, 255), c.engineTo);
    }
}

TEST(EffectGraph, FilterPathsAreHighpassThenLowpass)
{
    // A 1 kHz sine: the high-pass at its top (about 21 kHz after the clamp) removes it, the low-pass
    // at its bottom (about 16 Hz) removes it, and with both open it passes.
    auto gains = [](float highpass, float lowpass)
    {
        EffectRig rig(Built(2, 2, true));
        rig.Set(CVLTProcess::kHighpass, highpass);
        rig.Set(CVLTProcess::kLowpass, lowpass);
        const int n = 9600;
        Channel sine(n);
        for (int i = 0; i < n; ++i)
            sine[i] = std::sin(2.0 * M_PI * 1000.0 * i / kRate);
        rig.engine.SkipSmoothing();
        // All but the last 256 samples settle the filters. The tail is run as a separate block, so
        // the outputs read afterwards hold only settled samples.
        rig.RunBlocks(n - 256, 256, {sine, sine});
        Channel tail(sine.begin() + (n - 256), sine.end());
        rig.Run(256, {tail, tail});
        float peaks[4] = {};
        const int ids[4] = {10008, 10009, 10010, 10011};
        for (int m = 0; m < 4; ++m)
            for (int i = 0; i < 256; ++i)
                peaks[m] = std::max(peaks[m], std::fabs(rig.Output(kPre, ids[m], 0, i)));
        return std::vector<float>(peaks, peaks + 4);
    };
    const auto open = gains(0.0f, 1.0f);
    const auto highCut = gains(1.0f, 1.0f);
    const auto lowCut = gains(0.0f, 0.0f);
    // peaks is ordered left high-pass, left low-pass, right high-pass, right low-pass, so 2*side
    // picks a side's high-pass stage and 2*side+1 its low-pass stage.
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        EXPECT_GT(open[2 * side], 0.95f);     // high-pass output
        EXPECT_GT(open[2 * side + 1], 0.85f); // low-pass output
        EXPECT_LT(highCut[2 * side], 0.15f);
        EXPECT_LT(lowCut[2 * side + 1], 0.05f);
        // With the low-pass closed, the high-pass stage before it still passes the sine, so the
        // cut happens only in the second stage.
        EXPECT_GT(lowCut[2 * side], 0.95f);
    }
}

TEST(EffectGraph, LinkedVoiceChainsRunTheirModulesAfterTheirSources)
{
    // Voice chains of one layout share one execution order; a copied order must still be a valid one
    // for the chain that takes it: every module after the modules of its own chain that feed it, and
    // nothing on a feedback path.
    EffectRig rig(Built());
    rig.Set(CVLTProcess::kVoices, 1.0f); // all twenty voices
    rig.Run(256);
    // orders[0] takes its order from the first voice without fades and orders[1] from the first
    // voice with them; every later voice of the same layout must match.
    std::vector<int> orders[2];
    int edges = 0;
    for (int v = 0; v < 20; ++v)
    {
        SCOPED_TRACE(testing::Message() << "voice " << v);
        const int c = VoiceChain(v);
        CChain* chain = rig.Stream().GetChain(c);
        ASSERT_TRUE(chain->IsSorted());
        ASSERT_EQ(chain->GetExecCount(), chain->GetNumModules());
        std::vector<int> order;
        for (int i = 0; i < chain->GetExecCount(); ++i)
        {
            CModule* module = chain->GetExecModule(i);
            ASSERT_EQ(module->GetExecPosition(), i);
            EXPECT_FALSE(module->GetZMode()) << "module " << module->GetModuleId();
            order.push_back(module->GetModuleId());
            for (int k = 0; k < module->GetNumInputs(); ++k)
            {
                int sourceChain = 0, sourceId = 0, output = 0;
                // Only edges inside the voice's own chain constrain the order; unconnected inputs
                // and inputs from the pre chain are skipped.
                if (!module->GetInputs().GetSource(k, sourceChain, sourceId, output) || sourceChain != c)
                    continue;
                CModule* source = rig.Module(c, sourceId);
                ASSERT_NE(source, nullptr);
                ++edges;
                EXPECT_LT(source->GetExecPosition(), i)
                    << "module " << module->GetModuleId() << " runs before its source " << sourceId;
            }
        }
        // Same layout, same order of module ids.
        std::vector<int>& layout = orders[v < 4 ? 0 : 1];
        if (layout.empty())
            layout = order;
        EXPECT_EQ(order, layout);
    }
    // The two layouts differ in module count, so their orders cannot be equal.
    EXPECT_NE(orders[0], orders[1]);
    // Counted only within chains: voices 0 to 3 have five such edges each and voices 4 to 19 have
    // seven, so 4*5 + 16*7 = 132.
    EXPECT_GE(edges, 20 * 5); // every voice: the LFO's road to the delay, and the delay's input
}
