// The fixed-function state on Mesa's GL ES 1.1: shader commits read back through glIsEnabled and
// glGet*, the calls an unchanged shader saves, the restoring of the shadow state and the forced
// texture upload that leaves everything as found.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Gles1TestSupport.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace gles1test {
namespace {

// What one shader commit leaves in GL.
struct SExpectedState {
    // Held apart from LightsOn because turning lighting off leaves the single light enables as
    // they were. A state of lighting false with LightsOn 3 is therefore a normal outcome, and the
    // last two steps of the first test expect it.
    bool Lighting;
    unsigned LightsOn;  // GL_LIGHT0 .. n-1 on, the others off
    bool Fog;
    GLint FogMode;  // 0: not checked
    unsigned UnitsOn;
    // These are GL's plane indices, not the numbers the shader state uses. The enabled planes of a
    // shader take GL planes from 0 upwards, so shader planes 2 and 4 are listed here as 0 and 1.
    std::vector<unsigned> ClipPlanesOn;
    bool ColorMaterial;
};

// Every value is read back from GL rather than from the driver's shadow state, so a cache that
// disagrees with GL shows up as a failure. The label goes into each message, since the same checks
// run for several steps.
void expectState(const SExpectedState& e, const std::string& label)
{
    EXPECT_EQ(glEnabled(GL_LIGHTING), e.Lighting) << label;
    // All eight lights are looked at, not only the expected ones, so a light left on by an earlier
    // shader is caught too. Eight is the least number of lights GL ES 1.1 allows an
    // implementation.
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ(glEnabled(GL_LIGHT0 + k), k < e.LightsOn) << label << " light " << k;
    EXPECT_EQ(glEnabled(GL_FOG), e.Fog) << label;
    // A shader without fog leaves the mode of an earlier one in GL, so steps with fog off pass 0
    // and skip this check. No GL fog mode has the value 0.
    if (e.FogMode) {
        EXPECT_EQ(glInteger(GL_FOG_MODE), e.FogMode) << label;
    }
    // The enable of GL_TEXTURE_2D belongs to the active unit, so each read switches units and puts
    // the old one back. That keeps this function from disturbing the active unit the driver has
    // cached.
    for (unsigned u = 0; u < 4; ++u)
        EXPECT_EQ(textureEnabledOn(u), u < e.UnitsOn) << label << " unit " << u;
    for (unsigned p = 0; p < 6; ++p) {
        const bool on =
            std::find(e.ClipPlanesOn.begin(), e.ClipPlanesOn.end(), p) != e.ClipPlanesOn.end();
        EXPECT_EQ(glEnabled(GL_CLIP_PLANE0 + p), on) << label << " plane " << p;
    }
    EXPECT_EQ(glEnabled(GL_COLOR_MATERIAL), e.ColorMaterial) << label;
    // Whatever matrix work a commit does, modelview has to be the current mode afterwards.
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW) << label;
}

// Only the clip planes differ from a default fragment state. A caller that also wants texture
// units sets their count on the returned copy.
SFixedGLShaderFragmentState clipPlanes(std::initializer_list<unsigned> planes)
{
    SFixedGLShaderFragmentState f;
    for (unsigned p : planes)
        f.setClipPlaneEnable(p, true);
    return f;
}

TEST(Gles1State, ShaderCommitsReachGlOneChangeAfterAnother)
{
    REQUIRE_GLES1_DRIVER(context, driver);

    // The three vertex states differ in light count, fog and colour material, so every step of the
    // table below has something to turn on and something to turn off.
    SFixedGLShaderVertexState fiveLights = litVertex(5);
    fiveLights.setColorMaterialEnable(true);
    SFixedGLShaderVertexState linearFog = litVertex(3);
    linearFog.setFogMode(EFM_LINEAR);
    SFixedGLShaderVertexState exp2Fog = litVertex(0);
    exp2Fog.setFogMode(EFM_EXP2);
    exp2Fog.setFogHint(ERH_NICEST);

    struct Step {
        const char* Label;
        SFixedGLShaderVertexState Vertex;
        SFixedGLShaderFragmentState Fragment;
        SExpectedState Expected;
    };
    // The order of the steps matters, because each expectation includes what the step before left
    // in GL. The light count goes 5, 3, 0, 0: the second step turns lights 3 and 4 off, while the
    // third only turns lighting off and so still finds lights 0 to 2 on.
    const Step steps[] = {
        {"5 lights, colour material, 3 units",
         fiveLights,
         unitsFragment(3),
         {true, 5, false, 0, 3, {}, true}},
        {"3 lights, linear fog, 1 unit, clip 2 and 4",
         linearFog,
         [] {
             SFixedGLShaderFragmentState f = clipPlanes({2, 4});
             f.setActiveUnitCount(1);
             return f;
         }(),
         {true, 3, true, GL_LINEAR, 1, {0, 1}, false}},
        {"no lights, exp2 fog, clip 5",
         exp2Fog,
         clipPlanes({5}),
         {false, 3, true, GL_EXP2, 0, {0}, false}},
        {"no lights, no fog", litVertex(0), unitsFragment(0), {false, 3, false, 0, 0, {}, false}},
    };
    for (const Step& step : steps) {
        // The shader has to become the current one after its commit, because the next commit works
        // out its differences from it.
        driver->switchShader(makeShader(*driver, step.Vertex, step.Fragment));
        expectState(step.Expected, step.Label);
    }
    // The hint was set by the exp2 step. The last step turns fog off and leaves the hint alone, so
    // it is still readable after the loop.
    EXPECT_EQ(glInteger(GL_FOG_HINT), GL_NICEST);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

// The exact call lists depend on the shader committed just before, so the blocks of this test
// cannot be reordered or run on their own.
TEST(Gles1State, TheCallsOfAShaderChangeAreOnlyThoseOfWhatDiffers)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    SFixedGLShaderVertexState linear = litVertex(5);
    linear.setFogMode(EFM_LINEAR);
    driver->switchShader(makeShader(*driver, linear, unitsFragment(3)));

    // Created after the first commit, so that the many calls of reaching the starting state are
    // not counted.
    testsupport::GLCallCounter counter;
    // Equal states: the same interned copies.
    driver->switchShader(makeShader(*driver, linear, unitsFragment(3)));
    // The two shaders are different objects, so nothing but the comparison of their states can
    // keep the count at zero. No reset is needed before the next commit for the same reason.
    EXPECT_EQ(counter.total(), 0u);

    // 5 lights to 3, fog off: two light disables, the fog disable, no GL_FOG_MODE.
    driver->switchShader(makeShader(*driver, litVertex(3), unitsFragment(3)));
    // The list is compared whole, so an extra call fails the test as much as a missing one. The
    // three names alone do not tell which enables were meant, which is why the lights are read
    // back below.
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glDisable", "glDisable", "glDisable"}));
    EXPECT_FALSE(glEnabled(GL_LIGHT3));
    EXPECT_FALSE(glEnabled(GL_LIGHT4));
    EXPECT_TRUE(glEnabled(GL_LIGHT2));

    // None to Exp2: enable, mode 2049 and the hint, which differs.
    SFixedGLShaderVertexState exp2 = litVertex(3);
    exp2.setFogMode(EFM_EXP2);
    exp2.setFogHint(ERH_NICEST);
    // Without this the three disables counted above would still head the list compared below.
    counter.reset();
    driver->switchShader(makeShader(*driver, exp2, unitsFragment(3)));
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glEnable", "glFogf", "glHint"}));
    EXPECT_EQ(glInteger(GL_FOG_MODE), GL_EXP2);
    EXPECT_EQ(glInteger(GL_FOG_HINT), GL_NICEST);

    // Units 3 to 1: units 1 and 2 are disabled, their environments stay cached.
    counter.reset();
    driver->switchShader(makeShader(*driver, exp2, unitsFragment(1)));
    EXPECT_EQ(counter.count("glDisable"), 2u);
    // Unit 1 or 2 can come back later without sending its environment again, as long as the cached
    // one still matches what the new shader asks for.
    EXPECT_EQ(counter.count("glTexEnvi"), 0u);
    // The shadow count has to follow GL here, or the next commit would compare against three units
    // and leave out needed enables.
    EXPECT_EQ(driver->getShadowState().EnabledTextureUnits, 1u);
}

TEST(Gles1State, CachedSettersCallGlOnlyOnADifference)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    testsupport::GLCallCounter counter;

    // A red of 0.0000005 counts as equal to the cached ambient colour, so the comparison has a
    // tolerance. The 0.5 sent next is well beyond it and costs one call.
    driver->setLightModelAmbient(SColorf(0.0000005f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(counter.total(), 0u);
    driver->setLightModelAmbient(SColorf(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(counter.count("glLightModelfv"), 1u);

    // Colour material off sends the cached ambient and diffuse again.
    driver->setMaterialColor(COpenGLESDriver::EMCP_AMBIENT, SColor(10, 20, 30, 255));
    // While colour material is on, GL overwrites the material's ambient and diffuse with the
    // current colour. The values in GL are then no longer those in the cache, and that is why
    // turning it off has to send both.
    driver->setColorMaterialEnable(true);
    counter.reset();
    driver->setColorMaterialEnable(false);
    EXPECT_EQ(counter.calls(),
              (std::vector<std::string>{"glDisable", "glMaterialfv", "glMaterialfv"}));
    // Reading the material back shows that the two glMaterialfv calls carried the cached colours.
    // Green 20 of the ambient colour set above comes back as 20 / 255, about 0.078.
    GLfloat material[4] = {};
    gl().glGetMaterialfv(GL_FRONT, GL_AMBIENT, material);
    EXPECT_NEAR(material[1], 20.0f / 255.0f, 1e-6);
    gl().glGetMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    // This test never sets a diffuse colour, so 204 / 255 = 0.8 is the value the cache started
    // with. It equals GL's own default for the material's diffuse.
    EXPECT_NEAR(material[0], 204.0f / 255.0f, 1e-6);

    counter.reset();
    // Start and end are compared one by one. The start of 0 equals the cached one and is left out,
    // so the single glFogf carries the end of 5.
    driver->setFogStartEndInternal(core::vector2d<float>(0.0f, 5.0f));
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glFogf"}));
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_END), 5.0f);
    // The first fog colour always goes out, then only changes.
    counter.reset();
    driver->setFogColorInternal(SColor(0, 0, 0, 0));
    driver->setFogColorInternal(SColor(0, 0, 0, 0));
    EXPECT_EQ(counter.count("glFogfv"), 1u);

    counter.reset();
    // The three factors are also compared separately. Constant 1 and quadratic 0 are already in
    // the cache, as they are GL's defaults, and only the linear 0.5 is sent.
    driver->setLightAttenuation(2, 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(counter.calls(), (std::vector<std::string>{"glLightf"}));
    GLfloat linear = 0;
    gl().glGetLightfv(GL_LIGHT2, GL_LINEAR_ATTENUATION, &linear);
    EXPECT_FLOAT_EQ(linear, 0.5f);
}

// The test commits a shader through the driver, changes GL behind its back and asks for the cached
// state again. Every tampered value differs from the committed one, so a value that is not sent
// again cannot pass by chance.
TEST(Gles1State, RestoreShadowStateUndoesTampering)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    SFixedGLShaderVertexState vertex = litVertex(2);
    vertex.setFogMode(EFM_EXP);
    // Plane 1 is the only one enabled, so it occupies GL_CLIP_PLANE0. That is the plane the
    // tampering disables and the one expected after the restore.
    SFixedGLShaderFragmentState fragment = clipPlanes({1});
    fragment.setActiveUnitCount(2);
    fragment.setAlphaTestEnable(true);
    fragment.TexEnv[1].EnvMode = ETEM_COMBINE;
    fragment.TexEnv[1].setRGBMode(ETCM_ADD);
    fragment.TexEnv[1].RGBScale = 2.0f;
    // Called once the fields of the environment have been written directly, and before the
    // fragment state is handed to the shader manager.
    fragment.TexEnv[1].updateTextureFlags();
    driver->switchShader(makeShader(*driver, vertex, fragment));
    driver->setFogDensityInternal(0.25f);

    // These calls go straight to GL, so the shadow state still holds the committed values.
    // Comparing against the cache would find no difference and repair nothing, so the restore has
    // to send values regardless of it.
    auto& g = gl();
    g.glDisable(GL_LIGHTING);
    g.glDisable(GL_LIGHT1);
    g.glEnable(GL_LIGHT5);
    g.glDisable(GL_FOG);
    g.glFogf(GL_FOG_MODE, GL_LINEAR);
    g.glFogf(GL_FOG_DENSITY, 3.0f);
    g.glDisable(GL_CLIP_PLANE0);
    g.glDisable(GL_ALPHA_TEST);
    // Changing the active unit is part of the tampering. The restore has to select units itself
    // before it sends their environments, or they would land on the wrong one.
    g.glActiveTexture(GL_TEXTURE1);
    g.glDisable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    g.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 4.0f);
    g.glActiveTexture(GL_TEXTURE2);
    // The shader uses units 0 and 1 only, so this enables one too many. The restore has to disable
    // surplus units as well as enable the used ones, just as it must turn off light 5 above.
    g.glEnable(GL_TEXTURE_2D);
    g.glEnable(GL_CULL_FACE);
    g.glDisable(GL_DEPTH_TEST);

    driver->restoreShadowState();
    // GL's active unit is the one the cache holds.
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE),
              GLint(GL_TEXTURE0 + driver->m_commonShadow.ActiveTextureUnit));
    expectState({true, 2, true, GL_EXP, 2, {0}, false}, "restored");
    EXPECT_TRUE(glEnabled(GL_ALPHA_TEST));
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_DENSITY), 0.25f);
    // Environment parameters are kept per unit, so unit 1 has to be selected before they are read.
    // This comes after the check of the active unit, which it would otherwise spoil.
    g.glActiveTexture(GL_TEXTURE1);
    GLint mode = 0, rgb = 0;
    g.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    g.glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &rgb);
    GLfloat scale = 0;
    g.glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
    EXPECT_EQ(mode, GL_COMBINE);
    EXPECT_EQ(rgb, GL_ADD);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    // The common render state too, with the active unit the cache holds.
    EXPECT_EQ(glEnabled(GL_CULL_FACE), driver->getCullFaceEnable());
    EXPECT_TRUE(glEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// The state is arranged so that neighbouring values differ: two buffers, three texture units with
// different client state, and a blend function set while blending is off. A restore that mixes
// them up or falls back to defaults fails at least one check.
TEST(Gles1State, ForcedUploadLeavesArraysBindingsPointersEnablesAndBlendAsFound)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    auto& g = gl();
    GLuint buffers[2];
    g.glGenBuffers(2, buffers);
    const float data[8] = {};
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof(data), data, GL_STATIC_DRAW);
    // The vertex pointer remembers the buffer bound at the time of this call, here buffers[0], and
    // 4 is an offset into it. Unbinding the buffer afterwards does not change that, so pointer and
    // buffer have to be restored together.
    g.glVertexPointer(3, GL_FLOAT, 12, reinterpret_cast<const void*>(4));
    g.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With no buffer bound the texture coordinate pointer is a client address. The array is static
    // so that the address stays valid for as long as GL may hold it.
    static const float texCoords[4] = {};
    g.glClientActiveTexture(GL_TEXTURE0);
    g.glTexCoordPointer(2, GL_FLOAT, 8, texCoords);
    g.glClientActiveTexture(GL_TEXTURE2);
    g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    g.glClientActiveTexture(GL_TEXTURE1);
    g.glEnableClientState(GL_COLOR_ARRAY);
    // The current array binding is left on another buffer than the one the vertex pointer uses, so
    // restoring the pointer must not leave its buffer bound.
    g.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.glDisable(GL_BLEND);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char pixel[4] = {255, 0, 0, 255};
    // One level completes a 1 x 1 texture, so it can be drawn from even with GL's default
    // minifying filter, which wants all mipmaps.
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const auto before = context.readPixels();

    forceCommitToVRAM();

    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // The upload is forced by drawing, so equal pixels show that the draw leaves no trace on the
    // screen.
    EXPECT_EQ(context.readPixels(), before);
    EXPECT_EQ(glInteger(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), GLint(buffers[1]));
    EXPECT_TRUE(glEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glEnabled(GL_BLEND));
    EXPECT_FALSE(glEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(glInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BUFFER_BINDING), GLint(buffers[0]));
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_SIZE), 3);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_STRIDE), 12);
    void* pointer = nullptr;
    g.glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(4));
    // Selecting another client unit has to wait until GL_CLIENT_ACTIVE_TEXTURE has been checked,
    // as it overwrites that value.
    g.glClientActiveTexture(GL_TEXTURE2);
    EXPECT_TRUE(glEnabled(GL_TEXTURE_COORD_ARRAY));
    g.glClientActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glInteger(GL_TEXTURE_COORD_ARRAY_STRIDE), 8);
    g.glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, texCoords);
    g.glDeleteTextures(1, &texture);
    g.glDeleteBuffers(2, buffers);
}

std::array<GLfloat, 4> glLight4(GLenum name)
{
    std::array<GLfloat, 4> v{};
    gl().glGetLightfv(GL_LIGHT0, name, v.data());
    return v;
}

std::array<GLfloat, 4> glMaterial4(GLenum name)
{
    std::array<GLfloat, 4> v{};
    gl().glGetMaterialfv(GL_FRONT, name, v.data());
    return v;
}

// GL reports colours as floats in red, green, blue, alpha order, so the bytes are scaled by 255: a
// red of 200 becomes about 0.784.
std::array<GLfloat, 4> bytesAsFloats(SColor c)
{
    return {c.getRed() / 255.0f, c.getGreen() / 255.0f, c.getBlue() / 255.0f,
            c.getAlpha() / 255.0f};
}

void expectNear(const std::array<GLfloat, 4>& actual, const std::array<GLfloat, 4>& expected,
                const char* what)
{
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

// A material of one renderer with one technique of one pass of the shader, its parameters bound
// automatically; null when the builder refuses it.
boost::intrusive_ptr<CMaterial> onePassMaterial(IVideoDriver& driver, const char* name,
                                                const boost::intrusive_ptr<IShader>& shader)
{
    // The builder calls have to run in this order, and the short-circuiting stops at the first one
    // that fails. The material is an instance of the renderer that endMaterialRenderer returns.
    CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
    if (!renderers.beginMaterialRenderer(name, true) || !renderers.beginTechnique(nullptr) ||
        !renderers.addRenderPass(shader, talvek::video::detail::renderpass::SRenderState()) ||
        !renderers.endTechnique(true, 0))
        return nullptr;
    return renderers.getMaterialInstance(renderers.endMaterialRenderer());
}

TEST(Gles1State, ParametersBoundToMaterialAndDriverValuesReachGl)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    // A lit, fogged pass whose parameters the builder binds: the material's colours to
    // parameters of the renderer, the light, the scene ambient light and fog slot 0 to the
    // driver's global parameters.
    SFixedGLShaderVertexState vertex = litVertex(1);
    vertex.setFogMode(EFM_LINEAR);
    auto* shaders = static_cast<CFixedGLShaderManager*>(driver->getShaderManager());
    const boost::intrusive_ptr<IShader> shader =
        shaders->createShader("bound", vertex, unitsFragment(0));
    const boost::intrusive_ptr<CMaterial> material = onePassMaterial(*driver, "bound", shader);
    ASSERT_TRUE(material);
    const CMaterialRenderer& renderer = *material->getMaterialRenderer();
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    const std::uint16_t fogColor = driver->getFogColorParameterId(0);

    // The lights are sent under the view matrix: GL keeps them in eye space.
    core::CMatrix4<float> view;
    // The view moves everything by -5 along z, so a light sent without the view matrix is told
    // apart from a right one. The light at z 3 has to read back as -2, the one at z 1 as -4.
    view.setTranslation(core::vector3d<float>(0, 0, -5));
    driver->setTransform(ETS_VIEW, view);

    struct Frame {
        SColor Diffuse, Specular;
        float Shininess;
        SColorf SceneAmbient;
        SColor Fog;
        core::vector2d<float> FogStartEnd;
        SColorf LightDiffuse;
        core::vector3d<float> LightPosition;
    };
    // Each member differs between the two frames, so a value that was sent once and then wrongly
    // taken as unchanged fails in the second.
    const Frame frames[] = {
        {SColor(200, 100, 50, 255),
         SColor(10, 20, 30, 255),
         12.0f,
         SColorf(0.1f, 0.2f, 0.3f, 1),
         SColor(255, 0, 64, 255),
         {1.0f, 9.0f},
         SColorf(0.9f, 0.7f, 0.5f, 1),
         {1, 2, 3}},
        {SColor(20, 40, 60, 128),
         SColor(90, 80, 70, 255),
         64.0f,
         SColorf(0.5f, 0.4f, 0.3f, 1),
         SColor(0, 128, 255, 255),
         {2.5f, 40.0f},
         SColorf(0.25f, 0.5f, 1.0f, 1),
         {-4, 0, 1}},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.Shininess);
        ASSERT_TRUE(
            material->setParameterCvt(renderer.getParameterID("Diffuse Color"), 0, f.Diffuse));
        ASSERT_TRUE(
            material->setParameterCvt(renderer.getParameterID("Specular Color"), 0, f.Specular));
        ASSERT_TRUE(
            material->setParameterCvt(renderer.getParameterID("Shininess"), 0, f.Shininess));
        ASSERT_TRUE(
            globals.setParameterCvt(driver->getSceneAmbientLightParameterId(), 0, f.SceneAmbient));
        ASSERT_TRUE(globals.setParameterCvt(fogColor, 0, f.Fog));
        // The start and end of a fog slot are one parameter, found two ids after the slot's
        // colour.
        ASSERT_TRUE(globals.setParameterCvt(std::uint16_t(fogColor + 2), 0, f.FogStartEnd));
        const boost::intrusive_ptr<CLight> light = CLight::allocate();
        // A point light has a position with w = 1, which is the fourth component expected below. A
        // directional one would have w = 0.
        light->Type = ELT_POINT;
        light->DiffuseColor = f.LightDiffuse;
        core::CMatrix4<float> place;
        place.setTranslation(f.LightPosition);
        light->setAbsoluteTransformation(place);
        driver->deleteAllDynamicLights();
        driver->addDynamicLight(light);

        // A pass commit sends the material's constants, each draw the rest.
        driver->setMaterial(material, 0, nullptr);
        driver->commitCurrentMaterial();
        // The parameters go out after the pass itself has been committed, and the reads below rely
        // on both calls.
        driver->commitCurrentMaterialParameters(0, true);
        expectNear(glMaterial4(GL_DIFFUSE), bytesAsFloats(f.Diffuse), "diffuse");
        expectNear(glMaterial4(GL_SPECULAR), bytesAsFloats(f.Specular), "specular");
        GLfloat shininess = 0;
        gl().glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, f.Shininess);
        expectNear(glFloats4(GL_LIGHT_MODEL_AMBIENT),
                   {f.SceneAmbient.r, f.SceneAmbient.g, f.SceneAmbient.b, f.SceneAmbient.a},
                   "scene ambient");
        expectNear(glFloats4(GL_FOG_COLOR), bytesAsFloats(f.Fog), "fog colour");
        EXPECT_FLOAT_EQ(glFloat(GL_FOG_START), f.FogStartEnd.X);
        EXPECT_FLOAT_EQ(glFloat(GL_FOG_END), f.FogStartEnd.Y);
        expectNear(glLight4(GL_DIFFUSE),
                   {f.LightDiffuse.r, f.LightDiffuse.g, f.LightDiffuse.b, f.LightDiffuse.a},
                   "light diffuse");
        expectNear(glLight4(GL_POSITION),
                   {f.LightPosition.X, f.LightPosition.Y, f.LightPosition.Z - 5, 1},
                   "light position");
        EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(Gles1State, TheColourGeneratorOfALitShaderEncodesLightZero)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    SFixedGLShaderVertexState vertex = litVertex(2);
    vertex.setColorGen(ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT);
    auto* shaders = static_cast<CFixedGLShaderManager*>(driver->getShaderManager());
    const boost::intrusive_ptr<IShader> shader =
        shaders->createShader("glowing", vertex, unitsFragment(0));
    const boost::intrusive_ptr<CMaterial> material = onePassMaterial(*driver, "glowing", shader);
    ASSERT_TRUE(material);
    // Two lights are needed to tell the cases apart: if each bound light replaced the one
    // recorded, light 1 would be found below. The array also keeps both alive, so the pointer
    // compared there stays valid.
    const boost::intrusive_ptr<CLight> lights[] = {CLight::allocate(), CLight::allocate()};
    for (const boost::intrusive_ptr<CLight>& light : lights)
        driver->addDynamicLight(light);

    // Every light parameter of the pass is bound, light 1's last of all.
    driver->setMaterial(material, 0, nullptr);
    driver->commitCurrentMaterial();
    driver->commitCurrentMaterialParameters(0, true);
    EXPECT_EQ(driver->getShadowState().ColorGenLight, lights[0].get());
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gles1test
