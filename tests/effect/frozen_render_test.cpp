// The sound of every factory program, frozen: the plug-in core renders each program at 44.1, 48 and
// 96 kHz in several host block sizes, and the exact float bits of its output must match the checksums
// stored in tests/data/effect/frozen_renders.txt. Speed work inside the engine must keep them.
//
// Each render: a fresh core, the program selected, stereo noise for a first part, then every parameter
// moved by the host to another program's values (the controls glide, voices fade in or out) for a
// second part. The checksums are FNV-1a over the output bits, one per stretch of 1024 frames, so a
// failure names the first stretch that changed.
//
// Regenerating the file (only when the sound is meant to change):
//   QUORVANE_FREEZE_RENDERS=1 build/tests/effect_tests --gtest_filter='EffectFrozen.*'
// writes it into tests/data/effect instead of comparing.

#include "core/VLTCore.h"
#include "effect/VLTProcess.h"
#include "support/temporary_home.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

constexpr int kPrograms = 16;
constexpr int kParameters = 7;
constexpr int kStretch = 1024; // frames per checksum

struct Case
{
    int rate;
    int block;
    double seconds; // of each of the two parts
};

// Blocks of 256 (the engine's sub-block), 1000 (cut into 256, 256, 256, 232), 37 and 1 (sub-blocks of
// one sample, shorter so the test stays quick). Voice 2's 14 ms delay arrives well inside the shortest.
struct BlockSize
{
    int block;
    double seconds;
};
const BlockSize kBlockSizes[] = {{256, 0.12}, {1000, 0.12}, {37, 0.06}, {1, 0.02}};

/** The program whose values the second part moves to. */
int SecondProgram(int program)
{
    return (program + 7) % kPrograms;
}

/** Deterministic noise in [-0.5, 0.5): a 32-bit LCG, the same on every platform and library. */
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : state(seed) {}
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }

private:
    std::uint32_t state;
};

/** FNV-1a over 32-bit words. */
class Checksum
{
public:
    void Add(float x)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    std::uint64_t Value() const { return hash; }

private:
    std::uint64_t hash = 0xcbf29ce484222325ull;
};

/** Normalised parameter values of every factory program, read once from a core. */
const std::vector<std::vector<float>>& FactoryValues()
{
    static const std::vector<std::vector<float>> values = []
    {
        std::vector<std::vector<float>> v;
        std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
        for (int p = 0; p < kPrograms; ++p)
        {
            processor->setCurrentProgram(p);
            std::vector<float> row;
            for (int i = 0; i < kParameters; ++i)
                row.push_back(dynamic_cast<CVLTCore&>(*processor).getParameter(i));
            v.push_back(row);
        }
        return v;
    }();
    return values;
}

/** Renders one case and returns its stretch checksums. */
std::vector<std::uint64_t> Render(int program, const Case& c)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    processor->setPlayConfigDetails(2, 2, c.rate, c.block);
    processor->prepareToPlay(c.rate, c.block);
    processor->setCurrentProgram(program);

    const int partFrames = static_cast<int>(c.seconds * c.rate);
    Noise left(2u * static_cast<std::uint32_t>(program) + 1u),
        right(2u * static_cast<std::uint32_t>(program) + 2u);
    juce::AudioBuffer<float> buffer(2, c.block);
    juce::MidiBuffer midi;
    std::vector<std::uint64_t> sums;
    Checksum sum;
    int framesInStretch = 0;
    bool moved = false;
    for (int done = 0; done < 2 * partFrames; done += c.block)
    {
        if (!moved && done >= partFrames)
        {
            const std::vector<float>& target =
                FactoryValues()[static_cast<std::size_t>(SecondProgram(program))];
            for (int i = 0; i < kParameters; ++i)
                dynamic_cast<CVLTCore&>(*processor).setParameter(i, target[static_cast<std::size_t>(i)]);
            moved = true;
        }
        for (int i = 0; i < c.block; ++i)
        {
            buffer.setSample(0, i, left.Next());
            buffer.setSample(1, i, right.Next());
        }
        processor->processBlock(buffer, midi);
        for (int i = 0; i < c.block; ++i)
        {
            sum.Add(buffer.getSample(0, i));
            sum.Add(buffer.getSample(1, i));
            if (++framesInStretch == kStretch)
            {
                sums.push_back(sum.Value());
                sum = Checksum();
                framesInStretch = 0;
            }
        }
    }
    if (framesInStretch > 0)
        sums.push_back(sum.Value());
    processor->releaseResources();
    return sums;
}

using Key = std::tuple<int, int, int>; // program, rate, block

std::string DataPath(int rate)
{
    return std::string(QUORVANE_TEST_DATA_DIR) + "/effect/frozen_renders_" + std::to_string(rate) + ".txt";
}

/** Lines "program rate block hash hash ...", '#' starts a comment. */
std::map<Key, std::vector<std::uint64_t>> ReadFrozen(const std::string& path)
{
    std::map<Key, std::vector<std::uint64_t>> frozen;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int program, rate, block;
        fields >> program >> rate >> block;
        std::vector<std::uint64_t>& sums = frozen[{program, rate, block}];
        std::string hex;
        while (fields >> hex)
            sums.push_back(std::strtoull(hex.c_str(), nullptr, 16));
    }
    return frozen;
}

std::string Hex(std::uint64_t x)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, x);
    return text;
}

} // namespace

class EffectFrozen : public ::testing::TestWithParam<int>
{
};

TEST_P(EffectFrozen, EveryFactoryProgramRendersTheFrozenNumbers)
{
    TemporaryHome home;
    const int rate = GetParam();
    const bool freeze = std::getenv("QUORVANE_FREEZE_RENDERS") != nullptr;
    const std::string path = DataPath(rate);
    const auto frozen = freeze ? std::map<Key, std::vector<std::uint64_t>>() : ReadFrozen(path);
    ASSERT_TRUE(freeze || !frozen.empty()) << "no frozen renders in " << path;

    std::ostringstream written;
    written << "# Checksums of the factory programs' renders at " << rate
            << " Hz (tests/effect/frozen_render_test.cpp):\n"
            << "# program, sample rate, host block size, then FNV-1a of each 1024 stereo frames.\n";
    for (const BlockSize& size : kBlockSizes)
        for (int program = 0; program < kPrograms; ++program)
        {
            const Case c = {rate, size.block, size.seconds};
            const std::vector<std::uint64_t> sums = Render(program, c);
            if (freeze)
            {
                written << program << ' ' << c.rate << ' ' << c.block;
                for (std::uint64_t s : sums)
                    written << ' ' << Hex(s);
                written << '\n';
                continue;
            }
            const auto found = frozen.find({program, c.rate, c.block});
            if (found == frozen.end())
            {
                ADD_FAILURE() << "no frozen render for program " << program << ", blocks of " << c.block;
                continue;
            }
            const std::vector<std::uint64_t>& expected = found->second;
            if (sums.size() != expected.size())
            {
                ADD_FAILURE() << "program " << program << ", blocks of " << c.block << ": " << sums.size()
                              << " stretches rendered, " << expected.size() << " frozen";
                continue;
            }
            for (std::size_t k = 0; k < sums.size(); ++k)
                if (sums[k] != expected[k])
                {
                    ADD_FAILURE() << "program " << program << ", blocks of " << c.block << ": frames "
                                  << k * kStretch << " to " << (k + 1) * kStretch - 1
                                  << " differ from the frozen render";
                    break;
                }
        }
    if (freeze)
    {
        std::ofstream(path) << written.str();
        std::printf("wrote %s\n", path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectFrozen, ::testing::Values(44100, 48000, 96000));
