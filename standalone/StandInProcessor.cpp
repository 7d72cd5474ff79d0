// Temporary plug-in processor that stands in for the plug-in core until the core
// provides createPluginFilter: the same seven parameters (through the index-based
// operations), sixteen programs, state as XML chunks, stereo in and out, and a
// plain dry/wet crossfade with gain so that levels follow Mix and Volume.
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
constexpr int kNumParameters = 7;
constexpr int kNumPrograms = 16;
// Indices into kParameterNames, kDefaults and values: Mix sets the dry/wet balance and Volume the
// output gain in processBlock.
constexpr int kMix = 5;
constexpr int kVolume = 6;
constexpr int kVoices = 2;

// Fixed text fields, each counting the terminating zero.
constexpr int kNameField = 16;
constexpr int kTextField = 16;
constexpr int kProgramNameField = 24;

const char* const kParameterNames[kNumParameters] = {"Highpass", "Lowpass", "Voices", "Detune",
                                                     "Stereo",   "Mix",     "Volume"};
const float kDefaults[kNumParameters] = {0.0f, 1.0f, 0.0f, 0.15f, 0.5f, 0.5f, 0.8695f};

using Values = std::array<float, kNumParameters>;

struct Program
{
    juce::String name;
    Values values;
};

// Keeps the first field - 1 characters, which leaves room for the terminating zero: a 20-character
// name stays whole in kProgramNameField (24) but is cut to 15 characters in kTextField (16).
juce::String cut(const juce::String& text, int field)
{
    return text.substring(0, field - 1);
}

// Maps any float into [0, 1]: 1.7 gives 1, -0.2 gives 0, and NaN fails the first test and gives 0.
float clampNormalised(float v)
{
    if (!(v >= 0.0f)) // also catches NaN
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

class StandInProcessor final : public juce::AudioProcessor
{
public:
    // Every slot is named "Program 1" to "Program 16" and holds the defaults. Program 0 is then
    // loaded into the live values, matching current, which starts at 0.
    StandInProcessor()
        : AudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (int p = 0; p < kNumPrograms; ++p)
        {
            programs[(size_t)p].name = "Program " + juce::String(p + 1);
            for (int i = 0; i < kNumParameters; ++i)
                programs[(size_t)p].values[(size_t)i] = kDefaults[i];
        }
        apply(programs[0].values);
    }

    const juce::String getName() const override { return "Quorvane"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Mono or stereo is accepted on each side independently. processBlock reads input channel
    // numIns - 1 for any output above it.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override
    {
        const int ins = layout.getMainInputChannels();
        const int outs = layout.getMainOutputChannels();
        return ins >= 1 && ins <= 2 && outs >= 1 && outs <= 2;
    }

    void prepareToPlay(double sampleRate, int) override
    {
        // The wet path is the input averaged with itself 5 ms earlier.
        delayLength = juce::jmax(1, (int)std::lround(sampleRate * 0.005));
        // Both lines are refilled with zeros, so the first 5 ms of wet signal average the input
        // with silence. At 48000 Hz the line is 240 samples long, and jmax keeps it at one sample
        // or more at very low rates.
        for (auto& line : delay)
            line.assign((size_t)delayLength, 0.0f);
        delayPos = 0;
    }

    void releaseResources() override {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // A program change switches programs here on the audio thread, taking bankLock. The number
        // wraps modulo 16, so 17 selects index 1. All MIDI is then cleared, because the processor
        // produces none.
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isProgramChange())
                selectProgram(message.getProgramChangeNumber() % kNumPrograms);
        }
        midi.clear();
        const int numIns = getTotalNumInputChannels();
        const int numOuts = getTotalNumOutputChannels();
        const int n = buffer.getNumSamples();
        // Before prepareToPlay, delayLength is 0 and the buffer passes through unchanged.
        if (delayLength == 0 || numIns == 0)
            return;

        const float mix = values[kMix].load();
        const float v = values[kVolume].load();
        // Cubic curve from 0.01 at Volume 0 to 2.0 at Volume 1. For example, the default 0.8695
        // gives 0.01 + 1.99 × 0.657 ≈ 1.32. Mix and gain are read once per block, so changes take
        // effect at block boundaries.
        const float gain = 0.01f + 1.99f * v * v * v;

        // Highest channel first: a mono input feeds both outputs before channel 0 is overwritten.
        int pos = delayPos;
        for (int ch = juce::jmin(2, numOuts) - 1; ch >= 0; --ch)
        {
            const float* in = buffer.getReadPointer(juce::jmin(ch, numIns - 1));
            float* out = buffer.getWritePointer(ch);
            auto& line = delay[(size_t)ch];
            // Each channel restarts from the same delayPos, so both lines stay in step. The pos
            // left after the last channel is where the next block starts.
            pos = delayPos;
            for (int i = 0; i < n; ++i)
            {
                const float dry = in[i];
                // The old sample is read before this one overwrites it, so wet is the mean of now
                // and delayLength samples ago.
                const float wet = 0.5f * (dry + line[(size_t)pos]);
                line[(size_t)pos] = dry;
                if (++pos == delayLength)
                    pos = 0;
                // Mix 0 gives dry only and 1 wet only. With mix 0.5, dry 1 and a zero delayed
                // sample, wet is 0.5 and the output is gain × 0.75.
                out[i] = gain * ((1.0f - mix) * dry + mix * wet);
            }
        }
        delayPos = pos;
        // Any channels beyond two are silenced.
        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            buffer.clear(ch, 0, n);
    }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

    int getNumParameters() override { return kNumParameters; }

    const juce::String getParameterName(int index) override
    {
        return isParameter(index) ? cut(kParameterNames[index], kNameField) : juce::String();
    }

    float getParameter(int index) override
    {
        return isParameter(index) ? values[(size_t)index].load() : 0.0f;
    }

    void setParameter(int index, float value) override
    {
        if (isParameter(index))
            values[(size_t)index].store(clampNormalised(value));
    }

    const juce::String getParameterText(int index) override
    {
        if (!isParameter(index))
            return {};
        const float v = values[(size_t)index].load();
        juce::String text;
        // Voices steps in fifths to 4, 8, 12, 16 or 20 voices. For example, v = 0.45 gives
        // (int)2.25 = 2, which shows "12 Voices", and v = 1 gives 5, clamped to 4, which shows "20
        // Voices". Volume reads from -40 dB at 0 to +6 dB at 1, so 0.5 shows "-17.00dB". Every
        // other parameter shows as a percentage, so 0.15 shows "15.00%".
        if (index == kVoices)
            text = juce::String(4 * (1 + juce::jmin((int)(5.0f * v), 4))) + " Voices";
        else if (index == kVolume)
            text = juce::String(-40.0f + 46.0f * v, 2) + "dB";
        else
            text = juce::String(100.0f * v, 2) + "%";
        return cut(text, kTextField);
    }

    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    int getNumPrograms() override { return kNumPrograms; }
    int getCurrentProgram() override { return current; }

    // Indices outside 0..15 are ignored.
    void setCurrentProgram(int index) override
    {
        if (index >= 0 && index < kNumPrograms)
            selectProgram(index);
    }

    const juce::String getProgramName(int index) override
    {
        const juce::ScopedLock lock(bankLock);
        return index >= 0 && index < kNumPrograms ? programs[(size_t)index].name : juce::String();
    }

    void changeProgramName(int index, const juce::String& name) override
    {
        const juce::ScopedLock lock(bankLock);
        if (index >= 0 && index < kNumPrograms)
            programs[(size_t)index].name = cut(name, kProgramNameField);
    }

    // The live values are written back into the current slot first, so the saved bank holds
    // changes made since the last program switch. One Program child per slot follows, in slot
    // order.
    void getStateInformation(juce::MemoryBlock& dest) override
    {
        const juce::ScopedLock lock(bankLock);
        programs[(size_t)current.load()].values = snapshot();
        juce::XmlElement bank("Bank");
        bank.setAttribute("Version", 1);
        bank.setAttribute("Application", "Quorvane");
        bank.setAttribute("CurrentProgram", current.load());
        for (const auto& p : programs)
            bank.addChildElement(programElement(p.name, p.values).release());
        copyXmlToBinary(bank, dest);
    }

    void setStateInformation(const void* data, int size) override
    {
        const auto xml = getXmlFromBinary(data, size);
        if (xml == nullptr || !xml->hasTagName("Bank") ||
            xml->getStringAttribute("Application") != "Quorvane")
            return;
        // Parsing works on a copy: a Program child from another application, or a seventeenth one,
        // returns with the bank unchanged. With fewer than 16 children, the remaining slots keep
        // their present programs.
        std::array<Program, kNumPrograms> loaded = programs;
        int slot = 0;
        for (auto* e : xml->getChildWithTagNameIterator("Program"))
        {
            if (slot == kNumPrograms || !readProgram(*e, loaded[(size_t)slot]))
                return;
            ++slot;
        }
        const int wanted = xml->getIntAttribute("CurrentProgram", 0);
        const juce::ScopedLock lock(bankLock);
        programs = loaded;
        // A CurrentProgram outside 0..15 falls back to 0.
        current = wanted >= 0 && wanted < kNumPrograms ? wanted : 0;
        apply(programs[(size_t)current.load()].values);
    }

    void getCurrentProgramStateInformation(juce::MemoryBlock& dest) override
    {
        const juce::ScopedLock lock(bankLock);
        // The live values are saved, not the slot's stored ones, under the current program's name.
        copyXmlToBinary(*programElement(programs[(size_t)current.load()].name, snapshot()), dest);
    }

    void setCurrentProgramStateInformation(const void* data, int size) override
    {
        const auto xml = getXmlFromBinary(data, size);
        const juce::ScopedLock lock(bankLock);
        // Parameters missing from the chunk take their defaults (see readProgram), not the current
        // values.
        Program loaded = programs[(size_t)current.load()];
        if (xml == nullptr || !readProgram(*xml, loaded))
            return;
        programs[(size_t)current.load()] = loaded;
        apply(loaded.values);
    }

private:
    static bool isParameter(int index) { return index >= 0 && index < kNumParameters; }

    // Callers pass 0..15: setCurrentProgram checks the range and processBlock wraps it.
    void selectProgram(int index)
    {
        const juce::ScopedLock lock(bankLock);
        current = index;
        apply(programs[(size_t)index].values);
    }

    Values snapshot() const
    {
        Values v;
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = values[i].load();
        return v;
    }

    void apply(const Values& v)
    {
        for (size_t i = 0; i < v.size(); ++i)
            values[i].store(v[i]);
    }

    static std::unique_ptr<juce::XmlElement> programElement(const juce::String& name, const Values& v)
    {
        auto program = std::make_unique<juce::XmlElement>("Program");
        program->setAttribute("Version", 1);
        program->setAttribute("Application", "Quorvane");
        program->setAttribute("Name", name);
        auto* parameters = program->createNewChildElement("Parameters");
        for (int i = 0; i < kNumParameters; ++i)
            parameters->setAttribute(kParameterNames[i], (double)v[(size_t)i]);
        return program;
    }

    // When the tag and application match, sets the name and all seven values, using the default
    // for a missing Parameters child or attribute and clamping values into [0, 1]. Otherwise into
    // is left unchanged.
    static bool readProgram(const juce::XmlElement& e, Program& into)
    {
        if (!e.hasTagName("Program") || e.getStringAttribute("Application") != "Quorvane")
            return false;
        into.name = cut(e.getStringAttribute("Name"), kProgramNameField);
        const auto* parameters = e.getChildByName("Parameters");
        for (int i = 0; i < kNumParameters; ++i)
            into.values[(size_t)i] =
                parameters != nullptr && parameters->hasAttribute(kParameterNames[i])
                    ? clampNormalised((float)parameters->getDoubleAttribute(kParameterNames[i]))
                    : kDefaults[i];
        return true;
    }

    // Live parameter values, atomic so that host threads and the audio thread read and write them
    // without bankLock. programs hold copies that are only moved in or out by program selection
    // and the state calls.
    std::array<std::atomic<float>, kNumParameters> values{};
    // Guards programs and program switches. The audio thread also takes it when a MIDI program
    // change arrives.
    juce::CriticalSection bankLock;
    std::array<Program, kNumPrograms> programs;
    std::atomic<int> current{0};

    // One delay line per output channel, sized in prepareToPlay. delayPos is the write index that
    // both lines share.
    std::array<std::vector<float>, 2> delay;
    int delayLength = 0;
    int delayPos = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandInProcessor)
};
} // namespace

// Returns a new processor that the caller owns and deletes.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StandInProcessor();
}
