#pragma once

// The plug-in's VST 2 entry (VstEntry.cpp) and JUCE's wrapper behind it (JuceVstWrapper.cpp).

namespace quorvane::vst
{
/** The operations that the VST 2 header JUCE's wrapper is compiled against numbers otherwise than
    the VST 2.4 ABI does. */
enum class Operation
{
    // host to plug-in
    setBypass,
    getTailSize,
    keysRequired,
    getNumMidiInputChannels,
    getNumMidiOutputChannels,
    // plug-in to host
    ioChanged,
    vendorSpecific,
    updateDisplay,
};

/** The number the wrapper knows operation by. Any thread. */
int WrapperNumber(Operation operation) noexcept;

/** Readies the wrapper of effect (an AEffect) for audio threads that touch it for the first time:
    room for their per-thread flags and for a block's MIDI, so that neither grows on them. The thread
    that opens or resumes the effect, never the audio thread. */
void PrepareAudioThreads(void* effect);
} // namespace quorvane::vst
