// A minimal VST 2 host: loads the built plug-in file with dlopen and checks, through
// the dispatcher and the effect record only, what every host sees of the plug-in.
// Usage: vst_probe <path to Quorvane.so> [gtest options]
#include <aeffectx.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* gPluginPath = nullptr;

constexpr int kNumParameters = 7;
constexpr int kNumPrograms = 16;
constexpr int kMix = 5;
constexpr int kVolume = 6;
constexpr float kUnityVolume = 0.7923688f; // gain 1.0
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;

using EntryPoint = AEffect* (*)(audioMasterCallback);

VstTimeInfo gTimeInfo{};

VstIntPtr hostCallback(AEffect*, int opcode, int, VstIntPtr, void* const, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetSampleRate:
            return (VstIntPtr)kSampleRate;
        case audioMasterGetBlockSize:
            return kBlock;
        case audioMasterGetTime:
            gTimeInfo.sampleRate = kSampleRate;
            gTimeInfo.tempo = 120.0;
            gTimeInfo.timeSigNumerator = 4;
            gTimeInfo.timeSigDenominator = 4;
            gTimeInfo.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;
            return (VstIntPtr)&gTimeInfo;
        default:
            return 0;
    }
}

// The library stays loaded for the whole run, as in a host that scanned it.
void* library()
{
    static void* handle = []
    {
        void* h = dlopen(gPluginPath, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr)
            ADD_FAILURE() << "dlopen failed: " << dlerror();
        return h;
    }();
    return handle;
}

// One opened instance of the effect, closed when it goes out of scope.
class Instance
{
public:
    explicit Instance(const char* entry = "VSTPluginMain")
    {
        void* h = library();
        auto fn = h != nullptr ? (EntryPoint)dlsym(h, entry) : nullptr;
        if (fn != nullptr)
            effect = fn(hostCallback);
        if (effect != nullptr)
            call(effOpen);
    }
    ~Instance()
    {
        if (effect != nullptr)
        {
            call(effMainsChanged, 0, 0);
            call(effClose);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    VstIntPtr call(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // Reads a text answer into a buffer filled with a marker, so that writes past
    // the field a host reserves can be seen.
    std::string text(int opcode, int index, size_t field, VstIntPtr* result = nullptr)
    {
        char buffer[256];
        std::memset(buffer, 0x55, sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        const VstIntPtr r = call(opcode, index, 0, buffer);
        if (result != nullptr)
            *result = r;
        for (size_t i = field; i < sizeof buffer - 1; ++i)
            if (buffer[i] != 0x55)
            {
                ADD_FAILURE() << "opcode " << opcode << " index " << index << " wrote past " << field
                              << " bytes";
                break;
            }
        return std::string(buffer, strnlen(buffer, field));
    }

    std::vector<char> chunk(bool currentProgramOnly)
    {
        void* data = nullptr;
        const VstIntPtr size = call(effGetChunk, currentProgramOnly ? 1 : 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return {};
        return std::vector<char>((const char*)data, (const char*)data + size);
    }

    void setChunk(bool currentProgramOnly, std::vector<char>& data)
    {
        call(effSetChunk, currentProgramOnly ? 1 : 0, (VstIntPtr)data.size(), data.data());
    }

    float get(int index) { return effect->getParameter(effect, index); }
    void set(int index, float v) { effect->setParameter(effect, index, v); }

    void start()
    {
        call(effSetSampleRate, 0, 0, nullptr, (float)kSampleRate);
        call(effSetBlockSize, 0, kBlock);
        call(effMainsChanged, 0, 1);
    }

    // Runs a stereo sine through processReplacing for the given time and answers
    // the RMS of both outputs over the last block.
    double processSine(double seconds, double amplitude = 0.5, double hz = 440.0)
    {
        std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        const int blocks = (int)std::ceil(seconds * kSampleRate / kBlock);
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = (double)(phase++) / kSampleRate;
                inL[(size_t)i] = inR[(size_t)i] = (float)(amplitude * std::sin(2.0 * M_PI * hz * t));
            }
            effect->processReplacing(effect, ins, outs, kBlock);
            if (b == blocks - 1)
                for (int i = 0; i < kBlock; ++i)
                    sum +=
                        (double)outL[(size_t)i] * outL[(size_t)i] + (double)outR[(size_t)i] * outR[(size_t)i];
        }
        return std::sqrt(sum / (2.0 * kBlock));
    }

    void sendMidi(unsigned char status, unsigned char data1, unsigned char data2)
    {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.midiData[0] = (unsigned char)status;
        midi.midiData[1] = data1;
        midi.midiData[2] = data2;
        std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*));
        auto* events = (VstEvents*)storage.data();
        events->numEvents = 1;
        events->events[0] = (VstEvent*)&midi;
        call(effProcessEvents, 0, 0, events);
    }

    AEffect* effect = nullptr;
    long phase = 0;
};

double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

TEST(VstProbe, ExportsBothEntryPointsAndEachMakesAnEffect)
{
    ASSERT_NE(library(), nullptr);
    for (const char* entry : {"VSTPluginMain", "main"})
    {
        SCOPED_TRACE(entry);
        ASSERT_NE(dlsym(library(), entry), nullptr);
        Instance plugin(entry);
        ASSERT_NE(plugin.effect, nullptr);
        EXPECT_EQ(plugin.effect->magic, kEffectMagic);
    }
}

TEST(VstProbe, AnnouncesTheProductsCharacteristics)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    AEffect& e = *plugin.effect;

    EXPECT_EQ(plugin.text(effGetEffectName, 0, 32), "Quorvane");
    EXPECT_EQ(plugin.text(effGetProductString, 0, 64), "Quorvane");
    EXPECT_EQ(plugin.text(effGetVendorString, 0, 64), "Tralvek");
    EXPECT_EQ(e.uniqueID, CCONST('T', 'q', 'z', 'b'));
    EXPECT_EQ(e.version, 0x10302);
    EXPECT_EQ(plugin.call(effGetVendorVersion), 0x10302);

    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.numParams, kNumParameters);
    EXPECT_EQ(e.numPrograms, kNumPrograms);
    EXPECT_EQ(plugin.call(effGetPlugCategory), kPlugCategEffect);

    EXPECT_TRUE(e.flags & effFlagsProgramChunks);
    EXPECT_TRUE(e.flags & effFlagsCanReplacing);
    EXPECT_FALSE(e.flags & effFlagsIsSynth);
    EXPECT_FALSE(e.flags & effFlagsHasEditor) << "no editor is built yet";
}

TEST(VstProbe, AnswersWhatItCanDo)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    const struct
    {
        const char* what;
        bool yes;
    } cases[] = {
        {"receiveVstMidiEvent", true}, {"receiveVstEvents", true}, {"receiveVstTimeInfo", true},
        {"sendVstMidiEvent", false},   {"sendVstEvents", false},
    };
    for (const auto& c : cases)
    {
        char what[64];
        std::snprintf(what, sizeof what, "%s", c.what);
        const VstIntPtr answer = plugin.call(effCanDo, 0, 0, what);
        if (c.yes)
            EXPECT_EQ(answer, 1) << c.what;
        else
            EXPECT_LE(answer, 0) << c.what;
    }
}

TEST(VstProbe, ParameterNamesAndTextsFitTheirFields)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    const char* names[kNumParameters] = {"Highpass", "Lowpass", "Voices", "Detune",
                                         "Stereo",   "Mix",     "Volume"};
    for (int i = 0; i < kNumParameters; ++i)
    {
        EXPECT_EQ(plugin.text(effGetParamName, i, 16), names[i]);
        for (float v : {0.0f, 0.5f, 1.0f})
        {
            plugin.set(i, v);
            EXPECT_NEAR(plugin.get(i), v, 1e-6f) << names[i];
            const std::string text = plugin.text(effGetParamDisplay, i, 24);
            EXPECT_FALSE(text.empty()) << names[i] << " at " << v;
        }
    }
    // The text follows the value.
    plugin.set(kVolume, 0.0f);
    const std::string quiet = plugin.text(effGetParamDisplay, kVolume, 24);
    plugin.set(kVolume, 1.0f);
    EXPECT_NE(plugin.text(effGetParamDisplay, kVolume, 24), quiet);
}

TEST(VstProbe, ProgramsHaveNamesAndCanBeSelectedAndRenamed)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    std::vector<std::string> names;
    for (int p = 0; p < kNumPrograms; ++p)
    {
        VstIntPtr result = 0;
        names.push_back(plugin.text(effGetProgramNameIndexed, p, 24, &result));
        EXPECT_EQ(result, 1) << "program " << p;
    }
    VstIntPtr result = 0;
    plugin.text(effGetProgramNameIndexed, kNumPrograms, 24, &result);
    EXPECT_EQ(result, 0);

    plugin.call(effSetProgram, 0, 3);
    EXPECT_EQ(plugin.call(effGetProgram), 3);
    EXPECT_EQ(plugin.text(effGetProgramName, 0, 24), names[3]);

    // A long name is cut to the program name field.
    char longName[] = "An unusually long program name for a host";
    plugin.call(effSetProgramName, 0, 0, longName);
    const std::string stored = plugin.text(effGetProgramName, 0, 24);
    EXPECT_FALSE(stored.empty());
    EXPECT_LE(stored.size(), 23u);
    EXPECT_EQ(std::string(longName).compare(0, stored.size(), stored), 0) << stored;
    EXPECT_EQ(plugin.text(effGetProgramNameIndexed, 3, 24), stored);
}

TEST(VstProbe, ChunksRestoreParametersAndPrograms)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.call(effSetProgram, 0, 5);
    plugin.set(kMix, 0.25f);
    plugin.set(kVolume, 0.625f);
    const std::string programName = plugin.text(effGetProgramName, 0, 24);

    for (bool currentOnly : {false, true})
    {
        SCOPED_TRACE(currentOnly ? "current program chunk" : "bank chunk");
        std::vector<char> saved = plugin.chunk(currentOnly);
        ASSERT_GE(saved.size(), 8u);
        EXPECT_EQ(std::string(saved.data(), 4), "VC2!");

        plugin.set(kMix, 0.75f);
        plugin.set(kVolume, 0.125f);
        plugin.setChunk(currentOnly, saved);
        EXPECT_NEAR(plugin.get(kMix), 0.25f, 1e-6f);
        EXPECT_NEAR(plugin.get(kVolume), 0.625f, 1e-6f);
        EXPECT_EQ(plugin.call(effGetProgram), 5);
    }

    // A second instance restored from the bank chunk matches the first.
    std::vector<char> bank = plugin.chunk(false);
    Instance other;
    ASSERT_NE(other.effect, nullptr);
    other.setChunk(false, bank);
    EXPECT_EQ(other.call(effGetProgram), 5);
    EXPECT_EQ(other.text(effGetProgramName, 0, 24), programName);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_NEAR(other.get(i), plugin.get(i), 1e-6f) << "parameter " << i;
}

TEST(VstProbe, ProcessesAudioWithMixAndVolume)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    const double input = 0.5 / std::sqrt(2.0);

    // Mix 0 is the dry signal; unity Volume leaves its level alone.
    plugin.set(kMix, 0.0f);
    plugin.set(kVolume, kUnityVolume);
    EXPECT_NEAR(dB(plugin.processSine(0.5) / input), 0.0, 0.5);

    // Volume 0 is 40 dB down.
    plugin.set(kVolume, 0.0f);
    EXPECT_NEAR(dB(plugin.processSine(0.5) / input), -40.0, 1.0);

    // The wet signal is there and finite.
    plugin.set(kVolume, kUnityVolume);
    plugin.set(kMix, 1.0f);
    const double wet = plugin.processSine(0.5);
    EXPECT_TRUE(std::isfinite(wet));
    EXPECT_GT(wet, input * 0.01);
}

TEST(VstProbe, MidiProgramChangeSelectsAProgramModuloTheBank)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    plugin.sendMidi(0xC0, kNumPrograms + 4, 0);
    plugin.processSine(kBlock / kSampleRate);
    EXPECT_EQ(plugin.call(effGetProgram), 4);
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vst_probe <plug-in file> [gtest options]\n");
        return 2;
    }
    gPluginPath = argv[1];
    return RUN_ALL_TESTS();
}
