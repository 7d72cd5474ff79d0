#pragma once

// Headless engine for tests: builds an engine at a sample rate, creates modules by type id in the pre,
// post or a voice chain, connects them, binds host channels, posts events at offsets and pumps blocks.
//
//   EngineFixture f(44100.0f);                 // 2 host inputs, 2 host outputs
//   f.Add(ct_post, kTestSourceType, 1);         // a source ...
//   f.Add(ct_post, mt_genFilter, 2);            // ... into the module under test
//   f.Connect(ct_post, 2, 1, ct_post, 1);       // input 1 of module 2 <- output 0 of module 1
//   f.BindOutput(0, 2);                         // host output 0 <- module 2 (post chain), output 0
//   f.Post(ValueEvent(ct_post, 2, 0.5f, 100));  // et_setValue at sample 100
//   Channels out = f.Run(512);                  // one host block; out[0] holds host output 0
//
// Run sets the graph ready first (unless SetAutoReady(false)). Host outputs start filled with the
// fill value, so a test can see which samples the engine left untouched. Host inputs need a module in
// the pre chain whose output 0 the stream fills: BindInput adds a CTestInput there.
//
// Test-only modules (registered in every fixture's stream under the kTest... type ids):
//   CTestSource    no inputs, one output: a programmed signal (audio-rate), a constant (et_setValue or
//                  SetConstant, written with WriteConstant) or silence; logs sub-block lengths, events
//                  and NotifyState calls.
//   CTestRecorder  two inputs, one output = input 0 + input 1; records both inputs and their flags per
//                  sub-block; runs per sample in feedback loops. kTestSinkType is the same with
//                  mAlwaysRun set (runs without a host output; it is active from
//                  the start, its sources from the next mark pass, which BindOutput requests).
//   CTestVoiceEnder  voice-controlling: outputs 1 while sounding; et_setGate 0 ends the voice at the next
//                  sub-block (marks it released, then reports it finished), et_setGate 1 sounds again.
//   CTestInput     an output buffer that the stream fills from a host input (like the buffer module).

#include "engine/voice/kzf_audioengine.h"
#include "engine/voice/kzf_eventbuilder.h"
#include "support/engine/module_events.h"

#include <vector>

namespace qtest
{

using Channel = std::vector<float>;
using Channels = std::vector<Channel>;

constexpr int kTestSourceType = 9001;
constexpr int kTestRecorderType = 9002;
constexpr int kTestSinkType = 9003;
constexpr int kTestVoiceEnderType = 9004;
constexpr int kTestInputType = 9005;

/** Flags of an input or output for one sub-block. */
struct PortFlags
{
    bool mSilent;
    bool mConstant;
    bool mAudioRate;
};

/** Source of a programmed signal. */
class CTestSource : public CModule
{
public:
    enum class Mode
    {
        Signal,   ///< plays mSignal from its start, then zeros; audio-rate
        Constant, ///< WriteConstant of mValue; constant
        Silent,   ///< writes nothing; silent
    };

    CTestSource();
    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    void NotifyState(int state) noexcept override;

    /** Plays samples from the next sub-block on (position restarts at 0). */
    void SetSignal(const std::vector<float>& samples);
    void SetConstant(float value);
    void SetSilent();
    /** Prepare answers false while set (the chain skips the module). */
    void SetNotReady(bool notReady) { mNotReady = notReady; }

    std::vector<int> mSubBlocks;     ///< n of every Process call (1 per ProcessOneSample)
    std::vector<int> mStreamLengths; ///< the stream's sub-block length at every Process call
    std::vector<bool> mImmediate;    ///< the stream's immediate flag at every Prepare
    std::vector<CEvent> mEvents;     ///< events handled, in order
    std::vector<long> mEventTimes;   ///< samples produced before each event
    std::vector<int> mStates;        ///< NotifyState arguments, in order
    long mProduced = 0;              ///< samples produced so far

private:
    float* mOut = nullptr;
    Mode mMode = Mode::Constant;
    std::vector<float> mSignal;
    std::size_t mPosition = 0;
    float mValue = 0.0f;
    bool mNotReady = false;
};

/** Two inputs summed into one output; records what it reads. */
class CTestRecorder : public CModule
{
public:
    explicit CTestRecorder(bool alwaysRun = false);
    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    void ProcessOneSample() noexcept override;
    void NotifyState(int state) noexcept override;

    Channel mInput0;                     ///< every sample read on input 0
    Channel mInput1;                     ///< every sample read on input 1
    std::vector<PortFlags> mFlags0;      ///< input 0 flags per Prepare
    std::vector<const float*> mCursors0; ///< input 0 read cursor per Prepare
    std::vector<int> mSubBlocks;         ///< n of every Process call (1 per ProcessOneSample)
    std::vector<int> mStates;            ///< NotifyState arguments, in order
    int mPrepares = 0;

private:
    const float* mIn0 = nullptr;
    const float* mIn1 = nullptr;
    float* mOut = nullptr;
};

/** Voice-controlling module: ends its voice on gate off. */
class CTestVoiceEnder : public CModule
{
public:
    CTestVoiceEnder();
    bool BindPorts() override;
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    void NotifyState(int state) noexcept override;

    int mProcessed = 0; ///< Process calls

private:
    float* mOut = nullptr;
    bool mEndPending = false;
};

/** Output buffer filled by the stream from a host input. */
class CTestInput : public CModule
{
public:
    CTestInput();
    bool BindPorts() override;
    void Process(int) noexcept override {}

private:
    float* mOut = nullptr;
};

/** One host block through stream: inputs padded with zeros or cut to numInputs channels of n
    samples, numOutputs output channels that start at fill. */
Channels RunHostBlock(CAudioStream& stream, int numInputs, int numOutputs, int n, const Channels& inputs,
                      float fill, bool accumulate);

/** n zeros with a 1 at sample at. */
Channel Impulse(int n, int at = 0);
/** n samples in [-1, 1) from a linear congruential generator started at seed. */
Channel Noise(int n, unsigned seed);

/** A headless engine with host channels. Single-threaded use unless a test says otherwise. */
class EngineFixture
{
public:
    explicit EngineFixture(float sampleRate = 44100.0f, int numInputs = 2, int numOutputs = 2);

    CAudioEngine& Engine() { return mEngine; }
    CAudioStream& Stream() { return *mEngine.GetStream(); }

    /** AddModule; chain ct_allDynamic adds one to every voice chain. */
    bool Add(int chain, int typeId, int moduleId);
    /** Input destInput of (destChain, destModule) reads output srcOutput of (srcChain, srcModule). */
    bool Connect(int destChain, int destModule, int destInput, int srcChain, int srcModule,
                 int srcOutput = 0);
    /** Creates the 20 voice chains (with the installed voice manager). */
    bool CreateVoiceChains() { return Stream().CreateVoiceChains(); }
    /** Enables or disables a chain at once (et_setChainEnabled). */
    bool EnableChain(int chainIndex, bool enabled);

    /** Host output channel <- post-chain module's output. */
    void BindOutput(int channel, int moduleId, int outputIndex = 0, bool connected = true);
    /** Adds a CTestInput with moduleId to the pre chain and feeds it host input channel. */
    void BindInput(int channel, int moduleId, bool connected = true);

    /** Queues an event for the next block (offset = its mDelta). */
    bool Post(const CEvent& event) { return Stream().PostEvent(event); }
    /** Dispatches an event at once. */
    bool Apply(const CEvent& event) { return Stream().ApplyEventNow(event); }

    /** Sets the graph ready before every Run (default true). */
    void SetAutoReady(bool autoReady) { mAutoReady = autoReady; }
    /** Processes one host block of n samples. inputs[c] feeds host input c (missing: zeros); outputs
        start filled with fill; accumulate adds into them. Returns the host outputs. */
    Channels Run(int n, const Channels& inputs = {}, float fill = 0.0f, bool accumulate = false);
    /** Processes total samples in host blocks of blockSize and returns the joined outputs. */
    Channels RunBlocks(int total, int blockSize, const Channels& inputs = {});

    /** The module (chain, id), or null. */
    CModule* Module(int chain, int moduleId)
    {
        return Stream().GetChain(chain) ? Stream().GetChain(chain)->GetModule(moduleId) : nullptr;
    }
    template <typename T> T* Get(int chain, int moduleId)
    {
        return dynamic_cast<T*>(Module(chain, moduleId));
    }

private:
    CAudioEngine mEngine;
    int mNumInputs;
    int mNumOutputs;
    bool mAutoReady = true;
};

/** Registers the test-only module types in a stream (the fixture does it for its own). */
void RegisterTestModules(CAudioStream& stream);

} // namespace qtest
