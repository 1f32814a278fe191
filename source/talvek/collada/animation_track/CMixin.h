// The mixin of the material-parameter tracks (see CApplyValueEx): CMixin<E, N, Setter, Component>
// over N floats (E = float) or N colour bytes (E = unsigned char), all from the keys
// (Component -1) or, for a four-byte colour, component 0 to 3 from the keys and the other bytes
// from the animation's default colour.
//
// The setter SMaterialSetParam<SAnimationTypes<Stored, Handed>> writes element 0 of the material
// parameter whose id the CMaterialApplicatorInfo carries, converting the stored value to the one
// handed to the material: a float, a core::vector2d/3d/4d<float> for 2 to 4 floats (one value,
// so that an array parameter is never read past the value), or a video::SColor of the bytes in
// memory order (255 as the fourth byte of a three-byte colour). The target is a video::CMaterial;
// a parameter it cannot take leaves it unchanged, and a null info writes nothing (there is no id
// to write). Materials are not read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/animation_track/CBlender.h"
#include "talvek/collada/animation_track/CInterpreter.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/core/vector4d.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace collada {

namespace detail {
// Floats reach the material in the layout they are stored in.
template <std::size_t N, class Handed> void toHanded(const std::array<float, N>& value, Handed& out)
{
    static_assert(sizeof(Handed) == sizeof(value), "the handed value is the N floats");
    std::memcpy(static_cast<void*>(&out), value.data(), sizeof(out));
}
template <std::size_t N>
void toHanded(const std::array<unsigned char, N>& value, video::SColor& out)
{
    static_assert(N == 3 || N == 4, "colours have three or four bytes");
    unsigned char bytes[4] = {value[0], value[1], value[2], 255};
    if constexpr (N == 4)
        bytes[3] = value[3];
    std::memcpy(static_cast<void*>(&out), bytes, sizeof(out));
}
}  // namespace detail

namespace animation_track {

template <class Stored, class Handed> struct SAnimationTypes {
};

// The value handed to a material for N floats: one value of element 0.
template <int N> struct SMaterialFloatHanded;
template <> struct SMaterialFloatHanded<1> {
    using Type = float;
};
template <> struct SMaterialFloatHanded<2> {
    using Type = core::vector2d<float>;
};
template <> struct SMaterialFloatHanded<3> {
    using Type = core::vector3d<float>;
};
template <> struct SMaterialFloatHanded<4> {
    using Type = core::vector4d<float>;
};

template <class Types> struct SMaterialSetParam;

template <class Stored, class Handed> struct SMaterialSetParam<SAnimationTypes<Stored, Handed>> {
    static void applyValueEx(const Stored& value, void* target, CApplicatorInfo* info)
    {
        if (!info)
            return;
        Handed handed;
        detail::toHanded(value, handed);
        static_cast<video::CMaterial*>(target)->setParameterCvt(
            static_cast<CMaterialApplicatorInfo*>(info)->ParameterId, 0u, handed);
    }
    static void retrieveValueEx(void*, void*) {}
};

template <class E, int N, class SetterType, int Component> struct CMixin {
    static_assert(Component == -1 || (std::is_same<E, unsigned char>::value && N == 4 &&
                                      Component >= 0 && Component < 4),
                  "one animated component only of a four-byte colour");
    using Value = std::array<E, N>;
    using Policy =
        std::conditional_t<(Component < 0), SUseDefaultLerp<E>, SUseDefaultValues<Component, E>>;
    using Interpreter = CInterpreter<Value, E, N, Policy>;
    using Blender = CBlender<Value, N, E>;
    using Setter = SetterType;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
