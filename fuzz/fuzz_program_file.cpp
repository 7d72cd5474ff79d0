// Opens arbitrary bytes as a program or bank file through the core's file-load entry. Any crash,
// sanitizer report or a core left inconsistent (a refused file that changed something, an accepted
// one that left a broken bank, a message too many or too few) is a failure.

#include "core_fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& f = fuzz::Fixture::Get();
    const juce::File file = f.home.getChildFile("input.xml");
    if (!file.replaceWithData(data, size))
        fuzz::Fail("the input could not be written");

    const fuzz::Snapshot before = fuzz::Snapshot::Of(*f.core);
    const int messagesBefore = f.messages.shown;
    const bool accepted = f.core->LoadFile(file);
    f.Check(accepted, before, messagesBefore);
    return 0;
}
