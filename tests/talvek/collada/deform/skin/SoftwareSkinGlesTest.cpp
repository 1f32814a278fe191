// A software-skinned cube drawn by the scene manager through Mesa's OpenGL ES 2.0 and 1.1
// drivers, read back from the pbuffer: its bind pose is a unit cube that two joints (with a bind
// shape matrix) move to where the numpy projection model places the cube of each coverage case,
// and it covers the pixels that model predicts, edges within a pixel. The skin's node transform
// is not applied again: skinned vertices are already in world space.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../../../scene/gl/SceneGlTestSupport.h"
#include "SkinTestSupport.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "testsupport/talvek/KitDocuments.h"

namespace scenegltest {
namespace {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

// Where the two joints stand.
constexpr std::array<std::array<float, 3>, 2> JOINTS = {{{1, 2, 3}, {-2, 0, 1}}};
// The bind shape matrix scales by this.
constexpr float BIND_SHAPE_SCALE = 2;

// Scale s and translation t, column-major.
std::array<float, 16> scaleThenMove(const V3& s, const V3& t)
{
    return {s.X, 0, 0, 0, 0, s.Y, 0, 0, 0, 0, s.Z, 0, t.X, t.Y, t.Z, 1};
}

// A unit cube (both windings of every triangle, so that face culling cannot matter) skinned by
// two joints to the case's cube: P(j) = W(j) x IBM(j) x BSM must be the node's scale and move.
bdae::Document cubeSkin(const SCoverageCase& c)
{
    bdae::Geometry g;
    g.id = "cube";
    g.streams = {{L::Float, 3, {}}};
    for (int corner = 0; corner < 8; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            g.streams[0].values.push_back((corner >> axis & 1) ? 0.5 : -0.5);
    bdae::MeshBuffer buffer;
    buffer.sources[skintest::POSITION_SOURCE] = 0;
    buffer.lastVertex = 7;
    // Per axis, the two faces (bit clear, bit set), each two triangles.
    for (unsigned axis = 0; axis < 3; ++axis) {
        const unsigned u = 1u << ((axis + 1) % 3), v = 1u << ((axis + 2) % 3);
        for (unsigned side : {0u, 1u << axis}) {
            const unsigned quad[4] = {side, side | u, side | u | v, side | v};
            for (const auto& t : {std::array<unsigned, 3>{quad[0], quad[1], quad[2]},
                                  std::array<unsigned, 3>{quad[0], quad[2], quad[3]}}) {
                buffer.indices.insert(buffer.indices.end(), {t[0], t[1], t[2]});
                buffer.indices.insert(buffer.indices.end(), {t[0], t[2], t[1]});
            }
        }
    }
    g.buffers = {buffer};
    g.box = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};

    const V3 scale = c.NodeScale * c.CubeSize;
    bdae::Controller controller;
    controller.kind = L::controller::kSkin;
    controller.id = "skin";
    bdae::Skin& skin = controller.skin;
    skin.source = "#cube";
    skin.bindShape = scaleThenMove(V3(BIND_SHAPE_SCALE), V3(0));
    skin.maxInfluences = 2;
    bdae::Node skeleton;
    skeleton.id = skeleton.name = "skeleton";
    for (unsigned j = 0; j < JOINTS.size(); ++j) {
        const V3 at(JOINTS[j][0], JOINTS[j][1], JOINTS[j][2]);
        skin.joints.push_back(skintest::jointScope(j));
        // W(j) moves by `at`: its inverse moves back, after the node's scale and move and the
        // bind shape's scale undone.
        skin.inverseBinds.push_back(scaleThenMove(scale / BIND_SHAPE_SCALE, c.NodePosition - at));
        // The cube's box in the joint's space, so that the skin is not culled.
        const V3 low = c.NodePosition - scale * 0.5f - at,
                 high = c.NodePosition + scale * 0.5f - at;
        skin.boxes.push_back({low.X, low.Y, low.Z, high.X, high.Y, high.Z});
        bdae::Node joint;
        joint.id = joint.name = "node-" + skintest::jointScope(j);
        joint.scopeId = skintest::jointScope(j);
        joint.position = JOINTS[j];
        skeleton.children.push_back(joint);
    }
    for (unsigned v = 0; v < 8; ++v) {
        bdae::Influence influence;
        // Halves of both joints, or joint 1 alone (its other index byte names no joint).
        influence.joints = {0, 1, 0, 0};
        influence.weights = v % 2 ? std::vector<float>{0.5f, 0.5f} : std::vector<float>{1.0f};
        if (v % 2 == 0)
            influence.joints = {1, 255, 0, 0};
        skin.influences.push_back(influence);
    }
    bdae::Document d;
    d.geometries = {g};
    d.controllers = {controller};
    testsupport::setMainScene(d, {skeleton, testsupport::controllerInstanceNode("#skin")});
    return d;
}

class SoftwareSkinOnGles : public ProjectionModel {
protected:
    // The case's skinned cube drawn with the material, then checked against the model's mask.
    void expectSkinnedCoverage(const testsupport::GlesContext& context, video::IVideoDriver& driver,
                               const intrusive_ptr<video::CMaterial>& material)
    {
        const std::vector<SCoverageCase> cases = coverageCases();
        ASSERT_FALSE(cases.empty());
        for (const SCoverageCase& c : cases) {
            SCOPED_TRACE(c.Id);
            collada::CResFile* file =
                testsupport::loadDocument(files, "skin-" + c.Id + ".bdae", cubeSkin(c));
            ASSERT_TRUE(file);
            const collada::CColladaDatabase database{intrusive_ptr<collada::CResFile>(file)};
            const intrusive_ptr<collada::CRootSceneNode> root =
                testsupport::adopt(database.constructScene(&driver));
            ASSERT_TRUE(root);
            collada::CSkinnedMesh* mesh = skintest::skinnedMesh(*root);
            ASSERT_TRUE(mesh);
            mesh->setMaterial(0, material, nullptr);
            drawCoverageFrame(driver, c, [&](scene::CSceneManager& manager) -> scene::ISceneNode* {
                manager.getRootSceneNode()->addChild(root.get());
                return skintest::skinNode(*root);
            });
            EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
            expectCoverage(context, c);
            root->remove();
        }
    }

    collada::CResFileManager files{nullptr};
};

TEST_F(SoftwareSkinOnGles, OnGles2TheSkinnedCubeCoversThePixelsOfItsProjectedCorners)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> white =
        colorMaterial(*driver, "white", FLAT_VERTEX, video::SColor(255, 255, 255, 255));
    ASSERT_TRUE(white);
    expectSkinnedCoverage(context, *driver, white);
}

TEST_F(SoftwareSkinOnGles, OnGles1TheSkinnedCubeCoversThePixelsOfItsProjectedCorners)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const intrusive_ptr<video::CMaterial> unlit = unlitMaterial(*driver);
    ASSERT_TRUE(unlit);
    expectSkinnedCoverage(context, *driver, unlit);
}

}  // namespace
}  // namespace scenegltest
