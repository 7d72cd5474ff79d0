/*
 * Sums the inputs that are not silent into output 0. Prepare packs those inputs' pointers and
 * indexes and picks from a table the routine built for exactly that count. Process hands the
 * packed pointers to that routine, and ProcessOneSample adds the same inputs one sample at a time
 * through their bound cursors. When no input contributes, the routine is null and Process skips
 * the output.
 */
#include "engine/module/kzf_module_mixer.h"

#include "engine/module/kzf_simd.h"

#include <array>
#include <utility>

namespace
{
// Samples from i on of the sum, V at a time, as far as whole vectors go; returns the sample after.
template <int K, typename V>
KZF_INLINE int SumLoop(float* __restrict out, const float* const* in, int i, int n)
{
    // Stops before a partial vector: with n = 11 and four lanes it writes samples 0..7 and returns
    // 8.
    for (; i + kLanes<V> <= n; i += kLanes<V>)
    {
        V sum = LoadV<V>(in[0] + i);
        for (int k = 1; k < K; ++k)
            sum += LoadV<V>(in[k] + i);
        StoreV(out + i, sum);
    }
    return i;
}

template <int K> KZF_WIDE int SumWide(float* __restrict out, const float* const* in, int n)
{
    return SumLoop<K, Float8>(out, in, 0, n);
}

template <int K> void SumInputs(float* __restrict out, const float* const* inputs, int n) noexcept
{
    const float* in[K];
    for (int k = 0; k < K; ++k)
        in[k] = inputs[k];
    // Wide vectors go first when enabled, then Float4 vectors, then single samples; each stage
    // resumes at the index the previous one returned.
    int i = UseWideVectors() ? SumWide<K>(out, in, n) : 0;
    i = SumLoop<K, Float4>(out, in, i, n);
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

bool CModule_Mixer::Prepare() noexcept
{
    int count = 0;
    for (int i = 0; i < kNumInputs; ++i)
    {
        if (mInputs.IsSilent(i))
            continue;
        mActiveInputs[count] = mIn[i];
        // The original index lets ProcessOneSample step the bound cursor of that input.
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
        // Three contributing inputs select entry 2, the routine that adds exactly three.
        mSumRoutine = kSumRoutines[count - 1];
    }
    mOutputs.SetAudioRate(0);
    return true;
}

void CModule_Mixer::Process(int n) noexcept
{
    if (mSumRoutine == nullptr)
    {
        mOutputs.Skip(0, n);
        return;
    }
    mSumRoutine(mOut, mActiveInputs, n);
    mOut += n;
}

void CModule_Mixer::ProcessOneSample() noexcept
{
    float sum = 0.0f;
    for (int k = 0; k < mActiveCount; ++k)
    {
        const float*& cursor = mIn[mActiveIndexes[k]];
        sum += *cursor++;
    }
    *mOut++ = sum;
}
