// The parameter values of a material renderer (its defaults), a material (its own values) or the
// driver's global parameters, with typed access by 16-bit parameter id. The owner derives from
// IMaterialParameters<Owner, Base> (Base: the owner's header type) and gives the template:
//   const SShaderParameterDef* getParameterDef(unsigned short id) const  (null: no parameter)
//   unsigned char* getParameterBlock(), const unsigned char* getParameterBlock() const
//   unsigned short getParameterIdEnd() const  (every id with a definition lies below it)
//   void setDirty()  (called when a write changed a value; materials mark their techniques)
//
// A value block is a byte array: parameter id's values start at its definition's Index (a byte
// offset) and are ArraySize values of ValueTypeSize[value type] bytes each, packed with no gap
// and no alignment. Matrix, texture and light values are pointer-sized slots: a matrix slot owns
// a separately allocated non-identity matrix or is null for the identity; texture and light
// slots hold one reference on what they point at. The owner copies a block's bytes in and then
// calls grabParameters(), and calls dropParameters() before its block goes; between the two every
// write goes through the operations here, which keep the references balanced.
//
// Access, all returning false with nothing changed when the id has no definition, the value
// type does not take the value's kind, or an element or component number is out of range
// (nothing is logged):
// - typed (setParameter/getParameter): the parameter's value type must be the kind's own (any
//   sampler type for textures);
// - converting (...Cvt): the conversion table must let the kind into the value type; int and
//   float convert into each other, float4, colorf and color into one another;
// - one value, a whole array (stride in bytes between values, 0 for packed ones), one component
//   (setParameterElement), and by run-time value type through untyped pointers.
// A single-value write compares with the stored value first and calls setDirty() only on a
// change; whole-array and matrix writes always call it. Reads never do.
//
// No virtual functions, no state of its own. Renderer thread only.
#pragma once

#include <climits>
#include <cstdio>
#include <type_traits>

#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/detail/materialParameterValues.h"

namespace talvek {
namespace video {
namespace detail {

template <class Owner, class Base> class IMaterialParameters : public Base {
public:
    using Matrix = core::CMatrix4<float>;
    template <class T>
    using EnableIfKind = std::enable_if_t<SIsValidSetMaterialParamaterOverload<T>::value, bool>;
    // The matrix array forms are templates too, so that a literal 0 element number never makes
    // a call to a one-value form pick them as a null array.
    template <class M>
    using EnableIfMatrix = std::enable_if_t<std::is_same<M, Matrix>::value, bool>;
    template <class E>
    using EnableIfElement =
        std::enable_if_t<SIsValidSetMaterialParameterElementOverload<E>::value, bool>;

    Owner* getThis() { return static_cast<Owner*>(this); }
    const Owner* getThis() const { return static_cast<const Owner*>(this); }

    // ---- One value ----------------------------------------------------------------------

    template <class T> EnableIfKind<T> setParameter(unsigned short id, unsigned element, const T& v)
    {
        return setValue(id, element, v, false);
    }
    template <class T>
    EnableIfKind<T> getParameter(unsigned short id, unsigned element, T& out) const
    {
        return getValue(id, element, out, false);
    }
    template <class T>
    EnableIfKind<T> setParameterCvt(unsigned short id, unsigned element, const T& v)
    {
        return setValue(id, element, v, true);
    }
    template <class T>
    EnableIfKind<T> getParameterCvt(unsigned short id, unsigned element, T& out) const
    {
        return getValue(id, element, out, true);
    }

    // ---- Whole arrays (ArraySize values) ------------------------------------------------

    template <class T> EnableIfKind<T> setParameter(unsigned short id, const T* values, int stride)
    {
        return setArray(id, values, stride, false);
    }
    template <class T> EnableIfKind<T> getParameter(unsigned short id, T* out, int stride) const
    {
        return getArray(id, out, stride, false);
    }
    template <class T>
    EnableIfKind<T> setParameterCvt(unsigned short id, const T* values, int stride)
    {
        return setArray(id, values, stride, true);
    }
    template <class T> EnableIfKind<T> getParameterCvt(unsigned short id, T* out, int stride) const
    {
        return getArray(id, out, stride, true);
    }

    // ---- One component of one value -----------------------------------------------------

    // The parameter's element type must be E's (unsigned char: ubyte and color; int: int to
    // int4; float: the float types, the matrices, colorf and TextureBias). Of a matrix, component
    // is the float number in storage order: an empty slot first gets a copy of the identity, and
    // the matrix loses its identity flag (false when that copy cannot be allocated).
    template <class E>
    EnableIfElement<E> setParameterElement(unsigned short id, unsigned element,
                                           unsigned char component, E value)
    {
        using Element = SIsValidSetMaterialParameterElementOverload<E>;
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || def->ValueType >= ESPVT_COUNT ||
            Inspection::ValueTypeBaseType[def->ValueType] != Element::BaseType ||
            component >= Inspection::ValueTypeArraySize[def->ValueType] ||
            element >= def->ArraySize) {
            return false;
        }
        unsigned char* slot = valueAddress(*def, element);
        bool changed;
        if constexpr (std::is_same<E, float>::value) {
            if (def->ValueType == ESPVT_FLOAT4X4) {
                Matrix* matrix = getWritableMatrixParameter(slot);
                if (!matrix) {
                    return false;
                }
                const float old = static_cast<const Matrix&>(*matrix)[component];
                (*matrix)[component] = value;
                changed = !(old == value);
            } else {
                changed = SSlot<E>::store(slot + component * sizeof(E), value);
            }
        } else {
            changed = SSlot<E>::store(slot + component * sizeof(E), value);
        }
        if (changed) {
            getThis()->setDirty();
        }
        return true;
    }

    // ---- Matrices (float4x4); the converting forms are the same operations --------------

    bool setParameter(unsigned short id, const Matrix& m) { return setValue(id, 0, m, false); }
    bool setParameter(unsigned short id, unsigned element, const Matrix& m)
    {
        return setValue(id, element, m, false);
    }
    template <class M>
    EnableIfMatrix<M> setParameter(unsigned short id, const M* values, int stride)
    {
        return setArray(id, values, stride, false);
    }
    bool getParameter(unsigned short id, Matrix& out) const { return getValue(id, 0, out, false); }
    bool getParameter(unsigned short id, unsigned element, Matrix& out) const
    {
        return getValue(id, element, out, false);
    }
    template <class M> EnableIfMatrix<M> getParameter(unsigned short id, M* out, int stride) const
    {
        return getArray(id, out, stride, false);
    }
    bool setParameterCvt(unsigned short id, const Matrix& m) { return setParameter(id, m); }
    bool setParameterCvt(unsigned short id, unsigned element, const Matrix& m)
    {
        return setParameter(id, element, m);
    }
    template <class M>
    EnableIfMatrix<M> setParameterCvt(unsigned short id, const M* values, int stride)
    {
        return setParameter(id, values, stride);
    }
    bool getParameterCvt(unsigned short id, Matrix& out) const { return getParameter(id, out); }
    bool getParameterCvt(unsigned short id, unsigned element, Matrix& out) const
    {
        return getParameter(id, element, out);
    }
    template <class M>
    EnableIfMatrix<M> getParameterCvt(unsigned short id, M* out, int stride) const
    {
        return getParameter(id, out, stride);
    }

    // ---- By run-time value type ---------------------------------------------------------
    // `data` points at value(s) of the kind `type` names: int, the int vectors, float, the float
    // vectors, a matrix (float4x4), intrusive_ptr<ITexture> (sampler1D to samplerCUBE), SColor,
    // SColorf, intrusive_ptr<CLight>. Any other type (ubyte, float2x2, float3x3, samplerRECT,
    // TextureBias) gives false.

    bool setParameter(unsigned short id, unsigned element, E_SHADER_PARAMETER_VALUE_TYPE type,
                      const void* data)
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return setValue(id, element, *static_cast<const T*>(data), false);
        });
    }
    bool setParameter(unsigned short id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data,
                      int stride)
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return setArray(id, static_cast<const T*>(data), stride, false);
        });
    }
    bool setParameterCvt(unsigned short id, unsigned element, E_SHADER_PARAMETER_VALUE_TYPE type,
                         const void* data)
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return setValue(id, element, *static_cast<const T*>(data), true);
        });
    }
    bool setParameterCvt(unsigned short id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data,
                         int stride)
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return setArray(id, static_cast<const T*>(data), stride, true);
        });
    }
    bool getParameter(unsigned short id, unsigned element, E_SHADER_PARAMETER_VALUE_TYPE type,
                      void* data) const
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return getValue(id, element, *static_cast<T*>(data), false);
        });
    }
    bool getParameter(unsigned short id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data,
                      int stride) const
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return getArray(id, static_cast<T*>(data), stride, false);
        });
    }
    bool getParameterCvt(unsigned short id, unsigned element, E_SHADER_PARAMETER_VALUE_TYPE type,
                         void* data) const
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return getValue(id, element, *static_cast<T*>(data), true);
        });
    }
    bool getParameterCvt(unsigned short id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data,
                         int stride) const
    {
        return withValueKind(type, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            return getArray(id, static_cast<T*>(data), stride, true);
        });
    }

    // ---- Element converters -------------------------------------------------------------
    // Store `value` converted into slot type S at `slot` (a value inside this block, as bytes)
    // and read it back converted; the store calls setDirty() on a change. Pairs: int and
    // float, float4 and colorf, color into colorf, and each type with itself.

    template <class S, class T>
    std::enable_if_t<SConvertible<S, T>::value> setParameterAt(unsigned char* slot, const T& value)
    {
        if (SSlot<S>::store(slot, convertValue<S>(value))) {
            getThis()->setDirty();
        }
    }
    template <class S, class T>
    static std::enable_if_t<SConvertible<T, S>::value> getParameterAt(const unsigned char* slot,
                                                                      T& out)
    {
        S stored;
        SSlot<S>::load(slot, stored);
        out = convertValue<T>(stored);
    }

    // ---- Lifetime -----------------------------------------------------------------------

    // After the block's bytes were copied from another block: every matrix gets a copy of its
    // own (a copy that cannot be allocated leaves the identity, logged), every texture and light
    // one more reference.
    void grabParameters()
    {
        forEachParameter([this](const SShaderParameterDef& def) {
            for (unsigned i = 0; i < def.ArraySize; ++i) {
                unsigned char* slot = valueAddress(def, i);
                if (def.ValueType == ESPVT_FLOAT4X4) {
                    if (!copyMatrixParameter(slot)) {
                        os::Printer::log("IMaterialParameters::grabParameters: no memory for a "
                                         "matrix of parameter",
                                         nameOf(def), ELL_ERROR);
                    }
                } else if (isSamplerValueType(def.ValueType)) {
                    SSlot<TexturePtr>::grab(slot);
                } else if (def.ValueType == ESPVT_LIGHT) {
                    SSlot<LightPtr>::grab(slot);
                }
            }
        });
    }

    // Releases what parameter id holds: frees its matrices, empties its texture and light slots
    // and drops what they held. Other values keep their bytes; an id without definition does
    // nothing.
    void dropParameter(unsigned short id)
    {
        if (const SShaderParameterDef* def = getThis()->getParameterDef(id)) {
            releaseValues(*def);
        }
    }

    void dropParameters()
    {
        forEachParameter([this](const SShaderParameterDef& def) { releaseValues(def); });
    }

    // Resets the first value of every parameter: integers and float, float2, float3 to zero,
    // float4, color and colorf to all ones, the matrix to the identity, textures and lights to
    // none (dropped); float2x2, float3x3 and TextureBias unchanged. setDirty() is not called.
    void initParametersToIdentity()
    {
        forEachParameter([this](const SShaderParameterDef& def) {
            if (def.ArraySize == 0) {
                return;
            }
            unsigned char* slot = valueAddress(def, 0);
            switch (def.ValueType) {
            case ESPVT_UBYTE:
            case ESPVT_INT:
            case ESPVT_INT2:
            case ESPVT_INT3:
            case ESPVT_INT4:
            case ESPVT_FLOAT:
            case ESPVT_FLOAT2:
            case ESPVT_FLOAT3:
                std::memset(slot, 0, Inspection::ValueTypeSize[def.ValueType]);
                break;
            case ESPVT_FLOAT4:
                SSlot<core::vector4d<float>>::store(slot, core::vector4d<float>(1, 1, 1, 1));
                break;
            case ESPVT_COLOR:
                SSlot<SColor>::store(slot, SColor(255, 255, 255, 255));
                break;
            case ESPVT_COLORF:
                SSlot<SColorf>::store(slot, SColorf(1, 1, 1, 1));
                break;
            case ESPVT_FLOAT4X4:
                releaseMatrixParameter(slot);
                break;
            case ESPVT_LIGHT:
                SSlot<LightPtr>::release(slot);
                break;
            default:
                if (isSamplerValueType(def.ValueType)) {
                    SSlot<TexturePtr>::release(slot);
                }
                break;
            }
        });
    }

    // For every parameter, in id order, a group named after it holding "Type", "Value Type"
    // (enumerations by name) and "Array Size" (extra flag true), then its values, named "value"
    // for an array of one and "[0]", "[1]", ... otherwise. ubyte, float2x2, float3x3 and
    // TextureBias values are not written.
    void serializeAttributes(io::IAttributes* out) const
    {
        forEachParameter([this, out](const SShaderParameterDef& def) {
            out->push(nameOf(def));
            out->addEnum("Type", def.Type, getStringsInternal(nullTypes()), true);
            out->addEnum("Value Type", def.ValueType, getStringsInternal(nullValueTypes()), true);
            out->addInt("Array Size", static_cast<int>(def.ArraySize), true);
            for (unsigned i = 0; i < def.ArraySize; ++i) {
                char name[16];
                if (def.ArraySize == 1) {
                    std::snprintf(name, sizeof(name), "value");
                } else {
                    std::snprintf(name, sizeof(name), "[%u]", i);
                }
                writeValue(out, name, def, valueAddress(def, i));
            }
            out->pop();
        });
    }

    // For every parameter, the values of its group by position after the three header
    // attributes (names are not compared, missing ones read as the set's defaults). ubyte,
    // float2x2, float3x3, samplerRECT and TextureBias values are not read. Definitions are never
    // read, and setDirty() is not called.
    void deserializeAttributes(io::IAttributes* in)
    {
        forEachParameter([this, in](const SShaderParameterDef& def) {
            in->push(nameOf(def));
            for (unsigned i = 0; i < def.ArraySize; ++i) {
                const long long position = 3LL + i;
                readValue(in, position > INT_MAX ? -1 : static_cast<int>(position), def,
                          valueAddress(def, i));
            }
            in->pop();
        });
    }

private:
    using Inspection = SShaderParameterTypeInspection;

    static E_SHADER_PARAMETER_TYPE* nullTypes() { return nullptr; }
    static E_SHADER_PARAMETER_VALUE_TYPE* nullValueTypes() { return nullptr; }

    static const char* nameOf(const SShaderParameterDef& def)
    {
        return def.Name.empty() ? "" : def.Name.c_str();
    }

    unsigned char* valueAddress(const SShaderParameterDef& def, unsigned element)
    {
        return getThis()->getParameterBlock() + def.Index +
               static_cast<std::size_t>(element) * Inspection::ValueTypeSize[def.ValueType];
    }
    const unsigned char* valueAddress(const SShaderParameterDef& def, unsigned element) const
    {
        return getThis()->getParameterBlock() + def.Index +
               static_cast<std::size_t>(element) * Inspection::ValueTypeSize[def.ValueType];
    }

    // Calls f for every definition of the set; one of an unknown value type has no values.
    template <class F> void forEachParameter(F&& f) const
    {
        const unsigned end = getThis()->getParameterIdEnd();
        for (unsigned id = 0; id < end; ++id) {
            const SShaderParameterDef* def =
                getThis()->getParameterDef(static_cast<unsigned short>(id));
            if (def && def->ValueType < ESPVT_COUNT) {
                f(*def);
            }
        }
    }
    template <class F> void forEachParameter(F&& f)
    {
        static_cast<const IMaterialParameters*>(this)->forEachParameter(f);
    }

    // Calls f(STypeTag<T>()) with the value kind of a run-time value type; false for the types
    // without one.
    template <class F> static bool withValueKind(unsigned type, F&& f)
    {
        switch (type) {
        case ESPVT_FLOAT4X4:
            return f(STypeTag<Matrix>());
        case ESPVT_SAMPLER1D:
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLER_CUBE:
            return f(STypeTag<TexturePtr>());
        case ESPVT_LIGHT:
            return f(STypeTag<LightPtr>());
        default:
            return withConvertibleSlotType(type, f);
        }
    }

    // The definition of id when it takes kind T (the matrix kind for Matrix).
    template <class T>
    const SShaderParameterDef* acceptingDef(unsigned short id, bool converting) const
    {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def) {
            return nullptr;
        }
        if constexpr (std::is_same<T, Matrix>::value) {
            return def->ValueType == ESPVT_FLOAT4X4 ? def : nullptr;
        } else {
            return acceptsKind<T>(def->ValueType, converting) ? def : nullptr;
        }
    }

    // Stores one value at a slot of value type `stored` that takes kind T; true on a change.
    template <class T> static bool storeAt(unsigned char* slot, unsigned stored, const T& v)
    {
        if constexpr (std::is_same<T, TexturePtr>::value || std::is_same<T, LightPtr>::value) {
            return SSlot<T>::store(slot, v);
        } else {
            if (stored == SIsValidSetMaterialParamaterOverload<T>::ValueType) {
                return SSlot<T>::store(slot, v);
            }
            bool changed = false;
            withConvertibleSlotType(stored, [&](auto tag) {
                using S = typename decltype(tag)::Type;
                if constexpr (SConvertible<S, T>::value) {
                    changed = SSlot<S>::store(slot, convertValue<S>(v));
                }
                return true;
            });
            return changed;
        }
    }

    template <class T> static void loadFrom(const unsigned char* slot, unsigned stored, T& out)
    {
        if constexpr (std::is_same<T, TexturePtr>::value || std::is_same<T, LightPtr>::value) {
            SSlot<T>::load(slot, out);
        } else {
            if (stored == SIsValidSetMaterialParamaterOverload<T>::ValueType) {
                SSlot<T>::load(slot, out);
                return;
            }
            withConvertibleSlotType(stored, [&](auto tag) {
                using S = typename decltype(tag)::Type;
                if constexpr (SConvertible<T, S>::value) {
                    getParameterAt<S>(slot, out);
                }
                return true;
            });
        }
    }

    template <class T> bool setValue(unsigned short id, unsigned element, const T& v, bool cvt)
    {
        const SShaderParameterDef* def = acceptingDef<T>(id, cvt);
        if (!def || element >= def->ArraySize) {
            return false;
        }
        if (storeAt(valueAddress(*def, element), def->ValueType, v)) {
            getThis()->setDirty();
        }
        return true;
    }
    bool setValue(unsigned short id, unsigned element, const Matrix& m, bool)
    {
        const SShaderParameterDef* def = acceptingDef<Matrix>(id, false);
        if (!def || element >= def->ArraySize) {
            return false;
        }
        getThis()->setDirty();
        return setMatrixParameter(valueAddress(*def, element), m);
    }

    template <class T> bool getValue(unsigned short id, unsigned element, T& out, bool cvt) const
    {
        const SShaderParameterDef* def = acceptingDef<T>(id, cvt);
        if (!def || element >= def->ArraySize) {
            return false;
        }
        loadFrom(valueAddress(*def, element), def->ValueType, out);
        return true;
    }
    bool getValue(unsigned short id, unsigned element, Matrix& out, bool) const
    {
        const SShaderParameterDef* def = acceptingDef<Matrix>(id, false);
        if (!def || element >= def->ArraySize) {
            return false;
        }
        getMatrixParameter(valueAddress(*def, element), out);
        return true;
    }

    // Value i of a caller's array: at i x stride bytes, or i x sizeof(T) for stride 0. Plain
    // values are copied out as bytes, so a stride need not keep them aligned.
    template <class T> static const unsigned char* elementOf(const T* values, unsigned i, int s)
    {
        const std::ptrdiff_t step = s == 0 ? static_cast<std::ptrdiff_t>(sizeof(T)) : s;
        return reinterpret_cast<const unsigned char*>(values) +
               step * static_cast<std::ptrdiff_t>(i);
    }
    template <class T> static T readElement(const T* values, unsigned i, int stride)
    {
        if constexpr (std::is_trivially_copyable<T>::value) {
            T value;
            std::memcpy(&value, elementOf(values, i, stride), sizeof(T));
            return value;
        } else {
            return *reinterpret_cast<const T*>(elementOf(values, i, stride));
        }
    }
    template <class T> static void writeElement(T* out, unsigned i, int stride, const T& value)
    {
        unsigned char* target = const_cast<unsigned char*>(elementOf<T>(out, i, stride));
        if constexpr (std::is_trivially_copyable<T>::value) {
            std::memcpy(target, &value, sizeof(T));
        } else {
            *reinterpret_cast<T*>(target) = value;
        }
    }

    template <class T> bool setArray(unsigned short id, const T* values, int stride, bool cvt)
    {
        const SShaderParameterDef* def = acceptingDef<T>(id, cvt);
        if (!def) {
            return false;
        }
        getThis()->setDirty();
        bool stored = true;
        for (unsigned i = 0; i < def->ArraySize; ++i) {
            unsigned char* slot = valueAddress(*def, i);
            if constexpr (std::is_same<T, Matrix>::value) {
                stored = setMatrixParameter(slot, readElement(values, i, stride)) && stored;
            } else {
                storeAt(slot, def->ValueType, readElement(values, i, stride));
            }
        }
        return stored;
    }

    template <class T> bool getArray(unsigned short id, T* out, int stride, bool cvt) const
    {
        const SShaderParameterDef* def = acceptingDef<T>(id, cvt);
        if (!def) {
            return false;
        }
        for (unsigned i = 0; i < def->ArraySize; ++i) {
            T value{};
            if constexpr (std::is_same<T, Matrix>::value) {
                getMatrixParameter(valueAddress(*def, i), value);
            } else {
                loadFrom(valueAddress(*def, i), def->ValueType, value);
            }
            writeElement(out, i, stride, value);
        }
        return true;
    }

    void releaseValues(const SShaderParameterDef& def)
    {
        const bool matrix = def.ValueType == ESPVT_FLOAT4X4;
        const bool texture = isSamplerValueType(def.ValueType);
        const bool light = def.ValueType == ESPVT_LIGHT;
        if (!matrix && !texture && !light) {
            return;
        }
        for (unsigned i = 0; i < def.ArraySize; ++i) {
            unsigned char* slot = valueAddress(def, i);
            if (matrix) {
                releaseMatrixParameter(slot);
            } else if (texture) {
                SSlot<TexturePtr>::release(slot);
            } else {
                SSlot<LightPtr>::release(slot);
            }
        }
    }

    static void writeValue(io::IAttributes* out, const char* name, const SShaderParameterDef& def,
                           const unsigned char* slot)
    {
        switch (def.ValueType) {
        case ESPVT_INT:
            out->addInt(name, loaded<int>(slot));
            break;
        case ESPVT_INT2:
            out->addVector2di(name, loaded<core::vector2d<int>>(slot));
            break;
        case ESPVT_INT3:
            out->addVector3di(name, loaded<core::vector3d<int>>(slot));
            break;
        case ESPVT_INT4:
            out->addVector4di(name, loaded<core::vector4d<int>>(slot));
            break;
        case ESPVT_FLOAT:
            out->addFloat(name, loaded<float>(slot));
            break;
        case ESPVT_FLOAT2:
            out->addVector2d(name, loaded<core::vector2d<float>>(slot));
            break;
        case ESPVT_FLOAT3:
            out->addVector3d(name, loaded<core::vector3d<float>>(slot));
            break;
        case ESPVT_FLOAT4:
            out->addVector4d(name, loaded<core::vector4d<float>>(slot));
            break;
        case ESPVT_FLOAT4X4: {
            Matrix matrix;
            getMatrixParameter(slot, matrix);
            out->addMatrix(name, matrix);
            break;
        }
        case ESPVT_COLOR:
            out->addColor(name, loaded<SColor>(slot));
            break;
        case ESPVT_COLORF:
            out->addColorf(name, loaded<SColorf>(slot));
            break;
        case ESPVT_LIGHT:
            out->addLight(name, loaded<LightPtr>(slot));
            break;
        default:
            if (isSamplerValueType(def.ValueType)) {
                out->addTexture(name, loaded<TexturePtr>(slot));
            }
            break;
        }
    }

    static void readValue(io::IAttributes* in, int index, const SShaderParameterDef& def,
                          unsigned char* slot)
    {
        switch (def.ValueType) {
        case ESPVT_INT:
            SSlot<int>::store(slot, in->getInt(index));
            break;
        case ESPVT_INT2:
            SSlot<core::vector2d<int>>::store(slot, in->getVector2di(index));
            break;
        case ESPVT_INT3:
            SSlot<core::vector3d<int>>::store(slot, in->getVector3di(index));
            break;
        case ESPVT_INT4:
            SSlot<core::vector4d<int>>::store(slot, in->getVector4di(index));
            break;
        case ESPVT_FLOAT:
            SSlot<float>::store(slot, in->getFloat(index));
            break;
        case ESPVT_FLOAT2:
            SSlot<core::vector2d<float>>::store(slot, in->getVector2d(index));
            break;
        case ESPVT_FLOAT3:
            SSlot<core::vector3d<float>>::store(slot, in->getVector3d(index));
            break;
        case ESPVT_FLOAT4:
            SSlot<core::vector4d<float>>::store(slot, in->getVector4d(index));
            break;
        case ESPVT_FLOAT4X4: {
            const Matrix matrix = in->getMatrix(index);
            if (matrix.isIdentity()) {
                releaseMatrixParameter(slot);
            } else if (!setMatrixParameter(slot, matrix)) {
                os::Printer::log("IMaterialParameters::deserializeAttributes: no memory for a "
                                 "matrix of parameter",
                                 nameOf(def), ELL_ERROR);
            }
            break;
        }
        case ESPVT_COLOR:
            SSlot<SColor>::store(slot, in->getColor(index));
            break;
        case ESPVT_COLORF:
            SSlot<SColorf>::store(slot, in->getColorf(index));
            break;
        case ESPVT_SAMPLER1D:
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLER_CUBE:
            SSlot<TexturePtr>::store(slot, in->getTexture(index));
            break;
        case ESPVT_LIGHT:
            SSlot<LightPtr>::store(slot, in->getLight(index));
            break;
        default:
            break;
        }
    }

    template <class T> static T loaded(const unsigned char* slot)
    {
        T value;
        SSlot<T>::load(slot, value);
        return value;
    }
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
