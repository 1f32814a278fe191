/*
 * Keeps a node's placement, tree links and animators consistent through one word of flag bits and
 * counted references. The position, rotation and scale setters record a value and a change bit;
 * getRelativeTransformation turns these into a matrix on demand, and updateAbsolutePosition
 * multiplies it by the parent's absolute matrix when either side changed. onAnimate runs this from
 * parent to child, so children still see the parent's EF_ABSOLUTE_CHANGED bit, which is cleared
 * after they have run. addChild and removeChild order grab, unlink and drop so that a node
 * outlives the change of its links.
 */
#include "talvek/scene/ISceneNode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "talvek/io/IAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/scene/ITriangleSelector.h"
#include "talvek/scene/detail/asciiText.h"

namespace talvek {
namespace scene {

// A name's index is the stored culling value, so "frustum_box_3" is 4 and the order must not
// change. The null ends the table.
const char* const AutomaticCullingNames[] = {"false",          "box",           "frustum_box",
                                             "frustum_sphere", "frustum_box_3", nullptr};

namespace {

// The names without the closing null.
constexpr int CULLING_NAME_COUNT = 5;
constexpr float DEGREES_TO_RADIANS = 0.017453294f;
// Counts the terminating zero, so a line shows at most 255 characters.
constexpr int LOG_LINE_SIZE = 256;

// An exact comparison, not a bit test; null options count as not extended.
bool isExtended(const io::SAttributeReadWriteOptions* options)
{
    return options && options->flags == io::SAttributeReadWriteOptions::EXTENDED;
}

// Lengths of the three basis rows of an affine matrix.
core::vector3d<float> basisLengths(const core::CMatrix4<float>& m)
{
    return m.getScale();
}

// The rotation of the matrix's basis rows made unit length; a zero row is left as it is.
core::quaternion rotationOf(const core::CMatrix4<float>& m, const core::vector3d<float>& lengths)
{
    core::CMatrix4<float> unit(m);
    const float rowLengths[3] = {lengths.X, lengths.Y, lengths.Z};
    for (int row = 0; row < 3; ++row) {
        // Skips the division by zero for an axis scaled to nothing.
        if (rowLengths[row] == 0)
            continue;
        for (int column = 0; column < 3; ++column)
            unit[4 * row + column] /= rowLengths[row];
    }
    // The scale had to be divided out first, because the quaternion is meant to hold rotation
    // alone.
    return core::quaternion(unit);
}

}  // namespace

bool ISceneNode::readCulling(const io::IAttributes& in, const char* name, E_CULLING_TYPE& out)
{
    const int index = in.getEnum(name, AutomaticCullingNames);
    // A negative index means the text is none of the literals, so the decimal form is tried next.
    if (index >= 0) {
        out = static_cast<E_CULLING_TYPE>(index);
        return true;
    }
    const char* text = in.getEnum(name);
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never resets it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number that fits 32 bits: "7" gives 7, while "7x" stops at the x
    // and "3000000000" is above INT32_MAX, so both are refused.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<E_CULLING_TYPE>(value);
    return true;
}

void ISceneNode::writeCulling(io::IAttributes& out, const char* name, E_CULLING_TYPE value)
{
    if (value >= 0 && value < CULLING_NAME_COUNT) {
        out.addEnum(name, static_cast<int>(value), AutomaticCullingNames);
    } else {
        // The longest value, "-2147483648", needs 12 bytes with its terminator.
        char text[16];
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
        out.addEnum(name, text, AutomaticCullingNames);
    }
}

ISceneNode::ISceneNode(int id, const core::vector3d<float>& position,
                       const core::quaternion& rotation, const core::vector3d<float>& scale)
    : m_position(position), m_rotation(rotation), m_scale(scale), m_id(id)
{
    // The initial flags mark position, rotation and scale as changed, so this call builds both
    // matrices. There is no parent yet, and the absolute matrix becomes a copy of the relative
    // one. Inside a constructor the virtual calls reach this class's own versions, not a
    // subclass's.
    updateAbsolutePosition(false);
}

ISceneNode::~ISceneNode()
{
    removeAll();
    if (m_triangleSelector)
        m_triangleSelector->drop();
}

void ISceneNode::onDelete()
{
    // An animator held in both lists is unbound once for each entry and gives back one reference
    // for each.
    removeBindedAnimators();
    removeAnimators();
}

void ISceneNode::onAnimate(unsigned timeMs)
{
    if ((m_flags & (EF_VISIBLE | EF_ANIMATION_ENABLED)) != (EF_VISIBLE | EF_ANIMATION_ENABLED))
        return;
    // Indexing with a fresh size check stays valid when an animator adds another one to this node
    // while it runs.
    for (std::size_t i = 0; i < m_animators.size(); ++i)
        m_animators[i]->animateNode(this, timeMs);
    // After the animators, so that their moves count in this pass, and before the children, which
    // multiply by this matrix.
    updateAbsolutePosition(false);
    for (auto it = m_children.begin(); it != m_children.end();) {
        // The iterator moves on before the call, so a child may unlink itself while it is
        // animated.
        ISceneNode& child = *it++;
        child.onAnimate(timeMs);
    }
    // Cleared only now because each child's updateAbsolutePosition tests this bit on its parent.
    m_flags &= ~EF_ABSOLUTE_CHANGED;
}

void ISceneNode::onUpdateTime(unsigned timeMs)
{
    if ((m_flags & (EF_VISIBLE | EF_ANIMATION_ENABLED)) != (EF_VISIBLE | EF_ANIMATION_ENABLED))
        return;
    for (std::size_t i = 0; i < m_animators.size(); ++i)
        m_animators[i]->updateTime(timeMs);
    for (auto it = m_children.begin(); it != m_children.end();) {
        ISceneNode& child = *it++;
        child.onUpdateTime(timeMs);
    }
}

const core::aabbox3d<float>& ISceneNode::getTransformedBoundingBox() const
{
    if (m_flags & EF_BOX_STALE) {
        // The local box is copied first because transformBoxEx works in place.
        m_transformedBoundingBox = getBoundingBox();
        m_absoluteTransformation.transformBoxEx(m_transformedBoundingBox);
        m_flags &= ~EF_BOX_STALE;
    }
    return m_transformedBoundingBox;
}

void ISceneNode::setAbsoluteTransformation(const core::CMatrix4<float>& matrix)
{
    // Without a parent the relative matrix is the given one.
    core::CMatrix4<float> relative(matrix);
    if (m_parent) {
        core::CMatrix4<float> parentInverse(core::EM4CONST_NOTHING);
        // Leaves before any member is written, so a failed call changes nothing.
        if (!m_parent->getAbsoluteTransformation().getInverse(parentInverse))
            return;
        // Undoes the product in updateAbsolutePosition. With a parent moved only by x = 10, an
        // absolute x of 15 gives a relative x of 5.
        parentInverse.mult34(matrix, relative);
    }
    m_absoluteTransformation = matrix;
    m_relativeTransformation = relative;
    m_position = relative.getTranslation();
    m_scale = basisLengths(relative);
    m_rotation = rotationOf(relative, m_scale);
    m_flags |= EF_ABSOLUTE_CHANGED;
}

const core::CMatrix4<float>& ISceneNode::getRelativeTransformation() const
{
    const std::uint32_t changed = m_flags & EF_TRANSFORM_CHANGED;
    if (!changed)
        return m_relativeTransformation;
    core::CMatrix4<float>& m = m_relativeTransformation;
    // When only the position changed, the rotation and scale part of the cached matrix is still
    // right and just the translation is rewritten.
    if (changed != EF_POSITION_CHANGED) {
        m_rotation.getMatrix_transposed(m);
        if (m_scale != core::vector3d<float>(1, 1, 1)) {
            // Without rotation the scale goes straight onto the diagonal.
            if (m.getIdentityFlag()) {
                m.makeIdentity();
                m[0] = m_scale.X;
                m[5] = m_scale.Y;
                m[10] = m_scale.Z;
            } else {
                // Each row is multiplied by its own axis's scale, the reverse of the division in
                // rotationOf: a scale of (2, 3, 4) makes the unit rows 2, 3 and 4 long.
                const float scale[3] = {m_scale.X, m_scale.Y, m_scale.Z};
                for (int row = 0; row < 3; ++row)
                    for (int column = 0; column < 3; ++column)
                        m[4 * row + column] *= scale[row];
            }
        }
    }
    m.setTranslation(m_position);
    m_flags = (m_flags & ~EF_TRANSFORM_CHANGED) | EF_RELATIVE_REBUILT;
    return m;
}

void ISceneNode::setRelativeTransformation(const core::CMatrix4<float>& matrix)
{
    const core::vector3d<float> lengths = basisLengths(matrix);
    // The setters are virtual, so overrides see the new values too; the change bits they set are
    // cleared below.
    setPosition(matrix.getTranslation());
    setRotation(rotationOf(matrix, lengths));
    setScale(lengths);
    // The matrix is kept as given instead of being rebuilt from its parts, which could not express
    // shear. A later setPosition replaces only its translation, but setRotation or setScale leads
    // to a full rebuild.
    m_relativeTransformation = matrix;
    m_flags = (m_flags & ~EF_TRANSFORM_CHANGED) | EF_RELATIVE_REBUILT;
}

// Like the two setters below, records the value only; both matrices stay as they are until they
// are asked for or updated.
void ISceneNode::setScale(const core::vector3d<float>& scale)
{
    m_scale = scale;
    m_flags |= EF_SCALE_CHANGED;
}

void ISceneNode::setRotation(const core::quaternion& rotation)
{
    m_rotation = rotation;
    m_flags |= EF_ROTATION_CHANGED;
}

void ISceneNode::setPosition(const core::vector3d<float>& position)
{
    m_position = position;
    m_flags |= EF_POSITION_CHANGED;
}

// Relies on the parent's absolute matrix being current, so updates must go from the top of the
// tree down.
void ISceneNode::updateAbsolutePosition(bool recursive)
{
    // EF_RELATIVE_REBUILT counts as a change because getRelativeTransformation may have been
    // called earlier and cleared the position, rotation and scale bits.
    constexpr std::uint32_t OWN_CHANGES =
        EF_TRANSFORM_CHANGED | EF_PARENT_CHANGED | EF_RELATIVE_REBUILT;
    // The position, rotation and scale bits are missing here because getRelativeTransformation
    // clears them itself.
    constexpr std::uint32_t CLEARED = EF_PARENT_CHANGED | EF_RELATIVE_REBUILT;
    if (m_parent) {
        if ((m_parent->m_flags & EF_ABSOLUTE_CHANGED) || (m_flags & OWN_CHANGES)) {
            m_parent->getAbsoluteTransformation().mult34(getRelativeTransformation(),
                                                         m_absoluteTransformation);
            // Must follow the call above, which can set EF_RELATIVE_REBUILT again.
            m_flags = (m_flags & ~CLEARED) | EF_ABSOLUTE_CHANGED | EF_BOX_STALE;
        }
    } else if (m_flags & OWN_CHANGES) {
        m_absoluteTransformation = getRelativeTransformation();
        m_flags = (m_flags & ~CLEARED) | EF_ABSOLUTE_CHANGED | EF_BOX_STALE;
    }
    if (recursive) {
        for (ISceneNode& child : m_children)
            child.updateAbsolutePosition(true);
    }
}

void ISceneNode::placeAbsolute(const core::CMatrix4<float>& matrix)
{
    m_absoluteTransformation = matrix;
    // The position, rotation and scale bits are left alone, so the relative matrix is still
    // rebuilt when next asked for.
    m_flags =
        (m_flags & ~(EF_PARENT_CHANGED | EF_RELATIVE_REBUILT)) | EF_ABSOLUTE_CHANGED | EF_BOX_STALE;
}

// Climbs from this node to the root; addChild uses it to keep cycles out of the tree.
bool ISceneNode::isAncestorOrSelf(const ISceneNode* node) const
{
    for (const ISceneNode* n = this; n; n = n->m_parent) {
        if (n == node)
            return true;
    }
    return false;
}

void ISceneNode::addChild(ISceneNode* child)
{
    if (!child || isAncestorOrSelf(child))
        return;
    // Taken before remove, since the old parent may hold the last reference. This grab then serves
    // as the new parent's reference, which removeChild or removeAll gives back.
    child->grab();
    child->remove();
    m_children.push_back(*child);
    child->setParent(this);
}

// Sets the parent pointer without entering the node in the child list, which addChild does
// beforehand.
void ISceneNode::setParent(ISceneNode* parent)
{
    // Holds the node while remove gives up the old parent's reference. Coming from addChild the
    // node is already detached and remove does nothing.
    grab();
    remove();
    m_parent = parent;
    m_flags |= EF_PARENT_CHANGED;
    // A null parent leaves the scene manager as it was.
    if (parent && parent->m_sceneManager != m_sceneManager)
        setSceneManager(parent->m_sceneManager);
    drop();
}

void ISceneNode::setSceneManager(CSceneManager* manager)
{
    m_sceneManager = manager;
    for (ISceneNode& child : m_children)
        child.setSceneManager(manager);
    // Comes after the loop, so a node is told once its whole subtree has the new manager.
    onChangedSceneManager();
}

bool ISceneNode::removeChild(ISceneNode* child)
{
    if (!child || child->m_parent != this)
        return false;
    // A node whose parent was set through setParent alone is in no list and cannot be erased from
    // one.
    if (child->is_linked())
        m_children.erase(SceneNodeList::s_iterator_to(*child));
    child->m_parent = nullptr;
    // Last, because it may destroy the child.
    child->drop();
    return true;
}

void ISceneNode::removeAll()
{
    // Each child is unlinked before its drop and the front is read afresh, so the list is in order
    // whatever the drop sets off. Children referenced elsewhere live on without a parent.
    while (!m_children.empty()) {
        ISceneNode& child = m_children.front();
        m_children.pop_front();
        child.m_parent = nullptr;
        child.drop();
    }
}

// May destroy this node when the parent held the last reference; callers that go on using it must
// hold their own.
void ISceneNode::remove()
{
    if (m_parent)
        m_parent->removeChild(this);
}

void ISceneNode::addAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    // Duplicates are accepted: an animator added twice runs twice per pass and has to be removed
    // twice.
    m_animators.push_back(animator);
    animator->grab();
    // By now the animator is in the list and holds its reference.
    animator->onBind(this);
}

namespace {

// Unbinds and drops the first entry equal to animator.
void unbindFrom(AnimatorVector& list, ISceneNodeAnimator* animator, ISceneNode* node)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == animator) {
            // The iterator is still in use, so onUnbind must not change this list.
            animator->onUnbind(node);
            list.erase(it);
            // The drop waits until the entry is gone, so the list never holds a destroyed
            // animator.
            animator->drop();
            return;
        }
    }
}

// Unbinds and drops every entry; the list is empty before the first animator hears of it.
void unbindAll(AnimatorVector& list, ISceneNode* node)
{
    AnimatorVector animators;
    // With the entries moved to a local list, onUnbind may change the node's own list without
    // disturbing the loop.
    animators.swap(list);
    for (ISceneNodeAnimator* animator : animators) {
        animator->onUnbind(node);
        animator->drop();
    }
}

}  // namespace

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator)
{
    unbindFrom(m_animators, animator, this);
}

void ISceneNode::removeAnimators()
{
    unbindAll(m_animators, this);
}

void ISceneNode::addBindedAnimator(ISceneNodeAnimator* animator)
{
    if (!animator)
        return;
    for (ISceneNodeAnimator* bound : m_bindedAnimators) {
        if (bound == animator)
            return;
    }
    // Unlike addAnimator, this does not call onBind.
    animator->grab();
    m_bindedAnimators.push_back(animator);
}

void ISceneNode::removeBindedAnimator(ISceneNodeAnimator* animator)
{
    unbindFrom(m_bindedAnimators, animator, this);
}

void ISceneNode::removeBindedAnimators()
{
    unbindAll(m_bindedAnimators, this);
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector)
{
    // Grabbed before the old one is dropped, so setting the same selector again cannot destroy it.
    if (selector)
        selector->grab();
    if (m_triangleSelector)
        m_triangleSelector->drop();
    m_triangleSelector = selector;
}

namespace {

template <class Node, class Match> Node* findInSubtree(Node* start, Match&& match)
{
    Node* found = nullptr;
    walkSubtree(start, [&](Node* node) {
        if (!found && match(*node))
            found = node;
        // False only keeps the walk out of a node's children; siblings of the climbed path are
        // still visited after a match. The test of found above keeps the first match and spares
        // them the comparison.
        return !found;
    });
    return found;
}

}  // namespace

ISceneNode* ISceneNode::getSceneNodeFromName(const char* name)
{
    // The const version does the search; casting const away is sound because this node was not
    // const to begin with.
    return const_cast<ISceneNode*>(
        static_cast<const ISceneNode*>(this)->getSceneNodeFromName(name));
}

const ISceneNode* ISceneNode::getSceneNodeFromName(const char* name) const
{
    return findInSubtree(this, [name](const ISceneNode& node) {
        return detail::equalsIgnoringAsciiCase(node.getName(), name);
    });
}

ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid)
{
    return const_cast<ISceneNode*>(static_cast<const ISceneNode*>(this)->getSceneNodeFromUID(uid));
}

const ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid) const
{
    return findInSubtree(this, [uid](const ISceneNode& node) {
        return detail::equalsIgnoringAsciiCase(node.getUID(), uid);
    });
}

ISceneNode* ISceneNode::getSceneNodeFromScopeID(const char* scopeId)
{
    return const_cast<ISceneNode*>(
        static_cast<const ISceneNode*>(this)->getSceneNodeFromScopeID(scopeId));
}

const ISceneNode* ISceneNode::getSceneNodeFromScopeID(const char* scopeId) const
{
    return findInSubtree(this, [scopeId](const ISceneNode& node) {
        return detail::equalsIgnoringAsciiCase(node.getScopeID(), scopeId);
    });
}

// ESNT_ANY matches at once and returns this node.
ISceneNode* ISceneNode::getSceneNodeFromType(E_SCENE_NODE_TYPE type)
{
    return findInSubtree(this, [type](const ISceneNode& node) {
        return type == ESNT_ANY || node.getType() == type;
    });
}

void ISceneNode::getSceneNodesFromType(E_SCENE_NODE_TYPE type, SceneNodeVector& out)
{
    walkSubtree(this, [&](ISceneNode* node) {
        if (type == ESNT_ANY || node->getType() == type)
            out.push_back(node);
        return true;
    });
}

void ISceneNode::cloneMembers(ISceneNode* from)
{
    m_name = from->m_name;
    m_absoluteTransformation = from->m_absoluteTransformation;
    m_relativeTransformation = from->m_relativeTransformation;
    m_id = from->m_id;
    m_position = from->m_position;
    m_rotation = from->m_rotation;
    m_scale = from->m_scale;
    // The selector is shared with the source, and the setter takes a reference for this node.
    setTriangleSelector(from->m_triangleSelector);
    m_automaticCulling = from->m_automaticCulling;
    m_flags = from->m_flags;
    // Set before the children are added, because setParent compares their manager with this one.
    m_sceneManager = nullptr;
    for (ISceneNode& child : from->m_children) {
        // A child that cannot be cloned is left out together with its subtree.
        if (ISceneNode* copy = child.clone()) {
            addChild(copy);
            // addChild took its own reference, so giving up the creator's leaves the parent as the
            // holder. The animators below follow the same pattern.
            copy->drop();
        }
    }
    for (ISceneNodeAnimator* animator : from->m_animators) {
        if (ISceneNodeAnimator* copy = animator->createClone()) {
            addAnimator(copy);
            copy->drop();
        }
    }
}

void ISceneNode::logTree(int depth) const
{
    // Keeps the write inside the buffer: at depth 2 the text starts after two spaces with 254
    // bytes left, and from depth 255 on there is room only for the terminator.
    const int indent = depth < 0 ? 0 : (depth > LOG_LINE_SIZE - 1 ? LOG_LINE_SIZE - 1 : depth);
    char line[LOG_LINE_SIZE];
    // Provides the indent, since snprintf writes only from the indent onwards.
    std::memset(line, ' ', sizeof(line));
    std::snprintf(line + indent, static_cast<std::size_t>(LOG_LINE_SIZE - indent),
                  "uid=%s name=%s scope=%s", getUID(), getName(), getScopeID());
    os::Printer::print(line);
    // Used as a loop over the direct children: true for this node opens its list, and false for
    // each child leaves the deeper levels to that child's own logTree.
    walkSubtree(this, [&](const ISceneNode* node) {
        if (node == this)
            return true;
        node->logTree(depth + 1);
        return false;
    });
}

void ISceneNode::serializeAttributes(io::IAttributes* out,
                                     io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    // The keys here must match those in deserializeAttributes exactly, spaces included.
    out->addString("Name", m_name.c_str());
    out->addInt("Id", m_id);
    out->addVector3d("Position", getPosition());
    out->addQuaternion("Rotation", getRotation());
    out->addVector3d("Scale", getScale());
    out->addBool("Visible", isVisible());
    writeCulling(*out, "AutomaticCulling", m_automaticCulling);
    out->addBool("IsDebugObject", isDebugObject());
    if (isExtended(options)) {
        out->addFloat("Camera Offset", getCameraOffset());
        out->addInt("Rendering Layer", getRenderingLayer());
    }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    // An attribute that is absent leaves the current setting alone, so a partial set changes only
    // what it names.
    if (in->existsAttribute("Name"))
        m_name = in->getString("Name");
    if (in->existsAttribute("Id"))
        m_id = in->getInt("Id");
    if (in->existsAttribute("Position"))
        setPosition(in->getVector3d("Position"));
    if (in->existsAttribute("Rotation")) {
        // Two forms are accepted: Euler angles in degrees stored as a vector3d, or the quaternion
        // that serializeAttributes writes.
        const char16_t* type = in->getAttributeTypeString("Rotation");
        static const char16_t VECTOR3D[] = u"vector3d";
        // The length is tested first, so compare never reads past a shorter type name.
        if (type && std::char_traits<char16_t>::length(type) == 8 &&
            std::char_traits<char16_t>::compare(type, VECTOR3D, 8) == 0) {
            const core::vector3d<float> degrees = in->getVector3d("Rotation");
            // Degrees become radians here; 90 turns into about 1.5708.
            setRotation(core::quaternion(degrees.X * DEGREES_TO_RADIANS,
                                         degrees.Y * DEGREES_TO_RADIANS,
                                         degrees.Z * DEGREES_TO_RADIANS));
        } else {
            setRotation(in->getQuaternion("Rotation"));
        }
    }
    if (in->existsAttribute("Scale"))
        setScale(in->getVector3d("Scale"));
    if (in->existsAttribute("Visible"))
        setVisible(in->getBool("Visible"));
    // Needs no existence test, because the old mode stays when no valid value is read.
    readCulling(*in, "AutomaticCulling", m_automaticCulling);
    if (in->existsAttribute("IsDebugObject"))
        setIsDebugObject(in->getBool("IsDebugObject"));
    if (isExtended(options)) {
        if (in->existsAttribute("Camera Offset"))
            setCameraOffset(in->getFloat("Camera Offset"));
        if (in->existsAttribute("Rendering Layer"))
            setRenderingLayer(in->getInt("Rendering Layer"));
    }
    // Brings only this node's absolute matrix up to date; the EF_ABSOLUTE_CHANGED bit it sets
    // tells the children to follow at their next update.
    updateAbsolutePosition(false);
}

}  // namespace scene
}  // namespace talvek
