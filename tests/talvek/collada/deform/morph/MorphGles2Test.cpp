// A morphing quad drawn by the scene manager through Mesa's GL ES 2.0 driver: the quad that
// covers the frame blended with one of half its size by a weight that a morph-weight track
// applied directly sets. The frame shows the rectangle that the numpy model's blended corners
// span, and frames after the first allocate nothing outside the process-buffer heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../../animation/gl/AnimationGlesTestSupport.h"
#include "MorphTestSupport.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/SAnimation.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace morphtest {
namespace {

using animgltest::kHeight;
using animgltest::kWidth;

constexpr const char* kFlatVertex = "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
constexpr const char* kColourFragment = "precision mediump float;\n"
                                        "uniform vec4 colour;\n"
                                        "void main() { gl_FragColor = colour; }\n";

const std::vector<float> kQuad = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
const std::vector<float> kNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};

std::vector<float> scaled(const std::vector<float>& values, float by)
{
    std::vector<float> out;
    for (float v : values)
        out.push_back(v * by);
    return out;
}

// The quad document of the animation tests, its node instantiating the morph of the quad and a
// quad of half its size (normalized, initial weight 0), whose weight the animation keys at 0 and
// 1000 ms from 0 to 1. The quad is drawn white.
bdae::Document morphDocument()
{
    bdae::Document d = animgltest::quadDocument(
        animgltest::programEffect("flat", "flat.vsh", "flat.fsh",
                                  {effecttest::parameter("colour", 7, video::ESPT_CONSTANT,
                                                         effecttest::bytesOf<float>({1, 1, 1, 1}))},
                                  {{"colour", 0, 0}}));
    bdae::Geometry small = d.geometries[0];
    small.id = "quad-small";
    small.streams[0] = {L::Float, 3, {}};
    for (float v : scaled(kQuad, 0.5f))
        small.streams[0].values.push_back(v);
    d.geometries.push_back(small);
    d.controllers = {morphController("morph", "#quad-geometry", 0, {1}, {0})};
    bdae::Instance& instance = d.visualScenes[0].nodes[0].instances[0];
    instance.kind = L::scene::kController;
    instance.url = "#morph";
    d.animations = {animgltest::animation("weight", collada::SChannel::ET_MORPH_WEIGHT, "morph", "",
                                          {0, 1000}, {L::Float, 1, {0, 1}})};
    return d;
}

// Pixels whose centre lies more than a pixel inside or outside the rectangle of the corners
// (clip coordinates) that are not drawn as it says; the first few are described.
std::string coverageMismatches(const std::vector<std::uint8_t>& frame,
                               const std::vector<float>& corners)
{
    float minX = corners[0], maxX = corners[0], minY = corners[1], maxY = corners[1];
    for (std::size_t v = 0; v < corners.size(); v += 3) {
        minX = std::min(minX, corners[v]);
        maxX = std::max(maxX, corners[v]);
        minY = std::min(minY, corners[v + 1]);
        maxY = std::max(maxY, corners[v + 1]);
    }
    const double pixelX = 2.0 / kWidth, pixelY = 2.0 / kHeight;
    int mismatches = 0;
    std::string out;
    for (int y = 0; y < kHeight; ++y) {
        const double cy = (y + 0.5) * pixelY - 1;
        for (int x = 0; x < kWidth; ++x) {
            const double cx = (x + 0.5) * pixelX - 1;
            const bool inside = cx > minX + pixelX && cx < maxX - pixelX && cy > minY + pixelY &&
                                cy < maxY - pixelY;
            const bool outside = cx < minX - pixelX || cx > maxX + pixelX || cy < minY - pixelY ||
                                 cy > maxY + pixelY;
            if (!inside && !outside)
                continue;
            const bool drawn = animgltest::pixelAt(frame, x, y)[0] > 128;
            if (drawn != inside && ++mismatches <= 5)
                out += "(" + std::to_string(x) + ", " + std::to_string(y) +
                       (drawn ? " drawn) " : " empty) ");
        }
    }
    return mismatches ? std::to_string(mismatches) + " pixels: " + out : "";
}

class MorphOnGles2 : public animgltest::QuadSceneOnGles {};

TEST_F(MorphOnGles2, AWeightSetByItsTrackMovesTheDrawnQuadAsTheModelBlendsIt)
{
    ASSERT_TRUE(build(morphDocument(), "flat.vsh", kFlatVertex, "flat.fsh", kColourFragment));
    collada::CMorphingMesh* mesh = root->getMorphingMesh("morph");
    ASSERT_TRUE(mesh);
    // The instance's material is the base's too; the map is made for the output buffer.
    EXPECT_EQ(mesh->getMaterial(0), material);
    EXPECT_EQ(mesh->getTargets()[0].Mesh->getMaterial(0), material);
    EXPECT_TRUE(mesh->getMaterialVertexAttributeMap(0));
    const collada::SAnimation* weight = database.getAnimation("weight");
    ASSERT_TRUE(weight);
    // Unanimated, the weight is what the document holds.
    void* initial = nullptr;
    ASSERT_EQ(database.getDefaultValue(weight, &initial), 1);
    EXPECT_EQ(*static_cast<const float*>(initial), *mesh->getTargetWeight(0));

    const int times[] = {0, 250, 500, 800, 1000, 1500};
    std::vector<SModelCase> questions;
    for (int time : times) {
        const float w = std::min(time, 1000) / 1000.0f;
        questions.push_back(
            {0, 0, 4, true, {{1, kQuad, kNormals}, {w, scaled(kQuad, 0.5f), kNormals}}});
    }
    const std::vector<std::string> answers = modelAnswers(questions);
    ASSERT_EQ(answers.size(), questions.size());

    for (animgltest::EInterface which :
         {animgltest::EInterface::Stateless, animgltest::EInterface::PerAnimation}) {
        for (std::size_t c = 0; c < questions.size(); ++c) {
            SCOPED_TRACE(testing::Message()
                         << animgltest::nameOf(which) << " at " << times[c] << " ms");
            ASSERT_TRUE(animgltest::applyAt(which, database, *weight, times[c],
                                            mesh->getTargetWeight(0), nullptr, true));
            EXPECT_FLOAT_EQ(*mesh->getTargetWeight(0), questions[c].Entries[1].Weight);
            const std::vector<std::uint8_t> frame = draw();
            // The model's corners follow the base weight in its answer.
            const std::vector<float> answer = floatsOf(answers[c]);
            ASSERT_GE(answer.size(), 13u);
            const std::vector<float> corners(answer.begin() + 1, answer.begin() + 13);
            ASSERT_EQ(corners.size(), 12u);
            EXPECT_EQ(coverageMismatches(frame, corners), "");
            // Each draw gave its scratch buffer back.
            EXPECT_EQ(mesh->getPreparedBuffers(), 0u);
        }
    }
}

TEST_F(MorphOnGles2, FramesAfterTheFirstAllocateNothingOutsideTheProcessBufferHeap)
{
    ASSERT_TRUE(build(morphDocument(), "flat.vsh", kFlatVertex, "flat.fsh", kColourFragment));
    collada::CMorphingMesh* mesh = root->getMorphingMesh("morph");
    ASSERT_TRUE(mesh);
    draw();
    *mesh->getTargetWeight(0) = 1;
    {
        testsupport::TalvekAllocScope frame;
        driver->clearBuffers(3);
        device->getSceneManager()->drawAll();
        EXPECT_EQ(frame.allocationsSince(), 0);
    }
    EXPECT_EQ(coverageMismatches(context.readPixels(), scaled(kQuad, 0.5f)), "");
}

}  // namespace
}  // namespace morphtest
