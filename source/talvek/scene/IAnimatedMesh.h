// A mesh whose frames are meshes: the mesh cache and the mesh loaders deal in these. The IMesh
// operations of an animated mesh act on its first frame.
#pragma once

#include "talvek/scene/IMesh.h"

namespace talvek {
namespace scene {

enum E_ANIMATED_MESH_TYPE { EAMT_UNKNOWN = 0 };

class IAnimatedMesh : public IMesh {
public:
    virtual unsigned getFrameCount() const = 0;
    // Null when there is no such frame.
    virtual boost::intrusive_ptr<IMesh> getMesh(int frame, int detailLevel, int startFrameLoop,
                                                int endFrameLoop) = 0;
    // The frame at the full detail level, without loop.
    boost::intrusive_ptr<IMesh> getFrame(int frame) { return getMesh(frame, 255, -1, -1); }
    virtual E_ANIMATED_MESH_TYPE getMeshType() const { return EAMT_UNKNOWN; }
};

}  // namespace scene
}  // namespace talvek
