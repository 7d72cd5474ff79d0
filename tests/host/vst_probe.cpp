// A minimal VST 2 host: loads the built plug-in file with dlopen and checks, through
// the dispatcher and the effect record only, what every host sees of the plug-in.
// Usage: vst_probe <path to Quorvane.so> [gtest options]
#include <aeffectx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// After gtest: Xlib defines macros (None, Bool, Status) that gtest uses as names.
#include <X11/Xlib.h>

namespace
{
const char* gPluginPath = nullptr;
const char* gProbePath = nullptr;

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
    EXPECT_TRUE(e.flags & effFlagsHasEditor);
}

TEST(VstProbe, EditorIs505By200)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    ERect* rect = nullptr;
    plugin.call(effEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 505);
    EXPECT_EQ(rect->bottom - rect->top, 200);
}

// A host's window on a real X display (Xvfb in the tests): the plug-in puts its editor into it on
// effEditOpen, paints while the host idles it, and takes it away on effEditClose, twice over.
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
        EXPECT_NE(plugin.call(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 0);
        for (int i = 0; i < 20; ++i)
        {
            plugin.call(effEditIdle);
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
        plugin.call(effEditClose);
        for (int i = 0; i < 5; ++i)
        {
            plugin.call(effEditIdle);
            XSync(display, False);
            usleep(2000);
        }
        EXPECT_EQ(children(), 0u) << "closing removes it";
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST(VstProbe, ReportsItsTailSoThatHostsKeepTheWetSignalAfterStop)
{
    Instance plugin;
    ASSERT_NE(plugin.effect, nullptr);
    // Hosts that honour "no sound in stop" cut everything after the input ends.
    EXPECT_FALSE(plugin.effect->flags & (1 << 9)) << "effFlagsNoSoundInStop";
    plugin.start();
    const VstIntPtr tail = plugin.call(effGetTailSize);
    // The longest delay line alone holds about 115 ms.
    EXPECT_GE(tail, (VstIntPtr)(0.115 * kSampleRate));
    EXPECT_LE(tail, (VstIntPtr)(0.5 * kSampleRate));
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
        plugin.call(effSetProgram, 0, 2);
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
        check(plugin.call(effGetProgram) == 2, "the current program is unchanged");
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

// Runs this program as a child host with the given DISPLAY (empty: none), at most timeoutSeconds.
ChildResult RunChild(const std::string& kind, const std::string& display, int timeoutSeconds = 30)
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
    std::string a0 = gProbePath, a1 = gPluginPath, a2 = "--load-damaged-block=" + kind;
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
        const ChildResult r = RunChild(kind, "");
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
        const ChildResult r = RunChild(kind, server.display);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r);
        EXPECT_NE(r.out.find("carried on"), std::string::npos) << Describe(r);
        // No window of the plug-in is open, so none is opened for the message either.
        EXPECT_NE(r.err.find("Quorvane: Program could not be loaded"), std::string::npos) << Describe(r);
    }
}
} // namespace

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
