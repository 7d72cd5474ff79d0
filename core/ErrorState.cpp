#include "core/ErrorState.h"

#include "core/LanguageStrings.h"

void CErrorState::SetError(int id)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    if (code > 0)
        return;
    code = id;
    // The old text stays allocated until a file error replaces it: the audio thread frees nothing.
    hasDetail = false;
}

void CErrorState::SetFileError(const char* path)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    if (code > 0)
        return;
    code = sid_fileNotOpened;
    detail = path != nullptr ? juce::String::fromUTF8(path) : juce::String();
    hasDetail = true;
}

void CErrorState::Report()
{
    int shownCode = 0;
    juce::String shownDetail;
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        shownCode = code;
        if (hasDetail)
            shownDetail = detail;
        code = 0;
    }
    if (shownCode <= 0)
        return;
    if (shownDetail.isNotEmpty())
        ShowMessageWithDetail(shownCode, shownDetail.toRawUTF8());
    else
        ShowMessageById(shownCode);
}

void CErrorState::Clear()
{
    const juce::SpinLock::ScopedLockType sl(lock);
    code = 0;
}

bool CErrorState::HasError() const
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return code > 0;
}

int CErrorState::GetCode() const
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return code;
}

juce::String CErrorState::GetDetail() const
{
    const juce::SpinLock::ScopedLockType sl(lock);
    return hasDetail ? detail : juce::String();
}
