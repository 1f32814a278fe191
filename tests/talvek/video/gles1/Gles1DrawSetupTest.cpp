// The draw side of the OpenGL ES 1.1 driver on Mesa: the transforms as GL holds them, the client
// arrays of one pass (missing streams, quantised streams, generated texture coordinates) and the
// screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Gles1TestSupport.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/IRenderTarget.h"
#include "talvek/video/TexGen.h"
#include "talvek/video/image/CImage.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace gles1test {
namespace {

// The seed moves all three translation parts and two of the three angles, so different seeds give
// clearly different matrices: seed 1 turns by (0.3, -0.2, 1.5) radians and moves by (1, 2, -3).
// Rotations about several axes do not commute, so a product taken in the wrong order shows up.
core::CMatrix4<float> sampleMatrix(float seed)
{
    core::CMatrix4<float> m;
    m.setRotationRadians(core::vector3d<float>(0.3f * seed, -0.2f, 0.5f + seed));
    m.setTranslation(core::vector3d<float>(seed, 2.0f, -3.0f * seed));
    return m;
}

// Compares element by element in storage order, so both sides must be column-major as GL returns
// them. The tolerance of 1e-5 allows for float rounding, and the label with the index tells which
// case and which element failed.
void expectMatrix(const std::array<GLfloat, 16>& actual, const core::CMatrix4<float>& expected,
                  const std::string& label)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[std::size_t(i)], expected[i], 1e-5) << label << " element " << i;
}

// One pass's arrays set up and undone around a scope, as a draw does.
struct SArrays {
    // Keeps references to the driver and the streams, so both must outlive the object. The
    // primitives are read during construction only, which is why callers may pass the temporary
    // from triangle(). The map has to be filled before setupArrays reads it.
    SArrays(CGles1Driver& driver, const CFixedGLShader& shader, const CVertexStreams& streams,
            const CPrimitiveStream& primitives)
        : Driver(driver), Streams(streams)
    {
        makeDefaultAttributeMap(&streams, Map);
        Mask = driver.setupArrays(shader, streams, Map, primitives, TexCoords, Colors, TextureMode,
                                  Pushed);
    }
    // Hands back exactly what the setup reported. The client arrays themselves stay enabled: tests
    // that read getEnabledClientArrays() after the scope still find the bits of the mask.
    ~SArrays() { Driver.unsetupArrays(Mask, Streams, TextureMode, Pushed); }

    CGles1Driver& Driver;
    const CVertexStreams& Streams;
    unsigned char Map[EVA_COUNT];
    // Storage for coordinates made in software. GL is given a pointer straight into it, so it has
    // to live as long as the arrays are in use, which is why it is a member and not a local of the
    // constructor.
    talvek::video::detail::SScopedProcessArray TexCoords[CFixedGLShader::SLOT_COUNT];
    talvek::video::detail::SScopedProcessArray Colors;
    bool TextureMode = false;
    // Carries the record of pushed matrices from setup to undo; if it were lost between the two,
    // the matrix stacks would stay one level deep.
    std::uint32_t Pushed = 0;
    // One bit per attribute that got a client array: bit 0 is the position and bit 1 the first
    // texture coordinates.
    std::uint32_t Mask = 0;
};

// Tightly packed floats: position at byte 0, normal at 12, texture coordinates at 24, 32 bytes in
// all. The tests write these offsets as plain numbers, so a change of member order has to be
// followed there.
struct SVertex {
    float Position[3];
    float Normal[3];
    float UV[2];
};

// The normals have unit length (0.36 + 0.64 = 1 for the first) and between them use x, y and z, so
// an error in any of those columns of a texture matrix changes some result.
const SVertex kVertices[3] = {{{0, 0, 0}, {0.6f, 0.0f, 0.8f}, {0, 0}},
                              {{1, 0, 0}, {0.0f, 1.0f, 0.0f}, {1, 0}},
                              {{0, 1, 0}, {0.0f, 0.0f, 1.0f}, {0, 1}}};

// The buffer covers exactly three vertices, 96 bytes, and the case with a range past the data
// depends on that size. The cast is there because createBuffer takes a non-const pointer.
boost::intrusive_ptr<IBuffer> clientBuffer(IVideoDriver& driver)
{
    return driver.createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(kVertices),
                               const_cast<SVertex*>(kVertices), false);
}

// VertexEnd is one past the last vertex, so 0 to 3 covers vertices 0, 1 and 2. No index buffer is
// set, as the tests set the arrays up without drawing.
CPrimitiveStream triangle()
{
    CPrimitiveStream primitives;
    primitives.PrimitiveType = EPT_TRIANGLES;
    primitives.IndexCount = 3;
    primitives.VertexStart = 0;
    primitives.VertexEnd = 3;
    return primitives;
}

// A shader generating unit 0's coordinates, made current, over streams of the vertices'
// positions and normals.
struct STexGenDraw {
    // Null when the shader could not be made, so tests check it before building arrays from it.
    const CFixedGLShader* Shader;
    boost::intrusive_ptr<IBuffer> Buffer;
    boost::intrusive_ptr<CVertexStreams> Streams;
};

// The streams hold no texture coordinates, so whatever unit 0 receives must have been generated.
// The mask names the normal only; the position stream can be reached without being asked for.
STexGenDraw texGenDraw(CGles1Driver& driver, E_TEX_GEN_TYPE type)
{
    SFixedGLShaderVertexState vertex = litVertex(0);
    vertex.setTexGen(0, type);
    STexGenDraw draw{makeShader(driver, vertex, unitsFragment(1)), clientBuffer(driver),
                     CVertexStreams::allocate(1u << EVA_NORMAL)};
    driver.switchShader(draw.Shader);
    draw.Streams->getStream(EVA_POSITION)->set(draw.Buffer, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
    draw.Streams->getStream(EVA_NORMAL)->set(draw.Buffer, 12, EVAVT_FLOAT, 3, sizeof(SVertex));
    draw.Streams->setVertexCount(3);
    return draw;
}

TEST(Gles1DrawSetup, TheModelViewMatrixIsViewTimesWorld)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const core::CMatrix4<float> view = sampleMatrix(1.0f), world = sampleMatrix(-0.5f);
    struct Case {
        const char* Label;
        core::CMatrix4<float> View, World, Expected;
    };
    // The identity cases check each factor alone. The order matters too: the last case leaves the
    // view with an identity world in the driver, and the forced load at the end of the test
    // expects just that.
    const Case cases[] = {
        {"both", view, world, view * world},
        {"identity view", core::IdentityMatrix, world, world},
        {"identity world", view, core::IdentityMatrix, view},
    };
    for (const Case& c : cases) {
        driver->setTransform(ETS_VIEW, c.View);
        driver->setTransform(ETS_WORLD, c.World);
        // The low two bits belong to the view and world transforms. They are masked because
        // another transform may still be dirty on the first round; after applying, no bit at all
        // may remain.
        EXPECT_EQ(driver->getMatrixDirtyBits() & 3, 3) << c.Label;
        driver->applyMatricesChanges(false);
        EXPECT_EQ(driver->getMatrixDirtyBits(), 0) << c.Label;
        expectMatrix(glMatrix(GL_MODELVIEW_MATRIX), c.Expected, c.Label);
    }
    // Nothing dirty: nothing loaded.
    gl().glLoadIdentity();
    // The identity was loaded into GL behind the driver's back, so finding it afterwards proves
    // that nothing was written. That direct load also relies on the driver having left the
    // modelview matrix mode current.
    driver->applyMatricesChanges(false);
    expectMatrix(glMatrix(GL_MODELVIEW_MATRIX), core::IdentityMatrix, "clean");
    driver->applyMatricesChanges(true);
    expectMatrix(glMatrix(GL_MODELVIEW_MATRIX), view, "forced");
}

TEST(Gles1DrawSetup, TheProjectionSlotKeepsTheCallersMatrixWhileGlGetsTheFlippedOne)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const core::CMatrix4<float> projection = sampleMatrix(2.0f);
    driver->m_flip = true;
    driver->setTransform(ETS_PROJECTION, projection);
    driver->applyMatricesChanges(false);
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), projection);
    core::CMatrix4<float> flipped = projection;
    // In column-major order these four elements are the row that produces clip-space y, so
    // negating them turns the image upside down and leaves x, z and w alone.
    for (int i : {1, 5, 9, 13})
        flipped[i] = -flipped[i];
    expectMatrix(glMatrix(GL_PROJECTION_MATRIX), flipped, "flipped");
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);

    driver->m_flip = false;
    // Setting the matrix again marks it dirty, so it is loaded under the new flag. Feeding back
    // the stored value works only because the slot holds the unflipped matrix; a flipped one would
    // come out wrong here.
    driver->setTransform(ETS_PROJECTION, driver->getTransform(ETS_PROJECTION));
    driver->applyMatricesChanges(false);
    expectMatrix(glMatrix(GL_PROJECTION_MATRIX), projection, "unflipped");
}

TEST(Gles1DrawSetup, TheHalfTurnedTwoDimensionalProjection)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    // Only the two scales are filled in and the translation stays zero, so the offsets of one unit
    // that the corners below show are added by the driver.
    core::CMatrix4<float> ortho;
    ortho[0] = 2.0f / 800.0f;
    ortho[5] = -2.0f / 480.0f;
    driver->setOrthoOrientation(EOO_180);
    driver->m_renderMode = 1;
    driver->setTransform(ETS_PROJECTION, ortho);
    driver->applyMatricesChanges(false);
    const std::array<GLfloat, 16> m = glMatrix(GL_PROJECTION_MATRIX);
    // Screen (x, y) lands at the point the half turn gives: (800 - x, 480 - y) unturned.
    const auto project = [&m](float x, float y) {
        // Column-major product for a point with z = 0 and w = 1. For the turned matrix, x = 800
        // gives -0.0025 * 800 + 1 = -1, the left edge.
        return std::array<float, 2>{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    };
    const auto corner = project(0.0f, 0.0f);
    EXPECT_NEAR(corner[0], 1.0f, 1e-5);
    EXPECT_NEAR(corner[1], -1.0f, 1e-5);
    const auto far = project(800.0f, 480.0f);
    EXPECT_NEAR(far[0], -1.0f, 1e-5);
    EXPECT_NEAR(far[1], 1.0f, 1e-5);
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), ortho);
}

TEST(Gles1DrawSetup, The2DProjectionUnderATextureTargetTurnsByTheTargetsSizeAndIsFlipped)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    // The sides differ from each other and from the screen, so a swapped width and height or a use
    // of the screen size gives wrong numbers.
    boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT)
                                           CImage(ECF_A8R8G8B8, core::dimension2d<int>(64, 32)));
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture(image, "target", false);
    ASSERT_TRUE(texture);
    const boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    driver->pushRenderTarget(target);
    ASSERT_TRUE(driver->getFlipFlag());
    ASSERT_TRUE(driver->beginScene2D());
    // The pixel projection of the target's size, not of the 800 x 480 screen.
    const core::CMatrix4<float> ortho = driver->getTransform(ETS_PROJECTION);
    // 2 / 64 is 0.03125, where the 800-pixel screen would give 0.0025.
    EXPECT_FLOAT_EQ(ortho[0], 2.0f / 64);
    EXPECT_FLOAT_EQ(ortho[5], -2.0f / 32);
    for (const STargetTurn& c : targetTurns64x32()) {
        const std::string label = "orientation " + std::to_string(c.Orientation);
        driver->setOrthoOrientation(c.Orientation);
        // The same unturned matrix goes in on each round, which makes the projection dirty so that
        // the new orientation takes effect. The turns do not add up, because the slot is never
        // overwritten with the turned result.
        driver->setTransform(ETS_PROJECTION, ortho);
        driver->applyMatricesChanges(false);
        const core::CMatrix4<float> expected = turnedTargetProjection(ortho, c);
        expectMatrix(glMatrix(GL_PROJECTION_MATRIX), expected, label);
        EXPECT_EQ(driver->getTransform(ETS_PROJECTION), ortho) << label;
    }
    // The orientation is driver state, so it is put back before the 2D scene and the target are
    // closed in reverse order of opening.
    driver->setOrthoOrientation(EOO_0);
    ASSERT_TRUE(driver->endScene2D());
    driver->popRenderTarget();
    EXPECT_FALSE(driver->getFlipFlag());
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1DrawSetup, MissingStreamsLogAndLeaveConstants)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    // Lit with colour material and one textured unit: normals, colours and TexCoord0 wanted.
    SFixedGLShaderVertexState vertex = litVertex(1);
    vertex.setColorMaterialEnable(true);
    const CFixedGLShader* shader = makeShader(*driver, vertex, unitsFragment(1));
    ASSERT_TRUE(shader);
    driver->switchShader(shader);
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(0);
    streams->getStream(EVA_POSITION)
        ->set(clientBuffer(*driver), 0, EVAVT_FLOAT, 3, sizeof(SVertex));
    streams->setVertexCount(3);
    // These values differ from GL's initial ones. Without them, the zero coordinates and the (0,
    // 0, 1) normal expected below could simply be what the context started with.
    gl().glMultiTexCoord4f(GL_TEXTURE0, 0.5f, 0.5f, 0.5f, 0.5f);
    gl().glNormal3f(1.0f, 0.0f, 0.0f);

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    {
        SArrays arrays(*driver, *shader, *streams, triangle());
        // Only the position (bit 0) is left.
        EXPECT_EQ(arrays.Mask, 1u);
        EXPECT_EQ(glFloats4(GL_CURRENT_TEXTURE_COORDS), (std::array<GLfloat, 4>{0, 0, 0, 0}));
        const auto normal = glFloats4(GL_CURRENT_NORMAL);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[2], 1.0f);
        const auto color = glFloats4(GL_CURRENT_COLOR);
        // A missing colour stream falls back to the driver's constant vertex colour.
        const SColor expected = driver->getShadowState().ConstantVertexColor;
        EXPECT_NEAR(color[0], expected.getRed() / 255.0f, 1e-6);
        EXPECT_NEAR(color[3], expected.getAlpha() / 255.0f, 1e-6);
        EXPECT_FALSE(glEnabled(GL_NORMAL_ARRAY));
        EXPECT_FALSE(glEnabled(GL_COLOR_ARRAY));
    }
    // Three streams are missing but only two lines are logged: the colour fallback is silent. The
    // comparison also fixes the order, texture coordinates before normals.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"missing tex coord component",
                                                     "missing normal component"}));
    EXPECT_EQ(driver->getEnabledClientArrays(), 1u);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1DrawSetup, QuantisedPositionsAndTexCoordsArePushedAndPopped)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const CFixedGLShader* shader = makeShader(*driver, litVertex(0), unitsFragment(1));
    ASSERT_TRUE(shader);
    driver->switchShader(shader);
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(
        3, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0), 1, 2, nullptr, nullptr);
    ASSERT_TRUE(streams);
    const auto buffer = clientBuffer(*driver);
    streams->getStream(EVA_POSITION)->set(buffer, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
    streams->getStream(EVA_TEXCOORD0)->set(buffer, 24, EVAVT_FLOAT, 2, sizeof(SVertex));
    // The data are ordinary floats; the flags alone make the driver apply the scale and offset
    // through the matrix stacks.
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_TEXCOORD0, true);
    // Transform 0 belongs to the position and transform 1 to the first texture coordinates, each
    // as scale, then offset.
    streams->getTransform(0) = {core::vector3d<float>(2, 3, 4), core::vector3d<float>(5, 6, 7)};
    streams->getTransform(1) = {core::vector3d<float>(0.5f, 0.25f, 1),
                                core::vector3d<float>(0.125f, 0.0625f, 0)};
    // Forced, so that GL surely holds the driver's modelview matrix before it is read as the
    // reference.
    driver->applyMatricesChanges(true);
    const std::array<GLfloat, 16> before = glMatrix(GL_MODELVIEW_MATRIX);
    {
        SArrays arrays(*driver, *shader, *streams, triangle());
        EXPECT_EQ(arrays.Mask, 1u | 1u << 1);
        EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), 2);
        const std::array<GLfloat, 16> modelView = glMatrix(GL_MODELVIEW_MATRIX);
        EXPECT_FLOAT_EQ(modelView[0], 2.0f * before[0]);
        // The offset (5, 6, 7) is multiplied by the modelview matrix, which adds 5 * before[2] + 6
        // * before[6] + 7 * before[10] to element 14. The first two terms are left out, so this
        // holds only while those elements are zero, as under untouched transforms.
        EXPECT_FLOAT_EQ(modelView[14], before[14] + 7.0f * before[10]);
        EXPECT_EQ(glInteger(GL_TEXTURE_STACK_DEPTH), 2);
        const std::array<GLfloat, 16> texture = glMatrix(GL_TEXTURE_MATRIX);
        EXPECT_FLOAT_EQ(texture[0], 0.5f);
        EXPECT_FLOAT_EQ(texture[5], 0.25f);
        EXPECT_FLOAT_EQ(texture[12], 0.125f);
        EXPECT_FLOAT_EQ(texture[13], 0.0625f);
        EXPECT_TRUE(glEnabled(GL_TEXTURE_COORD_ARRAY));
    }
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), 1);
    gl().glMatrixMode(GL_TEXTURE);
    EXPECT_EQ(glInteger(GL_TEXTURE_STACK_DEPTH), 1);
    gl().glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(driver->getEnabledClientArrays(), 1u | 1u << 1);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1DrawSetup, TheSimpleSphereMapMatrixAgreesWithTheSoftwareFormula)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const STexGenDraw draw = texGenDraw(*driver, ETGT_SIMPLE_SPHERE_MAP);
    ASSERT_TRUE(draw.Shader);
    const CFixedGLShader* shader = draw.Shader;
    const auto& streams = draw.Streams;
    const core::CMatrix4<float> view = sampleMatrix(0.7f), world = sampleMatrix(0.2f);
    driver->setTransform(ETS_VIEW, view);
    driver->setTransform(ETS_WORLD, world);
    core::CMatrix4<float> modelView;
    view.mult34(world, modelView);
    for (E_ORTHO_ORIENTATION orientation : {EOO_0, EOO_90, EOO_180, EOO_270}) {
        driver->setOrientation3D(orientation);
        core::vector2d<float> expected[3];
        // The software path works out the reference from the same normals and the same
        // view-times-world matrix, for each orientation.
        computeSimpleSphereMapTexCoords(
            modelView, 3, reinterpret_cast<const core::vector3d<float>*>(kVertices[0].Normal),
            sizeof(SVertex), expected, sizeof(expected[0]), false, orientation);
        // Declared inside the loop so that each orientation's arrays and matrices are undone
        // before the next one is set up.
        SArrays arrays(*driver, *shader, *streams, triangle());
        gl().glActiveTexture(GL_TEXTURE0);
        gl().glMatrixMode(GL_TEXTURE);
        const std::array<GLfloat, 16> t = glMatrix(GL_TEXTURE_MATRIX);
        // The modelview mode goes back before the arrays are undone at the end of the round, as
        // that is the mode the driver itself leaves current.
        gl().glMatrixMode(GL_MODELVIEW);
        for (int v = 0; v < 3; ++v) {
            const float* n = kVertices[v].Normal;
            // The normal serves as the texture coordinate, with w = 1: the first row of the matrix
            // gives s here and the second row gives the other coordinate below.
            const float s = t[0] * n[0] + t[4] * n[1] + t[8] * n[2] + t[12];
            const float u = t[1] * n[0] + t[5] * n[1] + t[9] * n[2] + t[13];
            EXPECT_NEAR(s, expected[v].X, 1e-5) << "orientation " << orientation << " vertex " << v;
            EXPECT_NEAR(u, expected[v].Y, 1e-5) << "orientation " << orientation << " vertex " << v;
        }
    }
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1DrawSetup, SphereMapCoordinatesAreMadeInSoftwareOrLoggedWhyNot)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const STexGenDraw draw = texGenDraw(*driver, ETGT_SPHERE_MAP);
    ASSERT_TRUE(draw.Shader);
    const CFixedGLShader* shader = draw.Shader;
    const auto& buffer = draw.Buffer;
    const auto& streams = draw.Streams;

    testsupport::ScopedEngineLogger logger;
    {
        testsupport::LogCapture log;
        SArrays arrays(*driver, *shader, *streams, triangle());
        // The texture coordinate bit is set although there is no such stream, since the generated
        // array takes its place.
        EXPECT_EQ(arrays.Mask & (1u << 1), 1u << 1);
        EXPECT_TRUE(log.texts().empty());
        void* pointer = nullptr;
        gl().glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
        EXPECT_EQ(pointer, arrays.TexCoords[0].get());
        // With a buffer object bound, GL would take the pointer as an offset into it, so a
        // client-memory array needs binding 0.
        EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), 0);
    }
    struct Case {
        const char* Label;
        std::uint32_t NormalValueType;
        std::uint32_t VertexEnd;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"short normals",
         EVAVT_SHORT,
         3,
         {"softTexGen: software texgen from non float normals not supported",
          "missing tex coord component"}},
        {"range past the data",
         EVAVT_FLOAT,
         4,
         {"softTexGen: vertex range past the stream's data", "missing tex coord component"}},
    };
    for (const Case& c : cases) {
        // Sets the value type anew for each case, so the short normals of the first do not leak
        // into the second. There, a fourth vertex would need its normal up to byte 12 + 3 * 32 +
        // 12 = 120, past the 96 bytes of the buffer.
        streams->getStream(EVA_NORMAL)->set(buffer, 12, c.NormalValueType, 3, sizeof(SVertex));
        CPrimitiveStream primitives = triangle();
        primitives.VertexEnd = c.VertexEnd;
        // Made before the arrays, because the lines are logged while they are being set up.
        testsupport::LogCapture log;
        SArrays arrays(*driver, *shader, *streams, primitives);
        EXPECT_EQ(arrays.Mask & (1u << 1), 0u) << c.Label;
        EXPECT_EQ(log.texts(), c.Lines) << c.Label;
    }
}

TEST(Gles1DrawSetup, TheScreenshotReadsTopRowFirst)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    auto& g = gl();
    g.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    // glClear respects the scissor box, so the second clear paints only rows 470 to 479 red and
    // leaves the rest blue.
    g.glEnable(GL_SCISSOR_TEST);
    // GL's rows count from the bottom: these are the top 10 rows.
    g.glScissor(0, 470, 800, 10);
    g.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glDisable(GL_SCISSOR_TEST);
    const boost::intrusive_ptr<CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getColorFormat(), ECF_R8G8B8);
    EXPECT_EQ(shot->getDimension(), core::dimension2d<int>(800, 480));
    const unsigned char* pixels = static_cast<const unsigned char*>(shot->getData());
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    // Steps by the pitch and not by 800 * 3, so the test holds even if the image pads its rows.
    // The last row in memory is the bottom of the screen and must be blue.
    const unsigned char* last = pixels + 479u * shot->getPitch();
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[2], 255);
}

}  // namespace
}  // namespace gles1test
