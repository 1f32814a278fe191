// The track of an image file list (channel type 15): its keys are the list's frames, and a value
// is the frame's texture (a boost::intrusive_ptr<video::ITexture>, whose slot the get forms assign,
// taking a reference). The target is the Collada root node, which sets the texture on every
// material parameter bound to the list's animation. Frame k's texture is the one the resource file
// keeps for the list; a frame without one gives a null texture, a key outside the frames writes
// nothing. Blend and add do nothing; there is no stateless counterpart.
//
// The appended get-by-time forms loop: they take the time modulo the loop length (the last key
// time, when the times are milliseconds; otherwise, or when it is 0 or below, the time as it is).
// The inherited by-time forms, which the animator calls through its own timeline, do not.
//
// Holds a reference on the resource file, which keeps the animation and the list. Made by
// CColladaDatabase::constructAnimation with one reference for the creator. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CResFile.h"

namespace talvek {
namespace video {
class ITexture;
}

namespace collada {
namespace animation_track {

class CImageFileList final : public CAnimationTrack {
public:
    using Texture = boost::intrusive_ptr<video::ITexture>;
    using CAnimationTrack::getKeyBasedValue;
    using CAnimationTrack::getValue;

    // `animation` is the list's own; `file` (may be null: no textures) holds both.
    CImageFileList(SAnimation& animation, const SImageIFL& list, CResFile* file);

    int getValueSize() const override { return sizeof(Texture); }
    void getBlendedValue(void*, float*, int, void*) const override {}
    void getAddedValue(void*, float*, int, void*) const override {}
    // key0's texture; t and key1 are not used.
    void getKeyBasedValue(int key0, int key1, float t, void* out) const override;
    void applyKeyBasedValue(int key0, int key1, float t, void* target,
                            CApplicatorInfo* info) const override;
    void getKeyBasedValue(int key, void* out) const override;
    void applyKeyBasedValue(int key, void* target, CApplicatorInfo* info) const override;
    const IAnimationTrackEx* getAnimationTrackEx() const override { return nullptr; }

    // Writes nothing.
    virtual void getIdentityValue(void*) const {}
    // The texture of the frame at the time within the loop; the hint is neither read nor written.
    virtual void getValue(int time, void* out) const;
    virtual void getValue(int time, void* out, int& hint) const;

    int getLoopLength() const { return m_loopLength; }

private:
    // False outside the frames.
    bool textureOf(int key, Texture& texture) const;

    boost::intrusive_ptr<CResFile> m_file;
    const SImageIFL* m_list;
    int m_loopLength;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
