#pragma once

#include <juce_core/juce_core.h>

/** The core's one pending error: a string id and a detail text (a file path), shown once.
    Set on any thread (a failed MIDI program change sets it on the audio thread) and reported on the
    thread that started the failing operation; a small lock guards the two fields. */
class CErrorState
{
public:
    CErrorState() = default;

    /** Records id when no error is pending; the detail becomes empty. Any thread; allocates and
        frees nothing, so the audio thread may call it. */
    void SetError(int id);
    /** Records 10009 with path as detail when no error is pending. Any thread. */
    void SetFileError(const char* path);
    /** Shows the pending error, if any, with its detail in place of "@@", then clears it. The detail
        stays until the next SetError or SetFileError. Blocks while the box is shown (no lock held). */
    void Report();
    /** Clears the pending error. Any thread. */
    void Clear();
    /** True while an error is pending. Any thread. */
    bool HasError() const;
    /** String id of the pending error, 0 when none. Any thread. */
    int GetCode() const;
    /** Detail text of the last recorded error. Any thread. */
    juce::String GetDetail() const;

private:
    mutable juce::SpinLock lock;
    int code = 0;
    juce::String detail;
    bool hasDetail = false;
};
