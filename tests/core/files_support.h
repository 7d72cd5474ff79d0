#pragma once

// Fixtures of the command and file tests: a file chooser that answers instead of a user, and the
// snapshot of everything a failed load must leave alone (support/core_snapshot.h).

#include "core/FileChooserSeam.h"
#include "core/LanguageStrings.h"
#include "core_support.h"
#include "support/core_snapshot.h"

#include <string>
#include <vector>

/** Answers every file chooser while it lives: with answer, or as cancelled when answer is empty.
    Asked to replace a file, records it and answers replace; a refusal also empties answer, so that
    the dialog shown again is cancelled. */
class ChooserStub : public IFileChooserPresenter
{
public:
    struct Request
    {
        std::string kind; ///< "open" or "save"
        juce::String title;
        juce::File start;
        juce::String patterns;
    };

    ChooserStub() { previous = SetFileChooserPresenter(this); }
    ~ChooserStub() override { SetFileChooserPresenter(previous); }

    bool ChooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& patterns,
                          juce::File& result) override
    {
        return Answer("open", title, start, patterns, result);
    }
    bool ChooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& patterns,
                          juce::File& result) override
    {
        return Answer("save", title, start, patterns, result);
    }
    bool ConfirmOverwrite(const juce::File& file) override
    {
        overwriteQuestions.push_back(file);
        if (!replace)
            answer = juce::File();
        return replace;
    }

    juce::File answer;
    bool replace = true;
    std::vector<Request> requests;
    std::vector<juce::File> overwriteQuestions;

private:
    bool Answer(const char* kind, const juce::String& title, const juce::File& start,
                const juce::String& patterns, juce::File& result)
    {
        requests.push_back({kind, title, start, patterns});
        if (answer == juce::File())
            return false;
        result = answer;
        return true;
    }

    IFileChooserPresenter* previous = nullptr;
};

/** The text of message id with every "@@" replaced by detail. */
inline std::string MessageText(int id, const juce::String& detail = {})
{
    return juce::String::fromUTF8(GetLanguageString(id)).replace("@@", detail).toStdString();
}

/** A bank of 16 programs named prefix + n, with Mix n / 16 and Stereo 1 - n / 16, current one given. */
inline juce::String BankText(const juce::String& prefix, int current)
{
    juce::String text =
        "<Bank Version=\"1\" Application=\"Quorvane\" CurrentProgram=\"" + juce::String(current) + "\">";
    for (int p = 0; p < 16; ++p)
        text += ProgramText(prefix + juce::String(p), "Stereo=\"" + juce::String(1.0 - p / 16.0) +
                                                          "\" Mix=\"" + juce::String(p / 16.0) + "\"");
    return text + "</Bank>";
}
