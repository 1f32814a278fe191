/*
 * Builds animators from a type or a name, each with fixed starting settings, and attaches the
 * result to the target node when there is one. The name overload looks its string up in the name
 * table and passes the type it finds to the enum overload, whose switch does all the construction.
 * The same table answers the enumeration queries, so its order and the enum's must agree. The
 * cursor control held since construction is handed to the camera animators, the manager to the
 * deletion and collision ones.
 */
#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"

#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/quaternion.h"
#include "talvek/gui/ICursorControl.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"
#include "talvek/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "talvek/scene/CSceneNodeAnimatorDelete.h"
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"
#include "talvek/scene/CSceneNodeAnimatorFlyStraight.h"
#include "talvek/scene/CSceneNodeAnimatorFollowSpline.h"
#include "talvek/scene/CSceneNodeAnimatorRotation.h"
#include "talvek/scene/CSceneNodeAnimatorTexture.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

// An entry's position is its type: getTypeFromName casts the matching index straight to the enum,
// and the name queries index with the enum value. A new name goes before the closing null, at the
// slot equal to its enum value, and ESNAT_COUNT must match the number of names, or the scan misses
// entries or hands the null to strcmp.
const char* const SceneNodeAnimatorTypeNames[] = {
    "flyCircle", "flyStraight",       "followSpline", "rotation",   "texture",
    "deletion",  "collisionResponse", "cameraFPS",    "cameraMaya", nullptr};

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(
    CSceneManager* manager, gui::ICursorControl* cursorControl)
    : m_manager(manager), m_cursorControl(cursorControl)
{
    // Paired with the drop in the destructor, so the pointer stays valid for every camera animator
    // made later.
    if (m_cursorControl)
        m_cursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory()
{
    if (m_cursorControl)
        m_cursorControl->drop();
}

ISceneNodeAnimator*
CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                          ISceneNode* target)
{
    const unsigned now = os::Timer::getTime();
    ISceneNodeAnimator* animator = nullptr;
    switch (type) {
    case ESNAT_FLY_CIRCLE:
        animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorFlyCircle(
            now, core::vector3d<float>(0, 0, 0), 10.0f, 0.001f, core::vector3d<float>(0, 1, 0));
        break;
    case ESNAT_FLY_STRAIGHT:
        animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorFlyStraight(
            core::vector3d<float>(0, 0, 0), core::vector3d<float>(100, 100, 100), 10000, true, now);
        break;
    case ESNAT_FOLLOW_SPLINE: {
        // The case has its own braces because a switch may not jump past the construction of this
        // local into a later case.
        CSceneNodeAnimatorFollowSpline::Points points;
        points.push_back(core::vector3d<float>(0, 0, 0));
        points.push_back(core::vector3d<float>(10, 5, 10));
        animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorFollowSpline(0, points, 1.0f, 0.5f);
        break;
    }
    case ESNAT_ROTATION:
        animator = new (memory::EMH_DEFAULT)
            CSceneNodeAnimatorRotation(now, core::quaternion(0.3f, 0.0f, 0.0f));
        break;
    case ESNAT_TEXTURE:
        animator = new (memory::EMH_DEFAULT)
            CSceneNodeAnimatorTexture(CSceneNodeAnimatorTexture::Textures(), 250, true, now);
        break;
    case ESNAT_DELETION:
        // The deadline is absolute: created at time 12000, the animator is given 17000.
        animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorDelete(m_manager, now + 5000);
        break;
    case ESNAT_COLLISION_RESPONSE:
        animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorCollisionResponse(
            m_manager, nullptr, target, core::vector3d<float>(30, 60, 30),
            core::vector3d<float>(0, -100, 0), core::vector3d<float>(0, 0, 0), 0.0005f);
        break;
    case ESNAT_CAMERA_FPS:
        animator = new (memory::EMH_DEFAULT)
            CSceneNodeAnimatorCameraFPS(m_cursorControl, 100, 500, 0, nullptr, 0, false);
        break;
    case ESNAT_CAMERA_MAYA:
        animator = new (memory::EMH_DEFAULT)
            CSceneNodeAnimatorCameraMaya(m_cursorControl, -1500, 200, 1500);
        break;
    default:
        // A null or unknown name arrives here as ESNAT_UNKNOWN, so it yields null and leaves the
        // target untouched.
        return nullptr;
    }
    if (animator && target)
        target->addAnimator(animator);
    // The creator's reference is not dropped after addAnimator, so the caller has to drop it even
    // when a target was given.
    return animator;
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const char* typeName,
                                                                              ISceneNode* target)
{
    return createSceneNodeAnimator(getTypeFromName(typeName), target);
}

unsigned CDefaultSceneNodeAnimatorFactory::getCreatableSceneNodeAnimatorTypeCount() const
{
    return ESNAT_COUNT;
}

E_SCENE_NODE_ANIMATOR_TYPE
CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorType(unsigned index) const
{
    return index < ESNAT_COUNT ? static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(index) : ESNAT_UNKNOWN;
}

const char*
CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(unsigned index) const
{
    return index < ESNAT_COUNT ? SceneNodeAnimatorTypeNames[index] : nullptr;
}

const char* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(
    E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    // Negative values stop here; values from ESNAT_COUNT upwards are turned away by the index
    // overload.
    return type >= 0 ? getCreateableSceneNodeAnimatorTypeName(static_cast<unsigned>(type))
                     : nullptr;
}

E_SCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getTypeFromName(const char* name)
{
    if (name) {
        for (unsigned i = 0; i < ESNAT_COUNT; ++i) {
            // For "rotation" the match comes at i = 3, and 3 becomes the returned type.
            if (std::strcmp(SceneNodeAnimatorTypeNames[i], name) == 0)
                return static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(i);
        }
    }
    return ESNAT_UNKNOWN;
}

}  // namespace scene
}  // namespace talvek
