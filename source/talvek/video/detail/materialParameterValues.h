// How the parameter value blocks of material renderers, materials and the global parameters
// store each kind of value, shared by IMaterialParameters:
// - slots are addressed as bytes, because a block packs its values with no alignment (a one-byte
//   ubyte shifts everything after it), and every value is copied in and out;
// - a slot type per value type (int ... SColorf, and ITexture* / CLight* for the reference
//   slots), with the store that reports whether the stored value changed;
// - the conversions between value kinds that converting access applies;
// - matrix slots: null for the identity, else an owned matrix from the engine allocator.
// Renderer thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/core/vector4d.h"
#include "talvek/video/CLight.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/SColor.h"
#include "talvek/video/detail/EShaderParameterTypeDetail.h"

namespace talvek {
namespace video {
namespace detail {

using TexturePtr = boost::intrusive_ptr<ITexture>;
using LightPtr = boost::intrusive_ptr<CLight>;

// A pointer kept in a slot of a value block.
template <class P> P* loadPointer(const unsigned char* slot)
{
    P* pointer;
    std::memcpy(&pointer, slot, sizeof(pointer));
    return pointer;
}

template <class P> void storePointer(unsigned char* slot, P* pointer)
{
    std::memcpy(slot, &pointer, sizeof(pointer));
}

// ---- Value kinds ---------------------------------------------------------------------------

template <class T> struct STypeTag {
    using Type = T;
};

// The kinds of value that typed access takes, each with its own value type; a texture fits any
// sampler slot.
template <class T> struct SIsValidSetMaterialParamaterOverload : std::false_type {
};

#define TALVEK_PARAMETER_KIND(T, valueType)                                                        \
    template <> struct SIsValidSetMaterialParamaterOverload<T> : std::true_type {                  \
        static constexpr E_SHADER_PARAMETER_VALUE_TYPE ValueType = valueType;                      \
    };
TALVEK_PARAMETER_KIND(int, ESPVT_INT)
TALVEK_PARAMETER_KIND(core::vector2d<int>, ESPVT_INT2)
TALVEK_PARAMETER_KIND(core::vector3d<int>, ESPVT_INT3)
TALVEK_PARAMETER_KIND(core::vector4d<int>, ESPVT_INT4)
TALVEK_PARAMETER_KIND(float, ESPVT_FLOAT)
TALVEK_PARAMETER_KIND(core::vector2d<float>, ESPVT_FLOAT2)
TALVEK_PARAMETER_KIND(core::vector3d<float>, ESPVT_FLOAT3)
TALVEK_PARAMETER_KIND(core::vector4d<float>, ESPVT_FLOAT4)
TALVEK_PARAMETER_KIND(TexturePtr, ESPVT_SAMPLER2D)
TALVEK_PARAMETER_KIND(SColor, ESPVT_COLOR)
TALVEK_PARAMETER_KIND(SColorf, ESPVT_COLORF)
TALVEK_PARAMETER_KIND(LightPtr, ESPVT_LIGHT)
#undef TALVEK_PARAMETER_KIND

// The component types that single-component writes take.
template <class E> struct SIsValidSetMaterialParameterElementOverload : std::false_type {
};
template <> struct SIsValidSetMaterialParameterElementOverload<unsigned char> : std::true_type {
    static constexpr E_SHADER_PARAMETER_VALUE_TYPE BaseType = ESPVT_UBYTE;
};
template <> struct SIsValidSetMaterialParameterElementOverload<int> : std::true_type {
    static constexpr E_SHADER_PARAMETER_VALUE_TYPE BaseType = ESPVT_INT;
};
template <> struct SIsValidSetMaterialParameterElementOverload<float> : std::true_type {
    static constexpr E_SHADER_PARAMETER_VALUE_TYPE BaseType = ESPVT_FLOAT;
};

inline bool isSamplerValueType(unsigned valueType)
{
    return valueType >= ESPVT_SAMPLER1D && valueType <= ESPVT_SAMPLER_RECT;
}

// Whether a parameter of value type `stored` takes kind T: its own value type only, or with
// conversion whatever the conversion table lets into `stored`. Textures fit every sampler type
// either way, lights only light.
template <class T> bool acceptsKind(unsigned stored, bool converting)
{
    if constexpr (std::is_same<T, TexturePtr>::value) {
        return isSamplerValueType(stored);
    } else {
        constexpr unsigned own = SIsValidSetMaterialParamaterOverload<T>::ValueType;
        if (!converting || stored >= ESPVT_COUNT) {
            return stored == own;
        }
        return (SShaderParameterTypeInspection::Convertions[stored] >> own & 1u) != 0;
    }
}

// Calls f(STypeTag<S>()) with the slot type S of a value type that a value kind converts into:
// the plain numeric, vector and colour types. Others give false.
template <class F> bool withConvertibleSlotType(unsigned valueType, F&& f)
{
    switch (valueType) {
    case ESPVT_INT:
        return f(STypeTag<int>());
    case ESPVT_INT2:
        return f(STypeTag<core::vector2d<int>>());
    case ESPVT_INT3:
        return f(STypeTag<core::vector3d<int>>());
    case ESPVT_INT4:
        return f(STypeTag<core::vector4d<int>>());
    case ESPVT_FLOAT:
        return f(STypeTag<float>());
    case ESPVT_FLOAT2:
        return f(STypeTag<core::vector2d<float>>());
    case ESPVT_FLOAT3:
        return f(STypeTag<core::vector3d<float>>());
    case ESPVT_FLOAT4:
        return f(STypeTag<core::vector4d<float>>());
    case ESPVT_COLOR:
        return f(STypeTag<SColor>());
    case ESPVT_COLORF:
        return f(STypeTag<SColorf>());
    default:
        return false;
    }
}

// ---- Conversions ---------------------------------------------------------------------------

// 1/255 as the single-precision constant 0x3B808081 by which colour bytes become floats.
inline float colorByteScale()
{
    const std::uint32_t bits = 0x3B808081u;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return scale;
}

// Toward zero, saturating at the 32-bit limits; NaN gives 0.
inline int floatToInt(float value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return 2147483647;
    }
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

inline SColorf colorToColorf(const SColor& c)
{
    const float scale = colorByteScale();
    return SColorf(static_cast<float>(c.getRed()) * scale, static_cast<float>(c.getGreen()) * scale,
                   static_cast<float>(c.getBlue()) * scale,
                   static_cast<float>(c.getAlpha()) * scale);
}

// Whether converting access turns a value of kind From into one of type To.
template <class To, class From> struct SConvertible : std::is_same<To, From> {
};
template <> struct SConvertible<float, int> : std::true_type {
};
template <> struct SConvertible<int, float> : std::true_type {
};
template <> struct SConvertible<SColorf, core::vector4d<float>> : std::true_type {
};
template <> struct SConvertible<core::vector4d<float>, SColorf> : std::true_type {
};
template <> struct SConvertible<SColor, core::vector4d<float>> : std::true_type {
};
template <> struct SConvertible<SColor, SColorf> : std::true_type {
};
template <> struct SConvertible<core::vector4d<float>, SColor> : std::true_type {
};
template <> struct SConvertible<SColorf, SColor> : std::true_type {
};

// The value converted: int to the nearest float, float to int toward zero with saturation,
// float4 and colorf component by component, either into a colour byte by byte (the low 8 bits of
// 255 x c toward zero, 0 for negatives), a colour into either by bytes x 0x3B808081.
template <class To, class From> To convertValue(const From& value)
{
    static_assert(SConvertible<To, From>::value, "no conversion between these value kinds");
    if constexpr (std::is_same<To, From>::value) {
        return value;
    } else if constexpr (std::is_same<To, float>::value) {
        return static_cast<float>(value);
    } else if constexpr (std::is_same<To, int>::value) {
        return floatToInt(value);
    } else if constexpr (std::is_same<From, core::vector4d<float>>::value) {
        const SColorf colorf(value.X, value.Y, value.Z, value.W);
        if constexpr (std::is_same<To, SColor>::value) {
            return colorf.toSColor();
        } else {
            return colorf;
        }
    } else if constexpr (std::is_same<From, SColorf>::value) {
        if constexpr (std::is_same<To, SColor>::value) {
            return value.toSColor();
        } else {
            return core::vector4d<float>(value.r, value.g, value.b, value.a);
        }
    } else {
        const SColorf colorf = colorToColorf(value);
        if constexpr (std::is_same<To, SColorf>::value) {
            return colorf;
        } else {
            return core::vector4d<float>(colorf.r, colorf.g, colorf.b, colorf.a);
        }
    }
}

// ---- Slots ---------------------------------------------------------------------------------

// Component-wise floating-point equality of float-based values (a NaN never equals).
inline bool sameFloats(const float* a, const float* b, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// Reads and writes values of slot type S; store returns whether the stored value changed, as
// change detection compares it: integers and colours by their bytes, floats component by
// component, float colours within 0.000001, references by identity. A reference store moves the
// slot's reference from the old object to the new one.
template <class S> struct SSlot {
    static_assert(std::is_trivially_copyable<S>::value, "plain values only");

    static void load(const unsigned char* slot, S& out) { std::memcpy(&out, slot, sizeof(S)); }

    static bool store(unsigned char* slot, const S& value)
    {
        S old;
        load(slot, old);
        std::memcpy(slot, &value, sizeof(S));
        return changed(old, value);
    }

private:
    static bool changed(const S& old, const S& value)
    {
        if constexpr (std::is_same<S, SColorf>::value) {
            return !old.equals(value);
        } else if constexpr (std::is_same<S, float>::value) {
            return !(old == value);
        } else if constexpr (std::is_same<S, core::vector2d<float>>::value ||
                             std::is_same<S, core::vector3d<float>>::value ||
                             std::is_same<S, core::vector4d<float>>::value) {
            float a[sizeof(S) / sizeof(float)];
            float b[sizeof(S) / sizeof(float)];
            std::memcpy(a, &old, sizeof(S));
            std::memcpy(b, &value, sizeof(S));
            return !sameFloats(a, b, sizeof(S) / sizeof(float));
        } else {
            return std::memcmp(&old, &value, sizeof(S)) != 0;
        }
    }
};

template <class Object> struct SReferenceSlot {
    using Pointer = boost::intrusive_ptr<Object>;

    static void load(const unsigned char* slot, Pointer& out) { out = loadPointer<Object>(slot); }

    static bool store(unsigned char* slot, const Pointer& value)
    {
        Object* old = loadPointer<Object>(slot);
        Object* object = value.get();
        if (old == object) {
            return false;
        }
        if (object) {
            object->grab();
        }
        storePointer(slot, object);
        if (old) {
            old->drop();
        }
        return true;
    }

    // Empties the slot and then drops what it held.
    static void release(unsigned char* slot)
    {
        Object* old = loadPointer<Object>(slot);
        storePointer<Object>(slot, nullptr);
        if (old) {
            old->drop();
        }
    }

    // One more reference on what the slot holds (after its bytes were copied).
    static void grab(const unsigned char* slot)
    {
        if (Object* object = loadPointer<Object>(slot)) {
            object->grab();
        }
    }
};

template <> struct SSlot<TexturePtr> : SReferenceSlot<ITexture> {
};
template <> struct SSlot<LightPtr> : SReferenceSlot<CLight> {
};

static_assert(sizeof(core::vector2d<int>) == 8 && sizeof(core::vector3d<int>) == 12 &&
                  sizeof(core::vector4d<int>) == 16 && sizeof(core::vector2d<float>) == 8 &&
                  sizeof(core::vector3d<float>) == 12 && sizeof(core::vector4d<float>) == 16,
              "vectors are packed components, the sizes of their value types");

// ---- Matrix slots --------------------------------------------------------------------------

using Matrix = core::CMatrix4<float>;

// Stores a matrix into a matrix slot: one whose identity flag is set empties the slot (freeing
// the held matrix); any other overwrites the held matrix or is copied into a new one from the
// engine allocator. False, with the slot unchanged, when that allocation fails.
bool setMatrixParameter(unsigned char* slot, const Matrix& matrix);
// The held matrix, or the identity for an empty slot.
void getMatrixParameter(const unsigned char* slot, Matrix& out);
// The held matrix for writing; an empty slot first receives a copy of the identity. Null when
// that allocation fails.
Matrix* getWritableMatrixParameter(unsigned char* slot);
// Frees the held matrix and empties the slot.
void releaseMatrixParameter(unsigned char* slot);
// After the slot's bytes were copied from another block: gives the slot a copy of its own of the
// matrix it shares. When that allocation fails the slot is emptied (the identity) and false
// returned.
bool copyMatrixParameter(unsigned char* slot);

}  // namespace detail
}  // namespace video
}  // namespace talvek
