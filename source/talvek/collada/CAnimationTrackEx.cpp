/*
 * Answers a track's by-time operations by handing the call, with the track itself as first
 * argument, to the shared templates of SByTime. The variants differ in what travels along: a key
 * hint, a weight or a base time. No state is kept between calls; a hint is the caller's own
 * variable, passed on by reference. retrieveValue stands apart: it reads the target's current
 * bytes and needs no animation.
 */
#include "talvek/collada/CAnimationTrackEx.h"

#include <cstring>

#include "talvek/collada/detail/KeysAtTime.h"

namespace talvek {
namespace collada {

using ByTime = detail::SByTime<CAnimationTrackEx>;

void CAnimationTrackEx::getValue(const SAnimation& animation, int time, void* out,
                                 bool interpolate) const
{
    ByTime::getValue(*this, animation, time, out, interpolate);
}

void CAnimationTrackEx::applyValue(const SAnimation& animation, int time, void* target,
                                   CApplicatorInfo* info, bool interpolate) const
{
    ByTime::applyValue(*this, animation, time, target, info, interpolate);
}

void CAnimationTrackEx::getValue(const SAnimation& animation, int time, void* out, int& hint,
                                 bool interpolate) const
{
    ByTime::getValue(*this, animation, time, out, hint, interpolate);
}

void CAnimationTrackEx::applyValue(const SAnimation& animation, int time, void* target,
                                   CApplicatorInfo* info, int& hint, bool interpolate) const
{
    ByTime::applyValue(*this, animation, time, target, info, hint, interpolate);
}

// Both times are plain ints, baseTime first, so swapped arguments still compile.
void CAnimationTrackEx::getValue(const SAnimation& animation, int baseTime, int time, void* out,
                                 int& hint, bool interpolate) const
{
    ByTime::getValue(*this, animation, baseTime, time, out, hint, interpolate);
}

// The fourth argument decides between weight and hint: a non-const int variable binds to int&
// hint, while a float, or an int literal such as 1, goes to weight.
void CAnimationTrackEx::getValue(const SAnimation& animation, int time, void* out, float weight,
                                 bool interpolate) const
{
    ByTime::getValue(*this, animation, time, out, weight, interpolate);
}

void CAnimationTrackEx::getValue(const SAnimation& animation, int time, void* out, int& hint,
                                 float weight, bool interpolate) const
{
    ByTime::getValue(*this, animation, time, out, hint, weight, interpolate);
}

void CAnimationTrackEx::applyValue(const SAnimation& animation, int baseTime, int time,
                                   void* target, CApplicatorInfo*, int& hint,
                                   bool interpolate) const
{
    // The info stops at this function, so SByTime gets none for the relative form.
    ByTime::applyValue(*this, animation, baseTime, time, target, hint, interpolate);
}

void CAnimationTrackEx::applyValue(const SAnimation& animation, int time, void* target,
                                   CApplicatorInfo* info, float weight, bool interpolate) const
{
    ByTime::applyValue(*this, animation, time, target, info, weight, interpolate);
}

void CAnimationTrackEx::applyValue(const SAnimation& animation, int time, void* target,
                                   CApplicatorInfo* info, int& hint, float weight,
                                   bool interpolate) const
{
    ByTime::applyValue(*this, animation, time, target, info, hint, weight, interpolate);
}

void CAnimationTrackEx::retrieveValue(void* target, void* out) const
{
    // memcpy needs two valid blocks of at least getValueSize() bytes that do not overlap.
    std::memcpy(out, target, static_cast<std::size_t>(getValueSize()));
}

}  // namespace collada
}  // namespace talvek
