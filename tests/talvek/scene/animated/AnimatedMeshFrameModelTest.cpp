// The frame an animated mesh node shows against the numpy model (frame_model.py) over a sweep of
// loops, speeds (NaN and infinities too), loop modes, frames set and times up to the wrap of the
// millisecond clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "talvek/os/Timer.h"
#include "talvek/scene/CAnimatedMeshSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "talvek/video/ReferenceModelTest.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;

// Replays cases computed by a Python model against the real node. Each line holds the inputs of
// one case followed by the expected loop ends, frame and number of end callbacks; the test builds
// a new node per line, animates it once and compares. The clock is set before the node is made,
// and the settings follow in a fixed order, because the loop has to be known before a frame is set
// inside it.
class CCountingEndCallBack : public scene::IAnimationEndCallBack {
public:
    void onAnimationEnd(scene::IAnimatedMeshSceneNode*) override { ++Calls; }
    int Calls = 0;
};

class AnimatedMeshFrameModel : public videotest::ReferenceModelTest<AnimatedMeshFrameModel> {
public:
    static constexpr const char* kScript = "talvek/scene/animated/frame_model.py";
    static constexpr std::uint32_t kNow = 10000;
};

TEST_F(AnimatedMeshFrameModel, FramesMatchTheModel)
{
    streamtest::SRunningEngine engine;
    const std::vector<std::string> lines = cases("frame");
    // Guards against a model that prints little or nothing, which would otherwise pass with 0
    // mismatches.
    ASSERT_GT(lines.size(), 1000u);
    int mismatches = 0;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        unsigned frames = 0;
        int begin = 0, end = 0, looping = 0, start = 0, last = 0, notified = 0;
        // Read as text, since stream extraction into a float does not accept "nan" or "inf" while
        // strtof does.
        std::string fpsText, setText;
        float frame = 0;
        std::uint64_t afterMs = 0;
        in >> frames >> begin >> end >> fpsText >> looping >> setText >> afterMs >> start >> last >>
            frame >> notified;
        ASSERT_FALSE(in.fail()) << line;
        // Empty meshes are enough: playback depends on their number, not on their content.
        const intrusive_ptr<scene::SAnimatedMesh> mesh(new scene::SAnimatedMesh());
        for (unsigned i = 0; i < frames; ++i)
            mesh->addMesh(intrusive_ptr<scene::CMesh>(new scene::CMesh()));
        os::Timer::setTime(kNow);
        const intrusive_ptr<scene::CAnimatedMeshSceneNode> node = testsupport::adopt(
            new scene::CAnimatedMeshSceneNode(mesh, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
        const intrusive_ptr<CCountingEndCallBack> ends =
            testsupport::adopt(new CCountingEndCallBack());
        node->setAnimationEndCallback(ends.get());
        node->setAnimationSpeed(std::strtof(fpsText.c_str(), nullptr));
        node->setLoopMode(looping != 0);
        node->setFrameLoop(begin, end);
        if (setText != "none")
            node->setCurrentFrame(std::strtof(setText.c_str(), nullptr));
        // Added in 64 bits, then cut to 32 like the millisecond clock: an afterMs of 4294957296
        // gives 2^32, so time 0.
        node->onAnimate(static_cast<std::uint32_t>(kNow + afterMs));
        // The tolerance is absolute up to frame 1 and relative above it: 0.00001 at frame 0.5,
        // 0.002 at frame 200. A NaN frame fails the comparison and counts as a mismatch.
        const bool same =
            node->getStartFrame() == start && node->getEndFrame() == last &&
            std::abs(node->getFrameNr() - frame) <= 1e-5f * std::max(1.0f, std::abs(frame)) &&
            ends->Calls == notified;
        // Counts every mismatch but prints only the first ten, so a broken formula does not flood
        // the output; the total is checked after the loop.
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << line << ": loop " << node->getStartFrame() << ".."
                          << node->getEndFrame() << ", frame " << node->getFrameNr() << ", "
                          << ends->Calls << " calls";
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
