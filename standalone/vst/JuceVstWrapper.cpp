// JUCE's VST 2 wrapper, compiled here instead of as juce_add_plugin's own source, so that the
// plug-in's entry (VstEntry.cpp) stands between hosts and the wrapper: the wrapper's VSTPluginMain
// is renamed and its main made weak, and the entry's own two take their names.
#pragma redefine_extname VSTPluginMain quorvaneJuceVSTPluginMain
#pragma weak main_plugin
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>

#include "VstEntry.h"

// The header marks the numbers it does not know as deprecated.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
int quorvane::vst::WrapperNumber(Operation operation) noexcept
{
    switch (operation)
    {
        case Operation::setBypass:
            return Vst2::effSetBypass;
        case Operation::getTailSize:
            return Vst2::effGetTailSize;
        case Operation::keysRequired:
            return Vst2::effKeysRequired;
        case Operation::getNumMidiInputChannels:
            return Vst2::effGetNumMidiInputChannels;
        case Operation::getNumMidiOutputChannels:
            return Vst2::effGetNumMidiOutputChannels;
        case Operation::ioChanged:
            return Vst2::audioMasterIOChanged;
        case Operation::vendorSpecific:
            return Vst2::audioMasterVendorSpecific;
        case Operation::updateDisplay:
            return Vst2::audioMasterUpdateDisplay;
    }
    return -1;
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// The wrapper keeps what the entry prepares private. An explicit instantiation may name private
// members; each one hands its member pointer out through a friend function.
template <typename Tag, typename Tag::Type member>
struct MemberAccess
{
    friend typename Tag::Type Member(Tag) { return member; }
};

struct ThreadFlagTag
{
    using Type = juce::ThreadLocalValue<bool> JuceVSTWrapper::*;
    friend Type Member(ThreadFlagTag);
};
template struct MemberAccess<ThreadFlagTag, &JuceVSTWrapper::inParameterChangedCallback>;

struct MidiBufferTag
{
    using Type = juce::MidiBuffer JuceVSTWrapper::*;
    friend Type Member(MidiBufferTag);
};
template struct MemberAccess<MidiBufferTag, &JuceVSTWrapper::midiEvents>;

// The holder list of a ThreadLocalValue; its element type is private too, so it is only deduced.
template <auto member>
struct HolderAccess
{
    friend auto& Holders(juce::ThreadLocalValue<bool>& value) { return value.*member; }
};
auto& Holders(juce::ThreadLocalValue<bool>& value);
template struct HolderAccess<&juce::ThreadLocalValue<bool>::first>;

/** Holders free for a thread's first touch of the wrapper's per-thread flag, which happens on the
    audio thread when a MIDI program change tells the host of its parameters. */
constexpr int kSpareThreadFlags = 16;
/** Room in the wrapper's MIDI buffer for this many three-byte events per block (it makes room
    for about 200 itself). */
constexpr int kMidiEventsPerBlock = 8192;
/** A three-byte event in a juce::MidiBuffer: its sample position (4 bytes), its size (2), its data. */
constexpr int kMidiBufferBytesPerEvent = 4 + 2 + 3;

/** Adds released holders to the flag until kSpareThreadFlags are free: the flag gives a new thread
    a released holder before it allocates one. */
void AddSpareThreadFlags(juce::ThreadLocalValue<bool>& flag)
{
    auto& first = Holders(flag);
    using Holder = std::remove_pointer_t<decltype(first.get())>;
    int spare = 0;
    for (Holder* holder = first.get(); holder != nullptr; holder = holder->next)
        if (holder->threadId.get() == nullptr)
            ++spare;
    // Pushed the way the flag pushes its own, so that threads touching it meanwhile are safe.
    for (; spare < kSpareThreadFlags; ++spare)
    {
        auto* holder = new Holder(nullptr, first.get());
        while (!first.compareAndSetBool(holder, holder->next))
            holder->next = first.get();
    }
}
} // namespace

void quorvane::vst::PrepareAudioThreads(void* effect)
{
    auto* wrapper = static_cast<JuceVSTWrapper*>(static_cast<Vst2::AEffect*>(effect)->object);
    if (wrapper == nullptr)
        return;
    AddSpareThreadFlags(wrapper->*Member(ThreadFlagTag{}));
    (wrapper->*Member(MidiBufferTag{})).ensureSize(static_cast<size_t>(kMidiEventsPerBlock * kMidiBufferBytesPerEvent));
}
