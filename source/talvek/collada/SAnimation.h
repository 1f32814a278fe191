// The animation records of a ".bdae" file, read in place: one SAnimation per animated channel,
// with its key-time and key-value sources, its samplers (which source is the input, which the
// output), its channels (what is animated) and the optional quantisation and default-value
// records. The post-load pass turns the samplers' source indices into references once; the
// records are read-only after that. The track chosen for an animation lives with the file
// (CResFile), not in the record.
//
// Key times are frame numbers at 30 frames per second (type codes 1 and 3: unsigned 8 and 16
// bits) or milliseconds (type code 4: signed 32 bits), chosen by the input of sampler 0 for
// every sampler of the animation.
#pragma once

#include <cstdint>

#include "ResFile/Ref.h"

namespace talvek {
namespace collada {

struct SAnimationSource {
    enum E_TYPE : std::int32_t { ET_UBYTE = 1, ET_USHORT = 3, ET_INT = 4, ET_FLOAT = 6 };

    std::int32_t Type;
    std::int32_t ComponentCount;
    std::int32_t KeyCount;
    // KeyCount x ComponentCount elements of the type, packed.
    res::Ref<std::uint8_t> Data;
};

struct SAnimationSampler {
    // 0: step (the key at or before the time is held); other values: linear.
    std::uint32_t Interpolation;
    // Indices of the animation's sources in the file; references after the post-load pass.
    res::Ref<SAnimationSource> Input;
    res::Ref<SAnimationSource> Output;
    res::Ref<SAnimationSource> Optional[2];
};

struct SChannel {
    // What is animated (numbering of the file format).
    enum Type : std::uint32_t {
        ET_POSITION = 1,
        ET_POSITION_X = 2,
        ET_POSITION_Y = 3,
        ET_POSITION_Z = 4,
        ET_ROTATION = 5,
        ET_ROTATION_X = 6,
        ET_ROTATION_Y = 7,
        ET_ROTATION_Z = 8,
        ET_ROTATION_ANGLE = 9,
        ET_SCALE = 10,
        ET_SCALE_X = 11,
        ET_SCALE_Y = 12,
        ET_SCALE_Z = 13,
        ET_MORPH_WEIGHT = 14,
        ET_IMAGE_FILE_LIST = 15,
        ET_LIGHT_COLOR = 16,
        ET_VISIBILITY = 20,
        ET_MATERIAL = 26,
        ET_PARTICLE_FIRST = 28,
        ET_PARTICLE_DIRECTION = 33,
        ET_PARTICLE_SPIN_AXIS = 39,
        ET_PARTICLE_LAST = 46,
        ET_MATERIAL_PARAMETER = 62,
        ET_TEXTURE_OFFSET_U = 63,
        ET_TEXTURE_OFFSET_V = 64,
        ET_TEXTURE_ROTATION = 65,
        ET_TEXTURE_SCALE_U = 66,
        ET_TEXTURE_SCALE_V = 67,
        // A query value of getAnimation: any of the texture-transform types.
        ET_TEXTURE_TRANSFORM_ANY = 256
    };

    std::uint32_t Unread0;
    res::String Target;
    std::uint32_t ChannelType;
    // Type 14: the low byte is the morph target; types 62 to 67: the material parameter's name
    // (read through getParameterName); otherwise compared as a byte.
    std::uint32_t Parameter;

    const char* getParameterName() const
    {
        return reinterpret_cast<const res::String*>(&Parameter)->c_str();
    }
};

struct SAnimationQuantization {
    enum E_ENCODING : std::uint32_t { EE_BYTE = 0, EE_SHORT = 1, EE_FLOAT = 2 };

    std::uint32_t Encoding;
    // One float per component each: value = offset + stored x scale.
    res::Ref<float> Scale;
    res::Ref<float> Offset;
};

struct SAnimationDefaults {
    std::uint32_t ComponentMask;
    std::int32_t Count;
    res::Ref<std::uint8_t> Value;
};

struct SAnimation {
    res::String Id;
    // The sources are an array of the count at 4 (the runtime does not read the count).
    res::vector<SAnimationSource> Sources;
    std::int32_t SamplerCount;
    res::Ref<SAnimationSampler> Samplers;
    std::int32_t ChannelCount;
    res::Ref<SChannel> Channels;
    // 0 in the file; the track is kept by the file (CResFile::getTrack).
    std::uint32_t TrackSlot;
    res::Ref<SAnimationDefaults> Defaults;
    res::Ref<SAnimationQuantization> Quantization;

    // Null outside [0, count) or when the records are not in the file.
    const SAnimationSampler* getSampler(int index) const;
    const SChannel* getChannel(int index) const;

    // The key of `sampler` at or before `time` (milliseconds) and the factor toward the next key:
    // true when the value lies between key and key + 1 at factor t, false when it is the key's
    // own (t not written). False with key not written for an unknown key encoding or no keys.
    bool findKeyFrameNo(int sampler, int time, int& key, float& t) const;
    bool findKeyFrameNo(int sampler, int time, int& key) const;
    // The same, starting from the key the caller remembered (hint).
    bool findKeyFrameNo(int sampler, int time, int& key, float& t, int hint) const;
    // Last key time minus first key time of sampler 0's input, in whole milliseconds.
    int getLength(int sampler) const;
};

static_assert(sizeof(SAnimationSource) == 16 && sizeof(SAnimationSampler) == 20 &&
                  sizeof(SChannel) == 16 && sizeof(SAnimationQuantization) == 12 &&
                  sizeof(SAnimationDefaults) == 12 && sizeof(SAnimation) == 40,
              "animation records keep the file's layout");

}  // namespace collada
}  // namespace talvek
