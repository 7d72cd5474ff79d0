#pragma once

// What a refused file, state block or command must leave alone in a core: shared by the core
// tests and the fuzz targets.

#include "core/VLTCore.h"

#include <string>
#include <vector>

/** Every slot (names and stored programs, as the bank's state text), the current index, the two
    last paths and the parameter values of a core. */
struct CoreSnapshot
{
    std::string bankText;
    int current = -1;
    std::string lastBankPath;
    std::string lastProgramPath;
    std::vector<float> values;

    static CoreSnapshot Of(CVLTCore& core)
    {
        CoreSnapshot s;
        CProgramBank& bank = core.GetProgramBank();
        juce::MemoryBlock block;
        if (bank.SaveBank(block) && block.getSize() > 8)
            s.bankText.assign(static_cast<const char*>(block.getData()) + 8, block.getSize() - 8);
        s.current = bank.GetCurrentIndex();
        s.lastBankPath = bank.GetLastBankPath().toStdString();
        s.lastProgramPath = bank.GetLastProgramPath().toStdString();
        for (int i = 0; i < core.getNumParameters(); ++i)
            s.values.push_back(core.getParameter(i));
        return s;
    }
    bool operator==(const CoreSnapshot& o) const
    {
        return bankText == o.bankText && current == o.current && lastBankPath == o.lastBankPath &&
               lastProgramPath == o.lastProgramPath && values == o.values;
    }
};
