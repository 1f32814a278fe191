/*
 * Builds shadow hulls that stretch from a mesh away from the lights, and draws them in one or two
 * passes. updateShadowVolumes brings the lights into the node's space and calls createShadowVolume
 * for each buffer, which fills a reused entry of m_volumes from facing triangles or from
 * silhouette edges. In every volume source vertex i lies in slot 2i and its extruded copy in slot
 * 2i + 1. render draws the first m_volumesUsed entries as the last update left them, so an update
 * has to come first. save does its own update and writes the volumes in world space.
 */
#include "talvek/scene/CShadowVolumeSceneNode.h"

#include <cmath>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshConnectivity.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

using Vector = core::vector3d<float>;

constexpr unsigned POSITION_MASK = 1u << video::EVA_POSITION;
// Slots are 16-bit indices: a source vertex and its extruded copy each take one.
constexpr unsigned MAX_SOURCE_VERTICES = 32768;
// The most one triangle can need in createFacingTriangleVolume: three walls of 6 indices make 18,
// and two caps of 3 bring it to 24.
constexpr unsigned INDICES_PER_TRIANGLE = 24;

// The type is tested as a set of bits. A type with one of these keeps its copied positions between
// updates until a new copy is due.
bool isStaticType(E_SHADOW_VOLUME_TYPE type)
{
    return (type & (1 | 2 | 4 | 8)) != 0;
}
// These types get caps at both ends and are drawn with the z-fail techniques.
bool isZFailType(E_SHADOW_VOLUME_TYPE type)
{
    return (type & (2 | 8 | 32)) != 0;
}
// Both bits are also among those of isStaticType, so a silhouette type is a static one too.
bool isSilhouetteType(E_SHADOW_VOLUME_TYPE type)
{
    return (type & (4 | 8)) != 0;
}

// The vertex pushed away from the light; in single precision, as this runs for every extruded
// corner of every frame.
inline Vector extrude(const Vector& vertex, const Vector& light, bool directional, bool normalize,
                      float distance)
{
    // For a directional light the caller has already multiplied the vector by the infinity
    // distance, so it is the whole offset, and distance and normalize play no part.
    if (directional)
        return vertex - light;
    // With normalize the copy lands at the given distance from the vertex, otherwise at that many
    // times the vertex's own distance from the light. A light at (0, 10, 0), a vertex at the
    // origin and a distance of 100 give (0, -100, 0) or (0, -1000, 0). A vertex exactly at the
    // light has no direction and stays where it is.
    const Vector direction = light - vertex;
    const float lengthSq = direction.getLengthSQ();
    return vertex -
           direction * (normalize && lengthSq > 0 ? distance / std::sqrt(lengthSq) : distance);
}

// Carries the pass number in the pointer's value. It points to nothing: render compares it and
// must never read through it.
void* renderDataOf(std::uintptr_t pass)
{
    return reinterpret_cast<void*>(pass);
}

// What a buffer must be for a volume: a 16-bit triangle list over float positions, every index
// below the vertex count and the mappings inside their buffers.
struct SSourceView {
    video::CPrimitiveStream::SMapBuffer<const std::uint16_t> Indices;
    video::SVertexStream::SMapBuffer<const Vector> Positions;
    unsigned VertexCount = 0;
    unsigned TriangleCount = 0;

    // Checks the buffer and maps it. Indices and positions may be read only after this has
    // returned true, as a refusal can come before either is mapped.
    bool open(const CMeshBuffer& buffer)
    {
        const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
        const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer.getVertexStreams();
        if (!streams || !primitives.IndexBuffer || primitives.IndexType != video::EIT_16BIT ||
            primitives.PrimitiveType != video::EPT_TRIANGLES)
            return false;
        VertexCount = streams->getVertexCount();
        // One or two indices left over at the end are ignored: 11 indices make 3 triangles.
        TriangleCount = primitives.IndexCount / 3;
        // At 32768 vertices the highest slot is 2 * 32767 + 1 = 65535, the largest number a 16-bit
        // index holds.
        if (VertexCount == 0 || VertexCount > MAX_SOURCE_VERTICES || TriangleCount == 0)
            return false;
        const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
        // position() copies three plain floats, so any other value type, fewer components or
        // quantized positions would be misread.
        if (!position || !position->Buffer || position->ValueType != video::EVAVT_FLOAT ||
            position->ComponentCount < 3 ||
            streams->hasFlag(video::CVertexStreams::EVSF_QUANTIZED_POSITION) ||
            !position->holds(0, VertexCount, 3 * sizeof(float)))
            return false;
        // Counted in 64 bits so that a large offset or count cannot wrap and pass the test. The
        // offset is in bytes and an index takes two: 100 triangles from offset 40 need 640 bytes.
        const std::uint64_t indexEnd =
            std::uint64_t(primitives.Offset) + std::uint64_t(TriangleCount) * 3 * 2;
        if (indexEnd > primitives.IndexBuffer->getSize())
            return false;
        Indices.reset(&primitives, video::EBRMA_CURRENT);
        Positions.reset(position, video::EBRMA_CURRENT);
        if (!Indices.get() || !Positions.getData())
            return false;
        // createFacingTriangleVolume uses the indices without a check of its own, so a single bad
        // one refuses the whole buffer here.
        for (unsigned i = 0; i < TriangleCount * 3; ++i)
            if (Indices[i] >= VertexCount)
                return false;
        return true;
    }

    // Copies bytes, so the mapped position need not be aligned for a Vector. The vertex must be
    // below VertexCount.
    Vector position(unsigned vertex) const
    {
        Vector v;
        std::memcpy(&v, &Positions[vertex], sizeof v);
        return v;
    }
};

}  // namespace

// The edge list is not made here; createSilhouetteVolume asks for it right after construction,
// before createSilhouette reads the edges.
SSilhouette::SSilhouette(const boost::intrusive_ptr<const CMeshBuffer>& buffer)
    : Connectivity(new (memory::EMH_DEFAULT) CMeshConnectivity(buffer))
{
}

SSilhouette::~SSilhouette() = default;

// Flags the faces by their side to the light, then collects the edges where the flag changes. Only
// the even slots are read, so the source positions must be in place, and the light must be given
// in their space.
void SSilhouette::createSilhouette(const Vector& light, bool directional, const Vector* slots,
                                   unsigned vertexCount)
{
    Edges.clear();
    const std::uint32_t faceCount = Connectivity->getFaceCount();
    const SFace* faces = Connectivity->getFaces();
    FaceFlags.assign(faceCount, 0);
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const SFace& face = faces[f];
        // A face with a corner outside the vertices keeps flag 0 and so gets no caps.
        if (face.Index[0] >= vertexCount || face.Index[1] >= vertexCount ||
            face.Index[2] >= vertexCount)
            continue;
        const Vector& a = slots[2u * face.Index[0]];
        const float side =
            directional ? face.Normal.dotProduct(light) : face.Normal.dotProduct(light - a);
        // With normal (0, 1, 0) and corner a at the origin, a light at (0, -10, 0) gives -10 and
        // flag 1, one at (0, 10, 0) gives flag 0. A face edge-on to the light gives 0 and is
        // flagged.
        FaceFlags[f] = side <= 0 ? 1 : 0;
    }
    const SEdge* edges = Connectivity->getEdges();
    for (std::uint32_t e = 0; e < Connectivity->getEdgeCount(); ++e) {
        const SEdge& edge = edges[e];
        // The flags are indexed by these face numbers below, so an edge without a usable face is
        // passed over first.
        if (edge.FaceCount == 0 || edge.Face[0] >= faceCount ||
            (edge.FaceCount == 2 && edge.Face[1] >= faceCount))
            continue;
        std::uint32_t lit;
        // The border of an open mesh has a face on one side only; it belongs to the outline when
        // that face is flagged.
        if (edge.FaceCount == 1) {
            if (!FaceFlags[edge.Face[0]])
                continue;
            lit = edge.Face[0];
        } else {
            // Equal flags mean that the edge lies inside a flagged or an unflagged region, where
            // the outline does not run.
            if (FaceFlags[edge.Face[0]] == FaceFlags[edge.Face[1]])
                continue;
            lit = FaceFlags[edge.Face[0]] ? edge.Face[0] : edge.Face[1];
        }
        // The edge is stored in the direction in which the flagged face runs through it, not as
        // SEdge has it, because addQuad takes the winding of the wall from that order. Corners (4,
        // 7, 9) and an edge held as 7, 4 give 4, 7.
        const std::uint16_t* corners = faces[lit].Index;
        for (unsigned k = 0; k < 3; ++k) {
            const std::uint16_t from = corners[k], to = corners[(k + 1) % 3];
            if ((from == edge.Vertex[0] && to == edge.Vertex[1]) ||
                (from == edge.Vertex[1] && to == edge.Vertex[0])) {
                Edges.push_back({from, to});
                break;
            }
        }
    }
}

// A static type starts with an update due, so its first volumes copy the positions. For other
// types the flag changes nothing, as they copy on every update.
CShadowVolumeSceneNode::CShadowVolumeSceneNode(video::IVideoDriver* driver,
                                               const boost::intrusive_ptr<const IMesh>& mesh,
                                               int id, E_SHADOW_VOLUME_TYPE type, float infinity)
    : IShadowVolumeSceneNode(id), m_driver(driver), m_mesh(mesh), m_infinity(infinity),
      m_type(type), m_static(isStaticType(type)), m_needsUpdate(m_static),
      m_zfail(isZFailType(type)), m_silhouette(isSilhouetteType(type))
{
    // The volume reaches far beyond the mesh, so culling by the mesh's bounds could drop a shadow
    // that still falls into view.
    setAutomaticCulling(EAC_OFF);
    setupMaterials(driver);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode()
{
    unSetupMaterials();
}

// The volumes of the former mesh stay in use until the next updateShadowVolumes, which then copies
// the positions again.
void CShadowVolumeSceneNode::setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh)
{
    m_mesh = mesh;
    m_needsUpdate = true;
}

// From the first light added here on, updates use this list in place of the driver's dynamic
// lights. A light added twice casts twice.
void CShadowVolumeSceneNode::addLight(const boost::intrusive_ptr<video::CLight>& light)
{
    if (light)
        m_lights.push_back(light);
}

// Refills the volumes from the first entry on, so arrays and driver buffers made earlier are used
// again. On an early return no volume is left in use, and an update that was due stays due.
void CShadowVolumeSceneNode::updateShadowVolumes()
{
    ++m_updateCount;
    m_volumesUsed = 0;
    if (!m_mesh)
        return;
    // Without a parent the mesh is taken as it lies in the world.
    core::CMatrix4<float> toNode;
    Vector parentPosition(0, 0, 0);
    if (const ISceneNode* parent = getParent()) {
        // A transformation without an inverse, such as one with a scale of 0, gives no way to
        // bring lights into the node's space, so nothing is cast.
        if (!parent->getAbsoluteTransformation().getInverse(toNode))
            return;
        parentPosition = parent->getAbsolutePosition();
    }
    const unsigned lightCount =
        m_lights.empty() ? (m_driver ? m_driver->getDynamicLightCount() : 0) : m_lights.size();
    for (unsigned l = 0; l < lightCount; ++l) {
        // When m_lights is empty the driver is not null here, because without one the count above
        // is 0 and the loop does not run.
        const video::CLight* light =
            m_lights.empty() ? m_driver->getDynamicLight(l).get() : m_lights[l].get();
        if (!light)
            continue;
        const core::CMatrix4<float>& lightMatrix = light->getAbsoluteTransformation();
        Vector local;
        bool directional = false;
        switch (light->Type) {
        case video::ELT_POINT:
        case video::ELT_SPOT: {
            const Vector position = lightMatrix.getTranslation();
            // The square of twice the radius, compared with a squared distance to spare the root:
            // a radius of 50 casts up to 100 units from the parent's position. The negated
            // comparison also turns away a NaN.
            const float reach = 4 * light->Radius * light->Radius;
            if (!light->CastShadows || !(reach >= (position - parentPosition).getLengthSQ()))
                continue;
            toNode.transformVect(local, position);
            break;
        }
        case video::ELT_DIRECTIONAL: {
            // These three elements are one axis of the light's transformation. It is a direction,
            // so it is rotated into the node's space and not moved.
            const float* m = lightMatrix.pointer();
            local.set(m[8], m[9], m[10]);
            toNode.rotateVect(local);
            directional = true;
            break;
        }
        default:
            continue;
        }
        // A directional light without a direction gives nothing to extrude along. The same test
        // passes over a point or spot light that lies exactly on the node's origin.
        if (local == Vector(0, 0, 0))
            continue;
        // Each light and buffer pair takes a volume of its own, so two lights and three buffers
        // use up to six. A directional vector is scaled here because extrude takes it as the full
        // offset.
        for (unsigned b = 0; b < m_mesh->getMeshBufferCount(); ++b)
            if (const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(b))
                createShadowVolume(*buffer, directional ? local * m_infinity : local, directional);
    }
    // Cleared after the loops, since every volume filled in them has to see that an update was
    // due.
    m_needsUpdate = false;
}

// Fills the next volume for one light and one buffer, then brings its driver buffers and draw
// range into line. A buffer that cannot be used takes up no volume.
void CShadowVolumeSceneNode::createShadowVolume(const CMeshBuffer& buffer, const Vector& light,
                                                bool directional)
{
    SSourceView source;
    if (!source.open(buffer))
        return;
    const unsigned vertexCount = source.VertexCount, triangleCount = source.TriangleCount;
    if (m_volumesUsed == m_volumes.size())
        m_volumes.emplace_back();
    SShadowVolume& volume = m_volumes[m_volumesUsed++];
    bool fresh = false;
    // The capacity counts slots, two per vertex: 100 vertices need 200. The arrays grow but do not
    // shrink, so an entry can serve a smaller buffer later without new memory.
    if (volume.VertexCapacity < 2 * vertexCount) {
        volume.VertexCapacity = 2 * vertexCount;
        volume.Vertices.assign(volume.VertexCapacity, Vector(0, 0, 0));
        volume.Indices.assign(INDICES_PER_TRIANGLE * triangleCount, 0);
        fresh = true;
    } else if (volume.Indices.size() < INDICES_PER_TRIANGLE * triangleCount) {
        // The volume served a buffer of fewer triangles: its index room grows with it.
        volume.Indices.assign(INDICES_PER_TRIANGLE * triangleCount, 0);
        fresh = true;
    }
    // An empty range, which addIndex widens. When the arrays are kept, the range from earlier
    // fills stays too, so it may be wider than the present indices need but not narrower.
    if (fresh) {
        volume.SmallestSlot = 0xFFFF;
        volume.LargestSlot = 0;
    }
    volume.IndexCount = 0;
    // Both builders below read the even slots, so the positions have to be in place before either
    // runs.
    if (!m_static || m_needsUpdate || fresh)
        for (unsigned i = 0; i < vertexCount; ++i)
            volume.Vertices[2 * i] = source.position(i);

    if (m_silhouette)
        createSilhouetteVolume(volume, buffer, light, directional);
    else
        createFacingTriangleVolume(volume, source.Indices.get(), triangleCount, light, directional);

    const unsigned vertexBytes = volume.VertexCapacity * sizeof(Vector);
    const unsigned indexBytes = static_cast<unsigned>(volume.Indices.size() * 2);
    if (!volume.Streams) {
        video::IVideoDriver* driver = m_driver;
        volume.Streams = video::CVertexStreams::allocate(POSITION_MASK);
        // Without a driver the arrays are still filled, and save works from them, but the index
        // buffer stays null and the primitive stream gets a count of 0.
        if (driver) {
            volume.VertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT,
                                                       vertexBytes, volume.Vertices.data(), false);
            volume.IndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT,
                                                      indexBytes, volume.Indices.data(), false);
        }
        if (volume.Streams && volume.VertexBuffer)
            volume.Streams->setupStreams(volume.VertexBuffer, POSITION_MASK);
    } else if (fresh) {
        // New arrays: the buffers follow them.
        if (volume.VertexBuffer)
            volume.VertexBuffer->reset(vertexBytes, volume.Vertices.data(), false);
        if (volume.IndexBuffer)
            volume.IndexBuffer->reset(indexBytes, volume.Indices.data(), false);
    }
    if (volume.Streams)
        volume.Streams->setVertexCount(volume.VertexCapacity);
    // An empty volume gets the range 0 to 0, not the starting values, which would read as 65535 to
    // 1. Otherwise the end is one past the largest slot.
    const bool any = volume.IndexCount > 0;
    volume.Primitives =
        video::CPrimitiveStream(volume.IndexBuffer, 0, volume.IndexBuffer ? volume.IndexCount : 0,
                                any ? volume.SmallestSlot : 0, any ? volume.LargestSlot + 1u : 0,
                                video::EIT_16BIT, video::EPT_TRIANGLES);
}

// True when the light is on the side to which the cross product of the winding points. Corners (0,
// 0, 0), (1, 0, 0), (0, 1, 0) give the normal (0, 0, 1), so a light at (0, 0, 5) gives 5 and
// faces. Edge-on triangles and those without area give 0 and count as facing.
bool CShadowVolumeSceneNode::isFacing(const Vector& a, const Vector& b, const Vector& c,
                                      const Vector& light, bool directional)
{
    const Vector normal = (b - a).crossProduct(c - a);
    return normal.dotProduct(directional ? light : light - a) >= 0;
}

// Cuts the extrusion off at the clip planes. Each crossing becomes the new end and the next plane
// is tested against the shortened line, so the crossing nearest the vertex wins, whatever the
// order of the planes.
Vector CShadowVolumeSceneNode::getProjectedVertex(const Vector& vertex, const Vector& light,
                                                  bool directional, bool normalize) const
{
    Vector result = extrude(vertex, light, directional, normalize, m_infinity);
    for (const core::plane3d<float>& plane : m_clipPlanes) {
        Vector crossing;
        if (plane.getIntersectionWithLimitedLine(vertex, result, crossing))
            result = crossing;
    }
    return result;
}

// With no clip planes both ways give the same point; the short one spares a call and a loop for
// every corner.
inline core::vector3d<float> CShadowVolumeSceneNode::project(const Vector& vertex,
                                                             const Vector& light, bool directional,
                                                             bool normalize) const
{
    return m_clipPlanes.empty() ? extrude(vertex, light, directional, normalize, m_infinity)
                                : getProjectedVertex(vertex, light, directional, normalize);
}

// Once the array is full, further indices are dropped and not written past its end; IndexCount
// then stays at the size of the array.
void CShadowVolumeSceneNode::addIndex(SShadowVolume& volume, unsigned slot)
{
    if (volume.IndexCount >= volume.Indices.size())
        return;
    volume.Indices[volume.IndexCount++] = static_cast<std::uint16_t>(slot);
    if (slot < volume.SmallestSlot)
        volume.SmallestSlot = static_cast<std::uint16_t>(slot);
    if (slot > volume.LargestSlot)
        volume.LargestSlot = static_cast<std::uint16_t>(slot);
}

// Takes even slots, not vertex numbers. The near cap keeps the triangle's winding, while the far
// one swaps b and c so that it faces the other way. The far corners are normalized just as addQuad
// does for z-fail volumes, so caps and walls that share an odd slot write the same position to it.
void CShadowVolumeSceneNode::addCaps(SShadowVolume& volume, unsigned a, unsigned b, unsigned c,
                                     const Vector& light, bool directional)
{
    Vector* slots = volume.Vertices.data();
    slots[a + 1] = project(slots[a], light, directional, true);
    slots[b + 1] = project(slots[b], light, directional, true);
    slots[c + 1] = project(slots[c], light, directional, true);
    addIndex(volume, a);
    addIndex(volume, b);
    addIndex(volume, c);
    addIndex(volume, a + 1);
    addIndex(volume, c + 1);
    addIndex(volume, b + 1);
}

// Joins an edge to its extruded copy by two triangles. For p = 2 and q = 4 the indices are 2, 3, 4
// and 4, 3, 5. Swapping p and q would turn the wall's winding round.
void CShadowVolumeSceneNode::addQuad(SShadowVolume& volume, unsigned p, unsigned q,
                                     const Vector& light, bool directional)
{
    Vector* slots = volume.Vertices.data();
    slots[p + 1] = project(slots[p], light, directional, m_zfail);
    slots[q + 1] = project(slots[q], light, directional, m_zfail);
    addIndex(volume, p);
    addIndex(volume, p + 1);
    addIndex(volume, q);
    addIndex(volume, q);
    addIndex(volume, p + 1);
    addIndex(volume, q + 1);
}

// Gives each facing triangle a hull of its own, without looking for an outline. An edge between
// two facing triangles that wind alike therefore gets two walls, running in opposite directions.
void CShadowVolumeSceneNode::createFacingTriangleVolume(SShadowVolume& volume,
                                                        const std::uint16_t* indices,
                                                        unsigned triangleCount, const Vector& light,
                                                        bool directional)
{
    // Scratch space kept between calls to spare allocations; what lies beyond edgeCount is left
    // from earlier calls.
    if (m_edges.size() < 6u * triangleCount)
        m_edges.resize(6u * triangleCount);
    const Vector* slots = volume.Vertices.data();
    unsigned edgeCount = 0;
    for (unsigned t = 0; t < triangleCount; ++t) {
        // Doubling turns a vertex number into its slot: vertex 5 is slot 10. The largest, 2 *
        // 32767 = 65534, still fits the 16 bits of an edge entry.
        const unsigned a = 2u * indices[3 * t], b = 2u * indices[3 * t + 1],
                       c = 2u * indices[3 * t + 2];
        if (!isFacing(slots[a], slots[b], slots[c], light, directional))
            continue;
        m_edges[edgeCount++] = {std::uint16_t(a), std::uint16_t(b)};
        m_edges[edgeCount++] = {std::uint16_t(b), std::uint16_t(c)};
        m_edges[edgeCount++] = {std::uint16_t(c), std::uint16_t(a)};
        if (m_zfail)
            addCaps(volume, a, b, c, light, directional);
    }
    // These edges already hold slots, unlike those of SSilhouette, which hold vertex numbers and
    // are doubled by the caller.
    for (unsigned e = 0; e < edgeCount; ++e)
        addQuad(volume, m_edges[e].First, m_edges[e].Second, light, directional);
}

// Builds the volume from the outline and keeps what it can between calls: the connectivity for as
// long as the entry serves the same buffer, the outline until the light changes or an update is
// due. Caps and walls are written anew on every call, as the caller has set the index count to 0.
void CShadowVolumeSceneNode::createSilhouetteVolume(SShadowVolume& volume,
                                                    const CMeshBuffer& buffer, const Vector& light,
                                                    bool directional)
{
    bool rebuilt = false;
    if (!volume.Silhouette || volume.SilhouetteSource != &buffer) {
        // The connectivity holds the buffer, so the address names it for the silhouette's life.
        volume.Silhouette.reset(new (memory::EMH_DEFAULT)
                                    SSilhouette(boost::intrusive_ptr<const CMeshBuffer>(&buffer)));
        volume.Silhouette->Connectivity->creatEdgeList(true);
        volume.SilhouetteSource = &buffer;
        rebuilt = true;
    }
    SSilhouette& silhouette = *volume.Silhouette;
    const unsigned vertexCount = volume.VertexCapacity / 2;
    // The light is compared in the node's space, so a node that moves under a fixed point light
    // has its outline made again as well.
    if (rebuilt || !(light == volume.CachedLight) || m_needsUpdate || !m_static) {
        silhouette.createSilhouette(light, directional, volume.Vertices.data(),
                                    buffer.getVertexStreams()->getVertexCount());
        volume.CachedLight = light;
    }
    if (m_zfail) {
        const SFace* faces = silhouette.Connectivity->getFaces();
        for (std::uint32_t f = 0; f < silhouette.FaceFlags.size(); ++f)
            if (silhouette.FaceFlags[f])
                addCaps(volume, 2u * faces[f].Index[0], 2u * faces[f].Index[1],
                        2u * faces[f].Index[2], light, directional);
    }
    // An edge that names a vertex without a pair of slots would make addQuad write outside the
    // vertex array.
    for (const SShadowEdge& edge : silhouette.Edges)
        if (edge.First < vertexCount && edge.Second < vertexCount)
            addQuad(volume, 2u * edge.First, 2u * edge.Second, light, directional);
}

// Queues the node once for a single pass and twice otherwise, with 1 and 2 as the values by which
// render tells the passes apart.
bool CShadowVolumeSceneNode::onRegisterSceneNode()
{
    if (CSceneManager* manager = getSceneManager()) {
        manager->registerNodeForRendering(this, nullptr, renderDataOf(1), ESNRP_SHADOW, nullptr,
                                          CSceneManager::NODE_LAYER);
        if (!isSinglePass())
            manager->registerNodeForRendering(this, nullptr, renderDataOf(2), ESNRP_SHADOW, nullptr,
                                              CSceneManager::NODE_LAYER);
    }
    return true;
}

void CShadowVolumeSceneNode::render(void* renderData)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    if (!driver || m_volumesUsed == 0 || !Material)
        return;
    const ISceneNode* parent = getParent();
    // The volumes lie in the parent's space, where updateShadowVolumes put the lights. Without a
    // parent they are already in world space, and the identity leaves them there.
    driver->setTransform(video::ETS_WORLD,
                         parent ? parent->getAbsoluteTransformation() : core::CMatrix4<float>());
    const unsigned pass = renderData == renderDataOf(2) ? 1 : 0;
    // The base technique has to be set before getTechnique is asked on the next line, or the
    // material would be bound with the technique of an earlier pass.
    Material->setBaseTechnique(m_zfail ? TechniqueZFail[pass] : TechniqueZPass[pass]);
    driver->setMaterial(Material, Material->getTechnique(), nullptr);
    for (unsigned v = 0; v < m_volumesUsed; ++v) {
        const SShadowVolume& volume = m_volumes[v];
        if (volume.Streams && volume.IndexCount > 0)
            driver->draw(volume.Streams, volume.Primitives);
    }
}

long CShadowVolumeSceneNode::load(io::IReadFile* file)
{
    (void)file;
    return 0;
}

// Creates the named file and hands it to the overload below, in little-endian order. Returns 0
// when there is no file system, no name or no file.
long CShadowVolumeSceneNode::save(const char* fileName, bool doSave,
                                  const core::CMatrix4<float>& matrix)
{
    CSceneManager* manager = getSceneManager();
    io::IFileSystem* files = manager ? manager->getFileSystem().get() : nullptr;
    if (!files || !fileName) {
        os::logFailure("CShadowVolumeSceneNode::save", "no file system to write %s",
                       fileName ? fileName : "(null)");
        return 0;
    }
    // The second argument makes the pointer take over the reference it is given without adding
    // one, so the file is released on return.
    const boost::intrusive_ptr<io::IWriteFile> file(files->createAndWriteFile(fileName, false),
                                                    false);
    if (!file) {
        os::logFailure("CShadowVolumeSceneNode::save", "cannot create %s", fileName);
        return 0;
    }
    return save(file.get(), doSave, matrix, EEN_LITTLE);
}

namespace {

// Writes values in one byte order and counts the bytes that went out.
class CStsvWriter {
public:
    CStsvWriter(io::IWriteFile& file, bool big) : m_file(file), m_big(big) {}

    // After the first short write nothing more goes out, and the piece that failed is not counted.
    void bytes(const void* data, unsigned size)
    {
        if (m_ok)
            m_ok = m_file.write(data, size) == static_cast<int>(size);
        if (m_ok)
            m_written += size;
    }
    void u16(std::uint16_t value) { ordered(&value, 2); }
    void u32(std::uint32_t value) { ordered(&value, 4); }
    void f32(float value) { ordered(&value, 4); }
    long written() const { return m_written; }

private:
    // Takes values of at most 4 bytes, the size of the local array.
    void ordered(const void* value, unsigned size)
    {
        unsigned char out[4];
        std::memcpy(out, value, size);
        const std::uint16_t probe = 1;
        const bool hostLittle = *reinterpret_cast<const unsigned char*>(&probe) == 1;
        // True exactly when the host's order and the wanted one differ. The value 0x1234 goes out
        // as 34 12 in little-endian order and as 12 34 in big-endian order.
        if (hostLittle == m_big)
            for (unsigned i = 0; i < size / 2; ++i) {
                const unsigned char t = out[i];
                out[i] = out[size - 1 - i];
                out[size - 1 - i] = t;
            }
        bytes(out, size);
    }

    io::IWriteFile& m_file;
    bool m_big;
    bool m_ok = true;
    long m_written = 0;
};

}  // namespace

// Updates the volumes, merges them into one vertex and one index list in world space and writes
// both. The matrix counts only for a node without a parent. Returns the number of bytes written, 0
// if nothing was.
long CShadowVolumeSceneNode::save(io::IWriteFile* file, bool doSave,
                                  const core::CMatrix4<float>& matrix, E_ENDIAN endian)
{
    if (!doSave || !file)
        return 0;
    updateShadowVolumes();
    const ISceneNode* parent = getParent();
    const core::CMatrix4<float>& toWorld = parent ? parent->getAbsoluteTransformation() : matrix;
    // Slots numbered across the volumes, each volume after the capacities of those before it.
    std::uint64_t slotTotal = 0;
    for (unsigned v = 0; v < m_volumesUsed; ++v)
        slotTotal += m_volumes[v].VertexCapacity;
    // The filler marks a slot that has no saved vertex yet.
    ShadowArray<std::uint32_t> savedIndexOf(static_cast<std::size_t>(slotTotal), 0xFFFFFFFFu);
    ShadowArray<Vector> vertices;
    ShadowArray<std::uint32_t> indices;
    std::uint32_t base = 0;
    for (unsigned v = 0; v < m_volumesUsed; ++v) {
        const SShadowVolume& volume = m_volumes[v];
        for (std::uint32_t i = 0; i < volume.IndexCount; ++i) {
            const std::uint32_t slot = base + volume.Indices[i];
            // A slot is saved on its first use and looked up after that, so unused slots are left
            // out and shared corners appear once: slots 4, 5, 4 become 0, 1, 0.
            if (savedIndexOf[slot] == 0xFFFFFFFFu) {
                savedIndexOf[slot] = static_cast<std::uint32_t>(vertices.size());
                Vector world;
                toWorld.transformVect(world, volume.Vertices[volume.Indices[i]]);
                vertices.push_back(world);
            }
            indices.push_back(savedIndexOf[slot]);
        }
        // Advances by the capacity even for a volume without indices, in step with slotTotal.
        // After a volume of 200 slots, slot 5 of the next one is number 205.
        base += volume.VertexCapacity;
    }
    // Tested before the first byte goes out, so a refused save writes nothing. The limit is 65535
    // and not 65536 because the vertex count itself is written in 16 bits at the end.
    if (vertices.size() > 0xFFFF) {
        os::logFailure("CShadowVolumeSceneNode::save",
                       "%u vertices do not fit 16-bit indices; nothing saved",
                       static_cast<unsigned>(vertices.size()));
        return 0;
    }
    CStsvWriter out(*file, endian == EEN_BIG);
    out.bytes("STSV", 4);
    // Goes through the byte ordering, unlike the four letters before it, so the order of the
    // values can be told from these two bytes.
    out.u16(0x1234);
    const unsigned char zfail = m_zfail ? 1 : 0;
    out.bytes(&zfail, 1);
    out.f32(m_box.MinEdge.X);
    out.f32(m_box.MinEdge.Y);
    out.f32(m_box.MinEdge.Z);
    out.f32(m_box.MaxEdge.X);
    out.f32(m_box.MaxEdge.Y);
    out.f32(m_box.MaxEdge.Z);
    out.u32(static_cast<std::uint32_t>(vertices.size()));
    for (const Vector& vertex : vertices) {
        out.f32(vertex.X);
        out.f32(vertex.Y);
        out.f32(vertex.Z);
    }
    out.u32(static_cast<std::uint32_t>(indices.size()));
    // The indices are below the vertex count, which was limited above, so narrowing them loses
    // nothing.
    for (std::uint32_t index : indices)
        out.u16(static_cast<std::uint16_t>(index));
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(vertices.size()));
    // After a failed write this is the size of the pieces that went out before it, so a result
    // above 0 does not by itself mean a complete file.
    return out.written();
}

}  // namespace scene
}  // namespace talvek
