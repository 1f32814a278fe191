// A plain transform node of a constructed Collada scene, made from a node record of a document:
// its name, placement, UID, scope id and user data come from the record (which may be null), and
// its copy of the database handle keeps the document loaded while the node lives. The other
// nodes of such a scene derive from it or report the codes below.
//
// Created with one reference for the creator; the record is not owned, it lives in the document.
// Renderer thread only.
#pragma once

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace collada {

struct SNode;

constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_NODE =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'n'));
// The skinned mesh nodes, which contribute their boxes like the mesh node.
constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_SKINNED_MESH =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 's'));
constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_MODULAR_SKINNED_MESH =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'M'));

class CSceneNode : public scene::CEmptySceneNode {
public:
    // Id -1. With a record: its name, and its position, rotation and scale as they are stored.
    CSceneNode(const CColladaDatabase& database, const SNode* record);
    ~CSceneNode() override;

    // The record's id and scope id; "" without a record or for a missing string.
    const char* getUID() const override;
    const char* getScopeID() const override;
    // The record's user data; null without one.
    const void* getUserProperty() const override;
    // The first string of the user data; null without one.
    const char* getUserPropertyStr() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_NODE; }
    // With a record, its placement again through the setters; `recursive` asks every child too.
    void resetTransform(bool recursive) override;

    // The union of the transformed boxes of the mesh nodes below, reached through plain Collada
    // nodes only (other nodes contribute nothing and are not entered). False, with `box`
    // untouched, when there is none. Walks without recursion.
    bool computeBoundingBox(core::aabbox3d<float>& box) const;

    const SNode* getRecord() const { return m_record; }
    const CColladaDatabase& getDatabase() const { return m_database; }

private:
    CColladaDatabase m_database;
    const SNode* m_record;
};

}  // namespace collada
}  // namespace talvek
