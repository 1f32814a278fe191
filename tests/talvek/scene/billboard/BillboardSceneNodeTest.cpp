// The billboard node on the null driver: its strip corners and normals against the numpy model
// (billboard_model.py) for a table of cameras and node rotations, the up fallback and degenerate
// views included; its 36-byte vertex layout, colours, size and box; registration and the one
// strip it draws in the pass its material asks for; no camera, no update and no draw; no driver
// at construction, no draw; attributes, clone, the factory's node, a scene XML round trip that
// xmllint accepts and hostile scene attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../BuiltInNodeTestSupport.h"
#include "../SceneXmlTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CBillboardSceneNode.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using V3 = core::vector3d<float>;
using Size = core::dimension2d<float>;
using video::SColor;

// Top and bottom shades are different colours, so a test that swaps the two edges or mixes up
// corners fails on the colour comparison.
const SColor RED(255, 0, 0, 255);
const SColor BLUE(0, 0, 255, 255);
const SColor WHITE(255, 255, 255, 255);

// One strip line of the model.
struct SStripCase {
    std::string Id;
    V3 Camera, Target, Up, Node;
    // Read from the manifest in the order x, y, z, w and handed to setRotation unchanged.
    core::quaternion Rotation;
    Size QuadSize;
    // In the node's own vertex order, because the test compares index by index: 0 and 2 are the
    // bottom corners, 1 and 3 the top ones.
    V3 Corners[4];
    V3 Normal;
};

// Runs the model once for the program and keeps its strip lines.
const std::vector<SStripCase>& stripCases()
{
    // The static is filled by the first caller, so a failed model run is reported in that test
    // alone. Later callers get the same list, short or empty, and must check its size themselves.
    static const std::vector<SStripCase> cases = [] {
        std::vector<SStripCase> found;
        // Lives until the lambda returns, by which time the whole manifest has been read into
        // memory.
        const testsupport::TempDir out;
        const std::string script =
            testsupport::testSourceDir() + "/talvek/scene/billboard/billboard_model.py";
        // The script gets the output directory as its one argument. Both paths are quoted so that
        // a space in either does not split it in the shell.
        const int status = testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                                   testsupport::shellQuote(script) + " " +
                                                   testsupport::shellQuote(out.path()));
        // EXPECT and not ASSERT, since the fatal macros return without a value and this lambda
        // returns a vector.
        EXPECT_EQ(status, 0) << "the reference model billboard_model.py failed";
        std::istringstream manifest(testsupport::readFile(out.file("cases.txt")));
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            // Lines of another kind are passed over. A blank line leaves the word empty and is
            // passed over as well.
            if (kind != "strip")
                continue;
            SStripCase c;
            // Reads from the line's one stream, so the order of the calls below is the column
            // order: the id, then 33 numbers, which are 12 for the four vectors, 4 for the
            // rotation, 2 for the size, 12 for the corners and 3 for the normal.
            const auto vec = [&in](V3& v) { in >> v.X >> v.Y >> v.Z; };
            in >> c.Id;
            vec(c.Camera);
            vec(c.Target);
            vec(c.Up);
            vec(c.Node);
            in >> c.Rotation.X >> c.Rotation.Y >> c.Rotation.Z >> c.Rotation.W >>
                c.QuadSize.Width >> c.QuadSize.Height;
            for (V3& corner : c.Corners)
                vec(corner);
            vec(c.Normal);
            // A failed read leaves the stream failed, so one check after the last field covers a
            // short line and a bad number anywhere in it. The case is still added, and surplus
            // columns go unnoticed.
            EXPECT_FALSE(in.fail()) << line;
            found.push_back(c);
        }
        return found;
    }();
    return cases;
}

void expectNear(const V3& actual, const V3& expected, const char* what)
{
    // The tolerance grows with the expected vector but never drops below 2e-5: a corner 100 units
    // from the origin may be off by 0.002, a unit normal by 2e-5. A NaN in the actual value fails
    // too, as no comparison with it holds.
    const float tolerance = 2e-5f * std::max(1.0f, expected.getLength());
    EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
    EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
    EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

// Records each draw's primitives and the world transformation it was made with, besides the pass
// and material the base driver logs.
class CStripDriver : public nodetest::CPassDriver {
public:
    bool drawImpl(const intrusive_ptr<video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives,
                  video::CDriverBinding** binding) override
    {
        // All three lists grow together on every call and before the base driver runs, so entry i
        // of each belongs to the same draw.
        Primitives.push_back(primitives);
        Streams.push_back(streams);
        // Copied at the moment of the draw, because the driver's world transformation can be
        // changed again before a test looks at it.
        Worlds.push_back(getTransform(video::ETS_WORLD));
        return nodetest::CPassDriver::drawImpl(streams, primitives, binding);
    }

    std::vector<video::CPrimitiveStream> Primitives;
    std::vector<intrusive_ptr<video::CVertexStreams>> Streams;
    std::vector<core::CMatrix4<float>> Worlds;
};

// Owns the driver, the device and the scene manager that the tests share, and hands out nodes as
// plain pointers that the scene graph keeps alive. A test that clears the manager must not use a
// pointer it got before.
class BillboardSceneNode : public streamtest::EngineTest {
protected:
    // The driver cannot get the manager earlier, since the manager is itself built from the
    // driver's address. This body runs once all members exist.
    BillboardSceneNode() { driver.manager = manager.get(); }

    // A billboard under the root.
    CBillboardSceneNode* addBillboard(const V3& position, const Size& size, SColor top = RED,
                                      SColor bottom = BLUE)
    {
        // The id 7 is what the clone test expects to find again on the copy.
        auto* node = new CBillboardSceneNode(&driver, 7, position, size, top, bottom);
        manager->getRootSceneNode()->addChild(node);
        // Gives up the creator's reference. The root's reference keeps the node alive from here,
        // so the returned pointer is borrowed and callers must not drop it.
        node->drop();
        return node;
    }

    CCameraSceneNode* addCamera(const V3& position, const V3& target, const V3& up = {0, 1, 0})
    {
        auto* camera = new CCameraSceneNode(-1, position, target, false);
        camera->setUpVector(up);
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        // The camera is built by hand, so it is also made the active one by hand. Without a camera
        // a billboard neither turns nor draws.
        manager->setActiveCamera(camera);
        return camera;
    }

    // The order of these members matters: the manager is built from the driver and the device, so
    // it comes last, and as members are destroyed in reverse it also goes first, while both are
    // still there.
    CStripDriver driver;
    testsupport::CQuietNullDevice device{log};
    intrusive_ptr<CSceneManager> manager =
        adopt(new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
};

TEST_F(BillboardSceneNode, CornersAndNormalsFollowTheModelForEveryCameraAndRotation)
{
    const std::vector<SStripCase>& cases = stripCases();
    // Without this check an empty list, as after a failed model run, would pass the loop below
    // with nothing compared.
    ASSERT_GE(cases.size(), 10u);
    for (const SStripCase& c : cases) {
        SCOPED_TRACE(c.Id);
        // A new scene for each case keeps the camera and billboard of the case before out of this
        // one. The driver is shared with the fixture.
        const intrusive_ptr<CSceneManager> scene =
            adopt(new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
        auto* camera = new CCameraSceneNode(-1, c.Camera, c.Target, false);
        camera->setUpVector(c.Up);
        scene->getRootSceneNode()->addChild(camera);
        scene->setActiveCamera(camera);
        camera->drop();
        auto* node = new CBillboardSceneNode(&driver, 1, c.Node, c.QuadSize, RED, BLUE);
        node->setRotation(c.Rotation);
        scene->getRootSceneNode()->addChild(node);
        node->drop();
        // Comes after the camera, rotation and parent are set, so that render works on the scene
        // as this case describes it.
        scene->update(0, false);
        // Null render data: the corners turn, nothing is drawn.
        node->render(nullptr);
        // The driver's log is not cleared between cases, so a draw made by an earlier case would
        // show here as well.
        EXPECT_TRUE(driver.Primitives.empty());
        const CBillboardSceneNode::SVertex* vertices = node->getVertices();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            expectNear(vertices[i].Pos, c.Corners[i], "corner");
            expectNear(vertices[i].Normal, c.Normal, "normal");
            // One sum checks three coordinates, because a NaN in any of them makes the sum NaN.
            // This matters for the degenerate views, where a direction can have no length to
            // divide by.
            EXPECT_FALSE(std::isnan(vertices[i].Pos.X + vertices[i].Pos.Y + vertices[i].Pos.Z));
        }
    }
}

TEST_F(BillboardSceneNode, VerticesAreOneInterleavedStreamOf36Bytes)
{
    CBillboardSceneNode* node = addBillboard({0, 0, 0}, {2, 1});
    const intrusive_ptr<video::CVertexStreams>& streams = node->getVertexStreams();
    ASSERT_TRUE(streams);
    EXPECT_EQ(streams->getVertexCount(), 4u);
    EXPECT_EQ(streams->getTexCoordSetCount(), 1u);
    // The mask is compared as a whole, so an additional attribute fails as surely as a lacking
    // one.
    EXPECT_EQ(streams->getAttributeMask(), 1u << video::EVA_POSITION | 1u << video::EVA_TEXCOORD0 |
                                               1u << video::EVA_NORMAL | 1u << video::EVA_COLOR0);
    // Each offset is the sum of the sizes before it: three position floats end at 12, two texture
    // coordinates at 20, three normal floats at 32, and four colour bytes at 36, which is the
    // stride.
    const struct {
        unsigned attribute;
        unsigned offset;
        unsigned components;
    } layout[] = {{video::EVA_POSITION, 0, 3},
                  {video::EVA_TEXCOORD0, 12, 2},
                  {video::EVA_NORMAL, 20, 3},
                  {video::EVA_COLOR0, 32, 4}};
    const video::IBuffer* buffer = nullptr;
    for (const auto& row : layout) {
        SCOPED_TRACE(row.attribute);
        const video::SVertexStream* stream = streams->getStream(row.attribute);
        // The lookup is compared with end() before anything is read through it, since end() points
        // at no stream.
        ASSERT_NE(stream, streams->end());
        EXPECT_EQ(stream->Offset, row.offset);
        EXPECT_EQ(stream->Stride, 36u);
        EXPECT_EQ(stream->ComponentCount, row.components);
        ASSERT_TRUE(stream->Buffer);
        // The first attribute has nothing to compare with. Each later one is compared with the one
        // before it, so together they show that all four share a single buffer.
        if (buffer) {
            EXPECT_EQ(stream->Buffer.get(), buffer);
        }
        buffer = stream->Buffer.get();
    }
    // The node's own vertices, never copied.
    EXPECT_EQ(buffer->getSize(), 144u);
    EXPECT_EQ(buffer->getUsage(), video::EBU_CLIENT);
    EXPECT_EQ(buffer->getData(), static_cast<const void*>(node->getVertices()));
    // The second coordinate is 1 on the bottom corners 0 and 2 and 0 on the top corners 1 and 3.
    // The first is 1 for vertices 0 and 1 and 0 for 2 and 3.
    const float texCoords[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(node->getVertices()[i].TCoords[0], texCoords[i][0]) << i;
        EXPECT_EQ(node->getVertices()[i].TCoords[1], texCoords[i][1]) << i;
        // Nothing has been rendered yet, so the corners still hold the zeros they start with.
        EXPECT_EQ(node->getVertices()[i].Pos, V3(0, 0, 0)) << i;
    }
}

TEST_F(BillboardSceneNode, ColorFormsSetTheirCorners)
{
    // The half alpha makes sure that the fourth colour byte is carried over too, which an opaque
    // colour would not show if it were forced to 255.
    const SColor green(0, 255, 0, 128);
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything. That is
        // why they build the green again and do not use the local constant.
        void (*apply)(CBillboardSceneNode&);
        SColor corners[4];
    } cases[] = {
        {"constructed", [](CBillboardSceneNode&) {}, {BLUE, RED, BLUE, RED}},
        {"one colour",
         [](CBillboardSceneNode& n) { n.setColor(SColor(0, 255, 0, 128)); },
         {green, green, green, green}},
        {"top and bottom",
         [](CBillboardSceneNode& n) { n.setColor(WHITE, SColor(0, 255, 0, 128)); },
         {green, WHITE, green, WHITE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBillboardSceneNode* node = addBillboard({0, 0, 0}, {1, 1});
        c.apply(*node);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(node->getVertices()[i].Color, c.corners[i]) << i;
        SColor top, bottom;
        node->getColor(top, bottom);
        // One corner of each edge stands for the edge: vertex 1 for the top and vertex 0 for the
        // bottom.
        EXPECT_EQ(top, c.corners[1]);
        EXPECT_EQ(bottom, c.corners[0]);
    }
}

TEST_F(BillboardSceneNode, ZeroSidesBecomeOneAndTheBoxIsACubeOfASixthOfTheirSum)
{
    // Only a side of exactly zero is replaced. Each half extent is the stored sum divided by six:
    // 3 x 0 is stored as 3 x 1 and gives 4/6. A negative side is kept, so -3 x 1 gives -2/6 and a
    // box whose maximum lies below its minimum.
    const struct {
        Size given;
        Size stored;
        float half;
    } cases[] = {
        {{0, 0}, {1, 1}, 1.0f / 3}, {{3, 0}, {3, 1}, 4.0f / 6},    {{0, 5}, {1, 5}, 1},
        {{2, 4}, {2, 4}, 1},        {{-3, 1}, {-3, 1}, -1.0f / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.Width << " x " << c.given.Height);
        // Through the constructor and through setSize alike.
        CBillboardSceneNode* made = addBillboard({0, 0, 0}, c.given);
        // Starts at 9 x 9, whose half extent would be 3, a value no row expects, so a box that
        // setSize fails to recompute is noticed.
        CBillboardSceneNode* resized = addBillboard({0, 0, 0}, {9, 9});
        resized->setSize(c.given);
        for (const CBillboardSceneNode* node : {made, resized}) {
            EXPECT_EQ(node->getSize(), c.stored);
            const core::aabbox3d<float>& box = node->getBoundingBox();
            EXPECT_FLOAT_EQ(box.MaxEdge.X, c.half);
            EXPECT_FLOAT_EQ(box.MaxEdge.Y, c.half);
            EXPECT_FLOAT_EQ(box.MaxEdge.Z, c.half);
            EXPECT_FLOAT_EQ(box.MinEdge.X, -c.half);
            EXPECT_FLOAT_EQ(box.MinEdge.Y, -c.half);
            EXPECT_FLOAT_EQ(box.MinEdge.Z, -c.half);
        }
    }
}

TEST_F(BillboardSceneNode, DrawsOneStripInThePassOfItsMaterial)
{
    // The number in the log text is the pass the draw was made in: 4 for the material that does
    // not blend, 6 for the one that does.
    const struct {
        const char* name;
        bool blends;
        const char* draw;
    } cases[] = {
        {"opaque", false, "4 opaque"},
        {"glass", true, "6 glass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The nodes of the previous case would draw again, so the scene is emptied first. Then all
        // four logs are emptied, so that entry 0 below belongs to this case.
        manager->clear();
        driver.draws.clear();
        driver.Primitives.clear();
        driver.Worlds.clear();
        driver.Streams.clear();
        addCamera({0, 0, -10}, {0, 0, 0});
        CBillboardSceneNode* node = addBillboard({1, 2, 3}, {2, 1});
        node->setScale(V3(4, 4, 4));
        const intrusive_ptr<video::CMaterial> material = driver.makeMaterial(c.name, c.blends);
        node->setMaterial(material);
        EXPECT_EQ(node->getMaterialCount(), 1u);
        EXPECT_EQ(node->getMaterial(0), material);
        // There is one material, and the index is not used to refuse a request: 9 is past the
        // count and still gets it.
        EXPECT_EQ(node->getMaterial(9), material);
        manager->update(0, false);
        manager->drawAll();
        // Fatal on a mismatch, since the checks below read entry 0 of the other logs, which is
        // there only if a draw was made.
        ASSERT_EQ(driver.draws, (testsupport::scene::CallLog{c.draw}));
        const video::CPrimitiveStream& strip = driver.Primitives.at(0);
        EXPECT_FALSE(strip.isIndexed());
        EXPECT_EQ(strip.IndexType, video::EIT_NONE);
        EXPECT_EQ(strip.PrimitiveType, video::EPT_TRIANGLE_STRIP);
        EXPECT_EQ(strip.VertexStart, 0u);
        // The end is one past the last vertex, so the range 0 to 4 covers vertices 0 to 3. The
        // count is 4 even without indices, and a strip of four vertices makes two triangles.
        EXPECT_EQ(strip.VertexEnd, 4u);
        EXPECT_EQ(strip.IndexCount, 4u);
        EXPECT_EQ(driver.Streams.at(0), node->getVertexStreams());
        // The corners are world positions already: the node's scale is not applied twice.
        EXPECT_TRUE(driver.Worlds.at(0).isIdentity());
        // The node's place plus half of each side: 1 + 1 = 2 and 2 + 0.5 = 2.5, with z unchanged
        // because the camera looks along z. Corners enlarged by the scale of 4 would put this one
        // at (5, 4, 3).
        expectNear(node->getVertices()[3].Pos, V3(2, 2.5f, 3), "top left");
    }
}

TEST_F(BillboardSceneNode, WithoutACameraItNeitherTurnsNorDraws)
{
    // Placed away from the origin, so corners that are still zero at the end can only mean that
    // they were never turned.
    CBillboardSceneNode* node = addBillboard({1, 2, 3}, {2, 1});
    node->setMaterial(driver.makeMaterial("opaque", false));
    manager->update(0, false);
    manager->drawAll();
    // Non-null data asks for a draw, where null only turns the corners. The direct call also
    // covers the case that drawAll does not reach the node. The value 1 is no readable address, so
    // render must not look behind it.
    node->render(reinterpret_cast<void*>(1));
    EXPECT_TRUE(driver.draws.empty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(node->getVertices()[i].Pos, V3(0, 0, 0)) << i;
        EXPECT_EQ(node->getVertices()[i].Normal, V3(0, 0, 0)) << i;
    }
}

TEST_F(BillboardSceneNode, MadeWithoutADriverItTurnsButNeverDraws)
{
    addCamera({0, 0, -10}, {0, 0, 0});
    // Built here and not with addBillboard, which passes the fixture's driver.
    auto* node = new CBillboardSceneNode(nullptr, 1, {0, 0, 0}, {2, 1}, RED, BLUE);
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    // With a material in place, the lack of a driver is the one reason left for drawing nothing.
    node->setMaterial(driver.makeMaterial("opaque", false));
    manager->update(0, false);
    manager->drawAll();
    EXPECT_TRUE(driver.draws.empty());
    // Half of 2 x 1 around the origin. The corners moved from zero, so drawAll did reach the node
    // and only the draw was left out.
    expectNear(node->getVertices()[3].Pos, V3(1, 0.5f, 0), "top left");
}

TEST_F(BillboardSceneNode, AttributesCarrySizeAndShadesIntoVerticesOneAndZero)
{
    CBillboardSceneNode* node = addBillboard({1, 2, 3}, {2, 5}, RED, BLUE);
    auto out = adopt(new io::CAttributes());
    node->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getFloat("Width"), 2.0f);
    EXPECT_EQ(out->getFloat("Height"), 5.0f);
    EXPECT_EQ(out->getColor("Shade_Top"), RED);
    EXPECT_EQ(out->getColor("Shade_Down"), BLUE);
    // After the base attributes.
    EXPECT_LT(out->findAttribute("Id"), out->findAttribute("Width"));
    EXPECT_EQ(out->findAttribute("Shade_Down"), out->getAttributeCount() - 1);

    const SColor green(0, 255, 0, 255), grey(90, 90, 90, 255);
    auto in = adopt(new io::CAttributes());
    // The rule for zero sides holds on loading too: a width of 0 is stored as 1, and the box is
    // computed again from the stored sides, (1 + 3) / 6 = 4/6.
    in->addFloat("Width", 0);
    in->addFloat("Height", 3);
    in->addColor("Shade_Top", green);
    in->addColor("Shade_Down", grey);
    node->deserializeAttributes(in.get(), nullptr);
    EXPECT_EQ(node->getSize(), Size(1, 3));
    EXPECT_FLOAT_EQ(node->getBoundingBox().MaxEdge.X, 4.0f / 6);
    EXPECT_EQ(node->getVertices()[1].Color, green);
    EXPECT_EQ(node->getVertices()[0].Color, grey);
    // The other two corners keep the colours they had.
    EXPECT_EQ(node->getVertices()[3].Color, RED);
    EXPECT_EQ(node->getVertices()[2].Color, BLUE);
}

TEST_F(BillboardSceneNode, CloneIsWhiteAndSharesTheMaterial)
{
    addCamera({0, 0, -10}, {0, 0, 0});
    CBillboardSceneNode* node = addBillboard({1, 2, 3}, {4, 6}, RED, BLUE);
    node->setName("sign");
    node->setMaterial(driver.makeMaterial("opaque", false));
    // The copy comes back with a reference that belongs to the caller, given up by the drop at the
    // end of the test.
    auto* copy = static_cast<CBillboardSceneNode*>(node->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), ESNT_BILLBOARD);
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_STREQ(copy->getName(), "sign");
    EXPECT_EQ(copy->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(copy->getSize(), Size(4, 6));
    EXPECT_EQ(copy->getMaterial(0), node->getMaterial(0));
    // Each node's streams point into its own vertices. With shared streams the two billboards
    // would overwrite each other's corners.
    EXPECT_NE(copy->getVertexStreams(), node->getVertexStreams());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy->getVertices()[i].Color, WHITE) << i;
    copy->drop();
}

TEST_F(BillboardSceneNode, TheFactoryMakesAWhiteUnitBillboard)
{
    // The type name is spelled with a capital B inside, the same as in the scene text further
    // down.
    ISceneNode* made = manager->addSceneNode("billBoard");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getType(), ESNT_BILLBOARD);
    auto* node = static_cast<CBillboardSceneNode*>(made);
    EXPECT_EQ(node->getSize(), Size(1, 1));
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0, 1));
    SColor top, bottom;
    node->getColor(top, bottom);
    EXPECT_EQ(top, WHITE);
    EXPECT_EQ(bottom, WHITE);
    EXPECT_EQ(node->getMaterial(0), nullptr);
    // The streams are ready from construction on and do not wait for a first render.
    EXPECT_TRUE(node->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer);
}

TEST_F(BillboardSceneNode, SavedSceneLoadsBackEqual)
{
    // Both sides are exact in binary, so the values read back from the text can be compared
    // without a tolerance.
    CBillboardSceneNode* node = addBillboard({1, 2, 3}, {2.5f, 0.75f}, RED, BLUE);
    node->setName("sign");
    const testsupport::TempDir dir;
    const std::string path = dir.file("scene.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);
    // A second manager, so the node found by name must come from the file and cannot be the one
    // that was saved.
    const intrusive_ptr<CSceneManager> loaded =
        adopt(new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    ISceneNode* found = loaded->getSceneNodeFromName("sign");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->getType(), ESNT_BILLBOARD);
    auto* copy = static_cast<CBillboardSceneNode*>(found);
    EXPECT_EQ(copy->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(copy->getSize(), Size(2.5f, 0.75f));
    SColor top, bottom;
    // Loading writes the shades into vertices 1 and 0, and getColor has to answer from that pair
    // for the comparison to hold.
    copy->getColor(top, bottom);
    EXPECT_EQ(top, RED);
    EXPECT_EQ(bottom, BLUE);
}

TEST_F(BillboardSceneNode, HostileSceneAttributesLoadAndDrawWithoutHarm)
{
    // The rows cover values that are not finite, zero and negative sides, and two sides of 3e38
    // whose sum overflows a float. They also cover text that is no colour, a width given as a
    // string, and an integer too large for 32 bits.
    const std::string billboards[] = {
        "<float name=\"Width\" value=\"nan\"/><float name=\"Height\" value=\"inf\"/>",
        "<float name=\"Width\" value=\"-inf\"/><float name=\"Height\" value=\"-1e38\"/>",
        "<float name=\"Width\" value=\"0\"/><float name=\"Height\" value=\"-4\"/>",
        "<float name=\"Width\" value=\"3e38\"/><float name=\"Height\" value=\"3e38\"/>",
        "<vector3d name=\"Position\" value=\"nan, inf, -inf\"/>",
        "<color name=\"Shade_Top\" value=\"zz\"/><string name=\"Width\" value=\"wide\"/>",
        "<int name=\"Height\" value=\"99999999999\"/><color name=\"Shade_Down\" value=\"\"/>",
    };
    for (const std::string& attributes : billboards) {
        SCOPED_TRACE(attributes);
        const intrusive_ptr<CSceneManager> scene =
            adopt(new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
        // The scene brings its own camera ahead of the billboard, because without one the odd
        // sizes and positions would never be worked into corners.
        const std::string text =
            "<talvek_scene><node type=\"camera\"><attributes>"
            "<vector3d name=\"Position\" value=\"0, 0, 5\"/></attributes></node>"
            "<node type=\"billBoard\"><attributes>" +
            attributes + "</attributes></node></talvek_scene>";
        // Bad values must not make the load fail, and the billboard must still be created.
        EXPECT_TRUE(scenexml::load(*scene, scenexml::wide(text)));
        ASSERT_NE(scene->getSceneNodeFromType(ESNT_BILLBOARD), nullptr);
        // No result is compared after this: the test is that both calls return for each row.
        scene->update(1, false);
        scene->drawAll();
    }
}

}  // namespace
