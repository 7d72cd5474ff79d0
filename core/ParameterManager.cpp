/*
 * Holds a table of parameter records: automatable ones first, then data ones that carry a byte
 * block instead of a value. Setup calls AllocateParameters, then the Set calls that fill names,
 * curves, ranges and data sizes. Values then arrive normalised, through SetParameterValue or
 * SetDisplayValue, and UpdateValue decides whether the listener hears of the change; Notify maps
 * the value through the mapping curve into an engine value. The display curve turns the same value
 * into text, through MapValue and FormatNumber or through the describer. A link copies values or
 * data from a source record to its target.
 */
#include "core/ParameterManager.h"

#include "core/ValueFunctions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <math.h>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Indexed by the curve id, from pc_null to pc_described, so the order must follow those ids.
const char* const kCurveNames[] = {"null",     "linear", "squared",   "squareroot", "cubed",
                                   "cuberoot", "enum",   "logarithm", "described"};

// Maps normalised v to a step counted from zero: the count top - minimum + 1 is scaled by v,
// truncated and capped at top. With minimum 0 and maximum 3, v 0.6 gives 4 * 0.6 = 2.4, so step 2;
// v 1.0 gives 4, capped to 3.
int EnumStep(float v, float minimum, float maximum)
{
    const int top = static_cast<int>(maximum);
    const int step = static_cast<int>(static_cast<float>(top - static_cast<int>(minimum) + 1) * v);
    return step < top ? step : top;
}

// Locale-independent, so that a host in a German locale shows the same text.
std::string FormatNumber(float value, int decimals)
{
    char text[64];
    std::to_chars_result result{};
    // A NaN or an infinity prints as 0.
    if (!std::isfinite(value))
        value = 0.0f;
    if (decimals != 0)
    {
        // A nonzero count of decimals prints fixed-point and rounds. The count is clamped to
        // 0..20, so decimals -1 on 2.7 gives "3".
        result = std::to_chars(text, text + sizeof(text), static_cast<double>(value),
                               std::chars_format::fixed, decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals));
    }
    else
    {
        // Zero decimals truncate instead of rounding, within the 32-bit int range: 2.7 gives "2"
        // and -2.7 gives "-2".
        const double whole = std::trunc(static_cast<double>(value));
        const long long clamped =
            whole > 2147483647.0 ? 2147483647LL
                                 : (whole < -2147483648.0 ? -2147483648LL : static_cast<long long>(whole));
        result = std::to_chars(text, text + sizeof(text), clamped);
    }
    // When to_chars reports an error, the number text is empty.
    if (result.ec != std::errc())
        return std::string();
    return std::string(text, result.ptr);
}
} // namespace

bool CParameterManager::SetListener(IParameterChangeListener* newListener)
{
    const juce::ScopedLock sl(lock);
    listener = newListener;
    return true;
}

bool CParameterManager::SetDescriber(IParameterValueDescriber* newDescriber)
{
    const juce::ScopedLock sl(lock);
    describer = newDescriber;
    return true;
}

bool CParameterManager::SetDataListener(IInternalParameterChangeNotifier* newListener)
{
    const juce::ScopedLock sl(lock);
    dataListener = newListener;
    return true;
}

bool CParameterManager::AllocateParameters(int automatable, int data)
{
    const juce::ScopedLock sl(lock);
    // Counts and records are cleared first. A negative count or a failed allocation therefore
    // leaves an empty table with every count 0, not the previous table.
    automatableCount = dataCount = totalCount = 0;
    records.clear();
    if (automatable < 0 || data < 0)
        return false;
    try
    {
        records.resize(static_cast<size_t>(automatable) + static_cast<size_t>(data));
    }
    catch (const std::bad_alloc&)
    {
        records.clear();
        return false;
    }
    // Indices automatable through automatable + data - 1 are the data records.
    for (int i = automatable; i < automatable + data; ++i)
    {
        // A data record carries no curves.
        records[static_cast<size_t>(i)].mappingCurve = pc_null;
        records[static_cast<size_t>(i)].displayCurve = pc_null;
        records[static_cast<size_t>(i)].mappingMaximum = 0.0f;
        records[static_cast<size_t>(i)].displayMaximum = 0.0f;
    }
    automatableCount = automatable;
    dataCount = data;
    totalCount = automatable + data;
    return true;
}

bool CParameterManager::SetParameterName(int index, const char* name)
{
    const juce::ScopedLock sl(lock);
    if (!IsAny(index) || name == nullptr)
        return false;
    CopyText(records[static_cast<size_t>(index)].name, name, CParameterRecord::kNameLength);
    return true;
}

bool CParameterManager::SetParameterLabel(int index, const char* text)
{
    const juce::ScopedLock sl(lock);
    if (!IsAny(index) || text == nullptr)
        return false;
    CopyText(records[static_cast<size_t>(index)].label, text, CParameterRecord::kNameLength);
    return true;
}

// The curve is stored unchecked. Notify later stays silent for mapping curves outside
// pc_linear..pc_logarithm.
bool CParameterManager::SetParameterRange(int index, int curve, float minimum, float maximum)
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return false;
    auto& r = records[static_cast<size_t>(index)];
    r.mappingCurve = curve;
    r.mappingMinimum = minimum;
    r.mappingMaximum = maximum;
    return true;
}

bool CParameterManager::SetParameterDisplay(int index, const char* units, int curve, float minimum,
                                            float maximum, int decimals)
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return false;
    auto& r = records[static_cast<size_t>(index)];
    // Null units keep the earlier units, while curve, range and decimals are still replaced.
    if (units != nullptr)
        CopyText(r.units, units, CParameterRecord::kUnitsLength);
    r.displayCurve = curve;
    r.displayMinimum = minimum;
    r.displayMaximum = maximum;
    r.decimals = decimals;
    return true;
}

bool CParameterManager::SetDefaultValue(int index, float value)
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return false;
    records[static_cast<size_t>(index)].defaultValue = value;
    return true;
}

bool CParameterManager::SetDataSize(int index, int length)
{
    const juce::ScopedLock sl(lock);
    if (!IsData(index) || length <= 0)
        return false;
    auto& r = records[static_cast<size_t>(index)];
    try
    {
        // Resizing zero-fills the block. If allocation fails, the block is left empty, and every
        // later data call with a positive length fails until a resize succeeds.
        r.data.assign(static_cast<size_t>(length), 0);
    }
    catch (const std::bad_alloc&)
    {
        r.data.clear();
        return false;
    }
    // A stored default of another length is dropped, so a default either matches the current data
    // size or is absent.
    if (!r.defaultData.empty() && r.defaultData.size() != static_cast<size_t>(length))
        r.defaultData.clear();
    return true;
}

bool CParameterManager::SetDataDefault(int index, int length, const void* bytes)
{
    const juce::ScopedLock sl(lock);
    if (!IsData(index) || bytes == nullptr || length <= 0)
        return false;
    auto& r = records[static_cast<size_t>(index)];
    // Must follow SetDataSize: length has to equal the current data length.
    if (static_cast<size_t>(length) != r.data.size())
        return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    r.defaultData.assign(p, p + length);
    return true;
}

bool CParameterManager::LinkParameter(int targetIndex, int sourceIndex)
{
    const juce::ScopedLock sl(lock);
    if (!IsAny(targetIndex) || !IsAny(sourceIndex))
        return false;
    auto& source = records[static_cast<size_t>(sourceIndex)];
    auto& target = records[static_cast<size_t>(targetIndex)];
    // The link is recorded on the source. Later SetParameterValue or SetParameterData calls on the
    // source are copied to linkedIndex.
    source.linked = true;
    source.linkedIndex = targetIndex;
    // Linking also copies now. A data target takes the source's bytes only when both are data of
    // equal length, and is announced to the data listener either way. A value target takes the
    // source's value only when the source is automatable, is marked initialised and is notified at
    // position 0.
    if (IsData(targetIndex))
    {
        if (IsData(sourceIndex) && source.data.size() == target.data.size())
            target.data = source.data;
        if (dataListener != nullptr)
            dataListener->ParameterDataChanged(targetIndex, static_cast<int>(target.data.size()),
                                               target.data.data(), true, true);
    }
    else
    {
        if (IsAutomatable(sourceIndex))
            target.value = source.value;
        target.initialised = true;
        Notify(0, targetIndex);
    }
    return true;
}

bool CParameterManager::UnlinkParameter(int index)
{
    const juce::ScopedLock sl(lock);
    if (!IsAny(index))
        return false;
    // Only the flag is cleared. linkedIndex stays, but both link paths read it only while linked
    // is true.
    records[static_cast<size_t>(index)].linked = false;
    return true;
}

int CParameterManager::GetTotalCount() const
{
    const juce::ScopedLock sl(lock);
    return totalCount;
}

int CParameterManager::GetAutomatableCount() const
{
    const juce::ScopedLock sl(lock);
    return automatableCount;
}

int CParameterManager::GetDataCount() const
{
    const juce::ScopedLock sl(lock);
    return dataCount;
}

void CParameterManager::GetParameterName(int index, char* buffer) const
{
    const juce::ScopedLock sl(lock);
    if (IsAny(index) && buffer != nullptr)
        CopyText(buffer, records[static_cast<size_t>(index)].name, CParameterRecord::kNameLength);
}

void CParameterManager::GetParameterLabel(int index, char* buffer) const
{
    const juce::ScopedLock sl(lock);
    if (IsAny(index) && buffer != nullptr)
        CopyText(buffer, records[static_cast<size_t>(index)].label, CParameterRecord::kNameLength);
}

void CParameterManager::GetParameterUnits(int index, char* buffer) const
{
    const juce::ScopedLock sl(lock);
    if (IsAny(index) && buffer != nullptr)
        CopyText(buffer, records[static_cast<size_t>(index)].units, CParameterRecord::kUnitsLength);
}

void CParameterManager::GetParameterCurveName(int index, char* buffer) const
{
    const juce::ScopedLock sl(lock);
    if (!IsAny(index) || buffer == nullptr)
        return;
    const int curve = records[static_cast<size_t>(index)].displayCurve;
    // A curve outside the named range gives the "null" name.
    CopyText(buffer, curve >= pc_null && curve <= pc_described ? kCurveNames[curve] : kCurveNames[pc_null],
             kCurveNameLength);
}

float CParameterManager::GetParameterValue(int index)
{
    return GetValue(index);
}

float CParameterManager::GetValue(int index) const
{
    const juce::ScopedLock sl(lock);
    // Data records and indices outside the table read as 0.
    return IsAutomatable(index) ? records[static_cast<size_t>(index)].value : 0.0f;
}

float CParameterManager::GetDefaultValue(int index) const
{
    const juce::ScopedLock sl(lock);
    return IsAutomatable(index) ? records[static_cast<size_t>(index)].defaultValue : 0.0f;
}

float CParameterManager::GetDisplayMinimum(int index) const
{
    const juce::ScopedLock sl(lock);
    return IsAutomatable(index) ? records[static_cast<size_t>(index)].displayMinimum : 0.0f;
}

float CParameterManager::GetDisplayMaximum(int index) const
{
    const juce::ScopedLock sl(lock);
    return IsAutomatable(index) ? records[static_cast<size_t>(index)].displayMaximum : 0.0f;
}

// Maps normalised v onto minimum..maximum along curve; the caller holds the lock where needed.
// Linear, logarithm and described are straight lines here: on 20..20000, v 0.5 gives 10010 even
// for pc_logarithm. Squared at v 0.5 gives a quarter of the span, and square root about 0.707 of
// it. Enum returns the EnumStep, counted from zero. Any other curve, pc_null included, gives 0.
float CParameterManager::MapValue(int curve, float v, float minimum, float maximum)
{
    const float span = maximum - minimum;
    switch (curve)
    {
        case pc_linear:
        case pc_logarithm:
        case pc_described:
            return minimum + span * v;
        case pc_squared:
            return minimum + span * v * v;
        case pc_squareRoot:
            return minimum + span * sqrtf(v);
        case pc_cubed:
            return minimum + span * v * v * v;
        case pc_cubeRoot:
            return minimum + span * powf(v, 1.0f / 3.0f);
        case pc_enum:
            return static_cast<float>(EnumStep(v, minimum, maximum));
        default:
            return 0.0f;
    }
}

float CParameterManager::GetDisplayValue(int index) const
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return 0.0f;
    const auto& r = records[static_cast<size_t>(index)];
    // Uses the display curve and range, not the mapping ones that Notify sends to the listener.
    return MapValue(r.displayCurve, r.value, r.displayMinimum, r.displayMaximum);
}

float CParameterManager::GetDefaultDisplayValue(int index) const
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return 0.0f;
    const auto& r = records[static_cast<size_t>(index)];
    return MapValue(r.displayCurve, r.defaultValue, r.displayMinimum, r.displayMaximum);
}

int CParameterManager::GetNumValues(int index) const
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return 0;
    const auto& r = records[static_cast<size_t>(index)];
    if (r.displayCurve != pc_enum)
        return 0;
    // Only enum display curves have a count. A display range of 0..3 gives 4; the span is
    // truncated to an int before 1 is added.
    return static_cast<int>(r.displayMaximum - r.displayMinimum) + 1;
}

void CParameterManager::GetParameterText(int index, char* buffer) const
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index) || buffer == nullptr)
        return;
    const auto& r = records[static_cast<size_t>(index)];
    // Numeric curves print the display-mapped value and then the units with no space: 0.5 on
    // linear 0..10 with 1 decimal and units "dB" gives "5.0dB". Any curve not listed below returns
    // early and leaves buffer untouched.
    std::string text;
    switch (r.displayCurve)
    {
        case pc_linear:
        case pc_squared:
        case pc_squareRoot:
        case pc_cubed:
        case pc_cubeRoot:
        case pc_logarithm:
            text = FormatNumber(MapValue(r.displayCurve, r.value, r.displayMinimum, r.displayMaximum),
                                r.decimals) +
                   r.units;
            break;
        case pc_enum:
        case pc_described:
        {
            // The describer receives an index: the enum step, or the display-mapped value
            // truncated for described curves. Without a describer the text is empty.
            const int valueIndex =
                r.displayCurve == pc_enum
                    ? EnumStep(r.value, r.displayMinimum, r.displayMaximum)
                    : static_cast<int>(r.displayMinimum + (r.displayMaximum - r.displayMinimum) * r.value);
            char described[kTextLength] = {};
            if (describer != nullptr)
                describer->DescribeValue(index, valueIndex, described);
            // The describer writes into a zeroed buffer and its last byte is forced to zero, so
            // the text stays terminated even if the describer fills every byte.
            described[kTextLength - 1] = 0;
            text = described;
            break;
        }
        default:
            return;
    }
    CopyText(buffer, text.c_str(), kTextLength);

    // A value that rounds to zero never shows as negative zero.
    static const char kMinusZero[] = "-0.000000000000000000000000";
    const size_t length = std::strlen(buffer);
    // The text is compared with "-0." followed by zeros, over at most decimals + 3 characters.
    // With 2 decimals, "-0.00dB" matches on its first 5 characters and becomes "0.00dB", while
    // "-0.01" differs and stays. The memmove moves the terminator as well.
    const size_t compared = std::min(length, static_cast<size_t>(std::max(0, r.decimals) + 3));
    if (length >= 3 && compared < sizeof(kMinusZero) && std::strncmp(buffer, kMinusZero, compared) == 0)
        std::memmove(buffer, buffer + 1, length);
}

int CParameterManager::GetDataLength(int index) const
{
    const juce::ScopedLock sl(lock);
    return IsData(index) ? static_cast<int>(records[static_cast<size_t>(index)].data.size()) : 0;
}

const void* CParameterManager::GetDataPointer(int index) const
{
    const juce::ScopedLock sl(lock);
    // An empty block gives null rather than a pointer to nothing. The pointer outlives the lock
    // taken here and points into the record's vector, which SetDataSize and AllocateParameters may
    // reallocate.
    if (!IsData(index) || records[static_cast<size_t>(index)].data.empty())
        return nullptr;
    return records[static_cast<size_t>(index)].data.data();
}

bool CParameterManager::GetParameterData(int index, int length, void* destination)
{
    const juce::ScopedLock sl(lock);
    if (!IsData(index) || destination == nullptr)
        return false;
    const auto& data = records[static_cast<size_t>(index)].data;
    // length must equal the data length exactly: a shorter buffer is refused, not filled in part.
    if (length <= 0 || static_cast<size_t>(length) != data.size())
        return false;
    std::memcpy(destination, data.data(), data.size());
    return true;
}

bool CParameterManager::GetDefaultData(int index, int length, void* destination) const
{
    const juce::ScopedLock sl(lock);
    if (!IsData(index) || destination == nullptr || length < 0)
        return false;
    const auto& defaults = records[static_cast<size_t>(index)].defaultData;
    // Without a stored default, length zero bytes are written and true is returned, whatever the
    // data length. With a default, length must match the default's size.
    if (defaults.empty())
    {
        std::memset(destination, 0, static_cast<size_t>(length));
        return true;
    }
    if (static_cast<size_t>(length) != defaults.size())
        return false;
    std::memcpy(destination, defaults.data(), defaults.size());
    return true;
}

bool CParameterManager::IsLettersAndDigits(const char* text)
{
    // Accepts ASCII letters and digits only, checked by character range so the locale plays no
    // part. Null or empty text is false.
    if (text == nullptr || *text == 0)
        return false;
    for (; *text != 0; ++text)
    {
        const char c = *text;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Caller holds the lock. The listener receives both the engine value, mapped through the mapping
// curve and range, and the normalised value.
void CParameterManager::Notify(int position, int index) const
{
    if (listener == nullptr)
        return;
    const auto& r = records[static_cast<size_t>(index)];
    if (r.mappingCurve < pc_linear || r.mappingCurve > pc_logarithm)
        return;
    const float engineValue = MapValue(r.mappingCurve, r.value, r.mappingMinimum, r.mappingMaximum);
    listener->ParameterChanged(position, index, engineValue, r.value);
}

void CParameterManager::UpdateValue(int position, int index, float value, bool isLinkedTarget)
{
    auto& r = records[static_cast<size_t>(index)];
    // A record not yet initialised takes the value and notifies, even when the value equals the
    // one stored.
    if (!r.initialised)
    {
        r.initialised = true;
        r.value = value;
        Notify(position, index);
        return;
    }
    if (value == r.value)
        return;
    // On an enum mapping curve with range 0..3, values 0.30 and 0.40 both give step 1 (1.2 and 1.6
    // truncated), so the move is not notified.
    if (r.mappingCurve == pc_enum && EnumStep(r.value, r.mappingMinimum, r.mappingMaximum) ==
                                         EnumStep(value, r.mappingMinimum, r.mappingMaximum))
    {
        // Same step: the engine sees no change. A linked target keeps its old value.
        if (!isLinkedTarget)
            r.value = value;
        return;
    }
    r.value = value;
    Notify(position, index);
}

void CParameterManager::SetParameterValue(int position, int index, float value)
{
    // The value passes through ClampNormalised before the lock is taken.
    value = ClampNormalised(value);
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return;
    UpdateValue(position, index, value, false);
    const auto& r = records[static_cast<size_t>(index)];
    // The link target follows with the same value under its own enum rule. A link to itself or to
    // a data record is skipped, and the target's own link is not followed.
    if (r.linked && r.linkedIndex != index && IsAutomatable(r.linkedIndex))
        UpdateValue(position, r.linkedIndex, value, true);
}

void CParameterManager::SetDisplayValue(int index, float displayValue)
{
    const juce::ScopedLock sl(lock);
    if (!IsAutomatable(index))
        return;
    const auto& r = records[static_cast<size_t>(index)];
    // Inverts the display mapping: the fraction of the display range, then the inverse of a power
    // curve. On squared 0..100, 25 gives 0.25 and then 0.5. The other curves use the straight
    // fraction: an enum on 0..3 with display 2 gives 0.667, which is step 2.
    float n = (displayValue - r.displayMinimum) / (r.displayMaximum - r.displayMinimum);
    switch (r.displayCurve)
    {
        case pc_squared:
            n = sqrtf(n);
            break;
        case pc_cubed:
            n = powf(n, 1.0f / 3.0f);
            break;
        case pc_squareRoot:
            n = n * n;
            break;
        case pc_cubeRoot:
            n = n * n * n;
            break;
        default:
            break;
    }
    // Position 0. SetParameterValue takes the lock again, which the recursive lock allows.
    SetParameterValue(0, index, n);
}

bool CParameterManager::SetParameterData(int index, int length, const void* bytes)
{
    const juce::ScopedLock sl(lock);
    if (!IsData(index) || bytes == nullptr || length <= 0)
        return false;
    auto& r = records[static_cast<size_t>(index)];
    if (static_cast<size_t>(length) != r.data.size())
        return false;
    std::memcpy(r.data.data(), bytes, static_cast<size_t>(length));
    // Only the target is announced to the data listener.
    if (r.linked && IsData(r.linkedIndex) && r.linkedIndex != index)
    {
        auto& target = records[static_cast<size_t>(r.linkedIndex)];
        // A target of another length makes the call return false after the source is already
        // written, and the target is left as it was.
        if (target.data.size() != r.data.size())
            return false;
        std::memcpy(target.data.data(), bytes, static_cast<size_t>(length));
        if (dataListener != nullptr)
            dataListener->ParameterDataChanged(r.linkedIndex, length, target.data.data(), true, false);
    }
    return true;
}
