// Many small meshes for run-time batching on the OpenGL ES 2.0 driver, drawn through the generic
// baker: quads of four vertices (positions, corner colours, texture coordinates in client
// memory), each under its own axis-aligned world transform that puts its edges on pixel
// boundaries, so that the batch baked on the CPU covers exactly the pixels the direct draws
// cover; a 5 x 5 grid of 25 vertices, too many for a batch; materials of one GLSL effect
// (vertex colour x DiffuseColor x texture0) made with the renderer builder. Shared by the
// batching tests and the batching benchmark, so it needs no test framework. Renderer thread only;
// the driver must outlive the scene.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/COpenGLES2Driver.h"
#include "testsupport/talvek/BatchingSceneParts.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace gles2batching {

using namespace talvek;
using namespace talvek::video;

constexpr const char* kVertexShader = "attribute highp vec4 Vertex;\n"
                                      "attribute lowp vec4 color;\n"
                                      "attribute mediump vec2 texcoord0;\n"
                                      "uniform highp mat4 WorldViewProjectionMatrix;\n"
                                      "varying lowp vec4 vColor;\n"
                                      "varying mediump vec2 vCoord;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                      "    vColor = color;\n"
                                      "    vCoord = texcoord0;\n"
                                      "}\n";
constexpr const char* kFragmentShader = "precision mediump float;\n"
                                        "varying lowp vec4 vColor;\n"
                                        "varying mediump vec2 vCoord;\n"
                                        "uniform lowp vec4 DiffuseColor;\n"
                                        "uniform sampler2D texture0;\n"
                                        "void main()\n"
                                        "{\n"
                                        "    gl_FragColor = vColor * DiffuseColor *\n"
                                        "                   texture2D(texture0, vCoord);\n"
                                        "}\n";

struct SQuadVertex {
    float X, Y, Z;
    SColor Color;
    float U, V;
};

// Corner colours far apart; coordinates over two checker texels a side.
inline const SQuadVertex kQuad[4] = {{-1.0f, -1.0f, 0.0f, SColor(255, 96, 64, 255), 0.0f, 0.0f},
                                     {1.0f, -1.0f, 0.0f, SColor(64, 255, 96, 255), 0.5f, 0.0f},
                                     {1.0f, 1.0f, 0.0f, SColor(96, 64, 255, 255), 0.5f, 0.5f},
                                     {-1.0f, 1.0f, 0.0f, SColor(255, 255, 255, 255), 0.0f, 0.5f}};
inline const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

class CMeshScene {
public:
    // `width` x `height` pixels of the drawn target.
    CMeshScene(COpenGLES2Driver& driver, int width, int height)
        : m_driver(driver), m_width(width), m_height(height),
          m_grid(driver, [](float x, float y, SColor color, float u, float v) {
              return SQuadVertex{x, y, 0.0f, color, u, v};
          })
    {
        m_vertices = driver.createBuffer(EBT_VERTEX, EBU_CLIENT, sizeof(kQuad),
                                         const_cast<SQuadVertex*>(kQuad), false);
        m_indices = driver.createBuffer(EBT_INDEX, EBU_CLIENT, sizeof(kQuadIndices),
                                        const_cast<std::uint16_t*>(kQuadIndices), false);
        m_quadStreams = streams(m_vertices, 4);
        m_gridStreams = streams(m_grid.Vertices, m_grid.vertexCount());
        auto* shaders = static_cast<CGLSLShaderManager*>(driver.getShaderManager());
        const boost::intrusive_ptr<IShader> shader =
            shaders->createShader("batched", kVertexShader, nullptr, kFragmentShader, nullptr);
        if (shader)
            m_rendererId = testsupport::addOnePassRenderer(
                *driver.getMaterialRendererManager(), "batched", shader,
                detail::renderpass::SRenderState(), "default");
    }

    bool ready() const
    {
        return m_quadStreams && m_gridStreams && m_indices && m_grid.Indices &&
               m_rendererId != CMaterialRendererManager::INVALID_ID;
    }

    // A 4 x 4 checker of the two colours, sampled nearest and repeated; null when it cannot be
    // made.
    boost::intrusive_ptr<ITexture> addChecker(SColor a, SColor b)
    {
        m_textures.push_back(testsupport::checkerTexture(m_driver, a, b));
        return m_textures.back();
    }

    // A material of the effect with that colour and texture; returns its number, or -1 when it
    // cannot be made.
    int addMaterial(SColor diffuse, const boost::intrusive_ptr<ITexture>& texture)
    {
        const boost::intrusive_ptr<CMaterialRenderer>& renderer =
            m_driver.getMaterialRendererManager()->getRenderer(m_rendererId);
        if (!renderer || !texture)
            return -1;
        const boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer);
        const std::uint16_t colour = renderer->getParameterID(ESPT_DIFFUSE_COLOR, 0);
        const std::uint16_t sampler = renderer->getParameterID(ESPT_TEXTURE, 0);
        if (!material || colour == CMaterialRenderer::NO_PARAMETER ||
            sampler == CMaterialRenderer::NO_PARAMETER)
            return -1;
        material->setParameterCvt(colour, 0, diffuse);
        material->setParameter(sampler, 0, texture);
        m_materials.push_back(material);
        return int(m_materials.size() - 1);
    }

    // A quad (or the grid) of the material in cell (column, row) of a grid of `columns` x `rows`
    // cells over the target, `halfWidth` x `halfHeight` pixels from the cell's centre each way.
    void addMesh(int material, int column, int row, int columns, int rows, int halfWidth,
                 int halfHeight, bool grid = false)
    {
        const int cellWidth = m_width / columns, cellHeight = m_height / rows;
        const int centreX = column * cellWidth + cellWidth / 2;
        const int centreY = row * cellHeight + cellHeight / 2;
        core::CMatrix4<float> world;
        world[0] = 2.0f * float(halfWidth) / float(m_width);
        world[5] = 2.0f * float(halfHeight) / float(m_height);
        world[12] = -1.0f + 2.0f * float(centreX) / float(m_width);
        world[13] = -1.0f + 2.0f * float(centreY) / float(m_height);
        m_meshes.push_back({std::size_t(material), world, grid});
    }

    std::size_t meshCount() const { return m_meshes.size(); }

    // Clears to black and draws every mesh in order, each under its world transform, with
    // batching on or off; leaves batching off.
    void draw(bool batching)
    {
        testsupport::beginClipSpaceFrame(m_driver, batching);
        const CPrimitiveStream quad(m_indices, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
        const CPrimitiveStream grid = m_grid.primitives();
        for (const SMesh& mesh : m_meshes) {
            m_driver.setTransform(ETS_WORLD, mesh.World);
            m_driver.setMaterial(m_materials[mesh.Material], 0, nullptr);
            if (mesh.Grid)
                m_driver.draw(m_gridStreams, grid);
            else
                m_driver.draw(m_quadStreams, quad);
        }
        testsupport::endClipSpaceFrame(m_driver);
        m_driver.setTransform(ETS_WORLD, core::IdentityMatrix);
    }

private:
    struct SMesh {
        std::size_t Material;
        core::CMatrix4<float> World;
        bool Grid;
    };

    static boost::intrusive_ptr<CVertexStreams>
    streams(const boost::intrusive_ptr<IBuffer>& vertices, unsigned count)
    {
        boost::intrusive_ptr<CVertexStreams> s =
            CVertexStreams::allocate((1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        if (!s || !vertices)
            return nullptr;
        const unsigned stride = sizeof(SQuadVertex);
        s->getStream(EVA_POSITION)->set(vertices, 0, EVAVT_FLOAT, 3, stride);
        s->getStream(EVA_COLOR0)->set(vertices, 12, EVAVT_UBYTE, 4, stride);
        s->getStream(EVA_TEXCOORD0)->set(vertices, 16, EVAVT_FLOAT, 2, stride);
        s->setVertexCount(count);
        return s;
    }

    COpenGLES2Driver& m_driver;
    int m_width;
    int m_height;
    boost::intrusive_ptr<IBuffer> m_vertices;
    boost::intrusive_ptr<IBuffer> m_indices;
    testsupport::SVertexGrid<SQuadVertex> m_grid;
    boost::intrusive_ptr<CVertexStreams> m_quadStreams;
    boost::intrusive_ptr<CVertexStreams> m_gridStreams;
    std::uint16_t m_rendererId = CMaterialRendererManager::INVALID_ID;
    std::vector<boost::intrusive_ptr<ITexture>> m_textures;
    std::vector<boost::intrusive_ptr<CMaterial>> m_materials;
    std::vector<SMesh> m_meshes;
};

}  // namespace gles2batching
