// The player's settings and progress, and the owner of the five save files in the save-files
// folder. It writes and reads SaveGame.bin (settings, progress, HUD layout) and SaveTrophy.bin
// (won trophies) itself; SaveMC.bin (the hero), the object-state file of each chapter and
// SaveQuest.bin are opened, versioned and closed here while their owners write and read the body
// through the writer and reader they hand in.
//
// Every file starts with the int32 version 39; numbers are little-endian int32. A file of another
// version is treated as absent. A save file is first written whole under a temporary name beside
// it (the name followed by ".tmp"), flushed to the device and then renamed over the old file, so
// a game stopped in the middle of a save still finds the previous one.
//
// One object per process (GetInstance). Renderer thread only. Failures: a file that does not
// open or does not hold the version answers false and leaves the settings as they were.
#pragma once

#include <functional>

class DataStream;
class GameObjectManager;

// The host may follow the device orientation (the settings' auto-rotate choice while a menu is
// shown; the gameplay state clears it while playing).
extern bool PXL_canRotateOrientation;

class GameSettings {
public:
    static constexpr int kVersion = 39;
    // SaveGame.bin files of this version or below hold the settings of an older layout.
    static constexpr int kLastOldVersion = 38;
    static constexpr int kNoLanguage = 12;
    static constexpr int kWidgetCount = 7;
    static constexpr int kTrophyCount = 128;
    // Trophies 0 to 28 are used and saved.
    static constexpr int kSavedTrophies = 29;
    static constexpr int kDeadFriendTrophy = 28;
    // Where the dead-friend counter lies in SaveMC.bin until the hero's body says otherwise.
    static constexpr int kDefaultDeadFriendOffset = 529;
    // Object-state files that ResetGame clears, and the ones a cheat slot holds.
    static constexpr int kResetChapters = 10;
    static constexpr int kSlotChapters = 5;
    static constexpr int kNameSize = 1024;
    static constexpr int kDefaultWorld = 5;

    // A movable HUD widget's place: its save id (-1: a free record) and position.
    struct SWidgetSaveInfo {
        int id;
        int x;
        int y;
    };

    // One trophy's won flag and progress.
    struct Trophy {
        bool won = false;
        int progress = 0;
        // Adds to the progress; the trophy is won (and announced to the host) at the first call.
        void SetTrophy(int id, int amount);
    };

    // The body of a save file owned by another part of the game (after the version).
    using BodyWriter = std::function<void(DataStream&)>;
    using BodyReader = std::function<void(DataStream&)>;

    static GameSettings* GetInstance();

    // Reads SaveGame.bin: true when a file of version 39 or later was read. Without one, the
    // phone's language becomes the language. Either way the language is loaded.
    bool LoadSettings();
    bool SaveSettings();

    // The volumes are 0 to 100; they set the sound groups' gains and save when asked.
    void SetSfxVolume(int volume, bool save);
    void SetMusicVolume(int volume, bool save);
    void SetCanAutoRotate(bool allow);

    int GetLanguage() const { return m_language; }
    void SetLanguage(int language) { m_language = language; }
    int GetSavedChapter() const { return m_savedChapter; }
    void SetSavedChapter(int chapter) { m_savedChapter = chapter; }
    int GetCurrentWorld() const { return m_currentWorld; }
    void SetCurrentWorld(int world) { m_currentWorld = world; }
    int GetSpawnPoint() const { return m_spawnPoint; }
    void SetSpawnPoint(int spawn) { m_spawnPoint = spawn; }
    int GetReserved() const { return m_reserved; }
    int GetSfxVolume() const { return m_sfxVolume; }
    int GetMusicVolume() const { return m_musicVolume; }
    bool CanAutoRotate() const { return m_autoRotate != 0; }
    SWidgetSaveInfo* GetWidgetInfo() { return m_widgets; }

    // The gameplay state's mini-game flag: a mini-game story keeps no object or quest saves.
    bool IsMiniGame() const { return m_miniGame; }
    void SetMiniGame(bool miniGame) { m_miniGame = miniGame; }

    // SaveMC.bin. The hero's body records the dead-friend counter's byte position in the file.
    bool LoadMainCharacter(const BodyReader& body);
    bool SaveMainCharacter(const BodyWriter& body);
    int GetDeadFriendOffset() const { return m_deadFriendOffset; }
    void SetDeadFriendOffset(int offset) { m_deadFriendOffset = offset; }

    // The object-state file of the saved chapter; nothing (true) in a mini-game.
    bool LoadObjectState(const BodyReader& body);
    bool SaveObjectState(const BodyWriter& body);
    // The same with the objects' saved state as the body: a load replaces what the manager's
    // saved state held (a missing file or one of another version leaves it as it was). False
    // without a manager.
    bool LoadObjectState(GameObjectManager* objects);
    bool SaveObjectState(const GameObjectManager* objects);
    // SaveQuest.bin; nothing (true) in a mini-game.
    bool LoadQuestArchive(const BodyReader& body);
    bool SaveQuestArchive(const BodyWriter& body);

    bool LoadTrophy();
    bool SaveTrophy();
    // The won flag of trophies 0 to 28; false for any other id.
    bool IsGetTrophy(int id) const;
    // Advances a trophy 0 to 28 not yet won; saves the trophies when it is now won.
    void SetTrophy(int id, int amount);
    // Adds 1 to the dead-friend counter inside SaveMC.bin, when that file holds it.
    void IncDeadFriendTrophy();

    // A new game: the progress goes back to its start, SaveGame.bin is written and the other
    // save files lose their version.
    void ResetGame();
    // Cheat mode only: a new game, then the save files of the slot folder under the resources
    // path copied into place, and the settings read again.
    void CopySave(int slot);
    // The whole source into the destination; false (logged) when either does not open.
    bool CopyFile(const char* destination, const char* source);

    // The save files' names: the save-files folder and the file's name.
    const char* GetSaveGameName() const { return m_saveGameName; }
    const char* GetMainCharacterName() const { return m_mainCharacterName; }
    const char* GetQuestName() const { return m_questName; }
    const char* GetTrophyName() const { return m_trophyName; }
    // The object-state file of the saved chapter ("<folder><chapter>SaveObjectState.bin").
    const char* GetObjectStateName();

    // Back to the defaults of a first start (names are built again from the folder).
    void Reset();

private:
    GameSettings();

    void ResetMCSaveFile();
    void ResetGameObjectsSaveFile();
    void ResetQuestSaveFile();
    void ResetTrophySaveFile();
    void buildNames();
    // The version, then the body; false when the file could not be written whole.
    bool writeFile(const char* name, const BodyWriter& body);
    // True when the file opened; the body is read only for the version.
    bool readFile(const char* name, const BodyReader& body);
    void loadLanguage();

    int m_language;
    int m_savedChapter;
    int m_currentWorld;
    int m_spawnPoint;
    int m_reserved;
    int m_sfxVolume;
    int m_musicVolume;
    int m_autoRotate;
    SWidgetSaveInfo m_widgets[kWidgetCount];
    Trophy m_trophies[kTrophyCount];
    bool m_miniGame;
    int m_deadFriendOffset;

    char m_saveGameName[kNameSize];
    char m_mainCharacterName[kNameSize];
    char m_questName[kNameSize];
    char m_trophyName[kNameSize];
    char m_objectStateName[kNameSize];
    int m_objectStateChapter;
};
