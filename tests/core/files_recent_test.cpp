/*
 * Exercises the core's recent-files list through real loads in a temporary home: newest first, one
 * entry per path, ten kept, and the list read back by a new core built from the same options. It
 * also covers opening an entry by index, with out-of-range indices and vanished files, and
 * dropping relative paths found in the preferences. RecentPaths flattens the list to strings, so
 * whole lists compare in one EXPECT_EQ.
 */
#include "files_support.h"

#include "core/LanguageStrings.h"

#include <gtest/gtest.h>

namespace
{
// Reads entries in index order, so element 0 is the newest entry.
std::vector<std::string> RecentPaths(CVLTCore& core)
{
    std::vector<std::string> paths;
    const auto* recent = core.GetRecentFiles();
    for (int i = 0; i < recent->getNumFiles(); ++i)
        paths.push_back(recent->getFile(i).getFullPathName().toStdString());
    return paths;
}
} // namespace

TEST(FilesRecent, NewestFirstWithoutDuplicatesAtMostTenKeptAcrossCores)
{
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = RecordingOptions(home.Locations());
    const juce::File folder = home.folder.getChildFile("programs");
    folder.createDirectory();
    std::vector<juce::File> files;
    // Eleven files, one more than the list keeps, so the oldest must fall off.
    for (int i = 0; i < 11; ++i)
    {
        files.push_back(folder.getChildFile("p" + juce::String(i) + ".xml"));
        files.back().replaceWithText(ProgramText("P" + juce::String(i), "Mix=\"0.5\""));
    }
    // Two names that differ only in letter case are two files here.
    const juce::File upper = folder.getChildFile("P0.xml");
    upper.replaceWithText(ProgramText("Upper", "Mix=\"0.5\""));

    {
        CVLTCore core(options);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(core.LoadFile(files[static_cast<size_t>(i)]));
        ASSERT_TRUE(core.LoadFile(files[0])); // again: moves to the top, no second entry
        // Loads 0, 1, 2 and then 0 again give the order 0, 2, 1.
        EXPECT_EQ(RecentPaths(core), (std::vector<std::string>{files[0].getFullPathName().toStdString(),
                                                               files[2].getFullPathName().toStdString(),
                                                               files[1].getFullPathName().toStdString()}));
        ASSERT_TRUE(core.LoadFile(upper));
        // The case-differing file is a fourth entry, not a replacement of p0.
        EXPECT_EQ(RecentPaths(core).size(), 4u);
        EXPECT_EQ(RecentPaths(core)[0], upper.getFullPathName().toStdString());
        EXPECT_EQ(RecentPaths(core)[1], files[0].getFullPathName().toStdString());

        // Loading p0 to p10 in order pushes out both the upper-case file and p0.
        for (size_t i = 0; i < files.size(); ++i)
            ASSERT_TRUE(core.LoadFile(files[i]));
        const auto paths = RecentPaths(core);
        ASSERT_EQ(paths.size(), 10u);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(paths[i], files[10 - i].getFullPathName().toStdString()) << i;
        EXPECT_EQ(core.GetLastOpenedBank(), ""); // programs only
    }
    // The first core is destroyed at the end of the block, so this core has only the stored
    // preferences to read the list from.
    CVLTCore next(options);
    const auto paths = RecentPaths(next);
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths.front(), files[10].getFullPathName().toStdString());
    EXPECT_EQ(paths.back(), files[1].getFullPathName().toStdString());
    EXPECT_TRUE(messages.messages.empty());
}

TEST(FilesRecent, OpeningARecentFileByIndex)
{
    RecordingCore f;
    const juce::File bank = f.home.folder.getChildFile("bank.xml");
    const juce::File program = f.home.folder.getChildFile("program.xml");
    bank.replaceWithText(BankText("Recent ", 4));
    program.replaceWithText(ProgramText("Single", "Mix=\"0.25\""));
    ASSERT_TRUE(f.core->LoadFile(bank));
    ASSERT_TRUE(f.core->LoadFile(program)); // recent list: program, bank
    // Moving away from program 4 shows that reopening the bank restores its CurrentProgram of 4.
    f.core->setCurrentProgram(9);

    f.Process().calls.clear();
    // The list is program then bank, so index 1 is the bank; opening it moves it back to index 0.
    EXPECT_TRUE(f.core->HandleCommand(cmd_openRecent, 1));
    EXPECT_EQ(f.core->getCurrentProgram(), 4);
    EXPECT_EQ(f.core->getProgramName(9), "Recent 9");
    EXPECT_EQ(f.Process().Calls("ProgramChanged").size(), 1u);
    EXPECT_EQ(RecentPaths(*f.core)[0], bank.getFullPathName().toStdString());
    EXPECT_EQ(f.core->GetLastOpenedBank(), bank.getFullPathName());

    // An index outside the list names no file: the message carries an empty path, not "@@".
    for (int index : {2, -1, 1000})
    {
        // Every bad index must leave the whole core state as it was.
        const CoreSnapshot before = CoreSnapshot::Of(*f.core);
        f.messages.messages.clear();
        EXPECT_TRUE(f.core->HandleCommand(cmd_openRecent, index));
        EXPECT_FALSE(f.core->OpenRecentFile(index));
        // One message from the command and one from the direct OpenRecentFile call; the command
        // still returns true.
        ASSERT_EQ(f.messages.messages.size(), 2u) << index;
        EXPECT_EQ(f.messages.messages[0], MessageText(sid_fileNotOpened, ""));
        EXPECT_EQ(f.messages.messages[0].find("@@"), std::string::npos);
        EXPECT_TRUE(CoreSnapshot::Of(*f.core) == before) << index;
    }

    // A recent file that has gone since names its path.
    program.deleteFile();
    f.messages.messages.clear();
    // Opening the bank put it back on top, so index 1 is the deleted program file again.
    EXPECT_FALSE(f.core->OpenRecentFile(1));
    EXPECT_EQ(f.messages.messages,
              std::vector<std::string>{MessageText(sid_fileNotOpened, program.getFullPathName())});
}

TEST(FilesRecent, RelativePathsInThePreferencesAreIgnored)
{
    TemporaryHome home;
    MessageRecorder messages;
    CVLTCoreOptions options = RecordingOptions(home.Locations());
    const juce::File absolute = home.folder.getChildFile("kept.xml");
    {
        // The preferences file is written before any core exists, and saved at once.
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = 0;
        juce::PropertiesFile file(options.preferences->preferred, o);
        file.setValue("ROFL0", "relative/bank.xml");
        file.setValue("ROFL1", absolute.getFullPathName());
        file.setValue("ROFL2", "../up.xml");
        ASSERT_TRUE(file.saveIfNeeded());
    }
    CVLTCore core(options);
    // Of the three entries, only the absolute path survives; both relative ones are dropped.
    EXPECT_EQ(RecentPaths(core), std::vector<std::string>{absolute.getFullPathName().toStdString()});
}
