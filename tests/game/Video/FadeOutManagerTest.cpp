// The fade-out manager on Mesa's GL ES 2.0 driver with the effect manager's "fadeOut" material:
// the alphas a fade sets and when it ends, for a table of durations and frame times (negative
// and not-a-number durations end at once); fades of several nodes side by side, removal by id,
// nodes without a textured material, subtrees however deep; and the picture of a textured quad
// (a mesh, a skinned, a modular skinned and a morphing mesh node) at each alpha of a fade
// against fade_model.py (numpy, from the picture's pixels and the blend).
#include "Video/FadeOutManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FadeOutTestSupport.h"
#include "talvek/collada/IMesh.h"
#include "talvek/scene/CEmptySceneNode.h"

namespace fadetest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A fade's alpha while it runs; kEnded where the update answers that it is over.
constexpr float kEnded = -1;

struct SFadeCase {
    const char* Name;
    float Duration;
    std::vector<float> Steps;
    // After each step: the alpha set, or kEnded.
    std::vector<float> Alphas;
};

const SFadeCase kFadeCases[] = {
    {"quarters", 1000, {250, 250, 250, 250}, {0.75f, 0.5f, 0.25f, kEnded}},
    {"past the end", 1000, {400, 700}, {0.6f, kEnded}},
    {"whole at once", 1000, {1000}, {kEnded}},
    {"no time passing", 1000, {0, 0, 500}, {1, 1, 0.5f}},
    {"short frames", 100, {30, 30, 30, 30}, {0.7f, 0.4f, 0.1f, kEnded}},
    {"zero duration", 0, {0}, {kEnded}},
    {"negative duration", -5, {0}, {kEnded}},
    {"negative duration, time going back", -5, {-10}, {kEnded}},
    {"not-a-number duration", kNaN, {10}, {kEnded}},
    {"not-a-number frame", 1000, {250, kNaN}, {0.75f, kEnded}},
};

class FadeOutManagerTest : public ::testing::Test {};

TEST_F(FadeOutManagerTest, AlphasAndEndOfEachFade)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    for (const SFadeCase& c : kFadeCases) {
        SCOPED_TRACE(c.Name);
        const intrusive_ptr<video::CMaterial> own = scene.material();
        CQuadNode quad(screen.driver(), "quad", own);
        FadeOutManager* fades = FadeOutManager::GetInstance();
        fades->addFadeOutElement(quad.Node.get(), c.Duration);
        // The fade's material shows the picture, opaque to begin with.
        const intrusive_ptr<video::CMaterial> faded = quad.material();
        ASSERT_NE(faded, own);
        EXPECT_EQ(faded->getMaterialRenderer(), scene.Effects->QueryFXMaterial("fadeOut"));
        intrusive_ptr<video::ITexture> shown;
        faded->getParameter(faded->getMaterialRenderer()->getParameterID("myTexture"), 0, shown);
        EXPECT_EQ(shown, scene.Texture);
        float last = 1;
        for (std::size_t k = 0; k < c.Steps.size(); ++k) {
            fades->update(c.Steps[k]);
            const bool ended = c.Alphas[k] == kEnded;
            EXPECT_EQ(fades->getElements().empty(), ended) << "step " << k;
            // An ended fade leaves the alpha it set last.
            if (!ended)
                last = c.Alphas[k];
            EXPECT_EQ(alphaColorOf(*quad.material()), grey(last)) << "step " << k;
            if (ended)
                break;
        }
        EXPECT_EQ(quad.material(), faded);
        FadeOutManager::DestroyInstance();
    }
    EXPECT_EQ(screen.log.texts(), std::vector<std::string>{});
}

TEST_F(FadeOutManagerTest, FadesRunSideBySideAndGoById)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    CQuadNode first(screen.driver(), "first", scene.material());
    CQuadNode second(screen.driver(), "second", scene.material());
    CQuadNode third(screen.driver(), "third", scene.material());
    FadeOutManager* fades = FadeOutManager::GetInstance();
    EXPECT_EQ(fades->addFadeOutElement(first.Node.get(), 1000), 0);
    EXPECT_EQ(fades->addFadeOutElement(second.Node.get(), 500), 1);
    EXPECT_EQ(fades->addFadeOutElement(third.Node.get(), 2000), 2);
    fades->update(250);
    EXPECT_EQ(alphaColorOf(*first.material()), grey(0.75f));
    EXPECT_EQ(alphaColorOf(*second.material()), grey(0.5f));
    EXPECT_EQ(alphaColorOf(*third.material()), grey(0.875f));

    // Removed by id, a fade changes its node no more; the others go on.
    fades->RemoveById(0);
    fades->RemoveById(7);
    fades->update(250);
    EXPECT_EQ(alphaColorOf(*first.material()), grey(0.75f));
    EXPECT_EQ(alphaColorOf(*third.material()), grey(0.75f));
    ASSERT_EQ(fades->getElements().size(), 1u);
    // The second ended in that walk; the one after it was still updated.
    EXPECT_EQ(alphaColorOf(*second.material()), grey(0.5f));
    EXPECT_EQ(fades->getElements()[0]->getId(), 2);

    // Ids go on counting; fades that end together all go, and the walk reaches the one after.
    CQuadNode fourth(screen.driver(), "fourth", scene.material());
    EXPECT_EQ(fades->addFadeOutElement(first.Node.get(), 100), 3);
    EXPECT_EQ(fades->addFadeOutElement(second.Node.get(), 100), 4);
    EXPECT_EQ(fades->addFadeOutElement(fourth.Node.get(), 1000), 5);
    fades->update(500);
    ASSERT_EQ(fades->getElements().size(), 2u);
    EXPECT_EQ(fades->getElements()[0]->getId(), 2);
    EXPECT_EQ(fades->getElements()[1]->getId(), 5);
    EXPECT_EQ(alphaColorOf(*third.material()), grey(0.5f));
    EXPECT_EQ(alphaColorOf(*fourth.material()), grey(0.5f));
    EXPECT_EQ(screen.log.texts(), std::vector<std::string>{});
}

TEST_F(FadeOutManagerTest, UntexturedMaterialsKeepTheirLookForTheFadesDuration)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    const intrusive_ptr<video::CMaterial> plain = scene.material(false);
    CQuadNode quad(screen.driver(), "plain", plain);
    CQuadNode bare(screen.driver(), "bare", nullptr);
    FadeOutManager* fades = FadeOutManager::GetInstance();
    fades->addFadeOutElement(quad.Node.get(), 1000);
    fades->addFadeOutElement(bare.Node.get(), 1000);
    fades->addFadeOutElement(nullptr, 1000);
    fades->update(500);
    EXPECT_EQ(quad.material(), plain);
    EXPECT_EQ(bare.material(), nullptr);
    EXPECT_EQ(fades->getElements().size(), 3u);
    fades->update(500);
    EXPECT_TRUE(fades->getElements().empty());
    EXPECT_EQ(quad.material(), plain);
}

TEST_F(FadeOutManagerTest, SubtreesFadeWithTheirRoot)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    const intrusive_ptr<scene::ISceneNode> root =
        testsupport::adopt(new scene::CEmptySceneNode(-1));
    CQuadNode child(screen.driver(), "child", scene.material());
    CQuadNode grandchild(screen.driver(), "grandchild", scene.material());
    CQuadNode outside(screen.driver(), "outside", scene.material());
    const intrusive_ptr<video::CMaterial> outsideMaterial = outside.material();
    root->addChild(child.Node.get());
    child.Node->addChild(grandchild.Node.get());
    FadeOutManager* fades = FadeOutManager::GetInstance();
    fades->addFadeOutElement(root.get(), 400);
    fades->update(100);
    EXPECT_EQ(alphaColorOf(*child.material()), grey(0.75f));
    EXPECT_EQ(alphaColorOf(*grandchild.material()), grey(0.75f));
    EXPECT_EQ(outside.material(), outsideMaterial);
    grandchild.Node->remove();
    child.Node->remove();
}

// A chain far deeper than a walk by recursion would survive, with the quad at its end.
TEST_F(FadeOutManagerTest, DeepTreesFade)
{
    constexpr int kDepth = 200000;
    REQUIRE_GAME_2D(screen, 64, 64);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    CQuadNode quad(screen.driver(), "deep", scene.material());
    std::vector<intrusive_ptr<scene::ISceneNode>> chain;
    chain.reserve(kDepth);
    for (int k = 0; k < kDepth; ++k)
        chain.push_back(testsupport::adopt(new scene::CEmptySceneNode(-1)));
    // Linked from the end, so that no parent has parents yet to look through.
    chain.back()->addChild(quad.Node.get());
    for (int k = kDepth - 1; k > 0; --k)
        chain[k - 1]->addChild(chain[k].get());
    FadeOutManager* fades = FadeOutManager::GetInstance();
    fades->addFadeOutElement(chain.front().get(), 1000);
    fades->update(500);
    EXPECT_EQ(alphaColorOf(*quad.material()), grey(0.5f));
    FadeOutManager::DestroyInstance();
    // Taken apart from the end, so that no node lets go of a long chain below it.
    quad.Node->remove();
    while (!chain.empty()) {
        chain.back()->remove();
        chain.pop_back();
    }
}

TEST_F(FadeOutManagerTest, WithoutTheFadeMaterialNothingChanges)
{
    REQUIRE_GAME_2D(screen, 64, 64);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    scene.Effects->Clear();
    screen.log.clear();
    const intrusive_ptr<video::CMaterial> own = scene.material();
    CQuadNode quad(screen.driver(), "quad", own);
    FadeOutManager* fades = FadeOutManager::GetInstance();
    fades->addFadeOutElement(quad.Node.get(), 1000);
    EXPECT_EQ(screen.log.texts(),
              (std::vector<std::string>{"FadeOutManager::switchMaterial: no \"fadeOut\" material",
                                        "\n"}));
    fades->update(500);
    EXPECT_EQ(quad.material(), own);
    EXPECT_EQ(fades->getElements().size(), 1u);
}

// The picture of a quad under a fade of 1000 ms in steps of 250 ms, over a grey screen, texel
// by texel against the model: the quad as a plain mesh node, and built from kit documents as a
// skinned, a modular skinned and a morphing mesh node, whose materials the fade switches alike.
TEST_F(FadeOutManagerTest, FadedQuadShowsThePictureBlendedByItsAlpha)
{
    constexpr int kSize = 256;
    REQUIRE_GAME_2D(screen, kSize, kSize);
    CFadeScene scene(screen);
    ASSERT_TRUE(scene.ready()) << testing::PrintToString(screen.log.texts());
    const video::SColor clear(255, 90, 120, 150);
    const std::vector<float> alphas = {1.0f, 0.75f, 0.5f, 0.25f};
    std::vector<std::string> cases;
    for (float alpha : alphas) {
        std::ostringstream line;
        line << scene.PicturePath << ' ' << int(clear.getRed()) << ' ' << int(clear.getGreen())
             << ' ' << int(clear.getBlue()) << ' ' << alpha;
        cases.push_back(line.str());
    }
    const std::vector<std::vector<std::string>> expected =
        testsupport::modelAnswers("game/Video/fade_model.py", cases);
    ASSERT_EQ(expected.size(), alphas.size());

    struct SKind {
        const char* Name;
        scene::E_SCENE_NODE_TYPE Type;
        collada::E_MESH_TYPE MeshType;
        std::optional<EDeformedQuad> Deformed;
    };
    const SKind kinds[] = {
        {"mesh", collada::ESNT_COLLADA_MESH, collada::EMT_MESH, std::nullopt},
        {"skinned mesh", collada::ESNT_COLLADA_SKINNED_MESH, collada::EMT_SKINNED_MESH,
         EDeformedQuad::Skinned},
        {"modular skinned mesh", collada::ESNT_COLLADA_MODULAR_SKINNED_MESH,
         collada::EMT_MODULAR_SKINNED_MESH, EDeformedQuad::Modular},
        {"morphing mesh", collada::ESNT_COLLADA_MESH, collada::EMT_MORPHING_MESH,
         EDeformedQuad::Morphing},
    };
    for (const SKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        std::optional<CQuadNode> plain;
        std::optional<CDeformedQuadNode> deformed;
        scene::ISceneNode* shown = nullptr;
        scene::IMesh* mesh = nullptr;
        if (kind.Deformed) {
            deformed.emplace(screen, *kind.Deformed, scene.material());
            ASSERT_TRUE(deformed->Node) << testing::PrintToString(screen.log.texts());
            shown = deformed->Root.get();
            mesh = deformed->Node->getMesh().get();
            ASSERT_EQ(deformed->Node->getType(), kind.Type);
        } else {
            plain.emplace(screen.driver(), "quad", scene.material());
            shown = plain->Node.get();
            mesh = plain->Mesh.get();
        }
        ASSERT_EQ(static_cast<collada::IMesh*>(mesh)->getType(), kind.MeshType);
        scene.manager().getRootSceneNode()->addChild(shown);
        const intrusive_ptr<video::CMaterial> own = mesh->getMaterial(0);

        FadeOutManager* fades = FadeOutManager::GetInstance();
        fades->addFadeOutElement(shown, 1000);
        const intrusive_ptr<video::CMaterial> faded = mesh->getMaterial(0);
        ASSERT_TRUE(faded);
        EXPECT_NE(faded, own);
        EXPECT_EQ(faded->getMaterialRenderer(), scene.Effects->QueryFXMaterial("fadeOut"));
        intrusive_ptr<video::ITexture> texture;
        faded->getParameter(faded->getMaterialRenderer()->getParameterID("myTexture"), 0, texture);
        EXPECT_EQ(texture, scene.Texture);
        for (std::size_t a = 0; a < alphas.size(); ++a) {
            SCOPED_TRACE("alpha " + std::to_string(alphas[a]));
            if (a > 0)
                fades->update(250);
            EXPECT_EQ(alphaColorOf(*mesh->getMaterial(0)), grey(alphas[a]));
            scene.frame(clear);
            ASSERT_EQ(expected[a].size(), 4u);
            for (int t = 0; t < 4; ++t) {
                // The centre of texel t, halfway up the quad.
                const float x = -kQuadHalf + 2 * kQuadHalf * (float(t) + 0.5f) / 4;
                const int px = int((x + 1) / 2 * kSize);
                const std::uint32_t actual = screen.pixel(px, kSize / 2) >> 8;
                const std::uint32_t want = std::uint32_t(std::stoul(expected[a][t], nullptr, 16));
                EXPECT_TRUE(game2dtest::near(actual, want, 2))
                    << "texel " << t << ": " << game2dtest::hex(actual).substr(2) << " against "
                    << expected[a][t];
            }
        }
        FadeOutManager::DestroyInstance();
        shown->remove();
    }
    EXPECT_EQ(screen.log.texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace fadetest
