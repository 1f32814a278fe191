/*
 * Holds the player's settings in memory and moves them, and the bodies supplied by other parts of
 * the game, to and from versioned files. A save builds version and body in memory before
 * commitFile touches the disk; a load checks the version before the body reader sees the stream.
 * LoadSettings does its own reading, since it needs a fallback language and accepts later
 * versions. The object-state name follows m_savedChapter, so loops over the chapters borrow that
 * field and must put it back. A reset overwrites a file's version instead of deleting the file.
 */
#include "generic/sys/GameSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "gameplay/GameObjectManager.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/io/FileStream.h"
#include "generic/io/FileSystem/FileSystemLinux.h"
#include "jni/HostCalls.h"
#include "talvek/AppPath.h"

bool PXL_canRotateOrientation = false;

namespace {

constexpr const char* kSaveGame = "SaveGame.bin";
constexpr const char* kMainCharacter = "SaveMC.bin";
constexpr const char* kQuest = "SaveQuest.bin";
constexpr const char* kTrophy = "SaveTrophy.bin";
constexpr const char* kObjectState = "SaveObjectState.bin";
constexpr const char* kTemporarySuffix = ".tmp";
// The sound groups of the effects and of the music.
constexpr int kSfxGroups = 1 | 4;
constexpr int kMusicGroups = 2;
constexpr int kCopyBlock = 4096;

// A folder of the application's file system (the save files' or the resources'), or of one over
// the data root while the shell has made none (tools and tests without the platform init).
const char* folder(const char* (FileSystemBase::*path)() const)
{
    // One static buffer serves every call: a returned path lasts only until the next call of
    // folder or saveFilesPath.
    static char copy[FileSystemLinux::kPathSize + 1];
    const FileSystemBase* fileSystem =
        Application::s_instance ? Application::s_instance->GetFileSystem() : nullptr;
    if (fileSystem) {
        std::snprintf(copy, sizeof copy, "%s", (fileSystem->*path)());
    } else {
        // This file system is gone at the end of the branch, so its path is copied out and not
        // returned directly.
        const FileSystemLinux own;
        std::snprintf(copy, sizeof copy, "%s", (own.*path)());
    }
    return copy;
}

const char* saveFilesPath()
{
    return folder(&FileSystemBase::getSaveFilesPath);
}

// Formats into a name buffer; a name that does not fit is refused: empty, one line.
__attribute__((format(printf, 2, 3))) bool formatName(char (&name)[GameSettings::kNameSize],
                                                      const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(name, sizeof name, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length without the terminator: 1023 characters fit the 1024-byte
    // buffer, 1024 do not.
    if (written >= 0 && written < static_cast<int>(sizeof name))
        return true;
    sys::println("GameSettings: a save file name does not fit %zu bytes", sizeof name);
    // openPlain and commitFile both refuse an empty name, so a cut path never reaches the disk.
    name[0] = '\0';
    return false;
}

int clampVolume(int volume)
{
    return std::min(std::max(volume, 0), 100);
}

void setGroupGain(int mask, int volume)
{
    // Percent to gain: a volume of 70 gives 0.7. Without an application only the caller's field
    // changes.
    if (Application::s_instance)
        Application::s_instance->Parts().SetGroupGain(mask, volume / 100.0f);
}

// Writes every byte of the stream from its start; false at the first short write.
bool copyStream(Stream& content, FILE* file)
{
    unsigned char block[kCopyBlock];
    // The writer may have left the stream at its end, so the copy has to rewind it first.
    content.Seek(0, 0);
    for (int count; (count = content.Read(block, sizeof block)) > 0;) {
        if (std::fwrite(block, 1, count, file) != static_cast<size_t>(count))
            return false;
    }
    return true;
}

// Replaces the file by the stream's bytes. They go to a temporary file beside it, which reaches
// the device before it is renamed over the old one: until then the old file stays whole. When
// the folder takes no new file, the old one is overwritten in place, the only way left.
bool commitFile(const char* name, Stream& content)
{
    // Without this test an empty name would create a file called ".tmp" in the working directory.
    if (!*name)
        return false;
    // sizeof ".tmp" counts the terminator too, so even a name of 1023 characters fits with its
    // suffix.
    char temporary[GameSettings::kNameSize + sizeof ".tmp"];
    std::snprintf(temporary, sizeof temporary, "%s%s", name, kTemporarySuffix);
    if (FILE* file = std::fopen(temporary, "wb")) {
        bool written = copyStream(content, file);
        // Each call stands before the && so that it runs even after an earlier failure; otherwise
        // a short write would leave the file open. The order matters too: fsync only covers what
        // fflush has already handed to the kernel.
        written = std::fflush(file) == 0 && written;
        written = fsync(fileno(file)) == 0 && written;
        written = std::fclose(file) == 0 && written;
        // The rename happens only after every earlier step succeeded; on any failure the temporary
        // file is removed and the old save is left alone.
        if (written && std::rename(temporary, name) == 0)
            return true;
        std::remove(temporary);
        return false;
    }
    // "r+b" opens only an existing file, so this way fails when there is no old save to overwrite.
    FILE* file = std::fopen(name, "r+b");
    if (!file)
        return false;
    bool written = copyStream(content, file);
    written = std::fclose(file) == 0 && written;
    return written;
}

// A file cut inside its version holds none (0).
int readVersion(DataStream& in)
{
    // Tests the size of the whole stream, not what remains, so it has to be the first read of a
    // freshly opened file.
    return in.Size() >= 4 ? in.ReadInt() : 0;
}

// Opens a plain file (never the packed store that FileStream falls back to).
bool openPlain(FileStream& file, const char* name, int mode)
{
    return *name && file.Open(name, mode);
}

}  // namespace

void GameSettings::Trophy::SetTrophy(int id, int amount)
{
    progress += amount;
    won = true;
    TrvLiveNotifyTrophy(id);
}

GameSettings* GameSettings::GetInstance()
{
    // Constructed at the first call, which also builds the file names. They come from the
    // application's file system if there is one by then, and stay as built until the next Reset.
    static GameSettings settings;
    return &settings;
}

GameSettings::GameSettings()
{
    Reset();
}

// Changes memory only: no file is written, and neither the sound gains nor the host's orientation
// follow.
void GameSettings::Reset()
{
    m_language = kNoLanguage;
    m_savedChapter = 0;
    m_currentWorld = kDefaultWorld;
    m_spawnPoint = 0;
    m_reserved = -1;
    m_sfxVolume = 100;
    m_musicVolume = 100;
    m_autoRotate = 1;
    std::fill(std::begin(m_widgets), std::end(m_widgets), SWidgetSaveInfo{-1, -1, -1});
    std::fill(std::begin(m_trophies), std::end(m_trophies), Trophy{});
    m_miniGame = false;
    m_deadFriendOffset = kDefaultDeadFriendOffset;
    buildNames();
}

void GameSettings::buildNames()
{
    const char* folder = saveFilesPath();
    formatName(m_saveGameName, "%s%s", folder, kSaveGame);
    formatName(m_mainCharacterName, "%s%s", folder, kMainCharacter);
    formatName(m_questName, "%s%s", folder, kQuest);
    formatName(m_trophyName, "%s%s", folder, kTrophy);
    // An empty name with chapter -1 makes GetObjectStateName build the name when it is first asked
    // for chapter 0 or above.
    m_objectStateName[0] = '\0';
    m_objectStateChapter = -1;
}

// The name is cached with the chapter it was built for, so SetSavedChapter needs no rebuild. The
// returned pointer is to the member buffer, whose text changes at the first call after a change of
// chapter.
const char* GameSettings::GetObjectStateName()
{
    if (m_objectStateChapter != m_savedChapter) {
        formatName(m_objectStateName, "%s%d%s", saveFilesPath(), m_savedChapter, kObjectState);
        m_objectStateChapter = m_savedChapter;
    }
    return m_objectStateName;
}

bool GameSettings::writeFile(const char* name, const BodyWriter& body)
{
    // The body goes to memory first, so the file on disk is not touched while the writer is still
    // running. The version takes bytes 0 to 3 and the body starts at offset 4.
    BufferStream content(BufferStream::kModeWritable, 0, nullptr);
    DataStream out(content, DataStream::ENDIAN_LITTLE);
    out.WriteInt(kVersion);
    if (body)
        body(out);
    return commitFile(name, content);
}

// The result says whether the version matched, not how the body reader fared: a reader that meets
// a short body has to notice that itself.
bool GameSettings::readFile(const char* name, const BodyReader& body)
{
    FileStream file;
    if (!openPlain(file, name, FileStream::kModeRead))
        return false;
    DataStream in(file, DataStream::ENDIAN_LITTLE);
    const bool current = readVersion(in) == kVersion;
    if (current && body)
        body(in);
    file.Close();
    return current;
}

void GameSettings::loadLanguage()
{
    // 12 names no language yet: the language menu chooses one.
    if (Application::s_instance && GetLanguageNames(m_language))
        Application::s_instance->LoadLanguage(static_cast<TypeLanguage>(m_language));
}

bool GameSettings::LoadSettings()
{
    FileStream file;
    const bool opened = openPlain(file, m_saveGameName, FileStream::kModeRead);
    DataStream in(file, DataStream::ENDIAN_LITTLE);
    // The test of opened comes first, so the version is never read from a stream without a file.
    // Versions above 39 are accepted here, while readFile demands exactly 39.
    if (!opened || readVersion(in) <= kLastOldVersion) {
        const int phone = Application::GetDeviceLanguage();
        if (!opened)
            sys::println("[Dbg] Phone language: %d...", phone);
        // When the device names no language, the one already in memory is kept.
        if (phone != kNoLanguage)
            m_language = phone;
        loadLanguage();
        return false;
    }
    m_language = in.ReadInt();
    // 0 to 12 are accepted; anything else, such as -1 or 40, becomes 12, which is no language.
    if (m_language < 0 || m_language > kNoLanguage)
        m_language = kNoLanguage;
    // Only the fields are set here; the gains of the sound groups are set by SetSfxVolume and
    // SetMusicVolume.
    m_sfxVolume = clampVolume(in.ReadInt());
    m_musicVolume = clampVolume(in.ReadInt());
    loadLanguage();
    m_savedChapter = in.ReadInt();
    m_currentWorld = in.ReadInt();
    m_spawnPoint = in.ReadInt();
    m_reserved = in.ReadInt();
    m_autoRotate = in.ReadInt();
    nativeSetOrientation(m_autoRotate);
    // Steps over the two zero integers that SaveSettings writes between the auto-rotate choice and
    // the record count.
    in.Skip(8);
    const int records = in.ReadInt();
    constexpr int kRecordSize = 12;
    // The count comes from the file, so the bytes left bound the loop as well: a count of 1000
    // with 84 bytes left reads 7 records. Records past the seventh are read and dropped, and a
    // negative count reads none.
    for (int i = 0; i < records && in.Size() - in.Tell() >= kRecordSize; ++i) {
        SWidgetSaveInfo record;
        record.id = in.ReadInt();
        record.x = in.ReadInt();
        record.y = in.ReadInt();
        if (i < kWidgetCount)
            m_widgets[i] = record;
    }
    file.Close();
    return true;
}

bool GameSettings::SaveSettings()
{
    // The order of the values is the file layout and must match the reads in LoadSettings. The
    // version, 11 integers and 7 records of 12 bytes make 4 + 44 + 84 = 132 bytes.
    return writeFile(m_saveGameName, [this](DataStream& out) {
        for (int value : {m_language, m_sfxVolume, m_musicVolume, m_savedChapter, m_currentWorld,
                          m_spawnPoint, m_reserved, m_autoRotate, 0, 0, kWidgetCount})
            out.WriteInt(value);
        for (const SWidgetSaveInfo& record : m_widgets) {
            out.WriteInt(record.id);
            out.WriteInt(record.x);
            out.WriteInt(record.y);
        }
    });
}

// The caller keeps the volume within 0 to 100: neither the field nor the gain is clamped here,
// only values read by LoadSettings are.
void GameSettings::SetSfxVolume(int volume, bool save)
{
    m_sfxVolume = volume;
    setGroupGain(kSfxGroups, volume);
    if (save)
        SaveSettings();
}

void GameSettings::SetMusicVolume(int volume, bool save)
{
    m_musicVolume = volume;
    setGroupGain(kMusicGroups, volume);
    if (save)
        SaveSettings();
}

// Writes no file; the choice reaches the disk with the next SaveSettings.
void GameSettings::SetCanAutoRotate(bool allow)
{
    m_autoRotate = allow;
    PXL_canRotateOrientation = allow;
    nativeSetOrientation(allow);
}

bool GameSettings::LoadMainCharacter(const BodyReader& body)
{
    return readFile(m_mainCharacterName, body);
}

bool GameSettings::SaveMainCharacter(const BodyWriter& body)
{
    return writeFile(m_mainCharacterName, body);
}

bool GameSettings::LoadObjectState(const BodyReader& body)
{
    return m_miniGame || readFile(GetObjectStateName(), body);
}

bool GameSettings::SaveObjectState(const BodyWriter& body)
{
    return m_miniGame || writeFile(GetObjectStateName(), body);
}

bool GameSettings::LoadObjectState(GameObjectManager* objects)
{
    if (!objects)
        return false;
    ObjectDataSavingManager& state = objects->GetSavingManager();
    // Capturing by reference is enough, because the reader runs before LoadObjectState returns.
    return LoadObjectState([&state](DataStream& in) { state.LoadFromFile(in); });
}

bool GameSettings::SaveObjectState(const GameObjectManager* objects)
{
    if (!objects)
        return false;
    const ObjectDataSavingManager& state = objects->GetSavingManager();
    return SaveObjectState([&state](DataStream& out) { state.SavingToFile(out); });
}

bool GameSettings::LoadQuestArchive(const BodyReader& body)
{
    return m_miniGame || readFile(m_questName, body);
}

bool GameSettings::SaveQuestArchive(const BodyWriter& body)
{
    return m_miniGame || writeFile(m_questName, body);
}

bool GameSettings::LoadTrophy()
{
    // One byte for each of the 29 trophies follows the version, 33 bytes in all. Progress is not
    // stored, so a load changes only the won flags.
    return readFile(m_trophyName, [this](DataStream& in) {
        for (int id = 0; id < kSavedTrophies; ++id)
            m_trophies[id].won = in.ReadByte() != 0;
    });
}

bool GameSettings::SaveTrophy()
{
    return writeFile(m_trophyName, [this](DataStream& out) {
        for (int id = 0; id < kSavedTrophies; ++id)
            out.WriteByte(m_trophies[id].won ? 1 : 0);
    });
}

bool GameSettings::IsGetTrophy(int id) const
{
    return id >= 0 && id < kSavedTrophies && m_trophies[id].won;
}

void GameSettings::SetTrophy(int id, int amount)
{
    // Leaving early for a won trophy keeps it from being announced to the host and saved again.
    if (id < 0 || id >= kSavedTrophies || m_trophies[id].won)
        return;
    m_trophies[id].SetTrophy(id, amount);
    if (id == kDeadFriendTrophy)
        IncDeadFriendTrophy();
    if (m_trophies[id].won)
        SaveTrophy();
}

void GameSettings::IncDeadFriendTrophy()
{
    FileStream file;
    // The counter is changed in place, without the temporary file of a normal save, because the
    // rest of the body belongs to the hero's code.
    if (!openPlain(file, m_mainCharacterName, FileStream::kModeUpdate))
        return;
    DataStream data(file, DataStream::ENDIAN_LITTLE);
    // Only the hero's current record holds the counter, inside the file.
    const int offset = m_deadFriendOffset;
    // The lower bound protects the version in bytes 0 to 3, the upper one keeps all four bytes
    // inside the file: the default offset 529 needs a file of at least 533 bytes.
    if (readVersion(data) == kVersion && offset >= 4 && offset <= data.Size() - 4) {
        data.Seek(offset, 0);
        const int count = data.ReadInt();
        // Reading moved the position past the counter, so it has to be set back before the write.
        data.Seek(offset, 0);
        data.WriteInt(count + 1);
    }
    file.Close();
}

// The file keeps its place and size but no longer holds a current version.
static bool clearVersion(const char* name)
{
    FileStream file;
    if (!openPlain(file, name, FileStream::kModeUpdate))
        return false;
    // Version 0 fails the test in readFile and the one in LoadSettings, so the file counts as
    // absent although its body bytes remain.
    DataStream(file, DataStream::ENDIAN_LITTLE).WriteInt(0);
    file.Close();
    return true;
}

void GameSettings::ResetMCSaveFile()
{
    clearVersion(m_mainCharacterName);
}

void GameSettings::ResetGameObjectsSaveFile()
{
    // GetObjectStateName takes the chapter from m_savedChapter, so the loop sets the field to 0
    // through 9 and restores it afterwards. Chapters without a file are passed over.
    const int saved = m_savedChapter;
    for (int chapter = 0; chapter < kResetChapters; ++chapter) {
        m_savedChapter = chapter;
        clearVersion(GetObjectStateName());
    }
    m_savedChapter = saved;
}

void GameSettings::ResetQuestSaveFile()
{
    clearVersion(m_questName);
}

void GameSettings::ResetTrophySaveFile()
{
    // The trophies in memory are cleared only together with the file; if it does not open, they
    // stay.
    if (clearVersion(m_trophyName))
        std::fill(std::begin(m_trophies), std::end(m_trophies), Trophy{});
}

void GameSettings::ResetGame()
{
    // Only the progress is reset: language, volumes, auto-rotate and widget places survive. The
    // fields must change before SaveSettings, which writes them out.
    m_savedChapter = 0;
    m_currentWorld = kDefaultWorld;
    m_spawnPoint = 0;
    SaveSettings();
    ResetMCSaveFile();
    ResetGameObjectsSaveFile();
    ResetQuestSaveFile();
    ResetTrophySaveFile();
}

void GameSettings::CopySave(int slot)
{
    if (!Application::s_instance || !Application::s_instance->IsCheatMode())
        return;
    // Clearing first means that a file the slot lacks reads as absent and does not keep the
    // earlier game's progress.
    ResetGame();
    // Its own copy: building the object-state names below fills the folder buffer again.
    char resources[FileSystemLinux::kPathSize + 1];
    std::snprintf(resources, sizeof resources, "%s", folder(&FileSystemBase::getResourcesPath));
    char source[kNameSize];
    const char* const names[] = {kSaveGame, kMainCharacter, kQuest};
    const char* const destinations[] = {m_saveGameName, m_mainCharacterName, m_questName};
    for (int i = 0; i < 3; ++i) {
        // For slot 2 the second source is "<resources>data/2/SaveMC.bin". A source that is missing
        // is logged by CopyFile and the loop goes on.
        if (formatName(source, "%sdata/%d/%s", resources, slot, names[i]))
            CopyFile(destinations[i], source);
    }
    const int saved = m_savedChapter;
    // Slots hold chapters 0 to 4; files of chapters 5 to 9 stay as ResetGame left them. For slot 2
    // and chapter 3 the source ends in "data/2/3SaveObjectState.bin".
    for (int chapter = 0; chapter < kSlotChapters; ++chapter) {
        m_savedChapter = chapter;
        if (formatName(source, "%sdata/%d/%d%s", resources, slot, chapter, kObjectState))
            CopyFile(GetObjectStateName(), source);
    }
    m_savedChapter = saved;
    // Brings the copied progress into memory, replacing the values that ResetGame set.
    LoadSettings();
}

bool GameSettings::CopyFile(const char* destination, const char* source)
{
    FileStream file;
    if (!openPlain(file, source, FileStream::kModeRead)) {
        sys::println("[Warning]1 can not copy [%s] to [%s]", source, destination);
        return false;
    }
    // The bytes are copied unchanged, with no version check; a wrong version shows only when the
    // destination is loaded. A failed write also gives false.
    const bool copied = commitFile(destination, file);
    file.Close();
    if (!copied)
        sys::println("[Warning]2 can not copy [%s] to [%s]", source, destination);
    return copied;
}
