/*
 * Builds a table of texts once, from an embedded resource of tab-separated rows, and answers
 * lookups and message boxes from it. Core ids are kept in an array indexed from
 * sid_firstCoreString, with a parallel presence flag; the product text (id 0) is kept apart. The
 * table is a function-local static, built on first use and never changed after, so the pointers
 * GetLanguageString returns stay valid. The two Show functions look a text up, return quietly when
 * it is absent, and hand it to ShowMessageBox.
 */
#include "core/LanguageStrings.h"

#include "core/MessageBox.h"

#include <QuorvaneData.h>

#include <array>
#include <string>

namespace
{
struct LanguageTable
{
    static constexpr int kCoreCount = sid_lastCoreString - sid_firstCoreString + 1;
    std::array<std::string, kCoreCount> core;
    // Tells a row the resource left out from a row given an empty text, since both hold an empty
    // string.
    std::array<bool, kCoreCount> present{};
    std::string product;
    bool productPresent = false;

    LanguageTable()
    {
        // One row per line: the decimal id, a tab, the text.
        const std::string text(QuorvaneData::LanguageStrings_txt,
                               static_cast<size_t>(QuorvaneData::LanguageStrings_txtSize));
        size_t start = 0;
        // Each pass takes one line, up to a newline or the end, so a last line without a newline
        // is still read.
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t tab = line.find('\t');
            // A line with no tab, an empty one included, is skipped.
            if (tab == std::string::npos)
                continue;
            const int id = std::stoi(line.substr(0, tab));
            std::string value = line.substr(tab + 1);
            // Drops the carriage return of a CRLF line end so it does not end up in the text.
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            if (id == sid_languageStrings)
            {
                product = value;
                productPresent = true;
            }
            else if (id >= sid_firstCoreString && id <= sid_lastCoreString)
            {
                // A later row with the same id overwrites an earlier one; ids in neither range are
                // ignored.
                core[static_cast<size_t>(id - sid_firstCoreString)] = value;
                present[static_cast<size_t>(id - sid_firstCoreString)] = true;
            }
        }
    }
};

const LanguageTable& Table()
{
    static const LanguageTable table;
    return table;
}
} // namespace

const char* GetLanguageString(int id)
{
    const LanguageTable& table = Table();
    if (id == sid_languageStrings)
        return table.productPresent ? table.product.c_str() : nullptr;
    if (id < sid_firstCoreString || id > sid_lastCoreString)
        return nullptr;
    const auto row = static_cast<size_t>(id - sid_firstCoreString);
    return table.present[row] ? table.core[row].c_str() : nullptr;
}

void ShowMessageById(int id)
{
    const char* text = GetLanguageString(id);
    if (text == nullptr)
        return;
    ShowMessageBox(juce::String::fromUTF8(text));
}

void ShowMessageWithDetail(int id, const char* detail)
{
    const char* text = GetLanguageString(id);
    if (text == nullptr)
        return;
    const juce::String replaced = juce::String::fromUTF8(text).replace(
        "@@", detail != nullptr ? juce::String::fromUTF8(detail) : juce::String());
    ShowMessageBox(replaced);
}
