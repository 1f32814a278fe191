/*
 * Turns a grey-scale image into a square height grid and draws it as patches whose detail falls
 * with distance from the camera. Loading fills a source mesh in grid units, and the transform
 * setters rebuild a second, world-space render buffer from it, together with the patch boxes. On
 * registration the camera selects a level for the patches, or hides them, and the index buffer is
 * rewritten from those levels; render then draws the render buffer with that index range. Patch
 * levels, boxes and neighbour pointers are shared state, so patches must be created before they
 * are measured, and measured before indices are written. Cloning and deserializing go back through
 * the image file.
 */
#include "talvek/scene/CTerrainSceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector2d.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace scene {

namespace {

using core::vector3d;
using video::SVertexStream;

// The height getHeight reports for a point outside the grid; callers can compare with it.
constexpr float kOutside = -999999.9f;
// Vertex and index blocks stay below 2^31 bytes, so every offset fits the buffers' 32 bits.
constexpr std::uint64_t kMaxBufferBytes = std::uint64_t(1) << 31;

const char* const kLoadFailure = "Unable to load heightmap.";

// The number of levels a patch can have. Level n takes every 2^n-th point, so 17 points (16 cells)
// allow steps 1, 2, 4 and 8; the coarsest still has two cells a side.
int maxLODForPatchSize(int patchSize)
{
    switch (patchSize) {
    case ETPS_9:
        return 3;
    case ETPS_17:
        return 4;
    case ETPS_33:
        return 5;
    case ETPS_65:
        return 6;
    default:
        return 7;
    }
}

// A mesh buffer of the streams of `mask`, without vertex data or index buffer.
boost::intrusive_ptr<CMeshBuffer> makeEmptyBuffer(unsigned mask)
{
    video::CPrimitiveStream primitives;
    primitives.IndexType = video::EIT_NONE;
    primitives.PrimitiveType = video::EPT_TRIANGLES;
    return boost::intrusive_ptr<CMeshBuffer>(
        new (memory::EMH_DEFAULT) CMeshBuffer(video::CVertexStreams::allocate(mask), primitives),
        false);
}

// The stream of one attribute mapped while it lives; null data when the buffer lacks it.
template <class T> struct SAttributeMap {
    // A missing attribute leaves Map empty, so present() must be tested before indexing wherever
    // the vertex format may lack it. The mapping lasts as long as the object, which is why callers
    // put these in a block of their own before other code maps the same buffer.
    SAttributeMap(video::CVertexStreams& streams, unsigned attribute)
    {
        SVertexStream* stream = streams.getStream(attribute);
        if (stream != streams.end())
            Map.reset(stream, video::EBMA_CLIENT_READ_WRITE);
    }
    bool present() const { return Map.getData() != nullptr; }
    T& operator[](unsigned i) const { return Map[i]; }
    SVertexStream::SMapBuffer<T> Map;
};

using SPositions = SAttributeMap<vector3d<float>>;
using STexCoords = SAttributeMap<core::vector2d<float>>;

// A zeroed block of `bytes` for a buffer; null when memory is short.
void* zeroedBlock(std::uint64_t bytes)
{
    void* block = TalvekAlloc(static_cast<std::size_t>(bytes), memory::EMH_DEFAULT);
    if (block)
        std::memset(block, 0, static_cast<std::size_t>(bytes));
    return block;
}

// Fills one coordinate set in vertex order, row by row: u falls from 1 along the rows and v rises
// from 0 along the columns. With size 5 and resolution 1 the step is 0.25, so row 1, column 2
// (vertex 7) gets (0.75, 0.5). The size must be at least 2, or the step divides by zero.
void writeTexCoords(const STexCoords& coords, int size, float resolution)
{
    // Steps are accumulated by addition, as the grid was laid out.
    const float step = resolution / static_cast<float>(size - 1);
    unsigned index = 0;
    float tx = 0;
    for (int r = 0; r < size; ++r) {
        float tz = 0;
        for (int c = 0; c < size; ++c) {
            coords[index++] = core::vector2d<float>(1.0f - tx, tz);
            tz += step;
        }
        tx += step;
    }
}

}  // namespace

CTerrainSceneNode::CTerrainSceneNode(const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                     int id, unsigned attributeMask, int maxLOD,
                                     E_TERRAIN_PATCH_SIZE patchSize,
                                     const core::vector3d<float>& position,
                                     const core::quaternion& rotation,
                                     const core::vector3d<float>& scale)
    : ISceneNode(id, position, rotation, scale), m_fileSystem(fileSystem)
{
    m_terrainData.Position = position;
    m_terrainData.Rotation = rotation;
    m_terrainData.Scale = scale;
    m_terrainData.RotationPivot = {0, 0, 0};
    m_terrainData.PatchSize = patchSize;
    // Points and cells differ by one: 17 points along a side enclose 16 cells, and neighbouring
    // patches share their border points.
    m_terrainData.CalcPatchSize = patchSize - 1;
    m_terrainData.MaxLOD = maxLOD;
    // An inverted box, with its minimum above its maximum, so that the first point added would set
    // both ends.
    m_terrainData.BoundingBox = {99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f};
    m_mesh = boost::intrusive_ptr<CMesh>(new (memory::EMH_DEFAULT) CMesh());
    // The mesh's buffer 0 keeps the untransformed grid; the separate render buffer receives the
    // transformed copy. They use the same attribute mask, so a whole-block copy between them is
    // valid.
    m_mesh->addMeshBuffer(makeEmptyBuffer(attributeMask), nullptr, nullptr);
    m_renderBuffer = makeEmptyBuffer(attributeMask);
    // Visibility is decided for single patches in updatePatchLevels instead of for the node as a
    // whole.
    setAutomaticCulling(EAC_OFF);
}

CTerrainSceneNode::~CTerrainSceneNode() = default;

bool CTerrainSceneNode::loadHeightMapRAW(io::IReadFile*, int, video::SColor, int)
{
    return false;
}

// Builds the terrain from an image in two stages. First come the checks and the three allocations;
// a failure there returns false with the heights, patches and vertex data of an earlier load
// untouched. Then the new blocks are handed over and the grid, normals, patches and transform are
// derived in that order. A scene manager with a driver is needed, since the driver's texture
// manager decodes the image.
bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor vertexColor,
                                      int smoothFactor)
{
    if (!file)
        return false;
    const std::uint32_t start = os::Timer::getRealTime();
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    const boost::intrusive_ptr<video::CImage> image =
        textures ? textures->createImageFromFile(file) : nullptr;
    const boost::intrusive_ptr<CMeshBuffer> source = m_mesh->getMeshBuffer(0);
    // Streams are missing only when their block could not be allocated.
    if (!image || !source || !source->getVertexStreams() || !m_renderBuffer->getVertexStreams() ||
        image->getDimension().Width < 2) {
        os::Printer::log(kLoadFailure, ELL_INFORMATION);
        return false;
    }
    const int size = image->getDimension().Width;
    // Counted in 64 bits, because the products below can pass 32 bits before the limit check
    // rejects them.
    const std::uint64_t vertexCount = std::uint64_t(size) * std::uint64_t(size);

    video::CVertexStreams& sourceStreams = *source->getVertexStreams();
    video::CVertexStreams& renderStreams = *m_renderBuffer->getVertexStreams();
    // The first load creates the buffers empty and attaches the streams to them; later loads keep
    // the buffers and just replace their blocks through reset.
    if (sourceStreams.begin()->Buffer == nullptr) {
        const boost::intrusive_ptr<video::IBuffer> sourceBuffer =
            driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, false);
        const boost::intrusive_ptr<video::IBuffer> renderBuffer =
            driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, false);
        if (!sourceBuffer || !renderBuffer) {
            os::Printer::log(kLoadFailure, ELL_INFORMATION);
            return false;
        }
        sourceStreams.setupStreams(sourceBuffer, sourceStreams.getAttributeMask());
        renderStreams.setupStreams(renderBuffer, renderStreams.getAttributeMask());
    }
    video::CPrimitiveStream& primitives = m_renderBuffer->getPrimitiveStream();
    if (!primitives.IndexBuffer) {
        primitives.IndexBuffer =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, false);
        primitives.IndexType = video::EIT_16BIT;
        primitives.PrimitiveType = video::EPT_TRIANGLES;
    }
    const std::uint64_t stride = sourceStreams.begin()->Stride;
    const std::uint64_t vertexBytes = vertexCount * stride;
    const int calcPatchSize = m_terrainData.CalcPatchSize;
    // Integer division drops an incomplete patch at the far edges: 257 points with 16 cells a
    // patch give 16 patches a side, but 256 points give 15, and the rows and columns past 240 are
    // not drawn.
    const std::uint64_t patchCount = std::uint64_t(size - 1) / std::uint64_t(calcPatchSize);
    // Room for six indices per cell with every patch at the finest level, the largest amount
    // generateIndices can write. For 257 points and 16-cell patches that is 16 * 16 * 16 * 16 * 6
    // = 393216 indices.
    const std::uint64_t indexCount =
        patchCount * patchCount * std::uint64_t(calcPatchSize) * calcPatchSize * 6;
    // A side of 255 gives 65025 vertices and 16-bit indices; a side of 256 gives 65536 and needs
    // 32-bit ones. generateIndices relies on the index type set from this below.
    const bool wideIndices = vertexCount >= 0xFFFF;
    const std::uint64_t indexBytes = indexCount * (wideIndices ? 4 : 2);
    if (!primitives.IndexBuffer || vertexBytes > kMaxBufferBytes || indexBytes > kMaxBufferBytes) {
        os::Printer::log(kLoadFailure, ELL_INFORMATION);
        return false;
    }
    void* sourceBlock = zeroedBlock(vertexBytes);
    void* renderBlock = sourceBlock ? zeroedBlock(vertexBytes) : nullptr;
    // The allocations are chained, so testing the last pointer detects a failure of any of them.
    // An image smaller than one patch needs no indices; asking for at least one byte keeps null
    // meaning failure.
    void* indexBlock = renderBlock ? zeroedBlock(std::max<std::uint64_t>(indexBytes, 1)) : nullptr;
    if (!indexBlock) {
        TalvekFree(sourceBlock);
        TalvekFree(renderBlock);
        os::Printer::log(kLoadFailure, ELL_INFORMATION);
        return false;
    }

    // From here on the node's state is replaced; the checks that can refuse the image lie above.
    m_heightmapFile = file->getFileName() ? file->getFileName() : "";
    m_terrainData.Size = size;
    // The level count is only ever lowered: 4 levels asked for with 9-point patches become 3,
    // while 2 stay 2.
    m_terrainData.MaxLOD =
        std::min(m_terrainData.MaxLOD, maxLODForPatchSize(m_terrainData.PatchSize));
    const auto n = static_cast<unsigned>(vertexCount);
    // The buffers hold the blocks after this, so they are no longer freed here.
    sourceStreams.begin()->Buffer->reset(static_cast<unsigned>(vertexBytes), sourceBlock, true);
    renderStreams.begin()->Buffer->reset(static_cast<unsigned>(vertexBytes), renderBlock, true);
    sourceStreams.setVertexCount(n);
    renderStreams.setVertexCount(n);

    m_heights.resize(n);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            // Grid row 0 reads the image's last column, and rows run backwards through it; grid
            // columns run down the image. This agrees with writeTexCoords, where row 0 has u = 1,
            // so the same picture used as a texture lines up with its heights.
            const video::SColor pixel = image->getPixel(size - 1 - r, c);
            // The weights add up to 1, so white gives about 255 and pure red 76.5; Scale.Y later
            // turns these values into world heights.
            m_heights[unsigned(r) * unsigned(size) + unsigned(c)] =
                0.3f * float(pixel.getRed()) + 0.59f * float(pixel.getGreen()) +
                0.11f * float(pixel.getBlue());
        }
    }
    // Smoothing changes m_heights alone, so it must run before the positions and normals are made
    // from it.
    smoothTerrain(smoothFactor);
    {
        // These maps end with the block, before calculateNormals maps the normals of the same
        // buffer.
        const SPositions positions(sourceStreams, video::EVA_POSITION);
        const SAttributeMap<video::SColor> colors(sourceStreams, video::EVA_COLOR0);
        const SPositions normals(sourceStreams, video::EVA_NORMAL);
        for (int r = 0; r < size; ++r) {
            for (int c = 0; c < size; ++c) {
                const unsigned i = unsigned(r) * unsigned(size) + unsigned(c);
                // Positions stay in grid units, x being the row and z the column. Scale, rotation
                // and position go into the render buffer only, so they can be changed again
                // without loss.
                positions[i] = vector3d<float>(float(r), m_heights[i], float(c));
                if (normals.present())
                    normals[i] = vector3d<float>(0, 1, 0);
                if (colors.present())
                    colors[i] = vertexColor;
            }
        }
        // Both sets start with the picture spread once over the terrain; scaleTexture changes the
        // render buffer's copy.
        for (unsigned set = 0; set < 2; ++set) {
            const STexCoords coords(sourceStreams, video::EVA_TEXCOORD0 + set);
            if (coords.present())
                writeTexCoords(coords, size, 1.0f);
        }
    }
    calculateNormals();
    {
        // Copies the whole vertices, so colours, normals and texture coordinates reach the render
        // buffer too. This has to follow calculateNormals.
        const void* from = sourceStreams.begin()->Buffer->map(video::EBRMA_CLIENT);
        void* to = renderStreams.begin()->Buffer->map(video::EBMA_CLIENT_WRITE);
        std::memcpy(to, from, static_cast<std::size_t>(vertexBytes));
        renderStreams.begin()->Buffer->unmap();
        sourceStreams.begin()->Buffer->unmap();
        const SPositions sourcePositions(sourceStreams, video::EVA_POSITION);
        const SPositions renderPositions(renderStreams, video::EVA_POSITION);
        // A first transform without rotation. calculatePatchData below needs these positions to
        // find the centre, which becomes the pivot that the rotation then turns around.
        for (unsigned i = 0; i < n; ++i)
            renderPositions[i] = m_terrainData.Position + sourcePositions[i] * m_terrainData.Scale;
    }

    calculateDistanceThresholds();
    // Patches must exist before calculatePatchData, which writes their boxes and neighbour
    // pointers in place.
    createPatches();
    calculatePatchData();
    m_terrainData.RotationPivot = m_terrainData.Center;
    // Applies the stored rotation about the new pivot, rebuilds the patch boxes from the turned
    // vertices and forces new levels at the next registration.
    setRotation(m_terrainData.Rotation);

    primitives.IndexBuffer->reset(static_cast<unsigned>(std::max<std::uint64_t>(indexBytes, 1)),
                                  indexBlock, true);
    primitives.Offset = 0;
    // Until generateIndices sets the real count this spans the whole zeroed block, whose triangles
    // all collapse onto vertex 0.
    primitives.IndexCount = static_cast<std::uint32_t>(indexCount);
    primitives.IndexType = wideIndices ? video::EIT_32BIT : video::EIT_16BIT;
    primitives.VertexStart = 0;
    primitives.VertexEnd = n;
    m_indicesToRender = 0;

    char line[96];
    std::snprintf(line, sizeof line, "Generated terrain data (%dx%d) in %.4f seconds", size, size,
                  double(os::Timer::getRealTime() - start) / 1000.0);
    os::Printer::log(line, ELL_INFORMATION);
    return true;
}

// Replaces inner heights by the mean of their four neighbours; the border keeps its values, and a
// factor of zero or less does nothing. It works in place, so the row above and the column to the
// left are already smoothed. In a 4 by 4 grid of zeros with 8 at (2, 2), one pass gives 2 at (1,
// 2) and (2, 1), and then (0 + 0 + 2 + 2) / 4 = 1 at (2, 2).
void CTerrainSceneNode::smoothTerrain(int smoothFactor)
{
    const int size = m_terrainData.Size;
    for (int pass = 0; pass < smoothFactor; ++pass) {
        for (int r = 1; r < size - 1; ++r) {
            for (int c = 1; c < size - 1; ++c) {
                m_heights[unsigned(r) * unsigned(size) + unsigned(c)] =
                    (sourceHeight(r - 1, c) + sourceHeight(r + 1, c) + sourceHeight(r, c - 1) +
                     sourceHeight(r, c + 1)) /
                    4.0f;
            }
        }
    }
}

// Row-major lookup without a bounds check: r and c must lie in 0 to Size - 1.
float CTerrainSceneNode::sourceHeight(int r, int c) const
{
    return m_heights[unsigned(r) * unsigned(m_terrainData.Size) + unsigned(c)];
}

// Sums the unit normals of the triangles in the cells around a vertex and normalizes the sum. Both
// triangles of an adjoining cell count, even one that does not touch the vertex, so a corner sums
// two normals, an edge point four and an inner point eight. It uses the unscaled grid, which makes
// the result independent of the node's scale.
void CTerrainSceneNode::calculateNormals()
{
    video::CVertexStreams& streams = *m_mesh->getMeshBuffer(0)->getVertexStreams();
    const SPositions normals(streams, video::EVA_NORMAL);
    if (!normals.present())
        return;
    const int size = m_terrainData.Size;
    auto at = [&](int r, int c) { return vector3d<float>(float(r), sourceHeight(r, c), float(c)); };
    // Each triangle's normal is turned to +y before it is summed, so that the cells' triangles,
    // wound differently, add up instead of cancelling.
    auto face = [&](int ar, int ac, int br, int bc, int cr, int cc) {
        const vector3d<float> a = at(ar, ac);
        // On flat ground the corners (0, 0), (0, 1), (1, 1) give (0, -1, 0), while (0, 0), (1, 0),
        // (1, 1) give (0, 1, 0); the first is negated below so that the two agree.
        vector3d<float> n = (at(cr, cc) - a).crossProduct(at(br, bc) - a);
        n.normalize();
        return n.Y < 0 ? -n : n;
    };
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            vector3d<float> sum(0, 0, 0);
            bool touched = false;
            if (r > 0 && c > 0) {
                sum += face(r - 1, c - 1, r - 1, c, r, c) + face(r - 1, c - 1, r, c - 1, r, c);
                touched = true;
            }
            if (r > 0 && c < size - 1) {
                sum += face(r - 1, c, r - 1, c + 1, r, c + 1) + face(r - 1, c, r, c + 1, r, c);
                touched = true;
            }
            if (r < size - 1 && c < size - 1) {
                sum += face(r, c + 1, r, c, r + 1, c + 1) + face(r, c + 1, r + 1, c + 1, r + 1, c);
                touched = true;
            }
            if (r < size - 1 && c > 0) {
                sum += face(r, c - 1, r, c, r + 1, c) + face(r, c - 1, r + 1, c, r + 1, c - 1);
                touched = true;
            }
            normals[unsigned(r) * unsigned(size) + unsigned(c)] =
                touched ? sum.normalize() : vector3d<float>(0, 1, 0);
        }
    }
}

// Thresholds are squared distances, which spares updatePatchLevels a square root. The factors are
// 1, 2, 4, 5, 7 and so on, because i / 2 is an integer division. With 17-point patches and scale 1
// the base is 289, giving 289, 1156, 4624 and 7225, that is distances 17, 34, 68 and 85. Once
// overrideLODDistance has been called the table is left alone.
void CTerrainSceneNode::calculateDistanceThresholds()
{
    if (m_overrideDistanceThreshold)
        return;
    m_terrainData.LODDistanceThreshold.clear();
    const float base = float(m_terrainData.PatchSize * m_terrainData.PatchSize) *
                       m_terrainData.Scale.X * m_terrainData.Scale.Z;
    for (int i = 0; i < m_terrainData.MaxLOD; ++i) {
        const double factor = double(i + 1 + i / 2);
        m_terrainData.LODDistanceThreshold.push_back(factor * factor * double(base));
    }
}

void CTerrainSceneNode::createPatches()
{
    m_terrainData.PatchCount = (m_terrainData.Size - 1) / m_terrainData.CalcPatchSize;
    // Replaces the old patches entirely. The vector must keep its size afterwards, since patches
    // point at one another inside it.
    m_patches.assign(std::size_t(m_terrainData.PatchCount) * std::size_t(m_terrainData.PatchCount),
                     SPatch());
}

// Measures the patches from the render buffer's positions, so it must run after those change and
// while no other map of them is held. It also sets the levels back to 0, which is why the
// transform setters force a recalculation afterwards.
void CTerrainSceneNode::calculatePatchData()
{
    m_terrainData.BoundingBox = {999999.9f,  999999.9f,  999999.9f,
                                 -999999.9f, -999999.9f, -999999.9f};
    const int count = m_terrainData.PatchCount;
    const int cells = m_terrainData.CalcPatchSize;
    const unsigned size = unsigned(m_terrainData.Size);
    const SPositions positions(*m_renderBuffer->getVertexStreams(), video::EVA_POSITION);
    for (int pr = 0; pr < count; ++pr) {
        for (int pc = 0; pc < count; ++pc) {
            SPatch& patch = m_patches[std::size_t(pr) * std::size_t(count) + std::size_t(pc)];
            patch.CurrentLOD = 0;
            patch.BoundingBox = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
            // The bounds are inclusive, so points on a shared border count for both patches and
            // their boxes meet without a gap.
            for (int r = pr * cells; r <= (pr + 1) * cells; ++r) {
                for (int c = pc * cells; c <= (pc + 1) * cells; ++c)
                    patch.BoundingBox.addInternalPoint(positions[unsigned(r) * size + unsigned(c)]);
            }
            m_terrainData.BoundingBox.addInternalBox(patch.BoundingBox);
            patch.Center = patch.BoundingBox.getCenter();
            // Patches are stored row by row, so the one above lies PatchCount entries earlier. At
            // the terrain's edge the pointer is null, which snapMask treats as nothing to stitch
            // to.
            patch.Top = pr > 0 ? &patch - count : nullptr;
            patch.Bottom = pr < count - 1 ? &patch + count : nullptr;
            patch.Left = pc > 0 ? &patch - 1 : nullptr;
            patch.Right = pc < count - 1 ? &patch + 1 : nullptr;
        }
    }
    m_terrainData.Center = m_terrainData.BoundingBox.getCenter();
    // A pivot set by the user is kept here; otherwise the pivot follows the centre of the new
    // bounding box.
    if (m_useDefaultRotationPivot)
        m_terrainData.RotationPivot = m_terrainData.Center;
}

// Recomputes the render positions as pivot + rotation * (position - pivot + source * scale).
// Starting from the source grid each time keeps rounding errors from piling up over repeated
// changes. With no rotation the pivot cancels out and position + source * scale remains.
void CTerrainSceneNode::applyTransformation()
{
    if (m_mesh->getMeshBufferCount() == 0 || !m_mesh->getMeshBuffer(0)->getVertexStreams() ||
        !m_renderBuffer->getVertexStreams())
        return;
    core::CMatrix4<float> rotation(core::EM4CONST_NOTHING);
    m_terrainData.Rotation.getMatrix(rotation);
    const float* m = rotation.pointer();
    const vector3d<float>& pivot = m_terrainData.RotationPivot;
    const vector3d<float> shift = m_terrainData.Position - pivot;
    {
        video::CVertexStreams& sourceStreams = *m_mesh->getMeshBuffer(0)->getVertexStreams();
        const SPositions source(sourceStreams, video::EVA_POSITION);
        const SPositions render(*m_renderBuffer->getVertexStreams(), video::EVA_POSITION);
        const unsigned n = sourceStreams.getVertexCount();
        for (unsigned i = 0; i < n && source.present() && render.present(); ++i) {
            const vector3d<float> v = shift + source[i] * m_terrainData.Scale;
            render[i] = pivot + vector3d<float>(m[0] * v.X + m[1] * v.Y + m[2] * v.Z,
                                                m[4] * v.X + m[5] * v.Y + m[6] * v.Z,
                                                m[8] * v.X + m[9] * v.Y + m[10] * v.Z);
        }
    }
    // The thresholds depend on the scale and the boxes on the positions just written. The block
    // above has ended, so the position maps are released before calculatePatchData maps them
    // again.
    calculateDistanceThresholds();
    calculatePatchData();
}

void CTerrainSceneNode::setPosition(const core::vector3d<float>& position)
{
    m_terrainData.Position = position;
    applyTransformation();
    // The patches were just reset to level 0, so the next registration must choose levels even if
    // the camera has not moved.
    m_forceRecalculation = true;
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation)
{
    m_terrainData.Rotation = rotation;
    applyTransformation();
    m_forceRecalculation = true;
}

void CTerrainSceneNode::setScale(const core::vector3d<float>& scale)
{
    m_terrainData.Scale = scale;
    applyTransformation();
    m_forceRecalculation = true;
}

// Stores the pivot without moving a vertex; the next position, rotation or scale change uses it.
void CTerrainSceneNode::setRotationPivot(const core::vector3d<float>& pivot)
{
    m_terrainData.RotationPivot = pivot;
    m_useDefaultRotationPivot = false;
}

// Interpolates the height over the triangle under (x, z), splitting cells along the same diagonal
// as the finest drawn level. Returns 0 when the mesh has no buffer and kOutside without a loaded
// grid or beyond its edges.
float CTerrainSceneNode::getHeight(float x, float z) const
{
    if (m_mesh->getMeshBufferCount() == 0)
        return 0;
    const int size = m_terrainData.Size;
    if (size < 2)
        return kOutside;
    core::CMatrix4<float> rotation(core::EM4CONST_NOTHING);
    m_terrainData.Rotation.getMatrix(rotation);
    const float* m = rotation.pointer();
    // Multiplies by the transpose of the matrix used in applyTransformation, which for a rotation
    // is its inverse, taking the query's y as 0. Removing position and scale then leaves grid
    // units.
    vector3d<float> p(m[0] * x + m[8] * z, m[1] * x + m[9] * z, m[2] * x + m[10] * z);
    p = (p - m_terrainData.Position) / m_terrainData.Scale;
    // Written so that NaN (a zero scale, a NaN query) lands outside.
    if (!(p.X >= 0 && p.X < float(size) && p.Z >= 0 && p.Z < float(size)))
        return kOutside;
    // The last row and column use the edge cell, whose far corners exist.
    const int R = std::min(int(std::floor(p.X)), size - 2);
    // A position of 4.5 in a grid of 5 uses cell 3 with an offset of 1.5, so the edge cell's slope
    // is carried on.
    const int C = std::min(int(std::floor(p.Z)), size - 2);
    const float dx = p.X - float(R);
    const float dz = p.Z - float(C);
    float h;
    // Chooses the triangle holding (R + 1, C) or the one holding (R, C + 1). With 10 at (R, C), 14
    // at (R + 1, C), 20 at (R + 1, C + 1), dx = 0.5 and dz = 0.25, the height is 10 + 0.25 * 6 +
    // 0.5 * 4 = 13.5.
    if (dx > dz)
        h = sourceHeight(R, C) + dz * (sourceHeight(R + 1, C + 1) - sourceHeight(R + 1, C)) +
            dx * (sourceHeight(R + 1, C) - sourceHeight(R, C));
    else
        h = sourceHeight(R, C) + dx * (sourceHeight(R + 1, C + 1) - sourceHeight(R, C + 1)) +
            dz * (sourceHeight(R, C + 1) - sourceHeight(R, C));
    return m_terrainData.Position.Y + h * m_terrainData.Scale.Y;
}

// Rewrites the render buffer's coordinates and leaves the source grid's alone. Without a first
// coordinate set nothing is changed or remembered.
void CTerrainSceneNode::scaleTexture(float resolution, float resolution2)
{
    if (!m_renderBuffer->getVertexStreams())
        return;
    video::CVertexStreams& streams = *m_renderBuffer->getVertexStreams();
    const STexCoords set0(streams, video::EVA_TEXCOORD0);
    if (!set0.present())
        return;
    // Stored before the size test, so that the scales are kept for serializing even while no grid
    // is loaded.
    m_textureScale1 = resolution;
    m_textureScale2 = resolution2;
    const int size = m_terrainData.Size;
    if (size < 2)
        return;
    writeTexCoords(set0, size, resolution);
    const STexCoords set1(streams, video::EVA_TEXCOORD1);
    // A second resolution of 0 means the same as the first.
    if (set1.present())
        writeTexCoords(set1, size, resolution2 == 0 ? resolution : resolution2);
}

bool CTerrainSceneNode::overrideLODDistance(int lod, double distance)
{
    // Set before the range check, so from the first call on, accepted or not, the thresholds no
    // longer follow the scale.
    m_overrideDistanceThreshold = true;
    if (lod < 0 || lod >= m_terrainData.MaxLOD)
        return false;
    std::vector<double>& thresholds = m_terrainData.LODDistanceThreshold;
    // Before a load the table may still be empty. The entries added are 0, a threshold that any
    // distance reaches, so the higher levels need their own distances as well.
    if (thresholds.size() <= std::size_t(lod))
        thresholds.resize(std::size_t(m_terrainData.MaxLOD), 0.0);
    // Squared to match the comparison in updatePatchLevels: a distance of 100 is stored as 10000.
    thresholds[std::size_t(lod)] = distance * distance;
    return true;
}

int CTerrainSceneNode::getCurrentLODOfPatches(std::vector<int>& lods) const
{
    lods.clear();
    for (const SPatch& patch : m_patches)
        lods.push_back(patch.CurrentLOD);
    return int(lods.size());
}

void CTerrainSceneNode::setCurrentLODOfPatches(int lod)
{
    for (SPatch& patch : m_patches)
        patch.CurrentLOD = lod;
}

void CTerrainSceneNode::setCurrentLODOfPatches(const std::vector<int>& lods)
{
    // A shorter list leaves the remaining patches as they are, and surplus entries are ignored.
    const std::size_t count = std::min(lods.size(), m_patches.size());
    for (std::size_t i = 0; i < count; ++i)
        m_patches[i].CurrentLOD = lods[i];
}

void CTerrainSceneNode::setLODOfPatch(int patchX, int patchZ, int lod)
{
    const int count = m_terrainData.PatchCount;
    if (patchX < 0 || patchX >= count || patchZ < 0 || patchZ >= count)
        return;
    // The level is stored unchecked; drawnLevel brings it into range when it is used.
    m_patches[std::size_t(patchX) * std::size_t(count) + std::size_t(patchZ)].CurrentLOD = lod;
}

// The level used for drawing, held between -1 (not drawn) and MaxLOD - 1. With four levels a
// stored 9 draws as 3 and -5 as -1; with MaxLOD 0, level 0 remains.
int CTerrainSceneNode::drawnLevel(const SPatch& patch) const
{
    return std::max(-1, std::min(patch.CurrentLOD, std::max(0, m_terrainData.MaxLOD - 1)));
}

// A mask that rounds border offsets down to a coarser neighbour's spacing. Beside a level 3
// neighbour it is ~7, so a level 1 patch's offsets 0, 2, 4, 6, 8 become 0, 0, 0, 0, 8. A finer,
// equal, hidden or absent neighbour gives ~0 and moves nothing, because in a pair the finer patch
// is the one that adapts.
int CTerrainSceneNode::snapMask(const SPatch* neighbour, int level) const
{
    const int other = neighbour ? drawnLevel(*neighbour) : -1;
    return other > level ? ~((1 << other) - 1) : ~0;
}

// Writes one patch's triangles and returns the number of indices, 0 for a hidden patch. The count
// depends on the level alone, as stitching collapses triangles instead of leaving them out: 16
// cells at level 2 give 5 points a side and 4 * 4 * 6 = 96 indices. The caller must provide room
// for that many at out.
template <class T> unsigned CTerrainSceneNode::writePatchIndices(T* out, int index) const
{
    const SPatch& patch = m_patches[std::size_t(index)];
    const int level = drawnLevel(patch);
    if (level < 0)
        return 0;
    const int pr = index / m_terrainData.PatchCount;
    const int pc = index % m_terrainData.PatchCount;
    const int step = 1 << level;
    const int cells = m_terrainData.CalcPatchSize;
    const int points = cells / step + 1;
    const unsigned size = unsigned(m_terrainData.Size);
    // Stitching: a border vertex next to a coarser neighbour moves along the border, down to the
    // neighbour's own spacing, so both patches end their triangles on the same vertices. The
    // spacing and the patch side are powers of two, so rounding down is a mask and a patch
    // corner never moves.
    const int topMask = snapMask(patch.Top, level);
    const int bottomMask = snapMask(patch.Bottom, level);
    const int leftMask = snapMask(patch.Left, level);
    const int rightMask = snapMask(patch.Right, level);
    // Two rows of the patch's vertex indices at this level.
    T rows[2][ETPS_129];
    auto fillRow = [&](T* row, int lr) {
        const unsigned base = unsigned(pr * cells + lr) * size + unsigned(pc * cells);
        // The first and last rows lie wholly on a border, so their points slide along the columns.
        if (lr == 0 || lr == cells) {
            const int mask = lr == 0 ? topMask : bottomMask;
            for (int j = 0; j < points; ++j)
                row[j] = T(base + unsigned((j * step) & mask));
            return;
        }
        // An inner row touches the left and right borders only at its ends, and those slide along
        // the rows: row offset 6 beside a level 3 neighbour becomes 0.
        row[0] = T(unsigned(pr * cells + (lr & leftMask)) * size + unsigned(pc * cells));
        for (int j = 1; j < points - 1; ++j)
            row[j] = T(base + unsigned(j * step));
        row[points - 1] =
            T(unsigned(pr * cells + (lr & rightMask)) * size + unsigned(pc * cells + cells));
    };
    T* next = out;
    fillRow(rows[0], 0);
    for (int i = 1; i < points; ++i) {
        // The two row buffers swap roles by parity, so the bottom row of one strip serves as the
        // top row of the next and is computed just once.
        const T* top = rows[(i - 1) & 1];
        T* bottom = rows[i & 1];
        fillRow(bottom, i * step);
        for (int j = 0; j + 1 < points; ++j, next += 6) {
            // Two triangles per cell, sharing the diagonal from top[j] to bottom[j + 1]; getHeight
            // splits its cells the same way and has to change together with this.
            next[0] = bottom[j];
            next[1] = top[j];
            next[2] = bottom[j + 1];
            next[3] = bottom[j + 1];
            next[4] = top[j];
            next[5] = top[j + 1];
        }
    }
    return unsigned(next - out);
}

// Gives the indices of one patch and returns how many were written, -1 for arguments out of range
// or -2 for a hidden patch. A lod of -1 uses the present levels. Any other value is set on all
// patches for the duration of the call, so neighbours have equal levels and no border is stitched,
// and the saved levels are put back afterwards.
int CTerrainSceneNode::getIndicesForPatch(std::vector<unsigned>& indices, int patchX, int patchZ,
                                          int lod)
{
    const int count = m_terrainData.PatchCount;
    if (patchX < 0 || patchX >= count || patchZ < 0 || patchZ >= count || lod < -1 ||
        lod >= m_terrainData.MaxLOD)
        return -1;
    const int index = patchX * count + patchZ;
    std::vector<int> saved;
    if (lod != -1) {
        getCurrentLODOfPatches(saved);
        setCurrentLODOfPatches(lod);
    }
    int written = -2;
    if (drawnLevel(m_patches[std::size_t(index)]) >= 0) {
        const std::size_t patchSize = std::size_t(m_terrainData.PatchSize);
        // Sized by points rather than cells, which is more than the finest level needs. Entries
        // past the returned count stay 0 and are not part of the patch.
        indices.assign(patchSize * patchSize * 6, 0u);
        written = int(writePatchIndices(indices.data(), index));
    }
    if (lod != -1)
        setCurrentLODOfPatches(saved);
    return written;
}

const core::aabbox3d<float>& CTerrainSceneNode::getBoundingBox(int patchX, int patchZ) const
{
    const int count = m_terrainData.PatchCount;
    // Patch coordinates out of range yield the box of the whole terrain.
    if (patchX < 0 || patchX >= count || patchZ < 0 || patchZ >= count)
        return m_terrainData.BoundingBox;
    return m_patches[std::size_t(patchX) * std::size_t(count) + std::size_t(patchZ)].BoundingBox;
}

const core::aabbox3d<float>& CTerrainSceneNode::getBoundingBox() const
{
    return m_terrainData.BoundingBox;
}

boost::intrusive_ptr<video::CMaterial> CTerrainSceneNode::getMaterial(unsigned i) const
{
    return m_mesh->getMaterial(i);
}

unsigned CTerrainSceneNode::getMaterialCount() const
{
    return m_mesh->getMeshBufferCount();
}

// Chooses the patches' levels for this camera and returns whether it did so. While rotation,
// position and field of view stay within their deltas of the last camera used, the earlier levels
// stand.
bool CTerrainSceneNode::updatePatchLevels(const ICameraSceneNode& camera)
{
    const vector3d<float> position = camera.getAbsolutePosition();
    const vector3d<float> rotation = (camera.getTarget() - position).getHorizontalAngle();
    const float fov = camera.getFOV();
    if (!m_forceRecalculation &&
        std::fabs(rotation.X - m_oldCameraRotation.X) < m_cameraRotationDelta &&
        std::fabs(rotation.Y - m_oldCameraRotation.Y) < m_cameraRotationDelta &&
        std::fabs(position.X - m_oldCameraPosition.X) < m_cameraMovementDelta &&
        std::fabs(position.Y - m_oldCameraPosition.Y) < m_cameraMovementDelta &&
        std::fabs(position.Z - m_oldCameraPosition.Z) < m_cameraMovementDelta &&
        std::fabs(fov - m_oldCameraFOV) < m_cameraFOVDelta)
        return false;
    // Remembered only when levels are recomputed, so a slow drift adds up until it passes a delta
    // instead of going unnoticed.
    m_oldCameraPosition = position;
    m_oldCameraRotation = rotation;
    m_oldCameraFOV = fov;
    const SViewFrustum* frustum = camera.getViewFrustum();
    const std::vector<double>& thresholds = m_terrainData.LODDistanceThreshold;
    const int levels = std::min(m_terrainData.MaxLOD, int(thresholds.size()));
    for (SPatch& patch : m_patches) {
        // Tests against the box around the frustum, so a patch in the box but outside the
        // frustum's sides is still drawn. Without a frustum the patches are all hidden.
        if (!frustum || !frustum->BoundingBox.intersectsWithBox(patch.BoundingBox)) {
            patch.CurrentLOD = -1;
            continue;
        }
        const double dx = double(position.X) - double(patch.Center.X);
        const double dy = double(position.Y) - double(patch.Center.Y);
        const double dz = double(position.Z) - double(patch.Center.Z);
        const double distance = dx * dx + dy * dy + dz * dz;
        if (levels <= 0)
            continue;
        int level = 0;
        // Searches from the coarsest level down and takes the first threshold reached. With 289,
        // 1156, 4624 and 7225, a squared distance of 5000 gives level 2 and 400 gives level 0; a
        // distance below the first threshold also gives 0.
        for (int i = levels - 1; i >= 0; --i) {
            if (distance >= thresholds[std::size_t(i)]) {
                level = i;
                break;
            }
        }
        patch.CurrentLOD = level;
    }
    return true;
}

// Packs the drawn patches' indices one after another from the start of the buffer. loadHeightMap
// sized it for the finest level everywhere, so the sum fits whatever the levels are.
void CTerrainSceneNode::generateIndices()
{
    m_indicesToRender = 0;
    video::CPrimitiveStream& primitives = m_renderBuffer->getPrimitiveStream();
    if (!primitives.IndexBuffer || m_patches.empty())
        return;
    void* data = primitives.IndexBuffer->map(video::EBMA_CLIENT_READ_WRITE);
    if (!data)
        return;
    const int count = int(m_patches.size());
    // The element width must match the type chosen at load, or the indices would be written at the
    // wrong offsets.
    if (primitives.IndexType == video::EIT_32BIT) {
        auto* out = static_cast<std::uint32_t*>(data);
        for (int i = 0; i < count; ++i)
            m_indicesToRender += writePatchIndices(out + m_indicesToRender, i);
    } else {
        auto* out = static_cast<std::uint16_t*>(data);
        for (int i = 0; i < count; ++i)
            m_indicesToRender += writePatchIndices(out + m_indicesToRender, i);
    }
    primitives.IndexBuffer->unmap();
    // Only the indices just made are drawn; the rest of the buffer holds stale ones.
    primitives.IndexCount = m_indicesToRender;
}

bool CTerrainSceneNode::onRegisterSceneNode()
{
    CSceneManager* manager = getSceneManager();
    if (!manager || !manager->getActiveCamera())
        return true;
    // The non-null render data tells render to draw; with null it just sets the world transform.
    manager->registerNodeForRendering(this, m_mesh->getMaterial(0), reinterpret_cast<void*>(1),
                                      ESNRP_AUTOMATIC, nullptr, CSceneManager::NODE_LAYER);
    // The result is not used: the indices are rebuilt at each registration with a camera, which
    // also picks up levels set by hand since the last one.
    updatePatchLevels(*manager->getActiveCamera());
    generateIndices();
    m_forceRecalculation = false;
    return true;
}

void CTerrainSceneNode::render(void* renderData)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    if (!isVisible() || !driver || !manager->getActiveCamera() || m_mesh->getMeshBufferCount() == 0)
        return;
    // The render buffer already holds world positions, so the node's transform must not be applied
    // a second time.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    if (!renderData)
        return;
    // Material and attribute map belong to the source mesh; they fit the render buffer because
    // both buffers were made from the same attribute mask.
    driver->setMaterial(m_mesh->getMaterial(0), m_mesh->getMaterialVertexAttributeMap(0));
    driver->drawMeshBuffer(m_renderBuffer.get());
}

void CTerrainSceneNode::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addString("Heightmap", m_heightmapFile.c_str());
    out->addFloat("TextureScale1", m_textureScale1);
    out->addFloat("TextureScale2", m_textureScale2);
}

void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in,
                                              io::SAttributeReadWriteOptions* options)
{
    if (in) {
        const core::stringc name = in->getString("Heightmap");
        float scale1 = in->getFloat("TextureScale1");
        float scale2 = in->getFloat("TextureScale2");
        // The image is loaded again only when the name differs from the present one, with white
        // vertices and no smoothing.
        if (!name.empty() && name != m_heightmapFile) {
            // The file system refuses names that leave the data root (logged).
            if (io::IReadFile* file =
                    m_fileSystem ? m_fileSystem->createAndOpenFile(name.c_str()) : nullptr) {
                loadHeightMap(file, video::SColor(255, 255, 255, 255), 0);
                // Gives back the reference obtained from createAndOpenFile; loadHeightMap does not
                // drop it.
                file->drop();
            } else {
                os::Printer::log("could not open heightmap", name.c_str(), ELL_INFORMATION);
            }
        }
        // A scale of zero, which would put the whole terrain on one texel, is read as 1.
        if (std::fabs(scale1) < 1e-6f)
            scale1 = 1.0f;
        if (std::fabs(scale2) < 1e-6f)
            scale2 = 1.0f;
        if (std::fabs(scale1 - m_textureScale1) > 1e-6f ||
            std::fabs(scale2 - m_textureScale2) > 1e-6f)
            scaleTexture(scale1, scale2);
    }
    ISceneNode::deserializeAttributes(in, options);
}

// Rebuilds the terrain from the height map's file rather than copying vertices. The copy has
// 17-point patches, up to four levels, white vertices and unsmoothed heights, whatever this node
// uses, and it stays without a grid when no file name is stored or the file cannot be opened.
ISceneNode* CTerrainSceneNode::clone()
{
    const video::CVertexStreams* streams = m_renderBuffer->getVertexStreams().get();
    CTerrainSceneNode* copy = new (memory::EMH_DEFAULT) CTerrainSceneNode(
        m_fileSystem, getID(), streams ? streams->getAttributeMask() : 1u, 4, ETPS_17,
        m_terrainData.Position, m_terrainData.Rotation, m_terrainData.Scale);
    copy->cloneMembers(this);
    // The height map comes through this node's driver.
    copy->setSceneManager(getSceneManager());
    if (io::IReadFile* file = m_fileSystem && !m_heightmapFile.empty()
                                  ? m_fileSystem->createAndOpenFile(m_heightmapFile.c_str())
                                  : nullptr) {
        copy->loadHeightMap(file, video::SColor(255, 255, 255, 255), 0);
        file->drop();
    }
    // Must follow the load, which resets the copy's texture coordinates to a resolution of 1.
    copy->scaleTexture(m_textureScale1, m_textureScale2);
    const unsigned buffers =
        std::min(m_mesh->getMeshBufferCount(), copy->m_mesh->getMeshBufferCount());
    // The materials are shared with this node, not duplicated.
    for (unsigned i = 0; i < buffers; ++i)
        copy->m_mesh->setMaterial(i, m_mesh->getMaterial(i),
                                  m_mesh->getMaterialVertexAttributeMap(i));
    return copy;
}

// Clones under newParent, or under this node's parent when it is null. With a parent the creator's
// reference is dropped after addChild, so the caller owns none; without one the caller keeps that
// reference.
ISceneNode* CTerrainSceneNode::clone(ISceneNode* newParent)
{
    ISceneNode* parent = newParent ? newParent : getParent();
    ISceneNode* copy = clone();
    if (parent) {
        parent->addChild(copy);
        copy->drop();
    }
    return copy;
}

}  // namespace scene
}  // namespace talvek
