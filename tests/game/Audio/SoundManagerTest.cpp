// The sound manager on the real audio engine: loading "data/audio" ten files a call into groups
// by prefix, the rules of PlayEx, volumes and muted groups, interactive music, pitch, and what
// it refuses.
#include "Audio/SoundManagerSonvel.h"

#include <climits>
#include <cmath>

#include "SoundManagerTestSupport.h"

namespace {

using audiotest::AudioFile;

// The resource id of the first file; file n in name order has the id kBase + n. The 23 files of
// gameFolder() thus take 2240 to 2262.
constexpr int kBase = 2240;

// 23 files: 21 sounds, a text file and a music file without a known prefix.
std::vector<AudioFile> gameFolder()
{
    // In name order mus_battle.mzq is file 0, readme.txt 2, sfx_hit.wav 3, the steps 5 to 18 and
    // zmus_odd.ogg 22. The tests rely on these places, so a file added here shifts the ids and the
    // counts they expect.
    std::vector<AudioFile> files = {
        {"mus_battle.mzq", "two_states.mzq"},
        {"mus_theme.ogg", "vorbis_2_44100.ogg"},
        {"readme.txt", ""},
        {"sfx_hit.wav", "pcm_16_2_44100.wav"},
        {"sfx_menu_click.wav", "pcm_16_1_22050.wav"},
        {"sfx_teleport_in.wav", "pcm_16_1_44100.wav"},
        {"vfx_smoke.wav", "pcm_16_2_22050.wav"},
        {"vfx_spark.wav", "pcm_8_2_44100.wav"},
        {"zmus_odd.ogg", "vorbis_1_22050.ogg"},
    };
    for (int i = 0; i < 14; ++i) {
        char name[32];
        // The two digits keep the steps in number order when sorted by name; without the zero,
        // step 10 would come before step 2.
        std::snprintf(name, sizeof name, "sfx_step_%02d.wav", i);
        files.push_back({name, "pcm_8_1_22050.wav"});
    }
    return files;
}

using SoundManagerTest = audiotest::SoundManagerTest;

TEST_F(SoundManagerTest, LoadsTenFilesACallInNameOrderAndGroupsThemByPrefix)
{
    makeManager(gameFolder(), kBase);
    EXPECT_EQ(manager->GetNumSound(), 23);
    // GetSoundId turns a resource id into the file's index and GetResId turns it back. The play
    // calls take the resource id.
    EXPECT_EQ(manager->GetSoundId(kBase + 3), 3);
    EXPECT_EQ(manager->GetResId(3), kBase + 3);

    // The text file is among the first ten, the odd music among the last three.
    const struct {
        int answer;
        int sources;
    } calls[] = {{10, 9}, {20, 19}, {-1, 21}, {-1, 21}};
    // InitAudioType answers how many files it has gone through, sounds or not, and -1 once it
    // reaches the end. Files 0 to 9 hold the text file, so 9 sources; 10 to 19 are all sounds, so
    // 19; the last three add two, so 21. A call after the end answers -1 again and loads nothing.
    for (const auto& call : calls) {
        EXPECT_EQ(manager->InitAudioType(), call.answer);
        sonvel::DataHandle sources[32];
        EXPECT_EQ(engine->GetAllDataSources(sources, 32), call.sources);
    }

    const struct {
        const char* name;
        int group;  // -1: not loaded
    } sounds[] = {
        {"mus_battle.mzq", 1},  {"mus_theme.ogg", 1},      {"readme.txt", -1},
        {"sfx_hit.wav", 2},     {"sfx_menu_click.wav", 0}, {"sfx_teleport_in.wav", 0},
        {"vfx_smoke.wav", 2},   {"vfx_spark.wav", 2},      {"zmus_odd.ogg", -1},
        {"sfx_step_00.wav", 2}, {"sfx_step_13.wav", 2},
    };
    for (const auto& sound : sounds) {
        SCOPED_TRACE(sound.name);
        const int id = ids[sound.name];
        // PlayEx answers 1 when a copy starts and 0 when none does. Its third argument is the loop
        // flag, the fifth the pitch and the sixth the fade-in in seconds, as the tests below show.
        EXPECT_EQ(manager->PlayEx(id, nullptr, false, 1, 1, 0, false), sound.group >= 0 ? 1 : 0);
        if (sound.group >= 0) {
            sonvel::EmitterHandle e = onlyEmitter();
            EXPECT_EQ(engine->GetGroup(e), sound.group);
        } else {
            EXPECT_TRUE(emitters().empty());
        }
        // Without this the copies would add up, and onlyEmitter() in the next round would not find
        // a single one.
        killAll();
    }
    // A file that is in range but not loaded is turned down silently; only ids outside the range
    // get a line in the log.
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(SoundManagerTest, ASoundPlaysAtMostThreeCopiesAndLoopingOnesStartOnce)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    const int hit = ids["sfx_hit.wav"];
    // The limit counts the copies of one sound, whether they come from PlayEx or, as below, from
    // PlaySFX.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager->PlayEx(hit, nullptr, false, 1, 1, 0, false), 1);
    EXPECT_EQ(manager->PlayEx(hit, nullptr, false, 1, 1, 0, false), 0) << "a fourth copy";
    EXPECT_EQ(emitters().size(), 3u);
    killAll();

    const int step = ids["sfx_step_03.wav"];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager->PlaySFX(step, false, 0), 1);
    EXPECT_EQ(manager->PlaySFX(step, false, 0), 0);
    killAll();

    // PlaySFX does not start a looping sound a second time, even though two more copies would fit
    // under the limit. PlayEx has no such rule: GroupCallsReachOnlyTheirGroups starts three
    // looping copies with it.
    EXPECT_EQ(manager->PlaySFX(step, true, 0), 1);
    EXPECT_EQ(manager->PlaySFX(step, true, 0), 0) << "already looping";
    EXPECT_EQ(emitters().size(), 1u);
    killAll();

    const int theme = ids["mus_theme.ogg"];
    // Started as an effect, the theme does not count as background music, so the current one stays
    // -1. PlayBGM still refuses it because it is already playing.
    EXPECT_EQ(manager->PlaySFX(theme, true, 0), 1);
    EXPECT_EQ(manager->PlayBGM(theme, true, 0), 0) << "already playing";
    EXPECT_EQ(manager->GetCurrentPlayingBGM(), -1);
    const int battle = ids["mus_battle.mzq"];
    EXPECT_EQ(manager->PlayBGM(battle, true, 0), 1);
    EXPECT_EQ(manager->GetCurrentPlayingBGM(), battle);
    EXPECT_TRUE(manager->IsPlaying(battle, false));
    // Only the music started by PlayBGM stops; the theme, started by PlaySFX, plays on.
    manager->StopCurrentPlayingBGM();
    listen(30);
    EXPECT_FALSE(manager->IsPlaying(battle, false));
    EXPECT_TRUE(manager->IsPlaying(theme, false));
}

TEST_F(SoundManagerTest, ThreeDimensionalSoundsTakeTheirDistancesFromTheSoundId)
{
    const struct {
        int id;
        float reference;
        float maximum;
    } rows[] = {
        {2243, 10, 50}, {2244, 10, 80}, {2256, 10, 80}, {2257, 10, 50}, {2392, 10, 50},
        {2393, 0, 20},  {2410, 0, 20},  {2411, 10, 50}, {2573, 10, 50}, {2574, 0, 30},
        {2589, 0, 30},  {2590, 10, 50}, {2600, 10, 50}, {2601, 0, 20},  {2635, 10, 50},
        {2636, 10, 80}, {2637, 10, 80}, {2638, 10, 50},
    };
    const talvek::core::vector3d<float> position(100, -250, 3000);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The folder has one file and the manager's base is the row's id, so that file gets
        // exactly the id under test.
        makeManager({{"sfx_thud.wav", "pcm_16_1_22050.wav"}}, row.id);
        loadAll();
        ASSERT_EQ(manager->Play3D(row.id, position, false, 0, false), 1);
        sonvel::EmitterHandle e = onlyEmitter();
        // No row expects -1, so a parameter the engine fails to fill in cannot pass.
        int relative = -1;
        float reference = -1;
        float maximum = -1;
        engine->Get3DEmitterParameteri(e, 0, relative);
        engine->Get3DEmitterParameterf(e, 2, reference);
        engine->Get3DEmitterParameterf(e, 1, maximum);
        EXPECT_EQ(relative, 0);
        EXPECT_EQ(reference, row.reference);
        EXPECT_EQ(maximum, row.maximum);
        float x = 0, y = 0, z = 0;
        engine->Get3DEmitterPosition(e, x, y, z);
        // The engine gets the game's position divided by 100: (100, -250, 3000) becomes (1, -2.5,
        // 30).
        EXPECT_FLOAT_EQ(x, 1);
        EXPECT_FLOAT_EQ(y, -2.5f);
        EXPECT_FLOAT_EQ(z, 30);
        killAll();

        ASSERT_EQ(manager->PlaySFX(row.id, false, 0), 1);
        e = onlyEmitter();
        engine->Get3DEmitterParameteri(e, 0, relative);
        EXPECT_EQ(relative, 1) << "without a position, relative to the listener";
    }
}

TEST_F(SoundManagerTest, ASoundRequestedWhileTheGameIsPausedStartsPaused)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    const int hit = ids["sfx_hit.wav"];
    application->Pause();
    // The request still succeeds and makes an emitter, so the caller sees 1 although nothing is
    // heard yet.
    ASSERT_EQ(manager->PlayEx(hit, nullptr, true, 1, 1, 0, false), 1);
    sonvel::EmitterHandle e = onlyEmitter();
    const std::vector<int16_t> paused = listen(30);
    // Paused before its voice ever played: held, not started.
    EXPECT_FALSE(manager->IsPlaying(hit, false));
    EXPECT_EQ(engine->GetStatus(e), sonvel::SONVEL_STATUS_STOPPED);
    EXPECT_EQ(peak(paused, 0), 0);
    EXPECT_EQ(peak(paused, 1), 0);

    // Resuming the one sound is enough to start it; the application itself is still paused at this
    // point.
    manager->Resume(hit);
    const std::vector<int16_t> resumed = listen(30);
    EXPECT_TRUE(manager->IsPlaying(hit, false));
    EXPECT_GT(peak(resumed, 0), 1000);
}

TEST_F(SoundManagerTest, GroupVolumesFollowTheSettingsAndAMutedGroupIsSilent)
{
    // The last two arguments are the settings in percent, effects and then music. The effects
    // setting rules both the menu and the effects group, and 80 becomes a volume of 0.8.
    makeManager(gameFolder(), kBase, 0, 80);
    loadAll();
    EXPECT_FLOAT_EQ(manager->GetVolume(SoundManager::kMenuMask), 0);
    EXPECT_FLOAT_EQ(manager->GetVolume(SoundManager::kEffectsMask), 0);
    EXPECT_FLOAT_EQ(manager->GetVolume(SoundManager::kMusicMask), 0.8f);

    for (const char* name : {"sfx_hit.wav", "sfx_menu_click.wav", "vfx_smoke.wav"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(manager->PlayEx(ids[name], nullptr, true, 1, 1, 0, false), 1);
        const std::vector<int16_t> muted = listen(30);
        // The muted sound must really be running; otherwise the silence below could just mean that
        // it never started.
        EXPECT_TRUE(manager->IsPlaying(ids[name], false));
        EXPECT_EQ(peak(muted, 0), 0);
        EXPECT_EQ(peak(muted, 1), 0);
    }
    ASSERT_EQ(manager->PlayBGM(ids["mus_theme.ogg"], true, 0), 1);
    EXPECT_GT(peak(listen(30), 0), 1000) << "the music is not muted";
}

TEST_F(SoundManagerTest, HalvingTheEffectsVolumeHalvesEffectsButNotMusic)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    const int hit = ids["sfx_hit.wav"];
    ASSERT_EQ(manager->PlaySFX(hit, false, 0), 1);
    // Both runs take in the whole sound, so the two peaks come from the same place in it and can
    // be compared.
    const std::vector<int16_t> full = listen(90);
    ASSERT_FALSE(manager->IsPlaying(hit, false)) << "the whole sound was heard";

    // The masks can be joined to set several groups in one call; the volumes are then read back
    // one group at a time.
    manager->SetVolume(SoundManager::kMenuMask | SoundManager::kEffectsMask, 0.5f);
    EXPECT_FLOAT_EQ(manager->GetVolume(SoundManager::kMenuMask), 0.5f);
    EXPECT_FLOAT_EQ(manager->GetVolume(SoundManager::kEffectsMask), 0.5f);
    EXPECT_FLOAT_EQ(manager->GetVolume(SoundManager::kMusicMask), 1);
    ASSERT_EQ(manager->PlaySFX(hit, false, 0), 1);
    const std::vector<int16_t> half = listen(90);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_GT(peak(full, channel), 10000);
        // The halved samples are rounded to whole numbers, hence the small tolerance.
        EXPECT_NEAR(peak(half, channel), peak(full, channel) / 2.0, 2);
    }

    manager->SetMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(manager->GetMasterVolume(), 0.25f);
    EXPECT_FLOAT_EQ(engine->GetMasterGain(), 0.25f);
}

TEST_F(SoundManagerTest, TheBackgroundMusicSwitchesBetweenTheStatesOfItsFile)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    // A state is only kept while background music plays; before that the call leaves the name
    // empty.
    manager->SetCurrentMusicState("action");
    EXPECT_STREQ(manager->GetCurrentMusicState(), "") << "no background music yet";

    const int battle = ids["mus_battle.mzq"];
    ASSERT_EQ(manager->PlayBGM(battle, true, 0), 1);
    manager->SetCurrentMusicState("ambient");
    // The file's two states sound on different channels, ambient on 0 and action on 1, so the
    // peaks tell which one is playing.
    const std::vector<int16_t> ambient = listen(30);
    EXPECT_GT(peak(ambient, 0), 1000);
    EXPECT_EQ(peak(ambient, 1), 0);

    manager->SetCurrentMusicState("action");
    EXPECT_STREQ(manager->GetCurrentMusicState(), "action");
    const std::vector<int16_t> action = listen(40);
    // The switch need not happen at once, so only the last quarter of the recording is judged: of
    // 8000 values, those from 6000 on.
    const size_t tail = action.size() * 3 / 4;
    EXPECT_EQ(peak(action, 0, tail), 0);
    EXPECT_GT(peak(action, 1, tail), 1000);

    manager->SetCurrentMusicState("a state name longer than its buffer");
    // The name is cut to 15 characters, which with the closing zero fill 16.
    EXPECT_STREQ(manager->GetCurrentMusicState(), "a state name lo");
    manager->Stop(battle, 0);
    EXPECT_STREQ(manager->GetCurrentMusicState(), "") << "stopping the music forgets its state";
    manager->SetCurrentMusicState("action");
    manager->StopAllSounds(SoundManager::kAllGroups, false);
    EXPECT_STREQ(manager->GetCurrentMusicState(), "");
}

TEST_F(SoundManagerTest, GroupCallsReachOnlyTheirGroups)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    const int menu = ids["sfx_menu_click.wav"];
    const int hit = ids["sfx_hit.wav"];
    const int theme = ids["mus_theme.ogg"];
    // One looping sound for each group, so that a sound which falls silent below was paused or
    // stopped and did not just end.
    for (int id : {menu, hit, theme})
        ASSERT_EQ(manager->PlayEx(id, nullptr, true, 1, 1, 0, false), 1);
    manager->PauseAllSounds(SoundManager::kEffectsMask, 0);
    listen(20);
    EXPECT_TRUE(manager->IsPlaying(menu, false));
    EXPECT_FALSE(manager->IsPlaying(hit, false));
    EXPECT_TRUE(manager->IsPlaying(theme, false));

    manager->ResumeAllSounds(SoundManager::kEffectsMask);
    // The line speaks of music although the mask names only the effects group.
    EXPECT_TRUE(log.contains("Resume music..."));
    listen(20);
    EXPECT_TRUE(manager->IsPlaying(hit, false));

    manager->StopAllSounds(SoundManager::kMenuMask | SoundManager::kMusicMask, false);
    listen(30);
    EXPECT_FALSE(manager->IsPlaying(menu, false));
    EXPECT_TRUE(manager->IsPlaying(hit, false));
    EXPECT_FALSE(manager->IsPlaying(theme, false));

    // Together with the copy that survived the group stop these make three, the most one sound may
    // have. Pause and Stop by id must then reach all three.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(manager->PlayEx(hit, nullptr, true, 1, 1, 0, false), 1);
    listen(10);
    ASSERT_EQ(emitters().size(), 3u);
    manager->Pause(hit, 0);
    listen(20);
    for (sonvel::EmitterHandle& e : emitters())
        EXPECT_TRUE(engine->GetStatus(e) & sonvel::SONVEL_STATUS_PAUSED);
    manager->Stop(hit, 0);
    listen(30);
    EXPECT_TRUE(emitters().empty()) << "every copy stopped";
}

TEST_F(SoundManagerTest, FramesAdvanceTheEngineInSecondsAndFadeInIsInSeconds)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    // The fade-in of 1 s makes the gain show how much time the engine has counted: 0.1 after 100
    // ms.
    ASSERT_EQ(manager->PlayEx(ids["sfx_hit.wav"], nullptr, true, 1, 1, 1, false), 1);
    sonvel::EmitterHandle e = onlyEmitter();
    manager->Update(100);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.1f);
    // The 250 ms frame is cut to 100 ms, so the gain reaches 0.2 and not 0.35.
    manager->Update(250);
    EXPECT_FLOAT_EQ(engine->GetGain(e), 0.2f) << "a frame counts for 0.1 s at most";
    EXPECT_EQ(manager->GetPlayingTime(ids["sfx_hit.wav"]), 0);
    // A sound in range that is not playing answers -1, which tells it from one that has only just
    // begun and answers 0.
    EXPECT_EQ(manager->GetPlayingTime(ids["sfx_step_00.wav"]), -1);
}

TEST_F(SoundManagerTest, TheMasterPitchScalesEveryEmitterAndRefusesWhatCannotScale)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    ASSERT_EQ(manager->PlayEx(ids["sfx_hit.wav"], nullptr, true, 1, 1.5f, 0, false), 1);
    sonvel::EmitterHandle first = onlyEmitter();
    manager->SetMasterPitch(2);
    // An emitter's pitch is its own times the master's: 1.5 x 2 = 3. Setting 2 again must not make
    // it 6.
    EXPECT_FLOAT_EQ(engine->GetPitch(first), 3);
    manager->SetMasterPitch(2);
    EXPECT_FLOAT_EQ(engine->GetPitch(first), 3) << "the same value changes nothing";
    ASSERT_EQ(manager->PlayEx(ids["sfx_step_01.wav"], nullptr, true, 1, 0.75f, 0, false), 1);
    manager->SetMasterPitch(0.5f);
    // The new master pitch replaces the old one and does not multiply it: 1.5 x 0.5 = 0.75, and
    // for the second sound 0.75 x 0.5 = 0.375.
    EXPECT_FLOAT_EQ(engine->GetPitch(first), 0.75f);
    for (sonvel::EmitterHandle& e : emitters()) {
        if (e != first) {
            EXPECT_FLOAT_EQ(engine->GetPitch(e), 0.375f);
        }
    }

    // NaN has its own case because every ordered comparison with it is false, so a check for zero
    // or less would let it through.
    for (float refused : {0.0f, -1.0f, NAN}) {
        log.clear();
        manager->SetMasterPitch(refused);
        EXPECT_EQ(manager->GetMasterPitch(), 0.5f);
        EXPECT_FLOAT_EQ(engine->GetPitch(first), 0.75f);
        EXPECT_EQ(log.count(), 2u);
        EXPECT_TRUE(log.containsFragment("SoundManagerSonvel::SetMasterPitch: refused pitch"));
    }
}

TEST_F(SoundManagerTest, IdsOutsideTheLoadedRangeAreRefusedWithALine)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    const talvek::core::vector3d<float> origin;
    // Valid ids run from kBase to kBase + 22, so the second and third lie just outside. At
    // INT_MIN, taking the base away from the id before checking the range would overflow.
    for (int id : {-1, kBase - 1, kBase + 23, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(id);
        // Each id has to produce its own lines; those left from the round before must not count.
        log.clear();
        EXPECT_EQ(manager->PlayEx(id, &origin, false, 1, 1, 0, false), 0);
        EXPECT_FALSE(manager->IsPlaying(id, false));
        EXPECT_FALSE(manager->IsStopping(id));
        EXPECT_EQ(manager->GetPlayingTime(id), -1);
        manager->Stop(id, 0);
        manager->Pause(id, 0);
        manager->Resume(id);
        manager->LoadSound(id);
        const std::string suffix = ": no sound " + std::to_string(id);
        for (const char* call : {"PlayEx", "IsPlaying", "IsStopping", "GetPlayingTime", "Stop",
                                 "Pause", "Resume", "LoadSound"})
            EXPECT_TRUE(log.contains(std::string("SoundManagerSonvel::") + call + suffix)) << call;
        EXPECT_TRUE(emitters().empty());
    }
    EXPECT_EQ(manager->PlayEx(kBase + 22, nullptr, false, 1, 1, 0, false), 0)
        << "the last file is in range but not a sound";
}

TEST_F(SoundManagerTest, AFolderPastTheLimitKeepsItsFirstFilesWithALine)
{
    std::vector<AudioFile> files;
    // One file more than the limit of 1024. None of them is a sound, so the test is about counting
    // only.
    for (int i = 0; i < 1025; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "note_%04d.txt", i);
        files.push_back({name, ""});
    }
    makeManager(files, 100);
    EXPECT_EQ(manager->GetNumSound(), 1024);
    int calls = 0;
    int answer = 0;
    while ((answer = manager->InitAudioType()) != -1) {
        ++calls;
        EXPECT_EQ(answer, calls * 10);
    }
    // The calls answer 10, 20 and so on up to 1020; the next one takes the last four files and
    // answers -1, which ends the loop uncounted.
    EXPECT_EQ(calls, 102);
    log.clear();
    // Id 1123 is the last file kept: in range but no sound, so it is refused without a line. Id
    // 1124 belongs to the file left out and gets one.
    EXPECT_EQ(manager->PlayEx(100 + 1023, nullptr, false, 1, 1, 0, false), 0);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(manager->PlayEx(100 + 1024, nullptr, false, 1, 1, 0, false), 0);
    EXPECT_TRUE(log.contains("SoundManagerSonvel::PlayEx: no sound 1124"));
}

TEST_F(SoundManagerTest, AnEmptyFolderGivesNoSoundsAndRefusesEveryId)
{
    makeManager({}, 0);
    EXPECT_EQ(manager->GetNumSound(), 0);
    EXPECT_EQ(manager->InitAudioType(), -1);
    // With a base of 0 and no files, even the base id itself is out of range.
    for (int id : {-1, 0, 1}) {
        EXPECT_EQ(manager->PlayEx(id, nullptr, false, 1, 1, 0, false), 0);
        EXPECT_TRUE(log.contains("SoundManagerSonvel::PlayEx: no sound " + std::to_string(id)));
    }
}

TEST_F(SoundManagerTest, NoSoundIsALevelSoundSoReleasingLevelSoundsKeepsThemAll)
{
    makeManager(gameFolder(), kBase);
    loadAll();
    manager->ReleaseLvlSounds();
    // Loading a sound that is still there adds no second source, so the count stays at 21.
    manager->LoadSound(ids["sfx_hit.wav"]);
    sonvel::DataHandle sources[32];
    EXPECT_EQ(engine->GetAllDataSources(sources, 32), 21);
    EXPECT_EQ(manager->PlaySFX(ids["sfx_hit.wav"], false, 0), 1);
}

TEST_F(SoundManagerTest, TheInstanceIsClearedWhenItsManagerGoes)
{
    makeManager(gameFolder(), kBase);
    SoundManager::s_instance = manager.get();
    {
        // The plain base class answers -1 from PlayEx, where the real manager answers 0 or 1. Its
        // end at the closing brace must not clear an instance that points to another manager.
        SoundManager other;
        EXPECT_EQ(other.PlayEx(kBase, nullptr, false, 1, 1, 0, false), -1);
    }
    EXPECT_EQ(SoundManager::s_instance, manager.get()) << "another manager leaves it";
    dropManager();
    EXPECT_EQ(SoundManager::s_instance, nullptr);
}

TEST_F(SoundManagerTest, UserMusicCallsLogAndKeepThePlaybackState)
{
    makeManager(gameFolder(), kBase);
    EXPECT_EQ(manager->iPod_GetPlaylistCount(), 0);
    EXPECT_EQ(manager->iPod_GetPlaylist(), -1);
    EXPECT_STREQ(manager->iPod_GetPlaylistName(0), "");
    // Only an update with true selects the first playlist; with false the selection stays at -1.
    manager->iPod_UpdatePlaylist(false);
    EXPECT_EQ(manager->iPod_GetPlaylist(), -1);
    manager->iPod_UpdatePlaylist(true);
    EXPECT_EQ(manager->iPod_GetPlaylist(), 0);
    // The number is taken as it is, although the playlist count is 0.
    manager->iPod_SetPlaylist(3);
    EXPECT_EQ(manager->iPod_GetPlaylist(), 3);

    const struct {
        void (SoundManager::*call)();
        const char* line;
        int playing;
        int mediaPlayList;
    } steps[] = {
        {&SoundManager::iPod_Play, "Play music...", 1, 1},
        {&SoundManager::iPod_Next, "Next music...", 1, 1},
        {&SoundManager::iPod_Pause, "Pause music...", 0, 0},
        {&SoundManager::iPod_Play, "Play music...", 1, 1},
        {&SoundManager::iPod_Previous, "Previous music...", 1, 1},
        {&SoundManager::iPod_Stop, "Stop music...", 0, 0},
    };
    // The steps build on each other, as each call starts from the state the one before it left.
    // Next and Previous keep the music playing, while Pause and Stop both bring the state and
    // g_mediaPlayList to 0.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        log.clear();
        (manager.get()->*step.call)();
        EXPECT_TRUE(log.contains(step.line));
        EXPECT_EQ(manager->iPod_GetPlaybackState(), step.playing);
        EXPECT_EQ(g_mediaPlayList, step.mediaPlayList);
    }
}

}  // namespace
