// Many small meshes for run-time batching on the OpenGL ES 1.1 driver: quads of four vertices
// (positions, normals, corner colours in client memory), each under its own world transform
// and one of a few fixed-function materials (lit, lit with colour material, unlit), drawn
// through the driver's material path with batching on or off. Shared by the batching tests and
// the batching benchmark, so it needs no test framework. Renderer thread only; the driver must
// outlive the scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "talvek/video/CFixedGLShaderManager.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/COpenGLESDriver.h"
#include "talvek/video/CVertexStreams.h"

namespace gles1batching {

using namespace talvek;
using namespace talvek::video;

enum class EMaterialKind { Lit, ColourMaterial, Unlit };

struct SQuadVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    SColor Color;
};

// Corner colours as far apart as the lighting lets them be told apart.
inline const SQuadVertex kQuad[4] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(255, 64, 32, 255)},
    {1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(32, 255, 64, 255)},
    {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(64, 32, 255, 255)},
    {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, SColor(255, 255, 255, 255)}};
inline const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

class CMeshScene {
public:
    explicit CMeshScene(COpenGLESDriver& driver) : m_driver(driver)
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
        m_plain = streams(false);
        m_coloured = streams(true);
    }

    bool ready() const { return m_vertices && m_indices && m_plain && m_coloured; }

    // A material of its own renderer; lit kinds take the two colours, the unlit one the
    // diffuse only. Returns its number, or -1 when it cannot be made.
    int addMaterial(EMaterialKind kind, SColor diffuse, SColor ambient = SColor(0, 0, 0, 255))
    {
        SFixedGLShaderVertexState vertex;
        vertex.setShadeModel(ESM_SMOOTH);
        if (kind != EMaterialKind::Unlit) {
            vertex.setLightCount(1);
            // World transforms scale the quads: the normals are made unit length again.
            vertex.setNormalizeEnable(true);
            vertex.setColorMaterialEnable(kind == EMaterialKind::ColourMaterial);
        }
        auto* shaders = static_cast<CFixedGLShaderManager*>(m_driver.getShaderManager());
        const boost::intrusive_ptr<IShader> shader =
            shaders->createShader("", vertex, SFixedGLShaderFragmentState());
        CMaterialRendererManager& renderers = *m_driver.getMaterialRendererManager();
        const std::string name = "batched" + std::to_string(m_materials.size());
        if (!shader || !renderers.beginMaterialRenderer(name.c_str(), true))
            return -1;
        renderers.beginTechnique("main", true);
        renderers.addRenderPass(shader, detail::renderpass::SRenderState());
        renderers.endTechnique(true, 0);
        const std::uint16_t id = renderers.endMaterialRenderer();
        if (id == 0xFFFF)
            return -1;
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderers.getRenderer(id));
        setColor(*material, ESPT_DIFFUSE_COLOR, diffuse);
        setColor(*material, ESPT_AMBIENT_COLOR, ambient);
        m_materials.push_back(material);
        return int(m_materials.size() - 1);
    }

    // A quad of the given size, turned about the vertical axis, centred at (x, y) in clip
    // space; with or without its corner colours.
    void addMesh(int material, float x, float y, float size, float turn, bool coloured)
    {
        core::CMatrix4<float> world;
        world.setRotationRadians(core::vector3d<float>(0.0f, turn, 0.0f));
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                world[column * 4 + row] *= size;
        world.setTranslation(core::vector3d<float>(x, y, -0.5f));
        m_meshes.push_back(SMesh{std::size_t(material), world, coloured});
    }

    std::size_t meshCount() const { return m_meshes.size(); }
    const boost::intrusive_ptr<CMaterial>& material(std::size_t i) const { return m_materials[i]; }

    // Clears, then draws every mesh in order through setMaterial and draw, and flushes the
    // pending batch.
    void draw(bool batching)
    {
        m_driver.setOption(EDO_BATCHING, batching);
        m_driver.setClearColor(SColor(0, 0, 0, 255));
        m_driver.clearBuffers(1 | 2);
        m_driver.setTransform(ETS_VIEW, core::IdentityMatrix);
        m_driver.setTransform(ETS_PROJECTION, core::IdentityMatrix);
        m_driver.deleteAllDynamicLights();
        m_driver.addDynamicLight(m_light);
        const CPrimitiveStream primitives(m_indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        for (const SMesh& mesh : m_meshes) {
            m_driver.setTransform(ETS_WORLD, mesh.World);
            m_driver.setMaterial(m_materials[mesh.Material], 0, nullptr);
            m_driver.draw(mesh.Coloured ? m_coloured : m_plain, primitives);
        }
        m_driver.flush();
        m_driver.setOption(EDO_BATCHING, false);
    }

private:
    struct SMesh {
        std::size_t Material;
        core::CMatrix4<float> World;
        bool Coloured;
    };

    static void setColor(CMaterial& material, E_SHADER_PARAMETER_TYPE type, SColor color)
    {
        const std::uint16_t id = material.getMaterialRenderer()->getParameterID(type, 0);
        if (id != CMaterialRenderer::NO_PARAMETER)
            material.setParameterCvt(id, 0, color);
    }

    boost::intrusive_ptr<CVertexStreams> streams(bool coloured) const
    {
        const unsigned mask = (1u << EVA_NORMAL) | (coloured ? 1u << EVA_COLOR0 : 0u);
        boost::intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(mask);
        if (!s || !m_vertices)
            return nullptr;
        const unsigned stride = sizeof(SQuadVertex);
        s->getStream(EVA_POSITION)->set(m_vertices, 0, EVAVT_FLOAT, 3, stride);
        s->getStream(EVA_NORMAL)->set(m_vertices, 12, EVAVT_FLOAT, 3, stride);
        if (coloured)
            s->getStream(EVA_COLOR0)->set(m_vertices, 24, EVAVT_UBYTE, 4, stride);
        s->setVertexCount(4);
        return s;
    }

    COpenGLESDriver& m_driver;
    boost::intrusive_ptr<IBuffer> m_vertices;
    boost::intrusive_ptr<IBuffer> m_indices;
    boost::intrusive_ptr<CLight> m_light;
    boost::intrusive_ptr<CVertexStreams> m_plain;
    boost::intrusive_ptr<CVertexStreams> m_coloured;
    std::vector<boost::intrusive_ptr<CMaterial>> m_materials;
    std::vector<SMesh> m_meshes;
};

}  // namespace gles1batching
