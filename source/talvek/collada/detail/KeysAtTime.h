// How every track turns a time into keys: the key search on sampler 0, then the two-keys form of
// the track when interpolation is asked for and the time lies between two keys, else the one-key
// form. The search always runs, so without interpolation the value steps from key to key. The
// forms with a hint start the search there and leave the key found in the hint.
//
// SByTime gives the by-time operations of both track interfaces once, over any Track whose
// key-based operations take the animation first (IAnimationTrackEx's names); a track type with
// static operations passes itself, so that its by-time calls need no further virtual call.
#pragma once

#include "talvek/collada/SAnimation.h"

namespace talvek {
namespace collada {

namespace animation_track {
class CApplicatorInfo;
}

namespace detail {

// twoKeys(key0, key1, t), oneKey(key).
template <class TwoKeys, class OneKey>
void atTime(const SAnimation& animation, int time, bool interpolate, TwoKeys&& twoKeys,
            OneKey&& oneKey)
{
    int key = 0;
    float t = 0.0f;
    if (animation.findKeyFrameNo(0, time, key, t) && interpolate)
        twoKeys(key, key + 1, t);
    else
        oneKey(key);
}

template <class TwoKeys, class OneKey>
void atTime(const SAnimation& animation, int time, int& hint, bool interpolate, TwoKeys&& twoKeys,
            OneKey&& oneKey)
{
    int key = 0;
    float t = 0.0f;
    if (animation.findKeyFrameNo(0, time, key, t, hint) && interpolate)
        twoKeys(key, key + 1, t);
    else
        oneKey(key);
    hint = key;
}

// Relative to the key at or before `baseTime`: twoKeys(baseKey, key0, key1, t),
// oneKey(baseKey, key). The hint serves the search for `time` only.
template <class TwoKeys, class OneKey>
void atRelativeTime(const SAnimation& animation, int baseTime, int time, int& hint,
                    bool interpolate, TwoKeys&& twoKeys, OneKey&& oneKey)
{
    int key = 0;
    float t = 0.0f;
    const bool between = animation.findKeyFrameNo(0, time, key, t, hint);
    int baseKey = 0;
    animation.findKeyFrameNo(0, baseTime, baseKey);
    if (between && interpolate)
        twoKeys(baseKey, key, key + 1, t);
    else
        oneKey(baseKey, key);
    hint = key;
}

template <class Track> struct SByTime {
    using Info = animation_track::CApplicatorInfo;

    static void getValue(const Track& track, const SAnimation& a, int time, void* out,
                         bool interpolate)
    {
        atTime(
            a, time, interpolate,
            [&](int key0, int key1, float t) { track.getKeyBasedValue(a, key0, key1, t, out); },
            [&](int key) { track.getKeyBasedValue(a, key, out); });
    }
    static void getValue(const Track& track, const SAnimation& a, int time, void* out, int& hint,
                         bool interpolate)
    {
        atTime(
            a, time, hint, interpolate,
            [&](int key0, int key1, float t) { track.getKeyBasedValue(a, key0, key1, t, out); },
            [&](int key) { track.getKeyBasedValue(a, key, out); });
    }
    static void getValue(const Track& track, const SAnimation& a, int baseTime, int time, void* out,
                         int& hint, bool interpolate)
    {
        atRelativeTime(
            a, baseTime, time, hint, interpolate,
            [&](int baseKey, int key0, int key1, float t) {
                track.getKeyBasedValue(a, baseKey, key0, key1, t, out);
            },
            [&](int baseKey, int key) { track.getKeyBasedValue(a, baseKey, key, out); });
    }
    static void getValue(const Track& track, const SAnimation& a, int time, void* out, float weight,
                         bool interpolate)
    {
        atTime(
            a, time, interpolate,
            [&](int key0, int key1, float t) {
                track.getKeyBasedValue(a, key0, key1, t, out, weight);
            },
            [&](int key) { track.getKeyBasedValue(a, key, out, weight); });
    }
    static void getValue(const Track& track, const SAnimation& a, int time, void* out, int& hint,
                         float weight, bool interpolate)
    {
        atTime(
            a, time, hint, interpolate,
            [&](int key0, int key1, float t) {
                track.getKeyBasedValue(a, key0, key1, t, out, weight);
            },
            [&](int key) { track.getKeyBasedValue(a, key, out, weight); });
    }

    static void applyValue(const Track& track, const SAnimation& a, int time, void* target,
                           Info* info, bool interpolate)
    {
        atTime(
            a, time, interpolate,
            [&](int key0, int key1, float t) {
                track.applyKeyBasedValue(a, key0, key1, t, target, info);
            },
            [&](int key) { track.applyKeyBasedValue(a, key, target, info); });
    }
    static void applyValue(const Track& track, const SAnimation& a, int time, void* target,
                           Info* info, int& hint, bool interpolate)
    {
        atTime(
            a, time, hint, interpolate,
            [&](int key0, int key1, float t) {
                track.applyKeyBasedValue(a, key0, key1, t, target, info);
            },
            [&](int key) { track.applyKeyBasedValue(a, key, target, info); });
    }
    static void applyValue(const Track& track, const SAnimation& a, int baseTime, int time,
                           void* target, int& hint, bool interpolate)
    {
        atRelativeTime(
            a, baseTime, time, hint, interpolate,
            [&](int baseKey, int key0, int key1, float t) {
                track.applyKeyBasedValue(a, baseKey, key0, key1, t, target);
            },
            [&](int baseKey, int key) { track.applyKeyBasedValue(a, baseKey, key, target); });
    }
    static void applyValue(const Track& track, const SAnimation& a, int time, void* target,
                           Info* info, float weight, bool interpolate)
    {
        atTime(
            a, time, interpolate,
            [&](int key0, int key1, float t) {
                track.applyKeyBasedValue(a, key0, key1, t, target, info, weight);
            },
            [&](int key) { track.applyKeyBasedValue(a, key, target, info, weight); });
    }
    static void applyValue(const Track& track, const SAnimation& a, int time, void* target,
                           Info* info, int& hint, float weight, bool interpolate)
    {
        atTime(
            a, time, hint, interpolate,
            [&](int key0, int key1, float t) {
                track.applyKeyBasedValue(a, key0, key1, t, target, info, weight);
            },
            [&](int key) { track.applyKeyBasedValue(a, key, target, info, weight); });
    }
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek
