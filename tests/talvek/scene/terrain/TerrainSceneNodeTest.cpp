// The terrain node against ImageMagick height maps and a numpy model of its grid: counts and
// thresholds, heights, smoothing, normals, texture coordinates and transformations, height
// queries, patch levels for camera moves, border stitching between patches of every pair of
// levels, the patch setters, attributes, clones and bad height maps.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../BuiltInNodeTestSupport.h"
#include "talvek/core/vector2d.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CDefaultSceneNodeFactory.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CTerrainSceneNode.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using core::vector3d;
using scene::CTerrainSceneNode;
using testsupport::adopt;
using V3 = vector3d<float>;

// Position, texture coordinates 0 and 1, normal, colour.
constexpr unsigned kMask = 0x60007;
// The one vertex colour given to every map load in these tests. No test reads the colour back.
const video::SColor kWhite(255, 255, 255, 255);

// One vertex attribute of a buffer, read through a client mapping.
template <class T> std::vector<T> attributeOf(const scene::CMeshBuffer& buffer, unsigned attribute)
{
    // Copies the attribute out vertex by vertex, so the result stays valid after the node changes
    // and has to be fetched again to see a change. An attribute the buffer lacks, or one without
    // storage, gives an empty vector, so callers that index the result rely on the stream being
    // there.
    const video::CVertexStreams& streams = *buffer.getVertexStreams();
    const video::SVertexStream* stream = streams.getStream(attribute);
    std::vector<T> values;
    if (stream == streams.end() || !stream->Buffer)
        return values;
    // The mapping is read-only and lasts until the function returns, so no mapping is left open
    // while a test goes on to change the node.
    const video::SVertexStream::SMapBuffer<const T> map(*stream, video::EBRMA_CLIENT);
    for (unsigned i = 0; i < streams.getVertexCount(); ++i)
        values.push_back(map[i]);
    return values;
}

// Adds height maps, terrain nodes and a movable camera to the base fixture, which supplies the
// device, scene manager, driver and log used below. The usual order in a test is png(), terrain(),
// load(), then camera() and a drawAll().
class TerrainTest : public nodetest::NodeTest {
protected:
    // A PNG made by ImageMagick from `source` (e.g. "gradient:", "xc:gray50").
    std::string png(const std::string& name, const std::string& size, const std::string& source)
    {
        // `source` goes into the command unquoted, so it may carry further options, as
        // "gradient:white-black -rotate 30" does, while the path is quoted. The same name
        // overwrites the earlier picture. A failed convert is only recorded, because a function
        // that returns a value cannot use ASSERT; the load that follows then fails too.
        const std::string path = dir.file(name);
        EXPECT_EQ(testsupport::runCommand("convert -size " + size + " " + source +
                                          " -depth 8 PNG24:" + testsupport::shellQuote(path)),
                  0);
        return path;
    }

    // Makes an empty node with ID 3 under the root. The returned pointer keeps it alive beside the
    // tree's own reference, so a test can still use the node after remove(). `maxLOD` is a request
    // that loading may lower to suit the patch size.
    intrusive_ptr<CTerrainSceneNode> terrain(unsigned mask = kMask, int maxLOD = 4,
                                             scene::E_TERRAIN_PATCH_SIZE patch = scene::ETPS_17,
                                             V3 position = V3(0, 0, 0),
                                             core::quaternion rotation = {0, 0, 0, 1},
                                             V3 scale = V3(1, 1, 1))
    {
        const intrusive_ptr<CTerrainSceneNode> node = adopt(new CTerrainSceneNode(
            device.getFileSystem(), 3, mask, maxLOD, patch, position, rotation, scale));
        manager->getRootSceneNode()->addChild(node.get());
        return node;
    }

    bool load(CTerrainSceneNode& node, const std::string& path, int smooth = 0)
    {
        // A file that cannot be opened leaves a null reader, which is passed on as it is: the node
        // has to refuse it. Only a reader that was opened is released here.
        io::IReadFile* file = device.getFileSystem()->createAndOpenFile(path.c_str());
        const bool loaded = node.loadHeightMap(file, kWhite, smooth);
        if (file)
            file->drop();
        return loaded;
    }

    scene::CCameraSceneNode* camera(V3 position, V3 target)
    {
        // One camera serves the whole test: the first call creates and activates it, later calls
        // only move it. That matters where a test measures the change between two frames of the
        // same camera.
        if (!m_camera) {
            m_camera = new scene::CCameraSceneNode(-1, position, target, false);
            // First in the tree: its frustum is up to date before the terrain registers.
            manager->getRootSceneNode()->addChild(m_camera);
            // The tree now holds the reference, so m_camera is a plain pointer that is valid for
            // as long as the camera stays under the root.
            m_camera->drop();
            manager->setActiveCamera(m_camera);
        }
        m_camera->setPosition(position);
        m_camera->setTarget(target);
        // Brings the absolute position up to date at once instead of leaving it to the next frame.
        // The camera is returned so that callers can chain setFOV().
        m_camera->updateAbsolutePosition(false);
        return m_camera;
    }

    std::vector<int> levels(const CTerrainSceneNode& node) const
    {
        // A copy of the levels, row after row: on a map of 4x4 patches, patch (pr, pc) is entry pr
        // * 4 + pc. Level 0 is the finest and -1 marks a patch that is not drawn.
        std::vector<int> out;
        node.getCurrentLODOfPatches(out);
        return out;
    }

    // Holds the pictures of one test; the nodes read them back by path, also when cloned or
    // deserialized.
    testsupport::TempDir dir;
    // Null until the first camera() call, so a test that never calls it runs without an active
    // camera.
    scene::CCameraSceneNode* m_camera = nullptr;
};

// Only whole patches count: (size - 1) / (patch - 1), rounded down. Size 129 with patch 17 gives
// 128 / 16 = 8 patches a side, and 8 * 8 * 16 * 16 * 6 = 98304 indices at full detail.
TEST_F(TerrainTest, GridCountsIndexWidthAndThresholdsFollowTheMapAndPatchSize)
{
    // `maxLOD` is the value asked for and `maxLODAfter` the one left after loading, at most the
    // number of times the patch's quad count can be halved: 16 quads allow 4, 8 allow 3, 64 allow
    // 6.
    struct Case {
        int size;
        scene::E_TERRAIN_PATCH_SIZE patch;
        int maxLOD;
        int patchCount;
        int maxLODAfter;
        unsigned indexCount;
        video::E_INDEX_TYPE indexType;
    };
    // The rows cover the edges of the rules. 257 * 257 = 66049 vertices no longer fit 16-bit
    // indices; patch 129 is larger than map 65, so there are no patches; size 20 holds one patch
    // of 17, leaving the last three rows and columns as vertices that no triangle uses; and a
    // request of 2 levels is below the cap, so it stays.
    const Case cases[] = {
        {129, scene::ETPS_17, 17, 8, 4, 98304, video::EIT_16BIT},
        {257, scene::ETPS_17, 4, 16, 4, 16 * 16 * 256 * 6, video::EIT_32BIT},
        {33, scene::ETPS_9, 5, 4, 3, 16 * 64 * 6, video::EIT_16BIT},
        {65, scene::ETPS_65, 9, 1, 6, 64 * 64 * 6, video::EIT_16BIT},
        {65, scene::ETPS_129, 9, 0, 7, 0, video::EIT_16BIT},
        {20, scene::ETPS_17, 2, 1, 2, 256 * 6, video::EIT_16BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " patch " + std::to_string(c.patch));
        const std::string side = std::to_string(c.size);
        const std::string path = png("map" + side + ".png", side + "x" + side, "gradient:");
        const intrusive_ptr<CTerrainSceneNode> node = terrain(kMask, c.maxLOD, c.patch);
        // Creating the node may log as well; clearing here ties the message checked below to this
        // load.
        log.clear();
        ASSERT_TRUE(load(*node, path));
        EXPECT_TRUE(log.containsFragment("Generated terrain data (" + side + "x" + side + ") in "));
        const CTerrainSceneNode::STerrainData& data = node->getTerrainData();
        EXPECT_EQ(data.Size, c.size);
        EXPECT_EQ(data.PatchCount, c.patchCount);
        // PatchSize counts vertices along a side, CalcPatchSize the quads between them, hence one
        // less.
        EXPECT_EQ(data.CalcPatchSize, c.patch - 1);
        EXPECT_EQ(data.MaxLOD, c.maxLODAfter);
        const intrusive_ptr<scene::CMeshBuffer> render = node->getRenderBuffer();
        EXPECT_EQ(render->getVertexStreams()->getVertexCount(), unsigned(c.size * c.size));
        EXPECT_EQ(node->getMesh()->getMeshBuffer(0)->getVertexStreams()->getVertexCount(),
                  unsigned(c.size * c.size));
        // No frame has been drawn yet, so this is the count for all patches at level 0, the most
        // the buffer has to hold.
        EXPECT_EQ(render->getPrimitiveStream().IndexCount, c.indexCount);
        EXPECT_EQ(render->getPrimitiveStream().IndexType, c.indexType);
        EXPECT_EQ(render->getPrimitiveStream().VertexEnd, unsigned(c.size * c.size));
        ASSERT_EQ(data.LODDistanceThreshold.size(), std::size_t(c.maxLODAfter));
        // Thresholds are squared distances in units of the patch size; the factors are the squares
        // of 1, 2, 4, 5, 7, 8 and 10. Patch 17 at scale 1 gives 289, 1156, 4624 and 7225.
        const int factors[] = {1, 4, 16, 25, 49, 64, 100};
        for (int i = 0; i < c.maxLODAfter; ++i)
            EXPECT_DOUBLE_EQ(data.LODDistanceThreshold[i], double(factors[i] * c.patch * c.patch));
        EXPECT_EQ(levels(*node), std::vector<int>(std::size_t(c.patchCount * c.patchCount), 0));
        // Takes the node out of the tree so that the next case starts with its own terrain alone.
        node->remove();
    }
}

// Runs the Python model on the same picture with the same parameters and compares its output value
// by value, so the grid rules are written down twice, independently. A deliberate change to the
// terrain's arithmetic needs the same change in the model.
TEST_F(TerrainTest, GridMatchesTheModelForHeightsSmoothingNormalsTextureScalesAndTransforms)
{
    // `res1` and `res2` are the two texture scales; 1 and 1 means that scaleTexture() is not
    // called.
    struct Case {
        const char* name;
        const char* size;
        const char* source;
        scene::E_TERRAIN_PATCH_SIZE patch;
        int smooth;
        V3 scale, position;
        core::quaternion rotation;
        float res1, res2;
    };
    // Quaternions in x, y, z, w order: no rotation, 45 degrees about y (0.3826834 is the sine of
    // 22.5 degrees), and 30 degrees about x (0.2588190 is the sine of 15).
    const core::quaternion still(0, 0, 0, 1);
    const core::quaternion turned(0, 0.3826834f, 0, 0.9238795f);
    const core::quaternion tilted(0.2588190f, 0, 0, 0.9659258f);
    const Case cases[] = {
        {"grey", "33x33", "gradient:", scene::ETPS_17, 0, {1, 1, 1}, {0, 0, 0}, still, 1, 1},
        {"colour",
         "33x33",
         "gradient:red-blue",
         scene::ETPS_9,
         0,
         {1, 1, 1},
         {0, 0, 0},
         still,
         1,
         1},
        {"flat", "17x17", "xc:gray50", scene::ETPS_17, 0, {1, 1, 1}, {0, 0, 0}, still, 1, 1},
        {"plasma-smoothed",
         "33x33",
         "plasma:fractal -seed 7",
         scene::ETPS_17,
         3,
         {1, 1, 1},
         {0, 0, 0},
         still,
         1,
         1},
        {"scaled-moved",
         "33x33",
         "radial-gradient:",
         scene::ETPS_17,
         1,
         {2, 0.25f, 0.5f},
         {-10, 5, 3},
         still,
         4,
         0},
        {"turned",
         "33x33",
         "gradient:white-black -rotate 30",
         scene::ETPS_17,
         0,
         {1, 0.5f, 2},
         {3, 4, 5},
         turned,
         2,
         3},
        {"tilted",
         "33x33",
         "radial-gradient:",
         scene::ETPS_9,
         2,
         {0.5f, 1, 0.5f},
         {0, -2, 0},
         tilted,
         1,
         0.5f},
        {"short-map", "17x9", "xc:white", scene::ETPS_17, 0, {1, 1, 1}, {0, 0, 0}, still, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = png(std::string(c.name) + ".png", c.size, c.source);
        const intrusive_ptr<CTerrainSceneNode> node =
            terrain(kMask, 4, c.patch, c.position, c.rotation, c.scale);
        ASSERT_TRUE(load(*node, path, c.smooth));
        // Skipped for scales of 1, so those cases check the texture coordinates exactly as loading
        // leaves them.
        if (c.res1 != 1 || c.res2 != 1)
            node->scaleTexture(c.res1, c.res2);

        std::ostringstream command;
        // The model takes its arguments by position: picture, patch size, smoothing passes, then
        // scale, position, rotation and texture scales, and after these the x z pairs of the
        // queries. The order here has to stay in step with the script.
        command << testsupport::kPython << ' '
                << testsupport::shellQuote(testsupport::testSourceDir() +
                                           "/talvek/scene/terrain/terrain_model.py")
                << ' ' << testsupport::shellQuote(path) << ' ' << int(c.patch) << ' ' << c.smooth;
        for (float v : {c.scale.X, c.scale.Y, c.scale.Z, c.position.X, c.position.Y, c.position.Z,
                        c.rotation.X, c.rotation.Y, c.rotation.Z, c.rotation.W, c.res1, c.res2})
            command << ' ' << v;
        std::vector<std::pair<float, float>> queries;
        // The range runs past a 33x33 map on both sides, so the answers mix real heights with the
        // value for "outside", and the uneven steps land mostly between vertices.
        for (float x = -6; x <= 40; x += 2.3f)
            for (float z = -6; z <= 40; z += 3.1f)
                queries.emplace_back(x, z);
        // Points exactly on the far edge have no next row or column to interpolate with, and the
        // sweep above would not reliably hit them.
        queries.emplace_back(32.0f, 10.5f);  // the last row
        queries.emplace_back(7.25f, 32.0f);  // the last column
        for (const auto& q : queries)
            command << ' ' << q.first << ' ' << q.second;
        std::istringstream model(testsupport::commandOutput(command.str()));

        const intrusive_ptr<scene::CMeshBuffer> render = node->getRenderBuffer();
        const auto positions = attributeOf<V3>(*render, video::EVA_POSITION);
        const auto normals = attributeOf<V3>(*render, video::EVA_NORMAL);
        const auto uv0 = attributeOf<core::vector2d<float>>(*render, video::EVA_TEXCOORD0);
        const auto uv1 = attributeOf<core::vector2d<float>>(*render, video::EVA_TEXCOORD1);
        // Taken from the node and not from the case, since the picture need not be 33 wide:
        // rotating it by 30 degrees enlarges it, and "short-map" is not square.
        const int size = node->getTerrainData().Size;
        ASSERT_EQ(positions.size(), std::size_t(size * size));
        std::string tag;
        int vertices = 0, inside = 0;
        std::size_t query = 0;
        // The model writes one record per vertex, tagged "v", and one per height query under
        // another tag. Reading ends quietly at the end of the output, so the counts after the loop
        // are what catches a model that failed or stopped early.
        while (model >> tag) {
            if (tag == "v") {
                int r, col;
                float p[3], n[3], t[4];
                model >> r >> col >> p[0] >> p[1] >> p[2] >> n[0] >> n[1] >> n[2] >> t[0] >> t[1] >>
                    t[2] >> t[3];
                // Vertices are stored row by row, and x grows with the row, z with the column.
                const std::size_t i = std::size_t(r * size + col);
                // The tolerance grows with the coordinates, as float error does: a vertex at (32,
                // 255, 32) may differ by 2e-4 * 320 = 0.064.
                const float tol = 2e-4f * (1 + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
                EXPECT_NEAR(positions[i].X, p[0], tol) << r << "," << col;
                EXPECT_NEAR(positions[i].Y, p[1], tol) << r << "," << col;
                EXPECT_NEAR(positions[i].Z, p[2], tol) << r << "," << col;
                EXPECT_NEAR(normals[i].X, n[0], 1e-4f) << r << "," << col;
                EXPECT_NEAR(normals[i].Y, n[1], 1e-4f) << r << "," << col;
                EXPECT_NEAR(normals[i].Z, n[2], 1e-4f) << r << "," << col;
                EXPECT_NEAR(uv0[i].X, t[0], 1e-4f) << r << "," << col;
                EXPECT_NEAR(uv0[i].Y, t[1], 1e-4f) << r << "," << col;
                EXPECT_NEAR(uv1[i].X, t[2], 1e-4f) << r << "," << col;
                EXPECT_NEAR(uv1[i].Y, t[3], 1e-4f) << r << "," << col;
                ++vertices;
            } else {
                float x, z, h;
                model >> x >> z >> h;
                // Answers come in the order the queries were sent. This stops an extra record from
                // reading past the end of the list.
                ASSERT_LT(query, queries.size());
                EXPECT_NEAR(node->getHeight(queries[query].first, queries[query].second), h,
                            1e-3f * (1 + std::fabs(h)))
                    << x << "," << z;
                // The answer outside the map is -999999.9, which lies below this limit, so only
                // queries that hit the terrain are counted.
                inside += h > -999999.0f;
                ++query;
            }
        }
        EXPECT_EQ(vertices, size * size);
        EXPECT_EQ(query, queries.size());
        // Without this the height comparison could pass on "outside" answers alone.
        EXPECT_GT(inside, 10);
        node->remove();
    }
}

// Covers border and corner vertices too, which have fewer neighbours to take a normal from; they
// must still come out as exactly one unit up.
TEST_F(TerrainTest, FlatMapIsLitFromAboveEverywhere)
{
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    ASSERT_TRUE(load(*node, png("flat.png", "17x17", "xc:gray40")));
    for (const V3& n : attributeOf<V3>(*node->getRenderBuffer(), video::EVA_NORMAL)) {
        EXPECT_FLOAT_EQ(n.X, 0);
        EXPECT_FLOAT_EQ(n.Y, 1);
        EXPECT_FLOAT_EQ(n.Z, 0);
    }
}

TEST_F(TerrainTest, RotationTurnsTheRenderBufferAboutThePivot)
{
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    ASSERT_TRUE(load(*node, png("flat.png", "17x17", "xc:black")));
    // Half a turn about y around the default pivot, the centre (8, 0, 8), swaps the corners.
    node->setRotation(core::quaternion(0, 1, 0, 0));
    // Vertex 0 starts at (0, 0, 0). Half a turn about (8, 0, 8) takes it to 8 - (0 - 8) = 16 on
    // both axes.
    auto positions = attributeOf<V3>(*node->getRenderBuffer(), video::EVA_POSITION);
    EXPECT_NEAR(positions[0].X, 16, 1e-5f);
    EXPECT_NEAR(positions[0].Z, 16, 1e-5f);
    // A pivot of its own holds from the next transformation change on.
    node->setRotationPivot(V3(0, 0, 0));
    // The buffer is read again to show that setting the pivot alone moves nothing: vertex 0 is
    // still at 16.
    positions = attributeOf<V3>(*node->getRenderBuffer(), video::EVA_POSITION);
    EXPECT_NEAR(positions[0].X, 16, 1e-5f);
    // The position is added before the turn, not after it. With the pivot at the origin, vertex 0
    // moves to (1, 2, 3) and turns to (-1, 2, -3); the far corner (16, 0, 16) moves to (17, 2, 19)
    // and turns to (-17, 2, -19).
    node->setPosition(V3(1, 2, 3));
    positions = attributeOf<V3>(*node->getRenderBuffer(), video::EVA_POSITION);
    EXPECT_NEAR(positions[0].X, -1, 1e-5f);
    EXPECT_NEAR(positions[0].Y, 2, 1e-5f);
    EXPECT_NEAR(positions[16 * 17 + 16].X, -17, 1e-5f);
    EXPECT_NEAR(positions[16 * 17 + 16].Z, -19, 1e-5f);
    EXPECT_EQ(node->getPosition(), V3(1, 2, 3));
    // The scene-node transformation is not the terrain's.
    EXPECT_EQ(node->ISceneNode::getPosition(), V3(0, 0, 0));
}

// 65x65, patch 17: 4x4 patches with centres (8 + 16 pr, 0, 8 + 16 pc) on a flat black map.
class TerrainLevels : public TerrainTest {
protected:
    void SetUp() override
    {
        // The defaults of terrain() give patch size 17 and four levels, 0 to 3, with scale 1 and
        // no offset; the expected values in the tests below rest on this.
        node = terrain();
        ASSERT_TRUE(load(*node, png("flat.png", "65x65", "xc:black")));
        node->getMesh()->setMaterial(0, material("ground", false), nullptr);
    }

    void frame()
    {
        // Cleared first, so that afterwards the list holds the draws of this frame alone.
        driver.draws.clear();
        manager->drawAll();
    }

    intrusive_ptr<CTerrainSceneNode> node;
};

// A patch takes the highest level whose threshold its squared distance to the camera reaches, and
// level 0 below them all. From (8, 0, -30), patch (0, 0) is 38 away: 1444 lies between 1156 and
// 4624, so level 1. Patch (3, 2) has 48² + 70² = 7204, just under 7225, so level 2.
TEST_F(TerrainLevels, LevelsFollowTheSquaredDistanceAndTheFrustumBox)
{
    struct Case {
        V3 position, target;
        std::vector<int> levels;
    };
    // Thresholds 17², 34², 68², 85²; looking away, the frustum box misses the whole terrain.
    const Case cases[] = {
        {{8, 0, -30}, {8, 0, 100}, {1, 1, 2, 3, 1, 1, 2, 3, 1, 1, 2, 3, 1, 2, 2, 3}},
        // The box starts at the camera: the patches of columns 0 and 1 lie behind it.
        {{40, 0, 40}, {40, 0, 1000}, {-1, -1, 0, 1, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0}},
        {{8, 0, -30}, {8, 0, -100}, std::vector<int>(16, -1)},
        {{200, 0, 32}, {0, 0, 32}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    // Each row places the camera at least 10 units from the row before on some axis, enough for
    // the levels to be worked out again without touching the node.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        camera(c.position, c.target);
        frame();
        EXPECT_EQ(levels(*node), c.levels);
    }
}

// Whether a frame recomputed the levels cannot be read directly, so the test plants a level that
// the camera could not produce and looks whether the frame replaced it.
TEST_F(TerrainLevels, SmallCameraChangesKeepTheLevelsLargeOnesRecompute)
{
    struct Case {
        const char* name;
        V3 position, target;
        float fov;
        bool recomputed;
    };
    // Position and target are 130 apart. The rows that move the camera shift both by the same
    // amount, so the view direction stays and only the distance moved can trigger a pass.
    const V3 at(8, 0, -30), ahead(8, 0, 100);
    const float fov = 1.2566371f;
    const Case cases[] = {
        {"still", at, ahead, fov, false},
        {"moved 9.9 on x", at + V3(9.9f, 0, 0), ahead + V3(9.9f, 0, 0), fov, false},
        {"moved 10 on x", at + V3(10, 0, 0), ahead + V3(10, 0, 0), fov, true},
        {"moved 10 on y", at + V3(0, 10, 0), ahead + V3(0, 10, 0), fov, true},
        {"moved 10 on z", at + V3(0, 0, 10), ahead + V3(0, 0, 10), fov, true},
        // 130 ahead: 2.27 sideways turns by 1 degree less a little, 2.3 by more.
        {"turned below a degree", at, ahead + V3(2.2f, 0, 0), fov, false},
        {"turned a degree", at, ahead + V3(2.3f, 0, 0), fov, true},
        {"pitched a degree", at, ahead + V3(0, 2.3f, 0), fov, true},
        {"fov by 0.09", at, ahead, fov + 0.09f, false},
        {"fov by 0.1", at, ahead, fov + 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same camera, and the forced frame makes that camera the one
        // the next change is measured against; otherwise the case before would set the reference.
        camera(at, ahead)->setFOV(fov);
        node->setPosition(V3(0, 0, 0));  // forces the next pass
        frame();
        // Planted after the forced pass and before the camera changes, so only the second frame
        // can overwrite it.
        node->setLODOfPatch(0, 0, 3);
        camera(c.position, c.target)->setFOV(c.fov);
        frame();
        // No camera place of the table puts patch 0 at level 3.
        if (c.recomputed) {
            EXPECT_NE(levels(*node)[0], 3);
        } else {
            EXPECT_EQ(levels(*node)[0], 3);
        }
    }
    // A transformation change forces the pass with the camera still.
    node->setLODOfPatch(0, 0, 3);
    // The scale is the one already set: the call itself forces the pass, whether or not the value
    // differs. Patch 0 then returns to level 1, from its squared distance of 1444.
    node->setScale(V3(1, 1, 1));
    frame();
    EXPECT_EQ(levels(*node)[0], 1);
}

// Builds the expected index list patch by patch through getIndicesForPatch() and compares it with
// what the frame left in the render buffer, so both ways of making indices have to agree.
TEST_F(TerrainLevels, RenderedIndicesArePatchIndicesInPatchOrderDrawnWithIdentity)
{
    camera({8, 0, -30}, {8, 0, 100});
    frame();
    // The whole terrain goes out in a single draw, not one per patch.
    ASSERT_EQ(driver.draws.size(), 1u);
    const intrusive_ptr<scene::CMeshBuffer> render = node->getRenderBuffer();
    std::vector<unsigned> expected, patch;
    for (int pr = 0; pr < 4; ++pr)
        for (int pc = 0; pc < 4; ++pc) {
            // `patch` is longer than the part in use, so only the first n entries are taken. From
            // this camera no patch is hidden, so n is never the -2 that would make the end
            // iterator invalid.
            const int n = node->getIndicesForPatch(patch, pr, pc);
            expected.insert(expected.end(), patch.begin(), patch.begin() + n);
        }
    EXPECT_EQ(node->getIndexCount(), expected.size());
    EXPECT_EQ(render->getPrimitiveStream().IndexCount, expected.size());
    // The cast fits because 65 * 65 = 4225 vertices use 16-bit indices; a map that needs 32-bit
    // ones would have to be read differently.
    const auto* data =
        static_cast<const std::uint16_t*>(render->getPrimitiveStream().IndexBuffer->getData());
    EXPECT_EQ(std::vector<unsigned>(data, data + expected.size()), expected);
}

// The vertices a patch's triangles use on one of its border lines.
std::set<unsigned> borderVertices(const std::vector<unsigned>& indices, int count, bool row,
                                  int line, int size)
{
    // A set, because neighbouring triangles share vertices and their order differs between two
    // patches; only which vertices touch the line matters.
    std::set<unsigned> out;
    for (int i = 0; i < count; ++i) {
        // Undoes row * size + column: with size 65, index 1040 is row 16, column 0. Only the first
        // `count` entries are valid.
        const int r = int(indices[i]) / size, c = int(indices[i]) % size;
        if ((row ? r : c) == line)
            out.insert(indices[i]);
    }
    return out;
}

// If two patches used different vertices along their common edge, gaps could open between them. A
// level 3 patch has 2 quads a side and so 3 vertices on an edge; a level 0 patch beside it has to
// make do with the same 3 of its 17.
TEST_F(TerrainLevels, SharedEdgesOfNeighboursAtEveryPairOfLevelsUseTheSameVertices)
{
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE(std::to_string(a) + " beside " + std::to_string(b));
            // A checkerboard of the two levels: every neighbour pair is (a, b) or (b, a).
            std::vector<int> board;
            for (int pr = 0; pr < 4; ++pr)
                for (int pc = 0; pc < 4; ++pc)
                    board.push_back((pr + pc) % 2 ? b : a);
            // The full board is set before any indices are built, since the border of a patch
            // depends on the levels of its neighbours as well as on its own.
            node->setCurrentLODOfPatches(board);
            std::vector<std::vector<unsigned>> indices(16);
            std::vector<int> counts(16);
            for (int p = 0; p < 16; ++p)
                counts[p] = node->getIndicesForPatch(indices[p], p / 4, p % 4);
            for (int pr = 0; pr < 4; ++pr) {
                for (int pc = 0; pc < 4; ++pc) {
                    const int p = pr * 4 + pc;
                    // Patch pc ends at column pc * 16 + 16, where patch pc + 1 begins: column 16
                    // for the first pair. The last column has no right neighbour.
                    if (pc < 3) {
                        EXPECT_EQ(
                            borderVertices(indices[p], counts[p], false, pc * 16 + 16, 65),
                            borderVertices(indices[p + 1], counts[p + 1], false, pc * 16 + 16, 65))
                            << "patch " << pr << "," << pc << " and its right neighbour";
                    }
                    // The same check for rows, where the neighbour below is four entries further
                    // on.
                    if (pr < 3) {
                        EXPECT_EQ(
                            borderVertices(indices[p], counts[p], true, pr * 16 + 16, 65),
                            borderVertices(indices[p + 4], counts[p + 4], true, pr * 16 + 16, 65))
                            << "patch " << pr << "," << pc << " and its bottom neighbour";
                    }
                }
            }
        }
    }
}

TEST_F(TerrainLevels, IndicesForPatchKeepTheLevelsAndRefuseBadArguments)
{
    // Row by row: patches (1, 0) and (3, 3) are hidden, and the rest mix all four levels.
    const std::vector<int> board = {0, 1, 2, 3, -1, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0, -1};
    node->setCurrentLODOfPatches(board);
    std::vector<unsigned> indices;
    // `lod` -1 asks for the patch's current level, any other value for that level in its place.
    // The result is the number of indices, -2 for a hidden patch or -1 for bad arguments.
    struct Case {
        int x, z, lod, result;
    };
    // Patch (0, 2) stands at level 2 but is asked for at 0, and the hidden patch (3, 3) still
    // gives indices when a level is named. Level 4 is refused because the levels end at 3.
    const Case cases[] = {
        {0, 0, -1, 16 * 16 * 6}, {0, 3, -1, 2 * 2 * 6}, {0, 2, 0, 16 * 16 * 6},
        {3, 3, 3, 2 * 2 * 6},    {1, 0, -1, -2},        {-1, 0, 0, -1},
        {4, 0, 0, -1},           {0, 4, 0, -1},         {0, 0, 4, -1},
        {0, 0, -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z) + " lod " +
                     std::to_string(c.lod));
        EXPECT_EQ(node->getIndicesForPatch(indices, c.x, c.z, c.lod), c.result);
        if (c.result > 0) {
            // The vector is sized for 17 * 17 * 6 = 1734 entries whatever the level, more than the
            // 1536 of the finest one, so callers have to go by the returned count and not by
            // size().
            EXPECT_EQ(indices.size(), 17u * 17u * 6u);
        }
        // A level named in the call holds for that call only and must not stay behind in the
        // patch, and refused calls change nothing either.
        EXPECT_EQ(levels(*node), board);
    }
}

TEST_F(TerrainLevels, PatchSettersStayInsideThePatchesAndDrawnLevelsClamp)
{
    node->setCurrentLODOfPatches(1);
    // Each of these three has one coordinate just outside 0 to 3. Patch (0, 4) would land on entry
    // 4, which belongs to patch (1, 0), if the columns were not checked on their own.
    node->setLODOfPatch(-1, 0, 2);
    node->setLODOfPatch(0, 4, 2);
    node->setLODOfPatch(4, 0, 2);
    // A list shorter than the patch count changes only the patches it reaches; the others keep
    // level 1. The longer list further down has its surplus ignored.
    node->setCurrentLODOfPatches(std::vector<int>{2, 2});
    std::vector<int> expected(16, 1);
    expected[0] = expected[1] = 2;
    EXPECT_EQ(levels(*node), expected);
    node->setCurrentLODOfPatches(std::vector<int>(40, 0));
    EXPECT_EQ(levels(*node), std::vector<int>(16, 0));

    // Huge levels draw at the coarsest level, negative ones not at all.
    std::vector<unsigned> indices;
    node->setLODOfPatch(1, 1, 1000000);
    node->setLODOfPatch(2, 2, -7);
    EXPECT_EQ(node->getIndicesForPatch(indices, 1, 1), 2 * 2 * 6);
    EXPECT_EQ(node->getIndicesForPatch(indices, 2, 2), -2);
}

TEST_F(TerrainTest, OverrideLODDistanceFreezesTheThresholdsEvenWhenItFails)
{
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    ASSERT_TRUE(load(*node, png("flat.png", "33x33", "xc:black")));
    // The distance is given plain and stored squared, as the levels compare squared distances: 10
    // becomes 100.
    EXPECT_TRUE(node->overrideLODDistance(1, 10.0));
    EXPECT_DOUBLE_EQ(node->getTerrainData().LODDistanceThreshold[1], 100.0);
    // A change of scale would otherwise work the thresholds out anew. Level 0 was not overridden,
    // yet it also keeps its 17 * 17 = 289, so one override freezes the whole list.
    node->setScale(V3(2, 1, 2));
    EXPECT_DOUBLE_EQ(node->getTerrainData().LODDistanceThreshold[0], 289.0);

    const intrusive_ptr<CTerrainSceneNode> other = terrain();
    ASSERT_TRUE(load(*other, png("flat.png", "33x33", "xc:black")));
    // Valid levels are 0 to 3. Both calls fail, but the scale change below shows that the
    // thresholds are frozen all the same.
    EXPECT_FALSE(other->overrideLODDistance(4, 10.0));
    EXPECT_FALSE(other->overrideLODDistance(-1, 10.0));
    other->setScale(V3(2, 1, 2));
    EXPECT_DOUBLE_EQ(other->getTerrainData().LODDistanceThreshold[0], 289.0);

    // Before any load the list is still empty: the level gets a slot of its own.
    const intrusive_ptr<CTerrainSceneNode> early = terrain();
    EXPECT_TRUE(early->overrideLODDistance(2, 3.0));
    EXPECT_DOUBLE_EQ(early->getTerrainData().LODDistanceThreshold[2], 9.0);
}

TEST_F(TerrainTest, BadHeightMapsAreRefusedAndKeepTheOldGrid)
{
    const std::string good = png("good.png", "17x17", "gradient:");
    const std::string truncated = dir.file("truncated.png");
    {
        const std::string whole = testsupport::readFile(good);
        // Half the bytes keep the start of a real PNG, so the decoder gets going and then runs out
        // of data, unlike the text file, which is no picture from its first byte.
        dir.write("truncated.png", whole.substr(0, whole.size() / 2));
    }
    struct Case {
        const char* name;
        std::string path;
    };
    // A grid needs at least two vertices each way to have a quad; the 1x4096 map is tall enough
    // but only one pixel wide.
    const Case cases[] = {
        {"1x1", png("one.png", "1x1", "xc:white")},
        {"1x4096", png("tall.png", "1x4096", "gradient:")},
        {"truncated", truncated},
        {"not an image", dir.write("text.png", "not a picture at all")},
    };
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    // A good map goes in first, so there is a grid, a size and a file name that the failed loads
    // could damage.
    ASSERT_TRUE(load(*node, good));
    const auto before = attributeOf<V3>(*node->getRenderBuffer(), video::EVA_POSITION);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_FALSE(load(*node, c.path));
        EXPECT_TRUE(log.contains("Unable to load heightmap."));
        EXPECT_EQ(node->getTerrainData().Size, 17);
        EXPECT_EQ(attributeOf<V3>(*node->getRenderBuffer(), video::EVA_POSITION).size(),
                  before.size());
        EXPECT_STREQ(node->getHeightmapFile(), good.c_str());
    }
    // A null reader is refused by both loaders without being touched.
    EXPECT_FALSE(node->loadHeightMap(nullptr, kWhite, 0));
    EXPECT_FALSE(node->loadHeightMapRAW(nullptr, 8, kWhite, 0));
}

// With patch size 17 a map needs 17 vertices a side for its first patch; 8x8 gives 7 / 16 = 0.
// Such a map still loads and has vertices.
TEST_F(TerrainTest, MapsWithoutPatchesLoadAndDrawNothing)
{
    for (const char* size : {"2x2", "8x8"}) {
        SCOPED_TRACE(size);
        const intrusive_ptr<CTerrainSceneNode> node = terrain();
        ASSERT_TRUE(load(*node, png(std::string("small") + size + ".png", size, "gradient:")));
        EXPECT_EQ(node->getTerrainData().PatchCount, 0);
        camera({0, 5, -10}, {0, 0, 0});
        manager->drawAll();
        EXPECT_EQ(node->getIndexCount(), 0u);
        std::vector<unsigned> indices;
        // With no patches even (0, 0) is out of range, so the result is -1 for a bad argument and
        // not -2 for a hidden patch.
        EXPECT_EQ(node->getIndicesForPatch(indices, 0, 0), -1);
        // For a patch that does not exist, the box of the whole terrain is returned.
        EXPECT_EQ(node->getBoundingBox(0, 0), node->getBoundingBox());
        EXPECT_TRUE(std::isfinite(node->getHeight(0.5f, 0.5f)));
        node->remove();
    }
}

TEST_F(TerrainTest, HeightQueriesOutsideOrUnloadedAreSafe)
{
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    // Before any load there is no grid to look in, and the answer is the same value as for a point
    // outside.
    EXPECT_FLOAT_EQ(node->getHeight(1, 1), -999999.9f);
    ASSERT_TRUE(load(*node, png("flat.png", "17x17", "xc:white")));
    // The grid runs from 0 to 16. NaN fails every comparison, and the infinities and 1e30 do not
    // fit an integer index, so they have to be turned away before the point becomes a row and
    // column.
    for (float v : {-0.01f, 17.0f, NAN, INFINITY, -INFINITY, 1e30f}) {
        SCOPED_TRACE(v);
        EXPECT_FLOAT_EQ(node->getHeight(v, 1), -999999.9f);
        EXPECT_FLOAT_EQ(node->getHeight(1, v), -999999.9f);
    }
    // Points up to, but not including, 17 still count as the last row and column: 16.5 falls on
    // row 16, and white gives 255.
    EXPECT_NEAR(node->getHeight(16.5f, 16.9f), 255.0f, 1e-3f);
    // World points are brought back to the grid through the scale, which cannot be undone when x
    // is 0; the query answers "outside" instead.
    node->setScale(V3(0, 1, 0));
    EXPECT_FLOAT_EQ(node->getHeight(1, 1), -999999.9f);
}

TEST_F(TerrainTest, AttributesSaveAndLoadTheHeightMapAndTextureScales)
{
    const std::string map = png("hill.png", "33x33", "radial-gradient:");
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    ASSERT_TRUE(load(*node, map));
    // Two different values, so that a mix-up of the two scales would show.
    node->scaleTexture(3, 2);
    const intrusive_ptr<io::CAttributes> saved = adopt(new io::CAttributes());
    node->serializeAttributes(saved.get(), nullptr);
    EXPECT_EQ(saved->getString("Heightmap"), map.c_str());
    EXPECT_FLOAT_EQ(saved->getFloat("TextureScale1"), 3);
    EXPECT_FLOAT_EQ(saved->getFloat("TextureScale2"), 2);

    // Starts as an empty node: the map is loaded from the path among the attributes, and the
    // texture scales are applied to it.
    const intrusive_ptr<CTerrainSceneNode> copy = terrain();
    copy->deserializeAttributes(saved.get(), nullptr);
    EXPECT_EQ(copy->getTerrainData().Size, 33);
    EXPECT_EQ(
        attributeOf<core::vector2d<float>>(*copy->getRenderBuffer(), video::EVA_TEXCOORD1).back().Y,
        attributeOf<core::vector2d<float>>(*node->getRenderBuffer(), video::EVA_TEXCOORD1)
            .back()
            .Y);

    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> lines;
    };
    const std::string missing = dir.file("none.png");
    // A missing file logs one line, from the node. A name that climbs out of the data root is
    // turned away by the file system first, which adds a line of its own; "maps/../../hill.png"
    // climbs out as well, though it starts with a folder.
    const Case cases[] = {
        {"missing", missing, {"could not open heightmap: " + missing}},
        {"parent",
         "../hill.png",
         {"CFileSystem::open: name leaves the data root: ../hill.png",
          "could not open heightmap: ../hill.png"}},
        {"inner parent",
         "maps/../../hill.png",
         {"CFileSystem::open: name leaves the data root: maps/../../hill.png",
          "could not open heightmap: maps/../../hill.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<CTerrainSceneNode> other = terrain();
        const intrusive_ptr<io::CAttributes> in = adopt(new io::CAttributes());
        in->addString("Heightmap", c.file.c_str());
        log.clear();
        other->deserializeAttributes(in.get(), nullptr);
        // Compares the complete log, so an extra message fails the test as much as a missing one.
        EXPECT_EQ(log.texts(), c.lines);
        EXPECT_EQ(other->getTerrainData().Size, 0);
    }
}

TEST_F(TerrainTest, CloneReloadsTheMapWithTheSameScalesAndMaterial)
{
    // Patch size, level count, position and scale all differ from the defaults of terrain(), so
    // the checks below can tell a copied value from a default one.
    const intrusive_ptr<CTerrainSceneNode> node =
        terrain(kMask, 2, scene::ETPS_9, V3(1, 2, 3), core::quaternion(0, 0, 0, 1), V3(2, 1, 2));
    ASSERT_TRUE(load(*node, png("hill.png", "33x33", "radial-gradient:")));
    node->scaleTexture(2, 5);
    node->getMesh()->setMaterial(0, material("ground", false), nullptr);
    scene::ISceneNode* parent = new scene::CEmptySceneNode(-1);
    manager->getRootSceneNode()->addChild(parent);
    parent->drop();

    auto* copy = static_cast<CTerrainSceneNode*>(node->clone(parent));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), parent);
    EXPECT_EQ(copy->getID(), 3);
    // The clone has patch size 17 although this node was made with 9. Vertex positions and texture
    // coordinates can still be compared one to one, as they depend on the map and the scales and
    // not on the patches.
    EXPECT_EQ(copy->getTerrainData().PatchSize, 17);
    EXPECT_EQ(copy->getTerrainData().Size, 33);
    EXPECT_EQ(copy->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(copy->getScale(), V3(2, 1, 2));
    EXPECT_EQ(copy->getMaterial(0), node->getMaterial(0));
    EXPECT_EQ(attributeOf<V3>(*copy->getRenderBuffer(), video::EVA_POSITION),
              attributeOf<V3>(*node->getRenderBuffer(), video::EVA_POSITION));
    EXPECT_EQ(
        attributeOf<core::vector2d<float>>(*copy->getRenderBuffer(), video::EVA_TEXCOORD1).back(),
        attributeOf<core::vector2d<float>>(*node->getRenderBuffer(), video::EVA_TEXCOORD1).back());
    // Without a new parent the clone joins this node's.
    EXPECT_EQ(node->clone(nullptr)->getParent(), manager->getRootSceneNode());
}

TEST_F(TerrainTest, RegistersAndDrawsOnlyWithACamera)
{
    const intrusive_ptr<CTerrainSceneNode> node = terrain();
    ASSERT_TRUE(load(*node, png("hill.png", "33x33", "radial-gradient:")));
    node->getMesh()->setMaterial(0, material("ground", false), nullptr);
    // Without an active camera there is nothing to measure distances from, and the terrain stays
    // out of the frame.
    manager->drawAll();
    EXPECT_TRUE(driver.draws.empty());
    // High above the map and looking down on it, so that the terrain is in view.
    camera({16, 300, -40}, {16, 0, 16});
    manager->drawAll();
    EXPECT_EQ(driver.draws, (testsupport::scene::CallLog{"4 ground"}));
    // The camera stays where it is, so the empty list that follows can only come from the
    // visibility flag.
    node->setVisible(false);
    driver.draws.clear();
    manager->drawAll();
    EXPECT_TRUE(driver.draws.empty());
}

// The factory's terrain has no height map yet; what can be checked is its type and the default
// settings it was made with.
TEST_F(TerrainTest, FactoryMakesAnEmptyTerrain)
{
    scene::CDefaultSceneNodeFactory factory(manager.get(), nullptr, device.getFileSystem());
    scene::ISceneNode* node = factory.addSceneNode("terrain", manager->getRootSceneNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), scene::ESNT_TERRAIN);
    // The type check just before is what makes this cast valid.
    auto* terrainNode = static_cast<CTerrainSceneNode*>(node);
    EXPECT_EQ(terrainNode->getTerrainData().PatchSize, 17);
    EXPECT_EQ(terrainNode->getTerrainData().MaxLOD, 4);
    EXPECT_EQ(terrainNode->getAutomaticCulling(), scene::EAC_OFF);
}

}  // namespace
