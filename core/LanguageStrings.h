#pragma once

// The string table: every text the framework shows, looked up by id.

/** String ids the core and the editor use. */
enum EStringId
{
    sid_languageStrings = 0,
    sid_coreLanguageStrings = 10000,
    sid_placeholder = 10001,
    sid_couldNotInitialise = 10002,
    sid_noPreferences = 10003,
    sid_initialProgramName = 10004,
    sid_otherApplication = 10005,
    sid_newerVersion = 10006,
    sid_invalidProgramData = 10007,
    sid_programNotLoaded = 10008,
    sid_fileNotOpened = 10009,
    sid_fileNotWritten = 10010,
    sid_firstCoreString = 10000,
    sid_lastCoreString = 10041,
};

/** Text of a string id: ids 10000..10041 from the core table, 0 from the product table; null for
    every other id and for ids the table leaves out. Any thread; the pointer stays valid. */
const char* GetLanguageString(int id);

/** Shows the id's text in a message box titled "Quorvane"; nothing when the id has no text.
    Blocks the calling thread until the box is closed. */
void ShowMessageById(int id);

/** As ShowMessageById, with every "@@" in the text replaced by detail (UTF-8; null reads as empty). */
void ShowMessageWithDetail(int id, const char* detail);
