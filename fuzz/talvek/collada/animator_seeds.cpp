// Writes the seed corpus of the animator fuzz target into the folder named on the command line:
// kit-made ".bdae" scenes with clips and events, each behind two blocks of updates (a plain play
// through the clip, and one of wild times, scales and clip indices): the kit's scene; the scene
// with an animation of every channel type aimed at its nodes, morph, light and materials, and
// clips ending before they start, empty and at the ends of the int range; the same with the
// shared key hint and no clips; a document of events only, in 8-bit frames; events in 16-bit
// frames; and the kit's scene hooked wrong (fewer lists than keys, negative and huge key and list
// counts, an unknown key type, clip counts past the file). The corpus keeps what this writes (a
// test compares them), beside the crash inputs added to it later.
//   fuzz_seeds_talvek_collada_animator <corpus folder>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AnimatorFuzzInput.h"
#include "DocumentSeeds.h"
#include "databuild/KitScene.h"

namespace {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using fuzzsupport::animator::SUpdate;

// What each channel type of the track samples animates in the kit's scene; the others keep
// their targets (particle systems: none in the scene).
void aimAtTheKitScene(bdae::AnimationChannel& channel)
{
    const std::uint32_t type = channel.type;
    if ((type >= 1 && type <= 13) || type == 20) {
        channel.target =
            type >= 6 && type <= 9 ? databuild::kKitSceneElbowNode : databuild::kKitSceneCubeNode;
    } else if (type == 14) {
        channel.target = databuild::kKitSceneMorphController;
        channel.parameter = 0;
    } else if (type == 16) {
        channel.target = databuild::kKitSceneLight;
    } else if (type == 26 || type == 62) {
        channel.target = "lit-material";
    } else if (type >= 63 && type <= 67) {
        channel.target = "pane-material";
    }
}

bdae::Document everyChannel()
{
    bdae::Document d = databuild::kitScene();
    const bdae::Document tracks = bdae::samples::trackAnimations();
    for (bdae::Animation animation : tracks.animations) {
        for (bdae::AnimationChannel& channel : animation.channels)
            aimAtTheKitScene(channel);
        d.animations.push_back(animation);
    }
    d.images.insert(d.images.end(), tracks.images.begin(), tracks.images.end());
    d.clips.push_back({"late", 250, 2600});
    d.clips.push_back({"backwards", 900, 100});
    d.clips.push_back({"empty", 500, 500});
    d.clips.push_back({"widest", INT_MIN, INT_MAX});
    return d;
}

bdae::Document sharedHint()
{
    bdae::Document d = everyChannel();
    d.animationFlag = 1;
    d.clips.clear();
    return d;
}

bdae::Document eventsOnly()
{
    bdae::Document d;
    d.events = bdae::EventsTrack{L::U8, {3, 15, 15, 30}, {{"a", "b"}, {std::nullopt}, {"c"}, {}}};
    return d;
}

bdae::Document eventsInFrames16()
{
    bdae::Document d = databuild::kitScene();
    d.events->keyType = L::U16;
    d.events->keys = {0, 15, 30};
    return d;
}

// Through the clip from its start, looping, then holding at its end.
std::vector<SUpdate> play()
{
    std::vector<SUpdate> updates;
    for (std::uint32_t i = 0; i < SUpdate::kCount; ++i) {
        SUpdate update;
        update.TimeMs = 5000 + 125 * i;
        if (i == 0)
            update.Flags = SUpdate::kSetClip | SUpdate::kSetLoop | SUpdate::kLoop;
        if (i == 12)
            update.Flags = SUpdate::kSetLoop;
        updates.push_back(update);
    }
    return updates;
}

// Times backwards, at 0 and at the ends of the range, scales that are not finite, negative,
// huge or tiny, clips outside the library.
std::vector<SUpdate> wild()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    const std::uint8_t clip = SUpdate::kSetClip, loopOff = SUpdate::kSetLoop,
                       loopOn = SUpdate::kSetLoop | SUpdate::kLoop;
    return {
        {4000, 1, 0, clip},
        {4500, -1, -1, clip},
        {3000, 2, 1, clip | loopOff},
        {0, 1, 0, 0},
        {UINT32_MAX, 1, 4, clip},
        {UINT32_MAX, nan, 0, 0},
        {1, inf, 0, 0},
        {2, -inf, 2, clip | loopOn},
        {1000, 0, 0, 0},
        {0x80000000u, -0.5f, 3, clip},
        {0x7FFFFFFFu, 1e30f, INT16_MIN, clip},
        {5, -1e30f, INT16_MAX, clip | loopOff},
        {6, 1e-40f, 0, clip},
        {7000, 1, 5, clip},
        {6000, 1, 0, 0},
        {6001, -3, 0, loopOn},
        {9000, 0.001f, 0, 0},
        {9000, 1, 0, 0},
        {12345678, 1, 1, clip},
        {0, -1, 0, 0},
    };
}

bdae::samples::HookedDocument hookedKit(const std::string& name,
                                        std::vector<std::pair<bdae::Field, std::uint32_t>> words)
{
    bdae::Hooks hooks;
    for (const auto& [field, value] : words)
        hooks.words[field] = value;
    return {name, databuild::kitScene(), hooks};
}

std::vector<bdae::samples::HookedDocument> documents()
{
    namespace E = L::events;
    namespace D = L::document;
    return {
        {"kit-scene", databuild::kitScene(), {}},
        {"every-channel", everyChannel(), {}},
        {"shared-hint", sharedHint(), {}},
        {"events-only", eventsOnly(), {}},
        {"events-frames16", eventsInFrames16(), {}},
        hookedKit("events-fewer-lists", {{{"eventsTrack", E::kListCount}, 1}}),
        hookedKit("events-keys-negative", {{{"eventsTrack", E::kKeyCount}, std::uint32_t(-1)}}),
        hookedKit("events-keys-huge", {{{"eventsTrack", E::kKeyCount}, INT_MAX}}),
        hookedKit("events-lists-negative",
                  {{{"eventsTrack", E::kListCount}, std::uint32_t(INT_MIN)}}),
        hookedKit("events-names-past", {{{"eventsTrack.lists[1]", 0}, 1000}}),
        hookedKit("events-type-unknown", {{{"eventsTrack", E::kKeyType}, 7}}),
        hookedKit("clips-count-huge", {{{"root", D::kClips}, INT_MAX}}),
        hookedKit("clips-count-negative", {{{"root", D::kClips}, std::uint32_t(-1)}}),
    };
}

// The documents behind the block, each named with the suffix.
std::vector<bdae::samples::HookedDocument> named(const char* suffix)
{
    std::vector<bdae::samples::HookedDocument> seeds = documents();
    for (bdae::samples::HookedDocument& seed : seeds)
        seed.name += std::string(suffix) + ".bdae";
    return seeds;
}

}  // namespace

int main(int argc, char** argv)
{
    using fuzzsupport::animator::writeUpdates;
    const int status = fuzzsupport::writeSeeds(argc, argv, named(""), writeUpdates(play()));
    return status != 0 ? status
                       : fuzzsupport::writeSeeds(argc, argv, named("-wild"), writeUpdates(wild()));
}
