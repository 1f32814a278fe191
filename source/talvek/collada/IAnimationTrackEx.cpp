/*
 * Supplies the fallbacks for the parts of a track that a concrete type may leave out. The
 * key-based apply forms without a weight pass the target on as the output buffer of the matching
 * get form, which is pure virtual and so lands in the concrete track. The other bodies are empty:
 * they write nothing and report nothing, so the output or target keeps its former contents.
 */
#include "talvek/collada/IAnimationTrackEx.h"

namespace talvek {
namespace collada {

void IAnimationTrackEx::applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*) const {}

void IAnimationTrackEx::applyAddedValue(void*, float*, int, void*, CApplicatorInfo*) const {}

void IAnimationTrackEx::getBlendedValue(void*, float*, int, void*, float) const {}

void IAnimationTrackEx::getAddedValue(void*, float*, int, void*, float) const {}

void IAnimationTrackEx::getKeyBasedValue(const SAnimation&, int, int, float, void*, float) const {}

void IAnimationTrackEx::getKeyBasedValue(const SAnimation&, int, void*, float) const {}

// Works only where the target is raw memory laid out like the track's value; a track whose target
// is an object has to override it. The info is dropped here.
void IAnimationTrackEx::applyKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                           void* target, CApplicatorInfo*) const
{
    getKeyBasedValue(animation, key0, key1, t, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimation& animation, int baseKey, int key0,
                                           int key1, float t, void* target) const
{
    // The three keys are plain ints, so swapping the base key with another would still compile and
    // pick the same overload.
    getKeyBasedValue(animation, baseKey, key0, key1, t, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimation& animation, int key, void* target,
                                           CApplicatorInfo*) const
{
    getKeyBasedValue(animation, key, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                                           void* target) const
{
    getKeyBasedValue(animation, baseKey, key, target);
}

void IAnimationTrackEx::applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*, float) const
{
}

void IAnimationTrackEx::applyAddedValue(void*, float*, int, void*, CApplicatorInfo*, float) const {}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimation&, int, int, float, void*,
                                           CApplicatorInfo*, float) const
{
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimation&, int, void*, CApplicatorInfo*,
                                           float) const
{
}

void IAnimationTrackEx::applyValue(const SAnimation&, int, void*, CApplicatorInfo*, bool) const {}

void IAnimationTrackEx::applyValue(const SAnimation&, int, void*, CApplicatorInfo*, int&,
                                   bool) const
{
}

}  // namespace collada
}  // namespace talvek
