// A cube mesh node seen by a camera through the OpenGL ES 1.1 driver, with a fixed-function
// material, covers the pixels the numpy projection of its corners predicts, as on GL ES 2.0.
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
    ASSERT_EQ(cases.size(), 4u);
    for (const SCoverageCase& c : cases) {
        SCOPED_TRACE(c.Id);
        drawCoverageFrame(*driver, c, unlit);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        expectCoverage(context, c);
    }
}

}  // namespace
}  // namespace scenegltest
