// What the shadow pass needs of the shadow volumes: their shared material and the technique of
// it that draws the full-screen shadow quad. Both are set by the shadow subsystem; without it
// the material is null.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace scene {

class IShadowVolumeSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    static boost::intrusive_ptr<video::CMaterial> Material;
    static std::uint8_t TechniqueDraw;
};

}  // namespace scene
}  // namespace talvek
