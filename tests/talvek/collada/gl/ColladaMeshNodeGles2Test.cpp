// Collada mesh nodes drawn by the scene manager through the OpenGL ES 2.0 driver, read back from
// the pbuffer: a cube made from geometry records covers the pixels the numpy projection of its
// corners predicts in every vertex layout and at every orientation the model lists, and a blended
// buffer of a Collada mesh is drawn in the transparent pass over an opaque one of the same mesh.
#include <gtest/gtest.h>

#include "../../scene/gl/SceneGlTestSupport.h"
#include "../ColladaMeshTestSupport.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"

namespace scenegltest {
namespace {

using colladatest::CCubeRecords;

class ColladaMeshNodeOnGles2 : public ProjectionModel {
protected:
    // A node at the origin under the root showing a mesh of the records, buffer j drawn with
    // material j; the buffers are static and bound at once.
    static collada::CMeshSceneNode*
    addColladaNode(scene::CSceneManager& manager, CCubeRecords& records,
                   const std::vector<intrusive_ptr<video::CMaterial>>& materials)
    {
        collada::SBufferConfig config;
        config.Usage = video::EBU_STATIC;
        config.BindNow = true;
        const intrusive_ptr<collada::CMesh> mesh(
            new collada::CMesh(collada::CColladaDatabase(intrusive_ptr<collada::CResFile>()),
                               manager.getVideoDriver(), "cubes", records.Mesh, config, config));
        for (unsigned j = 0; j < materials.size(); ++j)
            mesh->setMaterial(j, materials[j], nullptr);
        auto* node =
            new collada::CMeshSceneNode(mesh, nullptr, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
        manager.getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }
};

TEST_F(ColladaMeshNodeOnGles2, ACubeOfEachLayoutCoversThePixelsOfItsProjectedCorners)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> white =
        colorMaterial(*driver, "white", FLAT_VERTEX, video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(white);
    const std::vector<SCoverageCase> cases = coverageCases();
    ASSERT_EQ(cases.size(), 6u);
    for (const colladatest::E_LAYOUT layout :
         {colladatest::LAYOUT_SEPARATE, colladatest::LAYOUT_INTERLEAVED,
          colladatest::LAYOUT_QUANTISED}) {
        for (const SCoverageCase& c : cases) {
            SCOPED_TRACE(c.Id + " " + colladatest::LAYOUT_NAMES[layout]);
            CCubeRecords records(layout, {c.CubeSize});
            drawCoverageFrame(*driver, c, [&](scene::CSceneManager& manager) {
                return addColladaNode(manager, records, {white});
            });
            EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
            expectCoverage(context, c);
        }
    }
}

TEST_F(ColladaMeshNodeOnGles2, ABlendedBufferIsDrawnOverTheOpaqueOneBehindIt)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> green = colorMaterial(
        *driver, "green", FLAT_VERTEX, video::SColor(0, 255, 0, 128), alphaBlending());
    const intrusive_ptr<video::CMaterial> red =
        colorMaterial(*driver, "red", FLAT_VERTEX, video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(green && red);
    // The blended cube is buffer 0 and encloses the opaque one: drawn in buffer order, it would
    // hide the red cube behind its depth.
    for (const colladatest::E_LAYOUT layout :
         {colladatest::LAYOUT_INTERLEAVED, colladatest::LAYOUT_QUANTISED}) {
        SCOPED_TRACE(colladatest::LAYOUT_NAMES[layout]);
        CCubeRecords records(layout, {1.5f, 1.0f});
        const std::uint32_t pixel =
            drawFrontFaceCentre(context, *driver, [&](scene::CSceneManager& manager) {
                return addColladaNode(manager, records, {green, red});
            });
        // Half green over red: (0.5, 0.5, 0).
        EXPECT_TRUE(gles2test::near(pixel >> 8, 0x808000, 2)) << std::hex << pixel;
    }
}

}  // namespace
}  // namespace scenegltest
