#pragma once

// A module under test (id 1, post chain) on the host outputs, with a test source on each input that a
// case asks for: an audio-rate signal, a constant or silence; an input without a feed stays unconnected.

#include "support/engine/engine_fixture.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace qtest
{

/** What feeds one input of the module under test. */
struct Feed
{
    enum Kind
    {
        None,     ///< unconnected
        Signal,   ///< audio-rate samples
        Constant, ///< a constant source
        Silent,   ///< a silent source
    };
    Kind mKind = None;
    float mValue = 0.0f;
    Channel mSignal;

    static Feed Unconnected() { return {}; }
    static Feed Of(float value) { return {Constant, value, {}}; }
    static Feed Quiet() { return {Silent, 0.0f, {}}; }
    static Feed Wave(Channel samples) { return {Signal, 0.0f, std::move(samples)}; }
    /** The sample that the input reads at i. */
    float At(int i) const
    {
        if (mKind == Signal)
            return i < static_cast<int>(mSignal.size()) ? mSignal[static_cast<std::size_t>(i)] : 0.0f;
        return mKind == Constant ? mValue : 0.0f;
    }
};

/** Output flags of one sub-block. */
struct OutFlags
{
    bool mSilent;
    bool mConstant;
    bool mAudioRate;
    bool operator==(const OutFlags& o) const
    {
        return mSilent == o.mSilent && mConstant == o.mConstant && mAudioRate == o.mAudioRate;
    }
};

/** The module under test with its feeds. Sources have ids 10 + input. */
struct ModuleGraph
{
    static constexpr int kId = 1;

    ModuleGraph(int type, std::initializer_list<Feed> feeds, int outputs = 1, float rate = 44100.0f) : f(rate)
    {
        f.Add(ct_post, type, kId);
        for (int o = 0; o < outputs && o < 2; ++o)
            f.BindOutput(o, kId, o);
        int input = 0;
        for (const Feed& feed : feeds)
            Attach(input++, feed);
    }
    void Attach(int input, const Feed& feed)
    {
        if (feed.mKind == Feed::None)
            return;
        const int id = 10 + input;
        f.Add(ct_post, kTestSourceType, id);
        f.Connect(ct_post, kId, input, ct_post, id);
        auto* source = f.Get<CTestSource>(ct_post, id);
        if (feed.mKind == Feed::Signal)
            source->SetSignal(feed.mSignal);
        else if (feed.mKind == Feed::Constant)
            source->SetConstant(feed.mValue);
        else
            source->SetSilent();
    }
    CModule* Module() { return f.Module(ct_post, kId); }
    OutFlags Flags(int output = 0)
    {
        CModule* m = Module();
        return {m->IsOutputSilent(output), m->IsOutputConstant(output), m->IsOutputAudioRate(output)};
    }
    /** Sends an event to the module under test at once. */
    bool Send(int type, float value, int intValue = 0)
    {
        return f.Apply(ModuleEvent(type, ct_post, kId, value, intValue));
    }
    EngineFixture f;
};

/** A wave without repeats in [-3.1, 5.4]. */
inline Channel TestWave(int n)
{
    Channel v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = 0.37f * static_cast<float>((i * 7) % 23) - 3.1f;
    return v;
}

/** The tuner's pitch scale written out: pitch 0 is 7 semitones above 440 Hz, one unit 64 semitones. */
inline double PitchToHz(double pitch)
{
    return 440.0 * std::pow(2.0, (64.0 * pitch + 7.0) / 12.0);
}

/** True when no sample is NaN. */
inline bool AllNumbers(const Channel& c)
{
    for (float x : c)
        if (std::isnan(x))
            return false;
    return true;
}

/** Event values that try a module's guards. */
inline std::vector<float> HostileValues()
{
    return {std::nanf(""), INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 1e-45f, 0.0f, -1.0f, 1e9f};
}

} // namespace qtest
