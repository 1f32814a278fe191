// Applying the packed state of material passes, and which pass state a material commit applies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLDriverTestSupport.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "testsupport/talvek/GLCallCounter.h"

using namespace gldrivertest;
using testsupport::GLCallCounter;
using Block = talvek::video::detail::renderpass::SRenderState;

namespace {

// Builds a pass state whose equation, factors and constant colour all differ from the values a new
// driver caches (add, one, zero and colour 0), so applying it to a new driver has something to
// send. The depth test stays on, as in a fresh block.
Block blended()
{
    Block block;
    block.setBlendEnable(true);
    block.setBlendFactorSrc(EBF_SRC_ALPHA);
    block.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    block.setBlendEquation(EBE_SUBTRACT);
    block.BlendColor = SColor(0, 255, 0, 0);
    return block;
}

// Switches all the optional groups on in one block and checks GL itself, then applies a block with
// the groups off twice. The second time must be silent, which shows that apply compares with the
// driver's cache and does not resend.
TEST(CommonGLDriverPass, GroupsSwitchOnAndOffAgainstTheCache)
{
    REQUIRE_GL_DRIVER(context, driver);
    Block all = blended();
    all.setCullFaceEnable(true);
    all.setCullFace(EFS_FRONT);
    all.setDepthFunc(ECFN_GREATER);
    all.setPolygonOffsetFillEnable(true);
    all.PolygonOffsetFactor = 2.0f;
    all.PolygonOffsetUnits = 4.0f;
    all.setSampleCoverageEnable(true);
    all.setSampleCoverageInvert(true);
    all.SampleCoverageValue = 0.5f;
    all.setStencilTestEnable(true);
    all.setStencilFunc(ECFN_EQUAL);
    all.setStencilFuncRef(3);
    all.setStencilFuncMask(0x0F);
    all.setStencilOpFail(ESO_ZERO);
    all.setStencilOpZFail(ESO_REPLACE);
    all.setStencilOpZPass(ESO_INCREMENT);
    all.setFrontFace(EFW_CLOCKWISE);
    all.setDepthMask(false);
    all.setSampleAlphaToCoverageEnable(true);
    // Point size is checked through the driver's getter below, as setting it makes no GL call.
    all.PointSize = 3.0f;
    driver->apply(all);
    EXPECT_TRUE(glEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    GLfloat color[4];
    gl().glGetFloatv(GL_BLEND_COLOR, color);
    // Colour bytes reach GL as fractions, so green 255 reads back as 1.0.
    EXPECT_EQ(color[1], 1.0f);
    EXPECT_TRUE(glEnabled(GL_CULL_FACE));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT);
    // Nothing above enabled the depth test: a fresh block has it on.
    EXPECT_TRUE(glEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_TRUE(glEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(glFloat(GL_POLYGON_OFFSET_UNITS), 4.0f);
    EXPECT_TRUE(glEnabled(GL_SAMPLE_COVERAGE));
    EXPECT_EQ(glFloat(GL_SAMPLE_COVERAGE_VALUE), 0.5f);
    EXPECT_EQ(glInteger(GL_SAMPLE_COVERAGE_INVERT), GL_TRUE);
    EXPECT_TRUE(glEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(glInteger(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(glInteger(GL_STENCIL_REF), 3);
    EXPECT_EQ(glInteger(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(glInteger(GL_STENCIL_FAIL), GL_ZERO);
    EXPECT_EQ(glInteger(GL_STENCIL_PASS_DEPTH_FAIL), GL_REPLACE);
    EXPECT_EQ(glInteger(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR);
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(glEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    EXPECT_EQ(driver->getPointSize(), 3.0f);

    // Every group off: each capability is switched off once, then nothing is sent.
    Block none;
    // The depth test is the one group a fresh block switches on, so it has to be switched off by
    // hand for all groups to be off.
    none.setDepthTestEnable(false);
    {
        GLCallCounter counter;
        driver->apply(none);
        // Seven calls: blend, cull face, depth test, fill offset, sample coverage, stencil test
        // and alpha to coverage, the same seven that the loop below queries.
        EXPECT_EQ(counter.count("glDisable"), 7u);
        counter.reset();
        driver->apply(none);
        EXPECT_EQ(counter.total(), 0u);
    }
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_POLYGON_OFFSET_FILL,
                              GL_SAMPLE_COVERAGE, GL_STENCIL_TEST, GL_SAMPLE_ALPHA_TO_COVERAGE})
        EXPECT_FALSE(glEnabled(capability)) << capability;
    // The winding belongs to no switchable group, so the fresh block's counterclockwise value is
    // sent even with culling off.
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// A pass that says nothing about sample coverage must switch off what the pass before it switched
// on; otherwise coverage would leak into later materials.
TEST(CommonGLDriverPass, CoverageOfOnePassIsOffForTheNext)
{
    REQUIRE_GL_DRIVER(context, driver);
    Block covered;
    covered.setSampleCoverageEnable(true);
    driver->apply(covered);
    EXPECT_TRUE(glEnabled(GL_SAMPLE_COVERAGE));
    driver->apply(Block());
    EXPECT_FALSE(glEnabled(GL_SAMPLE_COVERAGE));
}

// The stencil function with its reference and mask, and the three stencil operations, are compared
// as two separate units. A change in one must not resend the other.
TEST(CommonGLDriverPass, EqualStencilWordsSendNoStencilCall)
{
    REQUIRE_GL_DRIVER(context, driver);
    Block first;
    first.setStencilTestEnable(true);
    first.setStencilFunc(ECFN_LESS);
    first.setStencilOpZPass(ESO_REPLACE);
    driver->apply(first);
    Block sameFunction = first;
    // Only the depth-pass operation differs from the applied block, so one glStencilOp is due and
    // no glStencilFunc.
    sameFunction.setStencilOpZPass(ESO_DECREMENT_WRAP);
    GLCallCounter counter;
    driver->apply(sameFunction);
    EXPECT_EQ(counter.count("glStencilFunc"), 0u);
    EXPECT_EQ(counter.count("glStencilOp"), 1u);
    counter.reset();
    // Copied from the block applied last, not from the first one, so the operations equal the
    // cache and the reference value is the sole difference.
    Block sameOperations = sameFunction;
    sameOperations.setStencilFuncRef(8);
    driver->apply(sameOperations);
    EXPECT_EQ(counter.count("glStencilFunc"), 1u);
    EXPECT_EQ(counter.count("glStencilOp"), 0u);
    EXPECT_EQ(glInteger(GL_STENCIL_REF), 8);
}

// Of the three offset switches, only the fill one has a GL capability in ES. A block that sets
// just the line switch therefore counts as having the fill offset off, in GL and in the cache.
TEST(CommonGLDriverPass, LineOrPointOffsetAloneTurnsTheFillOffsetOff)
{
    REQUIRE_GL_DRIVER(context, driver);
    Block fill;
    fill.setPolygonOffsetFillEnable(true);
    driver->apply(fill);
    EXPECT_TRUE(glEnabled(GL_POLYGON_OFFSET_FILL));
    Block line;
    line.setPolygonOffsetLineEnable(true);
    driver->apply(line);
    EXPECT_FALSE(glEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(driver->getPolygonOffsetFillEnable());
}

// Fills the fields with large numbers, some of them beyond the entries that have a GL value. Such
// values must be dropped before GL sees them, without an error and without changing the cache.
TEST(CommonGLDriverPass, FieldsAtTheirTopValuesSendNothingOutsideTheMaps)
{
    REQUIRE_GL_DRIVER(context, driver);
    Block top;
    top.setBlendEnable(true);
    top.setBlendFactorSrc(E_BLEND_FACTOR(15));
    top.setBlendFactorDest(E_BLEND_FACTOR(15));
    top.setBlendEquation(E_BLEND_EQUATION(7));
    top.setCullFaceEnable(true);
    top.setCullFace(E_FACE_SIDE(3));
    top.setDepthFunc(E_COMPARE_FUNC(7));
    top.setStencilTestEnable(true);
    top.setStencilFunc(E_COMPARE_FUNC(7));
    top.setStencilFuncRef(255);
    top.setStencilFuncMask(255);
    top.setStencilOpFail(E_STENCIL_OP(7));
    top.setStencilOpZFail(E_STENCIL_OP(7));
    top.setStencilOpZPass(E_STENCIL_OP(7));
    top.setPolygonModeFront(E_POLYGON_MODE(3));
    top.setPolygonModeBack(E_POLYGON_MODE(3));
    top.setFrontFace(EFW_CLOCKWISE);
    GLCallCounter counter;
    driver->apply(top);
    EXPECT_EQ(counter.count("glBlendFunc"), 0u);
    EXPECT_EQ(counter.count("glBlendEquation"), 0u);
    EXPECT_EQ(counter.count("glCullFace"), 0u);
    // Seven is still a valid stencil operation, so this call does go out, and GL reports GL_INVERT
    // for it.
    EXPECT_EQ(counter.count("glStencilOp"), 1u);
    EXPECT_EQ(glInteger(GL_STENCIL_FAIL), GL_INVERT);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    // Dropped values leave the cache at its starting values, so cache and GL still agree and a
    // later valid value is compared with the true state.
    EXPECT_EQ(driver->getCullFace(), EFS_BACK);
    EXPECT_EQ(driver->getBlendEquation(), EBE_ADD);
}

// ---- Which pass a material applies -------------------------------------------------------------

// A renderer with technique 0 of one pass (a blended one) and technique 1 of two passes; the
// second pass of technique 1 draws green with a program of its own, the others vertex colours.
class MaterialPasses : public ::testing::Test {
protected:
    // The renderer holds the shaders: they go with it, before the driver.
    boost::intrusive_ptr<CMaterialRenderer> makeRenderer(COpenGLES2Driver& driver)
    {
        // The driver hands out its shader manager by base type. The cast relies on this driver's
        // manager being the GLSL one.
        auto* shaders = static_cast<CGLSLShaderManager*>(driver.getShaderManager());
        const boost::intrusive_ptr<IShader> vertexColours = shaders->createShader(
            "colours", VERTEX_COLOUR_VERTEX, nullptr, VERTEX_COLOUR_FRAGMENT, nullptr);
        const boost::intrusive_ptr<IShader> green = shaders->createShader(
            "green", VERTEX_COLOUR_VERTEX, nullptr,
            "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n", nullptr);
        // A failed compile gives a null renderer, which each test must check before it allocates
        // materials.
        if (!vertexColours || !green)
            return nullptr;
        m_passes[0].RenderState = blended();
        m_passes[1].RenderState = Block();
        m_passes[2].RenderState.setCullFaceEnable(true);
        // The passes keep raw pointers while the local references end with this function. What
        // keeps the shaders alive afterwards is the renderer.
        m_passes[0].Shader = m_passes[1].Shader = vertexColours.get();
        m_passes[2].Shader = green.get();
        detail::material_renderer_manager::STechniqueList techniques;
        // A technique is a pass count and a pointer to its first pass, so technique 0 covers
        // m_passes[0] and technique 1 covers m_passes[1] and m_passes[2].
        techniques.push_back(STechnique{core::SSharedString("one"), 1, &m_passes[0]});
        techniques.push_back(STechnique{core::SSharedString("two"), 2, &m_passes[1]});
        return CMaterialRenderer::allocate(&driver, 1, "passes", techniques, 0, nullptr, 0, 0,
                                           nullptr);
    }

    // Follows the raw shader pointer of the last pass, so it may be called only after makeRenderer
    // succeeded and while the renderer lives.
    GLuint greenProgram() const
    {
        return static_cast<CGLSLShader*>(m_passes[2].Shader)->getProgram();
    }

    SRenderPass m_passes[3];
};

TEST_F(MaterialPasses, ACleanSinglePassOfTheSameRendererIsNotAppliedAgain)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer(*driver);
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<CMaterial> first = CMaterial::allocate(renderer, "first");
    boost::intrusive_ptr<CMaterial> second = CMaterial::allocate(renderer, "second");
    driver->setMaterial(first, 0, nullptr);
    EXPECT_TRUE(glEnabled(GL_BLEND));
    // Applying the pass clears its changed flag. This clean flag is what lets the next material of
    // the renderer skip the pass.
    EXPECT_EQ(renderer->getTechnique(0).Passes[0].Changed, 0);
    // A direct setter after the material stays in effect for the next material of the renderer.
    driver->setBlendEnable(false);
    GLCallCounter counter;
    driver->setMaterial(second, 0, nullptr);
    // The second material shares the renderer and the clean pass, so not even the blend switch
    // that was changed behind its back is put right.
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_FALSE(glEnabled(GL_BLEND));
    counter.reset();
    // A changed pass is applied again.
    Block changed = blended();
    changed.setDepthFunc(ECFN_EQUAL);
    // Replacing the state makes the pass due again, so the whole block is applied, including the
    // blending that the direct setter had switched off.
    renderer->setRenderState(0, 0, changed);
    driver->setMaterial(first, 0, nullptr);
    EXPECT_TRUE(glEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_EQUAL);
}

TEST_F(MaterialPasses, TwoPassTechniqueDrawsTwiceWithEachPassState)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer(*driver);
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "two");
    driver->setMaterial(material, 1, nullptr);
    // Setting the material applies the first pass of the technique, which has no culling. The
    // second pass has to wait for the draw.
    EXPECT_FALSE(glEnabled(GL_CULL_FACE));

    // The corners run counterclockwise, the default front side, so the culling of back faces in
    // the second pass keeps the triangle. They are red, so green can come only from the second
    // pass.
    const SVertex vertices[3] = {{-1, -1, 0, SColor(255, 0, 0, 255)},
                                 {1, -1, 0, SColor(255, 0, 0, 255)},
                                 {0, 1, 0, SColor(255, 0, 0, 255)}};
    const std::uint16_t indices[3] = {0, 1, 2};
    boost::intrusive_ptr<IBuffer> vertexBuffer = driver->createBuffer(
        EBT_VERTEX, EBU_STATIC, sizeof vertices, const_cast<SVertex*>(vertices), false);
    boost::intrusive_ptr<IBuffer> indexBuffer = driver->createBuffer(
        EBT_INDEX, EBU_CLIENT, sizeof indices, const_cast<std::uint16_t*>(indices), false);
    const CPrimitiveStream primitives(indexBuffer, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
    driver->clearBuffers(1 | 2);
    GLCallCounter counter;
    EXPECT_TRUE(driver->drawImpl(makeStreams(vertexBuffer, 3), primitives, nullptr));
    // One draw for each pass of the technique.
    EXPECT_EQ(counter.count("glDrawElements"), 2u);
    // Pass 0 went with the material; the second pass committed its own state and program, and
    // drew last.
    EXPECT_EQ(counter.count("glUseProgram"), 1u);
    EXPECT_EQ(GLuint(glInteger(GL_CURRENT_PROGRAM)), greenProgram());
    EXPECT_TRUE(glEnabled(GL_CULL_FACE));
    // The point lies well inside the triangle, and the value is opaque green with red in the top
    // byte. Both passes draw at the same depth, so the depth comparison must also let equal depths
    // through.
    EXPECT_EQ(context.pixel(400, 200), 0x00FF00FFu);
}

// A draw with no material set still succeeds and is counted, but sends no draw call to GL.
TEST_F(MaterialPasses, DrawWithoutMaterialCountsAndDrawsNothing)
{
    REQUIRE_GL_DRIVER(context, driver);
    const SVertex vertices[3] = {};
    boost::intrusive_ptr<IBuffer> vertexBuffer = driver->createBuffer(
        EBT_VERTEX, EBU_CLIENT, sizeof vertices, const_cast<SVertex*>(vertices), false);
    const CPrimitiveStream primitives(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
    driver->beginScene();
    GLCallCounter counter;
    EXPECT_TRUE(driver->drawImpl(makeStreams(vertexBuffer, 3), primitives, nullptr));
    EXPECT_EQ(counter.count("glDrawArrays"), 0u);
    // Mode 1 is the one beginScene2D sets, so this second draw goes to the 2D count and the first
    // one to the other count.
    driver->m_renderMode = 1;
    EXPECT_TRUE(driver->drawImpl(makeStreams(vertexBuffer, 3), primitives, nullptr));
    driver->endScene();
    EXPECT_EQ(driver->getDrawCallCount(), 1u);
    EXPECT_EQ(driver->getDrawCall2DCount(), 1u);
    // One triangle from each of the two draws, 3D and 2D counted together.
    EXPECT_EQ(driver->getPrimitiveCountDrawn(), 2u);
}

}  // namespace
