// A .bdae document from any bytes, loaded by a null-driver device's resource-file manager: when it
// loads, the track its file stored for every animation and the per-animation track the database
// constructs (also for every image file list) are asked by time at the ends of the int range and
// around the keys, with and without hint and interpolation, relative and weighted, into value
// buffers and into a target of the animation's kind (a scene node, a light, a material of the
// null driver, plain float slots, a root node for image lists); the values are blended, summed
// and read back. Nothing may read outside what the file holds.
#include <boost/intrusive_ptr.hpp>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CAnimationTrackEx.h"
#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/ITexture.h"

#include "DocumentFuzzSupport.h"
#include "MaterialFuzzSupport.h"

namespace {

using namespace talvek;
using collada::CAnimationTrack;
using collada::CAnimationTrackEx;
using collada::IAnimationTrackEx;
using collada::SAnimation;
using collada::animation_track::CApplicatorInfo;
using collada::animation_track::CMaterialApplicatorInfo;

constexpr int kTimes[] = {INT_MIN, -1, 0, 1, 500, 1000, INT_MAX};
// Every value fits; values are at most 20 bytes.
constexpr int kValueBytes = 64;
constexpr int kValues = 3;

struct alignas(16) SValue {
    std::uint8_t Bytes[kValueBytes];
};

// A material whose renderer has parameters of several kinds (colours, texture matrices, integer
// vectors), on the document device's null driver, made once.
video::CMaterial& material()
{
    // Kept for the process, as the device is.
    static const auto* made = [] {
        video::IVideoDriver& driver = *fuzzsupport::documentDevice().getVideoDriver();
        video::IShaderManager& shaders = *driver.getShaderManager();
        const boost::intrusive_ptr<video::IShader> shader(
            new fuzzsupport::CParameterShader(shaders.getShaders().getNextId(), &driver), false);
        shaders.addShader("tracks", shader);
        const std::uint16_t id = fuzzsupport::buildRenderer(driver, shader, "tracks", {"Base"});
        auto* m = new boost::intrusive_ptr<video::CMaterial>(
            video::CMaterial::allocate(driver.getMaterialRendererManager()->getRenderer(id)));
        fuzzsupport::check(*m != nullptr);
        return m;
    }();
    return **made;
}

// The targets of one animation, by what its channel 0 animates.
struct STargets {
    explicit STargets(const collada::CColladaDatabase& database)
        : Node(new scene::CEmptySceneNode(-1), false),
          Root(new collada::CRootSceneNode(database), false)
    {
    }

    void* of(const SAnimation& animation)
    {
        const collada::SChannel* channel = animation.getChannel(0);
        const std::uint32_t type = channel ? channel->ChannelType : 0;
        if ((type >= 1 && type <= 13) || type == 20)
            return Node.get();
        if (type == 15)
            return Root.get();
        if (type == 16)
            return &Light;
        if (type >= 62 && type <= 67)
            return &material();
        return Slots;
    }

    boost::intrusive_ptr<scene::CEmptySceneNode> Node;
    boost::intrusive_ptr<collada::CRootSceneNode> Root;
    video::CLight Light;
    alignas(16) float Slots[16] = {};
};

// A material parameter of the renderer for each id in turn, and ids it does not have.
CApplicatorInfo* infoFor(const SAnimation& animation, CMaterialApplicatorInfo& info, int round)
{
    const collada::SChannel* channel = animation.getChannel(0);
    if (!channel || channel->ChannelType < 62 || channel->ChannelType > 67)
        return nullptr;
    const std::uint16_t count = material().getParameterIdEnd();
    info.ParameterId = round % (count + 2) < count ? static_cast<std::uint16_t>(round % (count + 2))
                                                   : CMaterialApplicatorInfo::NO_PARAMETER;
    return &info;
}

void askStored(const SAnimation& a, const CAnimationTrackEx& track, void* target,
               CApplicatorInfo* info)
{
    fuzzsupport::check(track.getValueSize() > 0 && track.getValueSize() <= 20);
    SValue values[kValues] = {};
    float weights[kValues] = {1, 0.5f, -0.25f};
    int hint = 0;
    for (int time : kTimes) {
        for (bool interpolate : {false, true}) {
            SValue& out = values[(time & 0xFF) % kValues];
            track.getValue(a, time, out.Bytes, interpolate);
            track.getValue(a, time, out.Bytes, hint, interpolate);
            fuzzsupport::check(hint >= 0);
            track.getValue(a, 0, time, out.Bytes, hint, interpolate);
            track.getValue(a, time, out.Bytes, 0.5f, interpolate);
            track.getValue(a, time, out.Bytes, hint, 0.75f, interpolate);
            track.applyValue(a, time, target, info, interpolate);
            track.applyValue(a, time, target, info, hint, interpolate);
            track.applyValue(a, 1000, time, target, info, hint, interpolate);
            track.applyValue(a, time, target, info, 0.5f, interpolate);
            track.applyValue(a, time, target, info, hint, 0.25f, interpolate);
        }
    }
    SValue out;
    track.getIdentityValue(out.Bytes);
    track.getBlendedValue(values, weights, kValues, out.Bytes);
    track.getAddedValue(values, weights, kValues, out.Bytes);
    track.getBlendedValue(values, weights, kValues, out.Bytes, 0.5f);
    track.applyBlendedValue(values, weights, kValues, target, info);
    track.applyAddedValue(values, weights, kValues, target, info);
    track.applyValue(values[0].Bytes, target, info);
    track.retrieveValue(target, out.Bytes);
}

void askConstructed(CAnimationTrack& track, void* target, CApplicatorInfo* info, bool textures)
{
    int hint = 0;
    for (int time : kTimes) {
        for (bool interpolate : {false, true}) {
            // An image list's values are texture references.
            if (textures) {
                boost::intrusive_ptr<video::ITexture> texture;
                track.getValue(time, &texture, interpolate);
                track.getValue(time, &texture, hint, interpolate);
            } else {
                SValue out = {};
                track.getValue(time, out.Bytes, interpolate);
                track.getValue(time, out.Bytes, hint, interpolate);
                track.getValue(time, out.Bytes, 0.5f, interpolate);
                track.getValue(time, out.Bytes, hint, 0.75f, interpolate);
            }
            fuzzsupport::check(hint >= 0);
            track.applyValue(time, target, info, interpolate);
            track.applyValue(time, target, info, hint, interpolate);
            track.applyValue(time, target, info, 0.5f, interpolate);
            track.applyValue(time, target, info, hint, 0.25f, interpolate);
        }
    }
    if (textures)
        return;
    SValue values[kValues] = {};
    float weights[kValues] = {0.25f, 0.25f, 0.5f};
    SValue out;
    track.getBlendedValue(values, weights, kValues, out.Bytes);
    track.getAddedValue(values, weights, kValues, out.Bytes);
}

// `inLibrary`: one of the document's animations, whose tracks the load stored (an image list's
// own animation has a stored track only where the file lays it over a library record).
void ask(const collada::CColladaDatabase& database, STargets& targets, const SAnimation& a,
         int round, bool inLibrary)
{
    const IAnimationTrackEx* stored = database.getTrack(&a);
    const IAnimationTrackEx* chosen = collada::CColladaDatabase::getAnimationTrackEx(&a);
    fuzzsupport::check(!inLibrary || stored == chosen);
    const boost::intrusive_ptr<CAnimationTrack> constructed(database.constructAnimation(&a), false);
    fuzzsupport::check(!constructed || constructed->getAnimationTrackEx() == chosen);
    CMaterialApplicatorInfo material("fuzz", 0);
    CApplicatorInfo* info = infoFor(a, material, round);
    void* target = targets.of(a);
    const collada::SChannel* channel = a.getChannel(0);
    const bool imageList = channel && channel->ChannelType == 15;
    // Every stateless track is a CAnimationTrackEx.
    if (stored)
        askStored(a, *static_cast<const CAnimationTrackEx*>(stored), target, info);
    if (constructed) {
        fuzzsupport::check(constructed->getReferenceCount() == 1);
        askConstructed(*constructed, target, info, imageList);
    }
}

void play(const collada::CColladaDatabase& database)
{
    STargets targets(database);
    const collada::SCollada* root = database.getRoot();
    int round = 0;
    for (const SAnimation& animation : root->Animations)
        ask(database, targets, animation, round++, true);
    for (const collada::SImage& image : root->Images)
        if (const collada::SImageIFL* list = image.List.get())
            ask(database, targets, list->Animation, round++, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzzsupport::forEachLoadedDocument(data, size, play);
    return 0;
}
