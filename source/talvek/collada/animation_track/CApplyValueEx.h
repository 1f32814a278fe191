// The static operations of a generic track (what CVirtualEx forwards to), from a value type and
// a mixin. The mixin names three parts:
//   Interpreter: the key-based forms, getKeyBasedValue(animation, ..., Value& out) -> bool
//                (false: nothing to read);
//   Blender:     getIdentityValue(Value&), getBlendedValue / getAddedValue(values, weights,
//                count, Value&);
//   Setter:      applyValueEx(const Value&, void* target, CApplicatorInfo*) writes the target,
//                retrieveValueEx(void* target, void* out) reads it back.
//
// Every operation computes into a local value first (an apply's starts as all zeros), so out may
// overlap the inputs. A key-based form with nothing to read writes neither out nor the target.
// Nothing is allocated. Stateless; any thread, with buffers and targets of its own.
#pragma once

#include "talvek/collada/SAnimation.h"
#include "talvek/collada/animation_track/TrackValues.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CApplicatorInfo;

template <class Value, class Mixin> class CApplyValueEx {
    using Interpreter = typename Mixin::Interpreter;
    using Blender = typename Mixin::Blender;
    using Setter = typename Mixin::Setter;

public:
    static constexpr int VALUE_SIZE = sizeof(Value);

    static void getIdentityValueEx(void* out)
    {
        Value value;
        Blender::getIdentityValue(value);
        detail::storeValue(out, value);
    }

    static void getBlendedValueEx(void* values, float* weights, int count, void* out)
    {
        Value value = detail::zeroValue<Value>();
        Blender::getBlendedValue(values, weights, count, value);
        detail::storeValue(out, value);
    }

    static void getAddedValueEx(void* values, float* weights, int count, void* out)
    {
        Value value = detail::zeroValue<Value>();
        Blender::getAddedValue(values, weights, count, value);
        detail::storeValue(out, value);
    }

    static void applyBlendedValueEx(void* values, float* weights, int count, void* target,
                                    CApplicatorInfo* info)
    {
        Value value = detail::zeroValue<Value>();
        Blender::getBlendedValue(values, weights, count, value);
        Setter::applyValueEx(value, target, info);
    }

    static void applyAddedValueEx(void* values, float* weights, int count, void* target,
                                  CApplicatorInfo* info)
    {
        Value value = detail::zeroValue<Value>();
        Blender::getAddedValue(values, weights, count, value);
        Setter::applyValueEx(value, target, info);
    }

    static void getKeyBasedValueEx(const SAnimation& animation, int key0, int key1, float t,
                                   void* out)
    {
        Value value = detail::zeroValue<Value>();
        if (Interpreter::getKeyBasedValue(animation, key0, key1, t, value))
            detail::storeValue(out, value);
    }

    static void getKeyBasedValueEx(const SAnimation& animation, int baseKey, int key0, int key1,
                                   float t, void* out)
    {
        Value value = detail::zeroValue<Value>();
        if (Interpreter::getKeyBasedValue(animation, baseKey, key0, key1, t, value))
            detail::storeValue(out, value);
    }

    static void getKeyBasedValueEx(const SAnimation& animation, int key, void* out)
    {
        Value value = detail::zeroValue<Value>();
        if (Interpreter::getKeyBasedValue(animation, key, value))
            detail::storeValue(out, value);
    }

    static void getKeyBasedValueEx(const SAnimation& animation, int baseKey, int key, void* out)
    {
        Value value = detail::zeroValue<Value>();
        if (Interpreter::getKeyBasedValue(animation, baseKey, key, value))
            detail::storeValue(out, value);
    }

    static void applyKeyBasedValueEx(const SAnimation& animation, int key0, int key1, float t,
                                     void* target, CApplicatorInfo* info)
    {
        Value value = detail::zeroValue<Value>();
        if (Interpreter::getKeyBasedValue(animation, key0, key1, t, value))
            Setter::applyValueEx(value, target, info);
    }

    static void applyKeyBasedValueEx(const SAnimation& animation, int key, void* target,
                                     CApplicatorInfo* info)
    {
        Value value = detail::zeroValue<Value>();
        if (Interpreter::getKeyBasedValue(animation, key, value))
            Setter::applyValueEx(value, target, info);
    }

    static void applyValueEx(void* value, void* target, CApplicatorInfo* info)
    {
        Setter::applyValueEx(detail::loadValue<Value>(value, 0), target, info);
    }

    static void retrieveValueEx(void* target, void* out) { Setter::retrieveValueEx(target, out); }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
