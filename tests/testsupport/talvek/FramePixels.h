// Frames of a GL test read back and compared: a scene drawn with its glDrawElements counted and
// its pixels read, pixels unlike the black background, and pixels that differ between two frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace testsupport {

// A frame as read back (RGBA, bottom row first) and the glDrawElements it took.
struct SDrawnFrame {
    std::vector<std::uint8_t> Pixels;
    std::uint64_t DrawElements = 0;
};

// Draws one frame through `scene.draw(batching)`, expecting no GL error, and reads it back.
template <class Scene>
SDrawnFrame drawFrame(Scene& scene, const GlesContext& context, bool batching)
{
    GLCallCounter counter;
    scene.draw(batching);
    SDrawnFrame frame;
    frame.DrawElements = counter.count("glDrawElements");
    EXPECT_EQ(talvek::video::detail::gl().glGetError(), GLenum(GL_NO_ERROR));
    frame.Pixels = context.readPixels();
    return frame;
}

// The pixels (RGBA) whose channels differ by more than the tolerance; every pixel of the larger
// when the sizes differ.
inline unsigned differingPixels(const std::vector<std::uint8_t>& a,
                                const std::vector<std::uint8_t>& b, int tolerance = 1)
{
    if (a.size() != b.size())
        return unsigned(std::max(a.size(), b.size()) / 4);
    unsigned count = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

// Pixels (RGBA) whose colour is not black.
inline unsigned litPixels(const std::vector<std::uint8_t>& rgba)
{
    unsigned lit = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        lit += rgba[i] | rgba[i + 1] | rgba[i + 2] ? 1 : 0;
    return lit;
}

}  // namespace testsupport
