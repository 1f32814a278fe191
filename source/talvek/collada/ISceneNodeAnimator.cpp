/*
 * Ties animation tracks to the objects they write and moves the timeline that drives them. Binding
 * walks the tracks through the index operations, looks each target name up below the bound node
 * and stores the result with setTarget, where null means unbound. Time updates go to the timeline
 * first and then to the events manager, which gets the times before and after. The bound node has
 * to be set before forceBind, and the events manager works with the callback stored here.
 */
#include "talvek/collada/ISceneNodeAnimator.h"

#include <cstring>

#include <boost/intrusive_ptr.hpp>

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/CEventsManager.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/detail/IColladaSceneNodeAnimatorChannelType.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/ITimelineController.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"

namespace talvek {
namespace collada {

namespace {

using detail::IColladaSceneNodeAnimatorChannelType;

// Indexed by the enum's values, so 1 gives "Step"; the closing null lets a caller walk the list
// without a count.
const char* const INTERPOLATION_MODE_NAMES[] = {"Default", "Step", "Linear", nullptr};

bool sameName(const char* a, const char* b)
{
    // Null equals nothing, not even another null, so a track without a name is never matched.
    return a && b && std::strcmp(a, b) == 0;
}

std::uint32_t typeOf(const SChannel* channel)
{
    // Past the compatibility table and the binding rows: binds nothing, matches nothing.
    return channel ? channel->ChannelType : ~0u;
}

unsigned char morphTargetOf(const SChannel& channel)
{
    // The low byte alone is the target index: a Parameter of 0x0103 gives 3.
    return static_cast<unsigned char>(channel.Parameter & 0xFF);
}

// The channel types that animate a scene node.
bool isSceneNodeType(std::uint32_t type)
{
    // These tests lean on the order of the enumerators in SChannel: a type inserted inside a range
    // joins it and is bound as a scene node.
    return (type >= SChannel::ET_POSITION && type <= SChannel::ET_ROTATION) ||
           (type >= SChannel::ET_ROTATION_ANGLE && type <= SChannel::ET_SCALE_Z) ||
           type == SChannel::ET_VISIBILITY;
}

bool isMaterialParameterType(std::uint32_t type)
{
    return type >= SChannel::ET_MATERIAL_PARAMETER && type <= SChannel::ET_TEXTURE_SCALE_V;
}

}  // namespace

const char* const* getStringsInternal(E_INTERPOLATION_MODE*)
{
    return INTERPOLATION_MODE_NAMES;
}

ISceneNodeAnimator::~ISceneNodeAnimator()
{
    if (m_eventsManager)
        m_eventsManager->drop();
}

void ISceneNodeAnimator::updateTime(unsigned timeMs)
{
    scene::ITimelineController* timeline = getTimelineCtrl();
    if (!timeline)
        return;
    // Read before the update, which moves it on; the events manager needs both ends of the step.
    const int previous = timeline->CurrentTime;
    timeline->update(static_cast<int>(timeMs));
    if (m_eventsManager)
        m_eventsManager->onUpdate(previous, timeline->CurrentTime, timeline->RangeStart,
                                  timeline->RangeEnd);
}

void ISceneNodeAnimator::onBind(scene::ISceneNode* node)
{
    if (node == m_bindedNode)
        return;
    m_bindedNode = node;
    if (getTargetCount() != 0)
        forceBind();
}

void ISceneNodeAnimator::onUnbind(scene::ISceneNode* node)
{
    if (node)
        forceUnbind(node->getUID());
}

int ISceneNodeAnimator::findCompatibleTarget(const SChannel& channel) const
{
    const char* name = channel.Target.c_str();
    const int count = getTargetCount();
    // With two morph tracks on one mesh, for targets 2 and 5, a channel for target 5 passes over
    // the first and returns the second.
    for (int j = 0; j < count; ++j) {
        const SChannel* held = getAnimationTrack(j);
        if (!sameName(getBindURI(j), name) ||
            !IColladaSceneNodeAnimatorChannelType::isCompatible(typeOf(held), channel.ChannelType))
            continue;
        // Morph weights of one mesh differ by their target.
        if (channel.ChannelType != SChannel::ET_MORPH_WEIGHT ||
            morphTargetOf(*held) == morphTargetOf(channel))
            return j;
    }
    return -1;
}

bool ISceneNodeAnimator::hasCompatibleTarget(const SChannel& channel) const
{
    return findCompatibleTarget(channel) >= 0;
}

bool ISceneNodeAnimator::setCompatibleTarget(const SChannel& channel, void* target)
{
    const int j = findCompatibleTarget(channel);
    if (j < 0)
        return false;
    setTarget(j, target, nullptr);
    return true;
}

void ISceneNodeAnimator::setTarget(const char* name, void* target)
{
    const int count = getTargetCount();
    for (int j = 0; j < count; ++j) {
        if (sameName(getBindURI(j), name)) {
            setTarget(j, target, nullptr);
            return;
        }
    }
}

void ISceneNodeAnimator::forceBind()
{
    const int count = getTargetCount();
    if (!m_bindedNode || count < 1)
        return;
    // Every row but the scene nodes' looks up the registries of a Collada root.
    CRootSceneNode* root = m_bindedNode->getType() == ESNT_COLLADA_ROOT
                               ? static_cast<CRootSceneNode*>(m_bindedNode)
                               : nullptr;
    for (int j = 0; j < count; ++j) {
        const char* name = getBindURI(j);
        const SChannel* channel = getAnimationTrack(j);
        const std::uint32_t type = typeOf(channel);
        // Tested before the root check, since scene nodes can be looked up below a node of any
        // type.
        if (isSceneNodeType(type)) {
            scene::ISceneNode* node = name ? m_bindedNode->getSceneNodeFromUID(name) : nullptr;
            // A failed lookup stores null too, so no target of an earlier binding stays behind.
            setTarget(j, node, nullptr);
            if (node)
                node->addBindedAnimator(this);
        } else if (!root) {
            setTarget(j, nullptr, nullptr);
        } else if (type == SChannel::ET_MORPH_WEIGHT) {
            CMorphingMesh* mesh = root->getMorphingMesh(name);
            setTarget(j, mesh ? mesh->getTargetWeight(morphTargetOf(*channel)) : nullptr, nullptr);
        } else if (type == SChannel::ET_IMAGE_FILE_LIST) {
            setTarget(j, root, nullptr);
        } else if (type == SChannel::ET_LIGHT_COLOR) {
            CLightSceneNode* light = root->getLight(name);
            setTarget(j, light ? light->getLightData().get() : nullptr, nullptr);
        } else if (type == SChannel::ET_MATERIAL) {
            // This reference ends with the block and the track gets a bare pointer, so the
            // material must be kept alive elsewhere while bound.
            const boost::intrusive_ptr<video::CMaterial> material =
                root->getMaterial(name, nullptr);
            setTarget(j, material.get(), nullptr);
        } else if (isMaterialParameterType(type)) {
            const boost::intrusive_ptr<video::CMaterial> material =
                root->getMaterial(name, nullptr);
            if (!material) {
                setTarget(j, nullptr, nullptr);
                continue;
            }
            const char* parameter = channel->getParameterName();
            const video::CMaterialRenderer* renderer = material->getMaterialRenderer().get();
            // The parameter name is resolved to an ID once, at binding; without a renderer the
            // info carries NO_PARAMETER. It lives on the stack, which is enough because the track
            // clones it.
            animation_track::CMaterialApplicatorInfo info(
                parameter, renderer ? renderer->getParameterID(parameter, 0)
                                    : animation_track::CMaterialApplicatorInfo::NO_PARAMETER);
            setTarget(j, material.get(), &info);
        } else if (const char* parameter =
                       CParticleSystemSceneNode::getChannelParameterName(type)) {
            CParticleSystemSceneNode* node = root->getParticleSystem(name);
            CParticleSystemSceneNode::ParticleSystem* system =
                node ? node->getParticleSystem() : nullptr;
            setTarget(j, system ? system->getParameter(parameter) : nullptr, nullptr);
        } else {
            setTarget(j, nullptr, nullptr);
        }
    }
}

void ISceneNodeAnimator::forceUnbindAll()
{
    // Leaving a node's list of bound animators drops that node's reference on this animator.
    grab();
    const int count = getTargetCount();
    for (int j = 0; j < count; ++j) {
        const char* name = getBindURI(j);
        // Nodes are found again by name through m_bindedNode, so that member may be cleared only
        // after the loop.
        if (scene::ISceneNode* node =
                m_bindedNode && name ? m_bindedNode->getSceneNodeFromUID(name) : nullptr)
            node->removeBindedAnimator(this);
        setTarget(j, nullptr, nullptr);
    }
    m_bindedNode = nullptr;
    // This may release the last reference, so nothing may touch the animator's members after it.
    drop();
}

void ISceneNodeAnimator::forceUnbind(const char* uid)
{
    const int count = getTargetCount();
    // No stop at the first match: position and rotation tracks of one node share its name.
    for (int j = 0; j < count; ++j)
        if (sameName(getBindURI(j), uid))
            setTarget(j, nullptr, nullptr);
}

void ISceneNodeAnimator::setEventsTrack(const SEventsTrack* track)
{
    if (m_eventsManager)
        m_eventsManager->drop();
    // Cleared before the early return, or the destructor would drop the old manager a second time.
    m_eventsManager = nullptr;
    if (!track)
        return;
    m_eventsManager =
        new (memory::EMH_DEFAULT) CEventsManager(*track, m_eventsCallback, m_eventsUserData, -1);
    m_updateWord = 1;
    // Without animation tracks or clips nothing else gives the timeline a range, and one of
    // [0, 0] would never pass a key: the events' own span plays instead.
    scene::ITimelineController* timeline = getTimelineCtrl();
    // With a last key at 2400 ms the range becomes [0, 2400]; a timeline with clips or an animator
    // with tracks keeps its own.
    if (getTargetCount() == 0 && timeline && timeline->getClipCount() == 0)
        timeline->setRange(0, m_eventsManager->getLastKeyTime(), true);
}

void ISceneNodeAnimator::setEventsCallback(EventCallback callback, void* user)
{
    // Stored even without a manager, so a callback set before the events track still reaches the
    // manager created later.
    m_eventsCallback = callback;
    m_eventsUserData = user;
    if (m_eventsManager)
        m_eventsManager->setCallback(callback, user);
}

}  // namespace collada
}  // namespace talvek
