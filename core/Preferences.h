#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <memory>

class CMidiLearnMap;
class CParameterManager;

/** Whether the program name and tempo editors run modally; loaded from "ModalPopupDialogs",
    forced on by the editor for some hosts, never written back. */
extern std::atomic<bool> gModalPopupDialogs;

/** The places the preferences file may live, in the order they are tried. */
struct CPreferenceLocations
{
    juce::File preferred; ///< used when it exists and can be written (Linux: ~/Tralvek/Quorvane.xml)
    juce::File perUser;   ///< the per-user file (Linux: ~/.Tralvek/Quorvane.xml)
    juce::File allUsers;  ///< the all-users file (Linux: /var/Tralvek/Quorvane.xml)

    /** The locations JUCE gives for ("Quorvane", "xml", "Tralvek"). */
    static CPreferenceLocations Default();
};

/** The values the preferences keep besides the learned controllers. */
struct CPreferenceValues
{
    int windowX = 0;
    int windowY = 0;
    std::unique_ptr<juce::XmlElement> audioSetup; ///< the standalone's device setup, or none
    juce::String lastOpenedBank;                  ///< full path, empty for none
    juce::RecentlyOpenedFilesList recentFiles;    ///< newest first

    CPreferenceValues() { recentFiles.setMaxNumberOfItems(10); }
};

/** The product's preferences file (JUCE properties as XML, key names compared without case,
    written 25 ms after a change and when closed). Used on the thread that constructs or destroys
    the core, or on the message thread. */
class CPreferences
{
public:
    explicit CPreferences(CPreferenceLocations locations = CPreferenceLocations::Default());
    ~CPreferences();

    /** Chooses and opens the file: the preferred file when it exists and can be written; else the
        per-user file; else the all-users file. A location that holds anything but a regular file (a
        pipe, a device, a folder, a broken link) cannot be written and is left as it is. Shows message
        10003 and answers false when none can be written. */
    bool Open();
    /** Opens the file (Open) and reads the window position, audio setup, last opened bank, recent
        files and the modal flag into values; clears map. False when no file could be opened. */
    bool Load(CPreferenceValues& values, CMidiLearnMap& map);
    /** Fills map from the "_CC" keys of the parameters in table. Without an open file the map is
        left empty and the answer is still true, so that the core's set-up goes on. */
    bool LoadMidiLearnMap(CMidiLearnMap& map, const CParameterManager& table);
    /** Writes every key. False when no file is open. */
    bool Save(const CPreferenceValues& values, const CMidiLearnMap& map, const CParameterManager& table);
    /** Writes pending changes and closes the file. */
    void Close();

    bool IsOpen() const { return file != nullptr; }
    juce::PropertiesFile* GetFile() const { return file.get(); }

private:
    std::unique_ptr<juce::PropertiesFile> Create(const juce::File& location) const;

    CPreferenceLocations locations;
    std::unique_ptr<juce::PropertiesFile> file;
};
