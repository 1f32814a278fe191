// The kit's level played end to end through the world manager, as the loading and gameplay
// states drive it: world 0 queued and loaded step by step, the hero entered at the start point,
// a second of updates stepping the goblin's script, the box's state saved and found again by a
// new chapter load, and a switch to world 1 that unloads world 0 around the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "automat/StateAutomat.h"
#include "databuild/Level.h"
#include "game/gameplay/WorldManagerTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/sys/GameSettings.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace databuild;
using vector3df = talvek::core::vector3d<float>;

constexpr int kFrameMs = 33;

class LevelRun : public gameplaytest::LevelFixture {
protected:
    LevelRun() : m_previousPlay(Gameplay::s_instance) { Gameplay::s_instance = &play; }
    ~LevelRun() override
    {
        manager.reset();
        Gameplay::s_instance = m_previousPlay;
    }

    // A chapter of the level, as the gameplay state makes it: the manager, then the chapter's
    // saved object states.
    void makeChapter()
    {
        manager.reset();
        manager = std::make_unique<WorldManager>(kLevelWorldListId, kLevelRoomMapId);
        play.SetWorld(manager.get());
        GameSettings::GetInstance()->LoadObjectState(manager->GetGameObjectManager());
    }

    // The loading state's part: the queue, then the task once a frame until it is done.
    int load(const std::vector<int>& queue, float& progress)
    {
        manager->m_loadQueue = queue;
        int calls = 1;
        while (!manager->RunLoopLoadTask(progress) && calls < 100)
            ++calls;
        return calls;
    }

    GameObject* object(int id) const
    {
        return manager->GetGameObjectManager()->GetGameObjectByID(id);
    }

    static std::string stateName(const GameObject& object)
    {
        const StateAutomat* automat = object.GetAutomat();
        const StateAutomat::State* state = automat ? automat->GetCurrentState() : nullptr;
        return state && state->m_data.name ? state->m_data.name : "-";
    }

    worldtest::ScopedApplication application;
    Gameplay play;
    std::unique_ptr<WorldManager> manager;

private:
    Gameplay* m_previousPlay;
};

bool logged(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(LevelRun, TheHeroEntersWorld0AtTheStartPoint)
{
    makeChapter();
    ASSERT_EQ(manager->GetWorldCount(), 2);
    testsupport::LogCapture log;
    float progress = 0;
    // One step to take the world from the queue, five to load it.
    EXPECT_EQ(load({0}, progress), 6);
    EXPECT_FLOAT_EQ(progress, 100.0f);
    EXPECT_NE(manager->GetWorld(0), nullptr);
    EXPECT_EQ(manager->GetWorld(1), nullptr);
    EXPECT_FALSE(worldtest::ScopedApplication::spinnerShown());
    const std::vector<std::string> lines = gamelog::lines(log);
    EXPECT_TRUE(logged(lines, "WARNING: unused parameters were defined"));
    EXPECT_TRUE(logged(lines, "Unknown object type: 6"));
    EXPECT_TRUE(logged(lines, "Finish Loading Map"));

    // List A: the start point, the goblin, the box and two objects of generated ids; the short
    // entry and the type-6 record build nothing.
    GameObject* start = object(kLevelStartA);
    GameObject* goblin = object(kLevelGoblin);
    GameObject* box = object(kLevelBox);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(goblin, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(start->GetType(), 1);
    EXPECT_STREQ(goblin->GetName(), kLevelGoblinName);
    EXPECT_EQ(box->GetFlags(), kLevelBoxFlags);
    EXPECT_EQ(object(5), nullptr);   // the type-6 record's id
    EXPECT_EQ(object(99), nullptr);  // the short entry's
    GameObject* rockA = manager->GetGameObjectManager()->GetGameObjectByName("Rock_a");
    GameObject* rockB = manager->GetGameObjectManager()->GetGameObjectByName("Rock_b");
    ASSERT_NE(rockA, nullptr);
    ASSERT_NE(rockB, nullptr);
    EXPECT_GE(rockA->GetId(), GameObject::kFirstGeneratedId);
    EXPECT_EQ(rockB->GetId(), rockA->GetId() + 1);
    EXPECT_FALSE(rockA->IsNeedSave());
    EXPECT_EQ(manager->GetGameObjectManager()->Size(), 8);

    // The saved checkpoint is none: the hero goes to the first start point.
    GameSettings::GetInstance()->SetSpawnPoint(0);
    manager->InitToWorld(0);
    MainCharacter* hero = manager->GetMainCharacter();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->GetType(), 11);
    EXPECT_EQ(hero->GetMetatype(), kLevelHeroMetatype);
    EXPECT_EQ(hero->GetRecordFlags(), kLevelHeroFlags);
    EXPECT_EQ(hero->GetRadius(), kLevelHeroRadius);
    EXPECT_EQ(hero->GetBaseMaxSpeed(), kLevelHeroSpeed);
    EXPECT_EQ(hero->GetWorldId(), 0);
    EXPECT_GE(hero->GetId(), GameObject::kFirstGeneratedId);
    EXPECT_EQ(hero->GetPosition(), start->GetFootPosition());
    EXPECT_EQ(hero->GetPosition(), vector3df(0, kLevelStartY, 0));
    EXPECT_EQ(manager->GetGameObjectManager()->Size(), 9);
}

TEST_F(LevelRun, UpdatesStepTheGoblinsStates)
{
    makeChapter();
    float progress = 0;
    load({0}, progress);
    manager->InitToWorld(0);
    GameObject* goblin = object(kLevelGoblin);
    ASSERT_NE(goblin, nullptr);
    ASSERT_NE(goblin->GetAutomat(), nullptr);

    // An object's first update only counts it; the script is entered at the second. A state is
    // left at the first update that finds it current for 500 ms or more, which with frames of
    // 33 ms is its 17th (16 frames, 528 ms, behind it).
    std::vector<std::string> states;
    for (int frame = 0; frame < 60; ++frame) {
        manager->Update(kFrameMs);
        states.push_back(stateName(*goblin));
    }
    EXPECT_EQ(manager->GetGameTime(), 60 * kFrameMs);
    EXPECT_EQ(goblin->GetUpdateCount(), 60);
    int frames = 1;
    while ((frames - 1) * kFrameMs < kLevelGoblinStateMs)
        ++frames;
    ASSERT_EQ(frames, 17);
    std::vector<std::string> expected(60, kLevelGoblinStates[0]);
    expected[0] = "-";
    for (int frame = 1; frame < 60; ++frame)
        expected[static_cast<size_t>(frame)] = kLevelGoblinStates[(frame - 1) / frames % 2];
    EXPECT_EQ(states, expected);
    EXPECT_EQ(goblin->GetAutomat()->GetCurrentStateTime(), (59 - 3 * frames) * kFrameMs);
}

TEST_F(LevelRun, TheBoxsStateSurvivesASave)
{
    makeChapter();
    float progress = 0;
    load({0}, progress);
    manager->InitToWorld(0);
    GameObject* box = object(kLevelBox);
    ASSERT_NE(box, nullptr);
    box->SetStatus(4);
    box->SetPosition({-150, 0, 80});
    ASSERT_TRUE(GameSettings::GetInstance()->SaveObjectState(manager->GetGameObjectManager()));
    // The file as the independent reader reads it: the box's record, with its position.
    const std::string saved = gameplaytest::readGameData(
        "objectstate", GameSettings::GetInstance()->GetObjectStateName());
    EXPECT_NE(saved.find("{\"at\":0,\"id\":3,\"size\":28,\"status\":4,\"flags\":16384,"
                         "\"position\":[-150.0,0.0,80.0]}"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\"end\":null}"), std::string::npos) << saved;

    // The chapter made again reads the file before its worlds load.
    makeChapter();
    load({0}, progress);
    box = object(kLevelBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetStatus(), 4);
    EXPECT_EQ(box->GetFlags(), kLevelBoxFlags);
    EXPECT_EQ(box->GetPosition(), vector3df(-150, 0, 80));
    // The others have no record: they keep what their records gave.
    EXPECT_EQ(object(kLevelGoblin)->GetStatus(), 0);
}

TEST_F(LevelRun, ASwitchToWorld1UnloadsWorld0AroundTheHero)
{
    makeChapter();
    float progress = 0;
    load({0}, progress);
    manager->InitToWorld(0);
    MainCharacter* hero = manager->GetMainCharacter();
    ASSERT_NE(hero, nullptr);
    const int heroId = hero->GetId();

    // A world switcher's request: world 1 and its neighbours (none), carried out a frame later.
    manager->QueueWorldWithNeighbours(1);
    manager->m_switchTargetWorld = 1;
    manager->m_switchTargetObject = -1;
    manager->m_deferredLoadCountdown = 1;
    testsupport::LogCapture log;
    manager->Update(kFrameMs);
    EXPECT_NE(manager->GetWorld(0), nullptr) << "loaded in the same frame";
    EXPECT_EQ(manager->m_deferredLoadCountdown, 0);
    manager->Update(kFrameMs);
    EXPECT_EQ(manager->m_deferredLoadCountdown, -1);
    EXPECT_FALSE(worldtest::ScopedApplication::spinnerShown());

    EXPECT_EQ(manager->GetWorld(0), nullptr);
    EXPECT_NE(manager->GetWorld(1), nullptr);
    EXPECT_TRUE(logged(gamelog::lines(log), "--------WorldManager::UnloadWorld() world 0!"));
    for (int id : {kLevelStartA, kLevelGoblin, kLevelBox})
        EXPECT_EQ(object(id), nullptr) << id;
    EXPECT_EQ(manager->GetGameObjectManager()->GetGameObjectByName("Rock_a"), nullptr);
    ASSERT_NE(object(kLevelStartB), nullptr);
    ASSERT_NE(object(kLevelObjectB), nullptr);
    EXPECT_EQ(object(kLevelStartB)->GetWorldId(), 1);
    // The hero stays, now in world 1, where he was (the switch named no object).
    EXPECT_EQ(manager->GetMainCharacter(), hero);
    EXPECT_EQ(object(heroId), hero);
    EXPECT_EQ(hero->GetWorldId(), 1);
    EXPECT_EQ(hero->GetPosition(), vector3df(0, kLevelStartY, 0));
    EXPECT_EQ(manager->GetGameObjectManager()->Size(), 3);
    // And the world goes on.
    manager->Update(kFrameMs);
    EXPECT_EQ(manager->GetWorld(1)->GetUpdateCount(), 1);
}

// Every prefix of each of the level's resources (the metatype table's at a stride, and whole
// near its end, where the hero is): the chapter still loads both worlds, enters the hero where
// there is one, and runs a few frames.
TEST_F(LevelRun, EveryPrefixOfEachResourcePlaysWithoutHarm)
{
    const Level whole = testLevel();
    const std::vector<RootFile> files = levelFiles(whole);
    testsupport::LogCapture log;
    int runs = 0;
    for (const RootFile& file : files) {
        const int id = *file.entry.id;
        // The scenes need a device to be read at all; their bad input is the scene objects'.
        if (file.entry.dvdName.find(".bdae") != std::string::npos)
            continue;
        const std::vector<uint8_t> bytes(file.content.begin(), file.content.end());
        const size_t dense = id == kLevelMetatypeTableId ? bytes.size() - 400 : 0;
        for (size_t cut = 0; cut < bytes.size(); cut += cut < dense ? 97 : 1) {
            SCOPED_TRACE("resource " + std::to_string(id) + " cut at " + std::to_string(cut));
            level.replace(id, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
            makeChapter();
            float progress = 0;
            ASSERT_LT(load({0, 1}, progress), 100);
            EXPECT_LE(progress, 100.5f);
            manager->InitToWorld(0);
            for (int frame = 0; frame < 3; ++frame)
                manager->Update(kFrameMs);
            manager.reset();
            log.clear();
            ++runs;
        }
        level.replace(id, bytes);
    }
    EXPECT_GT(runs, 1000);
}

}  // namespace
