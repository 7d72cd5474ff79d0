#pragma once

// Test renders kept for looking at: PNGs in a folder beside the test program.

#include <juce_gui_basics/juce_gui_basics.h>

/** Writes image as <name>.png into the folder folderName beside the test program. */
inline void SaveRenderTo(const juce::String& folderName, const juce::Image& image, const juce::String& name)
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                  .getParentDirectory()
                                  .getChildFile(folderName);
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}
