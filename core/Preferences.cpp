#include "core/Preferences.h"

#include "core/LanguageStrings.h"
#include "core/MidiLearnMap.h"
#include "core/ParameterManager.h"
#include "core/StateBlock.h"

#include <sys/stat.h>

#include <cerrno>

std::atomic<bool> gModalPopupDialogs{false};

namespace
{
juce::PropertiesFile::Options MakeOptions(const juce::String& folder, bool allUsers)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quorvane";
    options.filenameSuffix = "xml";
    options.folderName = folder;
    options.commonToAllUsers = allUsers;
    options.ignoreCaseOfKeyNames = true;
    options.millisecondsBeforeSaving = 25;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Only a regular file, or nothing yet, is read and written: opening a pipe waits for a writer, and
// saving renames its new file over whatever the path holds (a link to a device, a broken link).
bool IsRegularFileOrNothing(const juce::File& file)
{
    const juce::String path = file.getFullPathName();
    struct stat status = {};
    if (::lstat(path.toRawUTF8(), &status) != 0)
        return errno == ENOENT;
    return ::stat(path.toRawUTF8(), &status) == 0 && S_ISREG(status.st_mode);
}

// Root may write anywhere access() allows, so "can be written" means the folder exists or can be
// made and the path holds a regular file or nothing.
bool CanWrite(const juce::File& file)
{
    if (file == juce::File() || !IsRegularFileOrNothing(file))
        return false;
    if (file.existsAsFile())
        return file.hasWriteAccess();
    const juce::File folder = file.getParentDirectory();
    return folder.createDirectory().wasOk() && folder.isDirectory() && folder.hasWriteAccess();
}

bool HasTextBesideElements(const juce::XmlElement& element)
{
    bool text = false;
    bool elements = false;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            text = true;
            continue;
        }
        elements = true;
        if (HasTextBesideElements(*child))
            return true;
    }
    return text && elements;
}

// JUCE's PropertiesFile reads the whole file as soon as it is made: first as its binary forms, then
// as XML with a parser that recurses once per level and reads a document type. A file that only the
// product's XML form explains, small and shallow, gets that far; any other is treated as a damaged
// file (no values, rewritten at the next save).
bool IsAcceptablePreferencesFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() == 0)
        return true;
    if (file.getSize() > static_cast<juce::int64>(kMaxXmlTextBytes))
        return false;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return false;
    const char* text = static_cast<const char*>(bytes.getData());
    const size_t length = bytes.getSize();
    size_t first = 0;
    while (first < length &&
           (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' || text[first] == '\n'))
        ++first;
    if (first < length && text[first] != '<')
        return false;
    if (!IsXmlTextAcceptable(text, length) ||
        !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(length)))
        return false;
    // JUCE writes a stored value's element on one line as it reads the file, and that writer
    // dereferences its null line break for an element that follows text.
    const auto document =
        juce::parseXMLIfTagMatches(juce::String::fromUTF8(text, static_cast<int>(length)), "PROPERTIES");
    if (document == nullptr)
        return true;
    for (const auto* value : document->getChildWithTagNameIterator("VALUE"))
        if (const auto* stored = value->getFirstChildElement();
            stored != nullptr && HasTextBesideElements(*stored))
            return false;
    return true;
}

bool Truncate(const juce::File& file)
{
    juce::FileOutputStream out(file);
    return out.openedOk() && out.setPosition(0) && out.truncate().wasOk();
}

// JUCE parses a value that looks like XML again when it saves the file, and "AudioSetup" is parsed
// when read: a value the same guard refuses is dropped as the file is opened.
void DropValuesTheXmlGuardRefuses(juce::PropertiesFile& properties)
{
    const juce::StringPairArray all = properties.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        const juce::String value = all.getAllValues()[i];
        if (value.trimStart().startsWithChar('<') &&
            !IsXmlTextAcceptable(value.toRawUTF8(), value.getNumBytesAsUTF8()))
            properties.removeValue(all.getAllKeys()[i]);
    }
}

juce::String RecentKey(int digit)
{
    return "ROFL" + juce::String(digit);
}

juce::String ControllerKey(const CParameterManager& table, int index)
{
    char name[CParameterRecord::kNameLength] = {};
    table.GetParameterName(index, name);
    return juce::String::fromUTF8(name) + "_CC";
}

// Leading decimal digits with an optional sign; anything else reads as 0.
long long ReadController(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    long long value = 0;
    while (p.isDigit() && value < 1000000)
        value = value * 10 + (p.getAndAdvance() - '0');
    return negative ? -value : value;
}
} // namespace

CPreferenceLocations CPreferenceLocations::Default()
{
    CPreferenceLocations locations;
#if JUCE_LINUX || JUCE_BSD
    locations.preferred = MakeOptions("Tralvek", false).getDefaultFile();
    locations.perUser = MakeOptions(".Tralvek", false).getDefaultFile();
#else
    locations.preferred = MakeOptions("Tralvek", true).getDefaultFile();
    locations.perUser = MakeOptions("Tralvek", false).getDefaultFile();
#endif
    locations.allUsers = MakeOptions("Tralvek", true).getDefaultFile();
    return locations;
}

CPreferences::CPreferences(CPreferenceLocations where) : locations(std::move(where)) {}

CPreferences::~CPreferences()
{
    Close();
}

std::unique_ptr<juce::PropertiesFile> CPreferences::Create(const juce::File& location) const
{
    if (location == juce::File())
        return nullptr;
    if (!IsAcceptablePreferencesFile(location) && !Truncate(location))
        return nullptr;
    auto properties = std::make_unique<juce::PropertiesFile>(
        location, MakeOptions("Tralvek", location == locations.allUsers));
    DropValuesTheXmlGuardRefuses(*properties);
    return properties;
}

bool CPreferences::Open()
{
    Close();
    if (locations.preferred.existsAsFile() && CanWrite(locations.preferred))
        file = Create(locations.preferred);
    if (file == nullptr && CanWrite(locations.perUser))
        file = Create(locations.perUser);
    if (file == nullptr && CanWrite(locations.allUsers))
        file = Create(locations.allUsers);
    if (file == nullptr)
    {
        ShowMessageById(sid_noPreferences);
        return false;
    }
    return true;
}

bool CPreferences::Load(CPreferenceValues& values, CMidiLearnMap& map)
{
    if (!Open())
        return false;
    values.windowX = file->getIntValue("WindowX", -100);
    values.windowY = file->getIntValue("WindowY", -100);
    // The value is XML text parsed again: the same guard as the file's.
    values.audioSetup = ParseXmlText(file->getValue("AudioSetup"));
    values.lastOpenedBank = file->getValue("LastOpenedBank");
    for (int digit = 9; digit >= 0; --digit)
    {
        const juce::String key = RecentKey(digit);
        if (!file->containsKey(key))
            continue;
        const juce::String path = file->getValue(key);
        // A relative path names no file (and JUCE's File asserts on it).
        if (juce::File::isAbsolutePath(path))
            values.recentFiles.addFile(juce::File(path));
    }
    if (!gModalPopupDialogs.load())
        gModalPopupDialogs = file->getBoolValue("ModalPopupDialogs", false);
    map.Clear();
    return true;
}

bool CPreferences::LoadMidiLearnMap(CMidiLearnMap& map, const CParameterManager& table)
{
    const juce::ScopedLock mapLock(map.GetLock());
    map.Clear();
    if (file == nullptr)
        return true;
    for (int i = 0; i < table.GetAutomatableCount(); ++i)
    {
        const juce::String key = ControllerKey(table, i);
        if (!file->containsKey(key))
            continue;
        const juce::String value = file->getValue(key);
        if (value == "None")
            continue;
        const long long controller = ReadController(value);
        if (controller >= 0 && controller <= 127)
            map.Assign(static_cast<int>(controller), i);
    }
    return true;
}

bool CPreferences::Save(const CPreferenceValues& values, const CMidiLearnMap& map,
                        const CParameterManager& table)
{
    if (file == nullptr)
        return false;
    file->setValue("WindowX", values.windowX);
    file->setValue("WindowY", values.windowY);
    if (values.audioSetup != nullptr)
        file->setValue("AudioSetup", values.audioSetup.get());
    if (values.lastOpenedBank.isEmpty())
        file->removeValue("LastOpenedBank");
    else
        file->setValue("LastOpenedBank", values.lastOpenedBank);
    for (int digit = 0; digit < 10; ++digit)
    {
        if (digit < values.recentFiles.getNumFiles())
            file->setValue(RecentKey(digit), values.recentFiles.getFile(digit).getFullPathName());
        else
            file->removeValue(RecentKey(digit));
    }
    const juce::ScopedLock mapLock(map.GetLock());
    for (int i = 0; i < table.GetAutomatableCount(); ++i)
    {
        const int controller = map.GetController(i);
        file->setValue(ControllerKey(table, i),
                       controller >= 0 ? juce::String(controller) : juce::String("None"));
    }
    return true;
}

void CPreferences::Close()
{
    if (file != nullptr)
        file->saveIfNeeded();
    file.reset();
}
