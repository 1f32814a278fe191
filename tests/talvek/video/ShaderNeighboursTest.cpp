// The parts of the shaders' neighbours declared so far: vertex attribute names, the attribute
// map's empty form and the block header's reference counting.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "talvek/ISharedMemoryBlockHeader.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/EVertexAttribute.h"

namespace {

using namespace talvek::video;

TEST(ShaderNeighbours, VertexAttributeNames)
{
    // The overload for this enum is picked by the type of a null pointer, and the table it returns
    // ends with a null entry, so the loop needs no count.
    std::vector<std::string> names;
    for (const char* const* p = getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr)); *p;
         ++p)
        names.emplace_back(*p);
    // Names are indexed by enum value below, so a table of the wrong length has to stop the test
    // here.
    ASSERT_EQ(names.size(), std::size_t(EVA_COUNT));
    EXPECT_EQ(names[EVA_POSITION], "Position");
    EXPECT_EQ(names[EVA_TEXCOORD0], "TexCoord0");
    EXPECT_EQ(names[EVA_TEXCOORD15], "TexCoord15");
    EXPECT_EQ(names[EVA_NORMAL], "Normal");
    EXPECT_EQ(names[EVA_COLOR0], "Color0");
    EXPECT_EQ(names[EVA_COLOR1], "Color1");
    EXPECT_EQ(names[EVA_TANGENT], "Tangent");
    EXPECT_EQ(names[EVA_BINORMAL], "Binormal");
    EXPECT_EQ(names[EVA_SKIN_WEIGHTS], "SkinWeights");
    EXPECT_EQ(names[EVA_SKIN_INDICES], "SkinIndices");
}

TEST(ShaderNeighbours, AnEmptyAttributeMapFeedsNothing)
{
    // The pointer adds a reference when it takes the raw object, so a count of 1 means a new map
    // starts at 0.
    const boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap);
    EXPECT_EQ(map->getReferenceCount(), 1);
    for (unsigned i = 0; i < EVA_COUNT; ++i)
        EXPECT_EQ(map->getBytes()[i], CVertexAttributeMap::NO_STREAM);
    unsigned char bytes[EVA_COUNT] = {};
    bytes[EVA_NORMAL] = 2;
    // This map is a temporary on the stack, destroyed at the end of the statement, and must not be
    // handed to an intrusive pointer.
    EXPECT_EQ(CVertexAttributeMap(bytes).getBytes()[EVA_NORMAL], 2);
}

// A block that counts its destructions.
struct SBlock : talvek::ISharedMemoryBlockHeader<SBlock> {
    // The counter is written by the destructor, so it has to outlive the block.
    explicit SBlock(int* destroyed) : Destroyed(destroyed) {}
    ~SBlock() { ++*Destroyed; }
    int* Destroyed;
};

TEST(ShaderNeighbours, TheLastReferenceDestroysABlock)
{
    int destroyed = 0;
    {
        const boost::intrusive_ptr<SBlock> first(new SBlock(&destroyed));
        EXPECT_EQ(first->getReferenceCount(), 1);
        {
            // Copying raises the count to 2; leaving the inner scope drops it to 1, which must not
            // destroy the block yet.
            const boost::intrusive_ptr<SBlock> second = first;
            EXPECT_EQ(first->getReferenceCount(), 2);
        }
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
