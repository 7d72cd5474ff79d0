#pragma once

#include <cstddef>
#include <vector>

/** Names of the effect's input or output channels, filled once by the process's DefineChannels
    during the core's construction and read by the core's channel-name questions (any thread). */
class CChannelNameList
{
public:
    static constexpr int kNameLength = 64; ///< bytes per name, terminator included

    CChannelNameList() = default;

    /** Appends a channel named with at most 63 bytes of name (null gives an empty name), marked as
        a stereo pair. Always true. Construction thread. */
    bool AddChannel(const char* name);
    /** Copies the name of channel index into buffer (64 bytes); nothing for an index outside the
        list or a null buffer. */
    void GetChannelName(int index, char* buffer) const;
    /** The channel's stereo-pair flag; false outside the list. */
    bool IsStereoPair(int index) const;
    /** Number of channels. */
    int GetCount() const;

    /** Port names the framework offers a host that names its ports. */
    static const char* GetJackClientName();
    static const char* GetMidiInputPortName();
    static const char* GetMidiOutputPortName();

private:
    struct Entry
    {
        char name[kNameLength];
        bool stereoPair;
    };
    std::vector<Entry> entries;
};
