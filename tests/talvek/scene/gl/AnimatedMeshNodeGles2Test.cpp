// The animated mesh node drawn by the scene manager through the OpenGL ES 2.0 driver, read back
// from the pbuffer: the current frame's cube covers the pixels the numpy projection predicts at
// every orientation the model lists (the other frames are of other sizes), a blended buffer is
// drawn in the transparent pass over an opaque one, and rendering from identity ignores the
// node's placement.
#include <gtest/gtest.h>

#include "SceneGlTestSupport.h"
#include "talvek/scene/CAnimatedMeshSceneNode.h"
#include "talvek/scene/SAnimatedMesh.h"

namespace scenegltest {
namespace {

class AnimatedMeshNodeOnGles2 : public ProjectionModel {
protected:
    // One cube buffer of each (edge, material) a frame, the edges scaled by the frame's scale;
    // the node under the root stands on `frame`.
    static scene::CAnimatedMeshSceneNode*
    addAnimatedNode(scene::CSceneManager& manager, video::IVideoDriver& driver,
                    const std::vector<std::pair<float, intrusive_ptr<video::CMaterial>>>& buffers,
                    const std::vector<float>& frameScales, int frame)
    {
        const intrusive_ptr<scene::SAnimatedMesh> mesh(new scene::SAnimatedMesh());
        for (const float scale : frameScales) {
            const intrusive_ptr<scene::CMesh> cubes(new scene::CMesh());
            for (const auto& buffer : buffers)
                cubes->addMeshBuffer(scene::createCubeMesh(kCubeMask, &driver, buffer.first * scale)
                                         ->getMeshBuffer(0),
                                     buffer.second, nullptr);
            cubes->recalculateBoundingBox();
            mesh->addMesh(cubes);
        }
        mesh->recalculateBoundingBox();
        auto* node =
            new scene::CAnimatedMeshSceneNode(mesh, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
        manager.getRootSceneNode()->addChild(node);
        node->drop();
        node->setFrameLoop(frame, frame);
        return node;
    }
};

TEST_F(AnimatedMeshNodeOnGles2, TheCurrentFrameCoversThePixelsOfItsProjectedCorners)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> white =
        colorMaterial(*driver, "white", FLAT_VERTEX, video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(white);
    const std::vector<SCoverageCase> cases = coverageCases();
    ASSERT_EQ(cases.size(), 6u);
    for (const SCoverageCase& c : cases) {
        SCOPED_TRACE(c.Id);
        drawCoverageFrame(*driver, c, [&](scene::CSceneManager& manager) {
            return addAnimatedNode(manager, *driver, {{c.CubeSize, white}}, {0.25f, 1, 3}, 1);
        });
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        expectCoverage(context, c);
    }
}

TEST_F(AnimatedMeshNodeOnGles2, ABlendedBufferIsDrawnOverTheOpaqueOneBehindIt)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> green = colorMaterial(
        *driver, "green", FLAT_VERTEX, video::SColor(0, 255, 0, 128), alphaBlending());
    const intrusive_ptr<video::CMaterial> red =
        colorMaterial(*driver, "red", FLAT_VERTEX, video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(green && red);
    // Each frame: a blended cube first, enclosing an opaque one. Drawn in buffer order the
    // blended one would hide the red cube behind its depth.
    const std::uint32_t pixel = drawFrontFaceCentre(context, *driver, [&](scene::CSceneManager& m) {
        return addAnimatedNode(m, *driver, {{1.5f, green}, {1.0f, red}}, {1, 1}, 1);
    });
    // Half green over red: (0.5, 0.5, 0).
    EXPECT_TRUE(gles2test::near(pixel >> 8, 0x808000, 2)) << std::hex << pixel;
}

TEST_F(AnimatedMeshNodeOnGles2, RenderingFromIdentityIgnoresThePlacement)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> red =
        colorMaterial(*driver, "red", FLAT_VERTEX, video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(red);
    for (const bool identity : {false, true}) {
        SCOPED_TRACE(identity);
        const std::uint32_t pixel =
            drawFrontFaceCentre(context, *driver, [&](scene::CSceneManager& m) {
                scene::CAnimatedMeshSceneNode* node =
                    addAnimatedNode(m, *driver, {{1.0f, red}}, {1}, 0);
                // Out of the camera's sight, and never culled.
                node->setPosition({50, 0, 0});
                node->setAutomaticCulling(scene::EAC_OFF);
                node->setRenderFromIdentity(identity);
                return node;
            });
        EXPECT_TRUE(gles2test::near(pixel >> 8, identity ? 0xFF0000 : 0x000000, 2))
            << std::hex << pixel;
    }
}

}  // namespace
}  // namespace scenegltest
