// The product as a host sees it: a core from createPluginFilter with the real effect and engine.
#include "core_support_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The plugin's factory entry point; each Product calls it as a host would, so these tests run the
// real core, effect and engine together.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// kRate and kBlock feed both setPlayConfigDetails and prepareToPlay, and the impulse test converts
// milliseconds to samples with kRate.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr float kUnityVolume = 0.7923688f; // 0.01 + 1.99 v^3 = 1

// A host-side wrapper around one processor. home and messages are declared before processor, so
// they are built before the constructor creates the processor and are destroyed after it.
struct Product
{
    Product(int inputs, int outputs)
    {
        processor.reset(createPluginFilter());
        // dynamic_cast leaves core null if the factory object is not a CVLTCore, so every test
        // asserts core before using it. Set and Process go through processor and do not need core.
        core = dynamic_cast<CVLTCore*>(processor.get());
        // These channel counts are the host's layout. MonoInputFeedsBothSides relies on a single
        // input being reported here.
        processor->setPlayConfigDetails(inputs, outputs, kRate, kBlock);
        processor->prepareToPlay(kRate, kBlock);
    }
    // Sets a parameter by index with a normalised value through the deprecated
    // AudioProcessor::setParameter; the macros silence only that deprecation warning.
    void Set(int index, float value)
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
        processor->setParameter(index, value);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
    // Each block gets an empty MIDI buffer, so only audio and parameters drive the output.
    void Process(juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    TemporaryHome home;
    MessageRecorder messages;
    std::unique_ptr<juce::AudioProcessor> processor;
    CVLTCore* core = nullptr;
};

// Fills every channel with uniform values in [-1, 1). The seeded Random makes each run repeat the
// same samples.
void Noise(juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
}
} // namespace

// Parameter 5 at 0 is the dry end of the mix, since 1 is wet only. SkipSmoothing puts the gain at
// its target from the first sample; otherwise a ramp would break the 2e-6 tolerance.
TEST(CoreEndToEnd, DryMixAtUnityVolumePassesTheInputThrough)
{
    Product p(2, 2);
    ASSERT_NE(p.core, nullptr);
    p.Set(5, 0.0f);
    p.Set(6, kUnityVolume);
    p.core->GetEngine().SkipSmoothing();
    // Checks the constant against the volume curve: 0.7923688^3 is about 0.49749, times 1.99 gives
    // 0.99, plus 0.01 gives 1.0.
    const double gain = 0.01 + 1.99 * std::pow(static_cast<double>(kUnityVolume), 3.0);
    ASSERT_NEAR(gain, 1.0, 1e-6);

    juce::Random random(7);
    // Eight blocks show that the pass-through holds across block boundaries, not only in the first
    // block.
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> buffer(2, kBlock), input(2, kBlock);
        Noise(buffer, random);
        input.makeCopyOf(buffer);
        p.Process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_NEAR(buffer.getSample(ch, i), input.getSample(ch, i), 2e-6)
                    << "block " << block << " channel " << ch << " sample " << i;
    }
}

TEST(CoreEndToEnd, MonoInputFeedsBothSides)
{
    // One input, two outputs. The buffer still has two channels, and channel 1 holds unrelated
    // noise, so both outputs must copy input channel 0 and ignore channel 1.
    Product p(1, 2);
    ASSERT_NE(p.core, nullptr);
    EXPECT_EQ(p.core->GetHostInputCount(), 1);
    p.Set(5, 0.0f);
    p.Set(6, kUnityVolume);
    p.core->GetEngine().SkipSmoothing();

    juce::Random random(11);
    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer(2, kBlock), input(2, kBlock);
        Noise(buffer, random); // channel 1 holds what a careless host leaves there
        input.makeCopyOf(buffer);
        p.Process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_NEAR(buffer.getSample(ch, i), input.getSample(0, i), 2e-6)
                    << "block " << block << " channel " << ch << " sample " << i;
    }
}

// An impulse at sample 0 is sent through the wet path only. The first sample above 10% of the peak
// must fall within the computed delay, plus or minus the detune swing and 1.5 samples.
TEST(CoreEndToEnd, AnImpulseArrivesWhereTheShortestLeftVoicePutsIt)
{
    Product p(2, 2);
    ASSERT_NE(p.core, nullptr);
    p.Set(2, 0.0f); // 4 voices
    p.Set(3, 0.0f); // Detune 0.15: voice 2 swings by 0.32 x 0.15 ms
    p.Set(5, 1.0f); // wet only
    p.Set(6, kUnityVolume);
    p.core->GetEngine().SkipSmoothing();

    constexpr int kBlocks = 10;
    std::vector<float> left;
    for (int block = 0; block < kBlocks; ++block)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        buffer.clear();
        if (block == 0)
            buffer.setSample(0, 0, 1.0f);
        p.Process(buffer);
        for (int i = 0; i < kBlock; ++i)
            left.push_back(buffer.getSample(0, i));
    }
    // Voice 2 (the left voice with the shortest line): 3 x 2.33692598 + 7 ms.
    const double delay = (3.0 * 2.33692598 + 7.0) * kRate / 1000.0;
    // delay = (7.0108 + 7) x 48 = 672.52 samples and swing = 0.048 ms x 48 = 2.304 samples, so the
    // window is about 668.7 to 676.3. Ten blocks give 2560 samples, well past it.
    const double swing = 0.32 * 0.15 * kRate / 1000.0;
    ASSERT_NEAR(delay, 672.5, 0.1);
    ASSERT_NEAR(swing, 2.3, 0.01);

    // first starts at left.size() as a "not found" marker; the search loop stops once it changes.
    size_t first = left.size();
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    // The peak must be well above zero, so the 10% threshold measures a real echo rather than
    // silence.
    ASSERT_GT(peak, 0.05f);
    for (size_t i = 0; i < left.size() && first == left.size(); ++i)
        if (std::fabs(left[i]) > 0.1f * peak)
            first = i;
    EXPECT_GE(static_cast<double>(first), delay - swing - 1.5);
    EXPECT_LE(static_cast<double>(first), delay + swing + 1.5);
}

TEST(CoreEndToEnd, BufferChannelsBeyondTheHostsOutputsAreLeftAlone)
{
    // Channels 2 and 3 of the buffer are no output of this two-output host: not the core's to touch.
    Product p(2, 2);
    ASSERT_NE(p.core, nullptr);
    juce::AudioBuffer<float> buffer(4, kBlock);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.7f, kBlock);
    p.Process(buffer);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), 0.7f) << "channel " << ch;
    // Channel 0 still carries signal, which shows that the core processed the host's channels
    // while leaving channels 2 and 3 exactly at 0.7.
    EXPECT_GT(buffer.getMagnitude(0, 0, kBlock), 0.0f);
    EXPECT_TRUE(p.messages.messages.empty());
}
