// Save files from any bytes: the first byte picks SaveGame.bin, SaveTrophy.bin or SaveMC.bin (with
// the dead-friend counter), the rest is the file. Loads keep the settings in their ranges, and
// what loaded saves and loads back the same.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generic/io/DataStream.h"
#include "generic/sys/GameSettings.h"
#include "talvek/AppPath.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A data root of the process's own, made once and removed at exit with the files it holds.
struct OwnRoot {
    char folder[32] = "/tmp/save_game_XXXXXX";
    OwnRoot()
    {
        // The settings are made first so that they outlive this.
        GameSettings::GetInstance();
        check(mkdtemp(folder) != nullptr);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
    }
    ~OwnRoot()
    {
        GameSettings& s = *GameSettings::GetInstance();
        for (const char* name : {s.GetSaveGameName(), s.GetTrophyName(), s.GetMainCharacterName()})
            std::remove(name);
        rmdir(folder);
    }
};

void useOwnRoot()
{
    static OwnRoot root;
}

void writeFile(const char* name, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(name, "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    check(std::fclose(file) == 0);
}

struct Snapshot {
    int fields[8];
    GameSettings::SWidgetSaveInfo widgets[GameSettings::kWidgetCount];
    bool trophies[GameSettings::kSavedTrophies];

    explicit Snapshot(GameSettings& s)
        : fields{s.GetLanguage(),     s.GetSfxVolume(),  s.GetMusicVolume(), s.GetSavedChapter(),
                 s.GetCurrentWorld(), s.GetSpawnPoint(), s.GetReserved(),    s.CanAutoRotate()}
    {
        std::memcpy(widgets, s.GetWidgetInfo(), sizeof widgets);
        for (int id = 0; id < GameSettings::kSavedTrophies; ++id)
            trophies[id] = s.IsGetTrophy(id);
    }
    bool operator==(const Snapshot& other) const
    {
        return std::memcmp(fields, other.fields, sizeof fields) == 0 &&
               std::memcmp(widgets, other.widgets, sizeof widgets) == 0 &&
               std::memcmp(trophies, other.trophies, sizeof trophies) == 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    useOwnRoot();
    GameSettings& s = *GameSettings::GetInstance();
    s.Reset();
    const int kind = data[0] % 3;
    if (kind == 0) {
        writeFile(s.GetSaveGameName(), data + 1, size - 1);
        if (s.LoadSettings()) {
            check(s.GetLanguage() >= 0 && s.GetLanguage() <= GameSettings::kNoLanguage);
            check(s.GetSfxVolume() >= 0 && s.GetSfxVolume() <= 100);
            check(s.GetMusicVolume() >= 0 && s.GetMusicVolume() <= 100);
            const Snapshot loaded(s);
            check(s.SaveSettings());
            s.Reset();
            check(s.LoadSettings());
            check(Snapshot(s) == loaded);
        }
    } else if (kind == 1) {
        writeFile(s.GetTrophyName(), data + 1, size - 1);
        if (s.LoadTrophy()) {
            const Snapshot loaded(s);
            check(s.SaveTrophy());
            s.Reset();
            check(s.LoadTrophy());
            check(Snapshot(s) == loaded);
        }
    } else {
        // The counter's place comes from the bytes too.
        if (size >= 3)
            s.SetDeadFriendOffset(static_cast<int8_t>(data[1]) * 8 + data[2]);
        writeFile(s.GetMainCharacterName(), data + 1, size - 1);
        s.IncDeadFriendTrophy();
        int bytes = 0;
        s.LoadMainCharacter([&](DataStream& in) {
            while (!in.IsAtEnd() && bytes <= static_cast<int>(size)) {
                in.ReadByte();
                ++bytes;
            }
        });
        // The body is read only behind a whole current version, and never past the file.
        check(bytes <= std::max(0, static_cast<int>(size) - 1 - 4));
    }
    return 0;
}
