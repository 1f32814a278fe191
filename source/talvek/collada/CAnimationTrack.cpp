/*
 * Supplies the track methods that can be built from others. The unweighted blended, added and
 * key-based apply methods write straight into the target through the matching get, while the
 * weighted bodies are empty or lead to an empty one. The by-time methods wrap the track in
 * SHeldAnimation and pass it to SByTime with the held animation and the time; the wrapper leads
 * back to the track's key-based methods. The animation must therefore be set before a value is
 * asked for by time.
 */
#include "talvek/collada/CAnimationTrack.h"

#include "talvek/collada/detail/KeysAtTime.h"

namespace talvek {
namespace collada {

namespace {

// The held track under the key-based names of the stateless interface, for the by-time steps.
struct SHeldAnimation {
    using Info = animation_track::CApplicatorInfo;

    // Not owned: the by-time methods build the wrapper as a temporary for a single call, so the
    // track outlives it.
    const CAnimationTrack& track;

    // The animation argument is dropped here and in the forms below, because the by-time methods
    // pass the track's own m_animation.
    void getKeyBasedValue(const SAnimation&, int key0, int key1, float t, void* out) const
    {
        track.getKeyBasedValue(key0, key1, t, out);
    }
    void getKeyBasedValue(const SAnimation&, int key, void* out) const
    {
        track.getKeyBasedValue(key, out);
    }
    void getKeyBasedValue(const SAnimation&, int key0, int key1, float t, void* out,
                          float weight) const
    {
        track.getKeyBasedValue(key0, key1, t, out, weight);
    }
    void getKeyBasedValue(const SAnimation&, int key, void* out, float weight) const
    {
        track.getKeyBasedValue(key, out, weight);
    }
    void applyKeyBasedValue(const SAnimation&, int key0, int key1, float t, void* target,
                            Info* info) const
    {
        track.applyKeyBasedValue(key0, key1, t, target, info);
    }
    void applyKeyBasedValue(const SAnimation&, int key, void* target, Info* info) const
    {
        track.applyKeyBasedValue(key, target, info);
    }
    void applyKeyBasedValue(const SAnimation&, int key0, int key1, float t, void* target,
                            Info* info, float weight) const
    {
        track.applyKeyBasedValue(key0, key1, t, target, info, weight);
    }
    void applyKeyBasedValue(const SAnimation&, int key, void* target, Info* info,
                            float weight) const
    {
        track.applyKeyBasedValue(key, target, info, weight);
    }
};

using ByTime = detail::SByTime<SHeldAnimation>;

}  // namespace

// The applicator info is ignored, so target must point to storage laid out like the output of
// getBlendedValue.
void CAnimationTrack::applyBlendedValue(void* values, float* weights, int count, void* target,
                                        CApplicatorInfo*)
{
    getBlendedValue(values, weights, count, target);
}

void CAnimationTrack::applyAddedValue(void* values, float* weights, int count, void* target,
                                      CApplicatorInfo*)
{
    getAddedValue(values, weights, count, target);
}

void CAnimationTrack::applyKeyBasedValue(int key0, int key1, float t, void* target,
                                         CApplicatorInfo*) const
{
    getKeyBasedValue(key0, key1, t, target);
}

void CAnimationTrack::applyKeyBasedValue(int key, void* target, CApplicatorInfo*) const
{
    getKeyBasedValue(key, target);
}

// Writes nothing: the target keeps its previous content, whatever the weight.
void CAnimationTrack::getBlendedValue(void*, float*, int, void*, float) const {}

void CAnimationTrack::applyBlendedValue(void* values, float* weights, int count, void* target,
                                        CApplicatorInfo*, float weight) const
{
    getBlendedValue(values, weights, count, target, weight);
}

void CAnimationTrack::getKeyBasedValue(int, int, float, void*, float) const {}

// Unlike the weighted applyBlendedValue, this does not forward to the weighted get, so giving that
// one a body leaves this one without effect.
void CAnimationTrack::applyKeyBasedValue(int, int, float, void*, CApplicatorInfo*, float) const {}

void CAnimationTrack::getKeyBasedValue(int, void*, float) const {}

void CAnimationTrack::applyKeyBasedValue(int, void*, CApplicatorInfo*, float) const {}

// m_animation is dereferenced without a test, here and in the other by-time methods, so it must
// not be null.
void CAnimationTrack::getValue(int time, void* out, bool interpolate) const
{
    ByTime::getValue({*this}, *m_animation, time, out, interpolate);
}

void CAnimationTrack::applyValue(int time, void* target, CApplicatorInfo* info,
                                 bool interpolate) const
{
    ByTime::applyValue({*this}, *m_animation, time, target, info, interpolate);
}

// The type of the third argument picks the overload: with int n = 5, passing n selects this form
// and binds hint to n, while passing 5 or 5.f selects the weighted form.
void CAnimationTrack::getValue(int time, void* out, int& hint, bool interpolate) const
{
    ByTime::getValue({*this}, *m_animation, time, out, hint, interpolate);
}

void CAnimationTrack::applyValue(int time, void* target, CApplicatorInfo* info, int& hint,
                                 bool interpolate) const
{
    ByTime::applyValue({*this}, *m_animation, time, target, info, hint, interpolate);
}

void CAnimationTrack::getValue(int time, void* out, float weight, bool interpolate) const
{
    ByTime::getValue({*this}, *m_animation, time, out, weight, interpolate);
}

void CAnimationTrack::applyValue(int time, void* target, CApplicatorInfo* info, float weight,
                                 bool interpolate) const
{
    ByTime::applyValue({*this}, *m_animation, time, target, info, weight, interpolate);
}

void CAnimationTrack::getValue(int time, void* out, int& hint, float weight, bool interpolate) const
{
    ByTime::getValue({*this}, *m_animation, time, out, hint, weight, interpolate);
}

// The hint comes before the weight, and both before interpolate; the numeric types convert
// silently, so keep this order when forwarding.
void CAnimationTrack::applyValue(int time, void* target, CApplicatorInfo* info, int& hint,
                                 float weight, bool interpolate) const
{
    ByTime::applyValue({*this}, *m_animation, time, target, info, hint, weight, interpolate);
}

}  // namespace collada
}  // namespace talvek
