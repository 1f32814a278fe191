// A data root for the gameplay tests: a temporary folder holding the kit's level (or any set of
// resources a test gives), its data/Res.array, and the game's resource manager made from it.
// While a LevelRoot lives, the process's data root is that folder, which is also where the
// settings put the save files (the settings start at their first-start defaults); when it goes,
// the resource manager is destroyed, the previous data root is set back and the settings are
// reset again. One at a time per process.
//
// LevelFixture is the GoogleTest base over it: the test level is written before the test body
// runs; a test rewrites it (a changed Level, extra or replacing files, raw bytes of one resource)
// through `level`.
//
// readGameData runs the independent Python reader of the level formats (read_gamedata.py) on a
// file and returns its JSON line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "databuild/GameRecords.h"
#include "databuild/Level.h"
#include "databuild/ResArray.h"
#include "generic/res/FileManager.h"
#include "generic/sys/GameSettings.h"
#include "talvek/AppPath.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace gameplaytest {

inline std::string bytesOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A resource file at a pinned id.
inline databuild::RootFile resource(int id, const std::vector<uint8_t>& bytes,
                                    const std::string& dvdName = "")
{
    databuild::RootFile file;
    file.entry.dvdName = dvdName.empty() ? "data/res/res_" + std::to_string(id) + ".bin" : dvdName;
    file.entry.id = id;
    file.content = bytesOf(bytes);
    return file;
}

class LevelRoot {
public:
    // The test level.
    LevelRoot() : LevelRoot(databuild::testLevel()) {}
    explicit LevelRoot(const databuild::Level& level,
                       const std::vector<databuild::RootFile>& extra = {})
    {
        std::memcpy(m_previousRoot, m_gAppPath, sizeof m_previousRoot);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", m_dir.path().c_str());
        GameSettings::GetInstance()->Reset();
        write(level, extra);
    }
    ~LevelRoot()
    {
        FileManager::Destroy();
        std::memcpy(m_gAppPath, m_previousRoot, sizeof m_gAppPath);
        GameSettings::GetInstance()->Reset();
    }
    LevelRoot(const LevelRoot&) = delete;
    LevelRoot& operator=(const LevelRoot&) = delete;

    // The level with the extra files (an extra file pinned at a level resource's id replaces
    // it), its index, and the resource manager made anew. False with error() set when the kit
    // cannot write them.
    bool write(const databuild::Level& level, const std::vector<databuild::RootFile>& extra = {})
    {
        m_level = level;
        return index(databuild::writeLevelRoot(m_dir.path(), level, extra));
    }
    // Only these files (no level), their index and the resource manager made anew.
    bool writeOnly(const std::vector<databuild::RootFile>& files)
    {
        return index(databuild::writeDataRoot(m_dir.path(), files, false));
    }
    // Replaces one resource's bytes in place (its id and name stay) and makes the resource
    // manager anew, so that nothing loaded before is kept.
    void replace(int id, const std::vector<uint8_t>& bytes)
    {
        const std::string path = pathOf(id);
        ASSERT_FALSE(path.empty()) << "no resource " << id;
        FileManager::Destroy();
        m_dir.write(path.substr(m_dir.path().size() + 1), bytesOf(bytes));
        FileManager::Init();
    }

    // The file of a resource id ("" when the index holds none).
    std::string pathOf(int id) const
    {
        if (id < 0 || static_cast<size_t>(id) >= m_index.dvdNames.size())
            return "";
        return m_dir.path() + "/" + m_index.dvdNames[static_cast<size_t>(id)];
    }
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The data root (and save-files folder), without a trailing '/'.
    const std::string& root() const { return m_dir.path(); }
    const testsupport::TempDir& folder() const { return m_dir; }
    // The level last written (a writeOnly root keeps the previous one).
    const databuild::Level& level() const { return m_level; }
    const databuild::ResArray& resources() const { return m_index; }

private:
    bool index(const databuild::ResArray& written)
    {
        FileManager::Destroy();
        m_index = written;
        m_ok = written.ok;
        m_error = written.error;
        if (m_ok)
            FileManager::Init();
        return m_ok;
    }

    testsupport::TempDir m_dir;
    char m_previousRoot[talvek::APP_PATH_SIZE];
    databuild::Level m_level;
    databuild::ResArray m_index;
    bool m_ok = false;
    std::string m_error;
};

class LevelFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(level.ok()) << level.error(); }

    LevelRoot level;
};

// The path of read_gamedata.py: given to the gameplay test programs, and beside the kit's other
// reader for the kit's own.
inline std::string gameDataReader()
{
#if defined(GAMEDATA_READER)
    return GAMEDATA_READER;
#elif defined(DATABUILD_READER)
    const std::string other = DATABUILD_READER;
    return other.substr(0, other.rfind('/') + 1) + "read_gamedata.py";
#else
    return "read_gamedata.py";
#endif
}

// The reader's JSON line for a file; throws (failing the test) when the reader refuses it.
inline std::string readGameData(const std::string& kind, const std::string& path,
                                const std::string& options = "")
{
    return testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(gameDataReader()) + " " + kind + " " +
                                      testsupport::shellQuote(path) + " " + options);
}

// What the reader makes of every prefix of a file, shortest first: its JSON line, or "refused".
inline std::vector<std::string> readGameDataPrefixes(const std::string& kind,
                                                     const std::string& path)
{
    const std::string out = testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(gameDataReader()) +
        " prefixes " + kind + " " + testsupport::shellQuote(path));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    return lines;
}

// The values of a JSON text in document order, without the keys: numbers as written, strings
// with their quotes and escapes, true, false and null. Arrays and objects only nest them.
inline std::vector<std::string> jsonValues(const std::string& json)
{
    std::vector<std::string> values;
    for (size_t at = 0; at < json.size();) {
        const char c = json[at];
        if (c == '"') {
            size_t end = at + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            size_t after = end + 1;
            while (after < json.size() && json[after] == ' ')
                ++after;
            if (after >= json.size() || json[after] != ':')
                values.push_back(json.substr(at, end + 1 - at));
            at = end + 1;
        } else if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') {
            size_t end = at;
            while (end < json.size() && std::strchr(",]} \n", json[end]) == nullptr)
                ++end;
            values.push_back(json.substr(at, end - at));
            at = end;
        } else {
            ++at;
        }
    }
    return values;
}

// Whether the reader refuses the file (it exits with one error line, here kept out of the log).
inline bool gameDataRefused(const std::string& kind, const std::string& path,
                            const std::string& options = "")
{
    return testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                   testsupport::shellQuote(gameDataReader()) + " " + kind + " " +
                                   testsupport::shellQuote(path) + " " + options +
                                   " >/dev/null 2>&1") != 0;
}

}  // namespace gameplaytest
