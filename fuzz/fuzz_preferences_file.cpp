// Opens arbitrary bytes as the preferences file, reads every key the core reads (window position,
// audio setup, last bank, recent files, learned controllers), writes them back and reads the written
// file again. Any crash, hang or sanitizer report, a file that cannot be opened, or values that do
// not come back as they were written is a failure.

#include "core_fuzz_support.h"

#include "core/MidiLearnMap.h"
#include "core/Preferences.h"

#include <cstddef>
#include <cstdint>

namespace
{
bool SameValues(const CPreferenceValues& a, const CPreferenceValues& b)
{
    if (a.windowX != b.windowX || a.windowY != b.windowY || a.lastOpenedBank != b.lastOpenedBank ||
        a.recentFiles.getAllFilenames() != b.recentFiles.getAllFilenames())
        return false;
    if ((a.audioSetup == nullptr) != (b.audioSetup == nullptr))
        return false;
    return a.audioSetup == nullptr || a.audioSetup->isEquivalentTo(b.audioSetup.get(), false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& f = fuzz::Fixture::Get();
    CPreferenceLocations locations;
    locations.preferred = f.home.getChildFile("fuzz/Tralvek/Quorvane.xml");
    locations.perUser = f.home.getChildFile("fuzz/.Tralvek/Quorvane.xml");
    locations.allUsers = f.home.getChildFile("fuzz/var/Tralvek/Quorvane.xml");
    if (!locations.preferred.getParentDirectory().createDirectory().wasOk() ||
        !locations.preferred.replaceWithData(data, size) && size > 0)
        fuzz::Fail("the input could not be written");

    const CParameterManager& table = f.core->GetParameterTable();
    CPreferenceValues first;
    CMidiLearnMap firstMap;
    {
        CPreferences preferences(locations);
        if (!preferences.Load(first, firstMap) || !preferences.LoadMidiLearnMap(firstMap, table))
            fuzz::Fail("the preferences file could not be opened");
        if (!preferences.Save(first, firstMap, table))
            fuzz::Fail("the preferences could not be saved");
    }
    CPreferenceValues second;
    CMidiLearnMap secondMap;
    CPreferences preferences(locations);
    if (!preferences.Load(second, secondMap) || !preferences.LoadMidiLearnMap(secondMap, table))
        fuzz::Fail("the written preferences file could not be opened");
    if (!SameValues(first, second))
        fuzz::Fail("the values did not come back as they were written");
    for (int i = 0; i < table.GetAutomatableCount(); ++i)
        if (firstMap.GetController(i) != secondMap.GetController(i))
            fuzz::Fail("a learned controller did not come back");
    preferences.Close();
    f.home.getChildFile("fuzz").deleteRecursively();
    return 0;
}
