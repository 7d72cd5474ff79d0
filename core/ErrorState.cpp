#include "core/ErrorState.h"

#include "core/LanguageStrings.h"

void CErrorState::SetError(int id)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    if (code > 0)
        return;
    code = id;
    detail = juce::String();
}

void CErrorState::SetFileError(const char* path)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    if (code > 0)
        return;
    code = sid_fileNotOpened;
    detail = path != nullptr ? juce::String::fromUTF8(path) : juce::String();
}

void CErrorState::Report()
{
    int shownCode = 0;
    juce::String shownDetail;
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        shownCode = code;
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
    return detail;
}
