// A Collada node that turns towards the scene manager's active camera whenever its absolute
// transformation is computed, as the billboard record of its node record asks: about its axis
// only, or fully, facing the camera's position or its viewing plane. Without a manager, an active
// camera or a billboard record it is placed as a plain node. Its type is the plain node's.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include "talvek/collada/CSceneNode.h"

namespace talvek {
namespace collada {

class CBillboardSceneNode : public CSceneNode {
public:
    CBillboardSceneNode(const CColladaDatabase& database, const SNode* record);
    ~CBillboardSceneNode() override;

    // The absolute transformation is the parent's position, then the turn towards the camera,
    // then the parent's rotation and scale, then the relative transformation.
    void updateAbsolutePosition(bool recursive) override;
};

}  // namespace collada
}  // namespace talvek
