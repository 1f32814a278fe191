// The generic track types, by what they animate and how the keys are stored (E: float, char for
// signed 8-bit, short for signed 16-bit; the light colour stores unsigned char), and the names of
// their older per-animation wrappers. CColladaDatabase chooses among them for an animation.
#pragma once

#include <array>

#include "talvek/collada/animation_track/CApplyValueEx.h"
#include "talvek/collada/animation_track/CLightColorMixin.h"
#include "talvek/collada/animation_track/CMixin.h"
#include "talvek/collada/animation_track/CVirtual.h"
#include "talvek/collada/animation_track/CVirtualEx.h"
#include "talvek/collada/animation_track/SceneNodeMixins.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace collada {
namespace animation_track {

// E is only the stored key type. The value passed on is a float vector for each E, so blending and
// the node's setter are the same for float, char and short keys.
template <class E>
using CSceneNodePositionEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionMixin<E>>>;
// The index in the mixin selects the component read from the keys. The setter still receives a
// whole vector, with Y and Z at their defaults, so applying this track writes all three components
// of the node's position.
template <class E>
using CSceneNodePositionXEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionComponentMixin<0, E>>>;
// Component 1 is animated; X and Z come from the defaults.
template <class E>
using CSceneNodePositionYEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionComponentMixin<1, E>>>;
template <class E>
using CSceneNodePositionZEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodePositionComponentMixin<2, E>>>;
// Keys are read and blended as for the position; the mixin differs only in its setter, which
// writes the node's scale.
template <class E>
using CSceneNodeScaleEx = CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleMixin<E>>>;
// As with the single position components, the other two scale components are written too, from the
// defaults.
template <class E>
using CSceneNodeScaleXEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleComponentMixin<0, E>>>;
template <class E>
using CSceneNodeScaleYEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleComponentMixin<1, E>>>;
template <class E>
using CSceneNodeScaleZEx =
    CVirtualEx<CApplyValueEx<core::vector3d<float>, CSceneNodeScaleComponentMixin<2, E>>>;
// The blender takes the quaternion as one element, not as four separate floats, unlike the vector
// tracks, which blend three floats.
template <class E>
using CSceneNodeQuaternionEx =
    CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionMixin<E>>>;
// The keys give an angle, and the axis comes from the animation's default value. The result is a
// full quaternion that shares the blender and setter of the track above, so both produce the same
// kind of value.
template <class E>
using CSceneNodeQuaternionAngleEx =
    CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionAngleMixin<E>>>;
// The value is three bytes whatever E is, so a caller's value block takes 3 bytes per entry.
template <class E>
using CLightColorEx = CVirtualEx<CApplyValueEx<std::array<unsigned char, 3>, CLightColorMixin<E>>>;

// N = 1 to 4 floats.
template <int N>
using CMaterialFloatEx = CVirtualEx<CApplyValueEx<
    std::array<float, N>, CMixin<float, N,
                                 SMaterialSetParam<SAnimationTypes<
                                     std::array<float, N>, typename SMaterialFloatHanded<N>::Type>>,
                                 -1>>>;
// N = 3 or 4 bytes; Component 0 to 3 (N = 4) animates that byte alone.
template <int N, int Component = -1>
using CMaterialColorEx = CVirtualEx<CApplyValueEx<
    std::array<unsigned char, N>,
    CMixin<unsigned char, N,
           SMaterialSetParam<SAnimationTypes<std::array<unsigned char, N>, video::SColor>>,
           Component>>>;

// Each wrapper is built on the Ex alias of the same name and passes E through, so both read the
// keys as the same stored type.
template <class E> using CSceneNodePosition = CVirtual<CSceneNodePositionEx<E>>;
template <class E> using CSceneNodePositionX = CVirtual<CSceneNodePositionXEx<E>>;
template <class E> using CSceneNodePositionY = CVirtual<CSceneNodePositionYEx<E>>;
template <class E> using CSceneNodePositionZ = CVirtual<CSceneNodePositionZEx<E>>;
template <class E> using CSceneNodeQuaternion = CVirtual<CSceneNodeQuaternionEx<E>>;
template <class E> using CSceneNodeQuaternionAngle = CVirtual<CSceneNodeQuaternionAngleEx<E>>;
template <class E> using CSceneNodeScale = CVirtual<CSceneNodeScaleEx<E>>;
template <class E> using CSceneNodeScaleX = CVirtual<CSceneNodeScaleXEx<E>>;
template <class E> using CSceneNodeScaleY = CVirtual<CSceneNodeScaleYEx<E>>;
template <class E> using CSceneNodeScaleZ = CVirtual<CSceneNodeScaleZEx<E>>;
template <class E> using CLightColor = CVirtual<CLightColorEx<E>>;

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
