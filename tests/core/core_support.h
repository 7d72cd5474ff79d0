#pragma once

// Fixtures of the plug-in core tests: a private home folder, a process that records what the core
// tells it, a play head, and an editor that records what the core sends it.

#include "core_fixtures.h"
#include "support/idle_processor.h"
#include "support/temporary_home.h"
#include "core/GuiEventQueue.h"
#include "core/VLTCore.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

/** One call the core made on its process. */
struct ProcessCall
{
    std::string what;
    int position;
    int a;
    float value;
    int b;
};

/** A process with the effect's parameters, channels and constants that records every call; its
    graph is empty, or, when buildGraphResult is false, only host channel tables (the set-up then
    fails there). */
class RecordingProcess : public CVLTProcessBase
{
public:
    explicit RecordingProcess(bool buildGraphResult = true) : buildResult(buildGraphResult)
    {
        numInputs = 2;
        numOutputs = 2;
        numPrograms = 16;
        midiPositionGranularity = 16;
        beatWrap = 16;
    }
    bool DefineParameters() override
    {
        parameters.Define(*parameterTable);
        parameterTable->SetDescriber(this);
        return true;
    }
    bool DefineChannels() override
    {
        inputNames->AddChannel("1");
        inputNames->AddChannel("2");
        outputNames->AddChannel("1");
        outputNames->AddChannel("2");
        return true;
    }
    bool BuildGraph(float) override
    {
        if (!buildResult)
        {
            // A graph given up half way: host channel records without modules behind them.
            engine->SetNumInputs(2);
            engine->SetNumOutputs(2);
            engine->SetGraphReady();
        }
        return buildResult;
    }
    void DescribeValue(int index, int valueIndex, char* buffer) override
    {
        parameters.DescribeValue(index, valueIndex, buffer);
    }
    void BeginBlock(float rate, int numSamples) override
    {
        calls.push_back({"BeginBlock", 0, numSamples, rate, 0});
    }
    void ProgramChanged(juce::AudioProcessorEditor* editor) override
    {
        calls.push_back({"ProgramChanged", 0, editor != nullptr ? 1 : 0, 0.0f, 0});
    }
    void SetChannelConfiguration(int inputs, int outputs) override
    {
        calls.push_back({"SetChannelConfiguration", 0, inputs, 0.0f, outputs});
    }
    void NoteOn(int position, int note, int velocity) override
    {
        calls.push_back({"NoteOn", position, note, 0.0f, velocity});
    }
    void NoteOff(int position, int note) override { calls.push_back({"NoteOff", position, note, 0.0f, 0}); }
    void ParameterChanged(int position, int index, float engineValue) override
    {
        calls.push_back({"ParameterChanged", position, index, engineValue, 0});
    }
    void Controller(int position, int controller, float value) override
    {
        calls.push_back({"Controller", position, controller, value, 0});
    }
    void PolyPressure(int position, int controller, int note, float value) override
    {
        calls.push_back({"PolyPressure", position, controller, value, note});
    }
    bool UpgradeProgram(juce::XmlElement*, int, int) override
    {
        ++upgradeRequests;
        return upgradeAnswer;
    }

    /** The recorded calls named what. */
    std::vector<ProcessCall> Calls(const std::string& what) const
    {
        std::vector<ProcessCall> found;
        for (const auto& call : calls)
            if (call.what == what)
                found.push_back(call);
        return found;
    }

    EffectParameters parameters;
    std::vector<ProcessCall> calls;
    bool buildResult;
    bool upgradeAnswer = false;
    int upgradeRequests = 0;
};

/** A play head answering a fixed position, or nothing. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!answers)
            return {};
        return info;
    }
    void Set(double bpm, bool playing, double ppq)
    {
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        info.setPpqPosition(ppq);
        info.setTimeSignature(TimeSignature{3, 8});
    }
    PositionInfo info;
    bool answers = true;
};

/** An editor that records what the core sends it. It belongs to a processor of its own, so that it
    may outlive the core it was made for. */
class RecordingEditor : public juce::AudioProcessorEditor,
                        public IEventQueueAccessor,
                        public IParameterChangeListener,
                        public IStateChangeNotifier,
                        public ICommandHandler,
                        public IVLTInternal
{
public:
    explicit RecordingEditor(juce::AudioProcessor& owner) : juce::AudioProcessorEditor(owner)
    {
        setSize(10, 10);
    }
    CGuiEventQueue* GetEventQueue() override { return &queue; }
    void ParameterChanged(int, int index, float, float) override { changedParameters.push_back(index); }
    bool StateChanged(const char* text) override
    {
        names.emplace_back(text != nullptr ? text : "");
        return false;
    }
    bool HandleCommand(int id, int) override
    {
        commands.push_back(id);
        return true;
    }
    void ReleaseCore() override { ++releases; }

    /** Pops every queued event as {widget id, kind}. */
    std::vector<std::pair<int, int>> Drain()
    {
        std::vector<std::pair<int, int>> events;
        CGuiEvent event;
        while (queue.Pop(event))
        {
            events.emplace_back(event.mWidgetId, event.mKind);
            lastPayload[0] = event.GetPayloadInt(0);
            lastPayload[1] = event.GetPayloadInt(1);
            lastPayload[2] = event.GetPayloadInt(2);
        }
        return events;
    }

    CGuiEventQueue queue;
    std::vector<int> changedParameters;
    std::vector<std::string> names;
    std::vector<int> commands;
    int lastPayload[3] = {};
    int releases = 0;
};

/** Core options with a RecordingProcess and the given preference locations. */
inline CVLTCoreOptions RecordingOptions(const CPreferenceLocations& preferences)
{
    CVLTCoreOptions options;
    options.preferences = preferences;
    options.makeProcess = [] { return std::make_unique<RecordingProcess>(); };
    return options;
}

/** A core around a RecordingProcess with its preferences in a private home, and optionally a
    recording editor; amend may add options of its own (the editor's side: look-and-feel, About box,
    manual, web site). */
struct RecordingCore
{
    explicit RecordingCore(bool withEditor = false, bool buildGraphResult = true,
                           const std::function<void(CVLTCoreOptions&)>& amend = {})
    {
        CVLTCoreOptions options;
        options.makeProcess = [buildGraphResult]
        { return std::make_unique<RecordingProcess>(buildGraphResult); };
        options.preferences = home.Locations();
        if (withEditor)
            options.makeEditor = [this](CVLTCore&) { return new RecordingEditor(editorOwner); };
        if (amend)
            amend(options);
        core = std::make_unique<CVLTCore>(options);
        if (withEditor)
            editor.reset(static_cast<RecordingEditor*>(core->createEditorIfNeeded()));
    }
    ~RecordingCore()
    {
        if (editor != nullptr)
        {
            core->editorBeingDeleted(editor.get());
            core->juce::AudioProcessor::editorBeingDeleted(editor.get());
        }
        editor.reset();
        core.reset();
    }
    RecordingProcess& Process() { return static_cast<RecordingProcess&>(core->GetProcess()); }
    std::vector<float> Values()
    {
        std::vector<float> values;
        for (int i = 0; i < 7; ++i)
            values.push_back(core->getParameter(i));
        return values;
    }

    TemporaryHome home;
    MessageRecorder messages;
    IdleProcessor editorOwner;
    std::unique_ptr<CVLTCore> core;
    std::unique_ptr<RecordingEditor> editor;
};

/** What a save running on another thread did while the host held the core's callback lock. */
struct SaveUnderCallbackLock
{
    bool bankFree = false;     ///< the bank lock could be taken while the save waited
    bool doneWhileHeld = true; ///< the save finished before the callback lock was released
    bool done = false;         ///< the save finished in the end
};

/** Holds the callback lock, runs save on another thread, tries the bank lock from here for about
    half a second, gives the save up to ten seconds to finish (a loaded machine or a sanitizer build
    is slow; a save that needs the callback lock never finishes here), then releases the callback
    lock and waits for the save. */
inline SaveUnderCallbackLock RunSaveUnderCallbackLock(RecordingCore& f, const std::function<void()>& save)
{
    SaveUnderCallbackLock result;
    std::atomic<bool> done{false};
    f.core->getCallbackLock().enter();
    std::thread saver(
        [&]
        {
            save();
            done = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int attempt = 0; attempt < 50 && !result.bankFree; ++attempt)
    {
        result.bankFree = f.core->GetProgramBank().GetLock().tryEnter();
        if (!result.bankFree)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result.bankFree)
        f.core->GetProgramBank().GetLock().exit();
    for (int wait = 0; wait < 1000 && !done.load(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    result.doneWhileHeld = done.load();
    f.core->getCallbackLock().exit();
    saver.join();
    result.done = done.load();
    return result;
}

/** The factory bank's values, rows 1 to 16, in parameter order. */
inline const float kFactoryValues[16][7] = {
    {0.180000111f, 0.909999967f, 0.25f, 0.265000194f, 1.0f, 0.699999988f, 0.869499981f},
    {0.61500001f, 1.0f, 0.5f, 0.272500128f, 0.887500048f, 0.670000076f, 0.869499981f},
    {0.0f, 0.504999995f, 0.0f, 0.272500098f, 0.0f, 0.752500176f, 0.869499981f},
    {0.0f, 1.0f, 0.25f, 0.505000114f, 0.505000055f, 0.67750001f, 0.644500256f},
    {0.660000086f, 1.0f, 0.0f, 0.532500029f, 0.250000119f, 1.0f, 0.869499981f},
    {0.494999379f, 1.0f, 0.25f, 0.112500243f, 0.684999943f, 0.242500067f, 0.869499981f},
    {0.569999874f, 1.0f, 0.0f, 0.299999952f, 0.500000179f, 1.0f, 0.869499981f},
    {0.0f, 0.452500075f, 0.0f, 0.735000193f, 0.0500000119f, 1.0f, 0.869499981f},
    {0.382500023f, 0.662499964f, 0.25f, 1.0f, 0.827499926f, 0.714999855f, 0.771999836f},
    {0.0f, 0.422500521f, 1.0f, 0.129999995f, 0.0600000098f, 1.0f, 0.869499981f},
    {0.142500088f, 0.977499962f, 0.25f, 0.369999945f, 0.785000086f, 0.460000336f, 0.869499981f},
    {0.337500155f, 0.857500017f, 0.0f, 0.262500137f, 0.810000122f, 0.752499998f, 0.869499981f},
    {0.0149999931f, 0.977500021f, 1.0f, 0.367499948f, 0.100000173f, 1.0f, 0.869499981f},
    {0.352500051f, 0.722500026f, 0.0f, 1.0f, 0.452500135f, 0.392500013f, 0.869499981f},
    {0.667499959f, 0.527500153f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.0674999952f, 0.970000029f, 1.0f, 1.0f, 1.0f, 0.422500134f, 0.869499981f},
};

inline const char* const kFactoryNames[16] = {
    "Pad Enhancer",
    "Blur High End",
    "Bass Exciter",
    "Replicant",
    "Frail Picked Guitar",
    "Interested in Strumming",
    "Major low-cut",
    "Major high-cut",
    "Hazy",
    "From Sawtooth to String",
    "Fat body",
    "Energise Percussion",
    "Big Metallic Room",
    "Snares Awash",
    "Thinly Veiled",
    "Cheap Reverb",
};
