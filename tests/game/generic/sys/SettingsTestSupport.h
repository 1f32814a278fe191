// The settings tests' fixture: a save folder of its own as the data root, the settings back at
// their first-start defaults, an application whose parts record the sound gains and whose
// language loads are recorded, and the independent Python writer and reader of the save files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "generic/core/Application.h"
#include "generic/io/DataStream.h"
#include "generic/sys/GameSettings.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace settingstest {

class RecordingParts : public ApplicationParts {
public:
    void SetGroupGain(int mask, float gain) override { gains.emplace_back(mask, gain); }
    std::vector<std::pair<int, float>> gains;
};

class RecordingApplication : public Application {
public:
    void LoadLanguage(TypeLanguage language) override { languages.push_back(language); }
    std::vector<int> languages;
};

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

inline std::string int32(int value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned>(value) >> (8 * i));
    return bytes;
}

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest()
    {
        std::memcpy(m_previousRoot, m_gAppPath, sizeof m_previousRoot);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
        application.SetParts(&parts);
        settings().Reset();
    }
    ~SettingsTest() override
    {
        application.SetParts(nullptr);
        std::memcpy(m_gAppPath, m_previousRoot, sizeof m_gAppPath);
        settings().Reset();
    }

    static GameSettings& settings() { return *GameSettings::GetInstance(); }

    // Where the settings put a save file: the data root followed by "/" and the name.
    std::string savePath(const std::string& name) const { return root.path() + "//" + name; }

    // The Python tool's answer (its one output line, without the newline).
    std::string python(const std::string& arguments) const
    {
        std::string output =
            testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                       testsupport::shellQuote(testsupport::testSourceDir() +
                                                               "/game/generic/sys/save_files.py") +
                                       " " + arguments);
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }
    std::string quoted(const std::string& name) const
    {
        return testsupport::shellQuote(savePath(name));
    }

    testsupport::TempDir root;
    RecordingParts parts;
    RecordingApplication application;
    testsupport::LogCapture log;

private:
    char m_previousRoot[talvek::APP_PATH_SIZE];
};

}  // namespace settingstest
