#include "core/ChannelNameList.h"

#include "core/ValueFunctions.h"

bool CChannelNameList::AddChannel(const char* name)
{
    Entry entry{};
    CopyText(entry.name, name != nullptr ? name : "", kNameLength);
    entry.stereoPair = true;
    entries.push_back(entry);
    return true;
}

void CChannelNameList::GetChannelName(int index, char* buffer) const
{
    if (buffer == nullptr || index < 0 || index >= GetCount())
        return;
    CopyText(buffer, entries[static_cast<size_t>(index)].name, kNameLength);
}

bool CChannelNameList::IsStereoPair(int index) const
{
    return index >= 0 && index < GetCount() && entries[static_cast<size_t>(index)].stereoPair;
}

int CChannelNameList::GetCount() const
{
    return static_cast<int>(entries.size());
}

const char* CChannelNameList::GetJackClientName()
{
    return "Quorvane JACK";
}

const char* CChannelNameList::GetMidiInputPortName()
{
    return "Quorvane Midi Input";
}

const char* CChannelNameList::GetMidiOutputPortName()
{
    return "Quorvane Midi Output";
}
