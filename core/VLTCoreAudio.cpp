// The core's audio processing: preparing, and every host block with its transport, channels and
// MIDI, on the audio thread.

#include "core/VLTCore.h"
#include "core/SampleRates.h"

#include "core/GuiEventQueue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int kMidiBlinkTicks = 5;

/** System messages mean nothing to the core, and a long one would make MidiMessage allocate. */
bool IsChannelMessage(const juce::MidiMessageMetadata& metadata) noexcept
{
    return metadata.numBytes > 0 && metadata.data[0] < 0xf0;
}

bool IsProgramChange(const juce::MidiMessageMetadata& metadata) noexcept
{
    return IsChannelMessage(metadata) && (metadata.data[0] & 0xf0) == 0xc0;
}

bool IsController(const juce::MidiMessageMetadata& metadata) noexcept
{
    return IsChannelMessage(metadata) && metadata.numBytes >= 3 && (metadata.data[0] & 0xf0) == 0xb0;
}

/** For each controller number and each part of a block, the buffer index of the controller's last
    change in that part, or -1. */
using LastControllerChanges = std::array<std::array<int, kControllerChangesPerBlock>, 128>;

int PartOfBlock(int samplePosition, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0;
    const long long part = static_cast<long long>(std::max(0, samplePosition)) * kControllerChangesPerBlock / numSamples;
    return static_cast<int>(std::min<long long>(part, kControllerChangesPerBlock - 1));
}

void FindLastControllerChanges(const juce::MidiBuffer& midi, int numSamples, LastControllerChanges& last) noexcept
{
    for (auto& parts : last)
        parts.fill(-1);
    int index = 0;
    for (const juce::MidiMessageMetadata metadata : midi)
    {
        if (IsController(metadata))
            last[metadata.data[1] & 0x7f][static_cast<size_t>(PartOfBlock(metadata.samplePosition, numSamples))] = index;
        ++index;
    }
}

/** The buffer index of the block's last program change, or -1. */
int LastProgramChange(const juce::MidiBuffer& midi) noexcept
{
    int last = -1;
    int index = 0;
    for (const juce::MidiMessageMetadata metadata : midi)
    {
        if (IsProgramChange(metadata))
            last = index;
        ++index;
    }
    return last;
}

} // namespace

void CVLTCore::prepareToPlay(double newSampleRate, int)
{
    // Core and engine run at the served rate nearest to the host's. A rate that is no number, 0 or
    // below is none: the rate in use stays (the lowest before the first).
    sampleRate = static_cast<float>(ServedSampleRate(newSampleRate > 0.0 ? newSampleRate : sampleRate));
    if (engine.GetStream() != nullptr)
        engine.SetSampleRate(sampleRate);
    hostInputs = getTotalNumInputChannels();
    hostOutputs = getTotalNumOutputChannels();
    process->SetChannelConfiguration(hostInputs, hostOutputs);
    // Whatever a past non-finite or overflowing input left in the graph goes now, before playback
    // starts again; finite state is left exactly as it is.
    if (engine.GetStream() != nullptr)
        engine.ClearNonFiniteState();
    prepared = true;
}

void CVLTCore::releaseResources()
{
    prepared = false;
}

bool CVLTCore::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const int inputs = layouts.getMainInputChannels();
    const int outputs = layouts.getMainOutputChannels();
    return inputs >= 1 && inputs <= 2 && outputs >= 1 && outputs <= 2;
}

void CVLTCore::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!prepared.load() || engine.GetStream() == nullptr)
        return;
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    UpdateTransport(numSamples);
    BindHostChannels(buffer);
    // A MIDI program change that met a busy bank applies now, at the start of this block, unless
    // this block brings a later one.
    const int lastProgramChange = LastProgramChange(midi);
    const int pendingProgram = pendingMidiProgram.exchange(-1);
    if (pendingProgram >= 0 && lastProgramChange < 0)
        ProgramChangeFromMidi(pendingProgram);
    process->BeginBlock(sampleRate, numSamples);
    process->ProcessBlock(buffer, midi);
    HandleMidi(midi, lastProgramChange, numSamples);
    midi.clear();

    engine.ProcessBlock(inputPointers.data(), outputPointers.data(), numSamples,
                        process->GetAccumulateOutput());

    // Host outputs the process does not declare; channels past the host's outputs are not ours.
    const int outputs = std::min(hostOutputs, buffer.getNumChannels());
    for (int channel = declaredOutputs; channel < outputs; ++channel)
        buffer.clear(channel, 0, numSamples);
}

void CVLTCore::UpdateTransport(int numSamples)
{
    juce::AudioPlayHead* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;

    // Missing fields read as the old position record's defaults: 120 bpm, 4/4, position 0.
    const double hostTempo = position->getBpm().orFallback(120.0);
    const auto signature = position->getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature{});
    engine.SetTempo(static_cast<float>(hostTempo));
    engine.SetTransportState(position->getIsPlaying(), position->getIsRecording());
    engine.SetTimeSignature(signature.numerator, signature.denominator);

    if (position->getIsPlaying())
    {
        lastSongPosition = position->getPpqPosition().orFallback(0.0);
        engine.SetSongPosition(lastSongPosition);
        samplesSinceSongPosition = numSamples;
        return;
    }

    double songPosition = lastSongPosition;
    if (sampleRate > 0.0f)
        songPosition += samplesSinceSongPosition / static_cast<double>(sampleRate) * (hostTempo / 60.0);
    const int wrap = process->GetBeatWrap();
    if (wrap > 0)
        songPosition -= std::trunc(songPosition / wrap) * wrap;
    engine.SetSongPosition(songPosition);
    samplesSinceSongPosition += numSamples;
}

void CVLTCore::BindHostChannels(juce::AudioBuffer<float>& buffer)
{
    // A channel counts as connected only when the host has it and the buffer really carries it.
    const int channels = buffer.getNumChannels();
    for (int i = 0; i < declaredInputs; ++i)
    {
        const bool connected = i < hostInputs && i < channels;
        if (connected)
            inputPointers[static_cast<size_t>(i)] = buffer.getReadPointer(i);
        engine.SetInputConnected(i, connected);
    }
    for (int i = 0; i < declaredOutputs; ++i)
    {
        const bool connected = i < hostOutputs && i < channels;
        if (connected)
            outputPointers[static_cast<size_t>(i)] = buffer.getWritePointer(i);
        engine.SetOutputConnected(i, connected);
    }
}

void CVLTCore::HandleMidi(juce::MidiBuffer& midi, int lastProgramChange, int numSamples)
{
    if (midi.isEmpty())
        return;
    const int granularity = std::max(1, process->GetMidiPositionGranularity());
    LastControllerChanges lastControllerChanges;
    FindLastControllerChanges(midi, numSamples, lastControllerChanges);
    int index = -1;
    for (const juce::MidiMessageMetadata metadata : midi)
    {
        ++index;
        if (!IsChannelMessage(metadata))
            continue;
        // Only the block's last program change can be heard: the earlier ones would each cost a
        // whole program's engine events and no more.
        if (IsProgramChange(metadata) && index != lastProgramChange)
            continue;
        // Likewise a controller's earlier changes in a part of the block: each would cost engine
        // events for a value that holds only until the next.
        if (IsController(metadata) &&
            lastControllerChanges[metadata.data[1] & 0x7f][static_cast<size_t>(
                PartOfBlock(metadata.samplePosition, numSamples))] != index)
            continue;
        const juce::MidiMessage message = metadata.getMessage();
        const int position = std::max(0, metadata.samplePosition) / granularity * granularity;
        if (message.isNoteOn())
            process->NoteOn(position, message.getNoteNumber(), message.getVelocity());
        else if (message.isNoteOff())
            process->NoteOff(position, message.getNoteNumber());
        else if (message.isPitchWheel())
            process->Controller(position, 1000,
                                static_cast<float>(message.getPitchWheelValue() - 8192) * 0.0001220703125f);
        else if (message.isAftertouch())
            process->PolyPressure(position, 1002, message.getNoteNumber(),
                                  static_cast<float>(message.getAfterTouchValue()) / 127.0f);
        else if (message.isProgramChange())
            ProgramChangeFromMidi(message.getProgramChangeNumber());
        else if (message.isController())
            ControllerFromMidi(position, message.getControllerNumber(), message.getControllerValue());
        else if (message.isChannelPressure())
            process->Controller(position, 1001,
                                static_cast<float>(message.getChannelPressureValue()) / 127.0f);
    }

    const ScopedEditorUse use(*this);
    PostGuiEvent(use.getEditor(), wid_midiActivity, ge_blinkImage, img_midiInActive, img_midiInIdle,
                 kMidiBlinkTicks);
}

void CVLTCore::ProgramChangeFromMidi(int program)
{
    const int count = process->GetNumPrograms();
    if (count <= 0)
        return;
    // The message thread holds the bank lock while it builds an editor or works on files: the audio
    // thread never waits for it, it tries again at the start of the next block. The program's values
    // were decoded when it was stored, so nothing here parses, allocates or frees.
    {
        const juce::ScopedTryLock bankLock(programBank.GetLock());
        if (!bankLock.isLocked())
        {
            pendingMidiProgram = program;
            return;
        }
        if (programBank.GetSlotCount() <= 0)
            return;
        programBank.SetCurrentIndex(program % count);
        programBank.ActivateCurrentProgramDecoded(true);
    }
    engine.SkipSmoothing();
    NotifyProgramChanged();
}

void CVLTCore::ControllerFromMidi(int position, int controller, int value)
{
    const float x = static_cast<float>(value) / 127.0f;
    const int target = learnTarget.load();
    if (learning.load() && target != -1 && midiLearnMap.Assign(controller, target))
    {
        const ScopedEditorUse use(*this);
        PostGuiEvent(use.getEditor(), wid_root, ge_repaint);
    }
    midiLearnMap.DispatchController(position, controller, x);
    process->Controller(position, controller, x);
}
