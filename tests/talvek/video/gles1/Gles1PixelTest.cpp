// Pixels: a lit, fogged quad drawn through the OpenGL ES 1.1 driver's material path equals the
// same scene issued directly in GL, and after a lost context and reinitDriver the driver draws
// it the same again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Gles1TestSupport.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"

namespace gles1test {
namespace {

struct SVertex {
    float X, Y, Z;
    float NX, NY, NZ;
};

const SVertex kQuad[4] = {{-0.8f, -0.8f, -0.5f, 0, 0, 1},
                          {0.8f, -0.8f, -0.5f, 0, 0, 1},
                          {0.8f, 0.8f, -0.5f, 0, 0, 1},
                          {-0.8f, 0.8f, -0.5f, 0, 0, 1}};
const std::uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
const float kLightDirection[4] = {0.6f, 0.0f, 0.8f, 0.0f};
const float kLightDiffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f};
const SColor kMaterialDiffuse(200, 180, 160, 255);
const SColor kFogColor(255, 0, 64, 255);

// The scene in plain GL ES 1.1 on a fresh context.
void drawDirectly()
{
    auto& g = gl();
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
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
    g.glFogf(GL_FOG_MODE, GL_LINEAR);
    g.glFogf(GL_FOG_START, 0.0f);
    g.glFogf(GL_FOG_END, 2.0f);
    const float fog[4] = {1.0f, 0.0f, 64 / 255.0f, 1.0f};
    g.glFogfv(GL_FOG_COLOR, fog);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glEnableClientState(GL_NORMAL_ARRAY);
    g.glVertexPointer(3, GL_FLOAT, sizeof(SVertex), &kQuad[0].X);
    g.glNormalPointer(GL_FLOAT, sizeof(SVertex), &kQuad[0].NX);
    g.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
}

class CLitFoggedScene {
public:
    explicit CLitFoggedScene(CGles1Driver& driver) : m_driver(driver)
    {
        SFixedGLShaderVertexState vertex = litVertex(1);
        vertex.setFogMode(EFM_LINEAR);
        m_pass.Shader = const_cast<CFixedGLShader*>(makeShader(driver, vertex, unitsFragment(0)));
        talvek::video::detail::material_renderer_manager::STechniqueList techniques;
        techniques.push_back(STechnique{core::SSharedString("lit"), 1, &m_pass});
        m_renderer =
            CMaterialRenderer::allocate(&driver, 1, "lit", techniques, 0, nullptr, 0, 0, nullptr);
        m_material = CMaterial::allocate(m_renderer, "lit");
        m_light = CLight::allocate();
        m_light->Type = ELT_DIRECTIONAL;
        m_light->DiffuseColor = SColorf(kLightDiffuse[0], kLightDiffuse[1], kLightDiffuse[2], 1);
        core::CMatrix4<float> orientation;
        orientation[8] = kLightDirection[0];
        orientation[9] = kLightDirection[1];
        orientation[10] = kLightDirection[2];
        m_light->setAbsoluteTransformation(orientation);
        m_vertices = driver.createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(kQuad),
                                         const_cast<SVertex*>(kQuad), false);
        m_indices = driver.createBuffer(EBT_INDEX, EBU_CLIENT, sizeof(kIndices),
                                        const_cast<std::uint16_t*>(kIndices), false);
        m_streams = CVertexStreams::allocate(1u << EVA_NORMAL);
        m_streams->getStream(EVA_POSITION)->set(m_vertices, 0, EVAVT_FLOAT, 3, sizeof(SVertex));
        m_streams->getStream(EVA_NORMAL)->set(m_vertices, 12, EVAVT_FLOAT, 3, sizeof(SVertex));
        m_streams->setVertexCount(4);
    }

    bool ready() const { return m_pass.Shader && m_material && m_light && m_streams; }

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
        m_driver.setMaterialColor(COpenGLESDriver::EMCP_AMBIENT, SColor(0, 0, 0, 255));
        m_driver.setFogStartEndInternal(core::vector2d<float>(0.0f, 2.0f));
        m_driver.setFogColorInternal(kFogColor);
        const CPrimitiveStream primitives(m_indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        m_driver.drawImpl(m_streams, primitives, nullptr);
    }

private:
    CGles1Driver& m_driver;
    SRenderPass m_pass;
    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    boost::intrusive_ptr<CMaterial> m_material;
    boost::intrusive_ptr<CLight> m_light;
    boost::intrusive_ptr<IBuffer> m_vertices;
    boost::intrusive_ptr<IBuffer> m_indices;
    boost::intrusive_ptr<CVertexStreams> m_streams;
};

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

TEST(Gles1Pixels, ALitFoggedQuadEqualsTheSameSceneIssuedDirectly)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    CLitFoggedScene scene(*driver);
    ASSERT_TRUE(scene.ready());
    scene.draw();
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<uint8_t> drawn = context.readPixels();
    // Lit and fogged: neither black nor the plain fog colour in the middle.
    const uint32_t middle = context.pixel(400, 240);
    EXPECT_NE(middle >> 8, 0u);
    EXPECT_NE(middle, 0xFF0040FFu);

    ASSERT_TRUE(context.loseContext());
    drawDirectly();
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_LE(largestDifference(drawn, context.readPixels()), 1);

    // The driver after the lost context: client-memory buffers need nothing made again.
    ASSERT_TRUE(context.loseContext());
    ASSERT_TRUE(driver->reinitDriver());
    scene.draw();
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(largestDifference(drawn, context.readPixels()), 0);
}

}  // namespace
}  // namespace gles1test
