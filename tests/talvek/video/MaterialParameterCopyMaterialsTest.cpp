// copyMaterialParameters over materials built by the renderer builder: the values the target's
// pass binds to material parameters come from the parameter the source's pass binds at the same
// stage and position; globals, unbound positions and positions the source lacks stay as they
// were.
#include "MaterialTestSupport.h"

#include "talvek/video/materialParameterHelpers.h"
#include "testsupport/talvek/CTestTexture.h"

namespace {

using namespace materialtest;
using TexturePtr = boost::intrusive_ptr<ITexture>;

class MaterialParameterCopyMaterials : public MaterialEngineTest {};

TEST_F(MaterialParameterCopyMaterials, BoundValuesFollowStageAndPosition)
{
    addPinkShader();
    // The source's vertex stage has three parameters, the target's one: a fragment parameter
    // found by its position over both stages would land on the source's global matrix.
    const ShaderPtr wide =
        addShader("wide",
                  {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4),
                   parameter("uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4),
                   parameter("uSizes", ESPT_CONSTANT, ESPVT_FLOAT2, 3)},
                  {parameter("uTex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 1),
                   parameter("uShine", ESPT_SHININESS, ESPVT_FLOAT)});
    const ShaderPtr narrow = addShader("narrow", {parameter("uTint", ESPT_COLOR, ESPVT_COLORF)},
                                       {parameter("uMap", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 1),
                                        parameter("uGloss", ESPT_SHININESS, ESPVT_INT),
                                        parameter("uExtra", ESPT_CONSTANT, ESPVT_FLOAT)});
    const RendererPtr wideRenderer = renderer(build("wide", {{wide}}));
    const RendererPtr narrowRenderer = renderer(build("narrow", {{narrow}}));
    ASSERT_TRUE(wideRenderer && narrowRenderer);
    const MaterialPtr source = CMaterial::allocate(wideRenderer);
    const MaterialPtr same = CMaterial::allocate(wideRenderer);
    const MaterialPtr target = CMaterial::allocate(narrowRenderer);
    ASSERT_TRUE(source && same && target);

    const TexturePtr texture(new testsupport::CTestTexture());
    const core::vector2d<float> sizes[3] = {{1, 2}, {3, 4}, {5, 6}};
    ASSERT_TRUE(source->setParameter(wideRenderer->getParameterID("uColor"), 0,
                                     core::vector4d<float>(0.25f, 0.5f, 0.75f, 1)));
    ASSERT_TRUE(source->setParameter(wideRenderer->getParameterID("uSizes"), sizes, 0));
    ASSERT_TRUE(source->setParameter(wideRenderer->getParameterID("uTex"), 0, texture));
    ASSERT_TRUE(source->setParameter(wideRenderer->getParameterID("uShine"), 0, 7.75f));
    ASSERT_TRUE(target->setParameter(narrowRenderer->getParameterID("uExtra"), 0, 3.5f));
    log.clear();

    // Same renderer: colour, sizes, texture and shininess; the matrix is a global.
    EXPECT_EQ(core::copyMaterialParameters(*same, *source), 4u);
    for (const char* name : {"uColor", "uSizes", "uTex", "uShine"}) {
        const std::uint16_t id = wideRenderer->getParameterID(name);
        EXPECT_TRUE(core::compareParameter(*same, id, *source, id)) << name;
    }

    // Another shader: each stage's parameters by their position in the stage, converted into
    // the target's value types; the target's third fragment parameter has no partner.
    EXPECT_EQ(core::copyMaterialParameters(*target, *source), 3u);
    SColorf tint;
    EXPECT_TRUE(target->getParameter(narrowRenderer->getParameterID("uTint"), 0, tint));
    EXPECT_EQ(tint.r, 0.25f);
    EXPECT_EQ(tint.g, 0.5f);
    EXPECT_EQ(tint.b, 0.75f);
    TexturePtr map;
    EXPECT_TRUE(target->getParameter(narrowRenderer->getParameterID("uMap"), 0, map));
    EXPECT_EQ(map, texture);
    int gloss = 0;
    EXPECT_TRUE(target->getParameter(narrowRenderer->getParameterID("uGloss"), 0, gloss));
    EXPECT_EQ(gloss, 7);
    float extra = 0;
    EXPECT_TRUE(target->getParameter(narrowRenderer->getParameterID("uExtra"), 0, extra));
    EXPECT_EQ(extra, 3.5f);
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace
