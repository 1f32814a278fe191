/*
 * Draws a flat rectangle over the screen and builds triangle meshes whose buffers are filled from
 * client memory. createPlaneMesh relies on createMeshBuffer for zeroed index and vertex storage,
 * then maps that storage and writes the corners into it. Maps live in short scopes, so they are
 * gone before the next step uses the buffer. Failures in building a mesh give a null pointer, and
 * the buffers made up to then are released by their smart pointers.
 */
#include "generic/sys/util.h"

#include <cstdint>
#include <new>

#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "talvek/core/rect.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/IVideoDriver.h"

namespace util {

using talvek::core::position2d;
using talvek::core::vector2d;
using talvek::core::vector3d;
using talvek::scene::CMesh;
using talvek::scene::CMeshBuffer;
using talvek::video::CVertexStreams;
using talvek::video::IBuffer;
using talvek::video::SColor;

namespace {

// Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2.
constexpr std::uint16_t kPlaneIndices[6] = {0, 1, 2, 0, 2, 3};

struct PlaneVertex {
    vector3d<float> position;
    vector3d<float> normal;
    vector2d<float> texCoord;
};
// Corners lie at -1 and 1, so the size given to createPlaneMesh is half the edge: size 5 makes a
// plane 10 wide. The texture's v runs against y: the corners at y = 1 have v = 0.
const PlaneVertex kPlaneVertices[4] = {
    {{-1, -1, 0}, {0, 0, -1}, {0, 1}},
    {{1, -1, 0}, {0, 0, -1}, {1, 1}},
    {{1, 1, 0}, {0, 0, -1}, {1, 0}},
    {{-1, 1, 0}, {0, 0, -1}, {0, 0}},
};

// Resets the map onto the stream of the attribute, or empties it when there is none.
template <class T>
void mapAttribute(CVertexStreams* streams, unsigned attribute,
                  talvek::video::SVertexStream::SMapBuffer<T>* map,
                  talvek::video::E_BUFFER_MAP_ACCESS access)
{
    // A null map means that the caller does not want this attribute.
    if (!map)
        return;
    talvek::video::SVertexStream* stream = streams ? streams->getStream(attribute) : nullptr;
    // getStream answers end() for an attribute the buffer lacks, and that must not be mapped as a
    // stream. Without streams both sides are null and the map is emptied as well.
    map->reset(stream != (streams ? streams->end() : nullptr) ? stream : nullptr, access);
}

// A zeroed block of `bytes` for a buffer to own (the buffer frees it with delete[]); the zeroes
// give the attributes nobody writes (the plane's colours) a defined value. Null when the memory
// cannot be had.
unsigned char* zeroedBlock(std::uint64_t bytes)
{
    return new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)]();
}

}  // namespace

void DrawScreenQuad(position2d<int> upperLeft, position2d<int> lowerRight, SColor colour)
{
    talvek::video::IVideoDriver* driver =
        Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr;
    if (!driver || !driver->getMaterialRendererManager())
        return;
    talvek::video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    std::uint16_t id =
        renderers.getBuiltInRendererId(talvek::video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    // The built-in renderer may not exist yet; it is then created here, and later calls can find
    // it by its type.
    if (id == talvek::video::CMaterialRendererManager::INVALID_ID)
        id = renderers.createMaterialRenderer(talvek::video::EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    boost::intrusive_ptr<talvek::video::CMaterial> material =
        renderers.getMaterialInstance(id, true);
    driver->setMaterial(material);
    const SColor corners[4] = {colour, colour, colour, colour};
    driver->draw2DRectangle(talvek::core::rect<int>(upperLeft, lowerRight),
                            talvek::core::rect<float>(float(upperLeft.X), float(upperLeft.Y),
                                                      float(lowerRight.X), float(lowerRight.Y)),
                            corners, nullptr);
}

// An attribute the buffer lacks leaves its map empty, so callers test getData() before writing to
// an optional one.
void mapMeshBuffer(CMeshBuffer& buffer, PositionMap* positions, TexCoordMap* texCoords,
                   NormalMap* normals, ColorMap* colours, talvek::video::E_BUFFER_MAP_ACCESS access)
{
    CVertexStreams* streams = buffer.getVertexStreams().get();
    mapAttribute(streams, talvek::video::EVA_POSITION, positions, access);
    mapAttribute(streams, talvek::video::EVA_TEXCOORD0, texCoords, access);
    mapAttribute(streams, talvek::video::EVA_NORMAL, normals, access);
    mapAttribute(streams, talvek::video::EVA_COLOR0, colours, access);
}

boost::intrusive_ptr<CMeshBuffer> createMeshBuffer(unsigned attributeMask,
                                                   talvek::video::IVideoDriver* driver,
                                                   unsigned vertexCount, unsigned indexCount)
{
    if (!driver) {
        sys::println("createMeshBuffer: no video driver");
        return nullptr;
    }
    // Indices are 16 bits wide. The product is taken in 64 bits because 3,000,000,000 indices need
    // 6,000,000,000 bytes, which would wrap in 32 bits and pass the check below.
    const std::uint64_t indexBytes = std::uint64_t(indexCount) * 2;
    if (indexBytes > UINT32_MAX) {
        sys::println("createMeshBuffer: %u indices do not fit a buffer", indexCount);
        return nullptr;
    }
    unsigned char* indexBlock = zeroedBlock(indexBytes);
    if (!indexBlock) {
        sys::println("createMeshBuffer: no memory for %u indices", indexCount);
        return nullptr;
    }
    // The last argument makes the buffer the owner of the block, so nothing here frees it once the
    // call has succeeded.
    const boost::intrusive_ptr<IBuffer> indices =
        driver->createBuffer(talvek::video::EBT_INDEX, talvek::video::EBU_CLIENT,
                             unsigned(indexBytes), indexBlock, true);
    if (!indices) {
        // No buffer took the block over, so it is still ours to free.
        delete[] indexBlock;
        sys::println("createMeshBuffer: the driver made no index buffer");
        return nullptr;
    }
    const boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(attributeMask);
    // Created empty, because the size of a vertex is known only after setupStreams has laid out
    // the attributes in this very buffer.
    const boost::intrusive_ptr<IBuffer> vertices =
        streams ? driver->createBuffer(talvek::video::EBT_VERTEX, talvek::video::EBU_CLIENT, 0,
                                       nullptr, true)
                : nullptr;
    if (!vertices) {
        sys::println("createMeshBuffer: no vertex streams or vertex buffer");
        return nullptr;
    }
    // The stride is the byte size of one vertex: with 32 bytes, 4 vertices need a block of 128.
    const unsigned stride = streams->setupStreams(vertices, streams->getAttributeMask());
    const std::uint64_t vertexBytes = std::uint64_t(vertexCount) * stride;
    if (vertexBytes > UINT32_MAX) {
        sys::println("createMeshBuffer: %u vertices of %u bytes do not fit a buffer", vertexCount,
                     stride);
        return nullptr;
    }
    unsigned char* vertexBlock = zeroedBlock(vertexBytes);
    if (!vertexBlock) {
        sys::println("createMeshBuffer: no memory for %u vertices of %u bytes", vertexCount,
                     stride);
        return nullptr;
    }
    // Gives the empty buffer its storage and hands over the block; the streams set up above
    // already refer to this buffer.
    vertices->reset(unsigned(vertexBytes), vertexBlock, true);
    streams->setVertexCount(vertexCount);
    // A mesh buffer starts with the one reference handed to the caller.
    return boost::intrusive_ptr<CMeshBuffer>(
        new CMeshBuffer(streams, talvek::video::CPrimitiveStream(
                                     indices, 0, indexCount, 0, vertexCount,
                                     talvek::video::EIT_16BIT, talvek::video::EPT_TRIANGLES)),
        false);
}

boost::intrusive_ptr<CMesh> createPlaneMesh(unsigned attributeMask,
                                            talvek::video::IVideoDriver* driver, float size,
                                            const SColor&)
{
    // Four corners and six indices: the two triangles share two corners.
    const boost::intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 4, 6);
    if (!buffer)
        return nullptr;
    {
        // The scope ends this mapping before the vertex streams are mapped.
        talvek::video::CPrimitiveStream::SMapBuffer<std::uint16_t> indices(
            buffer->getPrimitiveStream(), talvek::video::EBMA_CLIENT_WRITE);
        for (unsigned i = 0; i < 6; ++i)
            indices[i] = kPlaneIndices[i];
    }
    {
        PositionMap positions;
        TexCoordMap texCoords;
        NormalMap normals;
        ColorMap colours;
        mapMeshBuffer(*buffer, &positions, &texCoords, &normals, &colours,
                      talvek::video::EBMA_CLIENT_WRITE);
        for (unsigned i = 0; i < 4; ++i) {
            // Positions are written without a test, so the attribute mask must include them;
            // texture coordinates and normals are optional. Size 5 turns the corner (-1, -1, 0)
            // into (-5, -5, 0).
            positions[i] = kPlaneVertices[i].position * size;
            if (texCoords.getData())
                texCoords[i] = kPlaneVertices[i].texCoord;
            if (normals.getData())
                normals[i] = kPlaneVertices[i].normal;
        }
    }
    // The pointer adds its own reference here, unlike the one in createMeshBuffer, which takes
    // over the reference a mesh buffer starts with.
    const boost::intrusive_ptr<CMesh> mesh(new CMesh());
    mesh->addMeshBuffer(buffer, nullptr, nullptr);
    // Has to follow addMeshBuffer and the writing of the corners, since the box is computed from
    // what the mesh holds by then.
    mesh->recalculateBoundingBox();
    return mesh;
}

}  // namespace util
