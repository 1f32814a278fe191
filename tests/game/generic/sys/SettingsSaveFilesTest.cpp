// The other save files against the Python writer and reader: trophies, the bodies other parts
// write, the object-state file of each chapter, a mini-game's skipped saves, a new game's reset,
// the dead-friend counter inside SaveMC.bin, and copying files and cheat slots into place.
#include "SettingsTestSupport.h"

namespace settingstest {
namespace {

using SaveFiles = SettingsTest;

// A body of known bytes, and a reader that keeps what it finds.
GameSettings::BodyWriter bytesBody(const std::string& bytes)
{
    // The bytes are captured by value, so the writer stays valid after the argument string is
    // gone.
    return [bytes](DataStream& out) {
        // Runs over the string's full length, so zero bytes inside a body are written like the
        // others.
        for (char byte : bytes)
            out.WriteByte(byte);
    };
}

// Two lowercase digits per byte, high half first, to match the way the Python reader prints a
// body: the bytes 01 ff give "01ff".
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The bytes are taken as unsigned: 0xff >> 4 is then 15 and picks 'f'. Where char is signed,
    // the same byte would be -1 and index before the table.
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    // An empty string becomes "-", so the text is never blank.
    return text.empty() ? "-" : text;
}

// One save file with its save and load calls as member pointers, so that a single test can run the
// same checks over the three files.
struct BodyFile {
    const char* name;
    bool (GameSettings::*save)(const GameSettings::BodyWriter&);
    bool (GameSettings::*load)(const GameSettings::BodyReader&);
};

// The object-state file is the saved chapter's (0 after a reset).
const BodyFile kBodyFiles[] = {
    {"SaveMC.bin", &GameSettings::SaveMainCharacter, &GameSettings::LoadMainCharacter},
    {"SaveQuest.bin", &GameSettings::SaveQuestArchive, &GameSettings::LoadQuestArchive},
    {"0SaveObjectState.bin", &GameSettings::SaveObjectState, &GameSettings::LoadObjectState},
};

TEST_F(SaveFiles, BodiesWriteAndReadBehindTheVersion)
{
    // The length has to be given: the body holds a zero byte, and without the 8 the string would
    // end after the first three bytes.
    const std::string body("\x01\x02\xff\x00hero", 8);
    for (const BodyFile& f : kBodyFiles) {
        SCOPED_TRACE(f.name);
        GameSettings& s = settings();
        ASSERT_TRUE((s.*f.save)(bytesBody(body)));
        // Python must find version 39 and the body unchanged, here "39 0102ff006865726f".
        EXPECT_EQ(python(std::string("body-read ") + quoted(f.name)), "39 " + hex(body));

        // Only the exact version is taken. 40 is refused here, although SaveGame.bin accepts it.
        for (int version : {39, 38, 40, 0, -1}) {
            SCOPED_TRACE(version);
            python("body-write " + quoted(f.name) + " " + std::to_string(version) + " 0a0b0c");
            std::string read;
            // The reader adds to a string outside the lambda, so the test can tell a reader that
            // was never called from one that found the bytes.
            const bool loaded = (s.*f.load)([&](DataStream& in) {
                for (int i = 0; i < 3; ++i)
                    read += static_cast<char>(in.ReadByte());
            });
            EXPECT_EQ(loaded, version == 39);
            // For a refused version the string must still be empty: the version is checked before
            // the body is handed to the reader.
            EXPECT_EQ(read, version == 39 ? std::string("\x0a\x0b\x0c") : "");
        }
        // A missing file has to give false without calling the reader.
        std::remove(savePath(f.name).c_str());
        bool called = false;
        EXPECT_FALSE((s.*f.load)([&](DataStream&) { called = true; }));
        EXPECT_FALSE(called);
        // A file cut inside its version holds none.
        root.write(f.name, std::string("\x27\x00", 2));
        // 0x27 is 39, so these two bytes are the low half of a valid version. A load that filled
        // the lost bytes with zeros would take the file for a current one.
        EXPECT_FALSE((s.*f.load)([&](DataStream&) { called = true; }));
        EXPECT_FALSE(called);
    }
}

TEST_F(SaveFiles, ObjectStateNamesFollowTheSavedChapter)
{
    GameSettings& s = settings();
    // 12 checks a name with two digits, and the second 3 checks that going back to a chapter gives
    // its earlier name again.
    for (int chapter : {0, 3, 9, 12, 3}) {
        SCOPED_TRACE(chapter);
        s.SetSavedChapter(chapter);
        const std::string name = std::to_string(chapter) + "SaveObjectState.bin";
        EXPECT_EQ(s.GetObjectStateName(), savePath(name));
        // Each chapter's body is its own number, so a save into another chapter's file would show.
        // Chapter 12 writes the characters "12", which Python prints as 3132.
        ASSERT_TRUE(s.SaveObjectState(bytesBody(std::to_string(chapter))));
        EXPECT_EQ(python("body-read " + quoted(name)), "39 " + hex(std::to_string(chapter)));
    }
    // These four names carry no chapter number; they are checked while the saved chapter is 3.
    EXPECT_EQ(std::string(s.GetSaveGameName()), savePath("SaveGame.bin"));
    EXPECT_EQ(std::string(s.GetMainCharacterName()), savePath("SaveMC.bin"));
    EXPECT_EQ(std::string(s.GetQuestName()), savePath("SaveQuest.bin"));
    EXPECT_EQ(std::string(s.GetTrophyName()), savePath("SaveTrophy.bin"));
}

TEST_F(SaveFiles, MiniGameKeepsNoObjectOrQuestSaves)
{
    GameSettings& s = settings();
    s.SetMiniGame(true);
    // Both files exist beforehand with the body 01, so a save that was not skipped would change
    // what Python reads at the end.
    python("body-write " + quoted("SaveQuest.bin") + " 39 01");
    python("body-write " + quoted("0SaveObjectState.bin") + " 39 01");
    bool called = false;
    // Reader and writer set the same flag, so one check after the four calls covers them all.
    auto reader = [&](DataStream&) { called = true; };
    auto writer = [&](DataStream&) { called = true; };
    // A skipped save or load answers true, so the caller sees no failure.
    EXPECT_TRUE(s.SaveObjectState(writer));
    EXPECT_TRUE(s.SaveQuestArchive(writer));
    EXPECT_TRUE(s.LoadObjectState(reader));
    EXPECT_TRUE(s.LoadQuestArchive(reader));
    EXPECT_FALSE(called);
    EXPECT_EQ(python("body-read " + quoted("SaveQuest.bin")), "39 01");
    EXPECT_EQ(python("body-read " + quoted("0SaveObjectState.bin")), "39 01");
    // The hero is saved all the same.
    EXPECT_TRUE(s.SaveMainCharacter(writer));
    EXPECT_TRUE(called);
    // Cleared between the two calls, or the save would make the check on the load pass.
    called = false;
    // The writer put nothing behind the version, so this also shows that an empty body loads.
    EXPECT_TRUE(s.LoadMainCharacter(reader));
    EXPECT_TRUE(called);

    // Back outside the mini-game the disk counts again: the removed quest file gives false, where
    // the skipped load gave true.
    s.SetMiniGame(false);
    std::remove(savePath("SaveQuest.bin").c_str());
    EXPECT_FALSE(s.LoadQuestArchive(reader));
}

TEST_F(SaveFiles, TrophiesAgainstPython)
{
    GameSettings& s = settings();
    // The first saved trophy, one in between and the last. SetTrophy writes the file itself, so no
    // save call follows.
    for (int id : {0, 5, 28})
        s.SetTrophy(id, 1);
    EXPECT_EQ(python("trophy-read " + quoted("SaveTrophy.bin")),
              "39 10000100000000000000000000001 33");

    // Trophies 1, 2 and 27 are won, none of which was set above.
    const std::string flags = "01100000000000000000000000010";
    python("trophy-write " + quoted("SaveTrophy.bin") + " 39 " + flags);
    // Memory is reset first, so that the flags checked below come from the file and not from the
    // calls above.
    s.Reset();
    ASSERT_TRUE(s.LoadTrophy());
    for (int id = 0; id < GameSettings::kSavedTrophies; ++id)
        EXPECT_EQ(s.IsGetTrophy(id), flags[id] == '1') << id;

    // Every flag in these files is 1, so a load that refused the version but still took flags over
    // would show at once.
    for (int version : {38, 40, 0, -1}) {
        SCOPED_TRACE(version);
        python("trophy-write " + quoted("SaveTrophy.bin") + " " + std::to_string(version) +
               " 11111111111111111111111111111");
        s.Reset();
        EXPECT_FALSE(s.LoadTrophy());
        for (int id = 0; id < GameSettings::kSavedTrophies; ++id)
            EXPECT_FALSE(s.IsGetTrophy(id)) << id;
    }
    // A short file: the flags it lacks are not won.
    root.write("SaveTrophy.bin", int32(39) + std::string("\x01\x00\x01", 3));
    // The file holds the version and three flags, 1 0 1. Trophies 0 and 2 are won, 3 lies past the
    // end, and the load still succeeds.
    s.Reset();
    ASSERT_TRUE(s.LoadTrophy());
    EXPECT_TRUE(s.IsGetTrophy(0));
    EXPECT_TRUE(s.IsGetTrophy(2));
    EXPECT_FALSE(s.IsGetTrophy(3));
}

TEST_F(SaveFiles, TrophyIdsOutsideTheSavedOnesDoNothing)
{
    GameSettings& s = settings();
    // 29 is the first id past the saved ones, which run from 0 to 28. The negative and the huge id
    // would reach outside the flags if they were used as an index unchecked.
    for (int id : {29, 127, 128, -1, 1 << 30}) {
        s.SetTrophy(id, 1);
        EXPECT_FALSE(s.IsGetTrophy(id)) << id;
    }
    // The ignored ids must not cause a write either.
    EXPECT_FALSE(exists(savePath("SaveTrophy.bin")));
    // A won trophy is not won again: the file is not written again.
    s.SetTrophy(7, 1);
    EXPECT_TRUE(s.IsGetTrophy(7));
    // Removing the file makes a second write visible: it would bring the file back.
    std::remove(savePath("SaveTrophy.bin").c_str());
    s.SetTrophy(7, 1);
    EXPECT_FALSE(exists(savePath("SaveTrophy.bin")));
}

// SaveMC.bin of `size` bytes, version first and the counter at the default offset when it fits.
std::string heroFile(int version, int size, int counter)
{
    // The filler is a fixed byte, so a change anywhere outside the counter shows. size must be at
    // least 4, the length of the version.
    std::string bytes = int32(version) + std::string(size - 4, '\x55');
    // The counter goes in only when all four of its bytes fit; a shorter file keeps the filler up
    // to its end.
    if (size >= GameSettings::kDefaultDeadFriendOffset + 4)
        bytes.replace(GameSettings::kDefaultDeadFriendOffset, 4, int32(counter));
    return bytes;
}

TEST_F(SaveFiles, DeadFriendCounterInsideTheHerosFile)
{
    GameSettings& s = settings();
    const int offset = GameSettings::kDefaultDeadFriendOffset;
    struct Case {
        const char* name;
        int version;
        int size;
        bool counts;
    };
    // Two sizes sit on the border: offset + 4 ends right behind the counter, offset + 3 lacks its
    // last byte. The old and the reset file are long enough, so only their version can stop the
    // count.
    const Case cases[] = {
        {"a current file holding the counter", 39, 600, true},
        {"the counter at the file's end", 39, offset + 4, true},
        {"a file one byte short of the counter", 39, offset + 3, false},
        {"a short file", 39, 20, false},
        {"an old file", 38, 600, false},
        {"a reset file", 0, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = heroFile(c.version, c.size, 41);
        root.write("SaveMC.bin", before);
        s.IncDeadFriendTrophy();
        std::string expected = before;
        if (c.counts)
            expected.replace(offset, 4, int32(42));
        // The whole file is compared: 41 becomes 42 in the counted cases, and no other byte may
        // move or be added.
        EXPECT_EQ(readBytes(savePath("SaveMC.bin")), expected);
    }
    // Without the file nothing is made.
    std::remove(savePath("SaveMC.bin").c_str());
    s.IncDeadFriendTrophy();
    EXPECT_FALSE(exists(savePath("SaveMC.bin")));

    // The hero's body tells where the counter lies.
    ASSERT_TRUE(s.SaveMainCharacter([&](DataStream& out) {
        out.WriteInt(1);
        // The offset must be taken just before the counter is written. The version fills bytes 0
        // to 3 and the first int bytes 4 to 7, so Tell gives 8, counted from the start of the
        // file.
        s.SetDeadFriendOffset(out.Tell());
        out.WriteInt(5);
        out.WriteInt(2);
    }));
    EXPECT_EQ(s.GetDeadFriendOffset(), 8);
    // Trophy 28 counts once: it is won at its first call.
    s.SetTrophy(28, 1);
    // The first call raises the counter in the file from 5 to 6. A second count would leave 7 in
    // the body read below.
    s.SetTrophy(28, 1);
    EXPECT_EQ(python("body-read " + quoted("SaveMC.bin")), "39 010000000600000002000000");
    EXPECT_TRUE(s.IsGetTrophy(28));
}

TEST_F(SaveFiles, ResetGameWithoutSaveFilesMakesOnlySaveGame)
{
    GameSettings& s = settings();
    s.SetSavedChapter(4);
    s.SetCurrentWorld(30);
    s.SetSpawnPoint(12);
    s.ResetGame();
    EXPECT_EQ(s.GetSavedChapter(), 0);
    EXPECT_EQ(s.GetCurrentWorld(), 5);
    EXPECT_EQ(s.GetSpawnPoint(), 0);
    // The first 21 characters cover the version up to the spawn point and end in the minus sign of
    // the next field.
    EXPECT_EQ(python("settings-read " + quoted("SaveGame.bin")).substr(0, 21),
              "39 12 100 100 0 5 0 -");
    // ls -A lists hidden names too, so a leftover of any name would break the comparison.
    const std::string listing =
        testsupport::commandOutput("ls -A " + testsupport::shellQuote(root.path()));
    EXPECT_EQ(listing, "SaveGame.bin\n");
}

TEST_F(SaveFiles, ResetGameClearsTheVersionOfEverySaveFile)
{
    GameSettings& s = settings();
    python("body-write " + quoted("SaveMC.bin") + " 39 aabbccdd");
    python("body-write " + quoted("SaveQuest.bin") + " 39 01");
    // Files 0 to 10 are laid out, but the reset reaches 0 to 9; number 10 must keep version 39 and
    // marks where the loop ends.
    for (int chapter = 0; chapter <= 10; ++chapter)
        python("body-write " + quoted(std::to_string(chapter) + "SaveObjectState.bin") + " 39 02");
    // 60 is outside the saved trophies, so it must leave no trace in the file.
    for (int id : {1, 2, 60})
        s.SetTrophy(id, 1);
    s.SetSavedChapter(7);
    s.ResetGame();

    // Only the version is set to 0 and the body stays. That is enough to make later loads refuse
    // the file.
    EXPECT_EQ(python("body-read " + quoted("SaveMC.bin")), "0 aabbccdd");
    EXPECT_EQ(python("body-read " + quoted("SaveQuest.bin")), "0 01");
    for (int chapter = 0; chapter <= 10; ++chapter)
        EXPECT_EQ(python("body-read " + quoted(std::to_string(chapter) + "SaveObjectState.bin")),
                  chapter < 10 ? "0 02" : "39 02")
            << chapter;
    // The won flags 1 and 2 stay in the file behind version 0, while in memory no trophy is won
    // any more.
    EXPECT_EQ(python("trophy-read " + quoted("SaveTrophy.bin")),
              "0 01100000000000000000000000000 33");
    for (int id = 0; id < GameSettings::kSavedTrophies; ++id)
        EXPECT_FALSE(s.IsGetTrophy(id)) << id;
    EXPECT_EQ(s.GetObjectStateName(), savePath("0SaveObjectState.bin"));
    // No reader is needed here: version 0 is refused before one would be called.
    EXPECT_FALSE(s.LoadMainCharacter(nullptr));
    EXPECT_FALSE(s.LoadTrophy());
}

TEST_F(SaveFiles, CopyFileLines)
{
    GameSettings& s = settings();
    // The explicit length keeps the leading zero byte; without it the string would be empty.
    const std::string source = root.write("in/source.bin", std::string("\x00\x01\x02 copy", 8));
    const std::string destination = savePath("copied.bin");
    ASSERT_TRUE(s.CopyFile(destination.c_str(), source.c_str()));
    EXPECT_EQ(readBytes(destination), readBytes(source));
    // The message is put together only when the check fails, and then the log has a first text to
    // show.
    EXPECT_EQ(log.count(), 0u) << log.texts()[0];

    // A long file, past one block of the copy.
    std::string large;
    // i * 7 cut to one byte passes through all 256 values before it repeats, so zero bytes and
    // high bytes are copied as well.
    for (int i = 0; i < 20000; ++i)
        large += static_cast<char>(i * 7);
    root.write("in/large.bin", large);
    ASSERT_TRUE(s.CopyFile(destination.c_str(), root.file("in/large.bin").c_str()));
    EXPECT_EQ(readBytes(destination), large);

    const std::string missing = root.file("in/missing.bin");
    // The destination still holds the long file afterwards, so a missing source has to be noticed
    // before the destination is opened for writing.
    EXPECT_FALSE(s.CopyFile(destination.c_str(), missing.c_str()));
    EXPECT_TRUE(log.contains("[Warning]1 can not copy [" + missing + "] to [" + destination + "]"));
    EXPECT_EQ(readBytes(destination), large);

    const std::string nowhere = root.file("no/folder/copied.bin");
    // The destination's folder does not exist, and the copy does not make it. The number in the
    // log line tells the two failures apart.
    EXPECT_FALSE(s.CopyFile(nowhere.c_str(), source.c_str()));
    EXPECT_TRUE(log.contains("[Warning]2 can not copy [" + source + "] to [" + nowhere + "]"));
}

TEST_F(SaveFiles, CopySaveTakesACheatSlot)
{
    GameSettings& s = settings();
    const int slot = 3;
    const std::string folder = "data/" + std::to_string(slot) + "/";
    root.makeDir(folder);
    // The slot's settings: language 2, volumes 30 and 40, chapter 4, world 18, spawn point 55, and
    // no widget records.
    python("settings-write " + testsupport::shellQuote(root.file(folder + "SaveGame.bin")) +
           " 39 2 30 40 4 18 55 -1 1 0 0 0");
    python("body-write " + testsupport::shellQuote(root.file(folder + "SaveMC.bin")) + " 39 11");
    python("body-write " + testsupport::shellQuote(root.file(folder + "SaveQuest.bin")) + " 39 22");
    // Files 0 to 5 are laid out and only 0 to 4 are expected to arrive; the last one shows where
    // the copy stops. Each body differs, from 30 to 35.
    for (int chapter = 0; chapter < 6; ++chapter)
        python("body-write " +
               testsupport::shellQuote(
                   root.file(folder + std::to_string(chapter) + "SaveObjectState.bin")) +
               " 39 3" + std::to_string(chapter));

    // Outside cheat mode nothing happens.
    s.CopySave(slot);
    EXPECT_FALSE(exists(savePath("SaveGame.bin")));

    application.SetCheatMode(true);
    s.CopySave(slot);
    // No load is called here: CopySave itself brings the slot's settings into memory after copying
    // them.
    EXPECT_EQ(s.GetLanguage(), 2);
    EXPECT_EQ(s.GetSavedChapter(), 4);
    EXPECT_EQ(s.GetCurrentWorld(), 18);
    EXPECT_EQ(s.GetSpawnPoint(), 55);
    EXPECT_EQ(python("body-read " + quoted("SaveMC.bin")), "39 11");
    EXPECT_EQ(python("body-read " + quoted("SaveQuest.bin")), "39 22");
    for (int chapter = 0; chapter < 5; ++chapter)
        EXPECT_EQ(python("body-read " + quoted(std::to_string(chapter) + "SaveObjectState.bin")),
                  "39 3" + std::to_string(chapter));
    EXPECT_FALSE(exists(savePath("5SaveObjectState.bin")));
}

}  // namespace
}  // namespace settingstest
