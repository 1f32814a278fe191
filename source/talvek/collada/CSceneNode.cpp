/*
 * Turns a document's node record into a scene node's placement and strings, with neutral defaults
 * when the record is null. The constructor and resetTransform read the record through the same
 * helpers, so a reset restores exactly the placement the node was built with. The strings and user
 * data are handed out as pointers into the document, which the node's database handle keeps
 * loaded.
 */
#include "talvek/collada/CSceneNode.h"

#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/SCollada.h"

namespace talvek {
namespace collada {

namespace {

core::vector3d<float> vectorOf(const float (&v)[3])
{
    return core::vector3d<float>(v[0], v[1], v[2]);
}

core::vector3d<float> positionOf(const SNode* record)
{
    return record ? vectorOf(record->Position) : core::vector3d<float>(0, 0, 0);
}

// Without a record this is (0, 0, 0, 1), the identity rotation.
core::quaternion rotationOf(const SNode* record)
{
    return record ? core::quaternion(record->Rotation[0], record->Rotation[1], record->Rotation[2],
                                     record->Rotation[3])
                  : core::quaternion(0, 0, 0, 1);
}

// The default scale is 1 on each axis, since 0 would collapse the node and everything below it.
core::vector3d<float> scaleOf(const SNode* record)
{
    return record ? vectorOf(record->Scale) : core::vector3d<float>(1, 1, 1);
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

bool isMeshNode(scene::E_SCENE_NODE_TYPE type)
{
    return type == ESNT_COLLADA_MESH || type == ESNT_COLLADA_SKINNED_MESH ||
           type == ESNT_COLLADA_MODULAR_SKINNED_MESH;
}

}  // namespace

CSceneNode::CSceneNode(const CColladaDatabase& database, const SNode* record)
    : CEmptySceneNode(-1, positionOf(record), rotationOf(record), scaleOf(record)),
      m_database(database), m_record(record)
{
    if (record)
        setName(record->Name.c_str());
}

CSceneNode::~CSceneNode() = default;

const char* CSceneNode::getUID() const
{
    return m_record ? orEmpty(m_record->Id.c_str()) : "";
}

const char* CSceneNode::getScopeID() const
{
    return m_record ? orEmpty(m_record->ScopeId.c_str()) : "";
}

const void* CSceneNode::getUserProperty() const
{
    return m_record ? m_record->UserData.get() : nullptr;
}

const char* CSceneNode::getUserPropertyStr() const
{
    const res::String* text = m_record ? m_record->UserData.as<res::String>().get() : nullptr;
    return text ? text->c_str() : nullptr;
}

// A node without a record keeps its current placement but still passes a recursive request on.
// Each child is asked through the virtual method, so its own class decides what a reset means.
void CSceneNode::resetTransform(bool recursive)
{
    if (m_record) {
        setPosition(positionOf(m_record));
        setRotation(rotationOf(m_record));
        setScale(scaleOf(m_record));
    }
    if (recursive)
        forEachChild([](scene::ISceneNode& child) { child.resetTransform(true); });
}

bool CSceneNode::computeBoundingBox(core::aabbox3d<float>& box) const
{
    bool found = false;
    // Pre-order, children in order: the boxes merge in the order a nested walk would meet them.
    const scene::ISceneNode* start = this;
    scene::walkSubtree(start, [&](const scene::ISceneNode* node) {
        // The start node is entered whatever its type; the root, for one, reports neither a mesh
        // nor a plain node code.
        if (node == start)
            return true;
        const scene::E_SCENE_NODE_TYPE type = node->getType();
        if (isMeshNode(type)) {
            const core::aabbox3d<float>& transformed = node->getTransformedBoundingBox();
            // The first box replaces the caller's value, so whatever `box` held before does not
            // leak into the union.
            if (found)
                box.addInternalBox(transformed);
            else
                box = transformed;
            found = true;
            // A mesh node's children are not entered; its own box stands for that branch.
            return false;
        }
        return type == ESNT_COLLADA_NODE;
    });
    return found;
}

}  // namespace collada
}  // namespace talvek
