// The screen effects the facade opens. The item showcase: the kit level's block scene handed to
// the showcase effect, every other sound paused with a short fade, the item's sound by its
// resource; and the way back. The death effect of the game-over menus: the darkening effect with
// its fade started again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "Video/EffectManager.h"
#include "Video/NightEffectProxy.h"
#include "Video/ShowItemEffectProxy.h"
#include "databuild/GameScenes.h"
#include "databuild/Level.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "menus/Hud/Hud.h"
#include "talvek/scene/ISceneNode.h"

namespace {

class SoundLog : public SoundManager {
public:
    int PlayEx(int id, const talvek::core::vector3d<float>*, bool, float, float, int, bool) override
    {
        played.push_back(id);
        return 1;
    }
    void PauseAllSounds(int group, float fade) override { paused.emplace_back(group, fade); }
    void ResumeAllSounds(int group) override { resumed.push_back(group); }

    std::vector<int> played;
    std::vector<std::pair<int, float>> paused;
    std::vector<int> resumed;
};

// The previous sound manager back when the test ends.
class SoundScope {
public:
    SoundScope() : m_previous(SoundManager::s_instance) { SoundManager::s_instance = &log; }
    ~SoundScope() { SoundManager::s_instance = m_previous; }
    SoundScope(const SoundScope&) = delete;
    SoundScope& operator=(const SoundScope&) = delete;

    SoundLog log;

private:
    SoundManager* m_previous;
};

TEST(HudFacadeShowItem, TheItemsSceneGoesToTheShowcaseWithItsSound)
{
    REQUIRE_GAME_2D(screen);
    const databuild::ResArray written = databuild::writeLevelRoot(screen.root());
    ASSERT_TRUE(written.ok) << written.error;
    screen.reloadIndex();
    EffectManager* effects = EffectManager::GetInstance(&screen.device());
    ASSERT_NE(effects->GetShowItemProxy(), nullptr);
    struct Case {
        int resource;
        int sound;
        bool scene;
    } const cases[] = {
        {databuild::kBlockSceneId, 2549, true},
        {databuild::kHeroSceneId, 2549, true},
        // Not a scene: the showcase opens empty. Two items have sounds of their own.
        {databuild::kHudListInGameId, 2549, false},
        {545, 2553, false},
        {464, 2550, false},
    };
    {
        Hud hud;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.resource);
            SoundScope sounds;
            hud.BeginShowItem(c.resource);
            EXPECT_EQ(effects->getCurrentState(), EFFECTSTATE_SHOW_ITEM);
            talvek::scene::ISceneNode* item = effects->GetShowItemProxy()->getItemSceneNode();
            EXPECT_EQ(item != nullptr, c.scene);
            ASSERT_EQ(sounds.log.paused.size(), 1u);
            EXPECT_EQ(sounds.log.paused[0].first, -1);
            EXPECT_FLOAT_EQ(sounds.log.paused[0].second, 0.1f);
            EXPECT_EQ(sounds.log.played, std::vector<int>{c.sound});
            hud.EndShowItem();
            EXPECT_EQ(effects->getCurrentState(), EFFECTSTATE_DEFAULT);
            EXPECT_EQ(effects->GetShowItemProxy()->getItemSceneNode(), nullptr)
                << "the showcase lets the item go";
            EXPECT_EQ(sounds.log.resumed, std::vector<int>{-1});
        }
    }
    EffectManager::DestroyInstance();
}

TEST(HudFacadeShowItem, TheGameOverMenusStartTheDeathEffectAgain)
{
    REQUIRE_GAME_2D(screen);
    EffectManager* effects = EffectManager::GetInstance(&screen.device());
    NightEffectProxy* death = effects->GetNightProxy();
    ASSERT_NE(death, nullptr);
    {
        SoundScope sounds;
        Hud hud;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Part way through a fade.
            death->SetElapsed(1234);
            death->SetDuration(500);
            death->SetAlpha(17);
            if (round == 0)
                hud.PushGameOverMenu();
            else
                hud.PushMiniGameOverMenu(1, 2);
            EXPECT_EQ(effects->getCurrentState(), EFFECTSTATE_NIGHT);
            EXPECT_EQ(death->GetElapsed(), 0);
            EXPECT_EQ(death->GetDuration(), 3000);
            EXPECT_EQ(death->GetAlpha(), 255);
            ASSERT_FALSE(death->GetVisibleObjects().empty());
            EXPECT_EQ(death->GetVisibleObjects().back(), -2);
            hud.EndShowDeadEffect();
            EXPECT_EQ(effects->getCurrentState(), EFFECTSTATE_DEFAULT);
        }
    }
    EffectManager::DestroyInstance();
}

}  // namespace
