// Image-file lists over frames that ImageMagick writes, loaded through the GL ES 2.0 device so that
// every frame becomes a texture, with a material whose texture follows one of the lists. The
// track constructAnimation makes for a list: its own get by time wraps the time by the loop
// length (the last millisecond key) and leaves the hint alone, the inherited one does not wrap,
// and a list keyed in frame numbers has no loop length; applied by time on the constructed root,
// the frame reaches the material and the quad shows its colour.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "AnimationGlesTestSupport.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/animation_track/CImageFileList.h"

namespace animgltest {
namespace {

constexpr const char* kFramedVertex = "varying vec2 uv;\n"
                                      "void main() {\n"
                                      "    gl_Position = vec4(position.xy, 0.0, 1.0);\n"
                                      "    uv = texcoord0;\n"
                                      "}\n";
constexpr const char* kFramedFragment = "precision highp float;\n"
                                        "uniform sampler2D picture;\n"
                                        "varying vec2 uv;\n"
                                        "void main() { gl_FragColor = texture2D(picture, uv); }\n";

// One colour a frame, by ImageMagick's name and as drawn.
struct SFrame {
    const char* File;
    const char* Colour;
    std::array<int, 4> Drawn;
};
const SFrame kFrames[] = {{"f0.png", "red", {255, 0, 0, 255}},
                          {"f1.png", "lime", {0, 255, 0, 255}},
                          {"f2.png", "blue", {0, 0, 255, 255}},
                          {"f3.png", "yellow", {255, 255, 0, 255}}};

// The material's list in milliseconds (loop length 1000), and one in frame numbers at 30 a
// second (0, 499, 999 and 1999 ms).
constexpr const char* kTimed = "timed";
constexpr const char* kCounted = "counted";

bdae::Document framedDocument()
{
    const bdae::Effect effect = programEffect("framed", "framed.vsh", "framed.fsh",
                                              {images("picture", {0})}, {{"picture", 0, 0}});
    bdae::Document d = quadDocument(effect, {images("picture", {0})});
    std::vector<std::string> files;
    for (const SFrame& f : kFrames)
        files.push_back(f.File);
    d.images = {{kTimed, "", {L::S32, 1, {0, 250, 500, 1000}}, files},
                {kCounted, "", {L::U16, 1, {0, 15, 30, 60}}, files}};
    return d;
}

class ImageFileListOnGles : public QuadSceneOnGles {};

TEST_F(ImageFileListOnGles, FramesFollowTheTimeWrappedOnlyByTheListsOwnGet)
{
    for (const SFrame& f : kFrames)
        data.png(f.File, f.Colour, 8, 8);
    ASSERT_TRUE(
        build(framedDocument(), "framed.vsh", kFramedVertex, "framed.fsh", kFramedFragment));
    const collada::CResFile& file = *database.getResFile();
    const std::uint16_t picture = parameterId("picture");
    ASSERT_NE(picture, video::CMaterialRenderer::NO_PARAMETER);
    const auto frame = [&](const char* list, int k) {
        return file.getTexture(database.getImage(list)->List.get(), std::uint32_t(k));
    };
    for (const char* list : {kTimed, kCounted})
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(frame(list, k)) << list << " frame " << k;
            EXPECT_EQ(frame(list, k)->getOriginalSize(), core::dimension2d<int>(8, 8));
        }
    // Until a track plays, the material shows frame 0.
    EXPECT_TRUE(near(pixelAt(draw(), 400, 240), kFrames[0].Drawn, 1));

    struct SCase {
        const char* List;
        int Time;
        int Wrapped;    // the frame of the list's own get by time
        int Unwrapped;  // the frame of the inherited get and apply by time
    };
    const SCase cases[] = {
        {kTimed, 0, 0, 0},      {kTimed, 300, 1, 1},    {kTimed, 999, 2, 2},  {kTimed, 1000, 0, 3},
        {kTimed, 1300, 1, 3},   {kTimed, 2600, 2, 3},   {kTimed, 1250, 1, 3}, {kCounted, 100, 0, 0},
        {kCounted, 1300, 2, 2}, {kCounted, 2600, 3, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.List << " at " << c.Time << " ms");
        const collada::SImageIFL* list = database.getImage(c.List)->List.get();
        const intrusive_ptr<collada::CAnimationTrack> made(
            database.constructAnimation(&list->Animation), false);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getAnimationTrackEx(), nullptr);
        auto& track = static_cast<collada::animation_track::CImageFileList&>(*made);

        intrusive_ptr<video::ITexture> texture;
        track.getValue(c.Time, &texture);
        EXPECT_EQ(texture, frame(c.List, c.Wrapped));
        int hint = 77;
        texture = nullptr;
        track.getValue(c.Time, &texture, hint);
        EXPECT_EQ(texture, frame(c.List, c.Wrapped));
        EXPECT_EQ(hint, 77);

        const collada::CAnimationTrack& inherited = *made;
        texture = nullptr;
        inherited.getValue(c.Time, &texture, false);
        EXPECT_EQ(texture, frame(c.List, c.Unwrapped));

        if (std::string(c.List) != kTimed)
            continue;
        inherited.applyValue(c.Time, root.get(), nullptr, false);
        intrusive_ptr<video::ITexture> shown;
        EXPECT_TRUE(material->getParameter(picture, 0, shown));
        EXPECT_EQ(shown, frame(c.List, c.Unwrapped));
        EXPECT_TRUE(near(pixelAt(draw(), 400, 240), kFrames[c.Unwrapped].Drawn, 1));
    }
}

}  // namespace
}  // namespace animgltest
