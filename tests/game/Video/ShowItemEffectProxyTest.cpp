// The item showcase on Mesa's GL ES 2.0 driver: the scene under a black overlay of alpha 200,
// the item's Collada mesh nodes drawn where showcase_model.py (numpy, from the fitting, spin and
// view formulas) puts them, for each 3D orientation of the screen, while other nodes of the item
// draw nothing; the matrices against the model's, the view against the camera's turn of the
// scene; and the one reference on the item.
#include "Video/ShowItemEffectProxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EffectProxyTestSupport.h"
#include "testsupport/Tools.h"

namespace proxytest {
namespace {

// Checks how an item is fitted, spun and drawn over the darkened scene. A test writes its cases as
// text lines, modelAnswers runs the model over them and returns one answer per line in the same
// order, and expectMatrix compares the proxy's matrices with it. CItem supplies the item where
// pixels are read back; plain test nodes do where matrices or reference counts are enough. The
// item is set on the proxy before update, and render follows update inside the scene's frame.
constexpr std::uint32_t kItemPixel = 0xFFFF00FF;
constexpr const char* kModel = "game/Video/showcase_model.py";

// One answer is 52 numbers: the three matrices of 16 elements in the order of CMatrix4::pointer(),
// then the cube's rectangle in screen pixels.
struct SModelAnswer {
    float Fitting[16], Item[16], View[16];
    float Left, Right, Top, Bottom;
};

std::vector<SModelAnswer> modelAnswers(const std::vector<std::string>& cases)
{
    std::vector<SModelAnswer> answers;
    for (const std::vector<std::string>& words : testsupport::modelAnswers(kModel, cases)) {
        EXPECT_EQ(words.size(), 52u);
        // ASSERT cannot be used in a function that returns a value, so a malformed answer yields
        // an empty list, which the callers' size check stops on.
        if (words.size() != 52u)
            return {};
        SModelAnswer a;
        for (int k = 0; k < 16; ++k) {
            a.Fitting[k] = std::stof(words[k]);
            a.Item[k] = std::stof(words[16 + k]);
            a.View[k] = std::stof(words[32 + k]);
        }
        a.Left = std::stof(words[48]);
        a.Right = std::stof(words[49]);
        a.Top = std::stof(words[50]);
        a.Bottom = std::stof(words[51]);
        answers.push_back(a);
    }
    EXPECT_EQ(answers.size(), cases.size());
    return answers;
}

void expectMatrix(const core::CMatrix4<float>& actual, const float* expected, const char* what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(actual.pointer()[k], expected[k], 2e-6f) << what << " element " << k;
}

core::CMatrix4<float> viewOf(const ShowItemEffectProxy& proxy)
{
    return proxy.getViewRotation().getMatrix();
}

// Dark enough to be the overlay over the scene (at most 255 - 200 in every channel).
bool underOverlay(std::uint32_t pixel)
{
    // Shifts 24, 16 and 8 reach red, green and blue; the low byte is alpha and is skipped. The
    // limit of 56 leaves one step for rounding above 255 - 200 = 55, while the item's yellow fails
    // with 255 in green.
    for (int shift = 8; shift < 32; shift += 8)
        if ((pixel >> shift & 0xFF) > 56)
            return false;
    return true;
}

// The item: an engine mesh node (not a Collada one) holding a blue cube of edge 2, whose box
// fits the item, with a yellow Collada cube of edge 1 below it.
class CItem {
public:
    explicit CItem(game2dtest::Screen& screen)
        : Cube(screen.driver(), "item", 1.0f, video::SColor(255, 255, 0, 255))
    {
        // The cast is unchecked: this class needs a screen running the OpenGL ES 2.0 driver, not
        // the null one.
        auto& driver = static_cast<video::COpenGLES2Driver&>(screen.driver());
        const intrusive_ptr<video::CMaterial> blue = scenegltest::colorMaterial(
            driver, "not-collada", scenegltest::FLAT_VERTEX, video::SColor(0, 0, 255, 255));
        Root = testsupport::adopt(new scene::CMeshSceneNode(
            scenegltest::cubeMesh(driver, 2.0f, {blue}), -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
        // Handing Root to the proxy brings the yellow cube along as its child, while the size to
        // fit is that of Root's box, 2 on each axis.
        Root->addChild(Cube.Node.get());
        Ready = Cube.Ready && blue;
    }

    CColouredCube Cube;
    intrusive_ptr<scene::CMeshSceneNode> Root;
    bool Ready = false;
};

TEST(ShowItemEffectProxy, FitsSpinsAndTurnsTheItemAsTheModelDoes)
{
    const struct {
        int Width, Height;
        int Elapsed;  // one update
        int Orientation;
    } cases[] = {
        {800, 480, 0, 0},   {800, 480, 0, 1},    {800, 480, 0, 2},    {800, 480, 0, 3},
        {800, 480, 500, 0}, {800, 480, 1000, 1}, {1280, 720, 250, 0}, {960, 640, 700, 3},
    };
    // A line starts with the box's extents, here the blue cube's 2 2 2, and ends with the screen
    // size, the elapsed milliseconds and the orientation. Lines and cases share their index.
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back("2 2 2 1 " + std::to_string(c.Width) + " " + std::to_string(c.Height) +
                        " " + std::to_string(c.Elapsed) + " " + std::to_string(c.Orientation));
    const std::vector<SModelAnswer> answers = modelAnswers(lines);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto& c = cases[i];
        const SModelAnswer& a = answers[i];
        SCOPED_TRACE(lines[i]);
        // The screen size differs between cases, so each gets a fresh screen. It is declared first
        // because the scene, the item and the proxy are built on it.
        REQUIRE_GAME_2D(screen, c.Width, c.Height);
        CProxyScene scene(screen);
        CItem item(screen);
        ASSERT_TRUE(scene.ready() && item.Ready);
        ShowItemEffectProxy proxy(&screen.device());
        EXPECT_EQ(proxy.getType(), EFFECTSTATE_SHOW_ITEM);
        proxy.setItemSceneNode(item.Root.get());
        // Set before the frame so that update and render see the same orientation.
        screen.driver().setOrientation3D(video::E_ORTHO_ORIENTATION(c.Orientation));
        scene.Renders.clear();
        scene.frame([&] {
            proxy.update(c.Elapsed);
            proxy.render();
        });
        screen.driver().setOrientation3D(video::EOO_0);
        EXPECT_EQ(scene.Renders.size(), 1u);
        expectMatrix(proxy.getFittingMatrix(), a.Fitting, "fitting");
        expectMatrix(proxy.getItemMatrix(), a.Item, "item");
        expectMatrix(viewOf(proxy), a.View, "view");

        // The cube covers its rectangle; 6 pixels outside each side lies the overlay.
        const int cx = int((a.Left + a.Right) / 2), cy = int((a.Top + a.Bottom) / 2);
        EXPECT_EQ(rgb(screen.pixel(cx, cy)), rgb(kItemPixel));
        // Rounding goes outwards, so a fractional edge does not bring a probe closer: a right edge
        // at 499.2 is probed at 506, a left edge at 300.7 at 294.
        const int outside[4][2] = {{int(a.Left) - 6, cy},
                                   {int(std::ceil(a.Right)) + 6, cy},
                                   {cx, int(a.Top) - 6},
                                   {cx, int(std::ceil(a.Bottom)) + 6}};
        for (const auto& p : outside) {
            if (p[0] < 0 || p[1] < 0 || p[0] >= c.Width || p[1] >= c.Height)
                continue;
            EXPECT_TRUE(underOverlay(screen.pixel(p[0], p[1])))
                << p[0] << ", " << p[1] << ": " << game2dtest::hex(screen.pixel(p[0], p[1]));
        }
        // Only the Collada node is drawn: nothing of the blue cube shows.
        int blue = 0;
        const std::vector<std::uint8_t> rgba = screen.pixels();
        // Four bytes make a pixel. The darkened scene stays near 55 at most in blue and the yellow
        // cube has red at 255, so neither is counted; 0, 0, 255 would be.
        for (std::size_t k = 0; k < rgba.size(); k += 4)
            blue += rgba[k] < 60 && rgba[k + 1] < 60 && rgba[k + 2] > 200 ? 1 : 0;
        EXPECT_EQ(blue, 0);
    }
}

// No item is set, so the view has to follow from the orientation alone. One proxy goes through the
// four in a row, which would also reveal turns adding up.
TEST(ShowItemEffectProxy, TheViewTurnsTheItemAsTheCameraTurnsTheScene)
{
    REQUIRE_GAME_2D(screen);
    ShowItemEffectProxy proxy(&screen.device());
    for (const video::E_ORTHO_ORIENTATION o :
         {video::EOO_0, video::EOO_90, video::EOO_180, video::EOO_270}) {
        SCOPED_TRACE(int(o));
        screen.driver().setOrientation3D(o);
        proxy.update(16);
        core::CMatrix4<float> camera;
        video::IVideoDriver::Orientation3DViewTransform(camera.pointer(), o);
        expectMatrix(viewOf(proxy), camera.pointer(), "view");
    }
    screen.driver().setOrientation3D(video::EOO_0);
}

TEST(ShowItemEffectProxy, ItemsWithoutSizeFitAsOfSizeOne)
{
    const struct {
        const char* Name;
        core::aabbox3d<float> Box;
        // Starts with the extents of Box, maximum less minimum on each axis: -2 to 2, -0.5 to 0.5
        // and 0 to 0 give 4 1 0. The 800 480 has to match the default screen made below.
        const char* Line;
    } cases[] = {
        {"a point", {1, 1, 1, 1, 1, 1}, "0 0 0 1 800 480 0 0"},
        {"flat along y", {-1, 0, -1, 1, 0, 1}, "2 0 2 1 800 480 0 0"},
        {"a line along z", {0, 0, -3, 0, 0, 3}, "0 0 6 1 800 480 0 0"},
        {"wider than high", {-2, -0.5f, 0, 2, 0.5f, 0}, "4 1 0 1 800 480 0 0"},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(c.Line);
    const std::vector<SModelAnswer> answers = modelAnswers(lines);
    ASSERT_EQ(answers.size(), std::size(cases));
    REQUIRE_GAME_2D(screen);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        testsupport::scene::CallLog log;
        const intrusive_ptr<testsupport::scene::CTestNode> node =
            testsupport::adopt(new testsupport::scene::CTestNode(&log, "box"));
        // The box has to be in place before the node is handed over, since the fitting can be read
        // from then on, without an update.
        node->Box = cases[i].Box;
        ShowItemEffectProxy proxy(&screen.device());
        proxy.setItemSceneNode(node.get());
        proxy.update(0);
        expectMatrix(proxy.getFittingMatrix(), answers[i].Fitting, "fitting");
        expectMatrix(proxy.getItemMatrix(), answers[i].Item, "item");
    }
}

TEST(ShowItemEffectProxy, AScreenWithoutSideFitsAtRatioOne)
{
    const std::vector<SModelAnswer> answers = modelAnswers({"2 2 2 1 0 0 0 0"});
    ASSERT_EQ(answers.size(), 1u);
    // With a size of 0 by 0 the ratio of width to height would be 0 / 0. The null driver is enough
    // because only a matrix is read.
    REQUIRE_GAME_2D(screen, 0, 0, game2dtest::Driver::Null);
    testsupport::scene::CallLog log;
    const intrusive_ptr<testsupport::scene::CTestNode> node =
        testsupport::adopt(new testsupport::scene::CTestNode(&log, "box"));
    ShowItemEffectProxy proxy(&screen.device());
    proxy.setItemSceneNode(node.get());
    expectMatrix(proxy.getFittingMatrix(), answers[0].Fitting, "fitting");
}

// With no item set, update and render must still work: the scene is drawn once and the overlay
// covers all three probes, the object included.
TEST(ShowItemEffectProxy, TheOverlayDarkensTheSceneWithoutItem)
{
    REQUIRE_GAME_2D(screen);
    CProxyScene scene(screen);
    ASSERT_TRUE(scene.ready());
    ShowItemEffectProxy proxy(&screen.device());
    EXPECT_FALSE(proxy.canAutoPop());
    scene.frame([&] {
        proxy.update(16);
        proxy.render();
    });
    EXPECT_EQ(scene.Renders.size(), 1u);
    EXPECT_EQ(rgb(scene.pixel(kClearProbe)), rgb(darkened(kClearPixel, 200)));
    EXPECT_EQ(rgb(scene.pixel(kWallProbe)), rgb(darkened(kWallPixel, 200)));
    EXPECT_EQ(rgb(scene.pixel(kObjectProbe)), rgb(darkened(kObjectPixel, 200)));
}

TEST(ShowItemEffectProxy, HoldsOneReferenceOnTheItemUntilReinit)
{
    REQUIRE_GAME_2D(screen);
    testsupport::scene::CallLog log;
    const intrusive_ptr<testsupport::scene::CTestNode> first =
        testsupport::adopt(new testsupport::scene::CTestNode(&log, "first"));
    const intrusive_ptr<testsupport::scene::CTestNode> second =
        testsupport::adopt(new testsupport::scene::CTestNode(&log, "second"));
    // The baseline includes the test's own reference, so the proxy's shows as one more.
    const int alone = first->getReferenceCount();
    ShowItemEffectProxy proxy(&screen.device());
    proxy.setItemSceneNode(first.get());
    EXPECT_EQ(first->getReferenceCount(), alone + 1);
    proxy.setItemSceneNode(first.get());
    EXPECT_EQ(first->getReferenceCount(), alone + 1);
    proxy.setItemSceneNode(nullptr);
    // A null node is ignored and the held item stays; reinit is what lets go of it.
    EXPECT_EQ(proxy.getItemSceneNode(), first.get());
    proxy.setItemSceneNode(second.get());
    EXPECT_EQ(first->getReferenceCount(), alone);
    EXPECT_EQ(second->getReferenceCount(), alone + 1);
    proxy.reinit();
    EXPECT_EQ(proxy.getItemSceneNode(), nullptr);
    EXPECT_EQ(second->getReferenceCount(), alone);
}

}  // namespace
}  // namespace proxytest
