// SaveGame.bin against the independent Python writer and reader: what the settings write
// decodes, what Python writes loads as the settings' rules say, and bad files leave defaults.
#include <climits>

#include "SettingsTestSupport.h"

namespace settingstest {
namespace {

using Settings = SettingsTest;

// The fields as Python prints them: the twelve ints and then the records.
std::string fieldsLine(const GameSettings& s, int records)
{
    // The version is written as a constant, since the settings offer it through none of the
    // getters used here. Eleven more values follow, which makes the twelve ints.
    std::string line = "39";
    // The order is the file's order. The two zeros before the record count stand for fields
    // without a getter here, and the count comes from the caller.
    for (int value : {s.GetLanguage(), s.GetSfxVolume(), s.GetMusicVolume(), s.GetSavedChapter(),
                      s.GetCurrentWorld(), s.GetSpawnPoint(), s.GetReserved(),
                      s.CanAutoRotate() ? 1 : 0, 0, 0, records})
        line += " " + std::to_string(value);
    return line;
}

TEST_F(Settings, WrittenFileDecodesInPython)
{
    GameSettings& s = settings();
    s.SetLanguage(4);
    s.SetSavedChapter(3);
    s.SetCurrentWorld(21);
    s.SetSpawnPoint(777);
    // false keeps the setter from saving, so the file read below comes from SaveSettings alone.
    s.SetSfxVolume(35, false);
    s.SetMusicVolume(80, false);
    s.SetCanAutoRotate(false);
    // Every number of a record differs from its neighbours, so swapped fields or records would
    // show: record 0 is 2 100 -50 and record 6 is 8 106 -56.
    for (int i = 0; i < GameSettings::kWidgetCount; ++i)
        s.GetWidgetInfo()[i] = {i + 2, 100 + i, -50 - i};
    ASSERT_TRUE(s.SaveSettings());

    std::string expected = "39 4 35 80 3 21 777 -1 0 0 0 7";
    for (int i = 0; i < GameSettings::kWidgetCount; ++i)
        expected += " " + std::to_string(i + 2) + " " + std::to_string(100 + i) + " " +
                    std::to_string(-50 - i);
    EXPECT_EQ(python("settings-read " + quoted("SaveGame.bin")), expected);
    // 12 ints and 7 records of 3 ints make 33 ints, or 132 bytes.
    EXPECT_EQ(readBytes(savePath("SaveGame.bin")).size(), 33u * 4);
    // No file under the temporary name may be left once the save has succeeded.
    EXPECT_FALSE(exists(savePath("SaveGame.bin.tmp")));
}

TEST_F(Settings, DefaultsOfAFirstStart)
{
    const GameSettings& s = settings();
    EXPECT_EQ(s.GetLanguage(), 12);
    EXPECT_EQ(s.GetSavedChapter(), 0);
    EXPECT_EQ(s.GetCurrentWorld(), 5);
    EXPECT_EQ(s.GetSpawnPoint(), 0);
    EXPECT_EQ(s.GetReserved(), -1);
    EXPECT_EQ(s.GetSfxVolume(), 100);
    EXPECT_EQ(s.GetMusicVolume(), 100);
    EXPECT_TRUE(s.CanAutoRotate());
    // Called through settings() because s is a const reference.
    ASSERT_TRUE(settings().SaveSettings());
    // Seven free records of three ints each give the 21 values of -1: free records are written
    // too, not left out.
    EXPECT_EQ(python("settings-read " + quoted("SaveGame.bin")),
              fieldsLine(s, 7) + " -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1");
}

// One file for the Python writer and the state expected after loading it. For a refused file, the
// expected values are what the settings hold once the load has failed.
struct LoadCase {
    const char* name;
    // The twelve ints, then the records, as Python writes them.
    const char* file;
    bool loaded;
    int language, sfx, music, chapter, world, spawn, reserved;
    bool rotate;
    // The widget records kept, as "id x y" triples (the rest stay free: -1 -1 -1).
    const char* widgets;
};

// Volumes are clamped to 0 to 100 (-5 gives 0, 150 gives 100), while a language outside 0 to 12
// becomes 12. A record count is cut to the seven places and to what the file holds. A refused
// version leaves the defaults except for the language, which ends as 0 and not as the 12 of a
// reset.
const LoadCase kLoadCases[] = {
    {"version 39, 7 records",
     "39 3 40 60 2 17 1234 9 0 0 0 7  1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "
     "16 17 18 19 20 21",
     true, 3, 40, 60, 2, 17, 1234, 9, false,
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"},
    {"version 40 reads as 39", "40 5 100 0 1 6 0 -1 1 0 0 0", true, 5, 100, 0, 1, 6, 0, -1, true,
     ""},
    {"9 records keep the first 7",
     "39 1 10 20 1 2 3 4 1 0 0 9  1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6 7 7 7 8 8 8 9 9 9", true, 1,
     10, 20, 1, 2, 3, 4, true, "1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6 7 7 7"},
    {"0 records", "39 2 1 2 3 4 5 6 1 0 0 0", true, 2, 1, 2, 3, 4, 5, 6, true, ""},
    {"the record count past the file's end", "39 2 1 2 3 4 5 6 1 0 0 2147483647  8 9 10", true, 2,
     1, 2, 3, 4, 5, 6, true, "8 9 10"},
    {"a negative record count", "39 2 1 2 3 4 5 6 1 0 0 -1  8 9 10", true, 2, 1, 2, 3, 4, 5, 6,
     true, ""},
    {"a language past 12 and volumes past their range", "39 13 -5 150 0 5 0 -1 1 0 0 0", true, 12,
     0, 100, 0, 5, 0, -1, true, ""},
    {"a negative language", "39 -1 50 50 0 5 0 -1 1 0 0 0", true, 12, 50, 50, 0, 5, 0, -1, true,
     ""},
    {"version 38 is ignored", "38 3 40 60 2 17 1234 9 0 0 0 0", false, 0, 100, 100, 0, 5, 0, -1,
     true, ""},
    {"version 0", "0 3 40 60 2 17 1234 9 0 0 0 0", false, 0, 100, 100, 0, 5, 0, -1, true, ""},
    {"version -1", "-1 3 40 60 2 17 1234 9 0 0 0 0", false, 0, 100, 100, 0, 5, 0, -1, true, ""},
};

TEST_F(Settings, PythonFilesLoad)
{
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        // Settings and recorded languages outlive a pass of the loop, so both are cleared;
        // otherwise a case could pass on the values of the one before.
        settings().Reset();
        application.languages.clear();
        // The file's numbers go unquoted on the command line, so each becomes an argument of its
        // own and double spaces do no harm.
        python(std::string("settings-write ") + quoted("SaveGame.bin") + " " + c.file);
        GameSettings& s = settings();
        EXPECT_EQ(s.LoadSettings(), c.loaded);
        EXPECT_EQ(s.GetLanguage(), c.language);
        EXPECT_EQ(s.GetSfxVolume(), c.sfx);
        EXPECT_EQ(s.GetMusicVolume(), c.music);
        EXPECT_EQ(s.GetSavedChapter(), c.chapter);
        EXPECT_EQ(s.GetCurrentWorld(), c.world);
        EXPECT_EQ(s.GetSpawnPoint(), c.spawn);
        EXPECT_EQ(s.GetReserved(), c.reserved);
        EXPECT_EQ(s.CanAutoRotate(), c.rotate);
        std::string widgets;
        int kept = 0;
        for (int i = 0; i < GameSettings::kWidgetCount; ++i) {
            const GameSettings::SWidgetSaveInfo& w = s.GetWidgetInfo()[i];
            // A record is free only when all three values are -1.
            if (w.id == -1 && w.x == -1 && w.y == -1)
                continue;
            // The count gives the place where the free records must begin. With one record kept,
            // places 1 to 6 have to be free, so a gap before a kept record fails the loop below.
            ++kept;
            widgets += (widgets.empty() ? "" : " ") + std::to_string(w.id) + " " +
                       std::to_string(w.x) + " " + std::to_string(w.y);
        }
        EXPECT_EQ(widgets, c.widgets);
        // The free records are the last ones.
        for (int i = kept; i < GameSettings::kWidgetCount; ++i)
            EXPECT_EQ(s.GetWidgetInfo()[i].id, -1) << i;
        // The chosen language is loaded; 12 names none.
        if (c.language != 12)
            EXPECT_EQ(application.languages, std::vector<int>{c.language});
        else
            EXPECT_TRUE(application.languages.empty());
        // The phone's language line belongs to a first start only.
        EXPECT_FALSE(log.containsFragment("[Dbg] Phone language"));
    }
}

TEST_F(Settings, FirstStartTakesThePhonesLanguage)
{
    // Without a Java host the phone's language is one the game does not have: 0.
    EXPECT_FALSE(settings().LoadSettings());
    EXPECT_TRUE(log.contains("[Dbg] Phone language: 0..."));
    EXPECT_EQ(settings().GetLanguage(), 0);
    // The language is not only stored but also loaded, exactly once.
    EXPECT_EQ(application.languages, std::vector<int>{0});
    // Loading without a file must not write one.
    EXPECT_FALSE(exists(savePath("SaveGame.bin")));
}

TEST_F(Settings, WrittenFileLoadsBack)
{
    GameSettings& s = settings();
    s.SetLanguage(9);
    s.SetSavedChapter(6);
    s.SetCurrentWorld(40);
    // A negative spawn point has to come back with its sign, and the volumes below are the two
    // ends of their range.
    s.SetSpawnPoint(-3);
    s.SetSfxVolume(0, false);
    s.SetMusicVolume(100, false);
    s.SetCanAutoRotate(false);
    // The third record is filled while the first two stay free. It must come back at index 2, so
    // records keep their place and are not moved together.
    s.GetWidgetInfo()[2] = {5, 300, 200};
    ASSERT_TRUE(s.SaveSettings());
    // Without the reset the checks would pass on the values still in memory.
    s.Reset();
    ASSERT_TRUE(s.LoadSettings());
    EXPECT_EQ(fieldsLine(s, 7), "39 9 0 100 6 40 -3 -1 0 0 0 7");
    EXPECT_EQ(s.GetWidgetInfo()[2].id, 5);
    EXPECT_EQ(s.GetWidgetInfo()[2].x, 300);
    EXPECT_EQ(s.GetWidgetInfo()[2].y, 200);
    EXPECT_EQ(s.GetWidgetInfo()[1].id, -1);
}

// Every cut of a written file: the fields it holds load, the bytes past its end read as 0
// (volumes clamp), the widget records stop at its end, and a cut inside the version is no file.
TEST_F(Settings, EveryPrefixLoads)
{
    GameSettings& s = settings();
    // Language and volumes lie inside their ranges, so no clamping changes them and the loaded
    // values can be compared with the raw bytes. Each value fits in one byte, so a cut inside an
    // int leaves either the whole value or 0.
    const int fields[] = {39, 7, 55, 66, 4, 12, 99, 8, 1, 0, 0, 7};
    std::string full;
    for (int value : fields)
        full += int32(value);
    for (int i = 0; i < GameSettings::kWidgetCount; ++i)
        full += int32(10 + i) + int32(20 + i) + int32(30 + i);
    // Runs from the empty file up to and including the full 132 bytes.
    for (size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(size);
        const std::string prefix = full.substr(0, size);
        root.write("SaveGame.bin", prefix);
        s.Reset();
        // A model of reading zeros past the end. At size 9 the language is whole and the effects
        // volume has its first byte, so field(2) is still 55 while field(3) is 0.
        const std::string padded = prefix + std::string(full.size() - size, '\0');
        auto field = [&](int index) {
            int value;
            std::memcpy(&value, padded.data() + 4 * index, 4);
            return value;
        };
        // With one to three bytes the padded version would read as 39, yet the load has to fail:
        // the version must be there in full.
        EXPECT_EQ(s.LoadSettings(), size >= 4);
        if (size < 4)
            continue;
        EXPECT_EQ(s.GetLanguage(), field(1));
        EXPECT_EQ(s.GetSfxVolume(), field(2));
        EXPECT_EQ(s.GetMusicVolume(), field(3));
        EXPECT_EQ(s.GetSavedChapter(), field(4));
        EXPECT_EQ(s.GetCurrentWorld(), field(5));
        EXPECT_EQ(s.GetSpawnPoint(), field(6));
        EXPECT_EQ(s.GetReserved(), field(7));
        EXPECT_EQ(s.CanAutoRotate(), field(8) != 0);
        // The twelve ints take 48 bytes and a record 12, and a record cut short is dropped whole:
        // size 71 gives 1 record, size 72 gives 2. The test for less than 48 comes first because
        // size is unsigned and the subtraction would wrap.
        const int records = size < 48 ? 0 : static_cast<int>((size - 48) / 12);
        for (int i = 0; i < GameSettings::kWidgetCount; ++i)
            EXPECT_EQ(s.GetWidgetInfo()[i].id, i < records ? 10 + i : -1) << i;
    }
}

TEST_F(Settings, VolumesSetTheSoundGroupsAndSaveWhenAsked)
{
    GameSettings& s = settings();
    s.SetSfxVolume(40, false);
    s.SetMusicVolume(25, false);
    EXPECT_FALSE(exists(savePath("SaveGame.bin")));
    // One gain for each call. The fixture's reset runs with the parts already in place and must
    // add none.
    ASSERT_EQ(parts.gains.size(), 2u);
    // The effects volume goes to two groups in one call, the music volume to a group of its own.
    // Percent become a factor: 40 gives 0.4.
    EXPECT_EQ(parts.gains[0].first, 1 | 4);
    EXPECT_FLOAT_EQ(parts.gains[0].second, 0.4f);
    EXPECT_EQ(parts.gains[1].first, 2);
    EXPECT_FLOAT_EQ(parts.gains[1].second, 0.25f);

    // Saving writes all the settings, so the effects volume of 40, set before without a save,
    // reaches the file here too.
    s.SetMusicVolume(70, true);
    EXPECT_EQ(python("settings-read " + quoted("SaveGame.bin")).substr(0, 11), "39 12 40 70");
    s.SetSfxVolume(10, true);
    EXPECT_EQ(python("settings-read " + quoted("SaveGame.bin")).substr(0, 11), "39 12 10 70");
}

TEST_F(Settings, AutoRotateTellsTheShell)
{
    // Goes to false and back, so that a value set once and never changed again would fail.
    for (bool allow : {true, false, true}) {
        settings().SetCanAutoRotate(allow);
        EXPECT_EQ(PXL_canRotateOrientation, allow);
        EXPECT_EQ(settings().CanAutoRotate(), allow);
    }
}

}  // namespace
}  // namespace settingstest
