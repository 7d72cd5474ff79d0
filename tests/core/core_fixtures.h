#pragma once

// Shared fixtures of the core tests: a message recorder, the effect's seven parameters, and a
// stand-in for the core that wires a parameter table and a program bank together.

#include "core/ErrorState.h"
#include "core/MessageBox.h"
#include "core/ParameterManager.h"
#include "core/ProgramBank.h"
#include "core/StateBlock.h"
#include "effect/VLTProcess.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/** Records every message box instead of showing it, while it lives. */
class MessageRecorder : public IMessageBoxPresenter
{
public:
    MessageRecorder() { previous = SetMessageBoxPresenter(this); }
    ~MessageRecorder() override { SetMessageBoxPresenter(previous); }
    void ShowMessage(const juce::String& title, const juce::String& text) override
    {
        titles.push_back(title.toStdString());
        messages.push_back(text.toStdString());
    }
    std::vector<std::string> titles;
    std::vector<std::string> messages;

private:
    IMessageBoxPresenter* previous = nullptr;
};

/** The effect's parameters, defined by the effect itself, with its "Voices" texts: a table for tests
    of the core's parts without an engine. */
class EffectParameters : public IParameterValueDescriber
{
public:
    static constexpr int kCount = CVLTProcess::kNumParameters;

    /** The effect's definitions into table, with this object as its describer. */
    void Define(CParameterManager& table)
    {
        process.Connect(&table, nullptr, nullptr, nullptr, nullptr);
        process.DefineParameters();
        table.SetDescriber(this);
    }

    int GetNumValues(int index) override { return process.GetNumValues(index); }
    void DescribeValue(int index, int valueIndex, char* buffer) override
    {
        process.DescribeValue(index, valueIndex, buffer);
    }
    void DescribeValueText(int index, int valueIndex, char* buffer) override
    {
        process.DescribeValueText(index, valueIndex, buffer);
    }

private:
    CVLTProcess process;
};

/** One parameter change as the listener saw it. */
struct Change
{
    int position;
    int index;
    float engineValue;
    float normalisedValue;
};

/** Records the parameter table's notifications. */
class ChangeRecorder : public IParameterChangeListener
{
public:
    void ParameterChanged(int position, int index, float engineValue, float normalisedValue) override
    {
        changes.push_back({position, index, engineValue, normalisedValue});
    }
    std::vector<Change> changes;
};

/** A stand-in for the core: the table, the bank, the pending error and the notifiers that the
    bank calls back. */
class BankFixture : public IHostParameterChangeNotifier,
                    public IInternalParameterChangeNotifier,
                    public IStateChangeNotifier,
                    public IProgramUpgrader
{
public:
    explicit BankFixture(int slots = 16)
    {
        table.SetListener(&recorder);
        parameters.Define(table);
        bank.AllocateSlots(&table, this, slots, this, this, this, &errors);
    }

    void SetParameterNotifyingHost(int index, float value) override
    {
        hostValues.push_back(value);
        table.SetParameterValue(0, index, value);
    }
    void BeginParameterChangeGesture(int) override {}
    void EndParameterChangeGesture(int) override {}
    void ParameterDataChanged(int index, int length, const void* data, bool, bool store) override
    {
        if (store)
            table.SetParameterData(index, length, data);
    }
    bool StateChanged(const char* text) override
    {
        stateNames.emplace_back(text);
        return true;
    }
    bool UpgradeProgram(juce::XmlElement*, int, int) override { return false; }

    std::vector<float> Values() const
    {
        std::vector<float> values;
        for (int i = 0; i < table.GetAutomatableCount(); ++i)
            values.push_back(table.GetValue(i));
        return values;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < bank.GetSlotCount(); ++i)
        {
            char name[CProgramSlot::kNameLength] = {};
            bank.GetProgramName(i, name);
            names.emplace_back(name);
        }
        return names;
    }
    std::string CurrentName() const
    {
        char name[CProgramSlot::kNameLength] = {};
        bank.GetCurrentProgramName(name);
        return name;
    }
    std::vector<juce::MemoryBlock> Blocks()
    {
        std::vector<juce::MemoryBlock> blocks;
        const int current = bank.GetCurrentIndex();
        for (int i = 0; i < bank.GetSlotCount(); ++i)
        {
            // Reading through the current-slot accessor keeps the test off private members.
            bank.SetCurrentIndex(i);
            juce::MemoryBlock block;
            bank.GetCurrentSlotBlob(block);
            blocks.push_back(block);
        }
        bank.SetCurrentIndex(current);
        return blocks;
    }
    /** The bank loads a state block made from XML text. */
    bool LoadBankText(const juce::String& text)
    {
        juce::MemoryBlock block;
        BlockFromText(text, block);
        return bank.LoadBank(block.getData(), block.getSize());
    }
    static void BlockFromText(const juce::String& text, juce::MemoryBlock& block)
    {
        const auto length = static_cast<uint32_t>(text.getNumBytesAsUTF8());
        block.setSize(8 + length);
        auto* bytes = static_cast<uint8_t*>(block.getData());
        std::memcpy(bytes, "VC2!", 4);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        std::memcpy(bytes + 8, text.toRawUTF8(), length);
    }

    EffectParameters parameters;
    ChangeRecorder recorder;
    CParameterManager table;
    CErrorState errors;
    CProgramBank bank;
    std::vector<float> hostValues;
    std::vector<std::string> stateNames;
};

/** Path of a file below tests/data/core. */
inline juce::File CoreTestData(const char* name)
{
    return juce::File(juce::String::fromUTF8(QUORVANE_TEST_DATA_DIR)).getChildFile("core").getChildFile(name);
}

/** Program element text of the factory bank's format. */
inline juce::String ProgramText(const juce::String& name, const juce::String& parameters,
                                const juce::String& application = "Quorvane",
                                const juce::String& version = "1")
{
    return "<Program Version=\"" + version + "\" Application=\"" + application + "\" Name=\"" + name +
           "\"><Parameters " + parameters + "/></Program>";
}
