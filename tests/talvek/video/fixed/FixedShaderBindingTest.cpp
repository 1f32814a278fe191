// Materials bind to fixed-function shaders as to GLSL programs: a renderer built with automatic
// binding over a lit, fogged, textured fixed-function pass binds every parameter, the material's
// constants and textures to material parameters, the lights, scene ambient light and fog to the
// driver's global parameters.
#include <gtest/gtest.h>

#include <string>

#include "FixedShaderTestSupport.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "testsupport/talvek/CMaterialDriver.h"

namespace {

using namespace fixedtest;

// Builds one lit, fogged, textured shader through the manager, wraps it in a material renderer
// with one technique and one pass, then walks the pass's binding table beside the shader's
// parameter list. Each entry is sorted by parameter type into driver globals or the renderer's own
// parameters. The manager needs the driver at init and is destroyed before the base fixture is
// torn down.
class FixedShaderBindingTest : public shadertest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        manager->init(&driver, false);
    }
    void TearDown() override
    {
        manager.reset();
        EngineTest::TearDown();
    }

    // Declaration order matters: the driver is constructed with the device's address, so the
    // device must come first.
    shadertest::CTestDevice device{log};
    testsupport::CMaterialDriver driver{&device};
    std::unique_ptr<CFixedGLShaderManager> manager{new CFixedGLShaderManager};
};

TEST_F(FixedShaderBindingTest, AutomaticBindingBindsEveryParameter)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(2);
    v.setFogMode(EFM_LINEAR);
    SFixedGLShaderFragmentState f = activeUnits(1);
    f.setAlphaTestEnable(true);
    const boost::intrusive_ptr<IShader> shader = manager->createShader("lit", v, f);
    ASSERT_NE(shader, nullptr);

    CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
    ASSERT_TRUE(renderers.beginMaterialRenderer("fixed lit", true));
    ASSERT_TRUE(renderers.beginTechnique("main", true));
    ASSERT_TRUE(renderers.addRenderPass(shader, talvek::video::detail::renderpass::SRenderState()));
    renderers.endTechnique(true, 0);
    const std::uint16_t id = renderers.endMaterialRenderer();
    // 0xFFFF is the ID that stands for a failed build, so it must be ruled out before the lookup.
    ASSERT_NE(id, 0xFFFF);
    const boost::intrusive_ptr<CMaterialRenderer> renderer = renderers.getRenderer(id);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(log.count(), 0u) << testing::PrintToString(log.texts());

    const SRenderPass& pass = renderer->getRenderPass(0, 0);
    ASSERT_EQ(pass.Shader, shader.get());
    for (std::uint16_t i = 0; i < shader->getParameterCount(0); ++i) {
        const SShaderParameterDef* def = shader->getParameterDef(0, i);
        // Bindings runs parallel to the shader's parameter list: entry i belongs to parameter i.
        const std::uint16_t binding = pass.Bindings[i];
        SCOPED_TRACE(def->Name.c_str());
        ASSERT_NE(binding, CMaterialRenderer::UNBOUND);
        // One bit of the binding marks a driver global. With it clear, the value serves directly
        // as an index into the renderer's own parameters.
        const bool global = (binding & CMaterialRenderer::GLOBAL_BINDING) != 0;
        switch (def->getType()) {
        case ESPT_SCENE_AMBIENT_LIGHT:
        case ESPT_FOG_START_END:
        case ESPT_FOG_COLOR:
        case ESPT_LIGHT_POSITION:
        case ESPT_LIGHT_DIRECTION:
        case ESPT_LIGHT_ATTENUATION:
        case ESPT_LIGHT_AMBIENT_COLOR:
        case ESPT_LIGHT_DIFFUSE_COLOR:
        case ESPT_LIGHT_SPECULAR_COLOR:
        case ESPT_LIGHT_SPOT_EXPONENT:
        case ESPT_LIGHT_SPOT_CUTOFF:
            EXPECT_TRUE(global);
            break;
        // Whatever is not scene, fog or light state, such as the alpha reference or a texture,
        // must have a material parameter of the same name, type and value type.
        default: {
            ASSERT_FALSE(global);
            const SShaderParameterDef* own = renderer->getParameterDef(binding);
            ASSERT_NE(own, nullptr);
            EXPECT_STREQ(own->Name.c_str(), def->Name.c_str());
            EXPECT_EQ(own->Type, def->Type);
            EXPECT_EQ(own->ValueType, def->ValueType);
        }
        }
    }
}

}  // namespace
