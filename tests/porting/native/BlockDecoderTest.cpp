// The S3TC and ATC decoders against the numpy model in block_reference.py, exactly.
#include <gtest/gtest.h>

#include "BlockDecoding.h"

namespace {

using portingtest::BlockReference;
using portingtest::decode;
using portingtest::SCase;

TEST_F(BlockReference, DecodesAsTheModel)
{
    const std::vector<SCase> all = allCases();
    ASSERT_EQ(all.size(), 6u * 8u);
    for (const SCase& c : all) {
        const Bytes ours = decode(c.format, file(c.name + ".in"), c.width, c.height);
        EXPECT_TRUE(ours == file(c.name + ".out")) << c.name;
    }
}

}  // namespace
