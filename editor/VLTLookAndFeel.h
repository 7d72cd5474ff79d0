#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's look-and-feel: the classic JUCE look. */
class CVLTLookAndFeel : public juce::LookAndFeel_V2
{
public:
    CVLTLookAndFeel();
    ~CVLTLookAndFeel() override;
};

/** A look-and-feel that JUCE deletes when the framework shuts down. Each core makes one and
    makes it the default; the core does not own it. Message thread. */
class AutoDeletedLookAndFeel : public CVLTLookAndFeel, private juce::DeletedAtShutdown
{
public:
    AutoDeletedLookAndFeel() = default;
    // JUCE's look-and-feel accepts dying while it is the default (the desktop holds only a weak
    // reference), so nothing needs resetting here; touching the desktop during shutdown would
    // recreate it.
    ~AutoDeletedLookAndFeel() override = default;
};
