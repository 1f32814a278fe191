// The base of every track: IAnimationTrackEx with the by-time operations built on the key-based
// ones (the steps of detail/KeysAtTime.h), and the relative and weighted by-time forms. No data;
// see IAnimationTrackEx for the contract.
#pragma once

#include "talvek/collada/IAnimationTrackEx.h"

namespace talvek {
namespace collada {

class CAnimationTrackEx : public IAnimationTrackEx {
public:
    using IAnimationTrackEx::applyValue;
    using IAnimationTrackEx::getValue;

    void getValue(const SAnimation& animation, int time, void* out,
                  bool interpolate) const override;
    void applyValue(const SAnimation& animation, int time, void* target, CApplicatorInfo* info,
                    bool interpolate) const override;
    void getValue(const SAnimation& animation, int time, void* out, int& hint,
                  bool interpolate) const override;
    void applyValue(const SAnimation& animation, int time, void* target, CApplicatorInfo* info,
                    int& hint, bool interpolate) const override;

    // The value relative to the key at or before `baseTime`.
    virtual void getValue(const SAnimation& animation, int baseTime, int time, void* out, int& hint,
                          bool interpolate) const;
    virtual void getValue(const SAnimation& animation, int time, void* out, float weight,
                          bool interpolate) const;
    virtual void getValue(const SAnimation& animation, int time, void* out, int& hint, float weight,
                          bool interpolate) const;
    virtual void applyValue(const SAnimation& animation, int baseTime, int time, void* target,
                            CApplicatorInfo* info, int& hint, bool interpolate) const;
    virtual void applyValue(const SAnimation& animation, int time, void* target,
                            CApplicatorInfo* info, float weight, bool interpolate) const;
    virtual void applyValue(const SAnimation& animation, int time, void* target,
                            CApplicatorInfo* info, int& hint, float weight, bool interpolate) const;

    // Copies getValueSize() bytes of the target into out; tracks with object targets ask the
    // object.
    virtual void retrieveValue(void* target, void* out) const;
};

}  // namespace collada
}  // namespace talvek
