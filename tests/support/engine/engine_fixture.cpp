/*
 * Test modules and helpers for driving a CAudioStream from tests. CTestSource emits a signal, a
 * constant or silence and logs what the stream asked of it (sub-block lengths, event times,
 * states, immediacy); CTestRecorder logs its two inputs and outputs their sum; CTestVoiceEnder
 * ends its voice on a gate-off event during the next Prepare. RegisterTestModules must run on a
 * stream before modules of these types are added, which the EngineFixture constructor does. Run
 * and RunBlocks then feed host-sized buffers through ProcessBlock by way of RunHostBlock.
 */
#include "engine_fixture.h"

#include <algorithm>

namespace qtest
{

// ---- CTestSource ----

CTestSource::CTestSource()
{
    mNumOutputs = 1;
}

bool CTestSource::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CTestSource::Prepare() noexcept
{
    // Logged before the readiness check, so a refused Prepare still leaves an entry.
    mImmediate.push_back(mStream->IsImmediate());
    // While mNotReady is set the source refuses to prepare and leaves its output flags as they
    // were.
    if (mNotReady)
        return false;
    switch (mMode)
    {
        case Mode::Signal:
            mOutputs.SetAudioRate(0);
            break;
        case Mode::Constant:
            mOutputs.SetConstant(0);
            break;
        case Mode::Silent:
            mOutputs.SetSilent(0);
            break;
    }
    return true;
}

void CTestSource::Process(int n) noexcept
{
    mSubBlocks.push_back(n);
    mStreamLengths.push_back(mStream->GetSubBlockLength());
    // mProduced counts the samples produced so far; HandleEvent stamps each event with it, giving
    // the sample position at which the event arrived.
    mProduced += n;
    switch (mMode)
    {
        case Mode::Signal:
            // Once mSignal runs out the source writes zeros and mPosition stops at mSignal.size().
            for (int i = 0; i < n; ++i)
                *mOut++ = mPosition < mSignal.size() ? mSignal[mPosition++] : 0.0f;
            break;
        case Mode::Constant:
            // The cursor becomes whatever WriteConstant returns rather than being advanced by n
            // here.
            mOut = mOutputs.WriteConstant(0, mValue, n);
            break;
        case Mode::Silent:
            mOutputs.Skip(0, n);
            break;
    }
}

// Unlike Process, silent mode here writes an explicit 0 through the cursor.
void CTestSource::ProcessOneSample() noexcept
{
    mSubBlocks.push_back(1);
    mProduced += 1;
    float value = 0.0f;
    if (mMode == Mode::Signal)
        value = mPosition < mSignal.size() ? mSignal[mPosition++] : 0.0f;
    else if (mMode == Mode::Constant)
        value = mValue;
    *mOut++ = value;
}

bool CTestSource::HandleEvent(const CEvent& event) noexcept
{
    mEvents.push_back(event);
    mEventTimes.push_back(mProduced);
    // Every event is logged, but only et_setValue is claimed: it switches the source to Constant
    // mode with the event's value.
    if (event.mType != et_setValue)
        return false;
    SetConstant(event.mValue);
    return true;
}

void CTestSource::NotifyState(int state) noexcept
{
    mStates.push_back(state);
}

void CTestSource::SetSignal(const std::vector<float>& samples)
{
    mMode = Mode::Signal;
    mSignal = samples;
    mPosition = 0;
}

void CTestSource::SetConstant(float value)
{
    mMode = Mode::Constant;
    mValue = value;
}

void CTestSource::SetSilent()
{
    mMode = Mode::Silent;
}

// ---- CTestRecorder ----

CTestRecorder::CTestRecorder(bool alwaysRun)
{
    mNumInputs = 2;
    mNumOutputs = 1;
    mAlwaysRun = alwaysRun;
    mMarked = alwaysRun; // active from the start, like the results module
}

bool CTestRecorder::BindPorts()
{
    mInputs.BindPort(0, &mIn0);
    mInputs.BindPort(1, &mIn1);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CTestRecorder::Prepare() noexcept
{
    ++mPrepares;
    // One entry per Prepare (input 0 as silent, constant or audio rate, plus its cursor) lets a
    // test check what input 0 looked like for each block.
    mFlags0.push_back({mInputs.IsSilent(0), mInputs.IsConstant(0), mInputs.IsAudioRate(0)});
    mCursors0.push_back(mIn0);
    // Output 0 is marked audio rate only when either input is; otherwise its flags are left alone.
    if (mInputs.IsAudioRate(0) || mInputs.IsAudioRate(1))
        mOutputs.SetAudioRate(0);
    return true;
}

void CTestRecorder::Process(int n) noexcept
{
    mSubBlocks.push_back(n);
    // Each sample is read from both inputs and their sum is written out, so a recorder also works
    // as a mixer of two signals.
    for (int i = 0; i < n; ++i)
    {
        const float a = *mIn0++;
        const float b = *mIn1++;
        mInput0.push_back(a);
        mInput1.push_back(b);
        *mOut++ = a + b;
    }
}

void CTestRecorder::ProcessOneSample() noexcept
{
    mSubBlocks.push_back(1);
    const float a = *mIn0++;
    const float b = *mIn1++;
    mInput0.push_back(a);
    mInput1.push_back(b);
    *mOut++ = a + b;
}

void CTestRecorder::NotifyState(int state) noexcept
{
    mStates.push_back(state);
}

// ---- CTestVoiceEnder ----

CTestVoiceEnder::CTestVoiceEnder()
{
    mNumOutputs = 1;
    mVoiceControl = true;
}

bool CTestVoiceEnder::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CTestVoiceEnder::Prepare() noexcept
{
    mOutputs.SetConstant(0);
    // A gate-off seen by HandleEvent takes effect here, at the next Prepare: the voice is released
    // and finished on the stream, and Process then writes 0 instead of 1.
    if (mEndPending)
    {
        mEndPending = false;
        mStream->MarkVoiceReleased(mChainIndex);
        mVoiceEnded = true;
        mStream->VoiceFinished(mChainIndex);
    }
    return true;
}

void CTestVoiceEnder::Process(int n) noexcept
{
    ++mProcessed;
    mOut = mOutputs.WriteConstant(0, mVoiceEnded ? 0.0f : 1.0f, n);
}

bool CTestVoiceEnder::HandleEvent(const CEvent& event) noexcept
{
    if (event.mType != et_setGate)
        return false;
    // A nonzero gate revives the voice and cancels any pending end; a zero gate only schedules the
    // end.
    if (event.mIntValue != 0)
    {
        mVoiceEnded = false;
        mEndPending = false;
    }
    else
        mEndPending = true;
    return true;
}

void CTestVoiceEnder::NotifyState(int state) noexcept
{
    // Re-enabling the chain also revives the output to 1.
    if (state == ms_chainEnabled)
        mVoiceEnded = false;
}

// ---- CTestInput ----

CTestInput::CTestInput()
{
    mNumOutputs = 1;
}

bool CTestInput::BindPorts()
{
    mOutputs.BindPort(0, &mOut);
    return true;
}

// ---- helpers ----

Channel Impulse(int n, int at)
{
    Channel v(static_cast<std::size_t>(n), 0.0f);
    // at must lie in [0, n); for example Impulse(4, 1) gives {0, 1, 0, 0}.
    v[static_cast<std::size_t>(at)] = 1.0f;
    return v;
}

Channel Noise(int n, unsigned seed)
{
    Channel v(static_cast<std::size_t>(n));
    for (auto& x : v)
    {
        // Linear congruential step, wrapping modulo 2^32, so the same seed always gives the same
        // channel.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits, scaled by 2^-23 and shifted down by 1, give values in [-1, 1): 0 maps
        // to -1, and 16777215 maps to just under 1.
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

namespace
{
std::unique_ptr<CModule> NewSink()
{
    // The sink type is a recorder built with alwaysRun set, so it is active from the start.
    return std::make_unique<CTestRecorder>(true);
}
} // namespace

void RegisterTestModules(CAudioStream& stream)
{
    stream.RegisterModuleType(kTestSourceType, &CreateModule<CTestSource>);
    stream.RegisterModuleType(kTestRecorderType, &CreateModule<CTestRecorder>);
    stream.RegisterModuleType(kTestSinkType, &NewSink);
    stream.RegisterModuleType(kTestVoiceEnderType, &CreateModule<CTestVoiceEnder>);
    stream.RegisterModuleType(kTestInputType, &CreateModule<CTestInput>);
}

// ---- EngineFixture ----

EngineFixture::EngineFixture(float sampleRate, int numInputs, int numOutputs)
    : mNumInputs(numInputs), mNumOutputs(numOutputs)
{
    RegisterTestModules(Stream());
    Stream().SetSampleRate(sampleRate);
    Stream().SetNumInputs(numInputs);
    Stream().SetNumOutputs(numOutputs);
}

bool EngineFixture::Add(int chain, int typeId, int moduleId)
{
    return Stream().AddModule(chain, typeId, moduleId);
}

bool EngineFixture::Connect(int destChain, int destModule, int destInput, int srcChain, int srcModule,
                            int srcOutput)
{
    // The fixture takes the destination first; the stream's Connect wants the destination chain,
    // then the source, then the destination module and input.
    return Stream().Connect(destChain, srcChain, srcModule, srcOutput, destModule, destInput);
}

bool EngineFixture::EnableChain(int chainIndex, bool enabled)
{
    // Enabling goes through the event path, with the flag carried in mIntValue.
    CEvent e = MakeTestEvent(et_setChainEnabled, chainIndex, 0);
    e.mIntValue = enabled ? 1 : 0;
    return Apply(e);
}

void EngineFixture::BindOutput(int channel, int moduleId, int outputIndex, bool connected)
{
    Stream().SetOutputChannel(channel, moduleId, outputIndex);
    Stream().SetOutputConnected(channel, connected);
}

void EngineFixture::BindInput(int channel, int moduleId, bool connected)
{
    // BindInput adds the CTestInput module to the pre chain itself before routing the channel to
    // it.
    Add(ct_pre, kTestInputType, moduleId);
    Stream().SetInputModule(channel, moduleId);
    Stream().SetInputConnected(channel, connected);
}

Channels EngineFixture::Run(int n, const Channels& inputs, float fill, bool accumulate)
{
    // With mAutoReady set, the graph is marked ready again before every block.
    if (mAutoReady)
        Stream().SetGraphReady();
    return RunHostBlock(Stream(), mNumInputs, mNumOutputs, n, inputs, fill, accumulate);
}

Channels RunHostBlock(CAudioStream& stream, int numInputs, int numOutputs, int n, const Channels& inputs,
                      float fill, bool accumulate)
{
    // A negative n yields empty buffers, but n itself is still passed to ProcessBlock.
    const int length = std::max(n, 0);
    Channels in(static_cast<std::size_t>(numInputs), Channel(static_cast<std::size_t>(length), 0.0f));
    // Short inputs are zero-padded, long ones cut to n, and channels beyond numInputs ignored.
    for (std::size_t c = 0; c < in.size() && c < inputs.size(); ++c)
        std::copy_n(inputs[c].begin(), std::min(inputs[c].size(), in[c].size()), in[c].begin());
    // Outputs start filled with fill, so with accumulate set a test can see what the stream adds
    // to existing content.
    Channels out(static_cast<std::size_t>(numOutputs), Channel(static_cast<std::size_t>(length), fill));
    std::vector<const float*> inPtrs;
    for (auto& c : in)
        inPtrs.push_back(c.data());
    std::vector<float*> outPtrs;
    for (auto& c : out)
        outPtrs.push_back(c.data());
    stream.ProcessBlock(inPtrs.data(), outPtrs.data(), n, accumulate);
    return out;
}

Channels EngineFixture::RunBlocks(int total, int blockSize, const Channels& inputs)
{
    Channels joined(static_cast<std::size_t>(mNumOutputs));
    // blockSize must be positive; the last block takes the remainder, so total 10 with blockSize 4
    // runs blocks of 4, 4 and 2.
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min(blockSize, total - pos);
        Channels slice(inputs.size());
        for (std::size_t c = 0; c < inputs.size(); ++c)
            for (int i = pos; i < pos + n && i < static_cast<int>(inputs[c].size()); ++i)
                slice[c].push_back(inputs[c][static_cast<std::size_t>(i)]);
        Channels out = Run(n, slice);
        for (std::size_t c = 0; c < out.size(); ++c)
            joined[c].insert(joined[c].end(), out[c].begin(), out[c].end());
    }
    return joined;
}

} // namespace qtest
