// Writes the seed corpus of the animation_tracks fuzz target into the folder named on the command
// line: the kit's animations of every track kind (what `databuild tracks` writes), the same with
// every sampler stepping, the same with each quantised channel claiming another encoding than
// its values are stored in, and the documents whose animation records fall short. The corpus keeps
// what this writes (a test compares them), beside the crash inputs added to it later.
//   fuzz_seeds_talvek_collada_animation_tracks <corpus folder>
#include <utility>
#include <vector>

#include "DocumentSeeds.h"

namespace {

namespace bdae = databuild::bdae;

bdae::Document stepping()
{
    bdae::Document d = bdae::samples::trackAnimations();
    for (bdae::Animation& a : d.animations)
        for (bdae::AnimationSampler& s : a.samplers)
            s.interpolation = 0;
    return d;
}

// s8 values read as s16, s16 as floats, floats as s8.
bdae::Document mislabelled()
{
    bdae::Document d = bdae::samples::trackAnimations();
    for (bdae::Animation& a : d.animations)
        if (a.quantisation)
            a.quantisation->encoding = (a.quantisation->encoding + 1) % 3;
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<bdae::samples::HookedDocument> seeds = {
        {"tracks.bdae", bdae::samples::trackAnimations(), {}},
        {"tracks-step.bdae", stepping(), {}},
        {"tracks-mislabelled.bdae", mislabelled(), {}},
    };
    for (bdae::samples::HookedDocument& hooked : bdae::samples::trackHooks())
        seeds.push_back(std::move(hooked));
    return fuzzsupport::writeSeeds(argc, argv, seeds);
}
