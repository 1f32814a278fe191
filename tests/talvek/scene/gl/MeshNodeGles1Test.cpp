// Camera, light and mesh nodes through the OpenGL ES 1.1 driver with fixed-function materials, as
// on GL ES 2.0: a cube covers the pixels the numpy projection of its corners predicts, and the
// fixed-function light follows its node.
#include <gtest/gtest.h>

#include "SceneGlTestSupport.h"

namespace scenegltest {
namespace {

class MeshNodeOnGles1 : public ProjectionModel {};

TEST_F(MeshNodeOnGles1, ACubeCoversThePixelsOfItsProjectedCorners)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> unlit = unlitMaterial(*driver);
    ASSERT_TRUE(unlit);
    const std::vector<SCoverageCase> cases = coverageCases();
    ASSERT_EQ(cases.size(), 6u);
    for (const SCoverageCase& c : cases) {
        SCOPED_TRACE(c.Id);
        drawCoverageFrame(*driver, c, unlit);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        expectCoverage(context, c);
    }
}

TEST_F(MeshNodeOnGles1, TheFaceTowardsTheLightNodeIsBrighterAndMovingTheNodeSwapsThem)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const intrusive_ptr<video::IShader> shader(const_cast<video::CFixedGLShader*>(
        gles1test::makeShader(*driver, gles1test::litVertex(1), gles1test::unitsFragment(0))));
    const intrusive_ptr<video::CMaterial> lit = builtMaterial(*driver, "lit", shader);
    ASSERT_TRUE(lit);
    const video::CMaterialRenderer& renderer = *lit->getMaterialRenderer();
    ASSERT_TRUE(lit->setParameterCvt(renderer.getParameterID(video::ESPT_DIFFUSE_COLOR), 0,
                                     video::SColor(255, 255, 255, 255)));
    ASSERT_TRUE(lit->setParameterCvt(renderer.getParameterID(video::ESPT_AMBIENT_COLOR), 0,
                                     video::SColor(255, 255, 255, 255)));
    expectLitFaces(drawLitCubeTwice(context, *driver, lit));
}

}  // namespace
}  // namespace scenegltest
