// The per-pass vertex attribute maps of a material renderer: one slot per pass of every
// technique, technique runs contiguous, shallow and deep clones, replacement of a slot's map.
#include <gtest/gtest.h>

#include "MaterialTestSupport.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"

namespace {

using namespace materialtest;
using Maps = CMaterialVertexAttributeMap;
using MapPtr = Maps::MapPtr;

// The renderer has techniques of 2, 1 and 3 passes. Since the counts differ, a wrong run offset
// lands on a wrong slot instead of passing by chance.
class MaterialVertexAttributeMaps : public MaterialEngineTest {
protected:
    MaterialVertexAttributeMaps()
    {
        const ShaderPtr shader = addShader("s", {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
        effect = renderer(build("effect", {{shader, shader}, {shader}, {shader, shader, shader}}));
    }

    RendererPtr effect;
};

TEST_F(MaterialVertexAttributeMaps, OneSlotPerPassWithTechniquesInARow)
{
    // 2 + 1 + 3 passes give 6 slots, with the technique runs starting at slots 0, 2 and 3.
    EXPECT_EQ(Maps::totalMapCount(*effect), 6u);
    const boost::intrusive_ptr<Maps> maps = Maps::allocate(effect);
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->getMapCount(), 6u);
    EXPECT_EQ(effect->getReferenceCount(), 3);  // the manager, ours, the block
    for (std::uint8_t t = 0; t < 3; ++t)
        for (std::uint8_t p = 0; p < effect->getTechnique(t).PassCount; ++p)
            EXPECT_FALSE(maps->get(t, p));
    const MapPtr map(new (memory::EMH_DEFAULT) CVertexAttributeMap);
    maps->set(2, 1, map);
    // Technique 2 starts at slot 3, so its pass 1 is slot 4. Comparing addresses shows that the
    // runs lie in one array.
    EXPECT_EQ(maps->getTechniqueMaps(0) + 4, &maps->get(2, 1));
    EXPECT_EQ(maps->getTechniqueMaps(2)[1], map);
    // One reference is ours and one the slot's.
    EXPECT_EQ(map->getReferenceCount(), 2);

    // Replacing releases the map that was there.
    const MapPtr other(new (memory::EMH_DEFAULT) CVertexAttributeMap);
    maps->set(2, 1, other);
    EXPECT_EQ(map->getReferenceCount(), 1);
    EXPECT_EQ(maps->get(2, 1), other);
}

TEST_F(MaterialVertexAttributeMaps, ClonesShareOrCopyEveryMap)
{
    const boost::intrusive_ptr<Maps> maps = Maps::allocate(effect);
    unsigned char bytes[EVA_COUNT];
    for (unsigned i = 0; i < EVA_COUNT; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    for (std::uint8_t t = 0; t < 3; ++t)
        for (std::uint8_t p = 0; p < effect->getTechnique(t).PassCount; ++p)
            maps->set(t, p, MapPtr(new (memory::EMH_DEFAULT) CVertexAttributeMap(bytes)));
    // A shallow clone points to the same maps, while a deep one makes a new map with the same
    // bytes for each slot.
    const boost::intrusive_ptr<Maps> shallow = maps->clone(false);
    const boost::intrusive_ptr<Maps> deep = maps->clone(true);
    for (unsigned i = 0; i < 6; ++i) {
        const MapPtr& original = maps->getTechniqueMaps(0)[i];
        EXPECT_EQ(shallow->getTechniqueMaps(0)[i], original);
        // The two owners are the source and the shallow clone. The local name is a C++ reference
        // and adds none, and the deep clone must not hold the original.
        EXPECT_EQ(original->getReferenceCount(), 2);
        const MapPtr& copy = deep->getTechniqueMaps(0)[i];
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, original);
        EXPECT_EQ(std::memcmp(copy->getBytes(), bytes, EVA_COUNT), 0);
        // Compares with every earlier slot, so no two slots of the deep clone may share one copy.
        for (unsigned j = 0; j < i; ++j)
            EXPECT_NE(deep->getTechniqueMaps(0)[j], copy);
    }
}

}  // namespace
