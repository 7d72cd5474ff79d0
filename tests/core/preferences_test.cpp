/*
 * Tests CPreferences, which picks one of three preference file locations, reads plain values into
 * CPreferenceValues and learned controllers into a CMidiLearnMap, and saves both back. Each test
 * runs in PreferencesTest, which points HOME at a temporary folder, places the three locations
 * inside it and resets the global gModalPopupDialogs flag before and after. Load chooses the file
 * in the order preferred, per-user, all-users, and every test calls it before LoadMidiLearnMap or
 * Save. When no location can be used, Load shows one message and returns false. The later tests
 * feed it deep or escaped XML, JUCE's binary form and paths that are no regular file, and check
 * that loading neither hangs nor alters those paths.
 */
#include "core_fixtures.h"

#include "core/LanguageStrings.h"
#include "core/MidiLearnMap.h"
#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace
{
/** A temporary HOME (restored afterwards) with the preferences locations inside it. */
class PreferencesTest : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, so the directory is created from it here. HOME is
    // redirected before any CPreferences reads it.
    void SetUp() override
    {
        root = juce::File::createTempFile("prefs");
        ASSERT_TRUE(root.createDirectory().wasOk());
        // Whether HOME was set is kept apart from its value, so TearDown can unset it rather than
        // set it to an empty string.
        const char* home = std::getenv("HOME");
        hadHome = home != nullptr;
        oldHome = hadHome ? home : "";
        setenv("HOME", root.getChildFile("home").getFullPathName().toRawUTF8(), 1);
        root.getChildFile("home").createDirectory();
        // preferred and perUser lie under the fake home, and allUsers under a var folder beside
        // it, so nothing outside the temporary root is touched.
        locations.preferred = root.getChildFile("home/Tralvek/Quorvane.xml");
        locations.perUser = root.getChildFile("home/.Tralvek/Quorvane.xml");
        locations.allUsers = root.getChildFile("var/Tralvek/Quorvane.xml");
        // The tests give this table to LoadMidiLearnMap and Save. The *_CC keys used below
        // correspond to its parameters 0 to 6.
        parameters.Define(table);
        // The flag is global, so it is reset here and in TearDown to keep one test from passing
        // its value on to the next.
        gModalPopupDialogs = false;
    }
    void TearDown() override
    {
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        root.deleteRecursively();
        gModalPopupDialogs = false;
    }
    // Writes the pairs through JUCE's own PropertiesFile in XML form, so each test starts from a
    // file in the format CPreferences reads. A failed save stops the test.
    void WriteFile(const juce::File& file, const juce::StringPairArray& values)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties(file, options);
        for (const auto& key : values.getAllKeys())
            properties.setValue(key, values[key]);
        ASSERT_TRUE(properties.save());
    }
    juce::File root;
    bool hadHome = false;
    std::string oldHome;
    CPreferenceLocations locations;
    EffectParameters parameters;
    CParameterManager table;
    CMidiLearnMap map;
    MessageRecorder messages;
};
} // namespace

TEST_F(PreferencesTest, DefaultLocationsFollowHome)
{
    // Default() derives both home locations from HOME, here the temporary one, while the all-users
    // file is a fixed absolute path.
    const auto defaults = CPreferenceLocations::Default();
    EXPECT_EQ(defaults.perUser, root.getChildFile("home/.Tralvek/Quorvane.xml"));
    EXPECT_EQ(defaults.preferred, root.getChildFile("home/Tralvek/Quorvane.xml"));
    EXPECT_EQ(defaults.allUsers, juce::File("/var/Tralvek/Quorvane.xml"));
}

TEST_F(PreferencesTest, FirstStartUsesThePerUserFileWithDefaults)
{
    CPreferences preferences(locations);
    CPreferenceValues values;
    // A pair learned before Load does not survive: after Load the map is empty even though no file
    // holds any controller keys.
    map.Assign(3, 1);
    ASSERT_TRUE(preferences.Load(values, map));
    // Without a stored entry, Load gives windowX and windowY -100.
    EXPECT_EQ(values.windowX, -100);
    EXPECT_EQ(values.windowY, -100);
    EXPECT_EQ(values.recentFiles.getNumFiles(), 0);
    EXPECT_TRUE(values.lastOpenedBank.isEmpty());
    EXPECT_EQ(values.audioSetup, nullptr);
    EXPECT_EQ(map.GetPairCount(), 0);
    // LoadMidiLearnMap fills the map from the file's controller keys. With none, it succeeds and
    // adds nothing.
    ASSERT_TRUE(preferences.LoadMidiLearnMap(map, table));
    EXPECT_EQ(map.GetPairCount(), 0);
    // The preferred location is used only when its file already exists, so on a first start the
    // per-user file is chosen.
    EXPECT_EQ(preferences.GetFile()->getFile(), locations.perUser);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PreferencesTest, SavedValuesRoundTripBetweenFreshInstances)
{
    {
        // This instance is destroyed at the end of the block, so the fresh one below reads only
        // what Save wrote.
        CPreferences preferences(locations);
        CPreferenceValues values;
        ASSERT_TRUE(preferences.Load(values, map));
        values.windowX = 120;
        values.windowY = 80;
        values.audioSetup = std::make_unique<juce::XmlElement>("DEVICESETUP");
        values.audioSetup->setAttribute("deviceType", "JACK");
        values.lastOpenedBank = "/banks/My Bank.xml";
        // B is added before A, and the reload gives A first, so the most recently added file sits
        // at index 0 and the order survives saving.
        values.recentFiles.addFile(juce::File("/banks/B.xml"));
        values.recentFiles.addFile(juce::File("/banks/A.xml"));
        // Controller 74 on parameter 0 is saved as Highpass_CC = 74. Parameter 1, with nothing
        // learned, is saved as None.
        map.Assign(74, 0);
        map.Assign(1, 6);
        ASSERT_TRUE(preferences.Save(values, map, table));
    }
    CPreferences preferences(locations);
    CPreferenceValues values;
    CMidiLearnMap loaded;
    ASSERT_TRUE(preferences.Load(values, loaded));
    ASSERT_TRUE(preferences.LoadMidiLearnMap(loaded, table));
    EXPECT_EQ(values.windowX, 120);
    EXPECT_EQ(values.windowY, 80);
    ASSERT_NE(values.audioSetup, nullptr);
    EXPECT_EQ(values.audioSetup->getStringAttribute("deviceType"), "JACK");
    EXPECT_EQ(values.lastOpenedBank, "/banks/My Bank.xml");
    ASSERT_EQ(values.recentFiles.getNumFiles(), 2);
    EXPECT_EQ(values.recentFiles.getFile(0).getFullPathName(), "/banks/A.xml");
    EXPECT_EQ(values.recentFiles.getFile(1).getFullPathName(), "/banks/B.xml");
    EXPECT_EQ(loaded.GetController(0), 74);
    EXPECT_EQ(loaded.GetController(6), 1);
    EXPECT_EQ(loaded.GetController(2), -1);

    auto* file = preferences.GetFile();
    EXPECT_EQ(file->getValue("Lowpass_CC"), "None");
    EXPECT_EQ(file->getValue("Highpass_CC"), "74");
    // Load reads ModalPopupDialogs, but Save never writes it.
    EXPECT_FALSE(file->containsKey("ModalPopupDialogs"));
}

TEST_F(PreferencesTest, RecentFilesKeysFollowTheList)
{
    // Gaps in the numbering do not stop reading, and the lower-case key is read too. The relative
    // path is skipped, and the list keeps key order, as the four files below show.
    juce::StringPairArray keys;
    keys.set("ROFL0", "/a/A.xml");
    keys.set("ROFL1", "/a/B.xml");
    keys.set("ROFL2", "relative/C.xml");
    keys.set("ROFL5", "/a/F.xml");
    keys.set("rofl9", "/a/J.xml");
    WriteFile(locations.perUser, keys);

    CPreferences preferences(locations);
    CPreferenceValues values;
    ASSERT_TRUE(preferences.Load(values, map));
    ASSERT_EQ(values.recentFiles.getNumFiles(), 4);
    EXPECT_EQ(values.recentFiles.getFile(0).getFullPathName(), "/a/A.xml");
    EXPECT_EQ(values.recentFiles.getFile(1).getFullPathName(), "/a/B.xml");
    EXPECT_EQ(values.recentFiles.getFile(2).getFullPathName(), "/a/F.xml");
    EXPECT_EQ(values.recentFiles.getFile(3).getFullPathName(), "/a/J.xml");

    // After saving a single file, ROFL0 holds it and every other ROFL key from the old file is
    // gone, so stale entries cannot be read back.
    values.recentFiles.clear();
    values.recentFiles.addFile(juce::File("/a/A.xml"));
    ASSERT_TRUE(preferences.Save(values, map, table));
    EXPECT_EQ(preferences.GetFile()->getValue("ROFL0"), "/a/A.xml");
    for (int digit = 1; digit <= 9; ++digit)
        EXPECT_FALSE(preferences.GetFile()->containsKey("ROFL" + juce::String(digit))) << digit;
}

TEST_F(PreferencesTest, LearnedControllerKeys)
{
    struct Case
    {
        const char* key;
        const char* value;
        int parameter;
        int controller;
    };
    // Only the exact text None means unlearned. Other text is read as a number, so none gives
    // controller 0 and " 12x" gives 12, while 128 and -1 lie outside 0..127 and leave the
    // parameter unlearned. Key names match in any case.
    const Case cases[] = {
        {"Highpass_CC", "None", 0, -1}, {"Lowpass_CC", "none", 1, 0}, {"Voices_CC", "128", 2, -1},
        {"Detune_CC", "7", 3, 7},       {"Stereo_CC", " 12x", 4, 12}, {"Mix_CC", "-1", 5, -1},
        {"volume_cc", "127", 6, 127},
    };
    juce::StringPairArray keys;
    for (const Case& c : cases)
        keys.set(c.key, c.value);
    // Plain value keys also match in any case.
    keys.set("WindowX", "120");
    keys.set("windowy", "80");
    WriteFile(locations.perUser, keys);

    CPreferences preferences(locations);
    CPreferenceValues values;
    ASSERT_TRUE(preferences.Load(values, map));
    ASSERT_TRUE(preferences.LoadMidiLearnMap(map, table));
    for (const Case& c : cases)
        EXPECT_EQ(map.GetController(c.parameter), c.controller) << c.key << " = " << c.value;
    EXPECT_EQ(values.windowX, 120);
    EXPECT_EQ(values.windowY, 80);
}

TEST_F(PreferencesTest, ModalPopupFlagIsReadButNeverWritten)
{
    juce::StringPairArray keys;
    keys.set("ModalPopupDialogs", "1");
    WriteFile(locations.perUser, keys);
    CPreferences preferences(locations);
    CPreferenceValues values;
    ASSERT_TRUE(preferences.Load(values, map));
    // Loading a file with the flag at 1 turns the global flag on.
    EXPECT_TRUE(gModalPopupDialogs.load());

    // A flag already on stays on whatever the file says.
    juce::StringPairArray off;
    off.set("ModalPopupDialogs", "0");
    WriteFile(locations.preferred, off);
    CPreferences other(locations);
    ASSERT_TRUE(other.Load(values, map));
    EXPECT_EQ(other.GetFile()->getFile(), locations.preferred) << "an existing preferred file wins";
    EXPECT_TRUE(gModalPopupDialogs.load());
}

TEST_F(PreferencesTest, NoWritableLocationShowsOneMessageAndSetUpGoesOn)
{
    // Folders below a regular file cannot be made, even by root.
    const juce::File blocker = root.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    locations.preferred = blocker.getChildFile("Tralvek/Quorvane.xml");
    locations.perUser = blocker.getChildFile(".Tralvek/Quorvane.xml");
    // All three locations lie below a regular file, so none of their folders can be created.
    locations.allUsers = blocker.getChildFile("var/Quorvane.xml");

    CPreferences preferences(locations);
    CPreferenceValues values;
    values.windowX = 5;
    map.Assign(9, 2);
    // Load fails, shows message 10003 once and leaves values untouched.
    EXPECT_FALSE(preferences.Load(values, map));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], GetLanguageString(10003));
    EXPECT_EQ(values.windowX, 5);

    EXPECT_TRUE(preferences.LoadMidiLearnMap(map, table)) << "set-up continues without preferences";
    EXPECT_EQ(map.GetPairCount(), 0);
    // Save fails too, without showing another message.
    EXPECT_FALSE(preferences.Save(values, map, table));
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST_F(PreferencesTest, AllUsersFileIsTheLastResort)
{
    const juce::File blocker = root.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // Only the per-user location is blocked. The preferred file does not exist, so the choice
    // falls through to all users.
    locations.perUser = blocker.getChildFile(".Tralvek/Quorvane.xml");
    CPreferences preferences(locations);
    CPreferenceValues values;
    ASSERT_TRUE(preferences.Load(values, map));
    EXPECT_EQ(preferences.GetFile()->getFile(), locations.allUsers);
    ASSERT_TRUE(preferences.Save(values, map, table));
    // Save succeeding and the file existing after Close show that the all-users folder, absent at
    // the start, was created when needed.
    preferences.Close();
    EXPECT_TRUE(locations.allUsers.existsAsFile());
}

TEST_F(PreferencesTest, AFileTheXmlGuardRefusesIsReadAsDamagedAndRewritten)
{
    // JUCE reads the file as soon as it is opened, recursing once per level and trying its binary
    // forms first; a crafted file used to crash every instance at start.
    std::string levels;
    // A valid WindowX value followed by 100000 nested open tags. windowX must come back as its
    // default, so the whole file is refused rather than its first value kept.
    for (int i = 0; i < 100000; ++i)
        levels += "<a>";
    const juce::String deep = "<PROPERTIES><VALUE name=\"WindowX\" val=\"7\"/>" + juce::String(levels);
    // Expanding the entity would make WindowX 7. The default windowX expected below shows the
    // document is refused instead.
    const juce::String doctype = "<!DOCTYPE PROPERTIES [<!ENTITY x \"7\">]><PROPERTIES>"
                                 "<VALUE name=\"WindowX\" val=\"&x;\"/></PROPERTIES>";
    juce::MemoryOutputStream binary;
    // One name and value pair after the header and count of JUCE's binary form. It must not be
    // read as values either.
    binary.writeInt(static_cast<int>(juce::ByteOrder::makeInt('P', 'R', 'O', 'P')));
    binary.writeInt(1);
    binary.writeString("WindowX");
    binary.writeString("7");
    // JUCE's one-line writer, run on a stored value as the file is read, crashed on an element
    // after text: nested, or with attributes long enough to wrap.
    const juce::String nestedAfterText = "<PROPERTIES><VALUE name=\"Other\"><a>t<b><c/></b></a></VALUE>"
                                         "<VALUE name=\"WindowX\" val=\"7\"/></PROPERTIES>";
    const juce::String wrapAfterText = "<PROPERTIES><VALUE name=\"AudioSetup\"><a>t<b x=\"" +
                                       juce::String::repeatedString("x", 80) +
                                       "\" y=\"1\"/></a></VALUE></PROPERTIES>";
    juce::MemoryBlock fuzzed;
    ASSERT_TRUE(CoreTestData("preferences_text_beside_elements.xml").loadFileAsData(fuzzed));
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"100000 levels", juce::MemoryBlock(deep.toRawUTF8(), deep.getNumBytesAsUTF8())},
        {"document type", juce::MemoryBlock(doctype.toRawUTF8(), doctype.getNumBytesAsUTF8())},
        {"JUCE's binary form", binary.getMemoryBlock()},
        {"element after text, nested",
         juce::MemoryBlock(nestedAfterText.toRawUTF8(), nestedAfterText.getNumBytesAsUTF8())},
        {"element after text, wrapping",
         juce::MemoryBlock(wrapAfterText.toRawUTF8(), wrapAfterText.getNumBytesAsUTF8())},
        {"found by fuzzing", fuzzed},
    };
    // Each case is written to the preferred location, which must still be chosen. It loads with
    // defaults, is overwritten by the next Save and shows no message box.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(locations.preferred.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(locations.preferred.replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        {
            CPreferences preferences(locations);
            CPreferenceValues values;
            ASSERT_TRUE(preferences.Load(values, map));
            // The preferred file exists, so it stays the chosen location even though its content
            // is refused.
            EXPECT_EQ(preferences.GetFile()->getFile(), locations.preferred);
            EXPECT_EQ(values.windowX, -100);
            values.windowX = 12;
            ASSERT_TRUE(preferences.Save(values, map, table));
        }
        CPreferences preferences(locations);
        CPreferenceValues values;
        ASSERT_TRUE(preferences.Load(values, map));
        EXPECT_EQ(values.windowX, 12) << "the damaged file was replaced at the next save";
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST_F(PreferencesTest, ValuesTheXmlGuardRefusesAreDroppedBeforeAnyIsParsed)
{
    // JUCE parses every value that looks like XML again when it saves, and the core parses
    // "AudioSetup": deep text in a shallow file crashed both.
    std::string levels;
    for (int i = 0; i < 28000; ++i) // two such values stay below the file's size limit
        levels += "&lt;a&gt;";
    // The tags are escaped inside attribute values, so they only become deep XML once the values
    // are unescaped. Both deep values are dropped, while WindowX from the same file is still read.
    const std::string text = "<PROPERTIES><VALUE name=\"AudioSetup\" val=\"" + levels +
                             "\"/><VALUE name=\"Other\" val=\"" + levels +
                             "\"/><VALUE name=\"WindowX\" val=\"33\"/></PROPERTIES>";
    ASSERT_TRUE(locations.perUser.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(locations.perUser.replaceWithData(text.data(), text.size()));
    {
        CPreferences preferences(locations);
        CPreferenceValues values;
        ASSERT_TRUE(preferences.Load(values, map));
        // The dropped AudioSetup gives no setup, and Other is removed from the file, so Save
        // writes neither back.
        EXPECT_EQ(values.audioSetup, nullptr);
        EXPECT_EQ(values.windowX, 33);
        EXPECT_FALSE(preferences.GetFile()->containsKey("Other"));
        ASSERT_TRUE(preferences.Save(values, map, table));
    }
    CPreferences preferences(locations);
    CPreferenceValues values;
    ASSERT_TRUE(preferences.Load(values, map));
    EXPECT_EQ(values.windowX, 33);
    EXPECT_FALSE(preferences.GetFile()->containsKey("AudioSetup"));
}

namespace
{
/** What a path holds, read without following it: its type, a link's target, a folder's entries. */
std::string DescribeEntry(const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    struct stat status = {};
    // lstat instead of stat describes a link as itself, so a broken link shows as a link rather
    // than nothing.
    if (::lstat(path.c_str(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode))
    {
        char target[4096] = {};
        // readlink does not terminate its result, so the returned length bounds the string, and a
        // failure gives an empty target.
        const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
        return "link to " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    }
    if (S_ISFIFO(status.st_mode))
        return "pipe";
    if (S_ISDIR(status.st_mode))
        return "folder of " +
               std::to_string(file.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size());
    return S_ISREG(status.st_mode) ? "file" : "other";
}

// Creates link as a symbolic link to target, which need not exist. Returns true on success.
bool Link(const char* target, const juce::File& link)
{
    return ::symlink(target, link.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

TEST_F(PreferencesTest, ALocationThatIsNoRegularFileIsPassedOverAndLeftAlone)
{
    // Opening a pipe for reading waits for a writer: that hung the start of every instance. Saving
    // renamed a new file over a link to a device or a broken link.
    struct Kind
    {
        const char* name;
        std::function<bool(const juce::File&)> make;
    };
    // Each kind is made at each of the three locations. make returns false when the entry cannot
    // be created, which stops that case.
    const Kind kinds[] = {
        {"pipe", [](const juce::File& f) { return mkfifo(f.getFullPathName().toRawUTF8(), 0600) == 0; }},
        {"link to /dev/null", [](const juce::File& f) { return Link("/dev/null", f); }},
        {"link to /dev/zero", [](const juce::File& f) { return Link("/dev/zero", f); }},
        {"folder",
         [](const juce::File& f) {
             // The folder gets one file, so a save that replaced or emptied the folder would
             // change its description.
             return f.createDirectory().wasOk() && f.getChildFile("inside").replaceWithText("kept");
         }},
        {"broken link", [](const juce::File& f) { return Link("missing.xml", f); }},
    };
    enum Position
    {
        kPreferred,
        kPerUser,
        kAllUsers
    };
    for (const Kind& kind : kinds)
        for (const Position position : {kPreferred, kPerUser, kAllUsers})
        {
            SCOPED_TRACE(std::string(kind.name) + " at location " + std::to_string(position));
            // Each kind and position gets its own folder. Slashes in the kind name are replaced so
            // the name stays a single path component.
            const juce::File folder = root.getChildFile(juce::String(kind.name).replaceCharacter('/', '_') +
                                                        juce::String(position));
            CPreferenceLocations where;
            where.preferred = folder.getChildFile("Tralvek/Quorvane.xml");
            where.perUser = folder.getChildFile(".Tralvek/Quorvane.xml");
            where.allUsers = folder.getChildFile("var/Tralvek/Quorvane.xml");
            // blocker is a regular file, so paths below it cannot be created. The all-users case
            // uses it to put the per-user location out of reach.
            const juce::File blocker = folder.getChildFile("blocker");
            ASSERT_TRUE(folder.createDirectory().wasOk() && blocker.replaceWithText("x"));
            // The next location in line takes over; past the last one there is none.
            juce::File special;
            // expected stays a default File when no location can take over.
            juce::File expected;
            switch (position)
            {
            case kPreferred:
                special = where.preferred;
                expected = where.perUser;
                break;
            case kPerUser:
                special = where.perUser;
                expected = where.allUsers;
                break;
            case kAllUsers:
                where.perUser = blocker.getChildFile("Quorvane.xml");
                special = where.allUsers;
                break;
            }
            ASSERT_TRUE(special.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE(kind.make(special));
            // The entry is described before loading and again after Close, so any change to the
            // special path is caught.
            const std::string before = DescribeEntry(special);
            messages.messages.clear();

            CPreferences preferences(where);
            CPreferenceValues values;
            values.windowX = 5;
            CMidiLearnMap loaded;
            // A bound far above normal that only catches a hang: a hung load cannot be stopped.
            auto load = std::async(std::launch::async, [&] { return preferences.Load(values, loaded); });
            if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            {
                std::fprintf(stderr, "%s: loading the preferences hangs\n", kind.name);
                // The test aborts instead of failing, because the future's destructor would wait
                // forever for a thread stuck in Load.
                std::abort();
            }
            // Load succeeds exactly when a later location could take over.
            EXPECT_EQ(load.get(), expected != juce::File());
            EXPECT_EQ(values.recentFiles.getNumFiles(), 0);
            if (expected == juce::File())
            {
                EXPECT_EQ(values.windowX, 5) << "without a file nothing is read";
                EXPECT_FALSE(preferences.IsOpen());
                EXPECT_EQ(messages.messages, std::vector<std::string>{GetLanguageString(10003)});
            }
            else
            {
                EXPECT_EQ(values.windowX, -100);
                EXPECT_TRUE(preferences.IsOpen() && preferences.GetFile()->getFile() == expected);
                EXPECT_TRUE(messages.messages.empty());
            }
            values.windowX = 12;
            values.lastOpenedBank = "/banks/B.xml";
            // Save succeeds only when a file was chosen, and it writes to that file, never to the
            // special path.
            EXPECT_EQ(preferences.Save(values, loaded, table), expected != juce::File());
            preferences.Close();

            EXPECT_EQ(DescribeEntry(special), before) << "the path is left as it was";
            if (expected != juce::File())
                EXPECT_TRUE(expected.loadFileAsString().contains("/banks/B.xml"));
        }
}
