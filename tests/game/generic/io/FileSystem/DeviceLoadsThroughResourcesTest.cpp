// The device on Mesa's GL ES 2.0 driver reads what it opens by name through the game's
// resources: a picture made by ImageMagick as a texture, and the kit's scene (its ".bdae", the
// GLSL shaders its effects name and its picture), with every file under a folder the engine never
// names, plainly and packed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "../../../testsupport/Game2DTestSupport.h"
#include "FileSystemTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IShaderManager.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using filesystemtest::lines;

// The kit's scene files and a 3x2 ImageMagick picture, as resources below "data/kit/".
std::vector<databuild::RootFile> kitResources(bool packed, std::string& error)
{
    testsupport::TempDir made;
    if (!databuild::writeKitScene(made.path(), error))
        return {};
    const std::string picture = made.file("Hero.png");
    if (testsupport::runCommand("convert -size 3x2 xc:'#ff8000' " +
                                testsupport::shellQuote(picture)) != 0) {
        error = "convert failed";
        return {};
    }
    std::vector<databuild::RootFile> files;
    for (const char* name :
         {databuild::kKitSceneFile, databuild::kKitScenePicture,
          databuild::kKitSceneLitVertexShader, databuild::kKitSceneLitFragmentShader,
          databuild::kKitScenePaneVertexShader, databuild::kKitScenePaneFragmentShader,
          databuild::kKitSceneSkinVertexShader, databuild::kKitSceneParticleVertexShader,
          databuild::kKitSceneParticleFragmentShader, "Hero.png"})
        files.push_back({{std::string("data/kit/") + name, {}, {}},
                         testsupport::readFile(made.file(name)),
                         packed});
    return files;
}

class DeviceLoadsThroughResources : public ::testing::TestWithParam<bool> {
protected:
    // The scene loader moves the process into the data root, which goes with the test.
    void SetUp() override { ASSERT_NE(getcwd(m_folder, sizeof m_folder), nullptr); }
    void TearDown() override { EXPECT_EQ(chdir(m_folder), 0); }

private:
    char m_folder[4096];
};

TEST_P(DeviceLoadsThroughResources, APictureAShaderAndAScene)
{
    std::string error;
    const std::vector<databuild::RootFile> files = kitResources(GetParam(), error);
    ASSERT_FALSE(files.empty()) << error;
    REQUIRE_GAME_2D(screen, 64, 64, game2dtest::Driver::Gles2, files);
    talvek::video::IVideoDriver& driver = screen.driver();

    const boost::intrusive_ptr<talvek::video::ITexture> picture =
        driver.getTextureManager()->getTexture("textures/HERO.PNG");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getOriginalSize(), (talvek::core::dimension2d<int>(3, 2)));
    // The texture takes the resource's name.
    EXPECT_EQ(lines(screen.log), std::vector<std::string>{"Loaded texture: data/kit/Hero.png"});

    talvek::scene::CSceneManager& scenes = *screen.device().getSceneManager();
    talvek::video::IShaderManager& shaders = *driver.getShaderManager();
    const std::uint16_t shadersBefore = shaders.getShaderCount();
    screen.log.clear();
    EXPECT_EQ(scenes.getMesh("models/Scene.bdae"), nullptr);
    // The GLSL shader manager's optional configuration is no resource, once per program; then
    // the loader's line: it attaches the scene and reports no mesh. A file it could not open
    // would have said so.
    const std::string config = "ERROR: Missing file: glsl_config";
    EXPECT_EQ(
        lines(screen.log),
        (std::vector<std::string>{
            config, config, config, config,
            "Could not load mesh, file format seems to be unsupported: data/kit/scene.bdae"}));
    ASSERT_FALSE(scenes.getRootSceneNode()->getChildren().empty());
    const talvek::scene::ISceneNode& root = scenes.getRootSceneNode()->getChildren().back();
    ASSERT_EQ(root.getType(), talvek::collada::ESNT_COLLADA_ROOT);
    EXPECT_TRUE(static_cast<const talvek::collada::CRootSceneNode&>(root).getSceneNodeFromUID(
        databuild::kKitSceneCubeNode));

    // The effects' programs were built from the shader resources.
    bool lit = false;
    for (std::uint16_t id = shadersBefore; id < shaders.getShaderCount(); ++id)
        lit =
            lit || shaders.getShader(id)->getName().find(databuild::kKitSceneLitVertexShader) == 0;
    EXPECT_TRUE(lit) << shaders.getShaderCount() - shadersBefore << " new shaders";
    // The scene's picture became a texture.
    const boost::intrusive_ptr<talvek::video::ITexture> scenePicture =
        driver.getTextureManager()->getTexture(databuild::kKitScenePicture);
    ASSERT_TRUE(scenePicture);
    EXPECT_GT(scenePicture->getOriginalSize().Width, 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked, DeviceLoadsThroughResources, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Packed" : "Plain";
                         });

}  // namespace
