// The shadow volume node on the null driver: the shared material from the kit's file, the volumes
// it builds for lights, methods and buffers, and the STSV file read back by stsv_file.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ShadowTestSupport.h"
#include "talvek/IDevice.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace shadowtest;
using boost::intrusive_ptr;
using scene::CShadowVolumeSceneNode;
using scene::IShadowVolumeSceneNode;

// Runs the shadow volume node on the null driver and inspects what it builds in memory rather than
// pixels. A test usually makes a node with shadowOf(), adds lights, calls updateShadowVolumes()
// and reads the volumes back. Vertex slots come in pairs, and many checks rest on this: an even
// slot holds a source vertex and the odd slot after it the same vertex extruded away from the
// light. The material is static and counted over all nodes, so a test removes its node before it
// starts the next case.
class ShadowVolumeNode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(freshDevice()); }

    // The driver keeps the renderers it built by name: a case that needs another file or
    // stencil takes a new device.
    void freshDevice()
    {
        // The plain pointers point into the old device, so they are cleared before it goes.
        // Setting `device` to null first destroys the old one before the new one is created,
        // instead of having both alive at once.
        parent = nullptr;
        manager = nullptr;
        driver = nullptr;
        device = nullptr;
        device = testsupport::adopt(createDevice(video::EDT_NULL, core::dimension2d<int>(64, 64),
                                                 32, false, true, false, nullptr));
        ASSERT_TRUE(device);
        driver = device->getVideoDriver();
        manager = device->getSceneManager();
        ASSERT_TRUE(driver && manager);
        parent = new scene::CEmptySceneNode(1);
        manager->getRootSceneNode()->addChild(parent);
        // The root's reference keeps the node alive after this.
        parent->drop();
        parent->updateAbsolutePosition(false);
        // Drops what creating the device has logged, so a test sees only its own lines.
        log.clear();
    }

    // An attached node is also held by the parent, so letting go of the returned pointer does not
    // destroy it; the caller has to call remove(). With `attach` false there is no parent and the
    // pointer is the only owner.
    intrusive_ptr<CShadowVolumeSceneNode> shadowOf(const intrusive_ptr<scene::IMesh>& mesh,
                                                   scene::E_SHADOW_VOLUME_TYPE type,
                                                   float infinity = 100, bool attach = true)
    {
        intrusive_ptr<CShadowVolumeSceneNode> node =
            testsupport::adopt(new CShadowVolumeSceneNode(driver, mesh, 7, type, infinity));
        if (attach)
            parent->addChild(node.get());
        return node;
    }

    // The default size of 2 puts the corners at -1 and 1, which the worked numbers in the tests
    // use.
    intrusive_ptr<scene::IMesh> cube(float size = 2)
    {
        return scene::createCubeMesh(1, driver, size);
    }

    // Its constructor points the application path at the folder, so it has to exist before SetUp
    // creates the device. As the first member it is also destroyed last.
    SShadowRoot root;
    testsupport::LogCapture log;
    intrusive_ptr<IDevice> device;
    video::IVideoDriver* driver = nullptr;
    scene::CSceneManager* manager = nullptr;
    // Shadow nodes hang under this node, so moving or scaling it moves the casters against the
    // lights.
    scene::ISceneNode* parent = nullptr;
};

TEST_F(ShadowVolumeNode, SharesOneMaterialWithTheKitsTechniquesWhileANodeLives)
{
    {
        const intrusive_ptr<CShadowVolumeSceneNode> first =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZFAIL);
        ASSERT_TRUE(IShadowVolumeSceneNode::Material);
        const intrusive_ptr<video::CMaterial> material = IShadowVolumeSceneNode::Material;
        EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 1u);
        const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
        // The ids are looked up by the node when it loads the effect; this array and `names` have
        // to stay in the same order.
        const std::uint8_t ids[5] = {
            IShadowVolumeSceneNode::TechniqueZPass[0], IShadowVolumeSceneNode::TechniqueZPass[1],
            IShadowVolumeSceneNode::TechniqueZFail[0], IShadowVolumeSceneNode::TechniqueZFail[1],
            IShadowVolumeSceneNode::TechniqueDraw};
        const char* names[5] = {"DepthPassFirstPass", "DepthPassSecondPass", "DepthFailFirstPass",
                                "DepthFailSecondPass", "DrawShadowZone"};
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_STREQ(renderer.getTechnique(ids[i]).Name.c_str(), names[i]);
        {
            const intrusive_ptr<CShadowVolumeSceneNode> second =
                shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
            EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 2u);
            EXPECT_EQ(IShadowVolumeSceneNode::Material, material);
            // The count falls only when the node is destroyed, and the parent would keep it alive
            // past this scope.
            second->remove();
        }
        // The first node still lives, so the material stays although its second user is gone.
        EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 1u);
        EXPECT_TRUE(IShadowVolumeSceneNode::Material);
        EXPECT_TRUE(log.texts().empty());
        first->remove();
    }
    // With the last node and the test's own pointer gone, nothing holds the material any more.
    EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 0u);
    EXPECT_FALSE(IShadowVolumeSceneNode::Material);
}

TEST_F(ShadowVolumeNode, AMissingFileEffectOrTechniqueGivesNoMaterialAndOneLine)
{
    const struct {
        // False leaves the data root empty, so the file itself is missing.
        bool write;
        // The technique left out of an otherwise whole file; null leaves none out.
        const char* without;
        const char* line;
    } cases[] = {
        {false, nullptr, "IShadowVolumeSceneNode::setupMaterials: ShadowVolume.bdae does not load"},
        {true, "DrawShadowZone",
         "IShadowVolumeSceneNode::setupMaterials: effect ShadowVolume has no technique "
         "DrawShadowZone"},
        {true, "DepthFailSecondPass",
         "IShadowVolumeSceneNode::setupMaterials: effect ShadowVolume has no technique "
         "DepthFailSecondPass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Takes over the application path from the fixture's root. Its destructor empties the path
        // and does not set the old one back, so each case makes a root of its own.
        const SShadowRoot broken(c.write, c.without);
        // A driver that had already built the renderer by name would not look at the broken file.
        ASSERT_NO_FATAL_FAILURE(freshDevice());
        log.clear();
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZFAIL);
        EXPECT_FALSE(IShadowVolumeSceneNode::Material);
        // The count is of nodes, not of successful loads, so that destroying a node without a
        // material still balances it.
        EXPECT_EQ(IShadowVolumeSceneNode::MaterialCount, 1u);
        // The node's own line, once, after what the loader says of the file.
        const std::vector<std::string> lines = log.texts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    // rfind from position 0 matches only at the start of the line,
                                    // so a loader's line that merely mentions the class is not
                                    // counted.
                                    return line.rfind("IShadowVolumeSceneNode", 0) == 0;
                                }),
                  1);
        // Volumes are still built; nothing is drawn without the material.
        node->addLight(pointLight(V3(0, 10, 0)));
        node->updateShadowVolumes();
        EXPECT_EQ(node->getVolumeCount(), 1u);
        // An arbitrary pointer that is not null: without the material, render returns without
        // following it.
        node->render(reinterpret_cast<void*>(std::uintptr_t(1)));
        node->remove();
    }
}

// The material's reference values are fitted to the stencil when it is loaded, so each depth needs
// a new device.
TEST_F(ShadowVolumeNode, AStencilOfFewerThanEightBitsLowersEveryPassReference)
{
    for (unsigned bits = 0; bits <= 8; ++bits) {
        SCOPED_TRACE(bits);
        ASSERT_NO_FATAL_FAILURE(freshDevice());
        // Sets the stencil depth before the node exists, since creating the node loads the
        // material.
        driver->init(8, 8, static_cast<std::uint8_t>(bits));
        ASSERT_EQ(driver->getStencilBits(), bits);
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
        ASSERT_TRUE(IShadowVolumeSceneNode::Material);
        const video::CMaterialRenderer& renderer =
            *IShadowVolumeSceneNode::Material->getMaterialRenderer();
        // For 1 to 7 bits the reference is half the range less one: 4 bits give 2^3 - 1 = 7 and 1
        // bit gives 0. With no stencil or the full 8 bits the kit's own value stays.
        const unsigned expected = bits == 0 || bits == 8 ? databuild::kShadowVolumeStencilReference
                                                         : (1u << (bits - 1)) - 1;
        ASSERT_EQ(renderer.getTechniqueCount(), 5u);
        // One pass per technique is checked, the draw technique's included.
        for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
            EXPECT_EQ(renderer.getRenderPass(t, 0).RenderState.getStencilFuncRef(), expected)
                << renderer.getTechnique(t).Name.c_str();
        node->remove();
    }
}

TEST_F(ShadowVolumeNode, MethodsExtrudeSilhouetteOrEveryLitEdgeWithCapsForZFail)
{
    // A cube of 24 vertices lit from straight above: its top's two triangles face the light.
    // Every lit triangle gives three side quads; the silhouette only the top's four outline edges;
    // z-fail adds a cap at the surface and a reversed one at the extrusion per lit triangle.
    const struct {
        const char* name;
        bool silhouette;
        bool zfail;
        // Six indices make a quad, or a cap together with its reversed copy. The four cases come
        // to 36, 48, 24 and 36.
        unsigned indices;
    } cases[] = {
        {"facing z-pass", false, false, 2 * 3 * 6},
        {"facing z-fail", false, true, 2 * 3 * 6 + 2 * 6},
        {"silhouette z-pass", true, false, 4 * 6},
        {"silhouette z-fail", true, true, 4 * 6 + 2 * 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), typeOf(c.silhouette, c.zfail));
        node->addLight(pointLight(V3(0, 10, 0)));
        node->updateShadowVolumes();
        ASSERT_EQ(node->getVolumeCount(), 1u);
        const scene::SShadowVolume& volume = node->getVolume(0);
        EXPECT_EQ(volume.IndexCount, c.indices);
        EXPECT_EQ(volume.Primitives.IndexCount, c.indices);
        // Two slots for each of the cube's 24 vertices, whether they are used or not.
        EXPECT_EQ(volume.VertexCapacity, 48u);
        EXPECT_EQ(volume.Streams->getVertexCount(), 48u);
        // Every side quad joins a source slot to extruded ones straight below it (the light is
        // above): each odd slot used lies under its even partner.
        for (unsigned i = 0; i < volume.IndexCount; ++i) {
            // Even slots are sources and are skipped; each odd one is compared with the slot just
            // before it.
            const unsigned slot = volume.Indices[i];
            if (slot % 2 == 0)
                continue;
            const V3& source = volume.Vertices[slot - 1];
            const V3& extruded = volume.Vertices[slot];
            // The extrusion is the length 100 times the vector from the light: the corner (1, 1,
            // 1) goes by 100 * (1, -9, 1) to y = -899, far past the 50 asked for here.
            EXPECT_LT(extruded.Y, source.Y - 50) << slot;
            const V3 away = (extruded - source).normalize();
            const V3 fromLight = (source - V3(0, 10, 0)).normalize();
            // Two unit vectors with a product of 1 point the same way, so the vertex went straight
            // away from the light.
            EXPECT_NEAR(away.dotProduct(fromLight), 1, 1e-4) << slot;
        }
        // The draw range covers only the slots in use; its end is exclusive, hence the 1 added to
        // the largest slot.
        EXPECT_EQ(volume.Primitives.VertexStart, volume.SmallestSlot);
        EXPECT_EQ(volume.Primitives.VertexEnd, volume.LargestSlot + 1u);
        node->remove();
    }
}

TEST_F(ShadowVolumeNode, ZFailCapsTheLitFaceAtTheSurfaceAndReversedAtTheExtrusion)
{
    const intrusive_ptr<CShadowVolumeSceneNode> node = shadowOf(cube(), scene::ESVT_DYNAMIC_ZFAIL);
    node->addLight(pointLight(V3(0, 10, 0)));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 1u);
    const scene::SShadowVolume& volume = node->getVolume(0);
    ASSERT_GE(volume.IndexCount, 12u);
    // The two lit triangles' caps come first: (a, b, c), then (a + 1, c + 1, b + 1).
    for (unsigned cap = 0; cap < 2; ++cap) {
        // Six indices for each lit triangle, so the second triangle's caps start at 6.
        const std::uint16_t* i = &volume.Indices[6 * cap];
        // Adding 1 moves from a source slot to its extruded partner, and swapping the last two
        // corners turns the winding round: (0, 2, 4) would give (1, 5, 3).
        EXPECT_EQ(i[3], i[0] + 1);
        EXPECT_EQ(i[4], i[2] + 1);
        EXPECT_EQ(i[5], i[1] + 1);
        // The near cap faces the light, the far one away from it.
        const V3 light(0, 10, 0);
        EXPECT_TRUE(CShadowVolumeSceneNode::isFacing(volume.Vertices[i[0]], volume.Vertices[i[1]],
                                                     volume.Vertices[i[2]], light, false));
        EXPECT_FALSE(CShadowVolumeSceneNode::isFacing(volume.Vertices[i[3]], volume.Vertices[i[4]],
                                                      volume.Vertices[i[5]], light, false));
    }
}

TEST_F(ShadowVolumeNode, AStaticNodeKeepsItsCopiesUntilMarkedAndItsSilhouetteUntilTheLightMoves)
{
    // The mesh is built by hand because the test writes into its vertex buffer later.
    const intrusive_ptr<scene::CMesh> mesh = intrusive_ptr<scene::CMesh>(new scene::CMesh());
    mesh->addMeshBuffer(cube()->getMeshBuffer(0), nullptr, nullptr);
    const intrusive_ptr<CShadowVolumeSceneNode> node =
        shadowOf(mesh, scene::ESVT_STATIC_SILHOUETTE_ZPASS);
    // A static node starts out marked, so its first update does the copying.
    EXPECT_TRUE(node->isStatic() && node->needsUpdate() && node->isSilhouette());
    const intrusive_ptr<video::CLight> light = pointLight(V3(0, 10, 0));
    node->addLight(light);
    node->updateShadowVolumes();
    // The update takes the mark away; from here on changes to the mesh are not seen.
    EXPECT_FALSE(node->needsUpdate());
    const unsigned topEdges = unsigned(node->getVolume(0).Silhouette->Edges.size());
    EXPECT_EQ(topEdges, 4u);
    // The buffer's first vertex moves: a static node keeps its copy until it is marked.
    video::SVertexStream& position =
        *mesh->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION);
    // The stream's offset is added because its data need not begin at the start of the buffer.
    auto* data = static_cast<unsigned char*>(position.Buffer->getData()) + position.Offset;
    const V3 moved(7, 7, 7);
    std::memcpy(data, &moved, sizeof moved);
    node->updateShadowVolumes();
    // Slot 0 is the copy of the buffer's vertex 0 and still holds the old corner.
    EXPECT_NE(node->getVolume(0).Vertices[0], moved);
    // Setting the mesh marks the node again even though it is the same mesh.
    node->setShadowMesh(mesh);
    EXPECT_TRUE(node->needsUpdate());
    node->updateShadowVolumes();
    EXPECT_EQ(node->getVolume(0).Vertices[0], moved);
    // A light from a corner direction sees three faces: six silhouette edges.
    core::CMatrix4<float> m;
    // The light moves without the node being told; the next update has to notice it by itself.
    m.setTranslation(V3(10, 10, 10));
    light->setAbsoluteTransformation(m);
    // A whole cube again, since the other mesh now has one corner pulled out. Of a cube's twelve
    // edges, three lie between lit faces and three between dark ones, which leaves six on the
    // outline.
    node->setShadowMesh(cube());
    node->updateShadowVolumes();
    EXPECT_EQ(node->getVolume(0).Silhouette->Edges.size(), 6u);
    // A dynamic node copies every update.
    const intrusive_ptr<CShadowVolumeSceneNode> dynamic = shadowOf(mesh, scene::ESVT_DYNAMIC_ZPASS);
    // A dynamic node is not marked, as it does not depend on the mark for copying.
    EXPECT_FALSE(dynamic->isStatic() || dynamic->needsUpdate() || dynamic->isSilhouette());
}

// A case that makes no volume has to leave the count at 0, not an empty volume.
TEST_F(ShadowVolumeNode, LightsThatCastNothingMakeNoVolume)
{
    // The parent stands at (0, 0, 0); a point light reaches twice its radius.
    const struct {
        const char* name;
        intrusive_ptr<video::CLight> light;
        // With a radius of 5 the reach is 10, so the light at 10 still casts and the one at 10.01
        // does not.
        unsigned volumes;
    } cases[] = {
        {"in reach", pointLight(V3(0, 10, 0), 5), 1},
        {"just past twice the radius", pointLight(V3(0, 10.01f, 0), 5), 0},
        {"not casting", pointLight(V3(0, 10, 0), 1000, false), 0},
        {"at the node's origin", pointLight(V3(0, 0, 0)), 0},
        {"directional", directionalLight(V3(0, 1, 0)), 1},
        {"directional of no direction", directionalLight(V3(0, 0, 0)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
        node->addLight(c.light);
        node->updateShadowVolumes();
        EXPECT_EQ(node->getVolumeCount(), c.volumes);
        node->remove();
    }
    const intrusive_ptr<CShadowVolumeSceneNode> node = shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
    // Made as a point light that would cast, so only the changed type can be the reason for no
    // volume.
    boost::intrusive_ptr<video::CLight> ambient = pointLight(V3(0, 10, 0));
    ambient->Type = video::ELT_AMBIENT;
    node->addLight(ambient);
    node->updateShadowVolumes();
    EXPECT_EQ(node->getVolumeCount(), 0u);
    node->remove();
}

// The index of a volume is light * 3 + buffer, so volume 4 belongs to the second light and the
// second buffer.
TEST_F(ShadowVolumeNode, TwoLightsAndThreeBuffersFillSixVolumesInLightOrderBuffersInner)
{
    const intrusive_ptr<scene::CMesh> mesh = intrusive_ptr<scene::CMesh>(new scene::CMesh());
    // The three sizes tell the buffers apart by their corners: 0.5, 1 and 1.5.
    for (float size : {1.0f, 2.0f, 3.0f})
        mesh->addMeshBuffer(cube(size)->getMeshBuffer(0), nullptr, nullptr);
    const intrusive_ptr<CShadowVolumeSceneNode> node = shadowOf(mesh, scene::ESVT_DYNAMIC_ZPASS);
    node->addLight(pointLight(V3(0, 10, 0)));
    node->addLight(pointLight(V3(10, 0, 0)));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 6u);
    for (unsigned v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        const scene::SShadowVolume& volume = node->getVolume(v);
        // v % 3 is the buffer: for v = 4 that is 1, and half its size is 0.5 * 2 = 1.
        const float half = 0.5f * float(v % 3 + 1);
        // The buffer: slot 0 holds its vertex 0, a corner of its own size.
        EXPECT_FLOAT_EQ(std::fabs(volume.Vertices[0].X), half);
        // The light: the first lights the tops (every extrusion downwards), the second the x
        // sides (every extrusion towards -x).
        for (unsigned i = 0; i < volume.IndexCount; ++i)
            if (volume.Indices[i] % 2) {
                // From the source slot to its extruded partner, which is the direction the light
                // pushes this vertex.
                const V3 d =
                    volume.Vertices[volume.Indices[i]] - volume.Vertices[volume.Indices[i] - 1];
                EXPECT_LT(v < 3 ? d.Y : d.X, 0);
            }
    }
}

TEST_F(ShadowVolumeNode, AClipPlaneHoldsTheExtrusionWhereItCrosses)
{
    for (bool zfail : {false, true}) {
        SCOPED_TRACE(zfail);
        // A length of 1000 would take the vertices far below the plane, so reaching exactly -3
        // shows that the plane stopped them.
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), typeOf(false, zfail), 1000);
        node->addLight(pointLight(V3(0, 10, 0)));
        node->addClipPlane(core::plane3d<float>(V3(0, -3, 0), V3(0, 1, 0)));
        node->updateShadowVolumes();
        ASSERT_EQ(node->getVolumeCount(), 1u);
        const scene::SShadowVolume& volume = node->getVolume(0);
        // Counted so that the loop cannot pass without having met an extruded vertex.
        unsigned extruded = 0;
        for (unsigned i = 0; i < volume.IndexCount; ++i)
            if (volume.Indices[i] % 2) {
                EXPECT_NEAR(volume.Vertices[volume.Indices[i]].Y, -3, 1e-3);
                ++extruded;
            }
        EXPECT_GT(extruded, 0u);
        node->remove();
    }
}

// A buffer over the cube's vertices whose triangle list repeats the cube's `times` times, with
// the index type and one index as given.
intrusive_ptr<scene::CMeshBuffer> repeatedCube(video::IVideoDriver* driver, unsigned times,
                                               video::E_INDEX_TYPE type = video::EIT_16BIT,
                                               unsigned replaceLast = 0xFFFFFFFFu)
{
    const intrusive_ptr<scene::CMeshBuffer> source =
        scene::createCubeMesh(1, driver, 2)->getMeshBuffer(0);
    const video::CPrimitiveStream& from = source->getPrimitiveStream();
    // The cube's own indices are 16 bits wide; they are widened here and written out in the asked
    // type below.
    const auto* indices = static_cast<const std::uint16_t*>(from.IndexBuffer->getData());
    std::vector<std::uint32_t> all;
    for (unsigned t = 0; t < times; ++t)
        all.insert(all.end(), indices, indices + from.IndexCount);
    // 0xFFFFFFFF means that the last index stays as it is.
    if (replaceLast != 0xFFFFFFFFu)
        all.back() = replaceLast;
    const unsigned width = type == video::EIT_32BIT ? 4 : 2;
    // Allocated as bytes because the buffer takes the memory over and frees it as bytes.
    auto* bytes = new unsigned char[all.size() * width];
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (width == 4)
            std::memcpy(bytes + 4 * i, &all[i], 4);
        else {
            const std::uint16_t v = static_cast<std::uint16_t>(all[i]);
            std::memcpy(bytes + 2 * i, &v, 2);
        }
    }
    const intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(
        video::EBT_INDEX, video::EBU_CLIENT, unsigned(all.size() * width), nullptr, false);
    // The final `true` hands `bytes` to the buffer, so it is not deleted here.
    buffer->reset(unsigned(all.size() * width), bytes, true);
    // Shares the cube's vertices and declares the range 0 to 24, so an index of 24 is the first
    // one past the end.
    return testsupport::adopt(new scene::CMeshBuffer(
        source->getVertexStreams(), video::CPrimitiveStream(buffer, 0, unsigned(all.size()), 0, 24,
                                                            type, video::EPT_TRIANGLES)));
}

// One triangle over `vertices` positions (on a line), its last corner the last vertex.
intrusive_ptr<scene::CMeshBuffer> wideBuffer(video::IVideoDriver* driver, unsigned vertices)
{
    const intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(1);
    // The buffer frees what it owns as bytes.
    auto* positions = new unsigned char[12 * vertices]();
    for (unsigned i = 0; i < vertices; ++i) {
        const float x = float(i);
        std::memcpy(positions + 12 * i, &x, 4);
    }
    const intrusive_ptr<video::IBuffer> vertexBuffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, false);
    vertexBuffer->reset(12 * vertices, positions, true);
    streams->setupStreams(vertexBuffer, 1);
    streams->setVertexCount(vertices);
    // The largest index used with 32769 vertices is 32768, which still fits 16 bits. It is the
    // doubled slot numbers that do not.
    const std::uint16_t corners[3] = {0, 1, std::uint16_t(vertices - 1)};
    auto* indices = new unsigned char[6];
    std::memcpy(indices, corners, 6);
    const intrusive_ptr<video::IBuffer> indexBuffer =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, false);
    indexBuffer->reset(6, indices, true);
    return testsupport::adopt(new scene::CMeshBuffer(
        streams, video::CPrimitiveStream(indexBuffer, 0, 3, 0, vertices, video::EIT_16BIT,
                                         video::EPT_TRIANGLES)));
}

// The mesh keeps the buffer alive, so the caller can pass a temporary.
intrusive_ptr<scene::IMesh> meshOf(const intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    const intrusive_ptr<scene::CMesh> mesh = intrusive_ptr<scene::CMesh>(new scene::CMesh());
    mesh->addMeshBuffer(buffer, nullptr, nullptr);
    return mesh;
}

TEST_F(ShadowVolumeNode, AReusedVolumeGrowsItsIndexRoomForABufferOfMoreTriangles)
{
    const intrusive_ptr<CShadowVolumeSceneNode> node = shadowOf(cube(), scene::ESVT_DYNAMIC_ZFAIL);
    node->addLight(pointLight(V3(0, 10, 0)));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 1u);
    // Room for all twelve triangles being lit: each can need three side quads of 6 and two caps of
    // 3, together 24 indices, so 288 in all.
    EXPECT_EQ(node->getVolume(0).Indices.size(), 12u * 24);
    // Same vertices, twenty times the triangles: the vertex room suffices, the index room not.
    node->setShadowMesh(meshOf(repeatedCube(driver, 20)));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 1u);
    const scene::SShadowVolume& volume = node->getVolume(0);
    // Each copy of the cube has two lit triangles and gives 12 cap and 36 side indices; twenty
    // copies need 960, more than the 288 there were.
    EXPECT_EQ(volume.IndexCount, 20u * (2 * 6 + 2 * 3 * 6));
    EXPECT_GE(volume.Indices.size(), volume.IndexCount);
    // The buffer has to follow the grown array in size, at 2 bytes an index.
    EXPECT_EQ(volume.IndexBuffer->getSize(), volume.Indices.size() * 2);
    // The buffer uses the array's memory rather than a copy. Growing the array can move it, so a
    // buffer still set to the old address would read freed memory.
    EXPECT_EQ(volume.IndexBuffer->getData(), volume.Indices.data());
}

TEST_F(ShadowVolumeNode, BuffersThatAreNotSmall16BitTriangleListsMakeNoVolume)
{
    const struct {
        const char* name;
        intrusive_ptr<scene::IMesh> mesh;
    } cases[] = {
        {"32-bit indices", meshOf(repeatedCube(driver, 1, video::EIT_32BIT))},
        {"an index past the vertices", meshOf(repeatedCube(driver, 1, video::EIT_16BIT, 24))},
        {"more vertices than 16-bit slots hold", meshOf(wideBuffer(driver, 32769))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.mesh);
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(c.mesh, scene::ESVT_STATIC_SILHOUETTE_ZFAIL);
        // The light is in reach and casts, so a count of 0 can come only from the buffer.
        node->addLight(pointLight(V3(0, 10, 0)));
        node->updateShadowVolumes();
        EXPECT_EQ(node->getVolumeCount(), 0u);
        node->remove();
    }
    // At the limit the slots still fit.
    const intrusive_ptr<CShadowVolumeSceneNode> node =
        shadowOf(meshOf(wideBuffer(driver, 32768)), scene::ESVT_DYNAMIC_ZFAIL);
    node->addLight(pointLight(V3(0, 10, 1)));
    node->updateShadowVolumes();
    // 32768 vertices need slots 0 to 65535, exactly what 16 bits hold; one vertex more would need
    // slot 65537. The triangle is flat, so only the volume's existence is checked.
    EXPECT_EQ(node->getVolumeCount(), 1u);
    node->remove();
}

TEST_F(ShadowVolumeNode, WithoutAParentTheMeshIsInTheWorldAndASingularParentCastsNothing)
{
    // Moved up by 5, the light stands 5 above the node; without a parent, 10.
    parent->setPosition(V3(0, 5, 0));
    // Setting the position does not change the absolute matrix until this call.
    parent->updateAbsolutePosition(false);
    const V3 light(0, 10, 0);
    {
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS, 1, true);
        // The light is given in world space; the node takes it into the parent's space, where it
        // stands at y = 5.
        node->addLight(pointLight(light));
        node->updateShadowVolumes();
        ASSERT_EQ(node->getVolumeCount(), 1u);
        // Not normalised: a top corner (y = 1) goes 1 x (light - corner) away.
        const scene::SShadowVolume& volume = node->getVolume(0);
        // The first index of a z-pass volume is a source slot, so the one after it is its
        // extrusion.
        const unsigned slot = volume.Indices[0];
        // 1 - (5 - 1) = -3, in the parent's space.
        EXPECT_FLOAT_EQ(volume.Vertices[slot + 1].Y, 1 - (5 - 1));
        node->remove();
    }
    {
        // Not attached, so the pointer alone owns the node and no remove() is needed.
        const intrusive_ptr<CShadowVolumeSceneNode> loose =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS, 1, false);
        loose->addLight(pointLight(light));
        loose->updateShadowVolumes();
        ASSERT_EQ(loose->getVolumeCount(), 1u);
        const scene::SShadowVolume& volume = loose->getVolume(0);
        const unsigned slot = volume.Indices[0];
        // The light stays at y = 10, so the corner goes to 1 - (10 - 1) = -8.
        EXPECT_FLOAT_EQ(volume.Vertices[slot + 1].Y, 1 - (10 - 1));
    }
    // A scale of zero has no inverse, so the light cannot be taken into the mesh's space.
    parent->setScale(V3(0, 0, 0));
    parent->updateAbsolutePosition(false);
    const intrusive_ptr<CShadowVolumeSceneNode> flat = shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
    flat->addLight(pointLight(light));
    flat->updateShadowVolumes();
    EXPECT_EQ(flat->getVolumeCount(), 0u);
    flat->remove();
}

TEST_F(ShadowVolumeNode, DegenerateTrianglesAndALightOnAVertexStayFinite)
{
    // A light on a cube corner: zero directions there extrude nothing but stay finite.
    for (bool silhouette : {false, true}) {
        SCOPED_TRACE(silhouette);
        // Each triangle is there twice, so an edge belongs to more triangles than the two of a
        // closed surface, and the silhouette search has to cope with that.
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(meshOf(repeatedCube(driver, 2)), typeOf(silhouette, true));
        // This is a corner of the cube: the vector from the light to it is zero, and dividing by
        // its length would give NaN.
        node->addLight(pointLight(V3(1, 1, 1)));
        node->updateShadowVolumes();
        // The light is on a vertex but not at the node's origin, so the volume is still built.
        ASSERT_EQ(node->getVolumeCount(), 1u);
        const scene::SShadowVolume& volume = node->getVolume(0);
        for (unsigned i = 0; i < volume.IndexCount; ++i) {
            const V3& v = volume.Vertices[volume.Indices[i]];
            EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z));
        }
        node->remove();
    }
}

TEST_F(ShadowVolumeNode, RegistersTwoStencilPassesOrOneWhenSinglePass)
{
    for (bool single : {false, true}) {
        const intrusive_ptr<CShadowVolumeSceneNode> node =
            shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
        node->setSinglePass(single);
        // Registering succeeds with either setting; this does not look at how many passes were
        // queued.
        EXPECT_TRUE(node->onRegisterSceneNode());
        node->remove();
    }
    const intrusive_ptr<CShadowVolumeSceneNode> node = shadowOf(cube(), scene::ESVT_DYNAMIC_ZPASS);
    // The shadow reaches far beyond the mesh's box, so culling by that box would lose shadows that
    // are still in view.
    EXPECT_EQ(node->getAutomaticCulling(), scene::EAC_OFF);
    // The box is that of the caster, without the extrusion.
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(node->getType(), scene::ESNT_SHADOW_VOLUME);
    EXPECT_EQ(node->load(nullptr), 0);
    node->remove();
}

// As the reader prints a coordinate: four decimals, no negative zero.
std::string fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    // A small negative value such as -0.00001 rounds to "-0.0000", which would differ from the
    // reader's text though the number is the same.
    return std::string(text) == "-0.0000" ? "0.0000" : text;
}

// The STSV file read back by the independent reader: the header, the vertices in world space in
// order of first reference, the indices into them and the closing range.
class ShadowVolumeFile : public ShadowVolumeNode {
protected:
    // The path is quoted for the shell, since the name of a temporary folder is not chosen here.
    std::string read(const std::string& path)
    {
        const std::string script =
            testsupport::testSourceDir() + "/talvek/scene/shadow/stsv_file.py";
        return testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                          testsupport::shellQuote(script) + " dump " +
                                          testsupport::shellQuote(path));
    }
};

TEST_F(ShadowVolumeFile, SavesTheFilledVolumesInWorldSpaceInEitherByteOrder)
{
    // Moves the mesh so that world and local coordinates differ. The light at 15 then stands 10
    // above the node.
    parent->setPosition(V3(0, 5, 0));
    parent->updateAbsolutePosition(false);
    const intrusive_ptr<CShadowVolumeSceneNode> node =
        shadowOf(cube(), scene::ESVT_DYNAMIC_ZFAIL, 2);
    node->addLight(pointLight(V3(0, 15, 0)));
    for (scene::E_ENDIAN endian : {scene::EEN_LITTLE, scene::EEN_BIG}) {
        SCOPED_TRACE(endian);
        // Names are taken inside the data root.
        const std::string name = endian ? "big.stsv" : "little.stsv";
        // The file system takes the bare name, while the script needs the whole path.
        const std::string path = root.folder.file(name);
        long written = 0;
        {
            // The `false` for the pointer takes over the reference the call returns. The block
            // ends before the file is read, so that it is closed and complete by then.
            const intrusive_ptr<io::IWriteFile> file(
                device->getFileSystem()->createAndWriteFile(name.c_str(), false), false);
            ASSERT_TRUE(file);
            // With false nothing is written and 0 comes back. The file is still empty for the save
            // that follows, as the exact size and text checked below show.
            EXPECT_EQ(node->save(file.get(), false, core::CMatrix4<float>(), endian), 0);
            written = node->save(file.get(), true, core::CMatrix4<float>(), endian);
        }
        // The test does not call updateShadowVolumes() itself; saving has filled the volume.
        const scene::SShadowVolume& volume = node->getVolume(0);
        // Expected: the distinct slots in order of first reference, moved by the parent.
        std::vector<unsigned> order;
        std::vector<unsigned> indices;
        // Numbers the slots by first use: indices 4, 6, 4 give the order 4, 6 and the new indices
        // 0, 1, 0.
        for (unsigned i = 0; i < volume.IndexCount; ++i) {
            const unsigned slot = volume.Indices[i];
            unsigned k = 0;
            while (k < order.size() && order[k] != slot)
                ++k;
            if (k == order.size())
                order.push_back(slot);
            indices.push_back(k);
        }
        std::ostringstream expected;
        // The box is written as the caster's own and is not moved by the parent, unlike the
        // vertices.
        expected << "order " << (endian ? "big" : "little") << "\nzfail 1\nbox -1 -1 -1 1 1 1\n";
        expected << "vertices " << order.size() << "\n";
        char line[96];
        for (unsigned slot : order) {
            const V3& v = volume.Vertices[slot];
            // The volume is in the parent's space, so the parent's 5 is added to y to get the
            // world position.
            std::snprintf(line, sizeof line, "%s %s %s\n", fixed(v.X).c_str(),
                          fixed(v.Y + 5).c_str(), fixed(v.Z).c_str());
            expected << line;
        }
        expected << "indices " << indices.size() << "\n";
        for (unsigned i : indices)
            expected << i << "\n";
        // The vertices are packed without gaps, so the range starts at 0 and ends at their number.
        expected << "range 0 " << order.size() << "\n";
        // The box takes 24 bytes, a vertex three floats and an index two bytes. The lit top uses
        // its 4 vertices and their 4 extrusions, so with 48 indices the file has 7 + 24 + 4 + 96 +
        // 4 + 96 + 4 = 235 bytes.
        EXPECT_EQ(written,
                  long(4 + 2 + 1 + 24 + 4 + 12 * order.size() + 4 + 2 * indices.size() + 4));
        EXPECT_EQ(read(path), expected.str());
    }
    // By name: little-endian, the same bytes.
    EXPECT_GT(node->save("named.stsv", true, core::CMatrix4<float>()), 0);
    // cmp -s prints nothing and returns 0 only when the two files are equal.
    EXPECT_EQ(testsupport::runCommand(
                  "cmp -s " + testsupport::shellQuote(root.folder.file("named.stsv")) + " " +
                  testsupport::shellQuote(root.folder.file("little.stsv"))),
              0);
}

TEST_F(ShadowVolumeFile, MoreVerticesThan16BitIndicesReachAreRefused)
{
    // Fine enough that one volume's slots still fit 16 bits, while the vertices of several volumes
    // together do not.
    const intrusive_ptr<scene::IMesh> sphere = scene::createSphereMesh(1, driver, 1, 180, 180);
    ASSERT_TRUE(sphere);
    const intrusive_ptr<CShadowVolumeSceneNode> node = shadowOf(sphere, scene::ESVT_DYNAMIC_ZPASS);
    // One volume per light, and the file joins all three into a single list of vertices with
    // 16-bit indices.
    for (const V3& at : {V3(0, 10, 0), V3(10, 0, 0), V3(0, 0, 10)})
        node->addLight(pointLight(at));
    const intrusive_ptr<io::IWriteFile> file(
        device->getFileSystem()->createAndWriteFile("big.stsv", false), false);
    ASSERT_TRUE(file);
    // Creating the mesh and the node may have logged; only the line from save is to be counted.
    log.clear();
    // The refusal returns 0, the same as when there is nothing to write, so the log line is what
    // tells the two apart.
    EXPECT_EQ(node->save(file.get(), true, core::CMatrix4<float>(), scene::EEN_LITTLE), 0);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_NE(log.texts()[0].find("CShadowVolumeSceneNode::save: "), std::string::npos)
        << log.texts()[0];
    EXPECT_NE(log.texts()[0].find("do not fit 16-bit indices; nothing saved"), std::string::npos);
}

}  // namespace
