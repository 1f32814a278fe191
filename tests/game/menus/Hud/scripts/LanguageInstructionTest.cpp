// Instruction 192 changes the language through the application and saves the settings when it
// changed: two kit languages on a data root, SaveGame.bin read back by save_files.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "databuild/StrTable.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "generic/core/Application.h"
#include "generic/sys/GameSettings.h"
#include "generic/texts/StringMgr.h"
#include "menus/Hud/HudWidget.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

// The game class's part of a language change: the settings keep the language.
struct SettingsParts : ApplicationParts {
    void SetSettingsLanguage(int language) override
    {
        GameSettings::GetInstance()->SetLanguage(language);
    }
};

// Packs a string table holding the single string "title" as a resource, under the file name that
// belongs to the language code. The differing titles tell which table is loaded.
databuild::RootFile language(int id, const char* code, const char* title)
{
    return gameplaytest::resource(id, databuild::buildStringTables({{"Menu", {{"title", title}}}}),
                                  std::string("data/texts/") +
                                      databuild::stringTableFileName(code));
}

class LanguageInstructionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two languages exist on disk, so a change between them has a real file to load.
        ASSERT_TRUE(
            root.writeOnly({language(6001, "en", "Tarvo"), language(6002, "fr", "Tarvo FR")}))
            << root.error();
        application.SetParts(&parts);
    }
    void TearDown() override { application.SetParts(nullptr); }

    // The language saved in SaveGame.bin (the field after the version), "" without the file.
    std::string savedLanguage() const
    {
        // Opening the file first tells a missing save, reported as "", from one that the script
        // can read.
        const std::string path = GameSettings::GetInstance()->GetSaveGameName();
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return "";
        std::fclose(file);
        const std::string out =
            testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                       testsupport::shellQuote(testsupport::testSourceDir() +
                                                               "/game/generic/sys/save_files.py") +
                                       " settings-read " + testsupport::shellQuote(path));
        // Takes the text between the first two spaces: from an output such as "7 1 0" the
        // positions are 1 and 3, which gives "1".
        const size_t first = out.find(' ');
        const size_t second = out.find(' ', first + 1);
        return out.substr(first + 1, second - first - 1);
    }
    std::string title() const
    {
        // Index 0 is the title, the one string in the tables. With no manager or no string the
        // result is "", which matches neither title.
        const char* text = StringMgr::Get() ? StringMgr::Get()->GetString(0) : nullptr;
        return text ? text : "";
    }

    // Members are destroyed in reverse order, so the data root, the log and the parts outlast the
    // application declared after them.
    gameplaytest::LevelRoot root{databuild::Level{}};
    testsupport::LogCapture log;
    SettingsParts parts;
    Application application;
    HudWidget widget{0, nullptr};
};

TEST_F(LanguageInstructionTest, AChangedLanguageIsLoadedAndSaved)
{
    const std::string saveGame = GameSettings::GetInstance()->GetSaveGameName();
    // Removes a save left by an earlier run, so the language read below was written by this test;
    // it does not matter if there was none.
    std::remove(saveGame.c_str());

    widget.ProcessScriptInstruction(192, LANGUAGE_EN);
    EXPECT_EQ(title(), "Tarvo");
    EXPECT_EQ(savedLanguage(), "0");

    widget.ProcessScriptInstruction(192, LANGUAGE_FR);
    EXPECT_EQ(title(), "Tarvo FR");
    EXPECT_EQ(GameSettings::GetInstance()->GetLanguage(), LANGUAGE_FR);
    EXPECT_EQ(savedLanguage(), "1");

    // The same language again, or none at all: nothing changes, nothing is saved.
    std::remove(saveGame.c_str());
    // With the file deleted, a save would bring it back, so "" shows that repeating the current
    // language wrote nothing.
    widget.ProcessScriptInstruction(192, LANGUAGE_FR);
    EXPECT_EQ(savedLanguage(), "");
    log.clear();
    // Neither number is a known language: each leaves one log line, and the French title stays
    // loaded.
    widget.ProcessScriptInstruction(192, 12);
    widget.ProcessScriptInstruction(192, -1);
    EXPECT_EQ(savedLanguage(), "");
    EXPECT_EQ(title(), "Tarvo FR");
    EXPECT_EQ(gamelog::lines(log),
              (std::vector<std::string>{"Application::ChangeLanguage: no language 12",
                                        "Application::ChangeLanguage: no language -1"}));
}

}  // namespace
