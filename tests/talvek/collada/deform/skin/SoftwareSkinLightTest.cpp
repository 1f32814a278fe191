// The light vectors of software skinning on Mesa's OpenGL ES 1.1 driver, whose fixed-function
// passes can colour vertices by a skinned object-space light: the pass's light (the driver's
// first dynamic light, bound automatically) is brought into bind space by each influence and
// written to Color0, against the numpy model, for directional and point lights, with and without
// normals (a point light's vector is the vertex position minus the light position on both).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../../scene/gl/SceneGlTestSupport.h"
#include "SkinTestSupport.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/detail/CColladaSoftwareSkinTechnique.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CLight.h"
#include "testsupport/talvek/KitDocuments.h"

namespace scenegltest {
namespace {

using collada::detail::CColladaSoftwareSkinTechnique;
namespace bdae = databuild::bdae;
using skintest::SSkinCase;

// One row of the test table. The colour generation goes in through the shader, and the mode is
// what the technique must derive from it, so the two have to agree in every row.
struct SLightCase {
    const char* name;
    video::E_COLOR_GEN colorGen;
    bool normals;
    CColladaSoftwareSkinTechnique::E_LIGHT_MODE mode;
};

// GoogleTest prints a failing case's parameter through this operator; without it the message would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const SLightCase& c)
{
    return out << c.name;
}

// GoogleTest builds a new fixture for each case, so all four can load their own document under the
// same name, light.bdae, into a fresh file manager.
class SoftwareSkinLight : public ::testing::TestWithParam<SLightCase> {
protected:
    collada::CResFileManager files{nullptr};
    testsupport::TempDir dir;
};

TEST_P(SoftwareSkinLight, ColoursCarryTheLightInBindSpace)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const SLightCase& light = GetParam();
    video::SFixedGLShaderVertexState vertex;
    vertex.setColorGen(light.colorGen);
    const intrusive_ptr<video::IShader> shader(const_cast<video::CFixedGLShader*>(
        gles1test::makeShader(*driver, vertex, gles1test::unitsFragment(0))));
    const intrusive_ptr<video::CMaterial> material = builtMaterial(*driver, light.name, shader);
    ASSERT_TRUE(material);

    // The light the pass reads, turned and placed.
    const intrusive_ptr<video::CLight> lamp = video::CLight::allocate();
    ASSERT_TRUE(lamp);
    // The fixed seed makes every run repeat the same light and joint poses. The generator is used
    // again by moveJoints below, so an extra draw in between changes the poses.
    std::mt19937 random(31);
    const std::array<float, 16> placed = skintest::randomAffine(random, 3.0f, 1.0f, 1.0f);
    core::CMatrix4<float> transformation(core::EM4CONST_NOTHING);
    std::memcpy(transformation.pointer(), placed.data(), sizeof(float) * 16);
    ASSERT_TRUE(lamp->setAbsoluteTransformation(transformation));
    video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    ASSERT_TRUE(globals->setParameter(driver->getFirstDynamicLightParameterId(), 0, lamp));

    // In order: 6 joints, 3 influences a vertex, 30 vertices, no joint boxes, normals as the case
    // asks, and seed 32.
    const SSkinCase c{light.name, 6, 3, 30, false, light.normals, 32};
    const bdae::Document document = skintest::skinDocument(c);
    collada::CResFile* file = testsupport::loadDocument(files, "light.bdae", document);
    ASSERT_TRUE(file);
    const collada::CColladaDatabase database{intrusive_ptr<collada::CResFile>(file)};
    const intrusive_ptr<collada::CRootSceneNode> root =
        testsupport::adopt(database.constructScene(driver.get()));
    ASSERT_TRUE(root);
    collada::CSkinnedMesh* mesh = skintest::skinnedMesh(*root);
    ASSERT_TRUE(mesh);
    // The material carries the colour generation, so it must be on buffer 0 before the buffer is
    // prepared.
    mesh->setMaterial(0, material, nullptr);
    skintest::moveJoints(*root, c.joints, random);
    mesh->onAnimate(0);
    // The skinned streams are read back from the proxy further down, so nothing may release the
    // process buffer before then.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver.get(), 0),
              unsigned{video::EDAR_ATTACHED});
    const auto* software = static_cast<const CColladaSoftwareSkinTechnique*>(
        mesh->getTechnique(collada::CSkinnedMesh::ET_SOFTWARE));
    EXPECT_EQ(software->getLightMode(), light.mode);

    // The matrix is column-major. Mode 1 takes elements 8 to 10, the light's third axis, as a
    // direction; otherwise elements 12 to 14, its translation, serve as the position.
    const float* m = transformation.pointer();
    const float vector[3] = {m[light.mode == 1 ? 8 : 12], m[light.mode == 1 ? 9 : 13],
                             m[light.mode == 1 ? 10 : 14]};
    // The model gets the joints' world matrices as they stand now, so the joints must not move
    // between preparing the buffer and this call.
    const skintest::SModelAnswer model = skintest::runModel(
        dir, document, skintest::jointWorlds(*root, c.joints), light.mode, vector);
    ASSERT_EQ(model.Vertices.size(), c.vertices);
    const intrusive_ptr<scene::CMeshBuffer> proxy = mesh->getMeshBuffer(0);
    const video::CVertexStreams& streams = *proxy->getVertexStreams();
    const video::SVertexStream* colour = streams.getStream(video::EVA_COLOR0);
    // A missing attribute is reported as end(), not null, so this check has to come before the
    // stream is dereferenced.
    ASSERT_NE(colour, streams.end());
    ASSERT_TRUE(colour->Buffer && colour->Buffer->getData());
    for (unsigned v = 0; v < c.vertices; ++v) {
        float ours[4];
        std::memcpy(ours,
                    static_cast<const unsigned char*>(colour->Buffer->getData()) +
                        colour->getBytePosition(v),
                    sizeof ours);
        // A model row holds the position at 0 to 2, the normal at 3 to 5 and the colour from 6, so
        // component 3 of the colour is compared with entry 9.
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_PRED2(skintest::near, ours[k], model.Vertices[v][6 + k])
                << "vertex " << v << " component " << k;
    }
}

// The last argument turns each row's name into the test's suffix, as in
// ColoursCarryTheLightInBindSpace/Point, so names must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lights, SoftwareSkinLight,
    ::testing::Values(SLightCase{"Directional", video::ECG_SKINNED_OBJECT_SPACE_DIRECTIONAL_LIGHT,
                                 true, CColladaSoftwareSkinTechnique::ELM_DIRECTIONAL},
                      SLightCase{"Point", video::ECG_SKINNED_OBJECT_SPACE_POINT_LIGHT, true,
                                 CColladaSoftwareSkinTechnique::ELM_POINT},
                      SLightCase{"PointWithoutNormals", video::ECG_SKINNED_OBJECT_SPACE_POINT_LIGHT,
                                 false, CColladaSoftwareSkinTechnique::ELM_POINT},
                      SLightCase{"DirectionalWithoutNormals",
                                 video::ECG_SKINNED_OBJECT_SPACE_DIRECTIONAL_LIGHT, false,
                                 CColladaSoftwareSkinTechnique::ELM_DIRECTIONAL}),
    [](const ::testing::TestParamInfo<SLightCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenegltest
