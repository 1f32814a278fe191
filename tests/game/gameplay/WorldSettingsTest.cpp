// A world becoming current on the kit's level: the clear override chosen by the ice and fire
// markers among its objects, and the music and ambience of the chapter's table against a sound
// manager that writes down what it is asked to play.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "databuild/Level.h"
#include "game/gameplay/objects/ObjectTestSupport.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "game/testsupport/GameLog.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/Structs.h"
#include "gameplay/World.h"
#include "gameplay/WorldManager.h"
#include "generic/core/Application.h"
#include "testsupport/LogCapture.h"

namespace {

// Plays loops until they are stopped: IsPlaying answers for them.
class MusicRecorder : public objecttest::SoundRecorder {
public:
    int PlayEx(int id, const talvek::core::vector3d<float>* position, bool loop, float gain,
               float pitch, int group, bool flag) override
    {
        if (loop)
            playing.insert(id);
        return SoundRecorder::PlayEx(id, position, loop, gain, pitch, group, flag);
    }
    void Stop(int id, float fade) override
    {
        playing.erase(id);
        SoundRecorder::Stop(id, fade);
    }
    bool IsPlaying(int id, bool) override { return playing.count(id) != 0; }

    std::set<int> playing;
};

// A Gameplay state of a chapter while the test lives.
class ScopedGameplay {
public:
    explicit ScopedGameplay(int chapter) : m_previous(Gameplay::s_instance)
    {
        m_play.SetChapter(chapter);
        Gameplay::s_instance = &m_play;
    }
    ~ScopedGameplay() { Gameplay::s_instance = m_previous; }
    Gameplay& play() { return m_play; }

private:
    Gameplay* m_previous;
    Gameplay m_play;
};

// The level with list B replaced by objects of these names.
databuild::Level withMarkers(const std::vector<std::string>& names)
{
    databuild::Level level = databuild::testLevel();
    level.listB.entries.clear();
    for (const std::string& name : names)
        level.listB.entries.push_back(objecttest::basic(0, -1, name.c_str()));
    return level;
}

class WorldSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.ready()) << screen.error();
        g_noClear = true;
        g_clearColor = 0;
    }
    void TearDown() override
    {
        g_noClear = false;
        g_clearColor = 0;
    }
    void write(const databuild::Level& level)
    {
        ASSERT_TRUE(screen.index(databuild::levelFiles(level))) << screen.error();
    }

    game2dtest::Screen screen{800, 480, game2dtest::Driver::Null,
                              databuild::levelFiles(databuild::testLevel())};
};

TEST_F(WorldSettings, TwoIceOrThreeFireMarkersOfTheWorldOverrideTheClearColour)
{
    const struct {
        std::vector<std::string> names;
        bool noClear;
        int clearColor;  // 0: left as it was
    } cases[] = {
        {{}, true, 0},
        {{"IceDoor1_a"}, true, 0},
        {{"IceDoor1_a", "IceDoor1_b"}, false, 1},
        {{"IceRoom1Step1", "Rock", "IceDoor1x"}, false, 1},
        {{"IceDoor2", "IceRoom1Step2", "iceDoor1"}, true, 0},
        {{"BlockNoActive_1", "FireDemonBridge", "DeadAreaNoActive9"}, false, 2},
        {{"BlockNoActive", "BlockNoActive"}, true, 0},
        // Fire markers count on until the ice markers decide.
        {{"BlockNoActive", "FireDemonBridge", "IceDoor1", "IceDoor1", "DeadAreaNoActive"},
         false,
         1},
        {{"BlockNoActive", "IceDoor1", "FireDemonBridge", "DeadAreaNoActive", "IceDoor1"},
         false,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.names.size() << " names, colour " << c.clearColor);
        write(withMarkers(c.names));
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        manager.GetGameObjectManager()->Load(databuild::kLevelListBId, 1);
        // The same names in another world count for nothing.
        manager.GetGameObjectManager()->Load(databuild::kLevelListBId, 0);
        g_noClear = false;
        g_clearColor = 0;
        testsupport::LogCapture log;
        World(&manager, *manager.GetWorldDescriptor(1), 1).SetCurrentWorld(false);
        EXPECT_EQ(g_noClear, c.noClear);
        EXPECT_EQ(g_clearColor, c.clearColor);
        EXPECT_TRUE(log.contains(c.noClear ? "[World] Sky Default... " : "[World] Sky Clear... "))
            << gamelog::lines(log).back();
        // Another world of the manager holds them too: world 2 of none of them clears.
        g_noClear = false;
        World(&manager, *manager.GetWorldDescriptor(0), 2).SetCurrentWorld(false);
        EXPECT_TRUE(g_noClear);
    }
}

TEST_F(WorldSettings, TheChaptersMusicTableStartsMusicAndAmbienceUnlessTheyPlay)
{
    const struct {
        int chapter;
        int world;
        std::set<int> playing;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 0, {}, {"loop 2210"}},
        {0, 24, {}, {"loop 2210"}},
        {0, 3, {}, {"loop 2197"}},
        {0, 13, {}, {"loop 2208"}},
        {0, 5, {}, {"loop 2205"}},
        {0, 6, {}, {}},
        {1, 0, {}, {"loop 2210", "loop 2267"}},
        {1, 2, {}, {"loop 2203"}},
        {1, 1, {}, {}},
        {2, 7, {}, {"loop 2206", "loop 2347"}},
        {3, 0, {}, {"loop 2202", "loop 2296"}},
        {4, 29, {}, {"loop 2207", "loop 2413"}},
        {5, 0, {}, {}},
        {-1, 0, {}, {}},
        // Already playing: no restart.
        {0, 3, {2197}, {}},
        {1, 0, {2267}, {"loop 2210"}},
        {1, 0, {2210}, {"loop 2267"}},
        // The quest timer's music keeps everything as it is.
        {2, 0, {2201}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " world " << c.world);
        ScopedGameplay play(c.chapter);
        MusicRecorder sound;
        sound.playing = c.playing;
        WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
        World world(&manager, *manager.GetWorldDescriptor(0), c.world);
        world.PlayWorldBGM();
        EXPECT_EQ(sound.calls, c.calls);
    }
}

TEST_F(WorldSettings, EnteringAnotherWorldStopsTheCurrentMusicBeforeItsOwn)
{
    ScopedGameplay play(0);
    MusicRecorder sound;
    WorldManager manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId);
    World first(&manager, *manager.GetWorldDescriptor(0), 0);
    World third(&manager, *manager.GetWorldDescriptor(1), 3);
    first.SetCurrentWorld(true);
    third.SetCurrentWorld(true);
    third.SetCurrentWorld(true);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"loop 2210", "stop 2210 0.1", "loop 2197"}));
    EXPECT_EQ(sound.playing, (std::set<int>{2197}));
    EXPECT_EQ(third.GetMusicCount(), 2);
}

}  // namespace
