// Which track plays an animation: the stateless track stored for it when its file loads
// (getAnimationTrackEx) and the per-animation track of the older interface (constructAnimation).
// Both read the same choice, made from channel 0's type, the key encoding of the quantisation
// record and, for material parameters, the layout of source 1. The file is untrusted: before a
// track is handed out, every key it can be asked for is checked to be in the file, so the tracks
// themselves never meet a key they cannot read.
#include "talvek/collada/CColladaDatabase.h"

#include <cstdint>
#include <cstdio>

#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/animation_track/CFloat.h"
#include "talvek/collada/animation_track/CFloatEx.h"
#include "talvek/collada/animation_track/CImageFileList.h"
#include "talvek/collada/animation_track/CTextureTransform.h"
#include "talvek/collada/animation_track/CTextureTransformEx.h"
#include "talvek/collada/animation_track/CVector3d.h"
#include "talvek/collada/animation_track/CVector3dEx.h"
#include "talvek/collada/animation_track/CVirtual.h"
#include "talvek/collada/animation_track/CVisibility.h"
#include "talvek/collada/animation_track/CVisibilityEx.h"
#include "talvek/collada/animation_track/CWeight.h"
#include "talvek/collada/animation_track/CWeightEx.h"
#include "talvek/collada/animation_track/TrackTypes.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

using namespace animation_track;

namespace {

// The track chosen for an animation and how its keys are stored: Components elements of Width
// bytes a key in sampler 0's output (one sampler per channel for texture transforms), scale and
// offset arrays of Components floats when Quantised, a default value of DefaultBytes bytes.
struct STrackChoice {
    const IAnimationTrackEx* Track = nullptr;
    // Null when the older interface has no track of this kind.
    CAnimationTrack* (*MakeOld)(SAnimation&) = nullptr;
    int Components = 0;
    int Width = 0;
    bool Quantised = false;
    int DefaultBytes = 0;
    bool PerChannelSamplers = false;
    bool ImageFileList = false;
};

template <class Old> CAnimationTrack* makeOld(SAnimation& animation)
{
    return new Old(animation);
}

template <class TrackEx>
STrackChoice generic(int components, int width, bool withOld = true, int defaultBytes = 0)
{
    STrackChoice choice;
    choice.Track = &TrackEx::getInstance();
    choice.MakeOld = withOld ? &makeOld<CVirtual<TrackEx>> : nullptr;
    choice.Components = components;
    choice.Width = width;
    choice.DefaultBytes = defaultBytes;
    return choice;
}

template <class Old, class TrackEx>
STrackChoice named(const TrackEx& track, int components, int width, int defaultBytes = 0)
{
    STrackChoice choice;
    choice.Track = &track;
    choice.MakeOld = &makeOld<Old>;
    choice.Components = components;
    choice.Width = width;
    choice.DefaultBytes = defaultBytes;
    return choice;
}

constexpr int VECTOR_BYTES = 3 * sizeof(float);

// Scene-node channels (types 1 to 13) whose key values are stored as E.
template <class E> STrackChoice sceneNodeChoice(std::uint32_t type)
{
    constexpr int width = sizeof(E);
    STrackChoice choice;
    switch (type) {
    case SChannel::ET_POSITION:
        choice = generic<CSceneNodePositionEx<E>>(3, width);
        break;
    case SChannel::ET_POSITION_X:
        choice = generic<CSceneNodePositionXEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    case SChannel::ET_POSITION_Y:
        choice = generic<CSceneNodePositionYEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    case SChannel::ET_POSITION_Z:
        choice = generic<CSceneNodePositionZEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    case SChannel::ET_ROTATION:
        choice = generic<CSceneNodeQuaternionEx<E>>(4, width);
        break;
    case SChannel::ET_ROTATION_X:
    case SChannel::ET_ROTATION_Y:
    case SChannel::ET_ROTATION_Z:
        // The animator binds only the angle of type 9; the older interface has no track for these.
        choice = generic<CSceneNodeQuaternionAngleEx<E>>(1, width, false, VECTOR_BYTES);
        break;
    case SChannel::ET_ROTATION_ANGLE:
        choice = generic<CSceneNodeQuaternionAngleEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    case SChannel::ET_SCALE:
        choice = generic<CSceneNodeScaleEx<E>>(3, width);
        break;
    case SChannel::ET_SCALE_X:
        choice = generic<CSceneNodeScaleXEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    case SChannel::ET_SCALE_Y:
        choice = generic<CSceneNodeScaleYEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    default:
        choice = generic<CSceneNodeScaleZEx<E>>(1, width, true, VECTOR_BYTES);
        break;
    }
    choice.Quantised = width != sizeof(float);
    return choice;
}

// Material parameters (type 62), by the layout of source 1.
STrackChoice materialChoice(const SAnimation& animation)
{
    const SAnimationSource* layout = animation.Sources[1];
    if (!layout)
        return {};
    const int components = layout->ComponentCount;
    if (layout->Type == SAnimationSource::ET_FLOAT) {
        switch (components) {
        case 1:
            return generic<CMaterialFloatEx<1>>(1, sizeof(float));
        case 2:
            return generic<CMaterialFloatEx<2>>(2, sizeof(float));
        case 3:
            return generic<CMaterialFloatEx<3>>(3, sizeof(float));
        case 4:
            return generic<CMaterialFloatEx<4>>(4, sizeof(float));
        default:
            return {};
        }
    }
    if (layout->Type != SAnimationSource::ET_UBYTE)
        return {};
    if (components == 3)
        return generic<CMaterialColorEx<3>>(3, 1);
    if (components == 4)
        return generic<CMaterialColorEx<4>>(4, 1);
    const SAnimationDefaults* defaults = animation.Defaults.get();
    if (components != 1 || !defaults || defaults->Count < 2)
        return {};
    switch (defaults->ComponentMask) {
    case 1:
        return generic<CMaterialColorEx<4, 0>>(1, 1, true, 4);
    case 2:
        return generic<CMaterialColorEx<4, 1>>(1, 1, true, 4);
    case 4:
        return generic<CMaterialColorEx<4, 2>>(1, 1, true, 4);
    case 8:
        return generic<CMaterialColorEx<4, 3>>(1, 1, true, 4);
    case 15:
        // All four bytes from the keys.
        return generic<CMaterialColorEx<4>>(4, 1);
    default:
        return {};
    }
}

// What the channel type (and the encoding) chooses; Track null when nothing plays it. `encoding`
// is set for the scene-node types whose encoding is not a key encoding.
STrackChoice chooseTrack(const SAnimation& animation, std::uint32_t type, bool& unknownEncoding)
{
    unknownEncoding = false;
    if (type >= SChannel::ET_POSITION && type <= SChannel::ET_SCALE_Z) {
        const SAnimationQuantization* quantization = animation.Quantization.get();
        const std::uint32_t encoding =
            quantization ? quantization->Encoding : std::uint32_t{SAnimationQuantization::EE_FLOAT};
        switch (encoding) {
        case SAnimationQuantization::EE_BYTE:
            return sceneNodeChoice<char>(type);
        case SAnimationQuantization::EE_SHORT:
            return sceneNodeChoice<short>(type);
        case SAnimationQuantization::EE_FLOAT:
            return sceneNodeChoice<float>(type);
        default:
            unknownEncoding = true;
            return {};
        }
    }
    if (type >= 28 && type <= SChannel::ET_PARTICLE_LAST) {
        if (type == SChannel::ET_PARTICLE_DIRECTION || type == SChannel::ET_PARTICLE_SPIN_AXIS)
            return named<CVector3d>(CVector3dEx::s_Instance, 3, sizeof(float));
        return named<CFloat>(CFloatEx::s_Instance, 1, sizeof(float));
    }
    if (type >= SChannel::ET_TEXTURE_OFFSET_U && type <= SChannel::ET_TEXTURE_SCALE_V) {
        STrackChoice choice = named<CTextureTransform>(CTextureTransformEx::s_Instance, 1,
                                                       sizeof(float), 5 * sizeof(float));
        choice.PerChannelSamplers = true;
        return choice;
    }
    switch (type) {
    case SChannel::ET_MORPH_WEIGHT:
        return named<CWeight>(CWeightEx::s_Instance, 1, sizeof(float));
    case SChannel::ET_IMAGE_FILE_LIST: {
        STrackChoice choice;
        choice.ImageFileList = true;
        return choice;
    }
    case SChannel::ET_LIGHT_COLOR:
        return generic<CLightColorEx<unsigned char>>(3, 1);
    case SChannel::ET_VISIBILITY:
        return named<CVisibility>(CVisibilityEx::s_Instance, 1, sizeof(float));
    case SChannel::ET_MATERIAL_PARAMETER:
        return materialChoice(animation);
    default:
        return {};
    }
}

const char* idOf(const SAnimation& animation)
{
    const char* id = animation.Id.c_str();
    return id ? id : "";
}

void logRefusal(const SAnimation& animation, const char* why)
{
    char line[256];
    std::snprintf(line, sizeof line, "CColladaDatabase: animation \"%.160s\" %s; it does not play",
                  idOf(animation), why);
    os::Printer::log(line, ELL_WARNING);
}

// The bytes of one stored key time, 0 for a time encoding the key search does not read.
int keyTimeWidth(const SAnimationSource& input)
{
    switch (input.Type) {
    case SAnimationSource::ET_UBYTE:
        return 1;
    case SAnimationSource::ET_USHORT:
        return 2;
    case SAnimationSource::ET_INT:
        return 4;
    default:
        return 0;
    }
}

// Whether sampler `index` has key times and `components` values of `width` bytes for each.
const char* samplerFault(const SAnimation& animation, int index, int timeWidth, int components,
                         int width)
{
    const SAnimationSampler* sampler = animation.getSampler(index);
    const SAnimationSource* input = sampler ? sampler->Input.get() : nullptr;
    const SAnimationSource* output = sampler ? sampler->Output.get() : nullptr;
    if (!input || !output)
        return "has a channel without its sampler, input or output";
    if (input->KeyCount <= 0)
        return "has no keys";
    const std::uint64_t keys = std::uint32_t(input->KeyCount);
    if (timeWidth > 0 && !res::detail::resolve(&input->Data, input->Data.Value, keys * timeWidth,
                                               std::size_t(timeWidth)))
        return "has key times outside the file";
    const std::uint64_t needed = keys * std::uint64_t(components);
    if (needed == 0)
        return nullptr;
    const std::uint64_t held =
        output->KeyCount > 0 && output->ComponentCount > 0
            ? std::uint64_t(output->KeyCount) * std::uint64_t(output->ComponentCount)
            : 0;
    if (held < needed || !res::detail::resolve(&output->Data, output->Data.Value,
                                               needed * std::uint64_t(width), std::size_t(width)))
        return "holds fewer key values than its keys need";
    return nullptr;
}

// Null when every key the track can be asked for is in the file, else why not.
const char* keyFault(const SAnimation& animation, const STrackChoice& choice)
{
    const SAnimationSampler* first = animation.getSampler(0);
    const SAnimationSource* times = first ? first->Input.get() : nullptr;
    if (!times)
        return "has no sampler with key times";
    const int timeWidth = keyTimeWidth(*times);
    const int samplers = choice.PerChannelSamplers ? animation.ChannelCount : 1;
    for (int j = 0; j < samplers; ++j)
        if (const char* fault =
                samplerFault(animation, j, timeWidth, choice.Components, choice.Width))
            return fault;
    if (choice.Quantised) {
        const SAnimationQuantization* quantization = animation.Quantization.get();
        const auto components = std::uint32_t(choice.Components);
        if (!quantization->Scale.get(components) || !quantization->Offset.get(components))
            return "has a quantisation shorter than its values";
    }
    if (choice.DefaultBytes > 0) {
        const SAnimationDefaults* defaults = animation.Defaults.get();
        if (!defaults || !res::detail::resolve(&defaults->Value, defaults->Value.Value,
                                               std::uint64_t(choice.DefaultBytes), 1))
            return "has no default value of its layout";
    }
    return nullptr;
}

// The choice for an animation whose keys are all there; a refusal is logged.
STrackChoice readableChoice(const SAnimation* animation)
{
    if (!animation)
        return {};
    // Without a channel there is nothing to animate.
    const SChannel* channel = animation->getChannel(0);
    if (!channel)
        return {};
    if (!animation->getSampler(0)) {
        logRefusal(*animation, "has no sampler");
        return {};
    }
    bool unknownEncoding = false;
    const STrackChoice choice = chooseTrack(*animation, channel->ChannelType, unknownEncoding);
    if (unknownEncoding) {
        logRefusal(*animation, "has a key encoding that is none of s8, s16 and float");
        return {};
    }
    if (!choice.Track && !choice.ImageFileList)
        return {};
    if (const char* fault = keyFault(*animation, choice)) {
        logRefusal(*animation, fault);
        return {};
    }
    return choice;
}

}  // namespace

const IAnimationTrackEx* CColladaDatabase::getAnimationTrackEx(const SAnimation* animation)
{
    return readableChoice(animation).Track;
}

CAnimationTrack* CColladaDatabase::constructAnimation(const SAnimation* animation) const
{
    const STrackChoice choice = readableChoice(animation);
    if (!choice.Track && !choice.ImageFileList)
        return nullptr;
    // Tracks read the record and never write it; the older interface takes it as it was made.
    SAnimation& record = const_cast<SAnimation&>(*animation);
    if (choice.ImageFileList) {
        // The frames' textures belong to the image-file list that embeds the animation.
        const SCollada* root = getRoot();
        if (!root)
            return nullptr;
        for (const SImage& image : root->Images) {
            const SImageIFL* list = image.IsList ? image.List.get() : nullptr;
            if (list && &list->Animation == animation)
                return new CImageFileList(record, *list, m_file.get());
        }
        return nullptr;
    }
    return choice.MakeOld ? choice.MakeOld(record) : nullptr;
}

CAnimationTrack* CColladaDatabase::constructAnimation(int index) const
{
    return constructAnimation(getAnimation(index));
}

CAnimationTrack* CColladaDatabase::constructAnimation(const char* id) const
{
    return constructAnimation(getAnimation(id));
}

}  // namespace collada
}  // namespace talvek
