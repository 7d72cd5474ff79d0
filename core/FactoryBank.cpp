#include "core/FactoryBank.h"

#include "core/ErrorState.h"
#include "core/LanguageStrings.h"
#include "core/ProgramBank.h"
#include "core/StateBlock.h"

#include <QuorvaneData.h>

juce::String GetFactoryBankText()
{
    return juce::String::fromUTF8(QuorvaneData::FactoryBank_xml, QuorvaneData::FactoryBank_xmlSize);
}

bool LoadFactoryBank(CProgramBank& bank)
{
    const juce::ScopedLock sl(bank.GetLock());
    auto element = ParseXmlText(GetFactoryBankText());
    if (element == nullptr || !element->hasTagName("Bank"))
    {
        CErrorState local;
        CErrorState& errors = bank.GetErrorState() != nullptr ? *bank.GetErrorState() : local;
        errors.SetError(sid_invalidProgramData);
        errors.Report();
        return NewBank(bank);
    }
    if (!bank.LoadBank(std::move(element)))
        return NewBank(bank);
    return true;
}

bool NewProgram(CProgramBank& bank)
{
    const juce::ScopedLock sl(bank.GetLock());
    bank.ResetParameters();
    bank.SetProgramName(bank.GetCurrentIndex(), GetLanguageString(sid_initialProgramName));
    bank.StoreCurrentSlot();
    bank.SetLastProgramPath(juce::String());
    return true;
}

bool NewBank(CProgramBank& bank)
{
    const juce::ScopedLock sl(bank.GetLock());
    bank.ResetParameters();
    for (int slot = bank.GetSlotCount() - 1; slot >= 0; --slot)
    {
        bank.SetCurrentIndex(slot);
        bank.SetProgramName(slot, GetLanguageString(sid_initialProgramName));
        bank.StoreCurrentSlot();
    }
    bank.SetLastBankPath(juce::String());
    return true;
}

bool LoadStartupBank(CProgramBank& bank, juce::String& lastOpenedBank,
                     const std::function<bool(const juce::File&)>& loadFile,
                     const std::function<void()>& savePreferences)
{
    if (lastOpenedBank.isEmpty())
        return LoadFactoryBank(bank);
    const juce::String path = lastOpenedBank;
    bool loaded = false;
    if (juce::File::isAbsolutePath(path))
        loaded = loadFile && loadFile(juce::File(path));
    else
    {
        // A relative path names no file: it fails as a missing file would.
        CErrorState local;
        CErrorState& errors = bank.GetErrorState() != nullptr ? *bank.GetErrorState() : local;
        errors.SetFileError(path.toRawUTF8());
        errors.Report();
    }
    if (loaded)
        return true;
    const bool factory = LoadFactoryBank(bank);
    lastOpenedBank = juce::String();
    if (savePreferences)
        savePreferences();
    return factory;
}
