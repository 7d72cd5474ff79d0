#pragma once

#include "core/VLTInterfaces.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Curves that map a normalised value onto a range, for engine values and for display. */
enum EParameterCurve
{
    pc_null = 0,       ///< no engine value; display value 0
    pc_linear = 1,     ///< min + (max - min) * v
    pc_squared = 2,    ///< min + (max - min) * v * v
    pc_squareRoot = 3, ///< min + (max - min) * v^0.5
    pc_cubed = 4,      ///< min + (max - min) * v * v * v
    pc_cubeRoot = 5,   ///< min + (max - min) * v^(1/3)
    pc_enum = 6,       ///< step index min(trunc((trunc(max) - trunc(min) + 1) * v), trunc(max))
    pc_logarithm = 7,  ///< as linear; names a logarithmic scale such as decibels
    pc_described = 8,  ///< display as linear, texts from the describer; no engine value
};

/** One parameter of the table. Automatable parameters carry a normalised value; data parameters a
    block of bytes of fixed length. */
struct CParameterRecord
{
    static constexpr int kNameLength = 16;
    static constexpr int kUnitsLength = 8;

    char name[kNameLength] = {};
    char label[kNameLength] = {}; ///< second attribute name a program may carry the value under
    bool linked = false;
    int linkedIndex = 0;
    float value = 0.0f; ///< normalised 0..1 (automatable)
    int mappingCurve = pc_linear;
    float mappingMinimum = 0.0f;
    float mappingMaximum = 1.0f;
    char units[kUnitsLength] = {};
    int displayCurve = pc_linear;
    float displayMinimum = 0.0f;
    float displayMaximum = 1.0f;
    int decimals = 0;
    bool initialised = false;
    float defaultValue = 0.0f;
    std::vector<uint8_t> data;        ///< data parameter: its bytes
    std::vector<uint8_t> defaultData; ///< data parameter: default bytes, empty for none
};

/** The table of the product's parameters. Every operation takes the table's recursive lock for its
    whole duration, so it may be called from any thread; listeners are called with the lock held. */
class CParameterManager : public IGetParameterValue
{
public:
    static constexpr int kTextLength = 16;      ///< parameter texts and names, terminator included
    static constexpr int kCurveNameLength = 32; ///< curve names, terminator included

    CParameterManager() = default;
    ~CParameterManager() override = default;

    // Set-up (construction thread).
    bool SetListener(IParameterChangeListener* listener);
    bool SetDescriber(IParameterValueDescriber* describer);
    bool SetDataListener(IInternalParameterChangeNotifier* listener);
    /** Allocates the records: automatable ones get curve "linear" over 0..1 for mapping and display,
        0 decimals, default 0, not initialised. False (all counts 0) on allocation failure. */
    bool AllocateParameters(int automatableCount, int dataCount);
    bool SetParameterName(int index, const char* name);
    bool SetParameterLabel(int index, const char* label);
    bool SetParameterRange(int index, int curve, float minimum, float maximum);
    /** units: at most 7 bytes; null leaves the units alone. */
    bool SetParameterDisplay(int index, const char* units, int curve, float minimum, float maximum,
                             int decimals);
    bool SetDefaultValue(int index, float value);
    bool SetDataSize(int index, int length);
    bool SetDataDefault(int index, int length, const void* bytes);
    /** Marks source as linked to target, copies the value into target and notifies it. */
    bool LinkParameter(int targetIndex, int sourceIndex);
    bool UnlinkParameter(int index);

    // Queries (any thread).
    int GetTotalCount() const;
    int GetAutomatableCount() const;
    int GetDataCount() const;
    void GetParameterName(int index, char* buffer) const;      ///< 16 bytes
    void GetParameterLabel(int index, char* buffer) const;     ///< 16 bytes
    void GetParameterUnits(int index, char* buffer) const;     ///< 8 bytes
    void GetParameterCurveName(int index, char* buffer) const; ///< 32 bytes; display curve
    float GetParameterValue(int index) override;
    float GetValue(int index) const; ///< non-virtual twin of GetParameterValue
    float GetDefaultValue(int index) const;
    float GetDisplayMinimum(int index) const;
    float GetDisplayMaximum(int index) const;
    float GetDisplayValue(int index) const;
    float GetDefaultDisplayValue(int index) const;
    int GetNumValues(int index) const;
    /** Display text into a 16-byte buffer: the value with its decimals and units, or the
        describer's text of the step for "enum" and "described". */
    void GetParameterText(int index, char* buffer) const;
    int GetDataLength(int index) const;
    const void* GetDataPointer(int index) const;
    bool GetParameterData(int index, int length, void* destination) override;
    bool GetDefaultData(int index, int length, void* destination) const;
    static bool IsLettersAndDigits(const char* text);

    // Changes (any thread).
    /** Clamps value to 0..1 (NaN reads as 0), stores it and notifies the listener as the curve
        decides; position is the sample offset in the current host block. */
    void SetParameterValue(int position, int index, float value);
    /** Converts a display value back to a normalised one and sets it at position 0. */
    void SetDisplayValue(int index, float displayValue);
    bool SetParameterData(int index, int length, const void* bytes);

    /** The table's recursive lock. */
    const juce::CriticalSection& GetLock() const { return lock; }

    /** Maps v through curve over minimum..maximum; "null" and unknown curves give 0. */
    static float MapValue(int curve, float v, float minimum, float maximum);

private:
    bool IsAutomatable(int index) const { return index >= 0 && index < automatableCount; }
    bool IsData(int index) const { return index >= automatableCount && index < totalCount; }
    bool IsAny(int index) const { return index >= 0 && index < totalCount; }
    void Notify(int position, int index) const;
    void UpdateValue(int position, int index, float value, bool isLinkedTarget);

    std::vector<CParameterRecord> records;
    int automatableCount = 0;
    int dataCount = 0;
    int totalCount = 0;
    IParameterChangeListener* listener = nullptr;
    IParameterValueDescriber* describer = nullptr;
    IInternalParameterChangeNotifier* dataListener = nullptr;
    juce::CriticalSection lock;
};
