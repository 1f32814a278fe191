// The meshes loaded or generated so far, each under a file name, so that a second request for
// the name gives the same mesh. Created with one reference for the creator.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/dimension2d.h"
#include "talvek/scene/IAnimatedMesh.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

class IMeshCache : public virtual IReferenceCounted {
public:
    ~IMeshCache() override = default;

    // Two meshes under one name are both kept; a null name or mesh adds nothing.
    virtual void addMesh(const char* name, const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    virtual void removeMesh(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) = 0;
    // Compares the first frame of every cached mesh.
    virtual void removeMesh(const boost::intrusive_ptr<const IMesh>& mesh) = 0;
    virtual unsigned getMeshCount() const = 0;
    // -1 when absent.
    virtual int getMeshIndex(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) const = 0;
    virtual int getMeshIndex(const boost::intrusive_ptr<const IMesh>& mesh) const = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByIndex(unsigned index) = 0;
    // The name's ASCII letters compare without case.
    virtual boost::intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* name) = 0;
    // Null when absent.
    virtual const char* getMeshFilename(unsigned index) const = 0;
    virtual const char*
    getMeshFilename(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) const = 0;
    virtual const char* getMeshFilename(const boost::intrusive_ptr<const IMesh>& mesh) const = 0;
    // The name is stored as given (capitals stay); false when the mesh is absent.
    virtual bool setMeshFilename(unsigned index, const char* name) = 0;
    virtual bool setMeshFilename(const boost::intrusive_ptr<const IAnimatedMesh>& mesh,
                                 const char* name) = 0;
    virtual bool setMeshFilename(const boost::intrusive_ptr<const IMesh>& mesh,
                                 const char* name) = 0;
    virtual bool isMeshLoaded(const char* name) = 0;
    virtual void clear() = 0;
    // Drops the meshes nobody but the cache holds.
    virtual void clearUnusedMeshes() = 0;

    // Generated meshes, cached under the name; the first argument is the vertex attribute mask
    // of the mesh. A mesh already cached under the name is returned as it is, nothing is made.
    // Null for a null name or when nothing could be made.
    virtual boost::intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(unsigned mask, const char* name, const core::dimension2d<float>& tileSize,
                     const core::dimension2d<unsigned>& tileCount,
                     const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                     float hillHeight, const core::dimension2d<float>& hillCount,
                     const core::dimension2d<float>& textureRepeat) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh>
    addArrowMesh(unsigned mask, const char* name, unsigned shaftSegments, unsigned headSegments,
                 float height, float shaftHeight, float shaftRadius, float headRadius,
                 video::SColor shaftColor, video::SColor headColor) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> addSphereMesh(unsigned mask, const char* name,
                                                              float radius, unsigned segmentCount,
                                                              unsigned ringCount) = 0;
};

}  // namespace scene
}  // namespace talvek
