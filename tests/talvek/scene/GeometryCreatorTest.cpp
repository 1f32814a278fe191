// The shapes' counts and buffer layout, invariants over a grid of parameters, attribute masks,
// counts that give no mesh (each with its one line), failing drivers and the terrain entry.
// Vertex values are checked against the numpy model in GeometryCreatorModelTest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GeometryCreatorTestSupport.h"
#include "talvek/scene/CMeshCache.h"
#include "talvek/scene/IAnimatedMesh.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/MaterialTestSupport.h"

namespace {

using namespace geometrytest;
using namespace talvek;
using core::dimension2d;
using video::SColor;

using Maker = std::function<MeshPtr(unsigned mask, video::IVideoDriver* driver)>;

// The two colours differ in every channel but green, alpha included, so top and bottom or shaft
// and head are not given the same value.
const SColor kRed(255, 0, 0, 255);
const SColor kBlue(0, 0, 255, 128);

// Width and height count tiles, not vertices: 4 x 5 tiles have 5 * 6 = 30 vertices and 4 * 5 * 6 =
// 120 indices. Tile size, texture repeat and the null material stay fixed so that tests vary only
// the counts and the hills.
MeshPtr hillPlane(unsigned mask, video::IVideoDriver* driver, unsigned width, unsigned height,
                  float hillHeight = 1.0f, dimension2d<float> hills = {2, 1})
{
    return scene::createHillPlaneMesh(mask, driver, {1.5f, 2.0f}, {width, height}, nullptr, nullptr,
                                      hillHeight, hills, {2, 2});
}

// The whole arrow is 4 high and its shaft 3, with radius 0.25 for the shaft and 0.5 for the head.
// The box test relies on these numbers.
MeshPtr arrow(unsigned mask, video::IVideoDriver* driver, unsigned shaft, unsigned head)
{
    return scene::createArrowMesh(mask, driver, shaft, head, 4.0f, 3.0f, 0.25f, 0.5f, kRed, kBlue);
}

// The length of buffers is also the expected number of mesh buffers: one for each shape but the
// arrow, which has a shaft and a head.
struct SCountCase {
    const char* name;
    Maker make;
    // Vertex and index count of each buffer.
    std::vector<std::pair<unsigned, unsigned>> buffers;
};

// A sphere repeats the first column at its seam and adds two poles: 16 x 16 gives 17 * 16 + 2 =
// 274 vertices and 16 * 16 * 6 = 1536 indices. The cut sphere counts fit columns times rings
// within 32767 before the poles are added: 200 segments make 201 columns, 32767 / 201 leaves 163
// rings, and 201 * 163 + 2 = 32765. With 10 rings, 3276 columns remain, so 3275 segments.
const SCountCase kCountCases[] = {
    {"cube",
     [](unsigned m, video::IVideoDriver* d) { return scene::createCubeMesh(m, d, 1); },
     {{24, 36}}},
    {"plane",
     [](unsigned m, video::IVideoDriver* d) { return scene::createPlaneMesh(m, d, 2, kRed); },
     {{4, 6}}},
    {"sphere 16 x 16",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 5, 16, 16); },
     {{17 * 16 + 2, 1536}}},
    // Counts of 0 or 1 act as 2.
    {"sphere 0 x 0",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 1, 0, 0); },
     {{3 * 2 + 2, 24}}},
    {"sphere 1 x 1",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 1, 1, 1); },
     {{3 * 2 + 2, 24}}},
    {"sphere 1 x 5",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 1, 1, 5); },
     {{3 * 5 + 2, 60}}},
    // Cut below 32767 vertices: the rings when they are not fewer, else the segments.
    {"sphere 200 x 200",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 1, 200, 200); },
     {{32765, 200 * 163 * 6}}},
    {"sphere 5000 x 10",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 1, 5000, 10); },
     {{3276 * 10 + 2, 3275 * 10 * 6}}},
    {"hill plane 4 x 5",
     [](unsigned m, video::IVideoDriver* d) { return hillPlane(m, d, 4, 5); },
     {{30, 120}}},
    {"cylinder without top",
     [](unsigned m, video::IVideoDriver* d) {
         // An open cylinder has four vertices per segment and one more, 4 * 8 + 1 = 33, and 18
         // indices per segment, 18 * 8 = 144.
         return scene::createCylinderMesh(m, d, 1, 2, 8, kRed, false, 0);
     },
     {{33, 144}}},
    {"cylinder with top",
     [](unsigned m, video::IVideoDriver* d) {
         // Closing the top adds a single vertex and six indices per segment: 33 + 1 = 34 and 144 +
         // 6 * 8 = 192.
         return scene::createCylinderMesh(m, d, 1, 2, 8, kRed, true, 0);
     },
     {{34, 192}}},
    {"cone",
     [](unsigned m, video::IVideoDriver* d) {
         // A cone has two vertices per segment and two more, 2 * 7 + 2 = 16, and 12 indices per
         // segment, 12 * 7 = 84. The arrow's head below follows the same sums with 5 segments: 12
         // and 60.
         return scene::createConeMesh(m, d, 1, 2, 7, kRed, kBlue, 0);
     },
     {{16, 84}}},
    {"arrow",
     [](unsigned m, video::IVideoDriver* d) { return arrow(m, d, 6, 5); },
     {{25, 108}, {12, 60}}},
};

TEST_F(GeometryTest, EachShapeHasItsCountsInOneInterleavedClientBuffer)
{
    for (const SCountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        const MeshPtr mesh = c.make(kFullMask, driver);
        ASSERT_TRUE(mesh);
        // The returned pointer holds the only reference.
        EXPECT_EQ(mesh->getReferenceCount(), 1);
        // Asserted before the loop, which takes its bound from the expected list and would
        // otherwise ask the mesh for buffers it does not have.
        ASSERT_EQ(mesh->getMeshBufferCount(), c.buffers.size());
        for (unsigned b = 0; b < c.buffers.size(); ++b) {
            const scene::CMeshBuffer& buffer = *mesh->getMeshBuffer(b);
            const unsigned vertices = c.buffers[b].first;
            const unsigned indices = c.buffers[b].second;
            EXPECT_EQ(mesh->getMaterial(b), nullptr);
            EXPECT_EQ(mesh->getMaterialVertexAttributeMap(b), nullptr);
            EXPECT_FALSE(buffer.getFlag());
            // A fresh mesh buffer has no binding yet, and both of its data buffers are client
            // ones.
            EXPECT_EQ(buffer.getDriverBinding(), nullptr);

            const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
            EXPECT_EQ(primitives.IndexCount, indices);
            EXPECT_EQ(primitives.Offset, 0u);
            EXPECT_EQ(primitives.VertexStart, 0u);
            // VertexEnd is one past the last vertex, so with a start at 0 it equals the vertex
            // count.
            EXPECT_EQ(primitives.VertexEnd, vertices);
            EXPECT_EQ(primitives.IndexType, video::EIT_16BIT);
            EXPECT_EQ(primitives.PrimitiveType, video::EPT_TRIANGLES);
            ASSERT_TRUE(primitives.IndexBuffer);
            EXPECT_EQ(primitives.IndexBuffer->getType(), video::EBT_INDEX);
            EXPECT_EQ(primitives.IndexBuffer->getUsage(), video::EBU_CLIENT);
            // An index takes two bytes, so the cube's 36 indices fill 72.
            EXPECT_EQ(primitives.IndexBuffer->getSize(), 2 * indices);

            const video::CVertexStreams& streams = *buffer.getVertexStreams();
            EXPECT_EQ(streams.getVertexCount(), vertices);
            EXPECT_EQ(streams.getAttributeMask(), kFullMask);
            EXPECT_TRUE(streams.isHomogeneous(kFullMask));
            // The streams share one interleaved buffer, so looking at the first stream's buffer
            // and stride covers all the attributes.
            const video::IBuffer& data = *streams.begin()->Buffer;
            EXPECT_EQ(data.getType(), video::EBT_VERTEX);
            EXPECT_EQ(data.getUsage(), video::EBU_CLIENT);
            // Position 12, texture coordinates 8, normal 12 and colour 4 bytes.
            EXPECT_EQ(streams.begin()->Stride, 36u);
            // The size leaves no room for padding between or after the vertices: the cube's 24
            // take 36 * 24 = 864 bytes.
            EXPECT_EQ(data.getSize(), 36 * vertices);
        }
    }
    // Shapes whose counts were raised or cut count as successes too and log nothing.
    EXPECT_EQ(log.count(), 0u);
}

// Compares the corners one by one, so a failure tells which of them is off.
void expectBox(const core::aabbox3d<float>& box, const core::aabbox3d<float>& expected)
{
    EXPECT_EQ(box.MinEdge, expected.MinEdge);
    EXPECT_EQ(box.MaxEdge, expected.MaxEdge);
}

TEST_F(GeometryTest, BoxesSurroundTheVerticesAndTheArrowsOnlyItsShaft)
{
    // The mesh is a temporary that lives until the end of the full statement, so its box can be
    // passed on by reference but must not be kept.
    expectBox(scene::createCubeMesh(kFullMask, driver, 1)->getBoundingBox(),
              {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f});
    expectBox(scene::createCubeMesh(kFullMask, driver, 2)->getBoundingBox(), {-1, -1, -1, 1, 1, 1});
    expectBox(scene::createPlaneMesh(kFullMask, driver, 4, kRed)->getBoundingBox(),
              {-2, 0, -2, 2, 0, 2});

    // Built with the same radius, height and segment count as the shaft that arrow() asks for, so
    // the two boxes must agree.
    const MeshPtr shaft = scene::createCylinderMesh(kFullMask, driver, 0.25f, 3, 6, kRed, false, 0);
    const MeshPtr whole = arrow(kFullMask, driver, 6, 5);
    expectBox(whole->getBoundingBox(), shaft->getBoundingBox());
    // The arrow's own box stops at the shaft's 3 although the mesh is 4 high. Code that needs the
    // full extent cannot take it from this box.
    EXPECT_EQ(whole->getBoundingBox().MaxEdge.Y, 3.0f);
    // The head reaches the arrow's height all the same.
    const std::vector<float> head = valuesOf<float>(*whole->getMeshBuffer(1), video::EVA_POSITION);
    // With 5 head segments the tip is vertex 2 * 5 = 10, and at three floats per vertex its Y is
    // element 31.
    EXPECT_EQ(head[3 * 10 + 1], 4.0f);
}

using NamedMeshes = std::vector<std::pair<std::string, MeshPtr>>;

// Runs the check on every buffer of every mesh, traced with the mesh's name and the buffer.
template <class Check> void forEachBuffer(const NamedMeshes& meshes, Check check)
{
    // A null mesh ends the whole walk, as the assertion returns from this function. An assertion
    // inside the check returns only from that call, so the next buffer is still looked at.
    for (const auto& entry : meshes) {
        SCOPED_TRACE(entry.first);
        ASSERT_TRUE(entry.second);
        for (unsigned b = 0; b < entry.second->getMeshBufferCount(); ++b) {
            SCOPED_TRACE("buffer " + std::to_string(b));
            check(*entry.second->getMeshBuffer(b));
        }
    }
}

// Over a grid of parameters, every index names a vertex of its buffer and every normal written
// is of unit length.
TEST_F(GeometryTest, IndicesStayBelowTheVertexCountAndNormalsAreUnitOverAGrid)
{
    // The shapes are collected first and held by their pointers, then walked once with the same
    // check. The grid mixes smallest counts, such as one segment or one tile, with larger ones,
    // and includes sphere counts that are raised to 2.
    NamedMeshes meshes;
    for (float size : {0.5f, 3.0f})
        meshes.emplace_back("cube", scene::createCubeMesh(kFullMask, driver, size));
    meshes.emplace_back("plane", scene::createPlaneMesh(kFullMask, driver, 2, kRed));
    for (float radius : {0.5f, 4.0f})
        for (unsigned segments : {0u, 2u, 3u, 7u, 40u})
            for (unsigned rings : {1u, 2u, 5u, 33u})
                meshes.emplace_back(
                    "sphere " + std::to_string(segments) + " x " + std::to_string(rings),
                    scene::createSphereMesh(kFullMask, driver, radius, segments, rings));
    // A hill height of 0 gives a flat plane, whose normals must be of unit length as well.
    for (unsigned width : {1u, 2u, 7u})
        for (unsigned height : {1u, 3u, 8u})
            for (float hillHeight : {0.0f, 2.0f})
                meshes.emplace_back("hill plane " + std::to_string(width) + " x " +
                                        std::to_string(height),
                                    hillPlane(kFullMask, driver, width, height, hillHeight));
    for (unsigned segments : {1u, 2u, 3u, 16u, 200u})
        for (bool closeTop : {false, true})
            for (float slant : {0.0f, 0.7f}) {
                // Cylinder and cone share this name in the trace, so a failing entry may be either
                // of the two.
                const std::string name = "cylinder/cone " + std::to_string(segments);
                meshes.emplace_back(name,
                                    scene::createCylinderMesh(kFullMask, driver, 1.5f, 2, segments,
                                                              kRed, closeTop, slant));
                meshes.emplace_back(name, scene::createConeMesh(kFullMask, driver, 1.5f, 2,
                                                                segments, kRed, kBlue, slant));
            }
    for (unsigned shaft : {1u, 4u})
        for (unsigned head : {1u, 9u})
            meshes.emplace_back("arrow", arrow(kFullMask, driver, shaft, head));

    forEachBuffer(meshes, [](const scene::CMeshBuffer& buffer) {
        const std::vector<std::uint16_t> indices = indicesOf(buffer);
        // The indices form whole triangles with none left over.
        EXPECT_EQ(indices.size() % 3, 0u);
        for (std::uint16_t index : indices)
            ASSERT_LT(index, vertexCountOf(buffer));
        const std::vector<float> normals = valuesOf<float>(buffer, video::EVA_NORMAL);
        // i steps over the three floats of a normal, so i / 3 is the vertex named in the message.
        // The first bad normal ends the check of this buffer.
        for (std::size_t i = 0; i < normals.size(); i += 3)
            ASSERT_NEAR(std::sqrt(normals[i] * normals[i] + normals[i + 1] * normals[i + 1] +
                                  normals[i + 2] * normals[i + 2]),
                        1.0f, 1e-5f)
                << "vertex " << i / 3;
    });
}

// One maker for each of the seven shapes, with the mask and driver left open so that a test can
// ask for the same shape under other masks or without a driver. The slants are not zero, so the
// slanted paths run too.
const std::pair<const char*, Maker> kShapes[] = {
    {"cube", [](unsigned m, video::IVideoDriver* d) { return scene::createCubeMesh(m, d, 1); }},
    {"plane",
     [](unsigned m, video::IVideoDriver* d) { return scene::createPlaneMesh(m, d, 1, kRed); }},
    {"sphere",
     [](unsigned m, video::IVideoDriver* d) { return scene::createSphereMesh(m, d, 2, 9, 6); }},
    {"hill plane", [](unsigned m, video::IVideoDriver* d) { return hillPlane(m, d, 3, 4); }},
    {"cylinder",
     [](unsigned m, video::IVideoDriver* d) {
         return scene::createCylinderMesh(m, d, 1, 2, 5, kRed, true, 0.5f);
     }},
    {"cone",
     [](unsigned m, video::IVideoDriver* d) {
         return scene::createConeMesh(m, d, 1, 2, 5, kRed, kBlue, 0.5f);
     }},
    {"arrow", [](unsigned m, video::IVideoDriver* d) { return arrow(m, d, 3, 4); }},
};

// Without normals, texture coordinates or colours the shapes keep their positions and indices;
// an attribute no shape writes is there, zero.
TEST_F(GeometryTest, MasksLeaveOutTheirAttributesAndKeepThePositions)
{
    constexpr unsigned tangent = video::vertexAttributeBit(video::EVA_TANGENT);
    // The labels give the bits: the three "without" masks are 0x60003 with one bit taken out,
    // 0x20000 for normals, 0x2 for texture coordinates and 0x40000 for colours. Positions, bit
    // 0x1, are in every mask.
    const std::pair<const char*, unsigned> masks[] = {
        {"position only", 0x1},          {"without normal", 0x40003},
        {"without texcoord", 0x60001},   {"without colour", 0x20003},
        {"with tangent", 0x1 | tangent}, {"full with tangent", kFullMask | tangent},
    };
    for (const auto& shape : kShapes) {
        // The shape with the full mask is the reference that every reduced one is held against.
        const MeshPtr full = shape.second(kFullMask, driver);
        for (const auto& mask : masks) {
            SCOPED_TRACE(std::string(shape.first) + ", " + mask.first);
            const MeshPtr mesh = shape.second(mask.second, driver);
            ASSERT_TRUE(mesh);
            ASSERT_EQ(mesh->getMeshBufferCount(), full->getMeshBufferCount());
            for (unsigned b = 0; b < mesh->getMeshBufferCount(); ++b) {
                const scene::CMeshBuffer& buffer = *mesh->getMeshBuffer(b);
                const scene::CMeshBuffer& reference = *full->getMeshBuffer(b);
                EXPECT_EQ(buffer.getVertexStreams()->getAttributeMask(), mask.second);
                for (unsigned attribute : {video::EVA_TEXCOORD0, video::EVA_NORMAL,
                                           video::EVA_COLOR0, video::EVA_TANGENT}) {
                    // Checked in both directions: an attribute that was asked for has a stream,
                    // and one that was not has none.
                    const bool asked = (mask.second & video::vertexAttributeBit(attribute)) != 0;
                    EXPECT_EQ(streamOf(buffer, attribute) != nullptr, asked) << attribute;
                }
                EXPECT_EQ(valuesOf<float>(buffer, video::EVA_POSITION),
                          valuesOf<float>(reference, video::EVA_POSITION));
                EXPECT_EQ(indicesOf(buffer), indicesOf(reference));
                // Normals are compared only where the mask has them; the reference, made with the
                // full mask, has them in any case.
                if (mask.second & video::vertexAttributeBit(video::EVA_NORMAL)) {
                    EXPECT_EQ(valuesOf<float>(buffer, video::EVA_NORMAL),
                              valuesOf<float>(reference, video::EVA_NORMAL));
                }
                for (float value : valuesOf<float>(buffer, video::EVA_TANGENT))
                    ASSERT_EQ(value, 0.0f);
            }
        }
    }
    EXPECT_EQ(log.count(), 0u);
}

// line decides how a case is judged. When it is null a mesh must come out with the given counts in
// its first buffer; otherwise no mesh may come out, and the counts are not looked at.
struct SBadCountCase {
    const char* name;
    Maker make;
    // 0: no mesh, with the line.
    unsigned vertices;
    unsigned indices;
    const char* line;
};

// Like the four makers below, returns a closure that copies the counts. They are parameters of
// this call and gone by the time the table's entry runs, so a capture by reference would dangle.
Maker sphere(unsigned segments, unsigned rings)
{
    return [=](unsigned m, video::IVideoDriver* d) {
        return scene::createSphereMesh(m, d, 1, segments, rings);
    };
}
Maker hills(unsigned width, unsigned height)
{
    return [=](unsigned m, video::IVideoDriver* d) { return hillPlane(m, d, width, height); };
}
Maker cylinder(unsigned segments, bool closeTop)
{
    return [=](unsigned m, video::IVideoDriver* d) {
        return scene::createCylinderMesh(m, d, 1, 1, segments, kRed, closeTop, 0);
    };
}
Maker cone(unsigned segments)
{
    return [=](unsigned m, video::IVideoDriver* d) {
        return scene::createConeMesh(m, d, 1, 1, segments, kRed, kBlue, 0);
    };
}
// Takes both counts, since shaft and head are checked separately and each has its own line.
Maker arrowOf(unsigned shaft, unsigned head)
{
    return [=](unsigned m, video::IVideoDriver* d) { return arrow(m, d, shaft, head); };
}

// Chosen to wrap in 32-bit arithmetic: 2^16 * 2^16 and 2^31 * 2^31 both become 0, 4 * 2^31 + 1
// becomes 1, and 2^32-1 plus one becomes 0. A check that computes the vertex count in 32 bits
// first would take these for small shapes.
constexpr unsigned k2to16 = 1u << 16;
constexpr unsigned k2to31 = 1u << 31;
constexpr unsigned kMax = 0xFFFFFFFFu;

// Rows sit on both sides of each limit, since 16-bit indices reach 65536 vertices. Hill planes:
// 256 * 256 = 65536 passes, 257 * 256 = 65792 does not. Cylinders: 4 * 16383 + 2 = 65534 passes, 4
// * 16384 + 1 = 65537 does not. Cones: 2 * 32767 + 2 = 65536 passes, 65538 does not. The order of
// checks shows as well: 2^32-1 x 0 tiles reports the zero, and an arrow with both counts too large
// reports its shaft.
const SBadCountCase kBadCounts[] = {
    {"sphere 0 x 0", sphere(0, 0), 8, 24, nullptr},
    {"sphere 1 x 1", sphere(1, 1), 8, 24, nullptr},
    // Many segments, two rings: the segments are cut to 16382.
    {"sphere 2^16 x 2", sphere(k2to16, 2), 32768, 16382 * 2 * 6, nullptr},
    {"sphere 2^32-1 x 2", sphere(kMax, 2), 32768, 16382 * 2 * 6, nullptr},
    // Many rings, two segments: the rings are cut to 10922.
    {"sphere 2 x 2^16", sphere(2, k2to16), 32768, 2 * 10922 * 6, nullptr},
    {"sphere 1 x 2^32-1", sphere(1, kMax), 32768, 2 * 10922 * 6, nullptr},
    {"sphere 2^16 x 2^16", sphere(k2to16, k2to16), 0, 0,
     "createSphereMesh: 65536 segments and 65536 rings leave fewer than 2 of either below the "
     "vertex limit"},
    {"sphere 2^31 x 2^31", sphere(k2to31, k2to31), 0, 0,
     "createSphereMesh: 2147483648 segments and 2147483648 rings leave fewer than 2 of either "
     "below the vertex limit"},
    {"sphere 2^32-1 x 2^32-1", sphere(kMax, kMax), 0, 0,
     "createSphereMesh: 4294967295 segments and 4294967295 rings leave fewer than 2 of either "
     "below the vertex limit"},
    // More segments than rings, but so many rings that the cut leaves no segment.
    {"sphere 20000 x 16384", sphere(20000, 16384), 0, 0,
     "createSphereMesh: 20000 segments and 16384 rings leave fewer than 2 of either below the "
     "vertex limit"},

    {"hill plane 0 x 5", hills(0, 5), 0, 0,
     "createHillPlaneMesh: 0 x 5 tiles, no triangle to build"},
    {"hill plane 5 x 0", hills(5, 0), 0, 0,
     "createHillPlaneMesh: 5 x 0 tiles, no triangle to build"},
    {"hill plane 1 x 1", hills(1, 1), 4, 6, nullptr},
    // 256 x 256 vertices: the last that 16-bit indices reach.
    {"hill plane 255 x 255", hills(255, 255), 65536, 6 * 255 * 255, nullptr},
    {"hill plane 256 x 255", hills(256, 255), 0, 0,
     "createHillPlaneMesh: 256 x 255 tiles, more vertices than 16-bit indices reach"},
    {"hill plane 2^16 x 1", hills(k2to16, 1), 0, 0,
     "createHillPlaneMesh: 65536 x 1 tiles, more vertices than 16-bit indices reach"},
    {"hill plane 2^31 x 2^31", hills(k2to31, k2to31), 0, 0,
     "createHillPlaneMesh: 2147483648 x 2147483648 tiles, more vertices than 16-bit indices "
     "reach"},
    {"hill plane 2^32-1 x 2^32-1", hills(kMax, kMax), 0, 0,
     "createHillPlaneMesh: 4294967295 x 4294967295 tiles, more vertices than 16-bit indices "
     "reach"},
    {"hill plane 2^32-1 x 0", hills(kMax, 0), 0, 0,
     "createHillPlaneMesh: 4294967295 x 0 tiles, no triangle to build"},

    {"cylinder 0", cylinder(0, false), 0, 0,
     "createCylinderMesh: 0 segments, no triangle to build"},
    {"cylinder 1", cylinder(1, false), 5, 18, nullptr},
    {"cylinder 1 with top", cylinder(1, true), 6, 24, nullptr},
    {"cylinder 16383 with top", cylinder(16383, true), 65534, 24 * 16383, nullptr},
    {"cylinder 16384", cylinder(16384, false), 0, 0,
     "createCylinderMesh: 16384 segments, more vertices than 16-bit indices reach"},
    {"cylinder 2^16", cylinder(k2to16, true), 0, 0,
     "createCylinderMesh: 65536 segments, more vertices than 16-bit indices reach"},
    {"cylinder 2^31", cylinder(k2to31, false), 0, 0,
     "createCylinderMesh: 2147483648 segments, more vertices than 16-bit indices reach"},
    {"cylinder 2^32-1", cylinder(kMax, true), 0, 0,
     "createCylinderMesh: 4294967295 segments, more vertices than 16-bit indices reach"},

    {"cone 0", cone(0), 0, 0, "createConeMesh: 0 segments, no triangle to build"},
    {"cone 1", cone(1), 4, 12, nullptr},
    {"cone 32767", cone(32767), 65536, 12 * 32767, nullptr},
    {"cone 32768", cone(32768), 0, 0,
     "createConeMesh: 32768 segments, more vertices than 16-bit indices reach"},
    {"cone 2^16", cone(k2to16), 0, 0,
     "createConeMesh: 65536 segments, more vertices than 16-bit indices reach"},
    {"cone 2^31", cone(k2to31), 0, 0,
     "createConeMesh: 2147483648 segments, more vertices than 16-bit indices reach"},
    {"cone 2^32-1", cone(kMax), 0, 0,
     "createConeMesh: 4294967295 segments, more vertices than 16-bit indices reach"},

    {"arrow 0 / 5", arrowOf(0, 5), 0, 0, "createArrowMesh: 0 shaft segments, no triangle to build"},
    {"arrow 5 / 0", arrowOf(5, 0), 0, 0, "createArrowMesh: 0 head segments, no triangle to build"},
    {"arrow 1 / 1", arrowOf(1, 1), 5, 18, nullptr},
    {"arrow 2^16 / 1", arrowOf(k2to16, 1), 0, 0,
     "createArrowMesh: 65536 shaft segments, more vertices than 16-bit indices reach"},
    {"arrow 1 / 2^31", arrowOf(1, k2to31), 0, 0,
     "createArrowMesh: 2147483648 head segments, more vertices than 16-bit indices reach"},
    {"arrow 2^32-1 / 2^32-1", arrowOf(kMax, kMax), 0, 0,
     "createArrowMesh: 4294967295 shaft segments, more vertices than 16-bit indices reach"},
};

TEST_F(GeometryTest, CountsOutsideWhatTheShapesHoldGiveNoMeshAndOneLine)
{
    for (const SBadCountCase& c : kBadCounts) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count or text checked below belongs to this shape alone.
        log.clear();
        const MeshPtr mesh = c.make(kFullMask, driver);
        if (!c.line) {
            ASSERT_TRUE(mesh);
            // For the arrow, buffer 0 is the shaft, so its row lists the counts of a one-segment
            // open cylinder: 5 and 18.
            const scene::CMeshBuffer& buffer = *mesh->getMeshBuffer(0);
            EXPECT_EQ(vertexCountOf(buffer), c.vertices);
            EXPECT_EQ(buffer.getPrimitiveStream().IndexCount, c.indices);
            for (std::uint16_t index : indicesOf(buffer))
                ASSERT_LT(index, c.vertices);
            EXPECT_EQ(log.count(), 0u);
        } else {
            EXPECT_FALSE(mesh);
            // Comparing the whole list demands this exact text and no second line, such as one
            // from a helper that failed further down.
            EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
        }
    }
}

// A null driver that makes no buffer from the given one on.
class CFailingBufferDriver : public video::CNullDriver {
public:
    // buffersMade is the number of calls that still succeed, counted over the driver's whole life
    // and not per mesh.
    CFailingBufferDriver(IDevice* device, int buffersMade)
        : CNullDriver(device), m_buffersLeft(buffersMade)
    {
    }

    boost::intrusive_ptr<video::IBuffer> createBuffer(video::E_BUFFER_TYPE type,
                                                      video::E_BUFFER_USAGE usage, unsigned size,
                                                      void* data, bool takeOwnership) override
    {
        // Tests the old value and then lowers it: starting from 1, the first call sees 1 and makes
        // a buffer, the second sees 0 and gives null, and later calls keep failing.
        if (m_buffersLeft-- <= 0)
            return nullptr;
        return CNullDriver::createBuffer(type, usage, size, data, takeOwnership);
    }

private:
    int m_buffersLeft;
};

TEST_F(GeometryTest, WithoutDriverOrBuffersNoMeshAndOneLine)
{
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.first);
        log.clear();
        EXPECT_FALSE(shape.second(kFullMask, nullptr));
        // Asserted because the next line reads the first text, which an empty log does not have.
        ASSERT_EQ(log.count(), 1u);
        EXPECT_NE(log.texts()[0].find(": no video driver"), std::string::npos) << log.texts()[0];
    }
    // The log still holds the last shape's line from the loop, so this looks for the sphere's line
    // among the entries and does not compare the whole log.
    EXPECT_FALSE(scene::createSphereMesh(kFullMask, nullptr, 1, 4, 4));
    EXPECT_TRUE(log.contains("createSphereMesh: no video driver"));

    // No vertex buffer, then no index buffer; the arrow's head fails after its shaft is made.
    for (int made : {0, 1}) {
        CFailingBufferDriver failing(&device, made);
        log.clear();
        // Both failures end in the same line, whichever buffer was refused. Three segments give 2
        // * 3 + 2 = 8 vertices and 12 * 3 = 36 indices.
        EXPECT_FALSE(scene::createConeMesh(kFullMask, &failing, 1, 2, 3, kRed, kBlue, 0));
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "createConeMesh: no buffers for 8 vertices and 36 indices"});
    }
    // The shaft uses up the two buffers, so the head is the first to be refused. Its four segments
    // give 2 * 4 + 2 = 10 vertices and 12 * 4 = 48 indices, and the line carries createConeMesh's
    // name because the head is made there. The finished shaft is not handed out on its own.
    CFailingBufferDriver headless(&device, 2);
    log.clear();
    EXPECT_FALSE(arrow(kFullMask, &headless, 3, 4));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "createConeMesh: no buffers for 10 vertices and 48 indices"});
}

TEST_F(GeometryTest, TerrainMeshIsNeverBuilt)
{
    // Called once with a driver and plausible sizes and once with nothing but nulls and zeros.
    // Both give null without a line, unlike the other shapes, which log why they made no mesh.
    EXPECT_FALSE(scene::createTerrainMesh(nullptr, nullptr, {1, 1}, 10, driver, {16, 16}, false));
    EXPECT_FALSE(scene::createTerrainMesh(nullptr, nullptr, {0, 0}, 0, nullptr, {0, 0}, true));
    EXPECT_EQ(log.count(), 0u);
}

// The mesh cache's generators make their shapes here, each once per name, and keep no failure.
TEST_F(GeometryTest, MeshCacheGeneratesEachShapeOncePerName)
{
    const boost::intrusive_ptr<scene::CMeshCache> cache =
        testsupport::adopt(new scene::CMeshCache(driver));
    const boost::intrusive_ptr<scene::IAnimatedMesh> ball =
        cache->addSphereMesh(kFullMask, "ball", 5, 16, 16);
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->getFrameCount(), 1u);
    // 17 columns of 16 vertices and the two poles: 17 * 16 + 2 = 274.
    EXPECT_EQ(vertexCountOf(*ball->getMeshBuffer(0)), 274u);
    EXPECT_EQ(ball->getBoundingBox().MaxEdge.Y, ball->getFrame(0)->getBoundingBox().MaxEdge.Y);
    // The name is matched without regard to case, and the mesh already stored comes back. The new
    // radius and counts have no effect, so a caller who wants another sphere needs another name.
    EXPECT_EQ(cache->addSphereMesh(kFullMask, "BALL", 1, 4, 4), ball);

    const boost::intrusive_ptr<scene::IAnimatedMesh> pointer =
        cache->addArrowMesh(kFullMask, "arrow", 4, 8, 1, 0.6f, 0.05f, 0.3f, kRed, kBlue);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->getMeshBufferCount(), 2u);
    const boost::intrusive_ptr<scene::IAnimatedMesh> ground = cache->addHillPlaneMesh(
        kFullMask, "ground", {1, 1}, {3, 3}, nullptr, nullptr, 0.5f, {1, 1}, {1, 1});
    ASSERT_TRUE(ground);
    // 3 x 3 tiles have 4 * 4 = 16 vertices.
    EXPECT_EQ(vertexCountOf(*ground->getMeshBuffer(0)), 16u);
    // Ball, arrow and ground; the second request for the ball added nothing.
    EXPECT_EQ(cache->getMeshCount(), 3u);

    log.clear();
    EXPECT_FALSE(cache->addSphereMesh(kFullMask, "huge", 1, k2to16, k2to16));
    EXPECT_FALSE(cache->addHillPlaneMesh(kFullMask, "none", {1, 1}, {0, 3}, nullptr, nullptr, 0,
                                         {1, 1}, {1, 1}));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "createSphereMesh: 65536 segments and 65536 rings leave fewer than 2 of either "
                  "below the vertex limit",
                  "createHillPlaneMesh: 0 x 3 tiles, no triangle to build"}));
    // The failed shapes left no entry, so their names are still free for a later call.
    EXPECT_EQ(cache->getMeshCount(), 3u);
    EXPECT_FALSE(cache->isMeshLoaded("huge"));
}

// The hill plane is the one shape whose buffer takes a material: it is the caller's.
class HillPlaneMaterial : public materialtest::MaterialEngineTest {};

TEST_F(HillPlaneMaterial, BufferTakesTheCallersMaterialAndMap)
{
    addPinkShader();
    // this-> is needed because the local variable is already in scope in its own initialiser and
    // hides the fixture's method of the same name.
    const materialtest::RendererPtr renderer = this->renderer(
        build("hills", {{addShader("flat", {materialtest::parameter("uColor", video::ESPT_COLOR,
                                                                    video::ESPVT_FLOAT4)})}}));
    ASSERT_TRUE(renderer);
    // Material and map are both allocated from the same renderer.
    const boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
        video::CMaterialVertexAttributeMap::allocate(renderer);
    ASSERT_TRUE(material && map);
    // In this fixture driver is an object and not a pointer, hence the address.
    const MeshPtr mesh = scene::createHillPlaneMesh(kFullMask, &driver, {1, 1}, {2, 2}, material,
                                                    map, 1, {1, 1}, {1, 1});
    ASSERT_TRUE(mesh);
    // Compares the pointers: the mesh refers to the very objects that were passed in, not to equal
    // copies.
    EXPECT_EQ(mesh->getMaterial(0), material);
    EXPECT_EQ(mesh->getMaterialVertexAttributeMap(0), map);
}

}  // namespace

// Every shape winds its triangles the same way round its normals: seen from the side the
// normals point to, a triangle's corners a, b, c give the outward normal (b - a) x (c - a), as
// the cube's faces do, so one front-face rule and one lighting rule hold for every shape.
// (Triangles of no area, at the sphere's poles and seam, face nowhere.)
TEST_F(GeometryTest, TrianglesFaceTheSideTheirNormalsPointTo)
{
    NamedMeshes meshes;
    for (const auto& shape : kShapes)
        meshes.emplace_back(shape.first, shape.second(kFullMask, driver));
    // The hill plane in kShapes has hills 1 high; this one is level, so the plain grid's winding
    // is checked as well.
    meshes.emplace_back("flat hill plane", hillPlane(kFullMask, driver, 3, 4, 0.0f));
    forEachBuffer(meshes, [](const scene::CMeshBuffer& buffer) {
        const std::vector<std::uint16_t> indices = indicesOf(buffer);
        const std::vector<float> positions = valuesOf<float>(buffer, video::EVA_POSITION);
        const std::vector<float> normals = valuesOf<float>(buffer, video::EVA_NORMAL);
        int facing = 0;
        // Written as t + 2 < size because size() - 2 would wrap to a huge number for an empty
        // list.
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const float* a = &positions[3 * indices[t]];
            const float* b = &positions[3 * indices[t + 1]];
            const float* c = &positions[3 * indices[t + 2]];
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of the two edges leaving a. With a at the origin, b = (0, 0, 1)
            // and c = (1, 0, 0) it is (0, 1, 0), so this corner order faces up; swapping b and c
            // turns it to (0, -1, 0).
            const float winding[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                      u[0] * v[1] - u[1] * v[0]};
            // Adds up the dot products with the normals of all three corners, so on curved shapes
            // the triangle is judged by their sum and not by one corner. For the triangle above
            // with normals pointing up the sum is 3, and with the order reversed -3.
            float agreement = 0;
            for (std::size_t corner = t; corner < t + 3; ++corner)
                for (int k = 0; k < 3; ++k)
                    agreement += winding[k] * normals[3 * indices[corner] + k];
            // Zero is allowed, less a little rounding, because triangles without area have no
            // winding to compare.
            EXPECT_GE(agreement, -1e-6f) << "triangle " << t / 3;
            facing += agreement > 1e-6f;
        }
        // Without this a buffer whose triangles all have no area, or whose normals are all zero,
        // would pass the check above.
        EXPECT_GT(facing, 0);
    });
}
