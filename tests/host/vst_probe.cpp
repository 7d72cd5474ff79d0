// A minimal VST 2 host: loads the built plug-in file with dlopen and checks, through
// the dispatcher and the effect record only, what every host sees of the plug-in.
// Usage: vst_probe <path to Quorvane.so> [gtest options]
#include "support/engine/allocation_counter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

extern char** environ;

// After gtest: Xlib defines macros (None, Bool, Status) that gtest uses as names.
#include <X11/Xlib.h>

namespace
{
// The VST 2.4 binary interface as hosts speak it, written down from its published definition: the
// probe never uses the header the plug-in is compiled against, so that a number missing or wrong
// there shows here.
namespace vst
{
struct Effect;
using Dispatcher = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using HostCallback = Dispatcher;
using Process = void (*)(Effect*, float** inputs, float** outputs, int32_t frames);

struct Effect
{
    int32_t magic;
    Dispatcher dispatcher;
    Process process;
    void (*setParameter)(Effect*, int32_t index, float value);
    float (*getParameter)(Effect*, int32_t index);
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    Process processReplacing;
    void (*processDoubleReplacing)(Effect*, double** inputs, double** outputs, int32_t frames);
    char future[56];
};
static_assert(offsetof(Effect, flags) == 56 && offsetof(Effect, uniqueID) == 112 &&
              offsetof(Effect, processReplacing) == 120 && sizeof(Effect) == 192);

struct Rect
{
    int16_t top, left, bottom, right;
};

struct MidiEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    uint8_t midiData[4];
    int8_t detune;
    uint8_t noteOffVelocity;
    uint8_t reserved1;
    uint8_t reserved2;
};
static_assert(offsetof(MidiEvent, midiData) == 24 && sizeof(MidiEvent) == 32);

struct SysExEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t reserved1;
    char* dump;
    intptr_t reserved2;
};
static_assert(offsetof(SysExEvent, dump) == 32 && sizeof(SysExEvent) == 48);

/** An events block with room for n events. */
template <int n>
struct Events
{
    int32_t numEvents;
    intptr_t reserved;
    void* events[n];
};
static_assert(offsetof(Events<2>, events) == 16);

struct TimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(offsetof(TimeInfo, flags) == 84);

constexpr int32_t kMagic = 0x56737450; // 'VstP'
constexpr int32_t kCategoryEffect = 1;
constexpr int32_t kMidiType = 1;
constexpr int32_t kSysExType = 6;

/** The host's operations on the plug-in. */
namespace op
{
constexpr int32_t Open = 0, Close = 1, SetProgram = 2, GetProgram = 3, SetProgramName = 4, GetProgramName = 5,
                  GetParamDisplay = 7, GetParamName = 8, SetSampleRate = 10, SetBlockSize = 11,
                  MainsChanged = 12, EditGetRect = 13, EditOpen = 14, EditClose = 15, EditIdle = 19,
                  GetChunk = 23, SetChunk = 24, ProcessEvents = 25, GetProgramNameIndexed = 29,
                  GetPlugCategory = 35, SetBypass = 44, GetEffectName = 45, GetVendorString = 47,
                  GetProductString = 48, GetVendorVersion = 49, CanDo = 51, GetTailSize = 52,
                  KeysRequired = 57, GetNumMidiInputChannels = 78, GetNumMidiOutputChannels = 79;
}

/** The plug-in's calls to the host. */
namespace host
{
constexpr int32_t Automate = 0, Version = 1, WantMidi = 6, GetTime = 7, IOChanged = 13, GetSampleRate = 16,
                  GetBlockSize = 17, UpdateDisplay = 42, GetInputSpeakerArrangement = 49;
}

/** Bits of Effect::flags. */
namespace flag
{
constexpr int32_t HasEditor = 1 << 0, CanReplacing = 1 << 4, ProgramChunks = 1 << 5, IsSynth = 1 << 8,
                  NoSoundInStop = 1 << 9;
}

/** Bits of TimeInfo::flags. */
namespace timeflag
{
constexpr int32_t PpqPosValid = 1 << 9, TempoValid = 1 << 10, TimeSigValid = 1 << 13;
}

constexpr int32_t FourCharacters(char a, char b, char c, char d)
{
    return (int32_t)(((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) | ((uint32_t)(uint8_t)c << 8) |
                     (uint32_t)(uint8_t)d);
}
} // namespace vst

const char* gPluginPath = nullptr;
const char* gProbePath = nullptr;

constexpr int kNumParameters = 7;
constexpr int kNumPrograms = 16;
constexpr int kMix = 5;
constexpr int kVolume = 6;
constexpr float kUnityVolume = 0.7923688f; // gain 1.0
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;

using EntryPoint = vst::Effect* (*)(vst::HostCallback);

vst::TimeInfo gTimeInfo{};

/** What the plug-in called the host with: a count per operation the interface defines, and one for
    any other number. The plug-in may call from its own threads. */
struct HostCalls
{
    static constexpr int kKnown = vst::host::GetInputSpeakerArrangement + 1;

    void Clear()
    {
        for (auto& c : counts)
            c = 0;
        unknown = 0;
        lastUnknown = 0;
        automated = 0;
    }
    int Count(int32_t opcode) const { return counts[opcode].load(); }

    std::atomic<int> counts[kKnown] = {};
    std::atomic<int> unknown{0};
    std::atomic<int32_t> lastUnknown{0};
    /** Values the plug-in sent for the Mix parameter, in order (at most 64). */
    std::atomic<int> automated{0};
    float mixValues[64] = {};
};
HostCalls gHostCalls;

intptr_t hostCallback(vst::Effect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
{
    if (opcode >= 0 && opcode < HostCalls::kKnown)
        ++gHostCalls.counts[opcode];
    else
    {
        ++gHostCalls.unknown;
        gHostCalls.lastUnknown = opcode;
    }
    switch (opcode)
    {
        case vst::host::Automate:
            if (index == kMix)
            {
                const int n = gHostCalls.automated.load();
                if (n < 64)
                {
                    gHostCalls.mixValues[n] = opt;
                    gHostCalls.automated = n + 1;
                }
            }
            return 0;
        case vst::host::Version:
            return 2400;
        case vst::host::GetSampleRate:
            return (intptr_t)kSampleRate;
        case vst::host::GetBlockSize:
            return kBlock;
        case vst::host::GetTime:
            gTimeInfo.sampleRate = kSampleRate;
            gTimeInfo.tempo = 120.0;
            gTimeInfo.timeSigNumerator = 4;
            gTimeInfo.timeSigDenominator = 4;
            gTimeInfo.flags = vst::timeflag::TempoValid | vst::timeflag::TimeSigValid | vst::timeflag::PpqPosValid;
            return (intptr_t)&gTimeInfo;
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

vst::MidiEvent Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames = 0)
{
    vst::MidiEvent midi{};
    midi.type = vst::kMidiType;
    midi.byteSize = sizeof midi;
    midi.deltaFrames = deltaFrames;
    midi.midiData[0] = status;
    midi.midiData[1] = data1;
    midi.midiData[2] = data2;
    return midi;
}

// One opened instance of the effect, closed when it goes out of scope.
class Instance
{
public:
    explicit Instance(const char* entry = "VSTPluginMain", vst::HostCallback host = hostCallback)
    {
        void* h = library();
        auto fn = h != nullptr ? (EntryPoint)dlsym(h, entry) : nullptr;
        if (fn != nullptr)
            effect = fn(host);
        if (effect != nullptr)
            call(vst::op::Open);
    }
    ~Instance()
    {
        if (effect != nullptr)
        {
            call(vst::op::MainsChanged, 0, 0);
            call(vst::op::Close);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    intptr_t call(int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // Reads a text answer into a buffer filled with a marker, so that writes past
    // the field a host reserves can be seen.
    std::string text(int opcode, int index, size_t field, intptr_t* result = nullptr)
    {
        char buffer[256];
        std::memset(buffer, 0x55, sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        const intptr_t r = call(opcode, index, 0, buffer);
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
        const intptr_t size = call(vst::op::GetChunk, currentProgramOnly ? 1 : 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return {};
        return std::vector<char>((const char*)data, (const char*)data + size);
    }

    void setChunk(bool currentProgramOnly, std::vector<char>& data)
    {
        call(vst::op::SetChunk, currentProgramOnly ? 1 : 0, (intptr_t)data.size(), data.data());
    }

    float get(int index) { return effect->getParameter(effect, index); }
    void set(int index, float v) { effect->setParameter(effect, index, v); }

    void start()
    {
        call(vst::op::SetSampleRate, 0, 0, nullptr, (float)kSampleRate);
        call(vst::op::SetBlockSize, 0, kBlock);
        call(vst::op::MainsChanged, 0, 1);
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
        vst::MidiEvent midi = Midi(status, data1, data2);
        vst::Events<1> events{};
        events.numEvents = 1;
        events.events[0] = &midi;
        call(vst::op::ProcessEvents, 0, 0, &events);
    }

    vst::Effect* effect = nullptr;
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
        EXPECT_EQ(plugin.effect->magic, vst::kMagic);
        // Both reach the plug-in's own entry, which answers the interface's numbers.
        plugin.start();
        EXPECT_GT(plugin.call(vst::op::GetTailSize), 0);
    }
}

TEST(VstProbe, AnnouncesTheProductsCharacteristics)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    vst::Effect& e = *plugin.effect;

    EXPECT_EQ(plugin.text(vst::op::GetEffectName, 0, 32), "Quorvane");
    EXPECT_EQ(plugin.text(vst::op::GetProductString, 0, 64), "Quorvane");
    EXPECT_EQ(plugin.text(vst::op::GetVendorString, 0, 64), "Tralvek");
    EXPECT_EQ(e.uniqueID, vst::FourCharacters('T', 'q', 'z', 'b'));
    EXPECT_EQ(e.version, 0x10302);
    EXPECT_EQ(plugin.call(vst::op::GetVendorVersion), 0x10302);

    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.numParams, kNumParameters);
    EXPECT_EQ(e.numPrograms, kNumPrograms);
    EXPECT_EQ(plugin.call(vst::op::GetPlugCategory), vst::kCategoryEffect);

    EXPECT_TRUE(e.flags & vst::flag::ProgramChunks);
    EXPECT_TRUE(e.flags & vst::flag::CanReplacing);
    EXPECT_FALSE(e.flags & vst::flag::IsSynth);
    EXPECT_TRUE(e.flags & vst::flag::HasEditor);
}

TEST(VstProbe, EditorIs505By200)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    vst::Rect* rect = nullptr;
    plugin.call(vst::op::EditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 505);
    EXPECT_EQ(rect->bottom - rect->top, 200);
}

// A host's window on a real X display (Xvfb in the tests): the plug-in puts its editor into it on
// vst::op::EditOpen, paints while the host idles it, and takes it away on vst::op::EditClose, twice over.
// The probe sets no X error handler of its own, as many hosts: Xlib's default one ends the process at
// the first X error. The display is a bare X server without a window manager (as on CI and headless
// render hosts), where the window-manager atoms JUCE's windows use do not exist until someone makes
// them.
TEST(VstProbe, OpensItsEditorInAHostWindowAndClosesItTwice)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (the ctest entry vst_probe_editor runs this under Xvfb)";
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 505, 200, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    auto children = [&]
    {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        XQueryTree(display, window, &root, &parent, &list, &count);
        if (list != nullptr)
            XFree(list);
        return count;
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_NE(plugin.call(vst::op::EditOpen, 0, 0, reinterpret_cast<void*>(window)), 0);
        for (int i = 0; i < 20; ++i)
        {
            plugin.call(vst::op::EditIdle);
            plugin.processSine(kBlock / kSampleRate);
            XSync(display, False);
            usleep(5000);
        }
        EXPECT_GE(children(), 1u) << "the editor's window sits in the host's";
        // QUORVANE_PROBE_SCREENSHOT=<file.png>: a picture of the display with the editor open.
        if (const char* shot = std::getenv("QUORVANE_PROBE_SCREENSHOT"); shot != nullptr && round == 0)
        {
            EXPECT_EQ(std::system(("import -window root '" + std::string(shot) + "'").c_str()), 0);
        }
        plugin.call(vst::op::EditClose);
        for (int i = 0; i < 5; ++i)
        {
            plugin.call(vst::op::EditIdle);
            XSync(display, False);
            usleep(2000);
        }
        EXPECT_EQ(children(), 0u) << "closing removes it";
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

// A program change made in the editor ("+" in its top bar, clicked through the X server) reaches the
// host as the interface's display and I/O updates, and the plug-in calls the host by no other number.
TEST(VstProbe, TheEditorsProgramChangeReachesTheHostAsDisplayAndIoUpdates)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (the ctest entry vst_probe_editor runs this under Xvfb)";
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    plugin.call(vst::op::SetProgram, 0, 3);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 505, 200, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    auto idle = [&]
    {
        plugin.call(vst::op::EditIdle);
        plugin.processSine(kBlock / kSampleRate);
        XSync(display, False);
        usleep(5000);
    };
    gHostCalls.Clear();
    ASSERT_NE(plugin.call(vst::op::EditOpen, 0, 0, reinterpret_cast<void*>(window)), 0);
    for (int i = 0; i < 20; ++i)
        idle();
    EXPECT_EQ(gHostCalls.Count(vst::host::UpdateDisplay), 0);

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 247, 12, &x, &y, &child);
    const std::string click =
        "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0) << click << " (package xdotool)";
    for (int i = 0; i < 400 && gHostCalls.Count(vst::host::UpdateDisplay) == 0; ++i)
        idle();
    EXPECT_EQ(plugin.call(vst::op::GetProgram), 4);
    EXPECT_GE(gHostCalls.Count(vst::host::UpdateDisplay), 1);
    EXPECT_GE(gHostCalls.Count(vst::host::IOChanged), 1);
    EXPECT_EQ(gHostCalls.unknown.load(), 0) << "last: " << gHostCalls.lastUnknown.load();

    plugin.call(vst::op::EditClose);
    for (int i = 0; i < 5; ++i)
        idle();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST(VstProbe, ReportsItsTailSoThatHostsKeepTheWetSignalAfterStop)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    // Hosts that honour "no sound in stop" cut everything after the input ends.
    EXPECT_FALSE(plugin.effect->flags & vst::flag::NoSoundInStop);
    plugin.start();
    const intptr_t tail = plugin.call(vst::op::GetTailSize);
    // The longest delay line alone holds about 115 ms.
    EXPECT_GE(tail, (intptr_t)(0.115 * kSampleRate));
    EXPECT_LE(tail, (intptr_t)(0.5 * kSampleRate));
}

TEST(VstProbe, ReportsItsTailInSamplesOfTheRateItRunsAt)
{
    // The rates the plug-in serves, 8 kHz to 768 kHz, written down here: any other that a host
    // announces runs at the nearest of them, and one that is none keeps the rate before it.
    const auto tailAt = [](float announced, float before) {
        Instance plugin;
        plugin.call(vst::op::SetSampleRate, 0, 0, nullptr, before);
        plugin.call(vst::op::SetSampleRate, 0, 0, nullptr, announced);
        plugin.call(vst::op::SetBlockSize, 0, kBlock);
        plugin.call(vst::op::MainsChanged, 0, 1);
        return plugin.call(vst::op::GetTailSize);
    };
    const double seconds = (double)tailAt(48000.0f, 48000.0f) / 48000.0;
    ASSERT_GT(seconds, 0.1);
    const struct
    {
        float announced, before;
        double served;
    } cases[] = {
        {1e30f, 48000.0f, 768000.0}, {std::numeric_limits<float>::infinity(), 48000.0f, 768000.0},
        {1.0f, 48000.0f, 8000.0},    {std::numeric_limits<float>::quiet_NaN(), 44100.0f, 44100.0},
        {0.0f, 96000.0f, 96000.0},   {-48000.0f, 96000.0f, 96000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.announced);
        EXPECT_NEAR((double)tailAt(c.announced, c.before), seconds * c.served, 0.01 * seconds * c.served);
    }
}

TEST(VstProbe, AnswersTheInterfacesNumbersForBypassKeysAndMidiChannels)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    const struct
    {
        int32_t opcode;
        intptr_t value;
        intptr_t answer;
    } cases[] = {
        {vst::op::SetBypass, 0, 1},                // taken
        {vst::op::KeysRequired, 0, 0},             // the editor wants no keyboard
        {vst::op::GetNumMidiInputChannels, 0, 16}, // receives MIDI
        {vst::op::GetNumMidiOutputChannels, 0, 0}, // sends none
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin.call(c.opcode, 0, c.value), c.answer) << "opcode " << c.opcode;

    // Bypassed, the input passes as it is; the wet signal 40 dB down comes back afterwards.
    const double input = 0.5 / std::sqrt(2.0);
    plugin.set(kMix, 1.0f);
    plugin.set(kVolume, 0.0f);
    EXPECT_EQ(plugin.call(vst::op::SetBypass, 0, 1), 1);
    EXPECT_NEAR(dB(plugin.processSine(0.2) / input), 0.0, 0.1);
    EXPECT_EQ(plugin.call(vst::op::SetBypass, 0, 0), 1);
    EXPECT_LT(dB(plugin.processSine(0.5) / input), -30.0);
}

TEST(VstProbe, AnEventsBlockKeepsItsOtherEventsAroundSysExWithoutData)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    plugin.call(vst::op::SetProgram, 0, 0);
    // Programs 3 and 6 of the factory bank have different Mix values: the host hears only the last
    // one's, so the program changes arrived in their order and the earlier gave way.
    vst::MidiEvent first = Midi(0xC0, 2, 0, 0);
    vst::MidiEvent second = Midi(0xC0, 5, 0, 100);
    vst::SysExEvent noData{};
    noData.type = vst::kSysExType;
    noData.byteSize = sizeof noData;
    vst::SysExEvent noBytes = noData;
    char bytes[] = {(char)0xF0, 0x7D, 0x01, (char)0xF7};
    noBytes.dump = bytes;
    vst::SysExEvent sized = noData; // a size, but nothing to read it from
    sized.dumpBytes = 4;
    vst::SysExEvent whole = noBytes; // an ordinary SysEx event
    whole.dumpBytes = 4;
    vst::Events<6> events{6, 0, {&noData, &first, &noBytes, &whole, &sized, &second}};

    gHostCalls.Clear();
    plugin.call(vst::op::ProcessEvents, 0, 0, &events);
    plugin.processSine(kBlock / kSampleRate);
    EXPECT_EQ(plugin.call(vst::op::GetProgram), 5);
    ASSERT_EQ(gHostCalls.automated.load(), 1);
    EXPECT_FLOAT_EQ(gHostCalls.mixValues[0], 0.242500067f);
    // Blocks of nothing but such events, and more events than one pass of the entry takes.
    events.numEvents = 1;
    plugin.call(vst::op::ProcessEvents, 0, 0, &events);
    std::vector<vst::MidiEvent> many(150, Midi(0xB0, 7, 0));
    many.back() = Midi(0xC0, 9, 0, 200);
    std::vector<char> storage(sizeof(vst::Events<2>) + (many.size() + 1) * sizeof(void*));
    auto* block = (vst::Events<2>*)storage.data();
    block->numEvents = (int32_t)many.size() + 1;
    block->events[0] = &noData;
    for (size_t i = 0; i < many.size(); ++i)
        block->events[i + 1] = &many[i];
    plugin.call(vst::op::ProcessEvents, 0, 0, block);
    plugin.processSine(kBlock / kSampleRate);
    EXPECT_EQ(plugin.call(vst::op::GetProgram), 9);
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
        const intptr_t answer = plugin.call(vst::op::CanDo, 0, 0, what);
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
        EXPECT_EQ(plugin.text(vst::op::GetParamName, i, 16), names[i]);
        for (float v : {0.0f, 0.5f, 1.0f})
        {
            plugin.set(i, v);
            EXPECT_NEAR(plugin.get(i), v, 1e-6f) << names[i];
            const std::string text = plugin.text(vst::op::GetParamDisplay, i, 24);
            EXPECT_FALSE(text.empty()) << names[i] << " at " << v;
        }
    }
    // The text follows the value.
    plugin.set(kVolume, 0.0f);
    const std::string quiet = plugin.text(vst::op::GetParamDisplay, kVolume, 24);
    plugin.set(kVolume, 1.0f);
    EXPECT_NE(plugin.text(vst::op::GetParamDisplay, kVolume, 24), quiet);
}

TEST(VstProbe, ProgramsHaveNamesAndCanBeSelectedAndRenamed)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    std::vector<std::string> names;
    for (int p = 0; p < kNumPrograms; ++p)
    {
        intptr_t result = 0;
        names.push_back(plugin.text(vst::op::GetProgramNameIndexed, p, 24, &result));
        EXPECT_EQ(result, 1) << "program " << p;
    }
    intptr_t result = 0;
    plugin.text(vst::op::GetProgramNameIndexed, kNumPrograms, 24, &result);
    EXPECT_EQ(result, 0);

    plugin.call(vst::op::SetProgram, 0, 3);
    EXPECT_EQ(plugin.call(vst::op::GetProgram), 3);
    EXPECT_EQ(plugin.text(vst::op::GetProgramName, 0, 24), names[3]);

    // A long name is cut to the program name field.
    char longName[] = "An unusually long program name for a host";
    plugin.call(vst::op::SetProgramName, 0, 0, longName);
    const std::string stored = plugin.text(vst::op::GetProgramName, 0, 24);
    EXPECT_FALSE(stored.empty());
    EXPECT_LE(stored.size(), 23u);
    EXPECT_EQ(std::string(longName).compare(0, stored.size(), stored), 0) << stored;
    EXPECT_EQ(plugin.text(vst::op::GetProgramNameIndexed, 3, 24), stored);
}

TEST(VstProbe, ChunksRestoreParametersAndPrograms)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.call(vst::op::SetProgram, 0, 5);
    plugin.set(kMix, 0.25f);
    plugin.set(kVolume, 0.625f);
    const std::string programName = plugin.text(vst::op::GetProgramName, 0, 24);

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
        EXPECT_EQ(plugin.call(vst::op::GetProgram), 5);
    }

    // A second instance restored from the bank chunk matches the first.
    std::vector<char> bank = plugin.chunk(false);
    Instance other;
    ASSERT_NE(other.effect, nullptr);
    other.setChunk(false, bank);
    EXPECT_EQ(other.call(vst::op::GetProgram), 5);
    EXPECT_EQ(other.text(vst::op::GetProgramName, 0, 24), programName);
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
    EXPECT_EQ(plugin.call(vst::op::GetProgram), 4);
}
/** An events block of any length, laid out as the interface's: the count, a reserved word, then the
    event pointers. */
class EventList
{
public:
    explicit EventList(std::vector<vst::MidiEvent> list)
        : midi(std::move(list)), words(2 + midi.size())
    {
        const auto count = (int32_t)midi.size();
        std::memcpy(words.data(), &count, sizeof count);
        for (size_t i = 0; i < midi.size(); ++i)
            words[2 + i] = (intptr_t)&midi[i];
    }
    void* block() { return words.data(); }

private:
    std::vector<vst::MidiEvent> midi;
    std::vector<intptr_t> words;
};

struct AudioThreadBlock
{
    long allocations = 0;
    long frees = 0;
    int automations = 0; ///< parameter changes the plug-in told the host of
    double seconds = 0.0;
};

/** Audio threads of a host, each new: every one stays alive until the end, so that none can have the
    id of one before it. */
class AudioThreads
{
public:
    ~AudioThreads()
    {
        finish = true;
        for (std::thread& t : threads)
            t.join();
    }

    /** Hands a block's events to the plug-in and processes the block, as a host's audio thread does,
        on a new thread, counting the heap use of that thread. */
    AudioThreadBlock Process(Instance& plugin, EventList& events)
    {
        std::vector<float> inL(kBlock, 0.25f), inR(kBlock, 0.25f), outL(kBlock), outR(kBlock);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        AudioThreadBlock result;
        std::atomic<bool> done{false};
        threads.emplace_back(
            [&]
            {
                const int automations = gHostCalls.Count(vst::host::Automate);
                const auto start = std::chrono::steady_clock::now();
                {
                    Armed armed;
                    plugin.call(vst::op::ProcessEvents, 0, 0, events.block());
                    plugin.effect->processReplacing(plugin.effect, ins, outs, kBlock);
                    result.allocations = Armed::Count();
                    result.frees = Armed::Frees();
                }
                result.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                result.automations = gHostCalls.Count(vst::host::Automate) - automations;
                done = true;
                while (!finish.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        while (!done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return result;
    }

private:
    std::vector<std::thread> threads;
    std::atomic<bool> finish{false};
};

// Hosts hand over as much MIDI as they like and may run each block on a thread of their own: however
// many program changes a block holds among its controllers, its audio thread neither allocates nor
// frees, and a block of thousands of them costs no more than one (only the last can be heard).
TEST(VstProbe, BlocksWithManyProgramChangesTouchNoHeapOnANewAudioThread)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    AudioThreads threads;
    const int counts[] = {1, 8, 12, 5000};
    for (size_t c = 0; c < std::size(counts); ++c)
    {
        const int changes = counts[c];
        const int lastProgram = 3 + (int)c;
        std::vector<vst::MidiEvent> midi;
        for (int i = 0; i < changes; ++i)
        {
            const int32_t delta = (int32_t)((long)i * (kBlock - 64) / changes);
            const int program = i == changes - 1 ? lastProgram : 1 + i % 2;
            midi.push_back(Midi(0xC0, (uint8_t)program, 0, delta));
            midi.push_back(Midi(0xB0, 7, (uint8_t)(i % 128), delta));
        }
        midi.push_back(Midi(0xB0, 74, 100, kBlock - 32));
        midi.push_back(Midi(0x90, 60, 100, kBlock - 16));
        EventList events(std::move(midi));

        const AudioThreadBlock block = threads.Process(plugin, events);
        EXPECT_EQ(block.allocations, 0) << changes << " program changes";
        EXPECT_EQ(block.frees, 0) << changes << " program changes";
        // One program sets each parameter at most once; every change applied would tell the host of
        // each again. The time bound only catches a cost per change (about 0.2 ms each).
        EXPECT_LE(block.automations, kNumParameters) << changes << " program changes";
        EXPECT_LT(block.seconds, 0.5) << changes << " program changes";
        EXPECT_EQ(plugin.call(vst::op::GetProgram), lastProgram) << changes << " program changes";
    }
}

// ---- Damaged state blocks, each in a fresh process, as a host meets them ----

const char* const kDamagedBlocks[] = {"one-byte", "header-only", "truncated", "garbled", "wrong-magic", "zeros"};

std::vector<char> Damage(const std::string& kind, std::vector<char> good)
{
    if (kind == "one-byte")
        return {'V'};
    if (kind == "header-only")
        return std::vector<char>(good.begin(), good.begin() + 8);
    if (kind == "truncated")
        return std::vector<char>(good.begin(), good.begin() + (long)good.size() / 2);
    if (kind == "garbled")
    {
        // Bytes that are not UTF-8 in the middle of the text, the length field intact.
        for (size_t i = good.size() / 2; i < good.size() / 2 + 16 && i < good.size(); ++i)
            good[i] = (char)0xff;
        return good;
    }
    if (kind == "wrong-magic")
    {
        good[3] = '?';
        return good;
    }
    return std::vector<char>(64, 0);
}

// The child's part: one fresh plug-in gets a damaged bank and a damaged program block, must refuse
// both without changing anything, and carries on processing. Exit code 0 and "carried on" say so.
int LoadDamagedBlock(const std::string& kind)
{
    bool ok = true;
    auto check = [&ok](bool condition, const char* what)
    {
        if (!condition)
        {
            std::printf("FAILED: %s\n", what);
            ok = false;
        }
    };
    {
        Instance plugin;
        if (plugin.effect == nullptr)
        {
            std::printf("FAILED: no effect\n");
            return 1;
        }
        plugin.start();
        plugin.call(vst::op::SetProgram, 0, 2);
        plugin.set(kMix, 0.25f);
        const std::vector<char> bank = plugin.chunk(false);
        const std::vector<char> program = plugin.chunk(true);
        check(bank.size() > 16 && program.size() > 16, "saves before the damaged blocks");

        std::vector<char> damagedBank = Damage(kind, bank);
        plugin.setChunk(false, damagedBank);
        std::vector<char> damagedProgram = Damage(kind, program);
        plugin.setChunk(true, damagedProgram);

        check(plugin.chunk(false) == bank, "the bank is unchanged");
        check(plugin.chunk(true) == program, "the program is unchanged");
        check(plugin.call(vst::op::GetProgram) == 2, "the current program is unchanged");
        check(std::fabs(plugin.get(kMix) - 0.25f) < 1e-6f, "the values are unchanged");
        // The host goes on playing while the message thread deals with the message.
        const double level = plugin.processSine(0.3);
        check(std::isfinite(level) && level > 0.01, "processes audio afterwards");
    }
    if (ok)
        std::printf("carried on\n");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

struct ChildResult
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs this program as a child host with the given option and DISPLAY (empty: none), at most
// timeoutSeconds.
ChildResult RunChild(const std::string& option, const std::string& display, int timeoutSeconds = 30)
{
    ChildResult result;
    char outPath[] = "/tmp/vst_probe-out-XXXXXX";
    char errPath[] = "/tmp/vst_probe-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    // No display: one that nobody serves, since JUCE would try ":0" for an empty DISPLAY.
    env.push_back("DISPLAY=" + (display.empty() ? std::string(":1023") : display));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = gProbePath, a1 = gPluginPath, a2 = option;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, gProbePath, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    if (spawned == 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.err = "timed out; ";
        }
        result.status = status;
    }
    result.out = ReadFile(outPath);
    result.err += ReadFile(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

std::string Describe(const ChildResult& r)
{
    std::ostringstream text;
    if (WIFSIGNALED(r.status))
        text << "killed by signal " << WTERMSIG(r.status);
    else if (WIFEXITED(r.status))
        text << "exit code " << WEXITSTATUS(r.status);
    text << "\nstdout: " << r.out << "\nstderr: " << r.err;
    return text.str();
}

// A private X server for the children, started with -displayfd so that it picks a free number.
class XServer
{
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string fd = std::to_string(fds[1]);
        char a0[] = "Xvfb", a1[] = "-displayfd", a3[] = "-screen", a4[] = "0", a5[] = "640x480x24",
             a6[] = "-nolisten", a7[] = "tcp";
        char* argv[] = {a0, a1, fd.data(), a3, a4, a5, a6, a7, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[32] = {};
        size_t got = 0;
        ssize_t n = 0;
        while (got < sizeof number - 1 && (n = read(fds[0], number + got, sizeof number - 1 - got)) > 0)
        {
            got += (size_t)n;
            if (std::strchr(number, '\n') != nullptr)
                break;
        }
        close(fds[0]);
        if (pid > 0 && got > 0)
            display = ":" + std::to_string(std::atoi(number));
    }
    ~XServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string display;
};

TEST(VstProbe, DamagedStateBlocksAreRefusedWithoutADisplayAndTheHostCarriesOn)
{
    ASSERT_NE(gProbePath, nullptr);
    for (const char* kind : kDamagedBlocks)
    {
        SCOPED_TRACE(kind);
        const ChildResult r = RunChild(std::string("--load-damaged-block=") + kind, "");
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
        EXPECT_NE(r.out.find("carried on"), std::string::npos) << Describe(r);
        // The message has nowhere to show: it goes to standard error instead.
        EXPECT_NE(r.err.find("Quorvane: Program could not be loaded"), std::string::npos) << Describe(r);
    }
}

TEST(VstProbe, DamagedStateBlocksAreRefusedUnderAnXServerAndTheHostCarriesOn)
{
    ASSERT_NE(gProbePath, nullptr);
    XServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb (package xvfb) did not start";
    for (const char* kind : kDamagedBlocks)
    {
        SCOPED_TRACE(kind);
        const ChildResult r = RunChild(std::string("--load-damaged-block=") + kind, server.display);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
        EXPECT_NE(r.out.find("carried on"), std::string::npos) << Describe(r);
        // No window of the plug-in is open, so none is opened for the message either.
        EXPECT_NE(r.err.find("Quorvane: Program could not be loaded"), std::string::npos) << Describe(r);
    }
}

// ---- Call orders real hosts use around suspend, close and the editor ----

/** One block through effect's processReplacing (processDoubleReplacing for double) with outputs
    filled with fill beforehand; answers the largest output magnitude (NaN if any output is not
    finite). */
template <typename Sample>
Sample RunBlock(vst::Effect* effect, Sample fill)
{
    std::vector<Sample> inL(kBlock, Sample(0.25)), inR(kBlock, Sample(-0.25)), outL(kBlock, fill), outR(kBlock, fill);
    Sample* ins[2] = {inL.data(), inR.data()};
    Sample* outs[2] = {outL.data(), outR.data()};
    if constexpr (std::is_same_v<Sample, float>)
        effect->processReplacing(effect, ins, outs, kBlock);
    else
        effect->processDoubleReplacing(effect, ins, outs, kBlock);
    Sample peak = 0;
    for (const auto* out : {&outL, &outR})
        for (Sample v : *out)
            peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : Sample(NAN);
    return peak;
}

// A suspended effect answers the blocks some hosts still send with silence (as a stopped effect
// sounds), in single and double precision, and sounds again once resumed.
TEST(VstProbe, BlocksWhileSuspendedAreSilenceAndResumingBringsTheSoundBack)
{
    const double input = 0.5 / std::sqrt(2.0);
    const struct
    {
        const char* order;
        bool startFirst;
        int suspends;
    } cases[] = {
        {"suspend after running", true, 1},
        {"suspend twice", true, 2},
        {"suspend before any resume", false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        Instance plugin;
        ASSERT_NE(plugin.effect, nullptr);
        plugin.set(kMix, 0.0f);
        plugin.set(kVolume, kUnityVolume);
        if (c.startFirst)
        {
            plugin.start();
            EXPECT_NEAR(dB(plugin.processSine(0.1) / input), 0.0, 0.5);
        }
        for (int i = 0; i < c.suspends; ++i)
            plugin.call(vst::op::MainsChanged, 0, 0);
        EXPECT_EQ(RunBlock(plugin.effect, 1.0f), 0.0f);
        EXPECT_EQ(RunBlock(plugin.effect, 1.0f), 0.0f);
        EXPECT_EQ(RunBlock(plugin.effect, 1.0), 0.0);
        plugin.start();
        EXPECT_NEAR(dB(plugin.processSine(0.1) / input), 0.0, 0.5);
    }
}

// A host that suspends and resumes from its GUI thread while its audio thread goes on processing.
TEST(VstProbe, SuspendAndResumeOnOneThreadWhileAnotherProcesses)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    plugin.set(kMix, 0.0f);
    plugin.set(kVolume, kUnityVolume);
    plugin.start();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, bad{0};
    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                if (!(RunBlock(plugin.effect, 1.0f) <= 1.0f))
                    ++bad;
                ++blocks;
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    int switches = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        plugin.call(vst::op::MainsChanged, 0, 0);
        std::this_thread::yield();
        plugin.call(vst::op::MainsChanged, 0, 1);
        std::this_thread::yield();
        ++switches;
    }
    stop = true;
    audio.join();
    EXPECT_EQ(bad.load(), 0) << "of " << blocks.load() << " blocks";
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(switches, 0);
    EXPECT_NEAR(dB(plugin.processSine(0.1) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
}

/** A block run from another thread while the plug-in resumes, and what it saw. */
struct BlockDuringResume
{
    std::atomic<bool> armed{false};
    std::thread audio;
    std::atomic<bool> done{false};
    bool returnedDuringResume = false;
    float peak = -1.0f;
};
BlockDuringResume gBlockDuringResume;

// During resume the plug-in asks the host to send MIDI: the host's audio thread runs a block then,
// which must return while the resume is still under way.
intptr_t RunsABlockDuringResume(vst::Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt)
{
    if (opcode == vst::host::WantMidi && gBlockDuringResume.armed.exchange(false))
    {
        gBlockDuringResume.audio = std::thread(
            [effect]
            {
                gBlockDuringResume.peak = RunBlock(effect, 1.0f);
                gBlockDuringResume.done = true;
            });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!gBlockDuringResume.done.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gBlockDuringResume.returnedDuringResume = gBlockDuringResume.done.load();
    }
    return hostCallback(effect, opcode, index, value, ptr, opt);
}

TEST(VstProbe, ABlockDuringResumeReturnsAtOnceWithSilence)
{
    Instance plugin("VSTPluginMain", RunsABlockDuringResume);
    ASSERT_NE(plugin.effect, nullptr);
    plugin.start();
    plugin.set(kMix, 0.0f);
    plugin.call(vst::op::MainsChanged, 0, 0);
    gBlockDuringResume.armed = true;
    plugin.call(vst::op::MainsChanged, 0, 1);
    ASSERT_FALSE(gBlockDuringResume.armed.load()) << "the plug-in asked for MIDI during resume";
    gBlockDuringResume.audio.join();
    EXPECT_TRUE(gBlockDuringResume.returnedDuringResume) << "the block waited for the resume";
    EXPECT_EQ(gBlockDuringResume.peak, 0.0f);
    EXPECT_GT(RunBlock(plugin.effect, 1.0f), 0.1f);
}

// Children run side by side, each closing kCloseWithEditorCycles instances; before the editor was
// closed first, about one close in ten crashed this way.
constexpr int kCloseWithEditorRuns = 4, kCloseWithEditorCycles = 8;

// The child's part: instances closed while their editor is open in a host window, as when a host
// closes a session; "closed" and exit code 0 say that all went well.
int CloseWithEditorOpen(int cycles)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::printf("FAILED: no display\n");
        return 1;
    }
    for (int c = 0; c < cycles; ++c)
    {
        Instance plugin;
        if (plugin.effect == nullptr)
        {
            std::printf("FAILED: no effect\n");
            return 1;
        }
        plugin.start();
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 505, 200, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        if (plugin.call(vst::op::EditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0)
        {
            std::printf("FAILED: the editor did not open\n");
            return 1;
        }
        for (int i = 0; i < 4; ++i)
        {
            plugin.processSine(kBlock / kSampleRate);
            plugin.call(vst::op::EditIdle);
            XSync(display, False);
        }
        // Repaints wait for the message thread, which starts again while the close deletes the editor.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plugin.call(vst::op::MainsChanged, 0, 0);
        plugin.call(vst::op::Close);
        plugin.effect = nullptr;
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    XCloseDisplay(display);
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}

TEST(VstProbe, ClosingWithTheEditorOpenEndsCleanly)
{
    ASSERT_NE(gProbePath, nullptr);
    XServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb (package xvfb) did not start";
    ChildResult results[kCloseWithEditorRuns];
    std::vector<std::thread> runs;
    for (auto& r : results)
        runs.emplace_back(
            [&r, &server]
            { r = RunChild("--close-with-editor-open=" + std::to_string(kCloseWithEditorCycles), server.display); });
    for (auto& run : runs)
        run.join();
    for (const auto& r : results)
    {
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
        EXPECT_NE(r.out.find("closed"), std::string::npos) << Describe(r);
    }
}

// ---- Two instances from two hosts on two threads, one opened while the other closes ----

/** The probe's side of the plug-in entry's test seam (quorvaneVstEntryHook, defined below). */
namespace seam
{
// The entry's stages, as the entry numbers them.
constexpr int kClosedNotRemoved = 1;
constexpr int kMadeNotAdded = 2;

std::atomic<void (*)(int stage)> gOnStage{nullptr};
} // namespace seam

/** The host's allocator may give a new instance the memory of one just closed, as malloc does when it
    reuses a freed block: armed with an address, it keeps the block holding it when that is deleted
    and hands it to the next allocation of its size on a thread that takes it. */
namespace reuse
{
std::atomic<const void*> gInside{nullptr};
std::atomic<void*> gKept{nullptr};
std::atomic<size_t> gKeptSize{0};
thread_local bool tTakes = false;
} // namespace reuse

/** Calls made to one host, for the instance it opened. */
template <int kHost>
struct CountingHost
{
    static inline std::atomic<int> calls{0};
    static intptr_t Callback(vst::Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt)
    {
        ++calls;
        return hostCallback(effect, opcode, index, value, ptr, opt);
    }
};
using HostA = CountingHost<0>;
using HostB = CountingHost<1>;

struct OpenDuringClose
{
    std::atomic<bool> made{false};
    std::unique_ptr<Instance> b;
    std::thread opener;
};
OpenDuringClose gOpenDuringClose;

// A closes on this thread; when the entry has deleted it and not yet removed it, B opens on another
// thread, given A's memory, and A's close goes on once B is made (or after a bound, when the entry
// holds B back until A is gone).
TEST(VstProbe, AnInstanceOpenedWhileAnotherClosesKeepsItsOwnHost)
{
    vst::Effect* closed = nullptr;
    std::thread closer(
        [&]
        {
            Instance a("VSTPluginMain", HostA::Callback);
            ASSERT_NE(a.effect, nullptr);
            a.start();
            seam::gOnStage = [](int stage)
            {
                if (stage == seam::kMadeNotAdded)
                    gOpenDuringClose.made = true;
                if (stage != seam::kClosedNotRemoved)
                    return;
                gOpenDuringClose.opener = std::thread(
                    []
                    {
                        reuse::tTakes = true;
                        gOpenDuringClose.b = std::make_unique<Instance>("VSTPluginMain", HostB::Callback);
                        reuse::tTakes = false;
                    });
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!gOpenDuringClose.made.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            reuse::gInside = a.effect;
            a.call(vst::op::MainsChanged, 0, 0);
            a.call(vst::op::Close);
            seam::gOnStage = nullptr;
            closed = a.effect;
            HostA::calls = 0;
            a.effect = nullptr;
        });
    closer.join();
    ASSERT_TRUE(gOpenDuringClose.opener.joinable());
    gOpenDuringClose.opener.join();
    reuse::gInside = nullptr;
    ASSERT_TRUE(gOpenDuringClose.made.load());
    std::unique_ptr<Instance> b = std::move(gOpenDuringClose.b);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->effect, nullptr);
    EXPECT_EQ(b->effect, closed) << "B was not given A's memory";

    // B's calls to its host reach B's host: resuming asks for MIDI, a block asks for the time.
    HostB::calls = 0;
    b->start();
    b->processSine(kBlock / kSampleRate);
    EXPECT_GE(HostB::calls.load(), 2);
    EXPECT_EQ(HostA::calls.load(), 0);
    EXPECT_GT(b->call(vst::op::GetTailSize), 0);
}

// Hosts look up VSTPluginMain and main; nothing else of the plug-in's is theirs to call.
TEST(VstProbe, ExportsNothingButTheEntryPoints)
{
    FILE* nm = popen(("nm -D --defined-only '" + std::string(gPluginPath) + "'").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::vector<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, nm) != nullptr)
    {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.push_back(name);
    }
    ASSERT_EQ(pclose(nm), 0) << "nm (package binutils)";
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VSTPluginMain", "main"}));
}

} // namespace

// The plug-in entry's test seam: the entry calls it at the stages the test names.
extern "C" __attribute__((visibility("default"))) void quorvaneVstEntryHook(int stage)
{
    if (auto* onStage = seam::gOnStage.load())
        onStage(stage);
}

// The probe's allocator (see reuse above). Sized deletes carry the size that the next allocation must
// have; the rest is malloc's. Every form but the aligned ones is replaced, so that each pair meets.
void* operator new(std::size_t size)
{
    if (reuse::tTakes && size == reuse::gKeptSize.load())
        if (void* kept = reuse::gKept.exchange(nullptr))
            return kept;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t size) noexcept
{
    const char* block = static_cast<const char*>(p);
    const void* inside = reuse::gInside.load();
    const char* address = static_cast<const char*>(inside);
    if (address != nullptr && block <= address && address < block + size &&
        reuse::gInside.compare_exchange_strong(inside, nullptr))
    {
        reuse::gKeptSize = size;
        reuse::gKept = p;
        return;
    }
    std::free(p);
}

int main(int argc, char** argv)
{
    // Before any other Xlib call: the plug-in's message thread has a display connection of its own.
    XInitThreads();
    // A child host of the damaged-block tests: vst_probe <plug-in> --load-damaged-block=<kind>.
    const std::string childFlag = "--load-damaged-block=";
    if (argc == 3 && std::string(argv[2]).rfind(childFlag, 0) == 0)
    {
        gPluginPath = argv[1];
        return LoadDamagedBlock(std::string(argv[2]).substr(childFlag.size()));
    }
    const std::string closeFlag = "--close-with-editor-open=";
    if (argc == 3 && std::string(argv[2]).rfind(closeFlag, 0) == 0)
    {
        gPluginPath = argv[1];
        return CloseWithEditorOpen(std::atoi(argv[2] + closeFlag.size()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vst_probe <plug-in file> [gtest options]\n");
        return 2;
    }
    gPluginPath = argv[1];
    gProbePath = "/proc/self/exe";
    static std::string self;
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        self.assign(path, (size_t)n);
    gProbePath = self.empty() ? nullptr : self.c_str();
    return RUN_ALL_TESTS();
}
