#include "support/engine/engine_fixture.h"

#include <gtest/gtest.h>

using namespace qtest;

namespace
{
std::vector<float> Ramp(int n, float start = 1.0f)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = start + static_cast<float>(i);
    return v;
}
} // namespace

TEST(StreamBlocks, SourceReachesHostOutput)
{
    EngineFixture f;
    ASSERT_TRUE(f.Add(ct_post, kTestSourceType, 1));
    f.Get<CTestSource>(ct_post, 1)->SetSignal(Ramp(300));
    f.BindOutput(0, 1);
    Channels out = f.Run(300, {}, -7.0f);
    ASSERT_EQ(out[0].size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(out[0][static_cast<std::size_t>(i)], 1.0f + static_cast<float>(i));
    // Output 1 is not bound to a module that exists: untouched.
    EXPECT_EQ(out[1][0], -7.0f);
}
