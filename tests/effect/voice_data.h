#pragma once

// The effect's voice data as the product documents it, kept apart from the code under test.

namespace etest
{

struct VoiceData
{
    float lfoRate;      ///< Hz
    float detuneFactor; ///< ms of modulation depth per unit of Detune
    float delayMs;      ///< base delay of the voice's line
    int lineMs;         ///< length of the voice's line: base delay + deepest swing + room
};

// Line lengths: trunc(delay + 1.5 x detune factor + 2 x rate + 10).
constexpr VoiceData kVoices[20] = {
    {0.800000012f, 5.69999981f, 37.729763f, 57},  {0.174999997f, 3.52999997f, 40.2180557f, 55},
    {4.25f, 0.319999993f, 14.0107784f, 32},       {5.43499994f, 0.699999988f, 70.1480713f, 92},
    {0.600000024f, 8.36999989f, 55.1024551f, 78}, {0.649999976f, 4.4000001f, 97.4094009f, 115},
    {6.05000019f, 1.89999998f, 41.866291f, 66},   {7.36499977f, 1.69000006f, 40.9722443f, 68},
    {0.200000003f, 4.0999999f, 32.1158752f, 48},  {0.349999994f, 7.5999999f, 85.8213425f, 107},
    {4.66499996f, 1.36000001f, 48.8481369f, 70},  {5.6500001f, 1.23000002f, 53.5284042f, 76},
    {1.04999995f, 5.23999977f, 37.2805176f, 57},  {0.465000004f, 4.25f, 45.0233803f, 62},
    {7.57499981f, 0.170000002f, 18.0994396f, 43}, {8.86499977f, 0.25f, 65.0201721f, 93},
    {0.75f, 7.80000019f, 82.5619736f, 105},       {0.5f, 9.21000004f, 79.3033829f, 104},
    {5.36250019f, 0.5f, 16.0972176f, 37},         {7.44999981f, 0.409999996f, 72.125885f, 97},
};

constexpr float kPairWidths[10] = {1.0f, 0.5f, 0.75f, 0.25f, 0.875f, 0.125f, 0.625f, 0.375f, 0.666f, 0.333f};

/** Chain of voice v. */
constexpr int VoiceChain(int v)
{
    return 5 + v;
}

} // namespace etest
