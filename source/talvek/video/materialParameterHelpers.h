// Copying and comparing one parameter value between two parameter owners (materials, material
// renderers), and carrying every bound value of one material into another, as batch bakers do to
// fill a batch material from a source material and to tell whether two materials may share a
// batch. Owner is any class built on detail::IMaterialParameters (see there). Renderer thread
// only.
#pragma once

#include <cstring>
#include <type_traits>

#include "talvek/video/detail/IMaterialParameters.h"

namespace talvek {
namespace video {
class CMaterial;
}

namespace core {

namespace detail {

// The value types without typed access of their own (ubyte, float2x2, float3x3, TextureBias) are
// read from the block and written component by component, as E.
template <class E> struct SComponentTag {
    using Type = E;
};
template <class T> struct SIsComponentTag : std::false_type {
};
template <class E> struct SIsComponentTag<SComponentTag<E>> : std::true_type {
};

// Calls f with STypeTag<T> of the kind T through which the owners' typed access reads and writes
// one value of the value type, or with SComponentTag<E> for the others.
template <class F> void withParameterKind(unsigned valueType, F&& f)
{
    using video::detail::STypeTag;
    switch (valueType) {
    case video::ESPVT_FLOAT4X4:
        f(STypeTag<CMatrix4<float>>());
        return;
    case video::ESPVT_LIGHT:
        f(STypeTag<video::detail::LightPtr>());
        return;
    case video::ESPVT_UBYTE:
        f(SComponentTag<unsigned char>());
        return;
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3:
    case video::ESPVT_TEXTURE_BIAS:
        f(SComponentTag<float>());
        return;
    default:
        if (video::detail::isSamplerValueType(valueType)) {
            f(STypeTag<video::detail::TexturePtr>());
            return;
        }
        video::detail::withConvertibleSlotType(valueType, [&](auto tag) {
            f(tag);
            return true;
        });
        return;
    }
}

template <class E, class Owner>
E loadComponent(const Owner& owner, const video::SShaderParameterDef& def, unsigned element,
                unsigned component)
{
    const unsigned size =
        video::detail::SShaderParameterTypeInspection::ValueTypeSize[def.ValueType];
    E value;
    std::memcpy(&value,
                owner.getParameterBlock() + def.Index + element * size + component * sizeof(E),
                sizeof(E));
    return value;
}

// Whether a parameter of value type `valueType` takes kind T through the converting setters.
template <class T> bool takesKind(unsigned valueType)
{
    if constexpr (std::is_same<T, CMatrix4<float>>::value) {
        return valueType == video::ESPVT_FLOAT4X4;
    } else {
        return video::detail::acceptsKind<T>(valueType, true);
    }
}

// Equality of two values of one kind as batching needs it: float colours within 0.000001 per
// component, matrices equal when both carry the identity flag and otherwise element by element,
// textures and lights by identity, everything else exactly.
template <class T> bool sameValue(const T& a, const T& b)
{
    return a == b;
}
inline bool sameValue(const video::SColorf& a, const video::SColorf& b)
{
    return a.equals(b);
}
inline bool sameValue(const CMatrix4<float>& a, const CMatrix4<float>& b)
{
    return (a.getIdentityFlag() && b.getIdentityFlag()) || a == b;
}

}  // namespace detail

// Copies the first n values of the source's parameter into the destination's, n the smaller of
// the two array sizes: each is read with the source's value type and written as the converting
// setters write it (int and float into each other, float4, colorf and color into one another, a
// texture into any sampler type). Values of a type without typed access (ubyte, float2x2,
// float3x3, TextureBias) are copied component by component into a parameter of the same type
// only. False, copying nothing, when either id names no parameter or the destination's value
// type takes nothing of the source's.
template <class Destination, class Source>
bool copyParameter(Destination& destination, unsigned short destinationId, const Source& source,
                   unsigned short sourceId)
{
    const video::SShaderParameterDef* to = destination.getParameterDef(destinationId);
    const video::SShaderParameterDef* from = source.getParameterDef(sourceId);
    if (!to || !from || to->ValueType >= video::ESPVT_COUNT ||
        from->ValueType >= video::ESPVT_COUNT) {
        return false;
    }
    const unsigned count = to->ArraySize < from->ArraySize ? to->ArraySize : from->ArraySize;
    const unsigned components =
        video::detail::SShaderParameterTypeInspection::ValueTypeArraySize[from->ValueType];
    bool copied = false;
    detail::withParameterKind(from->ValueType, [&](auto tag) {
        using Tag = decltype(tag);
        using T = typename Tag::Type;
        if constexpr (detail::SIsComponentTag<Tag>::value) {
            if (to->ValueType != from->ValueType) {
                return;
            }
            copied = true;
            for (unsigned i = 0; i < count; ++i) {
                for (unsigned c = 0; c < components; ++c) {
                    destination.setParameterElement(destinationId, i, static_cast<unsigned char>(c),
                                                    detail::loadComponent<T>(source, *from, i, c));
                }
            }
        } else {
            if (!detail::takesKind<T>(to->ValueType)) {
                return;
            }
            copied = true;
            for (unsigned i = 0; i < count; ++i) {
                T value{};
                source.getParameter(sourceId, i, value);
                destination.setParameterCvt(destinationId, i, value);
            }
        }
    });
    return copied;
}

// True when both parameters exist with the same value type and array size and every pair of
// values is equal (at once for an array size of 0): float colours within 0.000001 per component,
// matrices when both are flagged identity or all 16 elements are, textures and lights when they
// are the same object, every other type exactly.
template <class First, class Second>
bool compareParameter(const First& first, unsigned short firstId, const Second& second,
                      unsigned short secondId)
{
    const video::SShaderParameterDef* a = first.getParameterDef(firstId);
    const video::SShaderParameterDef* b = second.getParameterDef(secondId);
    if (!a || !b || a->ValueType != b->ValueType || a->ArraySize != b->ArraySize ||
        a->ValueType >= video::ESPVT_COUNT) {
        return false;
    }
    const unsigned components =
        video::detail::SShaderParameterTypeInspection::ValueTypeArraySize[a->ValueType];
    bool equal = true;
    detail::withParameterKind(a->ValueType, [&](auto tag) {
        using Tag = decltype(tag);
        using T = typename Tag::Type;
        for (unsigned i = 0; i < a->ArraySize && equal; ++i) {
            if constexpr (detail::SIsComponentTag<Tag>::value) {
                for (unsigned c = 0; c < components && equal; ++c) {
                    equal = detail::loadComponent<T>(first, *a, i, c) ==
                            detail::loadComponent<T>(second, *b, i, c);
                }
            } else {
                T x{};
                T y{};
                first.getParameter(firstId, i, x);
                second.getParameter(secondId, i, y);
                equal = detail::sameValue(x, y);
            }
        }
    });
    return equal;
}

// Carries the source material's values into the target: for every parameter of both shader
// stages of the first pass of the target's technique that the pass binds to a material parameter
// (not to a global or nothing), when the source's first pass for its own technique binds its
// parameter of the same stage and position to a material parameter too, copyParameter copies
// it. Returns the number of parameters copied.
unsigned copyMaterialParameters(video::CMaterial& target, const video::CMaterial& source);
// The same with the source's first pass taken from the given technique of its renderer (a
// driver may draw a material at another technique than its own).
unsigned copyMaterialParameters(video::CMaterial& target, const video::CMaterial& source,
                                unsigned char sourceTechnique);

}  // namespace core
}  // namespace talvek
