// Segment culling of the batch scene node: the segments each mode draws against the numpy model in
// segment_cull_model.py (box, frustum planes, far and side planes, over the frustum of
// frustum_model.py), with and without the visible index cache; modes that cull nothing or draw
// nothing; the scene manager's culling switch.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "BatchSceneNodeTestSupport.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace batchnodetest;

// Drives the real node with the cameras and boxes the script prints and compares the segments
// drawn. The script's runner is a nested class because the fixture itself already derives from
// BatchNodeTest.
class SegmentCullModel : public BatchNodeTest {
protected:
    // The test framework calls the suite hooks of the fixture named in TEST_F, never those of the
    // nested class. Without these two forwards the model's cases would not be there when cameras()
    // asks for them.
    static void SetUpTestSuite() { Model::SetUpTestSuite(); }
    static void TearDownTestSuite() { Model::TearDownTestSuite(); }

    class Model : public videotest::ReferenceModelTest<Model> {
    public:
        static constexpr const char* kScript = "talvek/scene/batching/segment_cull_model.py";
        using ReferenceModelTest::cases;
        using ReferenceModelTest::SetUpTestSuite;
        using ReferenceModelTest::TearDownTestSuite;
    };

    // One view with its boxes. Kept[m][s] belongs to Boxes[s], so the two must grow together. As
    // the test builds one batch from Boxes, s is also the segment's number in that batch.
    struct SCamera {
        core::CMatrix4<float> ViewProjection{core::EM4CONST_NOTHING};
        V3 Position;
        std::vector<Box> Boxes;
        // Per mode 1, 2, 8: whether the model keeps each box.
        std::vector<bool> Kept[3];
    };

    // Reads the model's output in two passes: all cameras first, then the segments, each added to
    // the camera its id names. That id is used as an index, so camera lines must come in order of
    // id from 0; the id on a camera line is only read past.
    static std::vector<SCamera> cameras()
    {
        std::vector<SCamera> cameras;
        for (const std::string& line : Model::cases("camera")) {
            std::istringstream in(line);
            int id;
            in >> id;
            SCamera camera;
            for (int i = 0; i < 16; ++i)
                in >> camera.ViewProjection[i];
            in >> camera.Position.X >> camera.Position.Y >> camera.Position.Z;
            // A short or malformed line fails the test but the camera is still added, so the
            // indices of the cameras after it do not shift.
            EXPECT_FALSE(in.fail()) << line;
            cameras.push_back(camera);
        }
        for (const std::string& line : Model::cases("segment")) {
            std::istringstream in(line);
            unsigned id;
            Box box;
            int kept[3];
            in >> id >> box.MinEdge.X >> box.MinEdge.Y >> box.MinEdge.Z >> box.MaxEdge.X >>
                box.MaxEdge.Y >> box.MaxEdge.Z >> kept[0] >> kept[1] >> kept[2];
            EXPECT_FALSE(in.fail()) << line;
            // Keeps an id without a camera from indexing past the vector.
            if (id >= cameras.size())
                continue;
            cameras[id].Boxes.push_back(box);
            for (int m = 0; m < 3; ++m)
                cameras[id].Kept[m].push_back(kept[m] != 0);
        }
        return cameras;
    }
};

TEST_F(SegmentCullModel, EachModeDrawsTheSegmentsTheModelKeeps)
{
    const std::vector<SCamera> all = cameras();
    ASSERT_EQ(all.size(), 3u);
    // In the same order as the three kept columns of the model, since one index m picks both the
    // mode and its expected result.
    const E_CULLING_TYPE modes[3] = {EAC_BOX, EAC_FRUSTUM_BOX, EAC_FRUSTUM_BOX_3};
    for (std::size_t c = 0; c < all.size(); ++c) {
        const SCamera& view = all[c];
        ASSERT_FALSE(view.Boxes.empty());
        // The previous camera's node must leave the scene first, or its segments would be drawn
        // together with those of the new one.
        if (node)
            node->remove();
        build({{false, view.Boxes}});
        camera->ViewProjection = view.ViewProjection;
        camera->setPosition(view.Position);
        camera->updateAbsolutePosition(false);
        // The node as a whole is always seen: only its segments are culled.
        node->setAutomaticCulling(EAC_OFF);
        // Both ways of drawing must give the same set. Going through the modes with the cache on
        // also checks that a change of mode alone brings the cached indices up to date.
        for (bool cache : {true, false}) {
            node->setVisibleIndexCache(cache);
            for (int m = 0; m < 3; ++m) {
                SCOPED_TRACE(::testing::Message() << "camera " << c << " mode " << modes[m]
                                                  << (cache ? " cached" : " scratch"));
                node->setSegmentCulling(modes[m]);
                frame();
                std::set<std::pair<int, unsigned>> expected;
                for (unsigned s = 0; s < view.Boxes.size(); ++s)
                    if (view.Kept[m][s])
                        expected.insert({0, s});
                EXPECT_EQ(drawnSegments(), expected);
                // There is one solid batch, so its kept segments share one draw, and when the
                // model keeps none there may be no draw at all.
                EXPECT_LE(driver.draws.size(), 1u);
            }
        }
    }
}

class SegmentCulling : public BatchNodeTest {};

TEST_F(SegmentCulling, ModesWithoutATestAndTheCullingSwitch)
{
    // Two segments in view, one behind the camera, one hidden by its visible byte.
    std::vector<Box> boxes = boxesInView(2);
    boxes.push_back(Box(-1, -1, -30, 1, 1, -20));
    // The fourth box of a row in view would pass every culling test, so only its visible byte,
    // cleared below once the segments exist, can keep it out.
    boxes.push_back(boxesInView(4)[3]);
    build({{false, boxes}});
    mesh->getSegment(3)->Visible = 0;
    using Drawn = std::set<std::pair<int, unsigned>>;
    // Segment 2 tells whether culling ran, segment 3 whether the visible byte was honoured. Mode 4
    // behaves like no culling, while 3 and 16 draw nothing. A whole draw ignores the visible byte
    // too, which is why segment 3 appears in those rows.
    const struct {
        E_CULLING_TYPE Mode;
        bool Cache;
        bool CullingSwitch;
        Drawn Expected;
        // Drawn straight from the batch's index buffer, whole.
        bool Whole;
    } cases[] = {
        {EAC_FRUSTUM_BOX, true, true, {{0, 0}, {0, 1}}, false},
        {EAC_OFF, true, true, {{0, 0}, {0, 1}, {0, 2}}, false},
        // Without the cache nothing is gathered: the batch draws its whole range.
        {EAC_OFF, false, true, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, true},
        {static_cast<E_CULLING_TYPE>(4), true, true, {{0, 0}, {0, 1}, {0, 2}}, false},
        {static_cast<E_CULLING_TYPE>(4), false, true, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, true},
        {static_cast<E_CULLING_TYPE>(3), true, true, {}, false},
        {static_cast<E_CULLING_TYPE>(16), false, true, {}, false},
        // With the switch off every segment passes, as in mode 0.
        {EAC_FRUSTUM_BOX, true, false, {{0, 0}, {0, 1}, {0, 2}}, false},
        {EAC_BOX, false, false, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, true},
    };
    // The node's own test is off so that an empty result can only come from the segment mode.
    node->setAutomaticCulling(EAC_OFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.Mode << " cache " << c.Cache << " switch " << c.CullingSwitch);
        node->setSegmentCulling(c.Mode);
        node->setVisibleIndexCache(c.Cache);
        manager->setCullingEnabled(c.CullingSwitch);
        frame();
        EXPECT_EQ(drawnSegments(), c.Expected);
        EXPECT_TRUE(manager->isCullingEnabled() == c.CullingSwitch);
        if (c.Whole) {
            ASSERT_EQ(driver.draws.size(), 1u);
            // The same buffer object and the count of all four segments show that no indices were
            // copied for this draw.
            EXPECT_EQ(driver.draws[0].Primitives.IndexBuffer,
                      mesh->getMeshBuffer(0)->getPrimitiveStream().IndexBuffer);
            EXPECT_EQ(driver.draws[0].Primitives.IndexCount, 4 * QUAD_INDICES);
        }
    }
}

TEST_F(SegmentCulling, ACulledNodeOrAHiddenOneDrawsNothing)
{
    build({{false, boxesInView(3)}});
    node->setAutomaticCulling(EAC_FRUSTUM_BOX);
    frame();
    EXPECT_EQ(drawnSegments().size(), 3u);
    // The whole node behind the camera.
    camera->setPosition(V3(0, 0, 500));
    // From z = 500 the whole row of boxes lies behind the camera. The node then fails its own test
    // before its segments are looked at, so not even a registration is left.
    camera->updateAbsolutePosition(false);
    frame();
    EXPECT_TRUE(driver.draws.empty());
    EXPECT_TRUE(manager->registrations.empty());
    camera->setPosition(V3(0, 0, 0));
    camera->updateAbsolutePosition(false);
    // The camera is back in place first, so that the visible flag is the only reason for the empty
    // frame. Showing the node again must bring all three segments back.
    node->setVisible(false);
    frame();
    EXPECT_TRUE(driver.draws.empty());
    node->setVisible(true);
    frame();
    EXPECT_EQ(drawnSegments().size(), 3u);
}

}  // namespace
