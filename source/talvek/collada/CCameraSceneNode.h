// The engine's camera set up from a document's camera record: perspective (the record's
// horizontal field of view turned into the vertical one) or orthographic, near and far planes,
// and an up axis from the document's. It can follow a target node named by the record's URL:
// with one it looks at the target's position each registration, without one it looks 100 units
// down its own local -Z axis. Its copy of the database handle keeps the document loaded.
//
// Created with one reference for the creator; holds one on its target. The record is not owned,
// it lives in the document. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace collada {

struct SCamera;

constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_CAMERA =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'c'));

class CCameraSceneNode : public scene::CCameraSceneNode {
public:
    // An aspect ratio that is not positive and finite counts as 1 (with a warning); so does a
    // field of view outside (0, 180) degrees get a warning, and the projection it gives.
    CCameraSceneNode(const CColladaDatabase& database, const SCamera& camera);
    ~CCameraSceneNode() override;

    // Aims at the target (turning the node by the direction read as Euler angles), or 100 units
    // ahead; then the engine camera's registration.
    bool onRegisterSceneNode() override;
    // The camera's id; "" for a missing string.
    const char* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_CAMERA; }
    const scene::ISceneNode* getTargetNode() const override { return m_target.get(); }
    scene::ISceneNode* getTargetNode() override { return m_target.get(); }

    // With a target URL that is not empty: the node under `root` whose UID is the URL without
    // its first character becomes the target, or no node when none matches or the match holds
    // the camera (itself or a node above it: logged). An empty URL leaves the target as it is.
    void attach(scene::ISceneNode* root);

    const SCamera& getCameraRecord() const { return m_record; }

private:
    CColladaDatabase m_database;
    const SCamera& m_record;
    boost::intrusive_ptr<scene::ISceneNode> m_target;
};

}  // namespace collada
}  // namespace talvek
