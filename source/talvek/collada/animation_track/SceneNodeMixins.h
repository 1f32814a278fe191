// The mixins of the scene-node tracks (see CApplyValueEx): position, scale and rotation of a
// node, whole or (position, scale) one component, and the rotation as an angle about the axis of
// the animation's default value. E is the stored element type: float, char (signed 8-bit) or
// short (signed 16-bit), the integers dequantised. The target is a scene::ISceneNode, written
// through its virtual setter and read back through its getter; a component track hands the
// setter the whole vector, its other components at their defaults.
#pragma once

#include "talvek/collada/animation_track/CBlender.h"
#include "talvek/collada/animation_track/CInterpreter.h"
#include "talvek/collada/animation_track/TrackValues.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CApplicatorInfo;

// Writes a node's value through Set, reads it back through Get (sizeof(Value) bytes).
template <class Value, void (scene::ISceneNode::*Set)(const Value&),
          const Value& (scene::ISceneNode::*Get)() const>
struct SSceneNodeSetter {
    static void applyValueEx(const Value& value, void* target, CApplicatorInfo*)
    {
        (static_cast<scene::ISceneNode*>(target)->*Set)(value);
    }
    static void retrieveValueEx(void* target, void* out)
    {
        detail::storeValue(out, (static_cast<const scene::ISceneNode*>(target)->*Get)());
    }
};

using SSceneNodePositionSetter =
    SSceneNodeSetter<core::vector3d<float>, &scene::ISceneNode::setPosition,
                     &scene::ISceneNode::getPosition>;
using SSceneNodeScaleSetter = SSceneNodeSetter<core::vector3d<float>, &scene::ISceneNode::setScale,
                                               &scene::ISceneNode::getScale>;
using SSceneNodeRotationSetter = SSceneNodeSetter<core::quaternion, &scene::ISceneNode::setRotation,
                                                  &scene::ISceneNode::getRotation>;

template <class E> struct CSceneNodePositionMixin {
    using Interpreter = CInterpreter<core::vector3d<float>, E, 3, SUseDefaultLerp<E>>;
    using Blender = CBlender<core::vector3d<float>, 3, float>;
    using Setter = SSceneNodePositionSetter;
};

template <class E> struct CSceneNodeScaleMixin {
    using Interpreter = CInterpreter<core::vector3d<float>, E, 3, SUseDefaultLerp<E>>;
    using Blender = CBlender<core::vector3d<float>, 3, float>;
    using Setter = SSceneNodeScaleSetter;
};

// K: the animated component, 0 to 2.
template <int K, class E> struct CSceneNodePositionComponentMixin {
    using Interpreter = CInterpreter<core::vector3d<float>, E, 3, SUseDefaultValues<K, E>>;
    using Blender = CBlender<core::vector3d<float>, 3, float>;
    using Setter = SSceneNodePositionSetter;
};

template <int K, class E> struct CSceneNodeScaleComponentMixin {
    using Interpreter = CInterpreter<core::vector3d<float>, E, 3, SUseDefaultValues<K, E>>;
    using Blender = CBlender<core::vector3d<float>, 3, float>;
    using Setter = SSceneNodeScaleSetter;
};

template <class E> struct CSceneNodeQuaternionMixin {
    using Interpreter = CInterpreterQuaternion<E>;
    using Blender = CBlender<core::quaternion, 1, core::quaternion>;
    using Setter = SSceneNodeRotationSetter;
};

template <class E> struct CSceneNodeQuaternionAngleMixin {
    using Interpreter = CInterpreterQuaternionAngle<E>;
    using Blender = CBlender<core::quaternion, 1, core::quaternion>;
    using Setter = SSceneNodeRotationSetter;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
