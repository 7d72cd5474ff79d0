#pragma once

#include "core/VLTProcessBase.h"

/** Engine module ids of the effect's graph. */
namespace VLTModule
{
// Pre chain
constexpr int kHighpassSmoothing = 10003;
constexpr int kLowpassSmoothing = 10004;
constexpr int kVolumeSmoothing = 10005;
constexpr int kInputLeft = 10006;
constexpr int kInputRight = 10007;
constexpr int kHighpassLeft = 10008;
constexpr int kLowpassLeft = 10009;
constexpr int kHighpassRight = 10010;
constexpr int kLowpassRight = 10011;
// Every voice chain
constexpr int kDepthSmoothing = 10001;
constexpr int kLfoRate = 10012;
constexpr int kLfoPhase = 10013;
constexpr int kLfo = 10014;
constexpr int kModulation = 10015;
constexpr int kDelay = 10016;
constexpr int kFadeIn = 10017;  ///< voices 4-19 only
constexpr int kFadeOut = 10018; ///< voices 4-19 only
// Post chain
constexpr int kMixSmoothing = 10002;
constexpr int kFirstWidthSmoothing = 10019; ///< + pair 0..9
constexpr int kFirstWiden = 10029;          ///< + pair 0..9
constexpr int kWetGainSmoothing = 10039;
constexpr int kWetSumLeft = 10040;
constexpr int kWetSumRight = 10041;
constexpr int kWetMono = 10042;
constexpr int kWetLeft = 10043;
constexpr int kWetRight = 10044;
constexpr int kMixLeft = 10045;
constexpr int kMixRight = 10046;
constexpr int kOutputLeft = 10047;
constexpr int kOutputRight = 10048;
constexpr int kMeterLeft = 10049;
constexpr int kMeterRight = 10050;
} // namespace VLTModule

/** The product's process object: an ensemble of up to twenty modulated delay voices behind a high-pass
    and a low-pass, spread in pairs across the stereo field, mixed with the dry signal and scaled by
    Volume. It builds its graph in the engine once and afterwards only posts events. */
class CVLTProcess : public CVLTProcessBase
{
public:
    static constexpr int kNumParameters = 7;
    static constexpr int kNumVoices = 20;
    static constexpr int kNumFixedVoices = 4; ///< voices 0-3 always run and have no gates
    static constexpr int kNumPairs = 10;
    static constexpr int kFirstVoiceChain = 5;

    /** Parameter indexes. */
    enum
    {
        kHighpass = 0,
        kLowpass = 1,
        kVoices = 2,
        kDetune = 3,
        kStereo = 4,
        kMix = 5,
        kVolume = 6,
    };

    /** Sets the constants the core reads: 2 inputs, 2 outputs, 16 programs, MIDI positions in steps of
        16 samples, beat wrap 16, outputs written (not accumulated). */
    CVLTProcess();
    ~CVLTProcess() override = default;

    /** Text of a Voices step ("4 Voices" .. "20 Voices") into a 16-byte buffer; nothing for any other
        parameter or step. Any thread (parameter table lock held by the caller). */
    void DescribeValue(int index, int valueIndex, char* buffer) override;
    /** Builds the whole graph and sets the engine's graph-ready flag. Always true; the sample rate is
        not used. Construction thread, once. */
    bool BuildGraph(float sampleRate) override;
    /** Defines the seven parameters with their ranges, display and defaults. Always true. Construction
        thread, once. */
    bool DefineParameters() override;
    /** Names inputs "1", "2" and outputs "1", "2". Always true. Construction thread, once. */
    bool DefineChannels() override;
    /** Clears the clip marks of the editor's level meters; nothing without an editor. Thread that
        activated the program, inside the core's editor-use bracket. */
    void ProgramChanged(juce::AudioProcessorEditor* editor) override;
    /** Re-points the graph's inputs and outputs for the host's channel counts (0, 1, 2 or more).
        Thread that starts playback. */
    void SetChannelConfiguration(int hostInputs, int hostOutputs) override;
    void NoteOn(int position, int note, int velocity) override;
    void NoteOff(int position, int note) override;
    /** Turns a parameter's engine value into events at sample offset position. Any thread, parameter
        table lock held. */
    void ParameterChanged(int position, int index, float engineValue) override;
    void ParameterDataChanged(int position, int index, int length, const void* data) override;
    void Controller(int position, int controller, float value) override;
    /** The effect handles no command. */
    bool HandleCommand(int id, int argument) override;
    /** The longest delay line plus the filters' fall by 60 dB at their lowest cutoff. */
    double GetTailLengthSeconds() const override;

    // Parameter setters: each posts its events as one batch at the given offset (any thread).
    void SetHighpass(int position, float pitch);
    void SetLowpass(int position, float pitch);
    /** step 0..4 gives 4, 8, 12, 16 or 20 voices; any other step switches every voice off. */
    void SetVoices(int position, int step);
    /** Modulation depth in ms of every voice = value x the voice's detune factor. */
    void SetDetune(int position, float value);
    /** Width of every voice pair = value x the pair's width factor. */
    void SetStereoWidth(int position, float value);
    void SetMix(int position, float mix);
    void SetVolume(int position, float gain);

    /** Posts each voice's LFO rate (committed at once). Construction thread, from BuildGraph. */
    void StartVoices();
};
