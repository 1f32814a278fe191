// The OpenGL ES 2.0 driver on Mesa: the version gate, GLSL materials drawing, the matrices,
// arrays and uniforms a pass sends, screenshots and a lost context.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GLES2DriverTestSupport.h"
#include "talvek/os/Timer.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IRenderTarget.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

using namespace gles2test;
using gldrivertest::STargetTurn;
using gldrivertest::targetTurns64x32;
using gldrivertest::turnedTargetProjection;
using testsupport::GLCallCounter;

namespace {

// Reads a uniform back from the program object, so a test sees what the draw really uploaded. The
// program need not be current. The count must cover the whole uniform, 16 for a mat4 for instance,
// because GL writes as many floats as the uniform has.
std::vector<float> uniformFloats(GLuint program, GLint location, std::size_t count)
{
    std::vector<float> values(count);
    gl().glGetUniformfv(program, location, values.data());
    return values;
}

// Lives at namespace scope because a GL entry point is a plain function pointer and can carry no
// state of its own. It starts at 0, so a later 1 shows that the hook really ran.
GLsizei g_lastVec4Count = 0;

// Stands in for glUniform4fv, notes the count and passes the call on. Without the forwarding the
// uniform would keep its old value and the pixel check of the test that uses it would fail.
void GL_APIENTRY recordVec4Count(GLint location, GLsizei count, const GLfloat* values)
{
    g_lastVec4Count = count;
    testsupport::GLEntryOverride<decltype(gl().glUniform4fv)>::original()(location, count, values);
}

}  // namespace

// A version string below 2 must end the initialisation after a single glGetString. A second call
// would mean that the driver went on to read other strings from a context it cannot use.
TEST(GLES2Driver, AGLVersionBelowTwoRefusesTheDriverBeforeTheExtensionsAreRead)
{
    gldrivertest::SEngineScope engineScope;
    REQUIRE_GLES_CONTEXT(context);
    // The entry points must be loaded before the override below, which takes the glGetString entry
    // as its target.
    ASSERT_TRUE(detail::loadGLEntryPoints());
    gldrivertest::g_fakeVersion = "OpenGL ES-CM 1.1 Mesa";
    testsupport::GLEntryOverride<decltype(gl().glGetString)> fake(gl().glGetString,
                                                                  &gldrivertest::fakeVersion);
    // The driver is built by hand here, because the test needs the object itself after its
    // initialisation has failed.
    boost::intrusive_ptr<COpenGLES2Driver> driver =
        testsupport::adopt(new COpenGLES2Driver(nullptr));
    // Counting starts after the driver is constructed, so the count covers genericDriverInit
    // alone.
    GLCallCounter counter;
    EXPECT_FALSE(driver->genericDriverInit(core::dimension2d<int>(800, 480), true));
    // Only GL_VERSION was asked for.
    EXPECT_EQ(counter.count("glGetString"), 1u);
    // The GLSL version still reads 0, so the refusal came before it was filled in.
    EXPECT_EQ(driver->getShaderLanguageVersion(), 0u);
}

TEST(GLES2Driver, InitialisesOnES2WithItsTypeAndTheGLSLLines)
{
    gldrivertest::SEngineScope engineScope;
    // The logger and the capture are in place before makeDriver, because the GLSL lines checked at
    // the end are written while the driver initialises.
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(detail::loadGLEntryPoints());
    boost::intrusive_ptr<COpenGLES2Driver> driver = makeDriver(context);
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->getDriverType(), E_DRIVER_TYPE(8));
    // The version is held as an integer, with GLSL ES 1.00 as 100. That is the lowest a conforming
    // ES 2.0 context offers, and newer contexts may report more, hence the lower bound instead of
    // an equality.
    EXPECT_GE(driver->getShaderLanguageVersion(), 100u);
    EXPECT_GT(driver->getVertexAttributeCount(), 0u);
    EXPECT_EQ(driver->getMaxUserClipPlanes(), 6u);
    EXPECT_FALSE(driver->swapBuffers(0));
    EXPECT_TRUE(log.containsFragment("GLSL|ES version"));
    EXPECT_TRUE(log.containsFragment("GLSL|ES number of binary shader format supported"));
}

TEST(GLES2Driver, SwapBuffersMakesNoGLCall)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // The counter is created once the driver is up, so calls made during initialisation do not
    // count against the zero expected below.
    GLCallCounter counter;
    EXPECT_FALSE(driver->swapBuffers(0));
    EXPECT_EQ(counter.total(), 0u);
}

TEST(GLES2Driver, AGLSLMaterialDrawsItsColour)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // Declares one material parameter, a colour named like the shader's uniform. It gets index 0,
    // which is the first argument of setParameter below.
    SGLSLMaterial material(*driver, FLAT_VERTEX, TINT_FRAGMENT,
                           {{"tint", ESPT_CONSTANT, ESPVT_COLOR, 1}});
    ASSERT_TRUE(material.Material);
    material.Material->setParameter(0, 0, SColor(255, 128, 0, 255));
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    // The pixel is packed with red in the high byte and alpha in the low one, so the colour (255,
    // 128, 0, 255) reads as 0xFF8000FF. The comparison is approximate because the colour passes
    // through shader floats on its way to bytes.
    EXPECT_TRUE(near(context.pixel(400, 240), 0xFF8000FFu)) << std::hex << context.pixel(400, 240);
}

// Checks that derived matrices are computed on demand. A set bit in the dirty word means the
// matrix is stale, a draw clears the bits of what its shader uses, and setTransform sets them
// again.
TEST(GLES2Driver, ModelViewProjectionIsComputedOnceAndNotForARepeatedDraw)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    SGLSLMaterial material(*driver, FLAT_VERTEX, TINT_FRAGMENT,
                           {{"tint", ESPT_CONSTANT, ESPVT_COLOR, 1}});
    ASSERT_TRUE(material.Material);
    core::CMatrix4<float> world, view, projection;
    world.setTranslation(core::vector3d<float>(0.25f, 0, 0));
    view.setTranslation(core::vector3d<float>(0, 0.5f, 0));
    // A scale in the projection makes the order of multiplication visible, which translations
    // alone would not, since they commute.
    projection[0] = 0.5f;
    driver->setTransform(ETS_WORLD, world);
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_PROJECTION, projection);
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    // Bit 1: the model-view-projection product.
    EXPECT_EQ(driver->getDerivedMatrixDirtyWord() & 2u, 0u);
    // The world's shift is scaled by the projection, so element 12 is 0.5 * 0.25 = 0.125 and
    // element 13 is 0.5. In the reverse order element 12 would be 0.25.
    const core::CMatrix4<float> expected = projection * view * world;
    const std::vector<float> sent =
        uniformFloats(material.program(), material.location("WorldViewProjection"), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(sent[i], expected[i]) << i;
    // Everything else stays dirty: nothing was computed that the shader does not use.
    EXPECT_NE(driver->getDerivedMatrixDirtyWord() & 1u, 0u);
    // The whole word is compared around the second draw, so neither a matrix computed without need
    // nor one wrongly marked stale goes unnoticed.
    const std::uint32_t before = driver->getDerivedMatrixDirtyWord();
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(driver->getDerivedMatrixDirtyWord(), before);
    // Setting the world matrix is enough to make the product stale again. No draw is needed for
    // the bit to come back.
    driver->setTransform(ETS_WORLD, core::CMatrix4<float>());
    EXPECT_NE(driver->getDerivedMatrixDirtyWord() & 2u, 0u);
}

// Asks for derived matrices by index, with no draw and no shader. Index 4 is the full product, and
// each further step of four gives another form of it: 8 the inverse, 12 the transposed inverse, 16
// the transpose.
TEST(GLES2Driver, DerivedMatricesFollowTheirTable)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    core::CMatrix4<float> world, view, projection;
    world.setRotationRadians(core::vector3d<float>(0.3f, 0.2f, 0.1f));
    world.setTranslation(core::vector3d<float>(1, 2, 3));
    view.setTranslation(core::vector3d<float>(0, -1, -5));
    projection[0] = 2.0f;
    // Elements 11, 14 and 15 give the matrix a perspective row, so the inverse, the transpose and
    // their combination all differ. Element 14 also keeps it invertible: the determinant is 2 * (1
    // * 0 - (-0.2 * -1)) = -0.4, and with element 14 at zero it would be 0.
    projection[11] = -1.0f;
    projection[14] = -0.2f;
    projection[15] = 0.0f;
    driver->setTransform(ETS_WORLD, world);
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_PROJECTION, projection);
    const core::CMatrix4<float> mvp = projection * view * world;
    core::CMatrix4<float> inverse, transposedInverse, transposed;
    // The reference inverse must exist, otherwise the cases for indices 8 and 12 would compare
    // against a meaningless matrix.
    ASSERT_TRUE(mvp.getInverse(inverse));
    inverse.getTransposed(transposedInverse);
    mvp.getTransposed(transposed);
    struct SCase {
        unsigned Index;
        core::CMatrix4<float> Expected;
    };
    const SCase cases[] = {
        {3, view * world}, {4, mvp}, {8, inverse}, {12, transposedInverse}, {16, transposed}};
    for (const SCase& c : cases) {
        const core::CMatrix4<float>& got = driver->getTransformForShader(c.Index);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], c.Expected[i], 1e-4f) << "matrix " << c.Index << " element " << i;
    }
}

TEST(GLES2Driver, ViewportAndTimeUniforms)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // Both uniforms feed the output colour. A uniform that does not contribute may be dropped by
    // the GLSL compiler, and its location would then be -1.
    constexpr const char* fragment = "precision mediump float;\n"
                                     "uniform vec4 viewport;\n"
                                     "uniform vec2 viewportdimensioninv;\n"
                                     "void main() { gl_FragColor = viewport / 1000.0 +"
                                     " vec4(viewportdimensioninv, 0.0, 1.0); }\n";
    SGLSLMaterial material(*driver, FLAT_VERTEX, fragment);
    ASSERT_TRUE(material.Material);
    // The rectangle is given by its corners, while the uniform holds position and size: (10, 20)
    // to (110, 220) becomes 10, 20, 100, 200. The y stays counted from the top as the caller gave
    // it; from the bottom of the 480 rows it would be 260.
    driver->setViewport(core::rect<int>(10, 20, 110, 220));
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(uniformFloats(material.program(), material.location("viewport"), 4),
              (std::vector<float>{10, 20, 100, 200}));
    const std::vector<float> inverse =
        uniformFloats(material.program(), material.location("viewportdimensioninv"), 2);
    // The inverses are 1 / 100 for the width and 1 / 200 for the height.
    EXPECT_FLOAT_EQ(inverse[0], 0.01f);
    EXPECT_FLOAT_EQ(inverse[1], 0.005f);
}

TEST(GLES2Driver, PointSizeAndTimeUniformsFollowTheDriverAndTheEngineClock)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    constexpr const char* vertex = "attribute vec4 position;\n"
                                   "uniform mat4 WorldViewProjection;\n"
                                   "uniform float pointsize;\n"
                                   "void main() { gl_PointSize = pointsize;"
                                   " gl_Position = WorldViewProjection * position; }\n";
    constexpr const char* fragment = "precision mediump float;\n"
                                     "uniform float time;\n"
                                     "uniform int systemtime;\n"
                                     "void main() { gl_FragColor = vec4(time,"
                                     " float(systemtime), 0.0, 1.0); }\n";
    SGLSLMaterial material(*driver, vertex, fragment);
    ASSERT_TRUE(material.Material);
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    // The engine clock is shared by the whole process, so its value is kept here and put back at
    // the end for the tests that follow.
    const std::uint32_t before = os::Timer::getTime();
    // The last time is one millisecond past a full day and too large for a float to hold exactly:
    // 86400001 rounds to 86400000, so the float uniform gets 86400.0. The integer uniform must
    // still carry 86400001. The point size of 0.5 shows that values below one are sent as they
    // are.
    const struct {
        std::uint32_t Milliseconds;
        float PointSize;
    } cases[] = {{0, 1.0f}, {12345, 4.0f}, {86400001, 0.5f}};
    for (const auto& c : cases) {
        os::Timer::setTime(c.Milliseconds);
        driver->setPointSize(c.PointSize);
        ASSERT_TRUE(quad.draw(*driver));
        EXPECT_EQ(uniformFloats(material.program(), material.location("time"), 1)[0],
                  float(c.Milliseconds) / 1000.0f)
            << c.Milliseconds;
        // Starts at -1, so a query that writes nothing cannot pass for the first case, where the
        // expected time is 0.
        GLint milliseconds = -1;
        gl().glGetUniformiv(material.program(), material.location("systemtime"), &milliseconds);
        EXPECT_EQ(milliseconds, GLint(c.Milliseconds));
        EXPECT_EQ(uniformFloats(material.program(), material.location("pointsize"), 1)[0],
                  c.PointSize);
    }
    os::Timer::setTime(before);
}

// One light of each kind and five more, each member of each light struct bound to the dynamic
// light of its index.
TEST(GLES2Driver, EveryLightOfAStructArrayGetsItsOwnValues)
{
    // Fills all eight light slots with distinct values, draws once and compares every member of
    // every array element with the light it should come from.
    REQUIRE_GLES2_DRIVER(context, driver);
    // The loop reads every member of every element so that all of them stay active uniforms with a
    // location to query.
    constexpr const char* fragment =
        "precision mediump float;\n"
        "struct Light {\n"
        "    vec4 position; vec3 direction; vec3 attenuation; vec4 ambientcolor;\n"
        "    vec3 diffusecolor; vec4 specularcolor; float spotexponent; float spotcutoff;\n"
        "};\n"
        "uniform Light light[8];\n"
        "void main() {\n"
        "    vec4 sum = vec4(0.0);\n"
        "    for (int i = 0; i < 8; ++i)\n"
        "        sum += light[i].position + light[i].ambientcolor + light[i].specularcolor +\n"
        "               vec4(light[i].direction + light[i].attenuation + light[i].diffusecolor,\n"
        "                    light[i].spotexponent + light[i].spotcutoff);\n"
        "    gl_FragColor = sum;\n"
        "}\n";
    // The shader's array length and the loops below are written for exactly eight lights, so a
    // different capacity has to stop the test here.
    ASSERT_EQ(driver->getDynamicLightCapacity(), 8u);
    const std::uint16_t firstLight = driver->getFirstDynamicLightParameterId();
    // Called for uniforms outside the empty parameter list. SubID is the array index, so each
    // member of light[3] is bound to the global parameter firstLight + 3. The eight members of one
    // light share that id, and the type of the definition selects which value is sent.
    SGLSLMaterial material(*driver, FLAT_VERTEX, fragment, {}, [&](const SShaderParameterDef& d) {
        // The range test relies on the light types lying next to each other in the enumeration,
        // from the position to the spot cutoff.
        const bool light = d.Type >= ESPT_LIGHT_POSITION && d.Type <= ESPT_LIGHT_SPOT_CUTOFF;
        return light ? std::uint16_t(CMaterialRenderer::GLOBAL_BINDING | (firstLight + d.SubID))
                     : CMaterialRenderer::UNBOUND;
    });
    ASSERT_TRUE(material.Material);
    std::vector<boost::intrusive_ptr<CLight>> lights;
    for (int i = 0; i < 8; ++i) {
        boost::intrusive_ptr<CLight> light = CLight::allocate();
        ASSERT_TRUE(light);
        light->Type = i == 1 ? ELT_DIRECTIONAL : i == 2 ? ELT_SPOT : ELT_POINT;
        core::CMatrix4<float> transformation;
        transformation.setRotationRadians(core::vector3d<float>(0.1f * i, 0.2f, -0.3f * i));
        transformation.setTranslation(core::vector3d<float>(float(i), 2.0f * i, -3.0f));
        ASSERT_TRUE(light->setAbsoluteTransformation(transformation));
        // Eighths are exact in binary and differ per light, so exact comparison works and a
        // mixed-up index shows. Light 2 has f = 0.25, which gives it attenuation (1, 0.25,
        // 0.0625), falloff 2.25 and cone angle 32.
        const float f = float(i) / 8;
        light->AmbientColor = SColorf(f, 0.1f, 0.2f, 1.0f);
        light->DiffuseColor = SColorf(0.3f, f, 0.4f, 0.9f);
        light->SpecularColor = SColorf(0.5f, 0.6f, f, 0.8f);
        light->Attenuation = core::vector3d<float>(1.0f, f, f * f);
        light->Falloff = 2.0f + f;
        light->OuterConeAngle = 30.0f + float(i);
        driver->addDynamicLight(light);
        // The lights are kept in the order they were added, because the expected values are
        // computed from them after the draw.
        lights.push_back(light);
    }
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));

    using FValue = std::function<std::vector<float>(const CLight&)>;
    // Takes three floats of the light's transformation from the given element, 8 for the z axis or
    // 12 for the translation, and appends w. A size of 3 cuts w off again for the vec3 members.
    auto column = [](const CLight& l, int first, float w, std::size_t size) {
        const core::CMatrix4<float>& m = l.getAbsoluteTransformation();
        std::vector<float> v = {m[first], m[first + 1], m[first + 2], w};
        v.resize(size);
        return v;
    };
    // The same cut applies to colours: diffusecolor is a vec3 in the shader, so its alpha of 0.9
    // is never expected there.
    auto colour = [](const SColorf& c, std::size_t size) {
        std::vector<float> v = {c.r, c.g, c.b, c.a};
        v.resize(size);
        return v;
    };
    // Pairs each struct member with the light value it must carry. The values are sent for lights
    // of every kind, so a point light has a direction too. The cone angle goes out as stored, 32
    // for light 2, and not as a cosine.
    const struct {
        const char* Member;
        FValue Expected;
    } members[] = {
        // A directional light's position is its direction.
        {"position",
         [&](const CLight& l) {
             // The w component tells the two kinds apart in the shader: 0 with the z axis for a
             // directional light, 1 with the translation for the others.
             return l.Type == ELT_DIRECTIONAL ? column(l, 8, 0, 4) : column(l, 12, 1, 4);
         }},
        {"direction", [&](const CLight& l) { return column(l, 8, 0, 3); }},
        {"attenuation",
         [](const CLight& l) {
             return std::vector<float>{l.Attenuation.X, l.Attenuation.Y, l.Attenuation.Z};
         }},
        {"ambientcolor", [&](const CLight& l) { return colour(l.AmbientColor, 4); }},
        {"diffusecolor", [&](const CLight& l) { return colour(l.DiffuseColor, 3); }},
        {"specularcolor", [&](const CLight& l) { return colour(l.SpecularColor, 4); }},
        {"spotexponent", [](const CLight& l) { return std::vector<float>{l.Falloff}; }},
        {"spotcutoff", [](const CLight& l) { return std::vector<float>{l.OuterConeAngle}; }},
    };
    for (int i = 0; i < 8; ++i) {
        for (const auto& member : members) {
            const std::string name = "light[" + std::to_string(i) + "]." + member.Member;
            const std::vector<float> expected = member.Expected(*lights[std::size_t(i)]);
            const GLint location = material.location(name.c_str());
            // Location 0 is valid. Only a negative one means that the name is not an active
            // uniform.
            ASSERT_GE(location, 0) << name;
            EXPECT_EQ(uniformFloats(material.program(), location, expected.size()), expected)
                << name;
        }
    }
}

// The quad has no stream for the normal or the colour, so the driver must supply constant values
// for them through the current vertex attributes.
TEST(GLES2Driver, AttributesWithoutStreamsGetTheirDefaults)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    constexpr const char* vertex = "attribute vec4 position;\n"
                                   "attribute vec4 normal;\n"
                                   "attribute vec4 color;\n"
                                   "uniform mat4 WorldViewProjection;\n"
                                   "varying vec4 v;\n"
                                   "void main() { v = normal + color;"
                                   " gl_Position = WorldViewProjection * position; }\n";
    constexpr const char* fragment = "precision mediump float;\n"
                                     "varying vec4 v;\n"
                                     "void main() { gl_FragColor = v; }\n";
    SGLSLMaterial material(*driver, vertex, fragment);
    ASSERT_TRUE(material.Material);
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    // Reads the constant that GL uses for an attribute whose array is disabled. This is state of
    // the context, not of the program, so only the location comes from the program.
    auto current = [&](const char* name) {
        const GLint location = gl().glGetAttribLocation(material.program(), name);
        std::vector<float> value(4);
        gl().glGetVertexAttribfv(GLuint(location), GL_CURRENT_VERTEX_ATTRIB, value.data());
        return value;
    };
    // GL's own initial value is (0, 0, 0, 1), so a driver that set nothing would leave a zero
    // normal and a black colour.
    EXPECT_EQ(current("normal"), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(current("color"), (std::vector<float>{1, 1, 1, 1}));
    const GLint position = gl().glGetAttribLocation(material.program(), "position");
    GLint enabled = 0;
    gl().glGetVertexAttribiv(GLuint(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    // The shadow mask has one bit per attribute location. Being equal to the single bit of the
    // position also proves that no other array was left enabled.
    EXPECT_EQ(driver->getProgrammableShadowState().EnabledAttributes, 1u << position);
    // A second draw changes no array state.
    GLCallCounter counter;
    // The enabled set is unchanged from the first draw, so the shadow state must spare both the
    // enable and the disable calls.
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(counter.count("glEnableVertexAttribArray"), 0u);
    EXPECT_EQ(counter.count("glDisableVertexAttribArray"), 0u);
}

TEST(GLES2Driver, AQuantisedStreamDrawsWithTheScaledWorldAndTheNextDrawWithoutIt)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    SGLSLMaterial material(*driver, FLAT_VERTEX, TINT_FRAGMENT,
                           {{"tint", ESPT_CONSTANT, ESPVT_COLOR, 1}});
    ASSERT_TRUE(material.Material);
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    quad.Streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
    // Stored positions p are turned back into 2 * p + (1, 0, 0). The other transforms are at
    // identity, so the uploaded product is this matrix alone, with 2 on the diagonal and the
    // offset in element 12.
    quad.Streams->getTransform(0).Scale = core::vector3d<float>(2, 2, 2);
    quad.Streams->getTransform(0).Offset = core::vector3d<float>(1, 0, 0);
    ASSERT_TRUE(quad.draw(*driver));
    const std::vector<float> sent =
        uniformFloats(material.program(), material.location("WorldViewProjection"), 16);
    EXPECT_EQ(sent, (std::vector<float>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1}));
    // Only the flag changes. The scale and offset stay in the streams and no transform is set, yet
    // the next draw must upload the plain product again and not reuse the scaled one.
    quad.Streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, false);
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(uniformFloats(material.program(), material.location("WorldViewProjection"), 16),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(GLES2Driver, TwoSamplersTakeUnitsZeroAndOne)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    constexpr const char* fragment = "precision mediump float;\n"
                                     "uniform sampler2D texture0;\n"
                                     "uniform sampler2D texture1;\n"
                                     "void main() { gl_FragColor = texture2D(texture0, vec2(0.5))"
                                     " + texture2D(texture1, vec2(0.5)); }\n";
    SGLSLMaterial material(*driver, FLAT_VERTEX, fragment,
                           {{"texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1},
                            {"texture1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}});
    ASSERT_TRUE(material.Material);
    boost::intrusive_ptr<CImage> red(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    red->fill(SColor(128, 0, 0, 255));
    boost::intrusive_ptr<CImage> green(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    green->fill(SColor(0, 64, 0, 255));
    boost::intrusive_ptr<ITexture> first = driver->createTexture(red, "red", false);
    boost::intrusive_ptr<ITexture> second = driver->createTexture(green, "green", false);
    // The first argument follows the order of the parameter list above, so red belongs to texture0
    // and green to texture1.
    material.Material->setParameter(0, 0, first);
    material.Material->setParameter(1, 0, second);
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    // A sampler uniform starts at 0 in GL, so it is the 1 read from texture1 that proves the units
    // were assigned.
    GLint unit0 = -1, unit1 = -1;
    gl().glGetUniformiv(material.program(), material.location("texture0"), &unit0);
    gl().glGetUniformiv(material.program(), material.location("texture1"), &unit1);
    EXPECT_EQ(unit0, 0);
    EXPECT_EQ(unit1, 1);
    EXPECT_EQ(driver->getBoundTexture(0), first.get());
    EXPECT_EQ(driver->getBoundTexture(1), second.get());
    // The shader adds the two textures: red 128 and green 64 give 0x80 and 0x40, and the two
    // alphas of 255 clamp to 0xFF.
    EXPECT_TRUE(near(context.pixel(400, 240), 0x804000FFu, 2))
        << std::hex << context.pixel(400, 240);
}

TEST(GLES2Driver, ATextureBiasBoundToATextureSendsZero)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    constexpr const char* fragment = "precision mediump float;\n"
                                     "uniform sampler2D texture0;\n"
                                     "uniform float texture_bias;\n"
                                     "void main() { gl_FragColor = texture2D(texture0, vec2(0.5),"
                                     " texture_bias); }\n";
    // Both uniforms take the texture parameter: the bias is the texture's, never its reference.
    SGLSLMaterial material(
        *driver, FLAT_VERTEX, fragment, {{"texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}},
        [](const SShaderParameterDef& d) {
            // Index 0 is the texture parameter, so the bias uniform and the sampler are bound to
            // the same parameter on purpose.
            return d.Type == ESPT_TEXTURE_BIAS ? std::uint16_t(0) : CMaterialRenderer::UNBOUND;
        });
    ASSERT_TRUE(material.Material);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(2, 2)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "t", false);
    material.Material->setParameter(0, 0, texture);
    driver->setMaterial(material.Material, 0, nullptr);
    // Plants a value that the draw has to overwrite. A uniform starts at 0, so without this line
    // the check would pass even if nothing were sent. It has to follow setMaterial, because
    // glUniform1f writes to the current program.
    gl().glUniform1f(material.location("texture_bias"), 3.0f);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(uniformFloats(material.program(), material.location("texture_bias"), 1)[0], 0.0f);
}

TEST(GLES2Driver, The2DProjectionIsTurnedByTheOrthographicOrientation)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    ASSERT_TRUE(driver->beginScene2D());
    driver->setOrthoOrientation(EOO_180);
    core::CMatrix4<float> ortho;
    ortho[0] = 2.0f / 800;
    ortho[5] = -2.0f / 480;
    driver->setTransform(ETS_PROJECTION, ortho);
    core::CMatrix4<float> expected = ortho;
    // The shaders' matrix carries the shift that the caller's lacks: pixel (0, 0) goes to clip
    // position (-1, 1), the top left corner.
    expected[12] = -1;
    expected[13] = 1;
    expected[14] = 0;
    core::CMatrix4<float> turn;
    // A half turn about the origin followed by a move by the screen size sends pixel (0, 0) to
    // (800, 480) and back, so the first pixel ends at the opposite corner, clip position (1, -1).
    turn.setTranslation(core::vector3d<float>(800, 480, 0));
    turn.setRotationRadians(core::vector3d<float>(0, 0, 3.14159265358979f));
    expected = expected * turn;
    const core::CMatrix4<float>& sent = driver->getTransformForShader(ETS_PROJECTION);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(sent[i], expected[i], 1e-6f) << i;
    // The caller keeps what it set.
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), ortho);
    driver->endScene2D();
}

TEST(GLES2Driver, The2DProjectionUnderATextureTargetTurnsByTheTargetsSizeAndIsFlipped)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    boost::intrusive_ptr<CImage> image(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(64, 32)));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "target", false);
    ASSERT_TRUE(texture);
    boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    // From here on sizes come from the 64 by 32 target and not from the 800 by 480 screen, and the
    // flip flag is up.
    driver->pushRenderTarget(target);
    ASSERT_TRUE(driver->getFlipFlag());
    ASSERT_TRUE(driver->beginScene2D());
    // The pixel projection of the target's size.
    const core::CMatrix4<float> ortho = driver->getTransform(ETS_PROJECTION);
    EXPECT_FLOAT_EQ(ortho[0], 2.0f / 64);
    EXPECT_FLOAT_EQ(ortho[5], -2.0f / 32);
    for (const STargetTurn& c : targetTurns64x32()) {
        driver->setOrthoOrientation(c.Orientation);
        driver->setTransform(ETS_PROJECTION, ortho);
        const core::CMatrix4<float> expected = turnedTargetProjection(ortho, c);
        const core::CMatrix4<float>& sent = driver->getTransformForShader(ETS_PROJECTION);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(sent[i], expected[i], 1e-6f) << c.Orientation << " element " << i;
        EXPECT_EQ(driver->getTransform(ETS_PROJECTION), ortho);
    }
    // Undoes the last orientation of the loop. The scene is then closed before the target is
    // popped, the reverse of the order in which they were opened.
    driver->setOrthoOrientation(EOO_0);
    ASSERT_TRUE(driver->endScene2D());
    driver->popRenderTarget();
    // Back on the screen, the shaders get the caller's projection unflipped.
    EXPECT_FALSE(driver->getFlipFlag());
    EXPECT_EQ(driver->getTransformForShader(ETS_PROJECTION), driver->getTransform(ETS_PROJECTION));
}

TEST(GLES2Driver, ThePinkFallbackCompilesAndDrawsItsColour)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    ASSERT_TRUE(renderers);
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        renderers->createPinkWireFrameMaterialRenderer("broken");
    ASSERT_TRUE(renderer);
    const SRenderPass& pass = renderer->getRenderPass(0, 0);
    ASSERT_TRUE(pass.Shader);
    EXPECT_STREQ(pass.Shader->getName().c_str(), "Pink Bad Shader");
    // A program name other than zero shows that the built-in shader got a GL program in this
    // driver. The cast relies on the driver's shaders being CGLSLShader objects.
    EXPECT_NE(static_cast<CGLSLShader*>(pass.Shader)->getProgram(), 0u);
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "broken");
    ASSERT_TRUE(material);
    driver->setMaterial(material, 0, nullptr);
    SQuad quad(*driver);
    // The points checked below are the centre and one near a corner, both of which a filled quad
    // covers. The colour 0xCC4C7FFF is about (0.8, 0.3, 0.5) and opaque.
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    // Drawn filled: the wireframe modes are not applied.
    for (const auto& at : {std::array<int, 2>{400, 240}, std::array<int, 2>{3, 5}})
        EXPECT_TRUE(near(context.pixel(at[0], at[1]), 0xCC4C7FFFu))
            << std::hex << context.pixel(at[0], at[1]);
}

TEST(GLES2Driver, TheScreenshotIsThePbufferWithRowZeroOnTop)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // Bottom half red, top half blue, through scissored clears.
    driver->setScissorEnable(true);
    driver->setClearColor(SColor(255, 0, 0, 255));
    // Scissor rectangles count y from the top, so rows 240 to 480 are the lower half of the
    // picture.
    driver->setScissor(core::rect<int>(0, 240, 800, 480));
    driver->clearBuffers(1);
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->setScissor(core::rect<int>(0, 0, 800, 240));
    driver->clearBuffers(1);
    // The context counts rows from the bottom, so its pixel (0, 0) lies in the red half. The shift
    // drops the alpha byte before comparing.
    ASSERT_EQ(context.pixel(0, 0) >> 8, 0xFF0000u);
    boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getColorFormat(), ECF_R8G8B8);
    EXPECT_EQ(shot->getDimension(), core::dimension2d<int>(800, 480));
    const std::vector<uint8_t> pbuffer = context.readPixels();
    const auto* pixels = static_cast<const uint8_t*>(shot->getData());
    // Steps of 7 rows and 13 columns sample 69 * 62 = 4278 points spread over both halves, instead
    // of all 384000.
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 800; x += 13) {
            // Rows are stepped by the pitch and not by 3 * 800, so the check holds even if the
            // image pads its rows.
            const uint8_t* got = pixels + y * shot->getPitch() + 3 * x;
            // The context's copy has four bytes per pixel and its bottom row first, so picture row
            // 0 is found at row 479 and row 479 at row 0.
            const uint8_t* want = &pbuffer[((479 - y) * 800 + x) * 4];
            ASSERT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3))
                << x << "," << y;
        }
    }
    // Row 0 is the top of the picture: blue.
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[0], 0);
}

// Draws a frame, loses the context, reinitialises the driver and draws again with the same
// material and quad objects. Both frames must match byte for byte.
TEST(GLES2Driver, ALostContextRebuildsEveryProgramAndDrawsTheSameFrame)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    SGLSLMaterial material(*driver, FLAT_VERTEX, TINT_FRAGMENT,
                           {{"tint", ESPT_CONSTANT, ESPVT_COLOR, 1}});
    ASSERT_TRUE(material.Material);
    material.Material->setParameter(0, 0, SColor(10, 200, 30, 255));
    driver->setMaterial(material.Material, 0, nullptr);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    const std::vector<uint8_t> before = context.readPixels();

    ASSERT_TRUE(context.loseContext());
    // Starts after the context is lost, so the lines found below come from reinitDriver and not
    // from the first compilation.
    testsupport::LogCapture log;
    EXPECT_TRUE(driver->reinitDriver());
    // The program name is asked for again, because the rebuilt shader may have a different one
    // from before the loss.
    EXPECT_TRUE(gl().glIsProgram(material.program()));
    // The material's program must be current again without another setMaterial, since the draw
    // below does not call it.
    EXPECT_EQ(GLuint(glInteger(GL_CURRENT_PROGRAM)), material.program());
    // The trace goes at the debug priority under its own tag.
    bool traced = false;
    for (const testsupport::LogRecord& record : log.records())
        traced |= record.priority == 3 && record.tag == "TORVANEL" &&
                  record.text == "before compile vertex shader 0";
    EXPECT_TRUE(traced);
    EXPECT_TRUE(log.contains("end reinit opengles driver()"));

    // Clears first, so that the comparison does not depend on what the new context's surface held.
    driver->clearBuffers(1);
    ASSERT_TRUE(quad.draw(*driver));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(context.readPixels(), before);
}

TEST(GLES2Driver, TheFactoryNeedsADevice)
{
    gldrivertest::SEngineScope engineScope;
    REQUIRE_GLES_CONTEXT(context);
    // The context and the entry points are ready, which leaves the null device as the reason for
    // the null result.
    ASSERT_TRUE(detail::loadGLEntryPoints());
    EXPECT_EQ(createOpenGLES2Driver(nullptr), nullptr);
}

TEST(GLES2Driver, AShaderArrayLongerThanItsParameterGetsOnlyTheParametersValues)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    // The shader reads tints[3] so that the array keeps its full length of four, while the
    // material declares a single value for it.
    SGLSLMaterial material(*driver, FLAT_VERTEX,
                           "precision mediump float;\n"
                           "uniform vec4 tints[4];\n"
                           "void main() { gl_FragColor = tints[0] + tints[3]; }\n",
                           {{"tints[0]", ESPT_CONSTANT, ESPVT_FLOAT4, 1}});
    ASSERT_TRUE(material.Material);
    material.Material->setParameter(0, 0, talvek::core::vector4d<float>(1.0f, 0.0f, 0.0f, 1.0f));
    driver->setMaterial(material.Material, 0, nullptr);
    // Installed just before the draw, so the recorded count is that of the draw's own upload.
    testsupport::GLEntryOverride count(gl().glUniform4fv, &recordVec4Count);
    SQuad quad(*driver);
    ASSERT_TRUE(quad.draw(*driver));
    // A count of 4 would make GL read 16 floats where the parameter has 4. With a count of 1 the
    // elements after the first keep their initial zero, so the sum in the shader stays pure red.
    EXPECT_EQ(g_lastVec4Count, 1);
    EXPECT_TRUE(near(context.pixel(400, 240), 0xFF0000FFu)) << std::hex << context.pixel(400, 240);
}
