// Camera, light and mesh nodes drawn by the scene manager through the OpenGL ES 2.0 driver, read
// back from the pbuffer: a cube covers the pixels the numpy projection of its corners predicts at
// every orientation the model lists, a blended buffer of a mesh is drawn in the transparent pass
// over an opaque one of the same mesh, and a point light follows its node.
#include <gtest/gtest.h>

#include "SceneGlTestSupport.h"

namespace scenegltest {
namespace {

class MeshNodeOnGles2 : public ProjectionModel {};

TEST_F(MeshNodeOnGles2, ACubeCoversThePixelsOfItsProjectedCorners)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> white =
        colorMaterial(*driver, "white", FLAT_VERTEX, video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(white);
    const std::vector<SCoverageCase> cases = coverageCases();
    ASSERT_EQ(cases.size(), 6u);
    for (const SCoverageCase& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_EQ(c.Width, context.options().width);
        ASSERT_EQ(c.Height, context.options().height);
        drawCoverageFrame(*driver, c, white);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        expectCoverage(context, c);
    }
}

TEST_F(MeshNodeOnGles2, ABlendedBufferIsDrawnOverTheOpaqueOneBehindIt)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> green = colorMaterial(
        *driver, "green", FLAT_VERTEX, video::SColor(0, 255, 0, 128), alphaBlending());
    const intrusive_ptr<video::CMaterial> red =
        colorMaterial(*driver, "red", FLAT_VERTEX, video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(green && red);
    // The blended cube comes first and encloses the opaque one: drawn in buffer order, it would
    // hide the red cube behind its depth.
    const std::uint32_t pixel = drawFrontFaceCentre(context, *driver, [&](scene::CSceneManager& m) {
        const intrusive_ptr<scene::CMesh> mesh(new scene::CMesh());
        mesh->addMeshBuffer(scene::createCubeMesh(kCubeMask, driver.get(), 1.5f)->getMeshBuffer(0),
                            green, nullptr);
        mesh->addMeshBuffer(scene::createCubeMesh(kCubeMask, driver.get(), 1.0f)->getMeshBuffer(0),
                            red, nullptr);
        mesh->recalculateBoundingBox();
        return addMeshNode(m, mesh);
    });
    // Half green over red: (0.5, 0.5, 0).
    EXPECT_TRUE(gles2test::near(pixel >> 8, 0x808000, 2)) << std::hex << pixel;
}

// Per-vertex diffuse light from the point light's position, in world space.
constexpr const char* LIT_VERTEX =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform mat4 World;\n"
    "uniform vec4 lightPosition;\n"
    "varying float brightness;\n"
    "void main() {\n"
    "    gl_Position = WorldViewProjection * position;\n"
    "    vec3 toLight = normalize(lightPosition.xyz - (World * position).xyz);\n"
    "    brightness = max(dot(normalize((World * vec4(normal, 0.0)).xyz), toLight), 0.0);\n"
    "}\n";
// The scene's ambient light plus the diffuse part, as the fixed-function light of a white
// material gives them.
constexpr const char* LIT_FRAGMENT =
    "precision mediump float;\n"
    "uniform vec4 sceneAmbient;\n"
    "varying float brightness;\n"
    "void main() { gl_FragColor = vec4(sceneAmbient.rgb + vec3(0.8 * brightness), 1.0); }\n";

TEST_F(MeshNodeOnGles2, TheFaceTowardsTheLightNodeIsBrighterAndMovingTheNodeSwapsThem)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> lit =
        glslMaterial(*driver, "lit", LIT_VERTEX, LIT_FRAGMENT);
    ASSERT_TRUE(lit);
    expectLitFaces(drawLitCubeTwice(context, *driver, lit));
}

}  // namespace
}  // namespace scenegltest
