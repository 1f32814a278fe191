// A save stopped part-way (the device full, the game killed) leaves the previous save whole: the
// kernel's file-size limit makes the write fail after each byte in turn, for every save file.
#include <sys/resource.h>

#include <csignal>

#include "SettingsTestSupport.h"

namespace settingstest {
namespace {

// Files may grow to `bytes` while it lives; a write past them fails instead of stopping the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // By default this signal ends the process. Ignored, it lets the write return an error, so
        // it must be set before the limit drops.
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard limit stays, because without privileges it
        // could not be raised again afterwards.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so that no write can meet the old signal action while the low
        // limit still holds.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    // A copy would restore the limit and the signal a second time, perhaps while another limit is
    // meant to hold.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous;
    void (*m_previousSignal)(int);
};

using InterruptedWrite = SettingsTest;

struct Writer {
    const char* file;
    // Sets the settings to one of two saves (0 the previous one, 1 the new one) and writes it.
    bool (*save)(GameSettings&, int which);
    // Loads the file and says whether it holds the previous save.
    bool (*holdsPrevious)(GameSettings&);
};

GameSettings::BodyWriter body(int which)
{
    return [which](DataStream& out) {
        // The previous save holds the six numbers 0 to 5, the new one the nine numbers 100 to 108,
        // so the two differ in both length and content.
        for (int i = 0; i < 6 + 3 * which; ++i)
            out.WriteInt(100 * which + i);
    };
}

bool previousBody(GameSettings&, bool (GameSettings::*load)(const GameSettings::BodyReader&))
{
    bool same = true;
    const bool loaded = (GameSettings::GetInstance()->*load)([&](DataStream& in) {
        for (int i = 0; i < 6; ++i)
            same = in.ReadInt() == i && same;
        same = in.Size() == in.Tell() && same;
    });
    // same starts as true, so a load that never calls the reader has to be caught by its own
    // result.
    return loaded && same;
}

const Writer kWriters[] = {
    {"SaveGame.bin",
     [](GameSettings& s, int which) {
         s.SetCurrentWorld(which ? 77 : 6);
         s.GetWidgetInfo()[6] = {which, 2, 3};
         return s.SaveSettings();
     },
     [](GameSettings& s) {
         // Reset wipes the values in memory, so what is compared can only come from the file.
         s.Reset();
         return s.LoadSettings() && s.GetCurrentWorld() == 6 && s.GetWidgetInfo()[6].id == 0;
     }},
    {"SaveTrophy.bin",
     [](GameSettings& s, int which) {
         s.Reset();
         s.SetTrophy(which ? 20 : 3, 1);
         // The previous save makes no call to SaveTrophy; the test still finds its file changed,
         // so SetTrophy has to write by itself.
         return which ? s.IsGetTrophy(20) && s.SaveTrophy() : s.IsGetTrophy(3);
     },
     [](GameSettings& s) {
         s.Reset();
         return s.LoadTrophy() && s.IsGetTrophy(3) && !s.IsGetTrophy(20);
     }},
    {"SaveMC.bin", [](GameSettings& s, int which) { return s.SaveMainCharacter(body(which)); },
     [](GameSettings& s) { return previousBody(s, &GameSettings::LoadMainCharacter); }},
    {"0SaveObjectState.bin",
     [](GameSettings& s, int which) { return s.SaveObjectState(body(which)); },
     [](GameSettings& s) { return previousBody(s, &GameSettings::LoadObjectState); }},
    {"SaveQuest.bin", [](GameSettings& s, int which) { return s.SaveQuestArchive(body(which)); },
     [](GameSettings& s) { return previousBody(s, &GameSettings::LoadQuestArchive); }},
};

TEST_F(InterruptedWrite, EveryCutLeavesThePreviousSave)
{
    GameSettings& s = settings();
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.file);
        // The new save is written first, only to learn its bytes and its size. The previous one
        // then replaces it and is in place when the cuts begin.
        ASSERT_TRUE(w.save(s, 1));
        const std::string next = readBytes(savePath(w.file));
        const size_t newSize = next.size();
        ASSERT_TRUE(w.save(s, 0));
        const std::string previous = readBytes(savePath(w.file));
        ASSERT_NE(previous, next);
        // Every limit below the new size must fail, including those the shorter previous save
        // would fit in.
        for (size_t limit = 0; limit < newSize; ++limit) {
            SCOPED_TRACE(limit);
            {
                FileSizeLimit cut(limit);
                EXPECT_FALSE(w.save(s, 1));
            }
            EXPECT_EQ(readBytes(savePath(w.file)), previous);
            // A failed save also has to remove the temporary file it was writing.
            EXPECT_FALSE(exists(savePath(std::string(w.file) + ".tmp")));
            EXPECT_TRUE(w.holdsPrevious(s));
        }
        {
            // With a limit of just the new size the save succeeds, which shows that the failures
            // above came from the cut alone.
            FileSizeLimit whole(newSize);
            EXPECT_TRUE(w.save(s, 1));
        }
        EXPECT_EQ(readBytes(savePath(w.file)), next);
        EXPECT_FALSE(w.holdsPrevious(s));
    }
}

TEST_F(InterruptedWrite, CopyFileCutLeavesTheDestination)
{
    GameSettings& s = settings();
    // Both files are written before any limit is set, so the set-up itself cannot be cut short.
    const std::string source = root.write("slot/SaveQuest.bin", std::string(3000, '\x42'));
    const std::string previous = int32(39) + "quests";
    root.write("SaveQuest.bin", previous);
    for (size_t limit : {size_t(0), size_t(1), size_t(1024), size_t(2999)}) {
        SCOPED_TRACE(limit);
        log.clear();
        {
            FileSizeLimit cut(limit);
            // The destination is the first argument and the source the second, while the message
            // names them the other way round.
            EXPECT_FALSE(s.CopyFile(savePath("SaveQuest.bin").c_str(), source.c_str()));
        }
        EXPECT_TRUE(log.contains("[Warning]2 can not copy [" + source + "] to [" +
                                 savePath("SaveQuest.bin") + "]"));
        EXPECT_EQ(readBytes(savePath("SaveQuest.bin")), previous);
        EXPECT_FALSE(exists(savePath("SaveQuest.bin.tmp")));
    }
}

}  // namespace
}  // namespace settingstest
