/*
 * Checks the string manager: loading a language's tables, finding texts by index, id or name,
 * refusing damaged data, and writing numbers, money and times. The fixture writes a small data
 * root and starts the file manager on it, so its tests load through the language resources. The
 * other tests pass bytes straight from memory through a stream. A text id carries the table index
 * in its upper 16 bits and the string index in the lower ones. Logged messages are compared as
 * well, each as two entries, the text and a line break.
 */
#include "generic/texts/StringMgr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "databuild/ResArray.h"
#include "databuild/StrTable.h"
#include "devtools/databuild/KitSupport.h"
#include "generic/io/BufferStream.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace {

using databuild::StringTableHooks;
using databuild::Table;

// The first and third table have the same name apart from case, so a search by name stops at index
// 0 and "other" can be reached only through table index 2. The double "dup" does the same for
// strings.
const std::vector<Table> kEnglish = {
    {"Menu", {{"Menu_Title", "Tarvo"}, {"dup", "first"}, {"dup", "second"}, {"empty", ""}}},
    {"hud", {{"hp", "HP \xc3\xa9"}, {"lives", "Lives"}}},
    {"menu", {{"other", "shadowed by the first table of the name"}}},
};
const std::vector<Table> kFrench = {{"menu", {{"menu_title", "Tarvo FR"}}}};

std::string languageFile(const char* code)
{
    return "data/texts/" + databuild::stringTableFileName(code);
}

// A data root with English, French (packed) and a resource for Russian that is cut short.
class StringMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string root = dir.makeDir("root");
        // The path has to end in a slash and to be set before the file manager starts, as the
        // resources are looked up below it.
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.c_str());
        const auto en = databuild::buildStringTables(kEnglish);
        const auto fr = databuild::buildStringTables(kFrench);
        StringTableHooks cut;
        // Only the last byte is missing. The first two tables are therefore complete, and the
        // damage shows at the very end of the third.
        cut.cutAt = en.size() - 1;
        const auto ru = databuild::buildStringTables(kEnglish, cut);
        const auto index = databuild::writeDataRoot(
            root,
            {{{languageFile("en"), {}, {}}, kitsupport::bytesOf(en), false},
             {{languageFile("fr"), {}, {}}, kitsupport::bytesOf(fr), true},
             {{languageFile("ru"), {}, {}}, kitsupport::bytesOf(ru), false}},
            false);
        ASSERT_TRUE(index.ok) << index.error;
        englishPath = root + "/" + languageFile("en");
        FileManager::Init();
    }
    void TearDown() override
    {
        // The file manager goes first, while the data root still exists. The members, with the
        // temporary directory among them, are destroyed only after this function.
        FileManager::Destroy();
        m_gAppPath[0] = '\0';
    }

    testsupport::TempDir dir;
    testsupport::LogCapture log;
    StringMgr texts{0};
    std::string englishPath;
};

TEST_F(StringMgrTest, LookupsOfALanguage)
{
    EXPECT_EQ(StringMgr::Get(), &texts);
    EXPECT_EQ(texts.getCurrentLanguage(), LANGUAGE_NONE);
    // Before any language the count is -1. A language without a resource gives 0 instead, so the
    // two states can be told apart.
    EXPECT_EQ(texts.GetTableCount(), -1);
    texts.SetLanguage(LANGUAGE_EN);
    EXPECT_EQ(texts.getCurrentLanguage(), LANGUAGE_EN);
    ASSERT_EQ(texts.GetTableCount(), 3);
    // 1 << 16 | 1 is 65537: string 1 of table 1.
    EXPECT_STREQ(texts.GetString(1 << 16 | 1), "Lives");
    EXPECT_STREQ(texts.GetString(0, 0), "Tarvo");
    EXPECT_STREQ(texts.GetString(1, "HP"), "HP \xc3\xa9");
    // A leading "str_" in a table name is skipped in any case, and the rest is compared without
    // regard to case, so this finds "Menu".
    EXPECT_STREQ(texts.GetString("str_MENU", "menu_title"), "Tarvo");
    EXPECT_EQ(texts.GetStringId("hud", "LIVES"), 1 << 16 | 1);
    EXPECT_EQ(texts.GetStringId("hud", "none"), -1);
    EXPECT_EQ(texts.GetStringId("none", "hp"), -1);
    // GetStringIdx answers with the name of a string and GetString with its text. For this entry
    // the text is empty, which is not the same as null.
    EXPECT_STREQ(texts.GetStringIdx(0, 3), "empty");
    EXPECT_STREQ(texts.GetString(0, 3), "");
    EXPECT_EQ(texts.GetNumberOfStrings(0), 4);
    EXPECT_EQ(texts.GetTableIndex("Str_Hud"), 1);
    EXPECT_EQ(texts.GetTableIndex("STR_menu"), 0);
    EXPECT_EQ(texts.GetTableIndex("menu"), 0);
    // The prefix alone leaves no name to look for, so no table matches.
    EXPECT_EQ(texts.GetTableIndex("str_"), -1);
    EXPECT_EQ(texts.GetTableIndex(nullptr), -1);
    // Duplicates: the first by name, both by index.
    EXPECT_STREQ(texts.GetString(0, "DUP"), "first");
    EXPECT_EQ(texts.GetStringId("menu", "dup"), 1);
    EXPECT_STREQ(texts.GetString(0, 2), "second");

    log.clear();
    EXPECT_EQ(texts.GetString(0, "missing"), nullptr);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"WARNING: GetString(), Wrong string id: missing", "\n"}));
    EXPECT_EQ(texts.GetString("nope", "hp"), nullptr);
}

TEST_F(StringMgrTest, TextsEqualWhatPythonDecodes)
{
    texts.SetLanguage(LANGUAGE_EN);
    // The JSON is put together by hand and compared byte for byte, so it has no spaces between its
    // parts and ends in a line break like the output it is held against.
    std::string ours = "{\"tables\":[";
    for (int t = 0; t < texts.GetTableCount(); ++t) {
        // The manager is not asked for table names here, so they come from the source tables. The
        // names and texts of the strings are the manager's own answers.
        ours += std::string(t ? "," : "") +
                "{\"name\":" + kitsupport::json(kEnglish[static_cast<size_t>(t)].name) +
                ",\"strings\":[";
        for (int k = 0; k < texts.GetNumberOfStrings(t); ++k) {
            ours += std::string(k ? "," : "") +
                    "{\"name\":" + kitsupport::json(texts.GetStringIdx(t, k)) +
                    ",\"text\":" + kitsupport::json(texts.GetString(t, k)) + "}";
        }
        ours += "]}";
    }
    ours += "]}\n";
    EXPECT_EQ(ours, kitsupport::readBack("strtable", englishPath));
}

TEST_F(StringMgrTest, SwitchingLanguages)
{
    texts.SetLanguage(LANGUAGE_EN);
    const char* title = texts.GetString(0, 0);
    texts.SetLanguage(LANGUAGE_EN);
    // Compares addresses, not characters: setting the current language again must leave a pointer
    // handed out earlier in place.
    EXPECT_EQ(texts.GetString(0, 0), title);

    texts.SetLanguage(LANGUAGE_FR);  // packed
    EXPECT_EQ(texts.GetTableCount(), 1);
    EXPECT_STREQ(texts.GetString("menu", "Menu_Title"), "Tarvo FR");

    texts.SetLanguage(LANGUAGE_DE);  // no resource
    EXPECT_EQ(texts.getCurrentLanguage(), LANGUAGE_DE);
    // The language counts as set although nothing was loaded. Lookups then answer null or 0, and
    // the French table must not shine through.
    EXPECT_EQ(texts.GetTableCount(), 0);
    EXPECT_EQ(texts.GetString(0, 0), nullptr);
    EXPECT_EQ(texts.GetStringIdx(0, 0), nullptr);
    EXPECT_EQ(texts.GetNumberOfStrings(0), 0);

    log.clear();
    texts.SetLanguage(LANGUAGE_RU);  // cut short: refused whole
    // One bad table empties the whole language, even though tables 0 and 1 were read completely
    // before it.
    EXPECT_EQ(texts.GetTableCount(), 0);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "StringMgr::SetLanguage: table 2: the text block disagrees with the "
                               "data",
                               "\n"}));

    // These values lie outside the languages 0 to 11. The call is refused with a message, and the
    // Russian set before stays current.
    for (int language : {-1, 12, 13}) {
        log.clear();
        texts.SetLanguage(static_cast<TypeLanguage>(language));
        EXPECT_EQ(texts.getCurrentLanguage(), LANGUAGE_RU);
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{
                      "StringMgr::SetLanguage: no language " + std::to_string(language), "\n"}));
        EXPECT_EQ(GetLanguageNames(language), nullptr);
    }
    EXPECT_STREQ(GetLanguageNames(11), "ru");
}

TEST_F(StringMgrTest, NameLookupsBeforeAndAfterSwitches)
{
    EXPECT_EQ(texts.GetString("menu", "menu_title"), nullptr);  // no language yet
    EXPECT_EQ(texts.GetStringId("menu", "menu_title"), -1);
    // The second round returns to languages used before, so an answer remembered from the first
    // round under the same name would show.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        texts.SetLanguage(LANGUAGE_EN);
        EXPECT_STREQ(texts.GetString("menu", "MENU_TITLE"), "Tarvo");
        EXPECT_STREQ(texts.GetString(0, "Dup"), "first");
        // Table 0 and string 1 make the id 0 << 16 | 1, which is 1.
        EXPECT_EQ(texts.GetStringId("Menu", "dup"), 1);
        EXPECT_STREQ(texts.GetString(1, "LIVES"), "Lives");
        EXPECT_STREQ(texts.GetString(2, "other"), "shadowed by the first table of the name");

        texts.SetLanguage(LANGUAGE_FR);
        EXPECT_STREQ(texts.GetString("menu", "menu_title"), "Tarvo FR");
        log.clear();
        // The same name was found in English a moment ago, so this fails if name lookups outlive a
        // switch of language.
        EXPECT_EQ(texts.GetString(0, "dup"), nullptr);  // English only
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{"WARNING: GetString(), Wrong string id: dup", "\n"}));
        EXPECT_EQ(texts.GetStringId("menu", "dup"), -1);
        // French has a single table, so index 1, valid in English, is now out of range.
        EXPECT_EQ(texts.GetString(1, "lives"), nullptr);
    }
    texts.SetLanguage(LANGUAGE_DE);  // no resource
    EXPECT_EQ(texts.GetString("menu", "menu_title"), nullptr);
}

TEST_F(StringMgrTest, IdsOutOfRange)
{
    EXPECT_EQ(texts.GetString(0), nullptr);  // before any language
    EXPECT_TRUE(log.contains("StringMgr::GetString: no string 0x00000000"));
    texts.SetLanguage(LANGUAGE_EN);
    // Each id misses in its own way: 3 << 16 names a table behind the last, 2 << 16 | 1 a second
    // string in a table with only one, and the negative ones have their top bit set.
    for (int id : {-1, 3 << 16, 2 << 16 | 1, INT_MIN}) {
        log.clear();
        EXPECT_EQ(texts.GetString(id), nullptr);
        char line[64];
        // The id is printed as unsigned hex with eight digits, so -1 reads 0xFFFFFFFF and 3 << 16
        // reads 0x00030000.
        std::snprintf(line, sizeof line, "StringMgr::GetString: no string 0x%08X",
                      static_cast<unsigned>(id));
        EXPECT_EQ(log.texts(), (std::vector<std::string>{line, "\n"}));
    }
    EXPECT_EQ(texts.GetString(-1, 0), nullptr);
    EXPECT_EQ(texts.GetString(0, -1), nullptr);
    EXPECT_EQ(texts.GetString(3, "hp"), nullptr);
    EXPECT_EQ(texts.GetStringIdx(0, 4), nullptr);
    EXPECT_EQ(texts.GetNumberOfStrings(-1), 0);
}

// Loads a resource from memory; the table count after it.
int loadFromMemory(StringMgr& texts, const std::vector<uint8_t>& bytes)
{
    // The copy and the stream end with this function, so whatever a test looks up afterwards must
    // come from memory the manager holds itself.
    std::vector<uint8_t> copy = bytes;
    BufferStream stream(1, static_cast<int>(copy.size()), copy.data());
    // The language is the same in every call. This overload reads its stream even when that
    // language is already current, which the tests that load repeatedly rely on.
    texts.SetLanguage(LANGUAGE_IT, stream);
    return texts.GetTableCount();
}

TEST(StringTableNamesTest, DuplicatesDifferingInCaseAndEmptyTables)
{
    testsupport::LogCapture log;
    StringMgr texts(0);
    // Empty tables stand before and after the full one, so a slip in stepping over a table without
    // strings would move the index 1 used below.
    ASSERT_EQ(loadFromMemory(texts, databuild::buildStringTables({
                                        {"empty", {}},
                                        {"dups",
                                         {{"Dup", "first"},
                                          {"DUP", "second"},
                                          {"dup", "third"},
                                          {"\xc3\x89t\xc3\xa9", "upper"},
                                          {"\xc3\xa9T\xc3\xa9", "lower"}}},
                                        {"last", {}},
                                    })),
              3);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(texts.GetNumberOfStrings(0), 0);
    EXPECT_EQ(texts.GetString(0, 0), nullptr);
    EXPECT_EQ(texts.GetStringIdx(0, 0), nullptr);
    EXPECT_EQ(texts.GetStringId("empty", "dup"), -1);
    EXPECT_EQ(texts.GetStringId("last", ""), -1);
    for (const char* name : {"dup", "DUP", "dUp", "Dup"}) {
        SCOPED_TRACE(name);
        // Both sides are pointers, so this asks for the very same text and not just an equal one.
        EXPECT_EQ(texts.GetString(1, name), texts.GetString(1, 0));
        // The first string of table 1 has the id 1 << 16, whichever spelling is asked for.
        EXPECT_EQ(texts.GetStringId("dups", name), 1 << 16);
    }
    EXPECT_STREQ(texts.GetString(1, 1), "second");
    EXPECT_STREQ(texts.GetString(1, 2), "third");
    EXPECT_STREQ(texts.GetStringIdx(1, 1), "DUP");
    // Only A to Z fold: the two-byte letters of a UTF-8 name stay apart.
    EXPECT_STREQ(texts.GetString(1, "\xc3\x89T\xc3\xa9"), "upper");
    EXPECT_STREQ(texts.GetString(1, "\xc3\xa9t\xc3\xa9"), "lower");
    EXPECT_EQ(texts.GetStringId("dups", "\xc3\xa9t\xc3\xa9"), 1 << 16 | 4);

    // The misses cover empty tables, a shorter and a longer name, the empty name, and one whose
    // last letter differs from both stored names in a byte outside A to Z.
    for (const auto& missing : std::vector<std::pair<int, std::string>>{
             {0, "dup"}, {2, "dup"}, {1, "du"}, {1, "dupe"}, {1, ""}, {1, "\xc3\x89t\xc3\x89"}}) {
        log.clear();
        EXPECT_EQ(texts.GetString(missing.first, missing.second.c_str()), nullptr);
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{
                      "WARNING: GetString(), Wrong string id: " + missing.second, "\n"}));
    }
    // A null name is treated as one that does not exist, and the message shows it as "(null)".
    // GetStringId answers -1.
    log.clear();
    EXPECT_EQ(texts.GetString(1, static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"WARNING: GetString(), Wrong string id: (null)", "\n"}));
    EXPECT_EQ(texts.GetStringId("dups", nullptr), -1);
}

// Thousands of names, many of them one name in several cases: every lookup by name answers the
// first string whose name equals it ignoring the case of A to Z.
TEST(StringTableNamesTest, EveryNameOfALargeTable)
{
    // Folds A to Z by hand, leaving all other bytes alone, so the expected answers do not hang on
    // the locale.
    const auto fold = [](std::string name) {
        for (char& c : name)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return name;
    };
    Table table{"big", {}};
    std::vector<std::string> asked;
    for (int k = 0; k < 3000; ++k) {  // a name block below 32 KB
        // Numbers repeat after 1000, so strings 3, 1003 and 2003 all share one folded name and
        // only string 3 may be found by it.
        std::string name = "Name_" + std::to_string(k % 1000);
        for (size_t i = 0; i < name.size(); ++i) {
            // The low five bits of k choose the letters to raise: k = 3 gives "NAme_3" and k =
            // 1003 gives "NAmE_3".
            if ((k >> (i % 5)) & 1)
                name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        }
        table.strings.push_back({name, "text " + std::to_string(k)});
        // Each name is asked in four forms: as stored, folded, one character longer and one
        // shorter. The longer form never exists, while the shorter one sometimes does: "Name_12"
        // becomes "Name_1", but "Name_5" becomes "Name_".
        asked.push_back(name);
        asked.push_back(fold(name));
        asked.push_back(name + "x");
        asked.push_back(name.substr(0, name.size() - 1));
    }
    std::map<std::string, int> firsts;  // folded name: its first string
    // emplace leaves an existing key alone, so going up through the strings keeps the lowest index
    // for each folded name.
    for (size_t k = 0; k < table.strings.size(); ++k)
        firsts.emplace(fold(table.strings[k].name), static_cast<int>(k));
    StringMgr texts(0);
    ASSERT_EQ(loadFromMemory(texts, databuild::buildStringTables({table})), 1);
    // The capture starts after the load, so the count at the end holds lookups only.
    testsupport::LogCapture log;
    size_t missing = 0;
    for (const std::string& name : asked) {
        const auto found = firsts.find(fold(name));
        const int first = found == firsts.end() ? -1 : found->second;
        SCOPED_TRACE(name);
        ASSERT_EQ(texts.GetStringId("big", name.c_str()), first);
        ASSERT_EQ(texts.GetString(0, name.c_str()),
                  first < 0 ? nullptr : texts.GetString(0, first));
        missing += first < 0;
    }
    EXPECT_GT(missing, 0u);
    // Only GetString reports a missing name, with two log entries. GetStringId returns -1
    // silently, otherwise the count would be higher.
    EXPECT_EQ(log.count(), 2 * missing);
}

TEST(StringTableBadInputTest, EveryPrefixIsRefused)
{
    StringMgr texts(0);
    const auto bytes = databuild::buildStringTables(kEnglish);
    // Starts at 1 because an empty resource is no error: it gives no tables and logs nothing, as
    // checked after the loop.
    for (size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        testsupport::LogCapture log;
        EXPECT_EQ(
            loadFromMemory(texts, std::vector<uint8_t>(bytes.begin(),
                                                       bytes.begin() + static_cast<long>(length))),
            0);
        EXPECT_EQ(log.count(), 2u);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(loadFromMemory(texts, {}), 0);
    EXPECT_EQ(log.count(), 0u);
    // The same manager has refused every shorter version by now, and still has to load the
    // complete one.
    EXPECT_EQ(loadFromMemory(texts, bytes), 3);
}

TEST(StringTableBadInputTest, Hooks)
{
    struct Case {
        const char* what;
        StringTableHooks hooks;
        const char* line;  // null: accepted
    };
    // Makes a set of hooks with one change, so that each case below damages a single thing and the
    // message can be tied to it.
    auto hooks = [](auto change) {
        StringTableHooks h;
        change(h);
        return h;
    };
    // 0x10001 is 65537, whose lower 16 bits are 1, so a count cut to 16 bits would look valid.
    // Five strings in table 2 pass the count check and are caught only at the text block. The last
    // two cases differ from the usual layout but are still accepted.
    const Case cases[] = {
        {"T negative", hooks([](auto& h) { h.tableCount = -1; }),
         "StringMgr::SetLanguage: the table count disagrees with the data"},
        {"T beyond 16 bits", hooks([](auto& h) { h.tableCount = 0x10001; }),
         "StringMgr::SetLanguage: the table count disagrees with the data"},
        {"T beyond the bytes", hooks([](auto& h) { h.tableCount = 1000; }),
         "StringMgr::SetLanguage: the table count disagrees with the data"},
        {"N negative", hooks([](auto& h) { h.tables[1].stringCount = -1; }),
         "StringMgr::SetLanguage: table 1: the string count disagrees with the data"},
        {"N beyond 16 bits", hooks([](auto& h) { h.tables[0].stringCount = 0x10001; }),
         "StringMgr::SetLanguage: table 0: the string count disagrees with the data"},
        {"N too big", hooks([](auto& h) { h.tables[2].stringCount = 5; }),
         "StringMgr::SetLanguage: table 2: the text block disagrees with the data"},
        {"L negative", hooks([](auto& h) { h.tables[0].nameLength = -1; }),
         "StringMgr::SetLanguage: table 0: the table name length disagrees with the data"},
        {"S negative", hooks([](auto& h) { h.tables[0].nameBlockSize = -1; }),
         "StringMgr::SetLanguage: table 0: the name block size disagrees with the data"},
        {"S beyond the bytes", hooks([](auto& h) { h.tables[2].nameBlockSize = 1000; }),
         "StringMgr::SetLanguage: table 2: the name block size disagrees with the data"},
        {"X negative", hooks([](auto& h) { h.tables[1].textBlockSize = -1; }),
         "StringMgr::SetLanguage: table 1: the text block size disagrees with the data"},
        {"K past X", hooks([](auto& h) { h.tables[0].textBlockSize = 10; }),
         "StringMgr::SetLanguage: table 0: the text block disagrees with the data"},
        {"K negative", hooks([](auto& h) { h.tables[1].textLengths[1] = -2; }),
         "StringMgr::SetLanguage: table 1: the text length disagrees with the data"},
        {"K past the end", hooks([](auto& h) { h.tables[2].textLengths[0] = 30000; }),
         "StringMgr::SetLanguage: table 2: the text block disagrees with the data"},
        {"X above the sum", hooks([](auto& h) { h.tables[1].textBlockSize = 20; }), nullptr},
        {"no terminators", hooks([](auto& h) { h.noTerminators = true; }), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        StringMgr texts(0);
        const int tables = loadFromMemory(texts, databuild::buildStringTables(kEnglish, c.hooks));
        if (c.line) {
            EXPECT_EQ(tables, 0);
            // Exactly one message: reading stops at the first disagreement, and no table loaded
            // before it is kept.
            EXPECT_EQ(log.texts(), (std::vector<std::string>{c.line, "\n"}));
        } else {
            EXPECT_EQ(tables, 3);
            EXPECT_EQ(log.count(), 0u);
            // Our own terminators end every text; names without theirs run together.
            EXPECT_STREQ(texts.GetString(0, 0), "Tarvo");
            EXPECT_STREQ(texts.GetString(1, 0), "HP \xc3\xa9");
            EXPECT_STREQ(texts.GetStringIdx(1, 0), c.hooks.noTerminators ? "hp#lives#" : "hp");
        }
    }
}

TEST(StringTableBadInputTest, LongTableNamesAndNamesOutsideTheBlock)
{
    testsupport::LogCapture log;
    StringMgr texts(0);
    // 31 and 9 make 40 bytes. The cut falls right between the letters, so the name that remains is
    // made of "a" alone.
    const std::string longName = std::string(31, 'a') + std::string(9, 'b');
    StringTableHooks outside;
    // Puts the name of string 0 in front of the block and that of string 1 behind its few bytes.
    outside.tables[1].nameOffsets = {{0, -1}, {1, 9}};
    const int tables = loadFromMemory(
        texts, databuild::buildStringTables(
                   {{longName, {{"x", "X"}}}, {"t", {{"a", "A"}, {"b", "B"}}}}, outside));
    ASSERT_EQ(tables, 2);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "StringMgr::SetLanguage: table 0: a name of 40 bytes is cut to 31", "\n"}));
    EXPECT_EQ(texts.GetTableIndex(std::string(31, 'a').c_str()), 0);
    EXPECT_STREQ(texts.GetString(0, "x"), "X");
    // A name outside the block is dropped while the string stays: its text can still be read by
    // index, but no search by name finds it.
    EXPECT_EQ(texts.GetStringIdx(1, 0), nullptr);
    EXPECT_EQ(texts.GetStringIdx(1, 1), nullptr);
    EXPECT_STREQ(texts.GetString(1, 1), "B");
    EXPECT_EQ(texts.GetString(1, "a"), nullptr);
    EXPECT_EQ(texts.GetStringId("t", "b"), -1);
}

// Numbers, money and times in every language against a Python model of the formatting tables.
TEST(StringMgrFormatTest, EveryLanguageAgainstAPythonModel)
{
    // The values stand on both sides of the points where grouping starts, such as 999 and 1000 or
    // 9999 and 10000. INT_MIN is there because its positive counterpart does not fit an int.
    const int values[] = {0,        1,     -1,      999,     1000,   -1000,   9999,
                          10000,    12500, 99999,   100000,  999999, 1000000, 1234567,
                          -1234567, 3725,  INT_MAX, INT_MIN, -999,   -10000};
    std::string ours;
    std::string arguments;
    for (int v : values)
        arguments += std::to_string(v) + " ";
    for (int language = 0; language <= 12; ++language) {
        StringMgr texts(0);
        // Round 12 sets no language, so the manager formats as it was constructed. The model has
        // None at that place in its list.
        if (language < 12) {
            // An empty stream selects the language without any tables, which is all that the
            // formatting needs.
            BufferStream empty(1, 0, nullptr);
            texts.SetLanguage(static_cast<TypeLanguage>(language), empty);
        }
        for (int v : values) {
            char number[64];
            char money[64];
            char hms[64];
            char ms[64];
            texts.ValueToNumber(number, v, 0);
            texts.ValueToMoney(money, v);
            StringMgr::ValueToTimeHHMMSS(hms, v);
            StringMgr::ValueToTimeMMSS(ms, v);
            ours += std::string(number) + "|" + money + "|" + hms + "|" + ms + "\n";
        }
        // A null buffer must be accepted and ignored by all four functions. These calls add
        // nothing to the compared text.
        texts.ValueToNumber(nullptr, 1, 0);
        texts.ValueToMoney(nullptr, 1);
    }
    StringMgr::ValueToTimeHHMMSS(nullptr, 1);
    StringMgr::ValueToTimeMMSS(nullptr, 1);
    // The model divides towards zero and takes remainders with the sign of the dividend, as C++
    // does. 3725 gives 01:02:05 and 62:05. French groups numbers from five digits, so 1000 stays
    // whole and 12500 becomes 12 500. Money below its limit is not grouped, which includes every
    // negative amount.
    const std::string model = kitsupport::python(
        "import sys\n"
        "codes=['en','fr','de','it','sp','jp','kr','cn','br','sc','tc','ru',None]\n"
        "sep={'fr':(' ',5),'de':('.',4),'it':(' ',4),'sp':(' ',5),'br':('.',4)}\n"
        "money={'en':('$%d','$%d,%03d',1000),'fr':('%d$','%d %03d$',10000),\n"
        "  'de':('%d $','%d.%03d $',1000),'sp':('$%d','$%d %03d',10000),\n"
        "  'it':('%d $','%d.%03d $',1000)}\n"
        "def c(a,b): return int(a/b)\n"
        "def m(a,b): return a-c(a,b)*b\n"
        "for code in codes:\n"
        "  s,t=sep.get(code,(',',4))\n"
        "  lo,hi,limit=money.get(code,('$%d','$%d,%03d',1000))\n"
        "  for v in map(int,sys.argv[1:]):\n"
        "    d=str(abs(v)); n=d\n"
        "    if len(d)>=t:\n"
        "      g=[]\n"
        "      while d: g.insert(0,d[-3:]); d=d[:-3]\n"
        "      n=s.join(g)\n"
        "    n=('-' if v<0 else '')+n\n"
        "    mo=lo%v if v<limit else hi%(c(v,1000),m(v,1000))\n"
        "    h='%02d:%02d:%02d'%(c(v,3600),m(c(v,60),60),m(v,60))\n"
        "    ms='%02d:%02d'%(c(v,60),m(v,60))\n"
        "    print('|'.join([n,mo,h,ms]))\n",
        arguments);
    // Both texts have one row for each language and value in the same order, so the first row that
    // differs names the case.
    EXPECT_EQ(ours, model);
}

}  // namespace
