// Collada particle systems drawn by the scene manager on Mesa. On GL ES 2.0 the frame shows the
// camera-facing squares particle_pixels_model.py (numpy over the records as the kit's reader reads
// them) predicts, to the pixel: opaque red young particles below translucent blue old ones, which
// only come out blended when the squares are drawn far to near (the depth test would hide a far
// square drawn last), in the colours of the material's diffuse-colour track (the material's own
// green would turn red to black if it were not set white for the track). An emitter that has
// nothing alive draws nothing. GL ES 1.1 covers the same pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../video/gles1/Gles1TestSupport.h"
#include "../ColladaTestSupport.h"
#include "ParticleSystemNodeTestSupport.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/GlesContext.h"

namespace particletest {
namespace {

using boost::intrusive_ptr;
using namespace talvek;

constexpr int kWidth = 800, kHeight = 480;
// Every update of a frame's sequence, 125 ms apart: seven particles are alive after the last.
const std::vector<int> kTimesMs = {0, 125, 250, 375, 500, 625, 750, 875, 1000};

// Opaque red until 440 ms of a particle's age, translucent blue from 460 ms.
bdae::Animation colourTrack()
{
    bdae::Animation a;
    a.id = "colour";
    a.sources = {{L::S32, 1, {0, 440, 460, 9000}},
                 {L::U8, 4, {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128}}};
    a.samplers = {{0, 0, 1, {-1, -1}}};
    a.channels = {{kMaterial, L::animation::kNamedParameterFirst, 0, "Diffuse Color"}};
    return a;
}

class ParticleSystemOnGles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(databuild::writeDefaultEffects(data.path(), error)) << error;
    }

    // The last frame of the document's scene drawn after each update at kTimesMs, seen by its
    // camera.
    // The camera's view and the one the system last sorted and turned its quads by land in
    // `views` when given; `orientation` turns the screen first.
    std::vector<std::uint8_t> draw(const testsupport::GlesContext& context,
                                   video::E_DRIVER_TYPE expected, const char* file,
                                   video::E_ORTHO_ORIENTATION orientation = video::EOO_0,
                                   std::vector<core::CMatrix4<float>>* views = nullptr)
    {
        colladatest::CDataRootDevice device(video::EDT_OGLES_BEST, log);
        video::IVideoDriver* driver = device.getVideoDriver();
        EXPECT_TRUE(driver && driver->getDriverType() == expected);
        if (!driver || driver->getDriverType() != expected)
            return {};
        scene::CSceneManager& manager = *device.getSceneManager();
        const intrusive_ptr<CRootSceneNode> root(
            collada::CColladaDatabase::constructScene(driver, file), false);
        EXPECT_TRUE(root && root->getCameras().size() == 1) << testing::PrintToString(log.texts());
        if (!root || root->getCameras().size() != 1)
            return {};
        manager.getRootSceneNode()->addChild(root.get());
        manager.setActiveCamera(root->getCameras()[0]);
        driver->setOrientation3D(orientation);
        // A frame after each update: the system sorts its particles as it updates, from where
        // the last frame's camera stood.
        int previousMs = 0;
        for (const int timeMs : kTimesMs) {
            manager.update(float(timeMs - previousMs), false);
            previousMs = timeMs;
            driver->setClearColor(video::SColor(0, 0, 0, 255));
            driver->clearBuffers(3);
            manager.drawAll();
        }
        std::vector<std::uint8_t> frame = context.readPixels();
        CParticleSystemSceneNode* system = systemOf(*root);
        if (views && system)
            *views = {
                root->getCameras()[0]->getViewFrustum()->Matrices[scene::SViewFrustum::M_VIEW],
                parameter<core::CMatrix4<float>>(*system, "ViewMatrix")};
        driver->setOrientation3D(video::EOO_0);
        manager.setActiveCamera(nullptr);
        root->remove();
        return frame;
    }

    // What the model says the frame shows: RGBA a pixel, alpha 0 where either side may show.
    std::vector<std::uint8_t> predict(const char* file) const
    {
        const testsupport::TempDir out;
        std::string times;
        for (const int t : kTimesMs)
            times += (times.empty() ? "" : ",") + std::to_string(t);
        const std::string script =
            testsupport::testSourceDir() + "/talvek/collada/particles/particle_pixels_model.py";
        EXPECT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                          testsupport::shellQuote(script) + " " +
                                          testsupport::shellQuote(DATABUILD_READER) + " " +
                                          testsupport::shellQuote(data.path() + "/" + file) + " " +
                                          std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                          " " + times + " " + testsupport::shellQuote(out.path())),
                  0)
            << "the reference model particle_pixels_model.py failed";
        const std::string bytes = testsupport::readFile(out.file("expected.rgba"));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }

    struct SComparison {
        int Mismatched = 0;  // certain pixels of another colour (or coverage)
        int Covered = 0;     // certain pixels the model covers
        int Blended = 0;     // certain pixels where blue lies over red
    };

    // Certain pixels against the model: their colour within `tolerance`, or, without colours,
    // whether they are covered at all.
    static SComparison compare(const std::vector<std::uint8_t>& frame,
                               const std::vector<std::uint8_t>& expected, bool colours)
    {
        SComparison c;
        if (frame.size() != expected.size()) {
            ADD_FAILURE() << "frame of " << frame.size() << " bytes, model of " << expected.size();
            return c;
        }
        for (std::size_t i = 0; i < frame.size(); i += 4) {
            if (expected[i + 3] == 0)
                continue;
            const bool covered = expected[i] || expected[i + 1] || expected[i + 2];
            const bool drawn = frame[i] || frame[i + 1] || frame[i + 2];
            c.Covered += covered ? 1 : 0;
            c.Blended += expected[i] > 100 && expected[i + 2] > 100 ? 1 : 0;
            bool same = covered == drawn;
            for (int k = 0; colours && k < 3; ++k)
                same = same && std::abs(int(frame[i + k]) - int(expected[i + k])) <= 3;
            c.Mismatched += same ? 0 : 1;
        }
        return c;
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    colladatest::CDataFolder data;
};

bdae::Document trackedDocument()
{
    bdae::Emitter e = steadyEmitter();
    // Not zero: the particles take their own (the track's) colours.
    e.animLength = 1;
    bdae::Document d = particleDocument({e});
    d.animations = {colourTrack()};
    return d;
}

TEST_F(ParticleSystemOnGles, Gles2DrawsTheModelsSquaresFarToNearInTheTracksColours)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    data.write("tracked.bdae", trackedDocument());
    const std::vector<std::uint8_t> frame = draw(context, video::EDT_OGLES2, "tracked.bdae");
    const SComparison c = compare(frame, predict("tracked.bdae"), true);
    EXPECT_EQ(c.Mismatched, 0) << testing::PrintToString(log.texts());
    EXPECT_GT(c.Covered, 5000);
    EXPECT_GT(c.Blended, 500);
}

TEST_F(ParticleSystemOnGles, AnEmitterWithNothingAliveDrawsNothing)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    bdae::Document d = trackedDocument();
    d.emitters[0].birthRate = 0;
    data.write("empty.bdae", d);
    const std::vector<std::uint8_t> frame = draw(context, video::EDT_OGLES2, "empty.bdae");
    ASSERT_EQ(frame.size(), std::size_t(4) * kWidth * kHeight);
    int drawn = 0;
    for (std::size_t i = 0; i < frame.size(); i += 4)
        drawn += frame[i] || frame[i + 1] || frame[i + 2] ? 1 : 0;
    EXPECT_EQ(drawn, 0);
}

// On a screen turned a quarter the camera's view already holds the turn: the system takes it as
// it is, so its quads face the camera instead of turning a second time.
TEST_F(ParticleSystemOnGles, OnATurnedScreenTheSystemSeesTheCamerasViewAsItIs)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    data.write("tracked.bdae", trackedDocument());
    std::vector<core::CMatrix4<float>> views;
    draw(context, video::EDT_OGLES2, "tracked.bdae", video::EOO_90, &views);
    ASSERT_EQ(views.size(), 2u) << testing::PrintToString(log.texts());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(views[1][i], views[0][i]) << i;
}

TEST_F(ParticleSystemOnGles, Gles1CoversTheSamePixels)
{
    REQUIRE_GLES_CONTEXT(context, gles1test::es1Options());
    ASSERT_TRUE(context.makeCurrent());
    data.write("tracked.bdae", trackedDocument());
    const std::vector<std::uint8_t> frame = draw(context, video::EDT_OGLES1, "tracked.bdae");
    const SComparison c = compare(frame, predict("tracked.bdae"), false);
    EXPECT_EQ(c.Mismatched, 0) << testing::PrintToString(log.texts());
    EXPECT_GT(c.Covered, 5000);
}

}  // namespace
}  // namespace particletest
