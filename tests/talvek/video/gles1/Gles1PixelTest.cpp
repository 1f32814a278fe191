// Pixels of the OpenGL ES 1.1 driver read back with glReadPixels: lit, fogged quads (untextured,
// and over two texture units of which the second combines) equal the same scenes issued directly
// in GL and come out the same after a lost context; a render target without frame-buffer
// objects samples back as one with them; the pink fallback colours a mesh that has no colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Gles1TestSupport.h"
#include "talvek/IDevice.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IRenderTarget.h"
#include "talvek/video/gl/GLDriverFactories.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace gles1test {
namespace {

// Draws small scenes and compares the colours read back, either with a reference or with values
// worked out beforehand. The constants and texels below feed both CLitFoggedScene, which goes
// through the driver's material path, and drawDirectly, which issues plain GL; a change to the
// scene has to reach both or the comparison fails. The driver's image is read first, then the
// context is lost so that the reference starts from fresh GL state. The render-target test mixes
// driver calls with quads drawn straight through GL, and the last test checks a fallback material
// by colour and covered area.
struct SVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    float U0, V0;
    float U1, V1;
};

// Unit 1 reads its texture turned half a turn, so that each unit must get its own coordinates.
const SVertex kQuad[4] = {{-0.8f, -0.8f, -0.5f, 0, 0, 1, 0, 0, 1, 1},
                          {0.8f, -0.8f, -0.5f, 0, 0, 1, 1, 0, 0, 1},
                          {0.8f, 0.8f, -0.5f, 0, 0, 1, 1, 1, 0, 0},
                          {-0.8f, 0.8f, -0.5f, 0, 0, 1, 0, 1, 1, 0}};
// Both triangles run counter-clockwise, GL's default front face. The reference scene culls back
// faces, so the other winding would leave it empty.
const std::uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
// The fourth component 0 makes this a direction. Its length is 1 (0.36 + 0.64), and against the
// quad's normal 0, 0, 1 it gives a diffuse factor of 0.8.
const float kLightDirection[4] = {0.6f, 0.0f, 0.8f, 0.0f};
const float kLightDiffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f};
// drawDirectly repeats this colour and the fog colour as fractions of 255, and the fog colour
// appears once more as a pixel value in the test.
const SColor kMaterialDiffuse(200, 180, 160, 255);
const SColor kFogColor(255, 0, 64, 255);
// Unit 1 interpolates between its texture and unit 0's result by this colour's alpha.
const SColor kEnvColor(0, 0, 0, 96);

// 8 x 8 RGB textures whose texels all differ; the quad magnifies them, so only level 0 is read
// whatever mip maps the driver makes.
constexpr int kTextureSide = 8;

// Gives the rows from y = 0 upwards, three bytes a texel. The factors keep every value within a
// byte for coordinates 0 to 7: the first texture reaches 16 + 30 * 7 = 226, the second falls to
// 250 - 24 * 7 = 82. A larger side would need smaller factors.
std::vector<std::uint8_t> texels(unsigned which)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) {
            if (which == 0) {
                rgb.insert(rgb.end(), {std::uint8_t(16 + 30 * x), std::uint8_t(16 + 30 * y), 200});
            } else {
                rgb.insert(rgb.end(), {std::uint8_t(250 - 24 * x), std::uint8_t(40 + 20 * y),
                                       std::uint8_t(((x ^ y) & 7) * 30)});
            }
        }
    return rgb;
}

// The texels as a PNG file made by ImageMagick from a binary PPM.
std::string writePng(const testsupport::TempDir& dir, unsigned which)
{
    const std::string name = "texture" + std::to_string(which);
    // The single newline after 255 ends the PPM header; the texel bytes must follow it directly.
    std::string ppm =
        "P6\n" + std::to_string(kTextureSide) + " " + std::to_string(kTextureSide) + "\n255\n";
    const std::vector<std::uint8_t> rgb = texels(which);
    // Appended by range, because the second texture contains zero bytes that would end a C string.
    ppm.append(rgb.begin(), rgb.end());
    const std::string source = dir.write(name + ".ppm", ppm);
    const std::string png = dir.file(name + ".png");
    // PNG24 forces plain 8-bit RGB; without it ImageMagick may choose a palette or another depth.
    // A failed conversion is reported here, but the path is returned all the same.
    EXPECT_EQ(testsupport::runCommand("convert " + testsupport::shellQuote(source) +
                                      " PNG24:" + testsupport::shellQuote(png)),
              0);
    return png;
}

// What a scene is drawn with: no texture, or two units of which the second combines.
struct SSceneCase {
    const char* Name;
    // Either 0 or 2. drawDirectly sets up textures only for exactly 2, so 1 would give the
    // driver's scene a texture that the reference lacks.
    unsigned Units;
};
const SSceneCase kScenes[] = {{"untextured", 0}, {"two units, the second combining", 2}};

// The scene in plain GL ES 1.1 on a fresh context.
void drawDirectly(const SSceneCase& scene)
{
    // Sets only what differs from GL's defaults, and so needs a context nobody has changed. The
    // test loses the context just before the call for that reason.
    auto& g = gl();
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    // The modelview matrix has to be identity before the light is placed, because GL transforms a
    // light's position by the matrix current at that call.
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    g.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LEQUAL);
    g.glEnable(GL_CULL_FACE);
    g.glEnable(GL_LIGHTING);
    g.glEnable(GL_LIGHT0);
    const float black[4] = {0, 0, 0, 0};
    g.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    g.glLightfv(GL_LIGHT0, GL_POSITION, kLightDirection);
    g.glLightfv(GL_LIGHT0, GL_DIFFUSE, kLightDiffuse);
    const float diffuse[4] = {200 / 255.0f, 180 / 255.0f, 160 / 255.0f, 1.0f};
    g.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    g.glEnable(GL_FOG);
    // The quad lies 0.5 from the eye, so the fog factor is (2 - 0.5) / 2 = 0.75: three quarters
    // lit colour, one quarter fog. Red without textures is 200/255 * 0.9 * 0.8 = 0.565, which
    // becomes 0.565 * 0.75 + 0.25 = 0.674.
    g.glFogf(GL_FOG_MODE, GL_LINEAR);
    g.glFogf(GL_FOG_START, 0.0f);
    g.glFogf(GL_FOG_END, 2.0f);
    const float fog[4] = {1.0f, 0.0f, 64 / 255.0f, 1.0f};
    g.glFogfv(GL_FOG_COLOR, fog);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glEnableClientState(GL_NORMAL_ARRAY);
    g.glVertexPointer(3, GL_FLOAT, sizeof(SVertex), &kQuad[0].X);
    g.glNormalPointer(GL_FLOAT, sizeof(SVertex), &kQuad[0].NX);

    GLuint textures[2] = {};
    if (scene.Units == 2) {
        g.glGenTextures(2, textures);
        for (unsigned unit = 0; unit < 2; ++unit) {
            g.glActiveTexture(GL_TEXTURE0 + unit);
            g.glBindTexture(GL_TEXTURE_2D, textures[unit]);
            const std::vector<std::uint8_t> rgb = texels(unit);
            // Rows are read as packed whatever kTextureSide is; at 8 texels a row takes 24 bytes.
            g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTextureSide, kTextureSide, 0, GL_RGB,
                           GL_UNSIGNED_BYTE, rgb.data());
            // GL's default minifying filter wants mip maps. With level 0 alone the texture would
            // be incomplete and the unit would act as if switched off.
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            g.glEnable(GL_TEXTURE_2D);
            // The unit for coordinate arrays is selected separately from the one for textures.
            // Without this line both pointers would land on unit 0.
            g.glClientActiveTexture(GL_TEXTURE0 + unit);
            g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            g.glTexCoordPointer(2, GL_FLOAT, sizeof(SVertex), unit ? &kQuad[0].U1 : &kQuad[0].U0);
        }
        g.glActiveTexture(GL_TEXTURE0);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        g.glActiveTexture(GL_TEXTURE1);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // Interpolation gives source0 * a + source1 * (1 - a), with a taken from source 2. The
        // constant's alpha is 96/255 = 0.376, so about 38 percent comes from unit 1's texture and
        // 62 percent from unit 0's result.
        g.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
        // Alpha passes through from unit 0, so the constant's alpha weighs only the colours.
        g.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
        const float env[4] = {0, 0, 0, 96 / 255.0f};
        // The constant belongs to the active unit, which is still unit 1 here.
        g.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    }
    g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
    if (scene.Units == 2)
        g.glDeleteTextures(2, textures);
}

SFixedGLShaderFragmentState sceneFragment(const SSceneCase& scene)
{
    SFixedGLShaderFragmentState fragment = unitsFragment(scene.Units);
    if (scene.Units == 2) {
        // Only unit 1 is altered; unit 0 stays as unitsFragment made it and has to match the
        // GL_MODULATE of drawDirectly. The modes, sources and operand below mirror the combiner
        // set up there.
        SFixedGLShaderTexEnv& combine = fragment.TexEnv[1];
        combine.EnvMode = ETEM_COMBINE;
        combine.setRGBMode(ETCM_INTERPOLATE);
        combine.setRGBSource(0, ETCS_TEXTURE);
        combine.setRGBSource(1, ETCS_PREVIOUS);
        combine.setRGBSource(2, ETCS_CONSTANT);
        combine.setRGBOperand(2, ETCO_SRC_ALPHA);
        combine.setAlphaMode(ETCM_REPLACE);
        combine.setAlphaSource(0, ETCS_PREVIOUS);
        combine.updateTextureFlags();
    }
    return fragment;
}

// The scene through the driver's material path, with client-memory buffers and textures the
// texture manager loaded from PNG files (so that it can load them again after a lost context).
class CLitFoggedScene {
public:
    // Builds the chain from shader to pass, technique, renderer and material, then the light, the
    // streams and the textures. Failures are not reported here, so the caller has to check ready()
    // before draw().
    CLitFoggedScene(COpenGLESDriver& driver, const SSceneCase& scene,
                    const testsupport::TempDir& dir)
        : m_driver(driver), m_scene(scene)
    {
        SFixedGLShaderVertexState vertex = litVertex(1);
        vertex.setFogMode(EFM_LINEAR);
        m_pass.Shader =
            const_cast<CFixedGLShader*>(makeShader(driver, vertex, sceneFragment(scene)));
        talvek::video::detail::material_renderer_manager::STechniqueList techniques;
        // The technique is given the address of m_pass, which is why the pass is a member and not
        // a local of the constructor.
        techniques.push_back(STechnique{core::SSharedString("lit"), 1, &m_pass});
        m_renderer =
            CMaterialRenderer::allocate(&driver, 1, "lit", techniques, 0, nullptr, 0, 0, nullptr);
        m_material = CMaterial::allocate(m_renderer, "lit");
        m_light = CLight::allocate();
        m_light->Type = ELT_DIRECTIONAL;
        m_light->DiffuseColor = SColorf(kLightDiffuse[0], kLightDiffuse[1], kLightDiffuse[2], 1);
        core::CMatrix4<float> orientation;
        // Elements 8 to 10 are the matrix's third axis. A directional light gets its direction
        // from there, and it has to come out as the vector drawDirectly passes to GL_POSITION.
        orientation[8] = kLightDirection[0];
        orientation[9] = kLightDirection[1];
        orientation[10] = kLightDirection[2];
        m_light->setAbsoluteTransformation(orientation);
        // The client-memory buffers are given arrays with static storage, so the data outlives the
        // scene.
        m_vertices = driver.createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(kQuad),
                                         const_cast<SVertex*>(kQuad), false);
        m_indices = driver.createBuffer(EBT_INDEX, EBU_CLIENT, sizeof(kIndices),
                                        const_cast<std::uint16_t*>(kIndices), false);
        // The mask asks for normals besides the positions, and the first argument for one set of
        // texture coordinates per unit.
        m_streams =
            CVertexStreams::allocate(static_cast<unsigned char>(scene.Units), 1u << EVA_NORMAL);
        m_streams->getStream(EVA_POSITION)->set(m_vertices, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
        m_streams->getStream(EVA_NORMAL)->set(m_vertices, 12, EVAVT_FLOAT, 3, sizeof(SVertex));
        for (unsigned unit = 0; unit < scene.Units; ++unit) {
            // Coordinates start after six floats, at byte 24, and each pair takes 8 bytes: unit 0
            // reads from 24 and unit 1 from 32, which is U1. The whole vertex is 40 bytes.
            m_streams->getStream(EVA_TEXCOORD0 + unit)
                ->set(m_vertices, 24 + 8 * unit, EVAVT_FLOAT, 2, sizeof(SVertex));
            // The texture manager reads this file again after a lost context, so the directory has
            // to outlive the scene.
            m_textures[unit] = driver.getTextureManager()->getTexture(writePng(dir, unit).c_str());
        }
        m_streams->setVertexCount(4);
    }

    // Lets the test stop with a fatal assertion, which gtest does not allow inside a constructor.
    bool ready() const
    {
        for (unsigned unit = 0; unit < m_scene.Units; ++unit)
            if (!m_textures[unit])
                return false;
        return m_pass.Shader && m_material && m_light && m_streams;
    }

    // Sets all the scene's state on each call, because the test calls it again after the context
    // was lost and the driver set up anew, and expects the same pixels.
    void draw()
    {
        m_driver.setClearColor(SColor(0, 0, 0, 255));
        m_driver.clearBuffers(1 | 2);
        m_driver.setTransform(ETS_VIEW, core::IdentityMatrix);
        m_driver.setTransform(ETS_WORLD, core::IdentityMatrix);
        m_driver.setTransform(ETS_PROJECTION, core::IdentityMatrix);
        m_driver.setMaterial(m_material, 0, nullptr);
        m_driver.commitCurrentMaterial();
        // What the material's parameters would bind.
        m_driver.commitLightParameter(0, m_light.get(), ESPT_LIGHT_POSITION);
        m_driver.commitLightParameter(0, m_light.get(), ESPT_LIGHT_DIFFUSE_COLOR);
        m_driver.commitLightParameter(0, m_light.get(), ESPT_LIGHT_AMBIENT_COLOR);
        m_driver.setMaterialColor(COpenGLESDriver::EMCP_DIFFUSE, kMaterialDiffuse);
        // With a black ambient colour nothing is added, whatever ambient colour the light has. The
        // reference gets there by a black ambient light instead.
        m_driver.setMaterialColor(COpenGLESDriver::EMCP_AMBIENT, SColor(0, 0, 0, 255));
        m_driver.setFogStartEndInternal(core::vector2d<float>(0.0f, 2.0f));
        m_driver.setFogColorInternal(kFogColor);
        for (unsigned unit = 0; unit < m_scene.Units; ++unit)
            m_driver.setTexture(unit, m_textures[unit].get());
        if (m_scene.Units == 2) {
            // The environment colour goes to the active unit, so unit 1 has to be selected first;
            // on unit 0 the interpolation would lack its weight.
            m_driver.setActiveTexture(1);
            m_driver.setTexEnvColor(kEnvColor);
        }
        const CPrimitiveStream primitives(m_indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        m_driver.drawImpl(m_streams, primitives, nullptr);
    }

private:
    // Both references are only borrowed: the driver and the scene case must outlive this object.
    COpenGLESDriver& m_driver;
    const SSceneCase& m_scene;
    SRenderPass m_pass;
    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    boost::intrusive_ptr<CMaterial> m_material;
    boost::intrusive_ptr<CLight> m_light;
    boost::intrusive_ptr<IBuffer> m_vertices;
    boost::intrusive_ptr<IBuffer> m_indices;
    boost::intrusive_ptr<CVertexStreams> m_streams;
    boost::intrusive_ptr<ITexture> m_textures[2];
};

// Returns the largest difference of any two bytes at the same place, so {10, 20} against {12, 19}
// gives 2. Unequal sizes start at 256, more than two bytes can differ by, so they fail any
// tolerance used here.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

TEST(Gles1Pixels, LitFoggedQuadsEqualTheSameScenesIssuedDirectlyAndSurviveALostContext)
{
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    for (const SSceneCase& c : kScenes) {
        SCOPED_TRACE(c.Name);
        // Engine, context, directory and device are made anew for each case. Locals go in reverse
        // order, so the scene lets go of its objects while the driver, the files and the context
        // still exist.
        gldrivertest::SEngineScope engine;
        REQUIRE_GLES_CONTEXT(context, es1Options());
        const testsupport::TempDir dir;
        const auto device = testsupport::adopt(createDevice(
            EDT_OGLES_BEST, core::dimension2d<int>(800, 480), 16, false, false, false, nullptr));
        ASSERT_TRUE(device && device->getVideoDriver());
        // This check is what makes the downcast below valid.
        ASSERT_EQ(device->getVideoDriver()->getDriverType(), EDT_OGLES1);
        auto& driver = static_cast<COpenGLESDriver&>(*device->getVideoDriver());
        CLitFoggedScene scene(driver, c, dir);
        ASSERT_TRUE(scene.ready());
        scene.draw();
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        const std::vector<uint8_t> drawn = context.readPixels();
        // Lit and fogged: neither black nor the plain fog colour in the middle.
        const uint32_t middle = context.pixel(400, 240);
        // The shift drops alpha, so black fails whether it is opaque or not. The value on the next
        // line is kFogColor as RGBA: 255, 0, 64, 255.
        EXPECT_NE(middle >> 8, 0u);
        EXPECT_NE(middle, 0xFF0040FFu);

        ASSERT_TRUE(context.loseContext());
        drawDirectly(c);
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        // One step of rounding is allowed, as the driver and the reference may reach the same
        // colour by different state. The redraw further down takes the driver's own path again and
        // has to match exactly.
        EXPECT_LE(largestDifference(drawn, context.readPixels()), 1);

        // After a lost context as the application goes through it: textures unloaded, loaded
        // again one per frame, then the driver; client-memory buffers need nothing made again.
        ASSERT_TRUE(context.loseContext());
        CTextureManager& textures = *driver.getTextureManager();
        textures.unloadAllTexture();
        int cursor = 0;
        // loadAllTexture moves the cursor on and leaves -1 when it is done. The limit of 100
        // frames keeps a cursor that never gets there from hanging the test; the check below then
        // reports it.
        for (int frame = 0; cursor != -1 && frame < 100; ++frame)
            textures.loadAllTexture(cursor);
        EXPECT_EQ(cursor, -1);
        device->reinitDriver();
        scene.draw();
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(largestDifference(drawn, context.readPixels()), 0);
    }
}

// A quad over a part of the viewport (normalised device coordinates) straight through GL, with
// identity matrices: of one colour, or showing a texture (0, 0 at its lower left corner).
void drawDirectQuad(float x0, float y0, float x1, float y1, const GLubyte (&rgba)[4],
                    GLuint texture = 0)
{
    // Leaves the vertex array's enable alone and relies on the driver having switched it on at
    // creation.
    auto& g = gl();
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    // These arrays are locals that GL reads during glDrawArrays. The pointers stay set after the
    // return, so a later draw has to set its own.
    const GLfloat corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const GLfloat texCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    g.glVertexPointer(2, GL_FLOAT, 0, corners);
    g.glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
    // Nothing switches texturing off again, so a one-colour quad has to be drawn before a textured
    // one on the same context.
    if (texture) {
        g.glActiveTexture(GL_TEXTURE0);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glEnable(GL_TEXTURE_2D);
        // Replacing shows the texture's own colours; the rgba argument has no effect on an opaque
        // RGBA texture.
        g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        g.glClientActiveTexture(GL_TEXTURE0);
        g.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        g.glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    }
    g.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// GL_EXTENSIONS of the context without one extension name.
std::string extensionsWithout(const std::string& name)
{
    // Reads whatever glGetString is installed, so it has to run after the entry points are loaded
    // and before the extension string is faked.
    std::istringstream words(reinterpret_cast<const char*>(gl().glGetString(GL_EXTENSIONS)));
    std::string kept, word;
    // Each kept name gets a blank after it, the last one too, so the driver takes all of them.
    while (words >> word)
        if (word != name)
            kept += word + " ";
    return kept;
}

TEST(Gles1Pixels, ATargetWithoutFramebufferObjectsSamplesBackAsOneWithThem)
{
    for (const bool framebufferObjects : {true, false}) {
        SCOPED_TRACE(framebufferObjects ? "frame-buffer objects" : "copied from the screen");
        gldrivertest::SEngineScope engine;
        REQUIRE_GLES_CONTEXT(context, es1Options());
        // No driver exists yet to load the entry points, and extensionsWithout needs them in the
        // next lines.
        ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());
        // A word read from the stream is never empty, so an empty name removes nothing and yields
        // the whole list with a blank at the end.
        const std::string all = extensionsWithout("");
        const std::string phone = extensionsWithout("GL_OES_framebuffer_object");
        if (framebufferObjects && all == phone)
            continue;  // Mesa without them: only the copy can be shown
        // The pointer leads into one of the two strings above, which live until the end of this
        // pass of the loop.
        g_fakeExtensions = framebufferObjects ? all.c_str() : phone.c_str();
        boost::intrusive_ptr<CGles1Driver> driver;
        {
            // The faked string is needed only while the driver is created and derives its flags.
            // The block ends the override before anything is drawn.
            testsupport::GLEntryOverride<GetString> extensions(gl().glGetString, fakeExtensions);
            driver = makeDriver();
        }
        ASSERT_TRUE(driver);
        EXPECT_EQ((driver->getFeatureBits() & 0x800) != 0, framebufferObjects);

        boost::intrusive_ptr<CImage> black(
            new (memory::EMH_DEFAULT) CImage(ECF_R8G8B8A8, core::dimension2d<int>(64, 32)));
        // 64 x 32 texels of four bytes each; clearing them gives the texture a known content
        // before it becomes a target.
        std::memset(black->getData(), 0, 64 * 32 * 4);
        const boost::intrusive_ptr<ITexture> texture =
            driver->createTexture(black, "target", false);
        ASSERT_TRUE(texture);
        const boost::intrusive_ptr<IRenderTarget> target = driver->createRenderTarget(texture, 0);
        ASSERT_TRUE(target);

        // Blue with a red upper right quarter (the lower left corner is the texture's origin).
        testsupport::GLCallCounter counter;
        driver->pushRenderTarget(target);
        driver->setClearColor(SColor(0, 0, 255, 255));
        driver->clearBuffers(1);
        const GLubyte red[4] = {255, 0, 0, 255};
        // From 0, 0 to 1, 1 in device coordinates is the upper right quarter: texels 32 to 63
        // across and 16 to 31 up.
        drawDirectQuad(0, 0, 1, 1, red);
        driver->popRenderTarget();
        // Counted only after the pop, by which time the copying path must have taken the picture
        // into the texture, and exactly once.
        EXPECT_EQ(counter.count("glCopyTexImage2D"), framebufferObjects ? 0u : 1u);
        EXPECT_EQ(counter.count("glBindFramebufferOES") != 0, framebufferObjects);
        // The target is only 64 x 32, so the pop has to bring back the viewport of the whole
        // screen, or the quad below would cover a corner.
        EXPECT_EQ(gldrivertest::glIntegers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 800, 480}));

        // The texture drawn over the whole screen.
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(1 | 2);
        const GLubyte white[4] = {255, 255, 255, 255};
        drawDirectQuad(-1, -1, 1, 1, white, static_cast<CGLTexture&>(*texture).getGLName());
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        // Each point is the middle of a quarter, far from the edges where filtering mixes red and
        // blue. 600, 360 is three quarters along both axes, counted from the lower left, and falls
        // on texel 48, 24, which is red; the other three are blue.
        EXPECT_EQ(context.pixel(600, 360), 0xFF0000FFu);
        EXPECT_EQ(context.pixel(200, 120), 0x0000FFFFu);
        EXPECT_EQ(context.pixel(600, 120), 0x0000FFFFu);
        EXPECT_EQ(context.pixel(200, 360), 0x0000FFFFu);
    }
}

TEST(Gles1Pixels, ThePinkFallbackColoursAMeshWithoutColours)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    // Asks for the fallback directly, so no effect has to fail first.
    const boost::intrusive_ptr<CMaterialRenderer> renderer =
        renderers.createPinkWireFrameMaterialRenderer("broken effect");
    ASSERT_TRUE(renderer);
    const boost::intrusive_ptr<CMaterial> material =
        renderers.getMaterialInstance(renderer->getID());
    ASSERT_TRUE(material);

    // Positions only: no colour stream.
    const float triangle[9] = {-0.8f, -0.8f, 0, 0.8f, -0.8f, 0, 0, 0.8f, 0};
    const std::uint16_t indices[3] = {0, 1, 2};
    const boost::intrusive_ptr<IBuffer> vertices = driver->createBuffer(
        EBT_VERTEX, EBU_CLIENT, sizeof(triangle), const_cast<float*>(triangle), false);
    const boost::intrusive_ptr<IBuffer> indexBuffer = driver->createBuffer(
        EBT_INDEX, EBU_CLIENT, sizeof(indices), const_cast<std::uint16_t*>(indices), false);
    // Neither texture coordinates nor optional attributes are requested, so the pink cannot come
    // from the mesh.
    const boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(0u);
    streams->getStream(EVA_POSITION)->set(vertices, 0, EVAVT_FLOAT, 3, 12);
    streams->setVertexCount(3);

    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(1 | 2);
    driver->setTransform(ETS_VIEW, core::IdentityMatrix);
    driver->setTransform(ETS_WORLD, core::IdentityMatrix);
    driver->setTransform(ETS_PROJECTION, core::IdentityMatrix);
    driver->setMaterial(material, 0, nullptr);
    driver->commitCurrentMaterial();
    const CPrimitiveStream primitives(indexBuffer, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
    EXPECT_TRUE(driver->drawImpl(streams, primitives, nullptr));
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));

    // GL ES has no polygon modes and the pass's "Line" modes are not applied: the triangle
    // fills, all of it pink.
    const std::vector<uint8_t> pixels = context.readPixels();
    unsigned coloured = 0;
    int largest = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Black is the cleared background. Alpha is left out of the test, so the background is
        // skipped whatever its alpha.
        if (!pixels[i] && !pixels[i + 1] && !pixels[i + 2])
            continue;
        ++coloured;
        // Keeps the worst deviation from 204, 76, 127 in any channel over all the coloured pixels.
        largest = std::max({largest, std::abs(pixels[i] - 204), std::abs(pixels[i + 1] - 76),
                            std::abs(pixels[i + 2] - 127)});
    }
    // Half of 640 x 384 pixels.
    EXPECT_NEAR(double(coloured), 640.0 * 384.0 / 2.0, 2000.0);
    EXPECT_LE(largest, 1);
}

}  // namespace
}  // namespace gles1test
