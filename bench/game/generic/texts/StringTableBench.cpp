// Loading a language of 1 MB of string tables from a data root, against reading the same file
// into memory whole (the cost of the bytes alone); and a language switch followed by lookups by
// name, against glibc's gettext switching between catalogues of the same strings (made by msgfmt)
// and looking up the same names.
#include <benchmark/benchmark.h>
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/ResArray.h"
#include "databuild/StrTable.h"
#include "generic/io/FileStream.h"
#include "generic/res/FileManager.h"
#include "generic/texts/StringMgr.h"
#include "talvek/AppPath.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

// glibc's count of catalogue changes: a program that changes LANGUAGE adds one, so that
// translations looked up before are looked up again.
extern "C" int _nl_msg_cat_cntr;

namespace {

// Name offsets are signed 16-bit: 3000 names of up to 9 bytes keep a table's name block below
// 32 KB, so that every string has its name.
constexpr int kTables = 8;
constexpr int kStrings = 3000;
constexpr int kAllStrings = kTables * kStrings;
const char* const kCodes[] = {"en", "fr"};

// The tables of a language: plain texts, which a .po file holds without escapes.
std::vector<databuild::Table> tablesOf(const std::string& code)
{
    std::vector<databuild::Table> tables;
    for (int t = 0; t < kTables; ++t) {
        databuild::Table table{"table" + std::to_string(t), {}};
        for (int k = 0; k < kStrings; ++k) {
            table.strings.push_back(
                {"str_" + std::to_string(k),
                 code + " text number " + std::to_string(k * 31) + " of the table"});
        }
        tables.push_back(table);
    }
    return tables;
}

// Two languages of 1 MB each, so that every SetLanguage loads one.
struct Languages {
    Languages()
    {
        std::vector<databuild::RootFile> files;
        for (const char* code : kCodes) {
            const std::vector<databuild::Table> tables = tablesOf(code);
            const std::string problem = databuild::stringTableFormatProblem(tables);
            if (!problem.empty()) {
                std::fprintf(stderr, "StringTableBench: %s\n", problem.c_str());
                std::abort();
            }
            const auto bytes = databuild::buildStringTables(tables);
            size = bytes.size();
            files.push_back({{"data/" + databuild::stringTableFileName(code), {}, {}},
                             std::string(bytes.begin(), bytes.end()),
                             false});
        }
        databuild::writeDataRoot(dir.path(), files, false);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", dir.path().c_str());
        path = dir.path() + "/data/" + databuild::stringTableFileName("en");
        FileManager::Init();
    }
    testsupport::TempDir dir;
    std::string path;
    size_t size = 0;
};

Languages& languages()
{
    static Languages made;
    return made;
}

// The same strings as gettext catalogues: domain "text", one .mo a language, the table name as
// the context of each string.
struct Catalogues {
    Catalogues()
    {
        for (const char* code : kCodes) {
            std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
            for (const databuild::Table& table : tablesOf(code)) {
                for (const databuild::TableString& s : table.strings) {
                    po += "\nmsgctxt \"" + table.name + "\"\nmsgid \"" + s.name + "\"\nmsgstr \"" +
                          s.text + "\"\n";
                }
            }
            const std::string source = dir.write(std::string(code) + ".po", po);
            const std::string mo = dir.makeDir("locale/" + std::string(code) + "/LC_MESSAGES");
            ok = ok &&
                 testsupport::runCommand("msgfmt -o " + testsupport::shellQuote(mo + "/text.mo") +
                                         " " + testsupport::shellQuote(source)) == 0;
        }
        // Messages only: the C library's other categories (strcasecmp's) stay those of "C".
        ok = ok && std::setlocale(LC_MESSAGES, "C.UTF-8") &&
             bindtextdomain("text", dir.file("locale").c_str()) &&
             bind_textdomain_codeset("text", "UTF-8");
    }
    testsupport::TempDir dir;
    bool ok = true;
};

Catalogues& catalogues()
{
    static Catalogues made;
    return made;
}

// The asked strings as (table, name), spread over every table.
struct Asked {
    int table;
    std::string name;
};

std::vector<Asked> askedNames(int count)
{
    std::vector<Asked> asked;
    for (int i = 0; i < count; ++i)
        asked.push_back({i % kTables, "str_" + std::to_string(i / kTables * 7919 % kStrings)});
    return asked;
}

void BM_SetLanguage(benchmark::State& state)
{
    languages();
    StringMgr texts(0);
    bool english = true;
    for (auto _ : state) {
        texts.SetLanguage(english ? LANGUAGE_EN : LANGUAGE_FR);
        english = !english;
        benchmark::DoNotOptimize(texts.GetString(0, 0));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(languages().size));
}
BENCHMARK(BM_SetLanguage);

void BM_SetLanguage_floor_FileStreamLoad(benchmark::State& state)
{
    const std::string& path = languages().path;
    for (auto _ : state) {
        void* block = FileStream::Load(path.c_str(), nullptr);
        benchmark::DoNotOptimize(block);
        FileStream::Unload(block);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(languages().size));
}
BENCHMARK(BM_SetLanguage_floor_FileStreamLoad);

// The other language, then the first N names of askedNames in it.
void BM_SetLanguageAndGetStrings(benchmark::State& state)
{
    languages();
    const std::vector<Asked> asked = askedNames(static_cast<int>(state.range(0)));
    StringMgr texts(0);
    // Every name found, as gettext finds each: a miss would time a log line.
    texts.SetLanguage(LANGUAGE_FR);
    for (const Asked& a : asked) {
        if (!texts.GetString(a.table, a.name.c_str())) {
            state.SkipWithError("a name the tables lack");
            return;
        }
    }
    bool english = true;
    for (auto _ : state) {
        texts.SetLanguage(english ? LANGUAGE_EN : LANGUAGE_FR);
        english = !english;
        for (const Asked& a : asked)
            benchmark::DoNotOptimize(texts.GetString(a.table, a.name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetLanguageAndGetStrings)->Arg(100)->Arg(kAllStrings);

void BM_SetLanguageAndGetStrings_peer_gettext(benchmark::State& state)
{
    if (!catalogues().ok) {
        state.SkipWithError("msgfmt or the C.UTF-8 locale is missing");
        return;
    }
    std::vector<std::string> keys;  // what pgettext asks: context, 0x04, name
    for (const Asked& a : askedNames(static_cast<int>(state.range(0))))
        keys.push_back("table" + std::to_string(a.table) + "\x04" + a.name);
    // Every name translated: a catalogue or string not found answers with the key, timing no
    // lookup in a catalogue.
    setenv("LANGUAGE", "fr", 1);
    ++_nl_msg_cat_cntr;
    for (const std::string& key : keys) {
        if (std::string(dgettext("text", key.c_str())).rfind("fr text number ", 0) != 0) {
            state.SkipWithError("gettext finds no translation in the catalogues");
            return;
        }
    }
    bool english = true;
    for (auto _ : state) {
        setenv("LANGUAGE", english ? "en" : "fr", 1);
        ++_nl_msg_cat_cntr;
        english = !english;
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(dgettext("text", key.c_str()));
    }
    unsetenv("LANGUAGE");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetLanguageAndGetStrings_peer_gettext)->Arg(100)->Arg(kAllStrings);

}  // namespace
