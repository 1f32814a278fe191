// A terrain of an ImageMagick hill drawn by the scene manager through the OpenGL ES 2.0 driver,
// read back from the pbuffer: it covers the pixels the numpy projection of its grid predicts, and
// its flank facing the light is brighter than the one turned away.
#include <gtest/gtest.h>

#include <sstream>

#include "SceneGlTestSupport.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CTerrainSceneNode.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace scenegltest {
namespace {

// Lambert light from the fixed direction (1, 1, 0) over a floor of 0.1, from the render buffer's
// normals (the world transformation of the terrain is the identity).
constexpr const char* SUN_VERTEX =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "uniform mat4 WorldViewProjection;\n"
    "varying float brightness;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    brightness = 0.1 + 0.9 * max(dot(normalize(normal), normalize(vec3(1.0, 1.0, 0.0))), "
    "0.0);\n"
    "}\n";
constexpr const char* SUN_FRAGMENT =
    "precision mediump float;\n"
    "varying float brightness;\n"
    "void main() { gl_FragColor = vec4(vec3(brightness), 1.0); }\n";

TEST(TerrainOnGles2, ALitHillCoversItsProjectedGridAndFacesTheLightBrighter)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> sun =
        glslMaterial(*driver, "sun", SUN_VERTEX, SUN_FRAGMENT);
    ASSERT_TRUE(sun);
    testsupport::TempDir dir;
    const std::string map = dir.file("hill.png");
    ASSERT_EQ(testsupport::runCommand("convert -size 33x33 radial-gradient: -depth 8 PNG24:" +
                                      testsupport::shellQuote(map)),
              0);
    const V3 scale(4, 0.05f, 4), eye(64, 120, -40), target(64, 0, 64);
    const float fovy = 1.2566371f, nearValue = 1, farValue = 500;
    const int width = context.options().width, height = context.options().height;

    const intrusive_ptr<scene::CSceneManager> manager = makeSceneManager(*driver);
    scene::CCameraSceneNode* camera = addCamera(*manager, eye, target);
    camera->setFOV(fovy);
    camera->setNearValue(nearValue);
    camera->setFarValue(farValue);
    auto* terrain = new scene::CTerrainSceneNode(manager->getFileSystem(), -1, kCubeMask, 4,
                                                 scene::ETPS_17, {0, 0, 0}, {0, 0, 0, 1}, scale);
    manager->getRootSceneNode()->addChild(terrain);
    terrain->drop();
    io::IReadFile* file = manager->getFileSystem()->createAndOpenFile(map.c_str());
    ASSERT_TRUE(file);
    ASSERT_TRUE(terrain->loadHeightMap(file, video::SColor(255, 255, 255, 255), 0));
    file->drop();
    terrain->getMesh()->setMaterial(0, sun, nullptr);

    std::ostringstream command;
    command << testsupport::kPython << ' '
            << testsupport::shellQuote(testsupport::testSourceDir() +
                                       "/talvek/scene/terrain/terrain_projection_model.py")
            << ' ' << testsupport::shellQuote(map);
    for (float v : {scale.X, scale.Y, scale.Z, eye.X, eye.Y, eye.Z, target.X, target.Y, target.Z,
                    fovy, nearValue, farValue})
        command << ' ' << v;
    const std::string maskPath = dir.file("terrain.mask");
    // Vertices on the flanks towards and away from the light (+x is the row axis).
    command << ' ' << width << ' ' << height << ' ' << testsupport::shellQuote(maskPath)
            << " 24 16 8 16";
    std::istringstream model(testsupport::commandOutput(command.str()));

    manager->update(0, false);
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(3);
    manager->drawAll();
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));

    const std::string maskBytes = testsupport::readFile(maskPath);
    const std::vector<std::uint8_t> mask(maskBytes.begin(), maskBytes.end());
    const SCoverageMismatch mismatch = compareCoverage(context.readPixels(), mask, 0x000000FF);
    EXPECT_EQ(mismatch.Missing, 0);
    EXPECT_EQ(mismatch.Unexpected, 0);
    EXPECT_GT(mismatch.Covered, 20000);

    std::string tag;
    int r, c, x, y;
    ASSERT_TRUE(model >> tag >> r >> c >> x >> y);
    const int towards = int(context.pixel(x, y) >> 24);
    ASSERT_TRUE(model >> tag >> r >> c >> x >> y);
    const int away = int(context.pixel(x, y) >> 24);
    EXPECT_GT(towards, away + 40) << towards << " facing the light, " << away << " away from it";
    EXPECT_GE(away, 25);
}

}  // namespace
}  // namespace scenegltest
