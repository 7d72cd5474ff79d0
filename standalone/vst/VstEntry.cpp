// The plug-in's VST 2 entry: VSTPluginMain and main make JUCE's wrapper and stand between it and the
// host. The header the wrapper is compiled against leaves some operations without their number
// (it gives them 100000 and more), so the wrapper would answer hosts only on those and send them
// numbers they do not know; here the host's numbers are translated on the way in, the wrapper's on
// the way out. Events blocks lose the SysEx events that carry no data, on which the wrapper fails.

#include "VstEntry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace
{
using quorvane::vst::Operation;

// The records of the VST 2.4 binary interface that the entry reads, as far as it reads them.
struct Effect;
using Dispatcher = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using HostCallback = Dispatcher;

struct Effect
{
    int32_t magic;
    Dispatcher dispatcher;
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

static_assert(offsetof(Effect, dispatcher) == 8);
static_assert(offsetof(SysexEvent, dump) == 32);
static_assert(offsetof(Events<2>, events) == 16);

// The interface's numbers.
constexpr int32_t kEffClose = 1;
constexpr int32_t kEffMainsChanged = 12;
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

/** Each effect's host callback: the wrapper calls the host with the effect, and instances may come
    from different hosts. Entries are added and removed where instances are opened and closed, and
    read from any thread (the audio thread asks the host for the time) without locks or heap. */
class HostTable
{
public:
    ~HostTable()
    {
        for (Node* node = head.load(); node != nullptr;)
        {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }

    void Add(Effect* effect, HostCallback host)
    {
        const std::lock_guard<std::mutex> guard(writers);
        Node* node = head.load();
        while (node != nullptr && node->effect.load() != nullptr)
            node = node->next;
        if (node == nullptr)
        {
            node = new Node;
            node->next = head.load();
            node->host.store(host);
            node->effect.store(effect);
            head.store(node);
            return;
        }
        node->host.store(host);
        node->effect.store(effect);
    }

    void Remove(const Effect* effect)
    {
        const std::lock_guard<std::mutex> guard(writers);
        for (Node* node = head.load(); node != nullptr; node = node->next)
            if (node->effect.load() == effect)
                node->effect.store(nullptr);
    }

    HostCallback Find(const Effect* effect) const noexcept
    {
        if (effect == nullptr)
            return nullptr;
        for (const Node* node = head.load(); node != nullptr; node = node->next)
            if (node->effect.load() == effect)
                return node->host.load();
        return nullptr;
    }

private:
    struct Node
    {
        std::atomic<Effect*> effect{nullptr};
        std::atomic<HostCallback> host{nullptr};
        Node* next = nullptr;
    };

    std::atomic<Node*> head{nullptr};
    std::mutex writers;
};

HostTable gHosts;
/** The wrapper's dispatcher, the same for every instance. */
std::atomic<Dispatcher> gWrapperDispatcher{nullptr};
/** The host of the instance being made on this thread: the wrapper calls it before the entry knows
    the effect. */
thread_local HostCallback tOpeningHost = nullptr;

intptr_t CallHost(Effect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    HostCallback host = gHosts.Find(effect);
    if (host == nullptr)
        host = tOpeningHost;
    return host != nullptr ? host(effect, ToHost(opcode), index, value, ptr, opt) : 0;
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
    if (opcode == kEffProcessEvents)
        return PassEvents(wrapper, effect, index, value, ptr, opt);
    const intptr_t result = wrapper(effect, ToWrapper(opcode), index, value, ptr, opt);
    // The wrapper has deleted the effect; only its address is compared.
    if (opcode == kEffClose)
        gHosts.Remove(effect);
    if (opcode == kEffMainsChanged && value != 0)
        quorvane::vst::PrepareAudioThreads(effect);
    return result;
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
    tOpeningHost = nullptr;
    if (effect == nullptr)
        return nullptr;
    gHosts.Add(effect, host);
    quorvane::vst::PrepareAudioThreads(effect);
    gWrapperDispatcher.store(effect->dispatcher);
    effect->dispatcher = &Dispatch;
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
