/*
 * Tests how the core reads and writes program and bank files through its commands and LoadFile.
 * Dialogs are answered by a ChooserStub, messages are caught by the RecordingCore's recorder, and
 * state is compared with CoreSnapshot. Saving stores an unsaved edit into the current program,
 * writes one line of XML without a declaration, and records the file in the recent list and the
 * remembered paths; a saved bank also becomes the start-up bank. A file that is not a valid
 * program or bank leaves the core unchanged and shows exactly one message. Further tests cover
 * dialog start points, extensions, overwrite questions, failed writes, locking during a save and
 * single parsing.
 */
#include "files_support.h"

#include "core/LanguageStrings.h"
#include "core/ProgramFileUtils.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace
{
/** Edits a core so that every slot differs from the factory bank: names, values, current index. */
void EditEverySlot(CVLTCore& core, int current)
{
    // Slot p gets the name "Edited p", parameter 0 = p/32 and parameter 5 = 1 - p/32; for example,
    // slot 4 gets 0.125 and 0.875. StoreProgram writes these edits into the slot before the next
    // slot is selected.
    for (int p = 0; p < 16; ++p)
    {
        core.setCurrentProgram(p);
        core.changeProgramName(p, "Edited " + juce::String(p));
        core.setParameter(0, p / 32.0f);
        core.setParameter(5, 1.0f - p / 32.0f);
        core.StoreProgram();
    }
    // The current slot is chosen last, so the saved bank records it as CurrentProgram.
    core.setCurrentProgram(current);
}

/** Folder entries other than the expected ones: a temporary file left behind shows here. */
juce::StringArray FileNamesIn(const juce::File& folder)
{
    // Lists the files and folders at the top level only, sorted case-sensitively, so a comparison
    // with a StringArray catches any extra entry.
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}
} // namespace

TEST(FilesProgram, SavedBankIsOneLineAndReopensIdenticallyInAFreshCore)
{
    RecordingCore a;
    ChooserStub chooser;
    EditEverySlot(*a.core, 6);
    a.core->setParameter(3, 0.375f); // unsaved edit: saving stores it into the current program first
    const juce::File file = a.home.folder.getChildFile("my bank.xml");
    chooser.answer = file;
    // The stub answers the save dialog with file and records the dialog's kind, title and filter
    // pattern.
    EXPECT_TRUE(a.core->HandleCommand(cmd_saveBank, 0));
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].kind, "save");
    EXPECT_EQ(chooser.requests[0].title, "Save Bank");
    EXPECT_EQ(chooser.requests[0].patterns, "*.xml");
    EXPECT_TRUE(a.messages.messages.empty());
    EXPECT_FALSE(a.core->IsProgramModified());

    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"6\">"));
    // The whole bank is written as one line: no carriage return or line feed anywhere.
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    EXPECT_FALSE(text.contains("<?xml"));
    EXPECT_EQ(text.getNumBytesAsUTF8(), static_cast<size_t>(file.getSize())); // no terminating zero
    EXPECT_EQ(a.core->GetProgramBank().GetLastBankPath(), file.getFullPathName());
    EXPECT_EQ(a.core->GetLastOpenedBank(), file.getFullPathName());
    EXPECT_EQ(a.core->GetRecentFiles()->getFile(0), file);
    // Snapshot of the saving core, compared below with a second, fresh core that opens the file.
    const CoreSnapshot saved = CoreSnapshot::Of(*a.core);

    RecordingCore b;
    ChooserStub opener;
    opener.answer = file;
    EXPECT_TRUE(b.core->HandleCommand(cmd_open, 0));
    ASSERT_EQ(opener.requests.size(), 1u);
    EXPECT_EQ(opener.requests[0].kind, "open");
    EXPECT_EQ(opener.requests[0].title, "Open Program or Bank");
    EXPECT_EQ(opener.requests[0].start, b.home.folder); // a fresh home has no documents folder
    EXPECT_TRUE(b.messages.messages.empty());
    const CoreSnapshot reopened = CoreSnapshot::Of(*b.core);
    // The same bank text, current index and values in both cores show that the round trip keeps
    // everything, including the 0.375 edit on parameter 3.
    EXPECT_EQ(reopened.bankText, saved.bankText);
    EXPECT_EQ(reopened.current, 6);
    EXPECT_EQ(reopened.values, saved.values);
    EXPECT_FLOAT_EQ(b.core->getParameter(3), 0.375f);
    EXPECT_EQ(b.core->getProgramName(15), "Edited 15");
    EXPECT_EQ(b.core->GetProgramBank().GetLastBankPath(), file.getFullPathName());
    EXPECT_EQ(b.core->GetLastOpenedBank(), file.getFullPathName());
    // Opening a bank tells the process about the newly activated program.
    EXPECT_FALSE(b.Process().Calls("ProgramChanged").empty());
}

TEST(FilesProgram, ProgramFileReplacesOnlyTheCurrentSlot)
{
    RecordingCore a;
    ChooserStub chooser;
    a.core->setCurrentProgram(8);
    a.core->changeProgramName(8, "Hazier");
    a.core->setParameter(5, 0.125f);
    const juce::File file = a.home.folder.getChildFile("hazier.xml");
    chooser.answer = file;
    // Saving a program writes only the current slot, under its name and with its values.
    EXPECT_TRUE(a.core->HandleCommand(cmd_saveProgram, 0));
    EXPECT_EQ(chooser.requests.at(0).title, "Save Program");
    EXPECT_FALSE(a.core->IsProgramModified()); // saving stored the edit into its slot
    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<Program Version=\"1\" Application=\"Quorvane\" Name=\"Hazier\">"));
    EXPECT_TRUE(text.contains("Mix=\"0.125\""));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    EXPECT_EQ(a.core->GetProgramBank().GetLastProgramPath(), file.getFullPathName());
    EXPECT_EQ(a.core->GetRecentFiles()->getFile(0), file);
    EXPECT_EQ(a.core->GetLastOpenedBank(), ""); // a program never becomes the start-up bank

    RecordingCore b;
    // Slot 3 is current in the second core, so the loaded program must land there and not in slot
    // 8, where it was saved from.
    b.core->setCurrentProgram(3);
    std::vector<std::string> names;
    // Names of all slots before the load, to show that only slot 3's name changes.
    for (int p = 0; p < 16; ++p)
        names.push_back(b.core->getProgramName(p).toStdString());
    ASSERT_TRUE(b.core->LoadFile(file));
    EXPECT_EQ(b.core->getCurrentProgram(), 3);
    EXPECT_EQ(b.core->getProgramName(3), "Hazier");
    EXPECT_FLOAT_EQ(b.core->getParameter(5), 0.125f);
    // Parameter 0 was never edited, so it keeps the factory value of index 8, the slot named Hazy.
    EXPECT_FLOAT_EQ(b.core->getParameter(0), kFactoryValues[8][0]);
    for (int p = 0; p < 16; ++p)
        if (p != 3)
            EXPECT_EQ(b.core->getProgramName(p), juce::String(names[static_cast<size_t>(p)])) << p;
    // Slot 4 still holds its factory program, so selecting it shows parameter 5 from row 4 of the
    // table.
    b.core->setCurrentProgram(4);
    EXPECT_FLOAT_EQ(b.core->getParameter(5), kFactoryValues[4][5]);
    EXPECT_EQ(b.core->GetLastOpenedBank(), "");
}

TEST(FilesProgram, FrozenFilesOfTodaysFormatOpen)
{
    RecordingCore f;
    // Stored test files, not written by this run: a format change that stops such files from
    // reading fails here.
    ASSERT_TRUE(f.core->LoadFile(CoreTestData("bank_file.xml")));
    EXPECT_EQ(f.core->getProgramName(0), "Edited 0");
    EXPECT_FLOAT_EQ(f.core->getParameter(1), 0.5f);
    f.core->setCurrentProgram(2);
    // The program file loads into slot 2, the current one, and brings the values of factory row 4,
    // the slot named Frail Picked Guitar.
    ASSERT_TRUE(f.core->LoadFile(CoreTestData("program_file.xml")));
    EXPECT_EQ(f.core->getProgramName(2), "Frail Picked Guitar");
    EXPECT_EQ(f.Values(), std::vector<float>(kFactoryValues[4], kFactoryValues[4] + 7));
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(FilesProgram, FilesThatAreNoProgramOrBankChangeNothingAndShowOneMessage)
{
    RecordingCore f;
    f.core->setCurrentProgram(5);
    f.core->setParameter(4, 0.0625f); // an unsaved edit survives too
    const juce::File folder = f.home.folder.getChildFile("files");
    folder.createDirectory();
    // Nests 100000 unclosed elements; the load is expected to refuse this with the invalid-data
    // message.
    const juce::String deep = juce::String::repeatedString("<a>", 100000);
    struct Case
    {
        const char* name;
        juce::String text; ///< written as the file unless empty and missing
        bool write;
        int error;
    };
    // Each case gives a file name, its content and the one message expected. The cases are a
    // missing file, an empty file, plain text, broken XML, a wrong root element, deep nesting,
    // processing instructions, a DOCTYPE, another application, a newer version, a program without
    // parameters, and a bank whose current program is foreign.
    const Case cases[] = {
        {"missing.xml", {}, false, sid_fileNotOpened},
        {"empty.xml", {}, true, sid_invalidProgramData},
        {"text.xml", "just some words", true, sid_invalidProgramData},
        {"broken.xml", "<Bank Version=\"1\" Application=\"Quorvane\"><Program", true, sid_invalidProgramData},
        {"foreign.xml", "<Preset Version=\"1\" Application=\"Quorvane\"/>", true, sid_invalidProgramData},
        {"deep.xml", deep, true, sid_invalidProgramData},
        {"instruction.xml",
         "<Program Version=\"1\" Application=\"Quorvane\" Name=\"P\"><?x?>text<Parameters/></Program>", true,
         sid_invalidProgramData},
        {"instruction-in-tag.xml",
         "<Program Version=\"1\" Application=\"Quorvane\" Name=\"P\"><Parameters Voices some words "
         "<?x?>more/>"
         "</Program>",
         true, sid_invalidProgramData},
        {"doctype.xml", "<!DOCTYPE Bank [<!ENTITY x \"y\">]><Bank Application=\"Quorvane\"/>", true,
         sid_invalidProgramData},
        {"other-product.xml",
         "<Program Version=\"1\" Application=\"Elsewhere\" Name=\"X\"><Parameters/></Program>", true,
         sid_otherApplication},
        {"newer.xml", ProgramText("Later", "Mix=\"0.5\"", "Quorvane", "2"), true, sid_newerVersion},
        {"no-parameters.xml", "<Program Version=\"1\" Application=\"Quorvane\" Name=\"Bare\"/>", true,
         sid_invalidProgramData},
        {"newer-bank.xml", "<Bank Version=\"2\" Application=\"Quorvane\"/>", true, sid_newerVersion},
        // Every slot would be replaced before the current program is refused.
        {"bad-current.xml",
         BankText("Taken ", 0)
             .replace("Application=\"Quorvane\" Name=\"Taken 0\"",
                      "Application=\"Elsewhere\" Name=\"Taken 0\""),
         true, sid_otherApplication},
    };
    for (const Case& c : cases)
    {
        const juce::File file = folder.getChildFile(c.name);
        // The missing case writes nothing, so the load meets a path that does not exist.
        if (c.write)
            ASSERT_TRUE(file.replaceWithText(c.text));
        // Snapshot, recent-file count and message list are taken anew for each case, so every case
        // is judged against the state just before it.
        const CoreSnapshot before = CoreSnapshot::Of(*f.core);
        const auto recent = f.core->GetRecentFiles()->getNumFiles();
        f.messages.messages.clear();
        EXPECT_FALSE(f.core->LoadFile(file)) << c.name;
        // Exactly one message, even for the bank whose current program is refused after its slots
        // were read.
        ASSERT_EQ(f.messages.messages.size(), 1u) << c.name;
        // Only the not-opened message carries the file path; every other message gets an empty
        // argument.
        EXPECT_EQ(f.messages.messages[0],
                  MessageText(c.error, c.error == sid_fileNotOpened ? file.getFullPathName() : ""))
            << c.name;
        // Nothing may change: not the bank, the current index, the values, the unsaved edit on
        // parameter 4, the recent list, or the error state.
        EXPECT_TRUE(CoreSnapshot::Of(*f.core) == before) << c.name;
        EXPECT_FLOAT_EQ(f.core->getParameter(4), 0.0625f) << c.name;
        EXPECT_EQ(f.core->GetRecentFiles()->getNumFiles(), recent) << c.name;
        EXPECT_FALSE(f.core->GetErrorState().HasError()) << c.name;
    }

    // A folder cannot be opened as a file.
    f.messages.messages.clear();
    EXPECT_FALSE(f.core->LoadFile(folder));
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0], MessageText(sid_fileNotOpened, folder.getFullPathName()));

    // Neither can a device that never ends nor a pipe that no one writes: both would hang the load.
    const juce::File pipe = folder.getChildFile("pipe.xml");
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // /dev/zero never reaches end of file and the pipe never delivers data; both must be reported
    // as not opened, with the path, and leave the core as it was.
    for (const juce::File& special : {juce::File("/dev/zero"), pipe})
    {
        const CoreSnapshot before = CoreSnapshot::Of(*f.core);
        f.messages.messages.clear();
        EXPECT_FALSE(f.core->LoadFile(special));
        ASSERT_EQ(f.messages.messages.size(), 1u);
        EXPECT_EQ(f.messages.messages[0], MessageText(sid_fileNotOpened, special.getFullPathName()));
        EXPECT_TRUE(CoreSnapshot::Of(*f.core) == before);
    }
}

TEST(FilesProgram, AFailureLeftPendingDoesNotStandInForALaterOne)
{
    RecordingCore f;
    // A failed MIDI program change leaves its error for the message thread.
    f.core->GetErrorState().SetError(sid_newerVersion);
    const juce::File missing = f.home.folder.getChildFile("gone.xml");
    EXPECT_FALSE(f.core->LoadFile(missing));
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0], MessageText(sid_fileNotOpened, missing.getFullPathName()));
    // Only the load's own message appears, and the stale pending error is gone afterwards too.
    EXPECT_FALSE(f.core->GetErrorState().HasError());
}

TEST(FilesProgram, SaveDialogsStartAtTheLastFileOrAProposedLegalName)
{
    RecordingCore f;
    ChooserStub chooser; // cancels every dialog
    const juce::File documents = f.home.folder.getChildFile("Documents");
    ASSERT_TRUE(documents.createDirectory());
    struct Case
    {
        const char* programName;
        juce::File expected;
    };
    // Program names become proposed file names in the documents folder with slashes, backslashes,
    // colons and question marks removed; "../../etc/passwd" loses its three slashes and becomes
    // "....etcpasswd.xml". A name that leaves nothing usable, such as "..", "/" or an empty name,
    // starts the dialog at the folder itself.
    const Case cases[] = {
        {"Hazy", documents.getChildFile("Hazy.xml")},
        {"../../etc/passwd", documents.getChildFile("....etcpasswd.xml")},
        {"a/b\\c:d?", documents.getChildFile("abcd.xml")},
        {"..", documents},
        {"/", documents},
        {"", documents},
    };
    for (const Case& c : cases)
    {
        // Renaming the current program changes the proposal of the next save dialog.
        f.core->SetCurrentProgramName(c.programName);
        chooser.requests.clear();
        EXPECT_TRUE(f.core->HandleCommand(cmd_saveProgram, 0)) << c.programName;
        ASSERT_EQ(chooser.requests.size(), 1u);
        EXPECT_EQ(chooser.requests[0].start, c.expected) << c.programName;
    }
    EXPECT_TRUE(f.messages.messages.empty());

    // The bank dialog starts in the documents folder, then at the last bank file.
    chooser.requests.clear();
    // With no bank saved yet, the bank dialog starts at the documents folder without a proposed
    // name.
    f.core->HandleCommand(cmd_saveBank, 0);
    EXPECT_EQ(chooser.requests.at(0).start, documents);

    const juce::File bank = f.home.folder.getChildFile("b.xml");
    const juce::File program = f.home.folder.getChildFile("p.xml");
    // Saving once to each file makes the later dialogs start at those files.
    chooser.answer = bank;
    f.core->HandleCommand(cmd_saveBank, 0);
    chooser.answer = program;
    f.core->HandleCommand(cmd_saveProgram, 0);
    // An empty File makes the stub cancel, so the next two dialogs only record where they start.
    chooser.answer = juce::File();
    chooser.requests.clear();
    f.core->HandleCommand(cmd_saveBank, 0);
    f.core->HandleCommand(cmd_saveProgram, 0);
    EXPECT_EQ(chooser.requests.at(0).start, bank);
    EXPECT_EQ(chooser.requests.at(1).start, program);

    // Selecting another program forgets the program file.
    f.core->setCurrentProgram(8);
    chooser.requests.clear();
    f.core->HandleCommand(cmd_saveProgram, 0);
    // After slot 8 is selected the program path is forgotten, so the proposal is built again from
    // that slot's name, Hazy.
    EXPECT_EQ(chooser.requests.at(0).start, documents.getChildFile("Hazy.xml"));
}

TEST(FilesProgram, DialogsStartInTheDocumentsFolderOrElseInTheHomeFolderWithTheProposedName)
{
    const struct
    {
        const char* what;
        const char* documents; ///< folder below the home folder that exists; null: none
        bool namedByUserDirs;  ///< ~/.config/user-dirs.dirs names it as the documents folder
    } cases[] = {
        {"no documents folder", nullptr, false},
        {"~/Documents", "Documents", false},
        {"the folder user-dirs.dirs names", "Papers", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh core for each case, so each starts in its own private home with no remembered
        // file.
        RecordingCore f;
        ChooserStub chooser; // cancels every dialog
        juce::File folder = f.home.folder;
        if (c.documents != nullptr)
        {
            folder = f.home.folder.getChildFile(c.documents);
            ASSERT_TRUE(folder.createDirectory());
        }
        if (c.namedByUserDirs)
        {
            // user-dirs.dirs names Papers as the documents folder; this case expects that folder
            // to be used even though it is not called Documents.
            const juce::File userDirs = f.home.folder.getChildFile(".config/user-dirs.dirs");
            ASSERT_TRUE(userDirs.getParentDirectory().createDirectory());
            ASSERT_TRUE(userDirs.replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
        }
        // Four dialogs in order: Open, Save Bank, Save Program with a usable name, and Save
        // Program with "..", which makes no file name.
        f.core->SetCurrentProgramName("Hazy");
        f.core->HandleCommand(cmd_open, 0);
        f.core->HandleCommand(cmd_saveBank, 0);
        f.core->HandleCommand(cmd_saveProgram, 0);
        f.core->SetCurrentProgramName("..");
        f.core->HandleCommand(cmd_saveProgram, 0);
        ASSERT_EQ(chooser.requests.size(), 4u);
        auto start = [&](size_t i) { return chooser.requests[i].start.getFullPathName().toStdString(); };
        const std::string path = folder.getFullPathName().toStdString();
        // A folder to start in leaves the file name empty; a file in an existing folder proposes its name.
        EXPECT_EQ(start(0), path) << "Open";
        EXPECT_EQ(start(1), path) << "Save Bank";
        EXPECT_EQ(start(2), path + "/Hazy.xml") << "Save Program";
        EXPECT_EQ(start(3), path) << "Save Program, a name that makes no file name";
        // Every start is an existing folder or a file inside one, so no dialog opens at a path
        // that does not exist.
        for (const auto& request : chooser.requests)
            EXPECT_TRUE(request.start.isDirectory() || request.start.getParentDirectory().isDirectory())
                << request.title << ": " << request.start.getFullPathName();
        EXPECT_TRUE(f.messages.messages.empty());
    }
}

TEST(FilesProgram, CancellingASaveWritesNothingAndChangesNothing)
{
    RecordingCore f;
    ChooserStub chooser;
    // An unsaved edit, so the test also shows that a cancelled save does not store it.
    f.core->setParameter(5, 0.25f);
    const CoreSnapshot before = CoreSnapshot::Of(*f.core);
    // Each call returns true when the stub cancels: cancelling counts as no failure and shows no
    // message.
    EXPECT_TRUE(f.core->SaveBankFile());
    EXPECT_TRUE(f.core->SaveProgramFile());
    EXPECT_TRUE(f.core->OpenFile());
    EXPECT_TRUE(CoreSnapshot::Of(*f.core) == before);
    EXPECT_TRUE(f.core->IsProgramModified());
    EXPECT_EQ(f.core->GetRecentFiles()->getNumFiles(), 0);
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(FilesProgram, ANameWithoutAnExtensionIsSavedWithTheOneTheOpenDialogLists)
{
    const struct
    {
        const char* typed;
        const char* saved;
        bool listed; ///< by the open dialog's pattern; otherwise opened by typing its name
    } cases[] = {
        {"mybank", "mybank.xml", true},           {"mybank.", "mybank.xml", true},
        {"mybank.xml", "mybank.xml", true},       {"mybank.XML", "mybank.XML", true},
        {"mybank.bank", "mybank.bank", false},
    };
    // Both save commands for every case: ten runs, each with a fresh core and home.
    for (const bool bank : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(bank ? "bank " : "program ") + c.typed);
            RecordingCore f;
            ChooserStub chooser;
            const juce::File folder = f.home.folder.getChildFile("files");
            ASSERT_TRUE(folder.createDirectory().wasOk());
            const juce::File saved = folder.getChildFile(c.saved);
            f.core->changeProgramName(0, "Kept");
            chooser.answer = folder.getChildFile(c.typed);
            EXPECT_TRUE(f.core->HandleCommand(bank ? cmd_saveBank : cmd_saveProgram, 0));
            // Only the expected file exists: no bare-named file, no duplicate and no leftover
            // temporary file.
            EXPECT_EQ(FileNamesIn(folder), juce::StringArray(c.saved));
            // No overwrite question, since the folder was empty.
            EXPECT_TRUE(chooser.overwriteQuestions.empty());
            EXPECT_EQ(f.core->GetRecentFiles()->getFile(0), saved);
            EXPECT_EQ(f.core->GetLastOpenedBank(), bank ? saved.getFullPathName() : juce::String());
            EXPECT_EQ(bank ? f.core->GetProgramBank().GetLastBankPath()
                           : f.core->GetProgramBank().GetLastProgramPath(),
                      saved.getFullPathName());

            // The next start opens the bank from the path the preferences keep.
            f.core.reset();
            // A second core on the same home reads the remembered path: a saved bank brings back
            // slot 0's name Kept, while a saved program leaves the factory name.
            f.core = std::make_unique<CVLTCore>(RecordingOptions(f.home.Locations()));
            EXPECT_EQ(f.core->getProgramName(0), bank ? "Kept" : "Pad Enhancer");

            chooser.requests.clear();
            chooser.answer = saved;
            EXPECT_TRUE(f.core->HandleCommand(cmd_open, 0));
            ASSERT_EQ(chooser.requests.size(), 1u);
            // Applies the open dialog's own pattern to the saved file: the .xml and .XML names
            // match it, and .bank does not, so that file must be typed.
            EXPECT_EQ(juce::WildcardFileFilter(chooser.requests[0].patterns, {}, {}).isFileSuitable(saved),
                      c.listed);
            // Whether listed or typed, opening the file restores slot 0's name and makes the file
            // the only recent one.
            EXPECT_EQ(f.core->getProgramName(0), "Kept");
            EXPECT_EQ(f.core->GetRecentFiles()->getNumFiles(), 1);
            EXPECT_EQ(f.core->GetRecentFiles()->getFile(0), saved);
            EXPECT_TRUE(f.messages.messages.empty());
        }
}

TEST(FilesProgram, ReplacingAFileIsAskedAboutTheNameTheFileIsSavedUnder)
{
    RecordingCore f;
    ChooserStub chooser;
    const juce::File folder = f.home.folder.getChildFile("files");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const juce::File existing = folder.getChildFile("mybank.xml");
    ASSERT_TRUE(existing.replaceWithText("old"));
    // A file saved under a bare name before is another file: nothing asks about it.
    const juce::File bare = folder.getChildFile("older");
    ASSERT_TRUE(bare.replaceWithText("old"));

    // Refused: the dialog shows again at that file; cancelling it then writes nothing.
    chooser.answer = folder.getChildFile("mybank");
    // The stub answers no to the overwrite question, which is asked about mybank.xml because the
    // bare name gets that extension.
    chooser.replace = false;
    EXPECT_TRUE(f.core->HandleCommand(cmd_saveBank, 0));
    EXPECT_EQ(chooser.overwriteQuestions, std::vector<juce::File>{existing});
    // Two dialogs: the first one answered, and the second one shown again at the existing file
    // after the refusal.
    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(chooser.requests[1].start, existing);
    EXPECT_EQ(existing.loadFileAsString(), "old");
    EXPECT_EQ(FileNamesIn(folder), juce::StringArray("mybank.xml", "older"));
    EXPECT_EQ(f.core->GetRecentFiles()->getNumFiles(), 0);

    // Confirmed: asked once, whether the name was typed with its extension or without.
    for (const char* typed : {"mybank", "mybank.xml"})
    {
        chooser.overwriteQuestions.clear();
        chooser.requests.clear();
        chooser.answer = folder.getChildFile(typed);
        chooser.replace = true;
        // A program saved over the former bank file, so the content now starts with a Program
        // element.
        EXPECT_TRUE(f.core->HandleCommand(cmd_saveProgram, 0)) << typed;
        EXPECT_EQ(chooser.overwriteQuestions, std::vector<juce::File>{existing}) << typed;
        EXPECT_EQ(chooser.requests.size(), 1u) << typed;
        EXPECT_TRUE(existing.loadFileAsString().startsWith("<Program")) << typed;
    }

    chooser.overwriteQuestions.clear();
    chooser.answer = bare;
    // The bare name of an existing file is saved as older.xml, a new file, so nothing is asked and
    // the bare file keeps its content.
    EXPECT_TRUE(f.core->HandleCommand(cmd_saveBank, 0));
    EXPECT_TRUE(chooser.overwriteQuestions.empty());
    EXPECT_EQ(bare.loadFileAsString(), "old");
    EXPECT_TRUE(bare.withFileExtension("xml").loadFileAsString().startsWith("<Bank"));
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(FilesProgram, AFailedWriteKeepsTheOldFile)
{
    RecordingCore f;
    ChooserStub chooser;
    const juce::File folder = f.home.folder.getChildFile("saves");
    folder.createDirectory();
    const juce::File existing = folder.getChildFile("precious.xml");
    const juce::String old =
        "<Bank Version=\"1\" Application=\"Quorvane\"/>" + juce::String::repeatedString("x", 50);
    ASSERT_TRUE(existing.replaceWithText(old));

    // The file system takes only a few bytes per file: both saves are far longer.
    struct rlimit saved
    {
    };
    // Keeps the current file-size limit so it can be restored after the saves.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, to 64 bytes, so it can be raised back.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    chooser.answer = existing;
    const bool bankSaved = f.core->SaveBankFile();
    const bool programSaved = f.core->SaveProgramFile();
    // The limit and the signal handler are restored before the checks below.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(bankSaved);
    EXPECT_FALSE(programSaved);
    // The old content is intact, and no partial or temporary file remains beside it.
    EXPECT_EQ(existing.loadFileAsString(), old);
    EXPECT_EQ(FileNamesIn(folder), juce::StringArray("precious.xml"));
    // Each failed save shows the not-written message once, and neither save touches the recent
    // list or the remembered paths.
    EXPECT_EQ(f.messages.messages, std::vector<std::string>(2, MessageText(sid_fileNotWritten)));
    EXPECT_EQ(f.core->GetRecentFiles()->getNumFiles(), 0);
    EXPECT_EQ(f.core->GetLastOpenedBank(), "");
    EXPECT_EQ(f.core->GetProgramBank().GetLastBankPath(), "");

    // A folder in place of the file.
    f.messages.messages.clear();
    // The folder itself as the answer: the save fails and the folder survives with its content.
    chooser.answer = folder;
    EXPECT_FALSE(f.core->SaveBankFile());
    EXPECT_EQ(f.messages.messages, std::vector<std::string>{MessageText(sid_fileNotWritten)});
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(FileNamesIn(folder), juce::StringArray("precious.xml"));

    // With room again the same file is replaced.
    chooser.answer = existing;
    EXPECT_TRUE(f.core->SaveBankFile());
    EXPECT_TRUE(existing.loadFileAsString().startsWith(
        "<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"0\"><Program"));
    EXPECT_EQ(FileNamesIn(folder), juce::StringArray("precious.xml"));
}

TEST(FilesProgram, SavingAProgramLetsProcessingGoOn)
{
    // Saving only reads the bank: it finishes while a block runs (the host holds the callback lock),
    // so playback has no dropout.
    RecordingCore f;
    ChooserStub chooser;
    chooser.answer = f.home.folder.getChildFile("p.xml");
    // Runs the save on another thread while this thread holds the callback lock;
    // RunSaveUnderCallbackLock describes the timing.
    const auto run = RunSaveUnderCallbackLock(f, [&] { f.core->SaveProgramFile(); });
    // The save finished while the callback lock was still held, and the bank lock could be taken
    // in the meantime.
    EXPECT_TRUE(run.doneWhileHeld);
    EXPECT_TRUE(run.bankFree);
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(chooser.answer.existsAsFile());
}

TEST(FilesProgram, WritingReplacesTheTargetOnlyWithEveryByte)
{
    TemporaryHome home;
    const juce::File target = home.folder.getChildFile("t.xml");
    // The non-ASCII characters make the UTF-8 byte count differ from the character count, so the
    // size check catches a write that counts characters.
    const juce::String text = juce::String::fromUTF8(u8"<Program Name=\"Gr\u00fc\u00dfe\"/>");
    ASSERT_TRUE(WriteTextFileReplacing(target, text));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(target.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), text);
    EXPECT_EQ(bytes.getSize(), text.getNumBytesAsUTF8());
    // An empty File and a target in a missing folder both fail; the last check shows that neither
    // left anything in the home folder.
    EXPECT_FALSE(WriteTextFileReplacing(juce::File(), text));
    EXPECT_FALSE(WriteTextFileReplacing(home.folder.getChildFile("no/such/folder/t.xml"), text));
    EXPECT_EQ(FileNamesIn(home.folder), juce::StringArray("t.xml"));
}

TEST(FilesProgram, HostStateAndProgramCallsReportTheirOwnFailureToo)
{
    RecordingCore f;
    juce::MemoryBlock foreign;
    BankFixture::BlockFromText(ProgramText("X", "Mix=\"0.5\"", "Elsewhere"), foreign);
    juce::MemoryBlock garbage;
    // Eleven bytes that are not XML.
    garbage.append("VC2!\x03\x00\x00\x00xyz", 11);
    struct Case
    {
        const char* what;
        std::function<void()> call;
        int error;
    };
    // A program block of another application, a bank block that is not XML, and a program index
    // past the sixteen slots; each reports its own message.
    const Case cases[] = {
        {"program block of another product",
         [&] {
             f.core->setCurrentProgramStateInformation(foreign.getData(),
                                                       static_cast<int>(foreign.getSize()));
         },
         sid_otherApplication},
        {"bank block that is not XML",
         [&] { f.core->setStateInformation(garbage.getData(), static_cast<int>(garbage.getSize())); },
         sid_programNotLoaded},
        {"program outside the bank", [&] { f.core->setCurrentProgram(16); }, sid_programNotLoaded},
    };
    for (const Case& c : cases)
    {
        // A pending error is planted before each call: the call must show only its own message and
        // leave no error pending.
        f.core->GetErrorState().SetError(sid_newerVersion);
        f.messages.messages.clear();
        c.call();
        EXPECT_EQ(f.messages.messages, std::vector<std::string>{MessageText(c.error)}) << c.what;
        EXPECT_FALSE(f.core->GetErrorState().HasError()) << c.what;
    }
}

TEST(FilesProgram, TextBetweenTheElementsIsIgnored)
{
    // Text before an element once made the one-line writer dereference a null line break.
    RecordingCore f;
    const juce::File program = f.home.folder.getChildFile("text.xml");
    program.replaceWithText("<Program Version=\"1\" Application=\"Quorvane\" Name=\"Worded\">some words"
                            "<Parameters Mix=\"0.25\" Highpass=\"0.5\" Lowpass=\"0.5\" Voices=\"0.5\" "
                            "Detune=\"0.5\" Stereo=\"0.5\" Volume=\"0.5\"/>more</Program>");
    ASSERT_TRUE(f.core->LoadFile(program));
    EXPECT_EQ(f.core->getProgramName(0), "Worded");
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 0.25f);

    const juce::File bank = f.home.folder.getChildFile("bank.xml");
    // Puts text before every Parameters element of a bank whose current program is 1.
    bank.replaceWithText(BankText("Worded ", 1).replace("<Parameters", "words<Parameters"));
    ASSERT_TRUE(f.core->LoadFile(bank));
    EXPECT_EQ(f.core->getProgramName(15), "Worded 15");
    // Slot 1 is current, and its parameter 5 reads 1/16 = 0.0625.
    EXPECT_FLOAT_EQ(f.core->getParameter(5), 1.0f / 16.0f);
    juce::MemoryBlock state;
    f.core->getStateInformation(state);
    // Skips the first eight bytes of the state block and reads the rest as text: the stray words
    // must not be saved back.
    const juce::String text(static_cast<const char*>(state.getData()) + 8, state.getSize() - 8);
    EXPECT_FALSE(text.contains("words"));
    EXPECT_TRUE(f.messages.messages.empty());
}

TEST(FilesProgram, ABankIsParsedOnceWhicheverWayItArrives)
{
    // Every slot, the check that the bank still saves readably and the activation of the current
    // program work on the one parse of what came in.
    RecordingCore f;
    const juce::String text = BankText("Once ", 2);
    const juce::File file = f.home.folder.getChildFile("once.xml");
    ASSERT_TRUE(file.replaceWithText(text));
    juce::MemoryBlock state;
    BankFixture::BlockFromText(text, state);
    struct Case
    {
        const char* what;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"bank file", [&] { EXPECT_TRUE(f.core->LoadFile(file)); }},
        {"host state block",
         [&] { f.core->setStateInformation(state.getData(), static_cast<int>(state.getSize())); }},
    };
    for (const Case& c : cases)
    {
        // NewBank resets before each case, so the load must really change the slot names and the
        // current index.
        f.core->NewBank();
        // The parse counter may rise by exactly one across the load, for a file and for a host
        // state block alike.
        const unsigned before = GetXmlParseCount();
        c.load();
        EXPECT_EQ(GetXmlParseCount() - before, 1u) << c.what;
        EXPECT_EQ(f.core->getCurrentProgram(), 2) << c.what;
        EXPECT_EQ(f.core->getProgramName(15), "Once 15") << c.what;
        // The bank was built with current program 2, whose parameter 5 is 2/16 = 0.125.
        EXPECT_FLOAT_EQ(f.core->getParameter(5), 2.0f / 16.0f) << c.what;
        EXPECT_TRUE(f.messages.messages.empty()) << c.what;
    }
}
