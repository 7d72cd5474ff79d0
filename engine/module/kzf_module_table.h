#pragma once

#include "engine/module/kzf_module.h"

/** One point of the table envelope. */
struct CTablePoint
{
    int mType;       ///< 0 end, 1 hold, 2 linear, 3 curve
    float mDuration; ///< length in time units (ms, or thousandths of a beat with tempo sync)
    float mValue;    ///< level held (hold) or reached at the end (linear, curve)
    float mShape;    ///< curve: 0..1, 0.5 straight
    float mStart;    ///< sum of the durations before it
};

/** Multi-segment envelope of up to 128 points edited by events while it runs (type 41). A gate on
    plays from point 0; after the sustain point it jumps back to the loop point while the gate is held;
    a gate off continues at the release point until an end point. Point indexes outside the table are
    ignored. With et_setVoiceControl it reports its release and end to the stream. Audio thread. */
class CModule_Table : public CModule
{
public:
    static constexpr int kNumPoints = 128;

    CModule_Table();

    /** Empties the table and binds output 0. */
    bool BindPorts() override;
    /** Time scale, voice reports and the output flags of the present point. */
    bool Prepare() noexcept override;
    void Process(int n) noexcept override;
    bool HandleEvent(const CEvent& event) noexcept override;
    /** Deactivation or a disabled chain: the rest level and idle. */
    void NotifyState(int state) noexcept override;

    const CTablePoint& GetPoint(int i) const { return mPoints[i]; }

private:
    enum : int
    {
        kIdle = kVoiceSilent,
        kGateOn = kVoiceHeld,
        kReleased = kVoiceReleased,
    };
    enum : int
    {
        pt_end = 0,
        pt_hold = 1,
        pt_linear = 2,
        pt_curve = 3,
    };

    void RecomputeStarts(int i) noexcept;
    void LoadPoint(int i) noexcept;
    /** After an edit of the present point or of one before it: a present curve point runs again from
        the level reached at the present position to the point's end. */
    void ResumeCurve() noexcept;
    void Advance() noexcept;
    /** Samples left in the present point, at least 0. */
    int SamplesToPointEnd() const noexcept;
    double PointEnd() const noexcept;
    /** Moves the position by n samples, then to the next point when the present one has run out. */
    void Move(int n, double unitsPerSample) noexcept;
    void WriteLinear(int m) noexcept;
    void WriteCurve(int m) noexcept;
    void SetPoint(int i, const CEvent& event) noexcept;

    float* mOut = nullptr;
    CTablePoint mPoints[kNumPoints];
    double mPosition = 0.0;
    int mPointIndex = 0;
    int mState = kIdle;
    int mPrevState = kIdle;
    int mLoopPoint = 0;
    int mSustainPoint = 127;
    int mReleasePoint = 0;
    float mValue = 0.0f;
    float mRestValue = 0.0f;
    float mSlope = 0.0f;
    float mCurveStart = 0.0f;
    float mCurveStartValue = 0.0f;
    float mCurveDuration = 0.0f;
    float mCurveDelta = 0.0f;
    float mCurveExponent = 0.0f;
    float mTimeScale = 1.0f;
    bool mTempoSync = false;
};
