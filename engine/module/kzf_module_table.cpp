/*
 * Plays a breakpoint envelope from a table of points whose durations, levels and curve shapes
 * events may change while it runs. HandleEvent edits mPoints and keeps each point's mStart equal
 * to the sum of the durations before it. LoadPoint turns the present point into running state:
 * level, slope or curve parameters. Advance steps to the next point or loops back. Process writes
 * samples segment by segment while mPosition moves in time units. Prepare runs before each
 * Process: it reads the time scale and sets the output flags that Process then follows.
 */
#include "engine/module/kzf_module_table.h"

#include "engine/voice/kzf_audiostream.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Point changes per Process call: zero-length points in a loop must not hold the audio thread.
constexpr int kMaxAdvancesPerCall = 2 * CModule_Table::kNumPoints;
// Settings from events are kept within these: beyond them sums of durations, slopes and curves reach
// infinity and then NaN.
constexpr float kMaxDuration = 1e9f;
constexpr float kMaxLevel = 1e6f;
// A curve shape of exactly 0 or 1 has no finite exponent.
constexpr float kMinShape = 1e-6f;

// The NaN test comes first because std::max and std::min pass a NaN first argument through
// unchanged, so the range would not catch it.
float Clamp(float x, float low, float high, float nanValue) noexcept
{
    if (std::isnan(x))
        return nanValue;
    return std::min(std::max(x, low), high);
}
} // namespace

CModule_Table::CModule_Table()
{
    mNumOutputs = 1;
    for (CTablePoint& p : mPoints)
        p = CTablePoint{pt_end, 0.0f, 0.0f, 0.5f, 0.0f};
}

bool CModule_Table::BindPorts()
{
    for (CTablePoint& p : mPoints)
    {
        p.mType = pt_end;
        p.mDuration = 0.0f;
        p.mValue = 0.0f;
        p.mStart = 0.0f;
    }
    mOutputs.BindPort(0, &mOut);
    return true;
}

// Only the points after i change, and the walk stops once the first end point has its start.
// Example: point i starts at 0 and lasts 100, the next lasts 50, then an end point; the starts
// become 100 and 150.
void CModule_Table::RecomputeStarts(int i) noexcept
{
    float t = mPoints[i].mStart + mPoints[i].mDuration;
    for (int k = i + 1; k < kNumPoints; ++k)
    {
        mPoints[k].mStart = t;
        if (mPoints[k].mType == pt_end)
            break;
        t += mPoints[k].mDuration;
    }
}

// Hold sets the level at once. Linear and curve take the present mValue as their starting level,
// so the level the previous point reached carries over. A linear point of zero duration gets slope
// 0.
void CModule_Table::LoadPoint(int i) noexcept
{
    const CTablePoint& p = mPoints[i];
    switch (p.mType)
    {
        case pt_hold:
            mValue = p.mValue;
            break;
        case pt_linear:
            mSlope = p.mDuration > 0.0f ? (p.mValue - mValue) / p.mDuration : 0.0f;
            break;
        case pt_curve:
        {
            mCurveStart = p.mStart;
            mCurveStartValue = mValue;
            mCurveDuration = p.mDuration;
            mCurveDelta = p.mValue - mValue;
            const float shape = Clamp(p.mShape, kMinShape, 1.0f - kMinShape, 0.5f);
            // Shape 0.5 gives log 0.5 / log 0.5 = 1, a straight line. Shape 0.25 gives about
            // -1.386 / -0.288 = 4.8, a curve that starts slowly.
            mCurveExponent = std::log(shape) / std::log(1.0f - shape);
            break;
        }
        default: // an end point, or a type this table does not know
            mValue = 0.0f;
            mState = kIdle;
            break;
    }
}

void CModule_Table::ResumeCurve() noexcept
{
    if (mState == kIdle || mPoints[mPointIndex].mType != pt_curve)
        return;
    // The curve starts again from where the output stands now, so that an edit that moved its start
    // or replaced the point neither jumps nor reads the curve before its beginning.
    LoadPoint(mPointIndex);
    // LoadPoint took the present level as the start value and its distance to the target as the
    // delta, so x now runs from 0 at the present position to 1 at the point's end.
    mCurveStart = static_cast<float>(mPosition);
    mCurveDuration = static_cast<float>(std::max(PointEnd() - mPosition, 0.0));
}

void CModule_Table::Advance() noexcept
{
    // The end of the sustain point jumps back to the loop point's start, whatever the state.
    if (mPointIndex == mSustainPoint)
    {
        mPointIndex = mLoopPoint;
        mPosition = mPoints[mPointIndex].mStart;
    }
    else if (mPointIndex + 1 < kNumPoints)
        ++mPointIndex;
    else
    {
        // Past the last point: the table ends as at an end point.
        mValue = 0.0f;
        mState = kIdle;
        return;
    }
    LoadPoint(mPointIndex);
}

double CModule_Table::PointEnd() const noexcept
{
    const CTablePoint& p = mPoints[mPointIndex];
    return static_cast<double>(p.mStart) + p.mDuration;
}

int CModule_Table::SamplesToPointEnd() const noexcept
{
    // A point shortened while it plays may already lie behind the position: nothing is left of it.
    const double units = std::max(PointEnd() - mPosition, 0.0);
    // Units divided by the scale give milliseconds, times rate / 1000 gives samples. Example: 10
    // units left at scale 1 and 48000 Hz give 480 samples. A fraction of a sample counts as a
    // whole one.
    const double samples = std::ceil(units / mTimeScale * mStream->GetSampleRate() * 0.001);
    if (!(samples > 0.0))
        return 0;
    return samples >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(samples);
}

bool CModule_Table::Prepare() noexcept
{
    // 0.016666668 is 1/60, turning beats per minute into beats per second, so 1000 units last one
    // beat. At 120 BPM the scale is 2 and 1000 units last 500 ms.
    if (mTempoSync)
        mTimeScale = mStream->GetTransport()->mTempo * 0.016666668f;
    ReportVoiceStage(mPrevState, mState);
    mPrevState = mState;
    const CTablePoint& p = mPoints[mPointIndex];
    if (mState == kIdle || p.mType == pt_end)
        mOutputs.SetSilent(0);
    else if (p.mType == pt_hold && SamplesToPointEnd() >= mStream->GetSubBlockLength())
    {
        if (std::fabs(mValue) <= kControlTolerance)
            mOutputs.SetSilent(0);
        else
            mOutputs.SetConstant(0);
    }
    return true;
}

void CModule_Table::Move(int n, double unitsPerSample) noexcept
{
    mPosition += n * unitsPerSample;
    if (mPosition >= PointEnd())
        Advance();
}

void CModule_Table::WriteLinear(int m) noexcept
{
    // The slope per time unit times units per sample. Example: 0.01 per unit at scale 1 and 48000
    // Hz gives 0.01 / 48 per sample.
    const float step = mSlope / mStream->GetSampleRate() * mTimeScale * 1000.0f;
    float value = mValue;
    mOut[0] = value;
    for (int i = 1; i < m; ++i)
    {
        value += step;
        mOut[i] = value;
    }
    mValue = value;
    mOut += m;
}

void CModule_Table::WriteCurve(int m) noexcept
{
    const float rate = mStream->GetSampleRate();
    float x = static_cast<float>((mPosition - mCurveStart) / mCurveDuration);
    const float dx = mTimeScale * 1000.0f / (mCurveDuration * rate);
    float value = mValue;
    for (int done = 0; done < m;)
    {
        // std::pow runs only at the end of each chunk of up to 16 samples; the samples in between
        // are a straight line from the present level to that value. Example: 100 units at scale 1
        // and 48000 Hz give dx = 1/4800, so a 16-sample chunk moves x by 1/300.
        const int c = std::min(16, m - done);
        x += static_cast<float>(c) * dx;
        // A negative x, from a position before mCurveStart, is read as 0 so that pow of a negative
        // base with a fractional exponent does not give NaN.
        const float goal = mCurveStartValue + mCurveDelta * std::pow(x > 0.0f ? x : 0.0f, mCurveExponent);
        const float step = (goal - value) / static_cast<float>(c);
        mOut[done] = value;
        for (int i = 1; i < c; ++i)
        {
            value += step;
            mOut[done + i] = value;
        }
        done += c;
    }
    mValue = value;
    mOut += m;
}

void CModule_Table::Process(int n) noexcept
{
    const float rate = mStream->GetSampleRate();
    const double u = static_cast<double>(mTimeScale) * 1000.0 / rate;
    // A zero or NaN rate, or a zero, negative or infinite scale, stops the position; the loop
    // below then holds the level.
    const bool moving = rate > 0.0f && u > 0.0 && std::isfinite(u);
    if (mOutputs.IsSilent(0) || mOutputs.IsConstant(0))
    {
        if (mOutputs.IsSilent(0))
            mOutputs.Skip(0, n);
        else
            mOutputs.WriteConstant(0, mValue, n);
        if (mState != kIdle && moving)
            Move(n, u);
        return;
    }
    int written = 0;
    int advances = 0;
    while (written < n)
    {
        const int left = n - written;
        if (mState == kIdle || mPoints[mPointIndex].mType == pt_end)
        {
            BlockFill(left, 0.0f, mOut);
            mOut += left;
            return;
        }
        if (!moving || advances >= kMaxAdvancesPerCall)
        {
            // Nothing moves (or only points of no length remain): the level holds.
            BlockFill(left, mValue, mOut);
            mOut += left;
            return;
        }
        // m is 0 for a point with nothing left; then only the advance below happens, and the
        // advance limit ends a run of such points.
        const int m = std::min(SamplesToPointEnd(), left);
        if (m > 0)
        {
            switch (mPoints[mPointIndex].mType)
            {
                case pt_hold:
                    BlockFill(m, mValue, mOut);
                    mOut += m;
                    break;
                case pt_linear:
                    WriteLinear(m);
                    break;
                default:
                    WriteCurve(m);
                    break;
            }
        }
        written += m;
        mPosition += m * u;
        if (mPosition >= PointEnd())
        {
            Advance();
            ++advances;
        }
    }
}

// mStart is left to the caller's RecomputeStarts. The shape is stored as sent and limited only in
// LoadPoint.
void CModule_Table::SetPoint(int i, const CEvent& event) noexcept
{
    CTablePoint& p = mPoints[i];
    // A type the table does not know ends it, as an end point does.
    p.mType = event.mIntValue >= pt_hold && event.mIntValue <= pt_curve ? event.mIntValue : pt_end;
    p.mDuration = Clamp(event.mArg1Float, 0.0f, kMaxDuration, 0.0f);
    p.mValue = Clamp(event.mArg2Float, -kMaxLevel, kMaxLevel, 0.0f);
    p.mShape = event.mArg3;
}

bool CModule_Table::HandleEvent(const CEvent& event) noexcept
{
    const int i = event.GetValueAsInt();
    // An index that is NaN, infinite or outside 0..127 makes the edit events do nothing, but they
    // still count as handled.
    const bool inTable = std::isfinite(event.mValue) && i >= 0 && i < kNumPoints;
    switch (event.mType)
    {
        case et_setVoiceControl:
            mVoiceControl = event.mIntValue != 0;
            return true;
        case et_setGate:
            mPrevState = mState;
            if (event.mIntValue != 0)
            {
                mPosition = 0.0;
                mState = kGateOn;
                mPointIndex = 0;
            }
            else
            {
                mState = kReleased;
                mPointIndex = mReleasePoint;
                mPosition = mPoints[mPointIndex].mStart;
            }
            LoadPoint(mPointIndex);
            return true;
        case et_setValue:
            if (!std::isnan(event.mValue))
                mRestValue = Clamp(event.mValue, -kMaxLevel, kMaxLevel, 0.0f);
            return true;
        case et_clearTable:
            mPosition = 0.0;
            mState = kIdle;
            mPointIndex = 0;
            for (CTablePoint& p : mPoints)
            {
                p.mType = pt_end;
                p.mDuration = 0.0f;
                p.mValue = 0.0f;
                p.mShape = 0.0f;
            }
            RecomputeStarts(0);
            return true;
        case et_deleteTablePoint:
        {
            if (!inTable)
                return true;
            // Example: durations 100, 50 and 80, with point 2 playing at position 170. Deleting
            // point 1 (start 100, 50 long) moves the index to 1 and the position to 120, which is
            // 20 units into the same point, now starting at 100.
            const float deleted = mPoints[i].mDuration;
            const float start = mPoints[i].mStart;
            for (int k = i; k < kNumPoints; ++k)
            {
                if (k + 1 == kNumPoints)
                {
                    mPoints[k] = CTablePoint{pt_end, 0.0f, 0.0f, 0.0f, mPoints[k].mStart};
                    break;
                }
                const CTablePoint& next = mPoints[k + 1];
                mPoints[k].mType = next.mType;
                mPoints[k].mDuration = next.mDuration;
                mPoints[k].mValue = next.mValue;
                mPoints[k].mShape = next.mShape;
                if (next.mType == pt_end)
                    break;
            }
            const bool present = i <= mPointIndex;
            if (mPosition >= start)
            {
                mPointIndex = std::max(mPointIndex - 1, 0);
                mPosition = std::max(mPosition - deleted, 0.0);
            }
            RecomputeStarts(i);
            if (present)
                ResumeCurve();
            return true;
        }
        case et_insertTablePoint:
            if (!inTable)
                return true;
            for (int k = kNumPoints - 1; k > i; --k)
            {
                mPoints[k].mType = mPoints[k - 1].mType;
                mPoints[k].mDuration = mPoints[k - 1].mDuration;
                mPoints[k].mValue = mPoints[k - 1].mValue;
                mPoints[k].mShape = mPoints[k - 1].mShape;
            }
            SetPoint(i, event);
            RecomputeStarts(i);
            // Index and position stay as they were, so the slot being played now holds another
            // point. That point is loaded anew, and a curve resumes from the present level.
            if (mPointIndex >= i)
            {
                LoadPoint(mPointIndex);
                ResumeCurve();
            }
            return true;
        case et_setTablePoint:
        {
            if (!inTable)
                return true;
            const float before = mPoints[i].mDuration;
            SetPoint(i, event);
            const bool moved = mPoints[i].mDuration != before;
            if (moved)
                RecomputeStarts(i);
            if (i == mPointIndex || (moved && i < mPointIndex))
                ResumeCurve();
            return true;
        }
        case et_setTableSustainPoint:
            if (event.mIntValue != 0)
            {
                // The release point after it must lie inside the table.
                if (inTable && i < kNumPoints - 1)
                {
                    mSustainPoint = i;
                    mReleasePoint = i + 1;
                }
            }
            else if (inTable)
                mLoopPoint = i;
            return true;
        case et_setTableTempoSync:
            mTempoSync = event.mIntValue != 0;
            return true;
        default:
            return false;
    }
}

// Only states that StopsVoice accepts are acted on. Resetting mPrevState as well keeps the next
// Prepare from reporting a change.
void CModule_Table::NotifyState(int state) noexcept
{
    if (!StopsVoice(state))
        return;
    mValue = mRestValue;
    mState = kIdle;
    mPrevState = kIdle;
}
