#include "support/engine/engine_fixture.h"
#include "engine/module/kzf_moduleregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace qtest;

// Modules on a feedback loop run one sample at a time through their own per-sample routines.
namespace
{
/** A cutoff that jumps between pitch values every 30 samples, for 100 samples. */
const Channel& CutoffSteps()
{
    static const Channel steps = []
    {
        Channel c(100);
        for (int k = 0; k < 100; ++k)
            c[static_cast<size_t>(k)] = (k / 30) % 2 == 0 ? 0.9f : -0.2f;
        return c;
    }();
    return steps;
}
} // namespace

TEST(ModulesInFeedbackLoops, StepRoutinesMatchTheirFormulas)
{
    struct Case
    {
        const char* name;
        int type;
        std::function<void(EngineFixture&)> setUp;             // module 2 is the one under test
        std::function<std::function<float(float)>()> makeStep; // reference of one step
        double tolerance = 1e-5;
        Channel signal = {}; // what source 4 plays; empty for the shared input below
    };
    const Case cases[] = {
        {"multiply by a factor", mt_multiply, [](EngineFixture& f) { f.Post(ValueEvent(ct_post, 2, 0.5f)); },
         [] { return [](float r) { return r * 0.5f + 1e-8f; }; }},
        {"multiply by a constant input", mt_multiply,
         [](EngineFixture& f)
         {
             f.Add(ct_post, kTestSourceType, 3);
             f.Get<CTestSource>(ct_post, 3)->SetConstant(-1.5f);
             f.Connect(ct_post, 2, 1, ct_post, 3);
         },
         [] { return [](float r) { return r * -1.5f + 1e-8f; }; }},
        {"multiply silenced", mt_multiply, [](EngineFixture&) {}, [] { return [](float) { return 0.0f; }; }},
        {"mixer", mt_mixer, [](EngineFixture&) {}, [] { return [](float r) { return r; }; }},
        {"smoothed square LFO", mt_lfo,
         [](EngineFixture& f)
         {
             CEvent e = MakeTestEvent(et_setLFOShape, ct_post, 2);
             e.mIntValue = 3;
             f.Post(e);
         },
         []
         {
             return [p = 0.0f](float x) mutable
             {
                 p = p + ((x < 0.5f ? -1.0f : 1.0f) - p) * 0.2f;
                 return p;
             };
         }},
        {"low-pass at cutoff 0", mt_genFilter, [](EngineFixture&) {},
         []
         {
             // b0 = b1 = 0.0448542, a1 = 0.9102917 at 44.1 kHz.
             return [x1 = 0.0, y1 = 0.0](float x) mutable
             {
                 const double y = 0.0448542 * x + 0.0448542 * x1 + 0.9102917 * y1;
                 x1 = x;
                 y1 = y;
                 return static_cast<float>(y);
             };
         }},
        {"low-pass with an audio-rate cutoff", mt_genFilter,
         [](EngineFixture& f)
         {
             f.Add(ct_post, kTestSourceType, 3);
             f.Get<CTestSource>(ct_post, 3)->SetSignal(CutoffSteps());
             f.Connect(ct_post, 2, 1, ct_post, 3);
         },
         []
         {
             // Every sample: the cutoff pitch moves towards the input by at most 0.0085 (0.85 % of
             // the distance beyond 1), then new bilinear coefficients at 440 x 2^((64 v + 7) / 12) Hz.
             return [k = 0, v = 0.0, x1 = 0.0, y1 = 0.0](float x) mutable
             {
                 const double d = CutoffSteps()[static_cast<size_t>(k++)] - v;
                 const double distance = std::fabs(d);
                 v += distance <= 0.0085 ? d : (distance <= 1.0 ? 0.0085 * d / distance : 0.0085 * d);
                 const double fs = 44100.0;
                 const double w = 2.0 * 3.14159265358979323846 *
                                  std::min(440.0 * std::pow(2.0, (64.0 * v + 7.0) / 12.0), fs / 2.0);
                 const double b = w / (w + 2.0 * fs), a1 = (2.0 * fs - w) / (w + 2.0 * fs);
                 const double y = b * x + b * x1 + a1 * y1;
                 x1 = x;
                 y1 = y;
                 return static_cast<float>(y);
             };
         },
         2e-4},
        {"phasor driven by the loop", mt_phasorHz, [](EngineFixture&) {},
         []
         {
             // The phase is written before it moves on by |f| / fs, at most half a cycle, and wraps
             // at 1; a frequency within 4e-5 Hz of the last one keeps the increment.
             return [p = 0.0, inc = 0.0, last = -100.0](float f) mutable
             {
                 if (std::fabs(f - last) > 4e-5)
                 {
                     last = f;
                     inc = std::min(0.5, std::fabs(f / 44100.0));
                 }
                 const double out = p;
                 p += inc;
                 if (p >= 1.0)
                     p -= 1.0;
                 return static_cast<float>(out);
             };
         },
         1e-5, Channel{4410.0f, 0.0f, 0.0f, 17640.0f, 0.0f, -30000.0f, 0.0f, 2205.0f}},
    };
    const Channel shared = {1.0f, 0.3f, -0.2f, 0.0f, 0.7f, 0.0f, 0.0f, 0.25f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Channel& input = c.signal.empty() ? shared : c.signal;
        // Recorder 1 = source 4 + module 2; module 2 reads the recorder.
        EngineFixture f(44100.0f);
        f.Add(ct_post, kTestSourceType, 4);
        f.Get<CTestSource>(ct_post, 4)->SetSignal(input);
        f.Add(ct_post, kTestRecorderType, 1);
        f.Add(ct_post, c.type, 2);
        f.Connect(ct_post, 1, 0, ct_post, 4);
        f.Connect(ct_post, 1, 1, ct_post, 2);
        f.Connect(ct_post, 2, 0, ct_post, 1);
        f.BindOutput(0, 1);
        c.setUp(f);
        Channel out = f.RunBlocks(100, 40)[0];
        CModule* module = f.Module(ct_post, 2);
        ASSERT_TRUE(module->GetZMode());

        // Whichever of the two runs first reads the other one sample late.
        const bool recorderFirst = f.Module(ct_post, 1)->GetExecPosition() < module->GetExecPosition();
        auto step = c.makeStep();
        float last = 0.0f; // the module's output one sample earlier
        for (int k = 0; k < 100; ++k)
        {
            const float s = k < static_cast<int>(input.size()) ? input[k] : 0.0f;
            float r;
            if (recorderFirst)
            {
                r = s + last;
                last = step(r);
            }
            else
            {
                const float m = step(k == 0 ? 0.0f : out[k - 1]);
                r = s + m;
            }
            ASSERT_NEAR(out[k], r, c.tolerance) << "sample " << k;
        }
    }
}

TEST(ModulesInFeedbackLoops, SilentOutputsFeedBackZeros)
{
    // Recorder 1 runs first and reads module 2 one sample late, through module 2's buffer; module 2
    // reads the recorder. Once module 2 turns silent, what the recorder reads of it must be zeros, not
    // what its buffer held from louder sub-blocks.
    struct Case
    {
        const char* name;
        int type;
        int loopInput;                                  // input of module 2 fed by the recorder
        std::function<void(EngineFixture&)> setUp;      // before the loud block
        std::function<void(EngineFixture&)> makeSilent; // before the quiet blocks
    };
    auto loudSource = [](EngineFixture& f, int input)
    {
        f.Add(ct_post, kTestSourceType, 3);
        f.Get<CTestSource>(ct_post, 3)->SetSignal(Channel(256, 0.75f));
        f.Connect(ct_post, 2, input, ct_post, 3);
    };
    const Case cases[] = {
        {"stereo width", mt_widenStereo, 2, [&](EngineFixture& f) { loudSource(f, 0); },
         [](EngineFixture& f) { f.Get<CTestSource>(ct_post, 3)->SetSilent(); }},
        {"crossfade", mt_linearCrossfade, 2, [&](EngineFixture& f) { loudSource(f, 0); },
         [](EngineFixture& f) { f.Get<CTestSource>(ct_post, 3)->SetSilent(); }},
        {"fade-out", mt_fadeOut, 0,
         [](EngineFixture& f)
         {
             f.Add(ct_post, kTestSourceType, 3);
             f.Get<CTestSource>(ct_post, 3)->SetSignal(Channel(256, 0.75f));
             f.Connect(ct_post, 1, 0, ct_post, 3);
             CEvent gate = MakeTestEvent(et_setGate, ct_post, 2);
             gate.mIntValue = 1;
             f.Post(gate);
         },
         [](EngineFixture& f)
         {
             CEvent release = MakeTestEvent(et_setRelease, ct_post, 2);
             release.mValue = 0.0f;
             f.Post(release);
             f.Post(MakeTestEvent(et_setGate, ct_post, 2)); // closes on its first sample
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineFixture f(44100.0f);
        f.Add(ct_post, kTestRecorderType, 1);
        f.Add(ct_post, c.type, 2);
        f.Connect(ct_post, 1, 1, ct_post, 2);
        f.Connect(ct_post, 2, c.loopInput, ct_post, 1);
        f.BindOutput(0, 1);
        c.setUp(f);
        f.Run(256);
        auto* recorder = f.Get<CTestRecorder>(ct_post, 1);
        ASSERT_TRUE(f.Module(ct_post, 2)->GetZMode());
        ASSERT_LT(recorder->GetExecPosition(), f.Module(ct_post, 2)->GetExecPosition());
        ASSERT_NE(recorder->mInput1.back(), 0.0f); // module 2 was loud

        c.makeSilent(f);
        f.Run(64); // module 2 writes its last samples (or turns silent) here
        f.Run(256);
        f.Run(256);
        EXPECT_TRUE(f.Module(ct_post, 2)->IsOutputSilent(0));
        const Channel& read = recorder->mInput1;
        for (std::size_t k = read.size() - 511; k < read.size(); ++k)
            ASSERT_EQ(read[k], 0.0f) << "sample " << k - (read.size() - 512) << " of the quiet blocks";
    }
}
