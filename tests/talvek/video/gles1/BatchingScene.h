// Many small meshes for run-time batching on the OpenGL ES 1.1 driver: quads of four vertices
// (positions, normals, corner colours, texture coordinates in client memory), each under its
// own world transform and one of a few fixed-function materials (lit, lit with colour
// material, unlit, unlit over a checker texture under a texture matrix), drawn
// through the driver's material path with batching on or off. Shared by the batching tests and
// the batching benchmark, so it needs no test framework. Renderer thread only; the driver must
// outlive the scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/gl/COpenGLESDriver.h"
#include "testsupport/talvek/BatchingSceneParts.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace gles1batching {

using namespace talvek;
using namespace talvek::video;

enum class EMaterialKind { Lit, ColourMaterial, Unlit, Textured };
// Float positions without or with the corner colours, or 16-bit positions with the quantised
// flag (scale and offset to the same corners) and no colours; or the same square as a 5 x 5
// grid of coloured vertices, too many for a batch to take.
enum class EMeshStreams { Plain, Coloured, Quantised, Grid };
constexpr unsigned kMeshStreamKinds = 4;

struct SQuadVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    SColor Color;
    float U, V;
};

// Corner colours as far apart as the lighting lets them be told apart.
inline const SQuadVertex kQuad[4] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(255, 64, 32, 255), 0.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(32, 255, 64, 255), 1.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(64, 32, 255, 255), 1.0f, 1.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(255, 255, 255, 255), 0.0f, 1.0f}};
inline const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// The corners again as x * 0.5 - 1 (a padded stride keeps every vertex aligned).
inline const std::int16_t kQuantisedQuad[16] = {0, 0, 0, 0, 4, 0, 0, 0, 4, 4, 0, 0, 0, 4, 0, 0};

class CMeshScene {
public:
    explicit CMeshScene(COpenGLESDriver& driver)
        : m_driver(driver), m_grid(driver, [](float x, float y, SColor color, float u, float v) {
              return SQuadVertex{x, y, 0.0f, 0.0f, 0.0f, 1.0f, color, u, v};
          })
    {
        m_vertices = driver.createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(kQuad),
                                         const_cast<SQuadVertex*>(kQuad), false);
        m_indices = driver.createBuffer(EBT_INDEX, EBU_CLIENT, sizeof(kQuadIndices),
                                        const_cast<std::uint16_t*>(kQuadIndices), false);
        m_light = CLight::allocate();
        m_light->Type = ELT_DIRECTIONAL;
        m_light->DiffuseColor = SColorf(0.9f, 0.8f, 0.7f, 1.0f);
        m_light->AmbientColor = SColorf(0.2f, 0.2f, 0.2f, 1.0f);
        core::CMatrix4<float> orientation;
        orientation[8] = 0.6f;
        orientation[9] = 0.0f;
        orientation[10] = 0.8f;
        m_light->setAbsoluteTransformation(orientation);
        m_checker = testsupport::checkerTexture(driver, SColor(255, 230, 200, 255),
                                                SColor(40, 60, 140, 255));
        m_quantisedPositions =
            driver.createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(kQuantisedQuad),
                                const_cast<std::int16_t*>(kQuantisedQuad), false);
        for (unsigned i = 0; i < kMeshStreamKinds; ++i)
            m_streams[i] = streams(EMeshStreams(i));
    }

    bool ready() const
    {
        for (const auto& s : m_streams)
            if (!s)
                return false;
        return m_indices && m_grid.Indices && m_checker;
    }

    // A material of its own renderer; lit kinds take the two colours, the unlit ones the
    // diffuse only, the textured one the checker texture too, its coordinates scaled by
    // `textureScale` through the texture matrix. Returns its number, or -1 when it cannot be
    // made.
    int addMaterial(EMaterialKind kind, SColor diffuse, SColor ambient = SColor(0, 0, 0, 255),
                    float textureScale = 1.0f)
    {
        SFixedGLShaderVertexState vertex;
        vertex.setShadeModel(ESM_SMOOTH);
        if (kind == EMaterialKind::Lit || kind == EMaterialKind::ColourMaterial) {
            vertex.setLightCount(1);
            // World transforms scale the quads: the normals are made unit length again.
            vertex.setNormalizeEnable(true);
            vertex.setColorMaterialEnable(kind == EMaterialKind::ColourMaterial);
        }
        auto* shaders = static_cast<CFixedGLShaderManager*>(m_driver.getShaderManager());
        SFixedGLShaderFragmentState fragment;
        fragment.setActiveUnitCount(kind == EMaterialKind::Textured ? 1 : 0);
        const boost::intrusive_ptr<IShader> shader = shaders->createShader("", vertex, fragment);
        CMaterialRendererManager& renderers = *m_driver.getMaterialRendererManager();
        const std::string name = "batched" + std::to_string(renderers.getRendererCount());
        if (!shader)
            return -1;
        const std::uint16_t id = testsupport::addOnePassRenderer(
            renderers, name.c_str(), shader, detail::renderpass::SRenderState(), "main");
        if (id == CMaterialRendererManager::INVALID_ID)
            return -1;
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderers.getRenderer(id));
        setColor(*material, ESPT_DIFFUSE_COLOR, diffuse);
        setColor(*material, ESPT_AMBIENT_COLOR, ambient);
        if (kind == EMaterialKind::Textured) {
            const CMaterialRenderer& renderer = *material->getMaterialRenderer();
            core::CMatrix4<float> scale;
            scale[0] = scale[5] = textureScale;
            material->setParameter(renderer.getParameterID(ESPT_TEXTURE_MATRIX, 0), scale);
            material->setParameter(renderer.getParameterID(ESPT_TEXTURE, 0), 0, m_checker);
        }
        m_materials.push_back(material);
        return int(m_materials.size() - 1);
    }

    // A quad of the given size, turned about the vertical axis, centred at (x, y) in clip
    // space.
    void addMesh(int material, float x, float y, float size, float turn, EMeshStreams streams)
    {
        core::CMatrix4<float> world;
        world.setRotationRadians(core::vector3d<float>(0.0f, turn, 0.0f));
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                world[column * 4 + row] *= size;
        world.setTranslation(core::vector3d<float>(x, y, -0.5f));
        m_meshes.push_back(SMesh{std::size_t(material), world, streams});
    }

    std::size_t meshCount() const { return m_meshes.size(); }
    const boost::intrusive_ptr<CMaterial>& material(std::size_t i) const { return m_materials[i]; }

    // Clears, then draws every mesh in order through setMaterial and draw, and flushes the
    // pending batch.
    void draw(bool batching)
    {
        testsupport::beginClipSpaceFrame(m_driver, batching);
        m_driver.deleteAllDynamicLights();
        m_driver.addDynamicLight(m_light);
        const CPrimitiveStream quad(m_indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        const CPrimitiveStream grid = m_grid.primitives();
        for (const SMesh& mesh : m_meshes) {
            m_driver.setTransform(ETS_WORLD, mesh.World);
            m_driver.setMaterial(m_materials[mesh.Material], 0, nullptr);
            m_driver.draw(m_streams[unsigned(mesh.Streams)],
                          mesh.Streams == EMeshStreams::Grid ? grid : quad);
        }
        testsupport::endClipSpaceFrame(m_driver);
    }

private:
    struct SMesh {
        std::size_t Material;
        core::CMatrix4<float> World;
        EMeshStreams Streams;
    };

    static void setColor(CMaterial& material, E_SHADER_PARAMETER_TYPE type, SColor color)
    {
        const std::uint16_t id = material.getMaterialRenderer()->getParameterID(type, 0);
        if (id != CMaterialRenderer::NO_PARAMETER)
            material.setParameterCvt(id, 0, color);
    }

    boost::intrusive_ptr<CVertexStreams> streams(EMeshStreams kind) const
    {
        const bool coloured = kind == EMeshStreams::Coloured || kind == EMeshStreams::Grid;
        const boost::intrusive_ptr<IBuffer>& vertices =
            kind == EMeshStreams::Grid ? m_grid.Vertices : m_vertices;
        const unsigned mask =
            (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD0) | (coloured ? 1u << EVA_COLOR0 : 0u);
        boost::intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(mask);
        if (!s || !vertices || !m_quantisedPositions)
            return nullptr;
        const unsigned stride = sizeof(SQuadVertex);
        if (kind == EMeshStreams::Quantised) {
            s->getStream(EVA_POSITION)->set(m_quantisedPositions, 0, EVAVT_SHORT, 3, 8);
            s->getTransform(0).Scale = core::vector3d<float>(0.5f, 0.5f, 0.5f);
            s->getTransform(0).Offset = core::vector3d<float>(-1.0f, -1.0f, 0.0f);
            s->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
        } else {
            s->getStream(EVA_POSITION)->set(vertices, 0, EVAVT_FLOAT, 3, stride);
        }
        s->getStream(EVA_NORMAL)->set(vertices, 12, EVAVT_FLOAT, 3, stride);
        if (coloured)
            s->getStream(EVA_COLOR0)->set(vertices, 24, EVAVT_UBYTE, 4, stride);
        s->getStream(EVA_TEXCOORD0)->set(vertices, 28, EVAVT_FLOAT, 2, stride);
        s->setVertexCount(kind == EMeshStreams::Grid ? m_grid.vertexCount() : 4u);
        return s;
    }

    COpenGLESDriver& m_driver;
    boost::intrusive_ptr<IBuffer> m_vertices;
    boost::intrusive_ptr<IBuffer> m_indices;
    boost::intrusive_ptr<CLight> m_light;
    boost::intrusive_ptr<ITexture> m_checker;
    boost::intrusive_ptr<IBuffer> m_quantisedPositions;
    testsupport::SVertexGrid<SQuadVertex> m_grid;
    boost::intrusive_ptr<CVertexStreams> m_streams[kMeshStreamKinds];
    std::vector<boost::intrusive_ptr<CMaterial>> m_materials;
    std::vector<SMesh> m_meshes;
};

}  // namespace gles1batching
