// The plug-in's VST 2 entry: VSTPluginMain and main make JUCE's wrapper and stand between it and the
// host. The header the wrapper is compiled against leaves some operations without their number
// (it gives them 100000 and more), so the wrapper would answer hosts only on those and send them
// numbers they do not know; here the host's numbers are translated on the way in, the wrapper's on
// the way out. Events blocks lose the SysEx events that carry no data, on which the wrapper fails.
// The wrapper frees the buffers of its blocks when it suspends, resumes or closes, so no block runs
// then, and a block that comes while the effect is suspended is silence; a close closes the editor
// first, as the host's editor close does.

#include "VstEntry.h"

#include "core/SampleRates.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

/** A seam for the plug-in's own test host, which defines it to force the order of threads; no other
    host does, and then it is not called. Called with a stage below, on the thread at that stage. */
extern "C" __attribute__((weak)) void quorvaneVstEntryHook(int stage);

namespace
{
using quorvane::vst::Operation;

// The stages at which the entry calls quorvaneVstEntryHook.
/** An instance's close has deleted it; its entry is still in the table. */
constexpr int kClosedNotRemoved = 1;
/** A new instance is made; it is not yet in the table. */
constexpr int kMadeNotAdded = 2;

// The records of the VST 2.4 binary interface that the entry reads, as far as it reads them.
struct Effect;
using Dispatcher = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using HostCallback = Dispatcher;

template <typename Sample>
using Block = void (*)(Effect*, Sample** inputs, Sample** outputs, int32_t frames);

struct Effect
{
    int32_t magic;
    Dispatcher dispatcher;
    void* process;
    void* setParameter;
    void* getParameter;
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
    Block<float> processReplacing;
    Block<double> processDoubleReplacing;
    // the rest of the record is the wrapper's
};

struct Event
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
};

struct SysexEvent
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

/** An events block with room for kCapacity events (the interface declares two and hosts add more). */
template <int kCapacity>
struct Events
{
    int32_t numEvents;
    intptr_t reserved;
    Event* events[kCapacity];
};

static_assert(offsetof(Effect, dispatcher) == 8 && offsetof(Effect, numOutputs) == 52);
static_assert(offsetof(Effect, processReplacing) == 120 && offsetof(Effect, processDoubleReplacing) == 128);
static_assert(offsetof(SysexEvent, dump) == 32);
static_assert(offsetof(Events<2>, events) == 16);

// The interface's numbers.
constexpr int32_t kEffClose = 1;
constexpr int32_t kEffSetSampleRate = 10;
constexpr int32_t kEffMainsChanged = 12;
constexpr int32_t kEffEditClose = 15;
constexpr int32_t kEffProcessEvents = 25;
constexpr int32_t kSysExType = 6;

struct Renumbered
{
    int32_t published;
    Operation operation;
};

constexpr Renumbered kHostToPlugin[] = {
    {44, Operation::setBypass},
    {52, Operation::getTailSize},
    {57, Operation::keysRequired},
    {78, Operation::getNumMidiInputChannels},
    {79, Operation::getNumMidiOutputChannels},
};

constexpr Renumbered kPluginToHost[] = {
    {13, Operation::ioChanged},
    {35, Operation::vendorSpecific},
    {42, Operation::updateDisplay},
};

int32_t ToWrapper(int32_t opcode) noexcept
{
    for (const auto& r : kHostToPlugin)
        if (opcode == r.published)
            return quorvane::vst::WrapperNumber(r.operation);
    return opcode;
}

int32_t ToHost(int32_t opcode) noexcept
{
    for (const auto& r : kPluginToHost)
        if (opcode == quorvane::vst::WrapperNumber(r.operation))
            return r.published;
    return opcode;
}

/** Clears the block's first channels outputs. */
template <typename Sample>
void Silence(Sample** outputs, int32_t channels, int32_t frames) noexcept
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int32_t c = 0; c < channels; ++c)
        if (outputs[c] != nullptr)
            std::fill_n(outputs[c], frames, Sample(0));
}

/** Each effect's host callback, and the gate between its blocks and the calls that free what a
    block uses. The wrapper calls the host with the effect, and instances may come from different
    hosts. Entries are added where instances are opened and cleared where they are closed, and read
    from any thread (the audio thread asks the host for the time) without locks or heap. Nodes are
    reused, never freed, and the table has no destructor: threads a host still runs while the
    process ends find it whole. */
class HostTable
{
public:
    /** Enters a new effect; waits while another is being closed. The opening thread. */
    void Add(Effect* effect, HostCallback host)
    {
        const std::lock_guard<std::mutex> guard(writers);
        Node* node = head.load();
        while (node != nullptr && node->effect.load() != nullptr)
            node = node->next;
        const bool fresh = node == nullptr;
        if (fresh)
            node = new Node;
        node->host.store(host);
        node->numOutputs.store(effect->numOutputs);
        {
            const std::lock_guard<std::mutex> gate(node->gate);
            node->suspended = false;
        }
        node->effect.store(effect);
        if (fresh)
        {
            node->next = head.load();
            head.store(node);
        }
    }

    /** The wrapper's close and the removal of the entry in one step, so that an instance made
        meanwhile at the same address is entered only after it; no block runs during the close.
        The host's thread. */
    intptr_t Close(Effect* effect, Dispatcher wrapper, int32_t index, intptr_t value, void* ptr, float opt)
    {
        const std::lock_guard<std::mutex> guard(writers);
        Node* node = FindNode(effect);
        std::unique_lock<std::mutex> gate;
        if (node != nullptr)
            gate = std::unique_lock<std::mutex>(node->gate);
        const intptr_t result = wrapper(effect, kEffClose, index, value, ptr, opt);
        if (quorvaneVstEntryHook != nullptr)
            quorvaneVstEntryHook(kClosedNotRemoved);
        if (node != nullptr)
            node->effect.store(nullptr);
        return result;
    }

    /** Suspends or resumes the effect (the wrapper frees and makes its channel buffers) while no
        block runs; blocks that come while the effect is suspended give silence. A resume also readies
        the wrapper for audio threads new to it. The host's thread. */
    intptr_t SwitchMains(Effect* effect, Dispatcher wrapper, int32_t index, intptr_t value, void* ptr, float opt)
    {
        Node* node = FindNode(effect);
        if (node == nullptr)
            return wrapper(effect, kEffMainsChanged, index, value, ptr, opt);
        const std::lock_guard<std::mutex> gate(node->gate);
        if (node->effect.load() != effect)
            return 0;
        const intptr_t result = wrapper(effect, kEffMainsChanged, index, value, ptr, opt);
        node->suspended = value == 0;
        if (value != 0)
            quorvane::vst::PrepareAudioThreads(effect);
        return result;
    }

    /** Runs the wrapper's block unless the effect is suspended or being suspended, resumed or
        closed: then the block is silence. The gate is only tried, never waited for. The audio
        thread. */
    template <typename Sample>
    void Process(Effect* effect, Sample** inputs, Sample** outputs, int32_t frames, Block<Sample> wrapper) noexcept
    {
        Node* node = FindNode(effect);
        if (node == nullptr)
            return;
        const std::unique_lock<std::mutex> gate(node->gate, std::try_to_lock);
        if (gate.owns_lock() && !node->suspended && node->effect.load() == effect)
            wrapper(effect, inputs, outputs, frames);
        else
            Silence(outputs, node->numOutputs.load(), frames);
    }

    HostCallback Find(const Effect* effect) const noexcept
    {
        const Node* node = FindNode(effect);
        return node != nullptr ? node->host.load() : nullptr;
    }

private:
    struct Node
    {
        std::atomic<Effect*> effect{nullptr};
        std::atomic<HostCallback> host{nullptr};
        std::atomic<int32_t> numOutputs{0};
        /** Held by suspend, resume and close, tried by blocks. */
        std::mutex gate;
        /** Under gate. */
        bool suspended = false;
        Node* next = nullptr;
    };

    Node* FindNode(const Effect* effect) const noexcept
    {
        if (effect == nullptr)
            return nullptr;
        for (Node* node = head.load(); node != nullptr; node = node->next)
            if (node->effect.load() == effect)
                return node;
        return nullptr;
    }

    std::atomic<Node*> head{nullptr};
    std::mutex writers;
};
static_assert(std::is_trivially_destructible_v<HostTable>);

HostTable gHosts;
/** The wrapper's dispatcher and blocks, the same for every instance. */
std::atomic<Dispatcher> gWrapperDispatcher{nullptr};
std::atomic<Block<float>> gWrapperProcess{nullptr};
std::atomic<Block<double>> gWrapperProcessDouble{nullptr};
/** The host of the instance being made on this thread: the wrapper calls it before the entry knows
    the effect, and the table may still hold the address for an instance being closed. It lives in
    the static TLS block: the dynamic one a loaded library's thread_local gets by default is
    allocated at a thread's first read, and the audio thread reads this on every host call. */
__attribute__((tls_model("initial-exec"))) thread_local HostCallback tOpeningHost = nullptr;

intptr_t CallHost(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    const HostCallback host = tOpeningHost != nullptr ? tOpeningHost : gHosts.Find(effect);
    return host != nullptr ? host(effect, ToHost(opcode), index, value, ptr, opt) : 0;
}

void ProcessReplacing(Effect* effect, float** inputs, float** outputs, int32_t frames)
{
    gHosts.Process(effect, inputs, outputs, frames, gWrapperProcess.load());
}

void ProcessDoubleReplacing(Effect* effect, double** inputs, double** outputs, int32_t frames)
{
    gHosts.Process(effect, inputs, outputs, frames, gWrapperProcessDouble.load());
}

bool IsEmptySysEx(const Event* event) noexcept
{
    if (event == nullptr || event->type != kSysExType)
        return false;
    const auto* sysex = reinterpret_cast<const SysexEvent*>(event);
    return sysex->dump == nullptr || sysex->dumpBytes <= 0;
}

/** Hands the wrapper the block's events without the empty SysEx ones, in their order: a block
    holding none goes as it is, any other in parts through a block on the stack (the wrapper adds
    each block's events to those it already has for the next audio block). */
intptr_t PassEvents(Dispatcher wrapper, Effect* effect, int32_t index, intptr_t value, void* ptr,
                    float opt) noexcept
{
    const auto* events = static_cast<const Events<2>*>(ptr);
    if (events == nullptr)
        return 0;
    bool clean = true;
    for (int32_t i = 0; i < events->numEvents && clean; ++i)
        clean = !IsEmptySysEx(events->events[i]);
    if (clean)
        return wrapper(effect, kEffProcessEvents, index, value, ptr, opt);

    constexpr int kPart = 64;
    Events<kPart> part{};
    intptr_t result = 1;
    for (int32_t i = 0; i < events->numEvents; ++i)
    {
        Event* event = events->events[i];
        if (IsEmptySysEx(event))
            continue;
        part.events[part.numEvents++] = event;
        if (part.numEvents == kPart)
        {
            result = wrapper(effect, kEffProcessEvents, index, value, &part, opt);
            part.numEvents = 0;
        }
    }
    if (part.numEvents > 0)
        result = wrapper(effect, kEffProcessEvents, index, value, &part, opt);
    return result;
}

intptr_t Dispatch(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    const Dispatcher wrapper = gWrapperDispatcher.load();
    switch (opcode)
    {
        case kEffProcessEvents:
            return PassEvents(wrapper, effect, index, value, ptr, opt);
        case kEffSetSampleRate:
            // The wrapper reports its tail in samples of the host's rate, cast to 32 bits: it gets the
            // rate the core runs at, and a rate that is none (not a number, 0 or below) is ignored.
            if (!(opt > 0.0f))
                return 0;
            return wrapper(effect, kEffSetSampleRate, index, value, ptr, static_cast<float>(ServedSampleRate(opt)));
        case kEffMainsChanged:
            return gHosts.SwitchMains(effect, wrapper, index, value, ptr, opt);
        case kEffClose:
            // The wrapper's close deletes an open editor while JUCE's message thread runs again and
            // may still paint it; the editor's own close keeps that thread stopped until it is gone.
            wrapper(effect, kEffEditClose, 0, 0, nullptr, 0.0f);
            return gHosts.Close(effect, wrapper, index, value, ptr, opt);
        default:
            return wrapper(effect, ToWrapper(opcode), index, value, ptr, opt);
    }
}
} // namespace

extern "C" Effect* quorvaneJuceVSTPluginMain(HostCallback host);

namespace
{
Effect* Open(HostCallback host)
{
    if (host == nullptr)
        return nullptr;
    tOpeningHost = host;
    Effect* effect = quorvaneJuceVSTPluginMain(&CallHost);
    if (effect != nullptr)
    {
        if (quorvaneVstEntryHook != nullptr)
            quorvaneVstEntryHook(kMadeNotAdded);
        quorvane::vst::PrepareAudioThreads(effect);
        gWrapperDispatcher.store(effect->dispatcher);
        gWrapperProcess.store(effect->processReplacing);
        gWrapperProcessDouble.store(effect->processDoubleReplacing);
        effect->dispatcher = &Dispatch;
        effect->processReplacing = &ProcessReplacing;
        effect->processDoubleReplacing = &ProcessDoubleReplacing;
        gHosts.Add(effect, host);
    }
    tOpeningHost = nullptr;
    return effect;
}
} // namespace

extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(HostCallback host);
extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(HostCallback host)
{
    return Open(host);
}

// The older name some hosts look for.
extern "C" __attribute__((visibility("default"))) Effect* QuorvaneMain(HostCallback host) asm("main");
extern "C" __attribute__((visibility("default"))) Effect* QuorvaneMain(HostCallback host)
{
    return Open(host);
}
