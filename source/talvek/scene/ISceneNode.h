// Base of every object in the scene tree. A node keeps its place in the tree (parent, children in
// insertion order, linked through the node itself), its relative transformation (position,
// rotation, scale) with a lazily rebuilt relative matrix and the absolute matrix, its animators,
// visibility, id, name, culling mode, rendering layer, camera offset and a pointer for the game,
// and exchanges its settings through attribute sets.
//
// Created with one reference for the creator; a parent holds one on each child. When the last
// reference goes, onDelete unbinds and drops the animators while the node is still whole, then
// the destructor detaches and drops the children. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive/list.hpp>
#include <boost/intrusive_ptr.hpp>

#include "talvek/IObject.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/stringc.h"
#include "talvek/core/vector3d.h"
#include "talvek/io/IAttributeExchangingObject.h"
#include "talvek/scene/SceneTypes.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace scene {

class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;
class ITriangleSelector;

using SceneNodeHook =
    boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>>;
using SceneNodeList = boost::intrusive::list<ISceneNode, boost::intrusive::base_hook<SceneNodeHook>,
                                             boost::intrusive::constant_time_size<true>,
                                             boost::intrusive::size_type<std::uint32_t>>;
using SceneNodeVector = std::vector<ISceneNode*, core::SAllocator<ISceneNode*>>;
using AnimatorVector = std::vector<ISceneNodeAnimator*, core::SAllocator<ISceneNodeAnimator*>>;

class ISceneNode : public io::IAttributeExchangingObject, public IObject, public SceneNodeHook {
public:
    // Bits of the flags word.
    enum E_FLAG : std::uint32_t {
        EF_VISIBLE = 0x1,
        EF_SCALE_CHANGED = 0x2,
        EF_ROTATION_CHANGED = 0x4,
        EF_POSITION_CHANGED = 0x8,
        // The absolute matrix changed during this animation pass.
        EF_ABSOLUTE_CHANGED = 0x10,
        EF_PARENT_CHANGED = 0x20,
        EF_DEBUG_OBJECT = 0x40,
        EF_BOX_STALE = 0x80,
        EF_ANIMATION_ENABLED = 0x100,
        // The relative matrix was rebuilt (which clears the change bits) since the absolute
        // matrix was last recomputed: the absolute matrix still has to follow.
        EF_RELATIVE_REBUILT = 0x200,
        EF_TRANSFORM_CHANGED = EF_SCALE_CHANGED | EF_ROTATION_CHANGED | EF_POSITION_CHANGED,
    };

    ISceneNode(int id, const core::vector3d<float>& position, const core::quaternion& rotation,
               const core::vector3d<float>& scale);
    ~ISceneNode() override;
    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // True lets the manager visit the children.
    virtual bool onRegisterSceneNode() { return true; }
    // Animates this visible node and its subtree and updates the absolute matrices.
    virtual void onAnimate(unsigned timeMs);
    // Passes the time to the animators of this visible node and its subtree; no matrix changes.
    virtual void onUpdateTime(unsigned timeMs);
    // Draws one render entry the node registered.
    virtual void render(void* renderData) = 0;
    // -1: not known.
    virtual int getRenderVertexCount(void* renderData) const
    {
        (void)renderData;
        return -1;
    }
    virtual const char* getName() const { return m_name.c_str(); }
    // Null is the empty name.
    virtual void setName(const char* name) { m_name = name ? name : ""; }
    virtual void setName(const core::stringc& name)
    {
        if (&name != &m_name)
            m_name = name;
    }
    // In local space.
    virtual const core::aabbox3d<float>& getBoundingBox() const = 0;
    virtual const core::aabbox3d<float>& getTransformedBoundingBox() const;
    virtual const core::CMatrix4<float>& getAbsoluteTransformation() const
    {
        return m_absoluteTransformation;
    }
    // Takes position, rotation and scale from the matrix relative to the parent; nothing when
    // the parent's matrix cannot be inverted.
    virtual void setAbsoluteTransformation(const core::CMatrix4<float>& matrix);
    // Rebuilds the cache when position, rotation or scale changed.
    virtual const core::CMatrix4<float>& getRelativeTransformation() const;
    virtual void setRelativeTransformation(const core::CMatrix4<float>& matrix);
    virtual void setVisible(bool visible) { setFlag(EF_VISIBLE, visible); }
    virtual int getID() const { return m_id; }
    virtual void setID(int id) { m_id = id; }
    virtual const char* getUID() const { return ""; }
    virtual const char* getScopeID() const { return ""; }
    // Nothing for null, this node or one of its ancestors.
    virtual void addChild(ISceneNode* child);
    // False when child is not a child of this node.
    virtual bool removeChild(ISceneNode* child);
    virtual void removeAll();
    virtual void remove();
    virtual void addAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimators();
    // Animators that target this node without being driven by it; each is held once.
    virtual void addBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimator(ISceneNodeAnimator* animator);
    virtual void removeBindedAnimators();
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const
    {
        (void)i;
        return nullptr;
    }
    virtual unsigned getMaterialCount() const { return 0; }
    virtual void notifyMaterialChanged() {}
    virtual const core::vector3d<float>& getScale() const { return m_scale; }
    virtual void setScale(const core::vector3d<float>& scale);
    virtual const core::quaternion& getRotation() const { return m_rotation; }
    virtual void setRotation(const core::quaternion& rotation);
    virtual const core::vector3d<float>& getPosition() const { return m_position; }
    virtual void setPosition(const core::vector3d<float>& position);
    virtual const void* getUserProperty() const { return nullptr; }
    virtual const char* getUserPropertyStr() const { return nullptr; }
    virtual ITriangleSelector* getTriangleSelector() const { return m_triangleSelector; }
    virtual void setTriangleSelector(ITriangleSelector* selector);
    virtual void updateAbsolutePosition(bool recursive);
    virtual E_SCENE_NODE_TYPE getType() const { return ESNT_UNKNOWN; }
    // A new node with one reference for the caller; null when the node cannot be cloned.
    virtual ISceneNode* clone() { return nullptr; }
    virtual void setGameData(void* data) { m_gameData = data; }
    virtual void* getGameData() const { return m_gameData; }
    virtual void setCameraOffset(float offset) { m_cameraOffset = offset; }
    virtual float getCameraOffset() const { return m_cameraOffset; }
    virtual void setRenderingLayer(int layer) { m_renderingLayer = layer; }
    virtual int getRenderingLayer() const { return m_renderingLayer; }
    virtual void onMaterialChanged() {}
    virtual void resetTransform(bool recursive) { (void)recursive; }
    virtual void notifyVisibilityChanged(bool visible) { (void)visible; }
    virtual void onChangedSceneManager() {}

    void setSceneManager(CSceneManager* manager);
    CSceneManager* getSceneManager() const { return m_sceneManager; }
    void setParent(ISceneNode* parent);
    ISceneNode* getParent() const { return m_parent; }
    const SceneNodeList& getChildren() const { return m_children; }
    // Calls f(child) for every child in order; f must not change this node's child list.
    template <class F> void forEachChild(F&& f)
    {
        for (ISceneNode& child : m_children)
            f(child);
    }
    const AnimatorVector& getAnimators() const { return m_animators; }
    const AnimatorVector& getBindedAnimators() const { return m_bindedAnimators; }
    void setPosition(float x, float y, float z) { setPosition(core::vector3d<float>(x, y, z)); }
    core::vector3d<float> getAbsolutePosition() const
    {
        return m_absoluteTransformation.getTranslation();
    }
    E_CULLING_TYPE getAutomaticCulling() const { return m_automaticCulling; }
    void setAutomaticCulling(E_CULLING_TYPE culling) { m_automaticCulling = culling; }
    bool isVisible() const { return (m_flags & EF_VISIBLE) != 0; }
    void setIsDebugObject(bool debug) { setFlag(EF_DEBUG_OBJECT, debug); }
    bool isDebugObject() const { return (m_flags & EF_DEBUG_OBJECT) != 0; }
    std::uint32_t getFlags() const { return m_flags; }

    // Pre-order searches of the subtree, this node first; names compare without ASCII case.
    // Null when nothing matches.
    ISceneNode* getSceneNodeFromName(const char* name);
    const ISceneNode* getSceneNodeFromName(const char* name) const;
    ISceneNode* getSceneNodeFromUID(const char* uid);
    const ISceneNode* getSceneNodeFromUID(const char* uid) const;
    ISceneNode* getSceneNodeFromScopeID(const char* scopeId);
    const ISceneNode* getSceneNodeFromScopeID(const char* scopeId) const;
    ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type);
    // Appends every match in pre-order.
    void getSceneNodesFromType(E_SCENE_NODE_TYPE type, SceneNodeVector& out);

    // Prints "uid=.. name=.. scope=.." indented by depth (at most 255), then the children one
    // deeper.
    void logTree(int depth) const;

protected:
    // A culling value in an attribute set: a literal of AutomaticCullingNames for 0 to 4, decimal
    // text otherwise. Reading takes either form; false, keeping `out`, for anything else.
    static bool readCulling(const io::IAttributes& in, const char* name, E_CULLING_TYPE& out);
    static void writeCulling(io::IAttributes& out, const char* name, E_CULLING_TYPE value);

    void onDelete() override;
    // For the subclasses' clone: copies this base's settings and clones the children and
    // animators that can be cloned.
    void cloneMembers(ISceneNode* from);
    // For nodes that compute their own placement: the absolute matrix as given, recorded as
    // changed, with the parent's and the relative matrix's changes taken into it.
    void placeAbsolute(const core::CMatrix4<float>& matrix);

private:
    void setFlag(std::uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    bool isAncestorOrSelf(const ISceneNode* node) const;

    core::stringc m_name;
    core::CMatrix4<float> m_absoluteTransformation;
    mutable core::CMatrix4<float> m_relativeTransformation;
    core::vector3d<float> m_position;
    core::quaternion m_rotation;
    core::vector3d<float> m_scale;
    mutable core::aabbox3d<float> m_transformedBoundingBox{-1, -1, -1, 1, 1, 1};
    ISceneNode* m_parent = nullptr;
    SceneNodeList m_children;
    AnimatorVector m_animators;
    AnimatorVector m_bindedAnimators;
    int m_id;
    CSceneManager* m_sceneManager = nullptr;
    ITriangleSelector* m_triangleSelector = nullptr;
    E_CULLING_TYPE m_automaticCulling = EAC_OFF;
    mutable std::uint32_t m_flags = EF_VISIBLE | EF_TRANSFORM_CHANGED | EF_ANIMATION_ENABLED;
    void* m_gameData = nullptr;
    float m_cameraOffset = 0;
    int m_renderingLayer = 0;
};

// Calls visit(node) for start and its subtree in pre-order, children in list order, without
// recursion; a node whose visit returns false keeps its children out of the walk. Start's
// siblings are never visited. The tree must not change during the walk. Node is ISceneNode
// or const ISceneNode; the child list hands out const nodes for both.
template <class Node, class Visit> void walkSubtree(Node* start, Visit&& visit)
{
    if (!start)
        return;
    Node* node = start;
    for (;;) {
        if (visit(node) && !node->getChildren().empty()) {
            node = const_cast<Node*>(&node->getChildren().front());
            continue;
        }
        // Climb until a node with a next sibling, never past start.
        for (;;) {
            if (node == start)
                return;
            Node* parent = node->getParent();
            auto next = ++SceneNodeList::s_iterator_to(*node);
            if (next != parent->getChildren().end()) {
                node = const_cast<Node*>(&*next);
                break;
            }
            node = parent;
        }
    }
}

}  // namespace scene
}  // namespace talvek
