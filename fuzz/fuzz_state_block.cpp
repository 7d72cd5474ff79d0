// Hands arbitrary bytes to the core as host state: the whole bank (setStateInformation) or the
// current program (setCurrentProgramStateInformation). The first byte chooses: bit 0 the program
// call, bit 1 wraps the remaining bytes as XML text in a well-formed block header, so that mutations
// reach the XML reader; otherwise the remaining bytes are the block as a host would pass it.

#include "core_fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto& f = fuzz::Fixture::Get();
    const bool program = (data[0] & 1) != 0;
    const bool wrap = (data[0] & 2) != 0;
    juce::MemoryBlock block;
    if (wrap)
    {
        const auto length = static_cast<uint32_t>(size - 1);
        uint8_t header[8] = {'V', 'C', '2', '!'};
        for (int i = 0; i < 4; ++i)
            header[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        block.append(header, sizeof header);
    }
    block.append(data + 1, size - 1);
    // A host may pass any pointer with a size of zero; the block's own storage stands in for it.
    const void* bytes = block.getSize() > 0 ? block.getData() : data;
    const int length = static_cast<int>(block.getSize());

    const fuzz::Snapshot before = fuzz::Snapshot::Of(*f.core);
    const int messagesBefore = f.messages.shown;
    if (program)
        f.core->setCurrentProgramStateInformation(bytes, length);
    else
        f.core->setStateInformation(bytes, length);
    // The host calls answer nothing: a refused block shows its message.
    const bool accepted = f.messages.shown == messagesBefore;
    f.Check(accepted, before, messagesBefore);
    return 0;
}
