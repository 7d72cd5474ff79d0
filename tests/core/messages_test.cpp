/*
 * Checks the language-string table and the message helpers built on it. Lookups by id give text
 * only for defined ids, and each message box records its text under one shared title. A
 * CErrorState keeps the first error recorded until Report shows it once and clears it.
 * MessageRecorder captures each message and title without displaying them, so every test creates
 * one before any message can appear. The last test calls SetError on a second thread while the
 * test thread calls Report.
 */
#include "core_fixtures.h"

#include "core/LanguageStrings.h"

#include <gtest/gtest.h>

#include <thread>

TEST(LanguageStrings, LookUpByIdWithGaps)
{
    struct Case
    {
        int id;
        const char* text;
    };
    // Undefined ids give null, whether they lie between defined ones, past the listed ones or
    // below them (9999, -1). A neighbouring entry must never come back in their place.
    const Case cases[] = {
        {0, "[language strings]"},
        {10000, "[core language strings]"},
        {10002, "Quorvane could not be initialised."},
        {10004, "initial"},
        {10008, "Program could not be loaded"},
        {10015, "A | B"},
        {10035, "About Quorvane"},
        {10025, nullptr},
        {10041, nullptr},
        {10042, nullptr},
        {9999, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases)
    {
        // An expected null is compared as a pointer, because it means the id has no text at all,
        // not an empty string.
        if (c.text == nullptr)
            EXPECT_EQ(GetLanguageString(c.id), nullptr) << c.id;
        else
            EXPECT_STREQ(GetLanguageString(c.id), c.text) << c.id;
    }
}

TEST(LanguageStrings, MessageBoxesAreTitledAndFillInTheDetail)
{
    MessageRecorder messages;
    ShowMessageById(10002);
    ShowMessageById(10025); // no text: nothing shown
    // The expected text below shows the path placed between quotes inside the sentence, with its
    // spaces kept.
    ShowMessageWithDetail(10009, "/home/user/My Bank.xml");
    // The recorded message is exactly the detail, with its doubled at-sign unchanged.
    ShowMessageWithDetail(10001, "a@@b");
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages[0], "Quorvane could not be initialised.");
    EXPECT_EQ(messages.messages[1], "Program could not be loaded because the specified file '/home/user/My "
                                    "Bank.xml' could not be opened.");
    EXPECT_EQ(messages.messages[2], "a@@b");
    // Three messages were shown, so there are three titles, and all of them are the same
    // application title.
    EXPECT_EQ(messages.titles, std::vector<std::string>(3, "Quorvane"));
}

TEST(ErrorState, FirstErrorWinsAndIsShownOnce)
{
    MessageRecorder messages;
    CErrorState errors;
    EXPECT_FALSE(errors.HasError());
    // While an error is pending, later SetError and SetFileError calls are ignored, so code 10005
    // stays.
    errors.SetError(10005);
    errors.SetError(10008);
    errors.SetFileError("/x.xml");
    EXPECT_EQ(errors.GetCode(), 10005);
    // Report shows the pending error and clears it, so the second Report has nothing left to show.
    errors.Report();
    errors.Report();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], GetLanguageString(10005));
    EXPECT_FALSE(errors.HasError());

    // SetFileError puts the path into the same file message that ShowMessageWithDetail gives for
    // id 10009.
    errors.SetFileError("/tmp/gone.xml");
    errors.Report();
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1],
              "Program could not be loaded because the specified file '/tmp/gone.xml' could not be opened.");
    EXPECT_EQ(errors.GetDetail(), "/tmp/gone.xml") << "the detail stays until the next error";

    errors.SetError(10007);
    // Clear drops a pending error without showing it, so the Report after it adds nothing.
    errors.Clear();
    errors.Report();
    EXPECT_EQ(messages.messages.size(), 2u);
}

TEST(ErrorState, SetOnOneThreadReportedOnAnother)
{
    // A failed MIDI program change records on the audio thread while the message thread reports.
    MessageRecorder messages;
    CErrorState errors;
    int shown = 0;
    // Each round races one SetError against one Report. Whichever runs first, the Report after
    // join must leave exactly one new message, so the error is neither lost nor shown twice.
    for (int round = 0; round < 200; ++round)
    {
        std::thread audio([&] { errors.SetError(10007); });
        errors.Report();
        audio.join();
        errors.Report();
        shown += 1;
        ASSERT_EQ(messages.messages.size(), static_cast<size_t>(shown));
    }
}
