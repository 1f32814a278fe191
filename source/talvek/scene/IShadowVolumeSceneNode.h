// A stencil shadow volume node, and what the shadow pass needs of the shadow volumes: their
// shared material and the technique of it that draws the full-screen shadow quad. Both are set by
// the shadow subsystem; without it the material is null.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace scene {

enum E_SHADOW_VOLUME_TYPE : std::int32_t {
    ESVT_DYNAMIC_ZPASS = 16,
    ESVT_DYNAMIC_ZFAIL = 32,
};

class IShadowVolumeSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Rebuilds the volumes for the current lights and mesh.
    virtual void updateShadowVolumes() = 0;

    static boost::intrusive_ptr<video::CMaterial> Material;
    static std::uint8_t TechniqueDraw;
};

}  // namespace scene
}  // namespace talvek
