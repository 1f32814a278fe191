// The game's small drawing services: the plane mesh the screen effects draw (its vertices,
// indices and buffers on either driver), the stream maps of a mesh buffer, and the flat screen
// quad blended over the frame on Mesa's GL ES 2.0 driver with the built-in "Unlit Non Textured
// Blend No Depth" material, made on the first call and reused after.
#include "generic/sys/util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/testsupport/Game2DTestSupport.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/BuiltInMaterialTestSupport.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/EVertexAttribute.h"

namespace {

using game2dtest::Driver;
using talvek::core::vector2d;
using talvek::core::vector3d;
using talvek::video::SColor;
using talvek::video::vertexAttributeBit;
using Floats = std::vector<float>;

// The streams asked for in the full cases. The position bit is part of it, although a mask of 0
// gets positions as well.
const unsigned kFullMask = vertexAttributeBit(talvek::video::EVA_POSITION) |
                           vertexAttributeBit(talvek::video::EVA_TEXCOORD0) |
                           vertexAttributeBit(talvek::video::EVA_NORMAL) |
                           vertexAttributeBit(talvek::video::EVA_COLOR0);

// Vectors are turned into lists of floats so that one comparison covers all the components and a
// failure prints them.
Floats values(const vector3d<float>& v)
{
    return {v.X, v.Y, v.Z};
}
Floats values(const vector2d<float>& v)
{
    return {v.X, v.Y};
}

TEST(PlaneMesh, HoldsOneSquareOfTheSizeWithTheStreamsOfTheMask)
{
    // Both drivers run with an empty and a full mask, and size 2 shows the scaling that size 1
    // would hide.
    struct Case {
        Driver driver;
        unsigned mask;
        float size;
    } const cases[] = {{Driver::Null, 0, 1},         {Driver::Null, 0, 2},
                       {Driver::Null, kFullMask, 1}, {Driver::Null, kFullMask, 2},
                       {Driver::Gles2, 0, 1},        {Driver::Gles2, kFullMask, 2}};
    // The corners for size 1, in vertex order. The size is half an edge: size 2 gives a square
    // from -2 to 2.
    const Floats corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // The second coordinate runs against y: the corners at y = -1 have 1 and those at y = 1 have
    // 0.
    const Floats texCoords[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver == Driver::Null ? "null" : "GL ES 2.0") + ", mask " +
                     std::to_string(c.mask) + ", size " + std::to_string(c.size));
        REQUIRE_GAME_2D(screen, 64, 64, c.driver);
        const boost::intrusive_ptr<talvek::scene::CMesh> mesh =
            util::createPlaneMesh(c.mask, &screen.driver(), c.size, SColor(255, 1, 2, 3));
        ASSERT_TRUE(mesh);
        // The returned pointer must hold the only reference; one more would keep the mesh alive
        // after its last user.
        EXPECT_EQ(mesh->getReferenceCount(), 1);
        ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
        // The mesh comes without a material or an attribute map, so whoever draws it has to supply
        // them.
        EXPECT_FALSE(mesh->getMaterial(0));
        EXPECT_FALSE(mesh->getMaterialVertexAttributeMap(0));
        EXPECT_EQ(values(mesh->getBoundingBox().MinEdge), (Floats{-c.size, -c.size, 0}));
        EXPECT_EQ(values(mesh->getBoundingBox().MaxEdge), (Floats{c.size, c.size, 0}));

        const boost::intrusive_ptr<talvek::scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
        // The mesh's reference and this one.
        EXPECT_EQ(buffer->getReferenceCount(), 2);
        const talvek::video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
        EXPECT_EQ(primitives.IndexCount, 6u);
        EXPECT_EQ(primitives.Offset, 0u);
        EXPECT_EQ(primitives.VertexStart, 0u);
        // The end is one past the last vertex: 4 for the vertices 0 to 3.
        EXPECT_EQ(primitives.VertexEnd, 4u);
        EXPECT_EQ(primitives.IndexType, talvek::video::EIT_16BIT);
        EXPECT_EQ(primitives.PrimitiveType, talvek::video::EPT_TRIANGLES);
        ASSERT_TRUE(primitives.IndexBuffer);
        // Six indices of 16 bits take 12 bytes.
        EXPECT_EQ(primitives.IndexBuffer->getSize(), 12u);
        {
            // The map lives in a block of its own, so the index buffer is released before the
            // vertex streams are mapped.
            talvek::video::CPrimitiveStream::SMapBuffer<const std::uint16_t> indices(
                primitives, talvek::video::EBRMA_CLIENT);
            // Two triangles that share the diagonal from vertex 0 to vertex 2 and run round the
            // square in the same direction.
            EXPECT_EQ(std::vector<std::uint16_t>(&indices[0], &indices[0] + 6),
                      (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
        }

        const talvek::video::CVertexStreams& streams = *buffer->getVertexStreams();
        // The position bit, 1, is added to any mask: 0 gives 1, and the full mask stays as it is.
        EXPECT_EQ(streams.getAttributeMask(), c.mask | 1u);
        EXPECT_EQ(streams.getVertexCount(), 4u);
        util::PositionMap positions;
        util::TexCoordMap uvs;
        util::NormalMap normals;
        util::ColorMap colours;
        // All four maps are passed in each case; those without a stream must come back empty.
        util::mapMeshBuffer(*buffer, &positions, &uvs, &normals, &colours,
                            talvek::video::EBMA_CLIENT_READ_WRITE);
        ASSERT_TRUE(positions.getData());
        const bool full = c.mask == kFullMask;
        EXPECT_EQ(uvs.getData() != nullptr, full);
        EXPECT_EQ(normals.getData() != nullptr, full);
        EXPECT_EQ(colours.getData() != nullptr, full);
        for (unsigned i = 0; i < 4; ++i) {
            SCOPED_TRACE("vertex " + std::to_string(i));
            EXPECT_EQ(values(positions[i]),
                      (Floats{corners[i][0] * c.size, corners[i][1] * c.size, corners[i][2]}));
            // The other maps have no data in the cases with mask 0, so they must not be indexed.
            if (!full)
                continue;
            EXPECT_EQ(values(uvs[i]), texCoords[i]);
            EXPECT_EQ(values(normals[i]), (Floats{0, 0, -1}));
            // The colour argument is not used: the quad is coloured through its material.
            EXPECT_EQ(colours[i], SColor(0u));
        }
    }
}

TEST(MeshBuffer, HasTheCountsAndAVertexBlockOfTheStride)
{
    REQUIRE_GAME_2D(screen, 64, 64, Driver::Null);
    // 7 vertices and 9 indices fit no square and differ from each other, so swapped or fixed
    // counts would show.
    const boost::intrusive_ptr<talvek::scene::CMeshBuffer> buffer =
        util::createMeshBuffer(kFullMask, &screen.driver(), 7, 9);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    const talvek::video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    EXPECT_EQ(primitives.IndexCount, 9u);
    EXPECT_EQ(primitives.VertexEnd, 7u);
    ASSERT_TRUE(primitives.IndexBuffer);
    EXPECT_EQ(primitives.IndexBuffer->getType(), talvek::video::EBT_INDEX);
    EXPECT_EQ(primitives.IndexBuffer->getUsage(), talvek::video::EBU_CLIENT);
    // 9 indices of 2 bytes each.
    EXPECT_EQ(primitives.IndexBuffer->getSize(), 18u);
    const talvek::video::CVertexStreams& streams = *buffer->getVertexStreams();
    EXPECT_EQ(streams.getVertexCount(), 7u);
    // Position (3 floats), texture coordinates (2 floats), normal (3 floats), colour (4 bytes)
    // interleaved in one buffer.
    const talvek::video::SVertexStream& position = *streams.begin();
    ASSERT_TRUE(position.Buffer);
    EXPECT_EQ(position.Buffer->getType(), talvek::video::EBT_VERTEX);
    EXPECT_EQ(position.Buffer->getUsage(), talvek::video::EBU_CLIENT);
    // 12 + 8 + 12 + 4 bytes make 36 for a vertex, and seven of them take 252 bytes.
    EXPECT_EQ(position.Stride, 36u);
    EXPECT_EQ(position.Buffer->getSize(), 7u * 36u);
    EXPECT_TRUE(streams.isHomogeneous(kFullMask));
}

TEST(MeshBuffer, AMapOfAStreamTheBufferLacksIsLeftEmpty)
{
    REQUIRE_GAME_2D(screen, 64, 64, Driver::Null);
    const auto full = util::createMeshBuffer(kFullMask, &screen.driver(), 4, 6);
    // A mask of 0 gives a buffer with positions only.
    const auto bare = util::createMeshBuffer(0, &screen.driver(), 4, 6);
    ASSERT_TRUE(full && bare);
    util::PositionMap positions;
    util::TexCoordMap uvs;
    util::NormalMap normals;
    util::ColorMap colours;
    util::mapMeshBuffer(*full, &positions, &uvs, &normals, &colours,
                        talvek::video::EBMA_CLIENT_WRITE);
    // All four must hold data first, or finding three of them empty later would prove nothing.
    ASSERT_TRUE(positions.getData() && uvs.getData() && normals.getData() && colours.getData());
    // Maps held before are let go of.
    util::mapMeshBuffer(*bare, &positions, &uvs, &normals, &colours,
                        talvek::video::EBMA_CLIENT_WRITE);
    EXPECT_TRUE(positions.getData());
    EXPECT_FALSE(uvs.getData());
    EXPECT_FALSE(normals.getData());
    EXPECT_FALSE(colours.getData());
    // The four streams of the full buffer share one buffer, so it is unmapped only when every one
    // of the four maps has let go, the position map included, although that one now holds the
    // other buffer.
    EXPECT_FALSE(full->getVertexStreams()->begin()->Buffer->isMapped());
    // Null maps are skipped.
    util::mapMeshBuffer(*full, nullptr, &uvs, nullptr, nullptr, talvek::video::EBMA_CLIENT_WRITE);
    // The call with three null maps must still fill the one that was given.
    EXPECT_TRUE(uvs.getData());
}

TEST(MeshBuffer, CountsTheDriverOrMemoryCannotHoldGiveALineAndNoBuffer)
{
    REQUIRE_GAME_2D(screen, 64, 64, Driver::Null);
    // The mask is full in every case, so a vertex takes 36 bytes. 0x80000000 indices of 2 bytes
    // need 2^32 bytes, which cut to 32 bits would be 0. 0x20000000 vertices need 19327352832
    // bytes, which would be cut to 2147483648. The counts therefore have to be checked before the
    // sizes are multiplied in 32 bits.
    struct Case {
        bool driver;
        unsigned vertices, indices;
        const char* line;
    } const cases[] = {
        {false, 4, 6, "createMeshBuffer: no video driver"},
        {true, 4, 0x80000000u, "createMeshBuffer: 2147483648 indices do not fit a buffer"},
        {true, 0x20000000u, 6,
         "createMeshBuffer: 536870912 vertices of 36 bytes do not fit a buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The log is compared as a whole below, so the lines of the case before must go.
        screen.log.clear();
        EXPECT_FALSE(util::createMeshBuffer(kFullMask, c.driver ? &screen.driver() : nullptr,
                                            c.vertices, c.indices));
        // The line and its line break reach the log as two texts.
        EXPECT_EQ(screen.log.texts(), (std::vector<std::string>{c.line, "\n"}));
    }
    screen.log.clear();
    // The plane mesh passes the failure on as a null result. The line names createMeshBuffer
    // because that is where the missing driver is noticed, and it is logged only once.
    EXPECT_FALSE(util::createPlaneMesh(0, nullptr, 1, SColor(0u)));
    EXPECT_EQ(screen.log.texts(),
              (std::vector<std::string>{"createMeshBuffer: no video driver", "\n"}));
}

TEST(ScreenQuad, BlendsItsColourOverTheFrameWithTheNoDepthBlendMaterialMadeOnce)
{
    // The counts of file opens below rest on this call, so it comes before the screen is made.
    builtintest::useCountingFileSystem();
    REQUIRE_GAME_2D(screen, 800, 480);
    talvek::video::CMaterialRendererManager& renderers =
        *screen.driver().getMaterialRendererManager();
    const unsigned type = talvek::video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH;
    // The renderer must not exist yet, or the test could not show that the first call makes it.
    ASSERT_EQ(renderers.getBuiltInRendererId(type), builtintest::NONE);
    // A reference, so it follows the counter as it grows, while the copy in the next line keeps
    // the value from before the draw.
    int& opens = builtintest::CCountingFileSystem::effectsOpens();
    const int before = opens;

    screen.frame(SColor(0, 0, 255, 255), [] {
        util::DrawScreenQuad({100, 50}, {200, 150}, SColor(255, 0, 0, 128));
    });
    const std::uint16_t id = renderers.getBuiltInRendererId(type);
    ASSERT_NE(id, builtintest::NONE);
    // One open of the effects for the first quad. Together with the check after the second quad,
    // this shows that the renderer is kept.
    EXPECT_EQ(opens, before + 1);
    // Half red over blue: 255 x 128/255 red, 255 x 127/255 blue.
    const std::uint32_t blend = 0x80007F00, blue = 0x0000FF00;
    // The points lie on both sides of each edge. The first corner belongs to the quad and the
    // second does not: (199, 149) is blended, while x = 200 and y = 150 are still blue.
    struct Point {
        int x, y;
        std::uint32_t rgb;
    } const points[] = {{150, 100, blend}, {100, 50, blend}, {199, 149, blend},
                        {99, 100, blue},   {200, 100, blue}, {150, 49, blue},
                        {150, 150, blue},  {0, 0, blue},     {799, 479, blue}};
    for (const Point& p : points) {
        // The alpha byte is masked out, so only the three colours are compared.
        const std::uint32_t pixel = screen.pixel(p.x, p.y) & 0xFFFFFF00u;
        // A difference of 1 is allowed, since 128/255 leaves room for rounding in the driver.
        EXPECT_TRUE(game2dtest::near(pixel, p.rgb, 1))
            << "(" << p.x << ", " << p.y << "): " << game2dtest::hex(pixel) << ", expected "
            << game2dtest::hex(p.rgb);
    }

    // The next call takes the renderer made by the first: the effects are not read again.
    const std::uint16_t count = renderers.getRendererCount();
    // The renderer count is taken between the two draws, so any renderer added by the second one
    // would raise it.
    screen.frame(SColor(0, 0, 255, 255), [] {
        util::DrawScreenQuad({0, 0}, {10, 10}, SColor(0, 255, 0, 255));
    });
    EXPECT_EQ(renderers.getBuiltInRendererId(type), id);
    EXPECT_EQ(renderers.getRendererCount(), count);
    EXPECT_EQ(opens, before + 1);
    // With full alpha nothing of the blue below shows through.
    EXPECT_EQ(game2dtest::hex(screen.pixel(5, 5)), "00FF00FF");
    // The new frame was cleared to blue, so nothing of the first quad is left at a point it
    // covered.
    EXPECT_EQ(game2dtest::hex(screen.pixel(150, 100)), "0000FFFF");
}

TEST(ScreenQuad, WithoutTheBuiltInMaterialNothingIsDrawn)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    // Removed after the screen is up and before the first quad, which is when the material would
    // be made. The result is checked because a wrong path would leave the effects in place and the
    // test without meaning.
    ASSERT_EQ(std::remove(screen.folder().file(databuild::kDefaultEffectsFile).c_str()), 0);
    screen.frame(SColor(0, 0, 255, 255), [] {
        util::DrawScreenQuad({0, 0}, {64, 64}, SColor(255, 0, 0, 255));
    });
    // The quad would have covered the whole frame in opaque red, so the blue of the clear shows
    // that it was skipped.
    EXPECT_EQ(game2dtest::hex(screen.pixel(32, 32)), "0000FFFF");
}

TEST(ScreenQuad, WithoutAnApplicationOrADriverNothingIsDrawn)
{
    // The first call needs a state without any application, so one left behind by another test has
    // to stop this test here.
    ASSERT_EQ(Application::s_instance, nullptr);
    util::DrawScreenQuad({0, 0}, {10, 10}, SColor(255, 0, 0, 255));
    // An application not yet started has no driver.
    game2dtest::TestApplication application;
    // Makes sure that the second call meets the other case: an application is there, but its
    // driver is null.
    ASSERT_EQ(application.GetVideoDriver(), nullptr);
    // Neither call gives a result to compare. The test passes when both return without touching
    // the missing driver.
    util::DrawScreenQuad({0, 0}, {10, 10}, SColor(255, 0, 0, 255));
}

}  // namespace
