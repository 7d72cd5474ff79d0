#include "engine/module/kzf_module_mixer.h"

#include "engine/module/kzf_simd.h"

#include <array>
#include <utility>

namespace
{
template <int K> void SumInputs(float* __restrict out, float* const* inputs, int n)
{
    const float* in[K];
    for (int k = 0; k < K; ++k)
        in[k] = inputs[k];
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 sum = Load4(in[0] + i);
        for (int k = 1; k < K; ++k)
            sum += Load4(in[k] + i);
        Store4(out + i, sum);
    }
    for (; i < n; ++i)
    {
        float sum = in[0][i];
        for (int k = 1; k < K; ++k)
            sum += in[k][i];
        out[i] = sum;
    }
}

template <int... K>
constexpr std::array<CModule_Mixer::SumRoutine, sizeof...(K)> MakeSumTable(std::integer_sequence<int, K...>)
{
    return {{&SumInputs<K + 1>...}};
}

// Entry k - 1 adds exactly k signals, so the sample loop never iterates over the inputs at run time.
constexpr auto kSumRoutines = MakeSumTable(std::make_integer_sequence<int, CModule_Mixer::kNumInputs>());
} // namespace

CModule_Mixer::CModule_Mixer()
{
    mNumInputs = kNumInputs;
    mNumOutputs = 1;
}

bool CModule_Mixer::BindPorts()
{
    for (int i = 0; i < kNumInputs; ++i)
        mInputs.BindPort(i, &mIn[i]);
    mOutputs.BindPort(0, &mOut);
    return true;
}

bool CModule_Mixer::Prepare()
{
    int count = 0;
    for (int i = 0; i < kNumInputs; ++i)
    {
        if (mInputs.IsSilent(i))
            continue;
        mActiveInputs[count] = mIn[i];
        mActiveIndexes[count] = i;
        ++count;
    }
    mActiveCount = count;
    if (count == 0)
    {
        mSumRoutine = nullptr;
        mOutputs.SetSilent(0);
    }
    else
    {
        mSumRoutine = kSumRoutines[count - 1];
    }
    mOutputs.SetAudioRate(0);
    return true;
}

void CModule_Mixer::Process(int n)
{
    if (mSumRoutine == nullptr)
    {
        mOutputs.Skip(0, n);
        return;
    }
    mSumRoutine(mOut, mActiveInputs, n);
    mOut += n;
}

void CModule_Mixer::ProcessOneSample()
{
    float sum = 0.0f;
    for (int k = 0; k < mActiveCount; ++k)
    {
        float*& cursor = mIn[mActiveIndexes[k]];
        sum += *cursor++;
    }
    *mOut++ = sum;
}
