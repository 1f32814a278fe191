// Render data: every particle as a camera-facing quad of the render mesh's four vertices, sized
// by the particle, turned by its spin angle about the view direction, coloured and with the
// mesh's texture coordinates through the particle's texture transform. Each update sorts the
// particles back to front from the eye of "ViewMatrix" and puts the box of their positions in
// "BBox"; the quads are built at most once per frame number.
//
// The vertex block holds the mesh's active attributes interleaved; it is the model's own
// ("AllocateBuffer") or a caller's (setRenderBuffer), never owned by the vertex buffer. The
// 16-bit index buffer holds one copy of the mesh's indices per quad. Both are sized for
// "MaxParticles" quads, or grow with the count when no limit was asked for (see particleLimit).
// Quads beyond the buffers are not drawn. A mesh that is not a quad of 16-bit indices, or a
// block below "RBufferSizeNeeded", is refused with one log line.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PModelValues.h"
#include "particlesystem/PSAlloc.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector2d.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"

namespace talvek {
namespace ps {

// Works in three stages that share one vertex block, one index buffer and a cache flag.
// Initialisation reads the mesh, fixes the vertex layout and the limit, and must succeed before
// anything is returned for drawing. Each range update only computes keys and the box, reorders the
// particles in place and drops the cache. The request for render data then grows the buffers if it
// may, writes the quads in the sorted order and sets the counts. Installing a caller's block can
// happen before or after initialisation, since both attach the current block again.
template <class P> class PRenderDataBillboardModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;
    using vec3 = core::vector3d<float>;
    static constexpr unsigned QUAD_VERTICES = 4;

    // Parameters are registered by the address of the member, so a value set by name is what the
    // methods below read directly.
    PRenderDataBillboardModel()
    {
        this->registerParameter("RenderMesh", &m_renderMesh);
        this->registerParameter("RenderMaterial", &m_renderMaterial);
        this->registerParameter("ViewMatrix", &m_viewMatrix);
        this->registerParameter("BBox", &m_box);
        this->registerParameter("AllocateBuffer", &m_allocateBuffer);
        this->registerParameter("RenderBuffer", &m_block);
        this->registerParameter("RBufferSizeNeeded", &m_bufferSizeNeeded);
    }
    ~PRenderDataBillboardModel() override
    {
        // The driver may still hold the render data: its buffer must not point at a freed block.
        if (m_vertexBuffer)
            m_vertexBuffer->reset(0, nullptr, false);
        freeOwnBlock();
    }
    // A copy would hold the same raw block and delete it a second time, and its registered
    // addresses would be those of the source's members.
    PRenderDataBillboardModel(const PRenderDataBillboardModel&) = delete;
    PRenderDataBillboardModel& operator=(const PRenderDataBillboardModel&) = delete;

    // Zero until initialisation has computed it; then the bytes for a full limit of quads. With a
    // stride of 24 and a limit of 100 that is 24 x 4 x 100 = 9600.
    unsigned getRenderBufferSizeNeeded() override { return m_bufferSizeNeeded; }

    // A null or refused block changes nothing: the current block stays attached. An accepted one
    // remains the caller's to free and must outlive its use here.
    void setRenderBuffer(void* block, unsigned size) override
    {
        if (!block)
            return;
        if (size < m_bufferSizeNeeded) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "PRenderDataBillboardModel::setRenderBuffer: a block of %u bytes is "
                          "below the %u needed; refused",
                          size, m_bufferSizeNeeded);
            os::Printer::log(line, ELL_WARNING);
            return;
        }
        // This has to come before m_block is overwritten, because the own block is deleted through
        // that pointer.
        freeOwnBlock();
        m_block = block;
        m_blockSize = size;
        // From here on reserve() leaves the vertex block alone, so the caller's block is never
        // replaced by a grown one.
        m_allocateBuffer = false;
        attachBlock();
        // Quads built for this frame were written to the previous block, so they have to be
        // written again.
        m_cached = false;
    }

    // Readiness is cleared first and set last, so each early return leaves getRenderData()
    // returning null.
    void initPRenderDataModel() override
    {
        m_ready = false;
        m_cached = false;
        if (!m_renderMesh || !m_renderMaterial || !readMesh())
            return;
        // The products are formed in 64 bits so that the check below sees their true size. A
        // stride of 36 gives 144 bytes a quad and 144 x 16384 = 2359296 bytes at the highest
        // limit.
        const std::uint64_t quadBytes = std::uint64_t(m_stride) * QUAD_VERTICES;
        const std::uint64_t needed = quadBytes * std::uint64_t(particleLimit(maxParticles()));
        const std::uint64_t indexBytes =
            2u * std::uint64_t(m_meshIndices.size()) * std::uint64_t(particleLimit(maxParticles()));
        if (needed > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu) {
            refuse("the render mesh is too large for the particle limit");
            return;
        }
        m_quadBytes = static_cast<unsigned>(quadBytes);
        m_bufferSizeNeeded = static_cast<unsigned>(needed);
        m_limit = static_cast<unsigned>(particleLimit(maxParticles()));
        m_explicitLimit = isExplicitLimit(maxParticles());
        // The index buffer is filled again: the mesh's indices may have changed.
        m_indexQuads = 0;
        // The stride or the limit may have changed, so the number of quads an existing block holds
        // is counted again before reserve() relies on it.
        attachBlock();
        // An explicit limit allocates everything now. Otherwise the request is 0: the vertex block
        // waits for particles, while the index buffer, just marked empty, is filled for 64 quads.
        if (!reserve(m_explicitLimit ? m_limit : 0))
            return;
        const video::CMaterialRenderer* renderer = m_renderMaterial->getMaterialRenderer().get();
        m_diffuseColorId = renderer ? renderer->getParameterID("Diffuse Color")
                                    : video::CMaterialRenderer::NO_PARAMETER;
        m_ready = true;
    }

    // Quads depend on the order of the whole range, so the per-particle hooks have nothing to do.
    void initPRenderData(P&) override {}
    void applyPRenderData(P&) override {}
    void initPRenderData(Iterator, Iterator) override {}

    void applyPRenderData(Iterator first, Iterator last) override
    {
        // The view matrix holds -(R eye) as its translation: the eye is -(R^T t).
        const float* m = &m_viewMatrix[0];
        // This inverse holds for a rotation without scale. With no rotation and the eye at (0, 0,
        // 10), the translation is (0, 0, -10) and the third line gives back 10.
        const vec3 eye(-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]),
                       -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
                       -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]));
        // Squared distances order the particles just as distances would, without a square root.
        for (Iterator p = first; p != last; ++p)
            p->SortKey = p->Position.getDistanceFromSQ(eye);
        // The box restarts at the first position so that neither its default nor the last step's
        // extent survives. It covers the positions only, not the size of the quads.
        if (first != last) {
            m_box.reset(first->Position);
            for (Iterator p = first + 1; p != last; ++p)
                m_box.addInternalPoint(p->Position);
        } else {
            // With no particles the box shrinks to one point, at the system's world position or at
            // the origin without a world matrix.
            const core::CMatrix4<float>* world = this->getWorldMatrixPtr();
            m_box.reset(world ? world->getTranslation() : vec3(0.f, 0.f, 0.f));
        }
        // This moves the particles themselves, so an index or iterator kept from before may now
        // name another particle.
        sortFarthestFirst(first, last);
        m_cached = false;
    }

    // Null until a quad mesh and a material were set and the model initialised.
    scene::CMeshBuffer* getRenderData(int frame) override
    {
        if (!m_ready)
            return nullptr;
        // The flag is tested beside the number because m_cachedFrame starts at 0, which could also
        // be a real frame.
        if (m_cached && m_cachedFrame == frame)
            return m_renderData.get();
        const auto& particles = this->m_particles;
        // The result may be ignored: if growth fails, the old buffers remain and the count below
        // is cut to what they hold.
        reserve(static_cast<unsigned>(std::min<std::size_t>(particles.size(), m_limit)));
        const unsigned quads = static_cast<unsigned>(
            std::min<std::size_t>(particles.size(), std::min(m_quadsHeld, m_indexQuads)));
        if (quads > 0)
            writeQuads(particles.data(), quads);
        m_renderData->getVertexStreams()->setVertexCount(quads * QUAD_VERTICES);
        video::CPrimitiveStream& primitives = m_renderData->getPrimitiveStream();
        // Ten quads of a six-index mesh give 60 indices and 40 vertices. With no particles both
        // counts become 0, so quads of an earlier frame are not drawn.
        primitives.IndexCount = quads * static_cast<unsigned>(m_meshIndices.size());
        primitives.VertexEnd = quads * QUAD_VERTICES;
        m_cached = true;
        m_cachedFrame = frame;
        return m_renderData.get();
    }

    // The quads the buffers hold now.
    unsigned getRenderCapacity() const { return std::min(m_quadsHeld, m_indexQuads); }

private:
    // Only logs; the caller must still return, and does so before m_ready is set.
    static void refuse(const char* why)
    {
        char line[160];
        std::snprintf(line, sizeof line, "PRenderDataBillboardModel: %s; nothing is drawn", why);
        os::Printer::log(line, ELL_WARNING);
    }

    // The limit is looked up by name as a 32-bit integer. An unregistered name gives 0, which
    // particleLimit() treats as no limit.
    std::int32_t maxParticles()
    {
        const void* storage = this->getParameter("MaxParticles");
        return storage ? *static_cast<const std::int32_t*>(storage) : 0;
    }

    // The mesh's layout, indices and texture coordinates; the render data over new buffers of
    // the mesh's buffer classes.
    bool readMesh()
    {
        const auto& meshStreams = m_renderMesh->getVertexStreams();
        const video::CPrimitiveStream& meshPrimitives = m_renderMesh->getPrimitiveStream();
        const video::SVertexStream* position =
            meshStreams ? meshStreams->getStream(video::EVA_POSITION) : nullptr;
        if (!position || position == meshStreams->end() || !position->Buffer) {
            refuse("the render mesh has no positions");
            return false;
        }
        // The vertices must be exactly 0 to 3, because reserve() numbers those of quad q by adding
        // 4q to the mesh's indices.
        if (meshPrimitives.VertexEnd - meshPrimitives.VertexStart != QUAD_VERTICES ||
            meshPrimitives.VertexStart != 0) {
            refuse("the render mesh is not a quad");
            return false;
        }
        const unsigned indexCount = meshPrimitives.IndexCount;
        // The end of the indices is computed in 64 bits so that a large offset cannot wrap past
        // the size check. Six indices at offset 0 need 12 bytes.
        if (!meshPrimitives.IndexBuffer || meshPrimitives.IndexType != video::EIT_16BIT ||
            indexCount == 0 ||
            std::uint64_t(meshPrimitives.Offset) + 2u * std::uint64_t(indexCount) >
                meshPrimitives.IndexBuffer->getSize()) {
            refuse("the render mesh has no 16-bit indices");
            return false;
        }
        m_meshIndices.assign(indexCount, 0);
        {
            // The inner scope ends the mapping object's life before the buffers are cloned below.
            video::CPrimitiveStream::SMapBuffer<const unsigned short> indices(meshPrimitives,
                                                                              video::EBRMA_CLIENT);
            if (!indices.get()) {
                refuse("the render mesh's indices cannot be read");
                return false;
            }
            for (unsigned i = 0; i < indexCount; ++i) {
                // A larger index would reach into the neighbouring quad: 5 in quad 0 would name
                // vertex 1 of quad 1.
                if (indices[i] >= QUAD_VERTICES) {
                    refuse("an index of the render mesh is past its vertices");
                    return false;
                }
                m_meshIndices[i] = indices[i];
            }
        }
        readTexCoords(*meshStreams);

        const unsigned mask = meshStreams->getActiveAttributeMask();
        // Cloned once and kept over later initialisations, so the streams built on these buffers
        // stay valid; only their contents are reset.
        if (!m_vertexBuffer)
            m_vertexBuffer = position->Buffer->clone();
        if (!m_indexBuffer)
            m_indexBuffer = meshPrimitives.IndexBuffer->clone();
        if (!m_vertexBuffer || !m_indexBuffer) {
            refuse("no buffers for the render data");
            return false;
        }
        // Streams, stride and offsets follow from the attribute mask, so they are kept while it is
        // unchanged.
        if (!m_renderData || m_mask != mask) {
            boost::intrusive_ptr<video::CVertexStreams> streams =
                video::CVertexStreams::allocate(mask);
            if (!streams) {
                refuse("no vertex streams for the render data");
                return false;
            }
            m_mask = mask;
            m_stride = streams->setupStreams(m_vertexBuffer, mask);
            m_renderData = boost::intrusive_ptr<scene::CMeshBuffer>(
                new scene::CMeshBuffer(
                    streams, video::CPrimitiveStream(m_indexBuffer, 0, 0, 0, 0, video::EIT_16BIT,
                                                     static_cast<video::E_PRIMITIVE_TYPE>(
                                                         meshPrimitives.PrimitiveType))),
                false);
            // An attribute the mesh lacks gets -1, which makes writeQuads() skip it.
            const auto offsetOf = [&](unsigned attribute) {
                const video::SVertexStream* s = streams->getStream(attribute);
                return s != streams->end() && s->Buffer ? int(s->Offset) : -1;
            };
            m_positionOffset = offsetOf(video::EVA_POSITION);
            m_texCoordOffset = offsetOf(video::EVA_TEXCOORD0);
            m_normalOffset = offsetOf(video::EVA_NORMAL);
            m_colorOffset = offsetOf(video::EVA_COLOR0);
        }
        return true;
    }

    // Without a readable stream of two floats for all four vertices the coordinates stay (0, 0).
    // They are cleared first so that those of an earlier mesh do not remain.
    void readTexCoords(const video::CVertexStreams& meshStreams)
    {
        for (auto& t : m_texCoords)
            t = core::vector2d<float>(0.f, 0.f);
        const video::SVertexStream* stream = meshStreams.getStream(video::EVA_TEXCOORD0);
        if (stream == meshStreams.end() || !stream->Buffer ||
            stream->ValueType != video::EVAVT_FLOAT || stream->ComponentCount != 2 ||
            !stream->holds(0, QUAD_VERTICES, 2 * sizeof(float)))
            return;
        video::SVertexStream::SMapBuffer<const core::vector2d<float>> values(*stream,
                                                                             video::EBRMA_CLIENT);
        if (!values.getData())
            return;
        for (unsigned v = 0; v < QUAD_VERTICES; ++v)
            m_texCoords[v] = values[v];
    }

    // Does nothing to a caller's block. The vertex buffer is not told, so it must be reset before
    // this call, as in the destructor, or attached again right after it.
    void freeOwnBlock()
    {
        if (!m_ownsBlock)
            return;
        delete[] static_cast<unsigned char*>(m_block);
        m_block = nullptr;
        m_blockSize = 0;
        m_ownsBlock = false;
    }

    // The vertex buffer over the current block; the quads it holds.
    void attachBlock()
    {
        // Only whole quads count: 1000 bytes at 96 a quad hold 10. Before initialisation the quad
        // size is 0, and the test avoids dividing by it.
        m_quadsHeld = m_quadBytes ? std::min<unsigned>(m_blockSize / m_quadBytes, m_limit) : 0;
        if (m_vertexBuffer)
            m_vertexBuffer->reset(m_block ? m_blockSize : 0, m_block, false);
    }

    // Room for `quads` quads in both buffers where the model may grow them (its own vertex
    // block, its index buffer); growth doubles, up to the limit. False when memory ran out.
    bool reserve(unsigned quads)
    {
        // Skipped for a caller's block, whose capacity is fixed.
        if (m_allocateBuffer && m_quadsHeld < quads) {
            const unsigned grown = growTo(m_quadsHeld, quads);
            // Fits 32 bits, since growTo() stays within the limit and initialisation has checked
            // the size of a full limit of quads.
            const unsigned bytes = grown * m_quadBytes;
            // The new block is obtained before the old one is freed, so a failure leaves the old
            // one usable. Old quads are not copied, as the caller writes them all again.
            unsigned char* block = PS_NEW unsigned char[bytes];
            if (!block) {
                refuse("no memory for the vertex block");
                return false;
            }
            // Attributes that writeQuads() does not fill read as zero rather than as leftover
            // memory.
            std::memset(block, 0, bytes);
            freeOwnBlock();
            m_block = block;
            m_blockSize = bytes;
            m_ownsBlock = true;
            attachBlock();
        }
        // Indices do not depend on the particles, so they are written only on growth or after
        // initialisation has set the count to 0.
        if (m_indexQuads < quads || m_indexQuads == 0) {
            const unsigned grown = std::max(growTo(m_indexQuads, quads), 1u);
            const unsigned perQuad = static_cast<unsigned>(m_meshIndices.size());
            const unsigned bytes = 2u * perQuad * grown;
            unsigned char* block = PS_NEW unsigned char[bytes];
            if (!block) {
                refuse("no memory for the index buffer");
                return false;
            }
            auto* indices = reinterpret_cast<unsigned short*>(block);
            // Index 3 of quad 2 becomes 3 + 2 x 4 = 11. The last quad of the highest limit ends at
            // 16383 x 4 + 3 = 65535, the largest 16-bit value.
            for (unsigned q = 0; q < grown; ++q)
                for (unsigned i = 0; i < perQuad; ++i)
                    indices[q * perQuad + i] =
                        static_cast<unsigned short>(m_meshIndices[i] + q * QUAD_VERTICES);
            // Unlike the vertex block, this one is handed over to the buffer (true), so the model
            // keeps no pointer and never deletes it.
            m_indexBuffer->reset(bytes, block, true);
            m_indexQuads = grown;
        }
        return true;
    }

    // An explicit limit gets just what is wanted. Otherwise 64 held and 65 wanted give 128, none
    // held and 200 wanted give 200, and 10000 held is capped at 16384 instead of doubling to
    // 20000.
    unsigned growTo(unsigned held, unsigned wanted) const
    {
        if (m_explicitLimit)
            return std::max(wanted, std::min(held, m_limit));
        const unsigned doubled = std::max(64u, held * 2u);
        return std::min(std::max(wanted, doubled), m_limit);
    }

    void writeQuads(const P* particles, unsigned quads)
    {
        // White stands in when the material's renderer has no diffuse colour parameter.
        video::SColor diffuse(255, 255, 255, 255);
        if (m_diffuseColorId != video::CMaterialRenderer::NO_PARAMETER)
            m_renderMaterial->getParameterCvt(m_diffuseColorId, 0, diffuse);
        // The rows of the view rotation are the camera's axes in world space, so corners built
        // from them face the camera without a matrix product per vertex.
        const vec3 right(m_viewMatrix[0], m_viewMatrix[4], m_viewMatrix[8]);
        const vec3 up(m_viewMatrix[1], m_viewMatrix[5], m_viewMatrix[9]);
        const vec3 view(m_viewMatrix[2], m_viewMatrix[6], m_viewMatrix[10]);
        vec3 axis = view;
        axis.normalize();
        // Halved so that a particle's size is the full edge: size 2 puts the corners 1 to each
        // side of its position.
        const vec3 halfRight = right * 0.5f;
        const vec3 halfUp = up * 0.5f;

        auto* block = static_cast<unsigned char*>(m_vertexBuffer->map(video::EBMA_CLIENT_WRITE));
        if (!block)
            return;
        for (unsigned q = 0; q < quads; ++q) {
            const P& p = particles[q];
            // The particle's own colour is used only when one of its animation values is non-zero;
            // otherwise the quad takes the material's diffuse colour.
            const video::SColor colour =
                p.AnimOffset != 0.f || p.AnimLength != 0.f ? p.Color : diffuse;
            vec3 r = halfRight;
            vec3 u = halfUp;
            // Both edges turn by the same angle, so the quad keeps its shape. The spin axis only
            // chooses the sense, by the sign of its X; an angle of 0 or below leaves the quad
            // upright.
            if (p.SpinAngle > 0.f) {
                const vec3 k = p.SpinAxis.X > 0.f ? axis : -axis;
                const float c = std::cos(p.SpinAngle);
                const float s = std::sin(p.SpinAngle);
                r = turned(r, k, c, s);
                u = turned(u, k, c, s);
            }
            // Upper left, lower left, lower right, upper right. The mesh's vertices must be in
            // this order too, since its indices and texture coordinates are applied by vertex
            // number.
            const vec3 offsets[QUAD_VERTICES] = {u - r, -r - u, r - u, r + u};
            unsigned char* vertex = block + std::size_t(q) * m_quadBytes;
            for (unsigned v = 0; v < QUAD_VERTICES; ++v, vertex += m_stride) {
                if (m_positionOffset >= 0)
                    put(vertex + m_positionOffset, p.Position + offsets[v] * p.Size);
                if (m_normalOffset >= 0)
                    put(vertex + m_normalOffset, view);
                if (m_colorOffset >= 0)
                    std::memcpy(vertex + m_colorOffset, &colour, sizeof colour);
                if (m_texCoordOffset >= 0) {
                    const core::vector2d<float>& t = m_texCoords[v];
                    // Two rows of three, the third being the shift. With {0.5, 0, 0.5, 0, 0.5, 0}
                    // the coordinate (1, 1) becomes (1, 0.5).
                    const float* m = p.TextureTransform;
                    const float uv[2] = {m[0] * t.X + m[1] * t.Y + m[2],
                                         m[3] * t.X + m[4] * t.Y + m[5]};
                    std::memcpy(vertex + m_texCoordOffset, uv, sizeof uv);
                }
            }
        }
        m_vertexBuffer->unmap();
    }

    // From one step to the next particles barely change places: an insertion sort finishes in
    // about one pass. A bounded number of moves keeps a reshuffle (the camera turning) from going
    // quadratic: past it std::sort takes over.
    static void sortFarthestFirst(Iterator first, Iterator last)
    {
        // Strictly greater, as std::sort requires; it also keeps particles at equal distance from
        // being moved by the insertion pass.
        const auto before = [](const P& a, const P& b) { return a.SortKey > b.SortKey; };
        // Four moves per particle over the whole pass: 100 particles may use 400.
        std::size_t budget = 4 * std::size_t(last - first);
        // Starts at the second particle, or at the end of an empty range without stepping past it.
        for (Iterator i = first + (first != last); i < last; ++i) {
            if (!before(*i, *(i - 1)))
                continue;
            P moving = *i;
            Iterator j = i;
            for (; j != first && before(moving, *(j - 1)); --j)
                *j = *(j - 1);
            *j = moving;
            const std::size_t moved = std::size_t(i - j);
            // Tested once the particle is back in place, so std::sort gets a complete range.
            // Passing the test also means the subtraction below cannot wrap.
            if (moved > budget) {
                std::sort(first, last, before);
                return;
            }
            budget -= moved;
        }
    }

    // v turned about the unit axis k (right-handed) by the angle of cosine c and sine s.
    static vec3 turned(const vec3& v, const vec3& k, float c, float s)
    {
        // Rodrigues' formula. For k = (0, 0, 1), v = (1, 0, 0) and a quarter turn (c = 0, s = 1)
        // only the cross product remains, giving (0, 1, 0).
        return v * c + k.crossProduct(v) * s + k * (k.dotProduct(v) * (1.f - c));
    }

    // Copied as bytes because an attribute's offset in the block need not be aligned for a float.
    static void put(unsigned char* at, const vec3& v)
    {
        const float xyz[3] = {v.X, v.Y, v.Z};
        std::memcpy(at, xyz, sizeof xyz);
    }

    // Mesh and material are plain pointers that the model does not release. The material is read
    // again whenever quads are written, so it must still exist then.
    scene::CMeshBuffer* m_renderMesh = nullptr;
    video::CMaterial* m_renderMaterial = nullptr;
    core::CMatrix4<float> m_viewMatrix;
    core::aabbox3d<float> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    // Clearing this without giving a block leaves no room for vertices, so no quads are drawn.
    bool m_allocateBuffer = true;
    // Either the model's own or a caller's; m_ownsBlock tells which, and only an own block is
    // deleted.
    void* m_block = nullptr;
    std::uint32_t m_bufferSizeNeeded = 0;

    boost::intrusive_ptr<scene::CMeshBuffer> m_renderData;
    boost::intrusive_ptr<video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<video::IBuffer> m_indexBuffer;
    std::vector<unsigned short, core::SAllocator<unsigned short>> m_meshIndices;
    core::vector2d<float> m_texCoords[QUAD_VERTICES];
    unsigned m_mask = 0;
    unsigned m_stride = 0;
    unsigned m_quadBytes = 0;
    int m_positionOffset = -1;
    int m_texCoordOffset = -1;
    int m_normalOffset = -1;
    int m_colorOffset = -1;
    unsigned m_blockSize = 0;
    bool m_ownsBlock = false;
    unsigned m_limit = 0;
    bool m_explicitLimit = false;
    // Vertex and index room are counted apart because they grow separately; the smaller of the two
    // bounds what is drawn.
    unsigned m_quadsHeld = 0;
    unsigned m_indexQuads = 0;
    std::uint16_t m_diffuseColorId = video::CMaterialRenderer::NO_PARAMETER;
    bool m_ready = false;
    bool m_cached = false;
    int m_cachedFrame = 0;
};

}  // namespace ps
}  // namespace talvek
