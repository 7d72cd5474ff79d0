#pragma once

// A private HOME for tests that touch preferences: the core's files never reach the real one.

#include "core/Preferences.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** HOME points at a fresh temporary folder while it lives, so preferences stay out of the real one. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const char* old = std::getenv("HOME");
        hadHome = old != nullptr;
        if (hadHome)
            previous = old;
        // mkdtemp: test programs run in parallel, and a name that is merely free now may be taken by
        // another one before it is created.
        std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("quorvane-home-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = juce::File(pattern);
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        if (hadHome)
            setenv("HOME", previous.c_str(), 1);
        else
            unsetenv("HOME");
        folder.deleteRecursively();
    }
    /** Preference locations inside this home; the all-users file too. */
    CPreferenceLocations Locations() const
    {
        CPreferenceLocations locations;
        locations.preferred = folder.getChildFile("Tralvek/Quorvane.xml");
        locations.perUser = folder.getChildFile(".Tralvek/Quorvane.xml");
        locations.allUsers = folder.getChildFile("var/Tralvek/Quorvane.xml");
        return locations;
    }
    /** Locations below a plain file: none of them can be created. */
    CPreferenceLocations Unwritable() const
    {
        const juce::File blocker = folder.getChildFile("blocker");
        blocker.replaceWithText("x");
        CPreferenceLocations locations;
        locations.preferred = blocker.getChildFile("a/Quorvane.xml");
        locations.perUser = blocker.getChildFile("b/Quorvane.xml");
        locations.allUsers = blocker.getChildFile("c/Quorvane.xml");
        return locations;
    }
    juce::File folder;

private:
    bool hadHome = false;
    std::string previous;
};
