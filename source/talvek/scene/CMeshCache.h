// The mesh cache: entries sorted by name (letters A-Z kept in lower case when added), so that a
// lookup lower-cases the name it is given and bisects. Renaming stores the name as given and
// sorts again. Renderer thread only.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/scene/IMeshCache.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CMesh;

class CMeshCache : public IMeshCache {
public:
    // The driver is not held; the generators make their buffers with it.
    explicit CMeshCache(video::IVideoDriver* driver);
    ~CMeshCache() override;

    void addMesh(const char* name, const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
    void removeMesh(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) override;
    void removeMesh(const boost::intrusive_ptr<const IMesh>& mesh) override;
    unsigned getMeshCount() const override;
    int getMeshIndex(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) const override;
    int getMeshIndex(const boost::intrusive_ptr<const IMesh>& mesh) const override;
    boost::intrusive_ptr<IAnimatedMesh> getMeshByIndex(unsigned index) override;
    boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* name) override;
    const char* getMeshFilename(unsigned index) const override;
    const char*
    getMeshFilename(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) const override;
    const char* getMeshFilename(const boost::intrusive_ptr<const IMesh>& mesh) const override;
    bool setMeshFilename(unsigned index, const char* name) override;
    bool setMeshFilename(const boost::intrusive_ptr<const IAnimatedMesh>& mesh,
                         const char* name) override;
    bool setMeshFilename(const boost::intrusive_ptr<const IMesh>& mesh, const char* name) override;
    bool isMeshLoaded(const char* name) override;
    void clear() override;
    void clearUnusedMeshes() override;

    boost::intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(unsigned mask, const char* name, const core::dimension2d<float>& tileSize,
                     const core::dimension2d<unsigned>& tileCount,
                     const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                     float hillHeight, const core::dimension2d<float>& hillCount,
                     const core::dimension2d<float>& textureRepeat) override;
    boost::intrusive_ptr<IAnimatedMesh>
    addArrowMesh(unsigned mask, const char* name, unsigned shaftSegments, unsigned headSegments,
                 float height, float shaftHeight, float shaftRadius, float headRadius,
                 video::SColor shaftColor, video::SColor headColor) override;
    boost::intrusive_ptr<IAnimatedMesh> addSphereMesh(unsigned mask, const char* name, float radius,
                                                      unsigned segmentCount,
                                                      unsigned ringCount) override;

private:
    struct MeshEntry {
        core::stringc Name;
        boost::intrusive_ptr<IAnimatedMesh> Mesh;

        // Characters as signed bytes; a prefix comes first.
        bool operator<(const MeshEntry& other) const;
    };
    using EntryVector = std::vector<MeshEntry, core::SAllocator<MeshEntry>>;

    // Null name: null. Cached name: the cached mesh. Otherwise make() runs and what it gives
    // is cached as a one-frame animated mesh.
    template <class Make>
    boost::intrusive_ptr<IAnimatedMesh> generate(const char* name, Make&& make);
    // The first entry whose mesh (or whose first frame, for an IMesh) is the one given.
    int findAnimated(const IAnimatedMesh* mesh) const;
    int findFirstFrame(const IMesh* mesh) const;
    bool rename(int index, const char* name);
    void removeAt(int index);

    EntryVector m_meshes;
    video::IVideoDriver* m_driver;
};

}  // namespace scene
}  // namespace talvek
