// A scene node that shows a text at its position; unturned and unscaled.
#pragma once

#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

class ITextSceneNode : public ISceneNode {
public:
    ITextSceneNode(int id, const core::vector3d<float>& position)
        : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1))
    {
    }
};

}  // namespace scene
}  // namespace talvek
