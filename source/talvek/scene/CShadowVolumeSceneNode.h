// The stencil shadow volume node: a child of a mesh node that extrudes its shadow mesh away from
// each shadow-casting light into one volume per light and mesh buffer, and draws the volumes twice
// in the shadow pass (increment and decrement, z-pass or z-fail). The extruded geometry comes
// either from the silhouette edges of the buffer's connectivity or from every edge of every
// light-facing triangle. Volumes and their arrays are kept and reused from one update to the
// next.
//
// Volumes are built only for 16-bit triangle lists whose indices lie below the vertex count and
// whose doubled vertex count fits 16-bit slots; other buffers are skipped. Without a parent the
// shadow mesh is taken in world space; a parent matrix without an inverse builds no volume.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/plane3d.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/IMesh.h"
#include "talvek/scene/IShadowVolumeSceneNode.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBuffer.h"

namespace talvek {
namespace io {
class IWriteFile;
}
namespace video {
class IVideoDriver;
}
namespace scene {

class CMeshBuffer;
class CMeshConnectivity;

template <class T> using ShadowArray = std::vector<T, core::SAllocator<T>>;

struct SShadowEdge {
    std::uint16_t First;
    std::uint16_t Second;
};

// The silhouette of one volume's buffer as seen from its light.
struct SSilhouette {
    explicit SSilhouette(const boost::intrusive_ptr<const CMeshBuffer>& buffer);
    ~SSilhouette();
    SSilhouette(const SSilhouette&) = delete;
    SSilhouette& operator=(const SSilhouette&) = delete;

    // Flags the faces that face the light (a point or spot position, or a directional light's
    // direction times the extrusion distance) and collects the edges between flagged and
    // unflagged faces, in the order the flagged face lists its corners. Vertex i's position is
    // slots[2i]; faces and edges reaching past vertexCount are left out.
    void createSilhouette(const core::vector3d<float>& light, bool directional,
                          const core::vector3d<float>* slots, unsigned vertexCount);

    std::unique_ptr<CMeshConnectivity> Connectivity;
    ShadowArray<SShadowEdge> Edges;
    ShadowArray<std::uint8_t> FaceFlags;
};

struct SShadowVolume {
    SShadowVolume() = default;
    SShadowVolume(SShadowVolume&&) = default;
    SShadowVolume& operator=(SShadowVolume&&) = default;

    std::unique_ptr<SSilhouette> Silhouette;
    core::vector3d<float> CachedLight{0, 0, 0};
    // Slot 2i: source vertex i; slot 2i + 1: its extruded copy.
    ShadowArray<core::vector3d<float>> Vertices;
    ShadowArray<std::uint16_t> Indices;
    std::uint32_t IndexCount = 0;
    std::uint32_t VertexCapacity = 0;
    boost::intrusive_ptr<video::CVertexStreams> Streams;
    boost::intrusive_ptr<video::IBuffer> VertexBuffer;
    boost::intrusive_ptr<video::IBuffer> IndexBuffer;
    video::CPrimitiveStream Primitives;
    std::uint16_t SmallestSlot = 0xFFFF;
    std::uint16_t LargestSlot = 0;
    // The buffer the silhouette was made for; a volume that comes to serve another starts anew.
    const CMeshBuffer* SilhouetteSource = nullptr;
};

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode {
public:
    // Takes a use of the shared material for the driver; automatic culling off.
    CShadowVolumeSceneNode(video::IVideoDriver* driver,
                           const boost::intrusive_ptr<const IMesh>& mesh, int id,
                           E_SHADOW_VOLUME_TYPE type, float infinity);
    ~CShadowVolumeSceneNode() override;

    void setShadowMesh(const boost::intrusive_ptr<const IMesh>& mesh) override;
    void updateShadowVolumes() override;
    // Reads nothing.
    long load(io::IReadFile* file) override;
    // Creates the file (truncating it) and saves little-endian into it; 0 when it cannot be made.
    long save(const char* fileName, bool doSave, const core::CMatrix4<float>& matrix) override;
    // The volumes, updated first, as an "STSV" record in the byte order asked; the bytes written,
    // 0 when doSave is false, the file is null or more than 65535 vertices would be saved.
    virtual long save(io::IWriteFile* file, bool doSave, const core::CMatrix4<float>& matrix,
                      E_ENDIAN endian);

    bool onRegisterSceneNode() override;
    // Render data 1: the method's first stencil pass; 2: its second.
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SHADOW_VOLUME; }

    // The lights to cast from; with none, the driver's dynamic lights.
    void addLight(const boost::intrusive_ptr<video::CLight>& light);
    void clearLights() { m_lights.clear(); }
    // Planes that stop the extrusion where a vertex's extruded segment crosses them.
    void addClipPlane(const core::plane3d<float>& plane) { m_clipPlanes.push_back(plane); }
    void clearClipPlanes() { m_clipPlanes.clear(); }

    video::IVideoDriver* getDriver() const { return m_driver; }
    const boost::intrusive_ptr<const IMesh>& getShadowMesh() const { return m_mesh; }
    E_SHADOW_VOLUME_TYPE getShadowType() const { return m_type; }
    float getInfinity() const { return m_infinity; }
    unsigned getUpdateCount() const { return m_updateCount; }
    bool isStatic() const { return m_static; }
    bool isZFail() const { return m_zfail; }
    bool isSilhouette() const { return m_silhouette; }
    bool needsUpdate() const { return m_needsUpdate; }
    // Volumes filled by the last update, and each of them.
    unsigned getVolumeCount() const { return m_volumesUsed; }
    const SShadowVolume& getVolume(unsigned i) const { return m_volumes[i]; }

    // The triangle faces the light: ((B - A) x (C - A)) . (L - A) >= 0, or . L for directional
    // lights.
    static bool isFacing(const core::vector3d<float>& a, const core::vector3d<float>& b,
                         const core::vector3d<float>& c, const core::vector3d<float>& light,
                         bool directional);
    // The vertex pushed away from the light by the extrusion distance (a directional light's L
    // is already scaled), then held at the first clip plane its segment crosses, plane by plane.
    core::vector3d<float> getProjectedVertex(const core::vector3d<float>& vertex,
                                             const core::vector3d<float>& light, bool directional,
                                             bool normalize) const;

private:
    void createShadowVolume(const CMeshBuffer& buffer, const core::vector3d<float>& light,
                            bool directional);
    void createFacingTriangleVolume(SShadowVolume& volume, const std::uint16_t* indices,
                                    unsigned triangleCount, const core::vector3d<float>& light,
                                    bool directional);
    void createSilhouetteVolume(SShadowVolume& volume, const CMeshBuffer& buffer,
                                const core::vector3d<float>& light, bool directional);
    void addQuad(SShadowVolume& volume, unsigned p, unsigned q, const core::vector3d<float>& light,
                 bool directional);
    void addCaps(SShadowVolume& volume, unsigned a, unsigned b, unsigned c,
                 const core::vector3d<float>& light, bool directional);
    void addIndex(SShadowVolume& volume, unsigned slot);
    // getProjectedVertex, without the clip-plane walk when there are none.
    core::vector3d<float> project(const core::vector3d<float>& vertex,
                                  const core::vector3d<float>& light, bool directional,
                                  bool normalize) const;

    video::IVideoDriver* m_driver;
    ShadowArray<SShadowVolume> m_volumes;
    ShadowArray<boost::intrusive_ptr<video::CLight>> m_lights;
    ShadowArray<core::plane3d<float>> m_clipPlanes;
    boost::intrusive_ptr<const IMesh> m_mesh;
    ShadowArray<SShadowEdge> m_edges;
    std::uint32_t m_volumesUsed = 0;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
    float m_infinity;
    E_SHADOW_VOLUME_TYPE m_type;
    bool m_static;
    bool m_needsUpdate;
    bool m_zfail;
    bool m_silhouette;
    unsigned m_updateCount = 0;
};

}  // namespace scene
}  // namespace talvek
