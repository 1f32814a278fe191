// A scene node that shows a quad turned towards the active camera.
#pragma once

#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

class IBillboardSceneNode : public ISceneNode {
public:
    // Not rotated, unit scale.
    IBillboardSceneNode(int id, const core::vector3d<float>& position)
        : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1))
    {
    }
};

}  // namespace scene
}  // namespace talvek
