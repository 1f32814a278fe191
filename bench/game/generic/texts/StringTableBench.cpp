// Loading a language of 1 MB of string tables from a data root, against reading the same file
// into memory whole (the cost of the bytes alone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "databuild/ResArray.h"
#include "databuild/StrTable.h"
#include "generic/io/FileStream.h"
#include "generic/res/FileManager.h"
#include "generic/texts/StringMgr.h"
#include "talvek/AppPath.h"
#include "testsupport/TempDir.h"

namespace {

// Two languages of 1 MB each, so that every SetLanguage loads one.
struct Languages {
    Languages()
    {
        std::vector<databuild::RootFile> files;
        for (const char* code : {"en", "fr"}) {
            std::vector<databuild::Table> tables;
            for (int t = 0; t < 4; ++t) {
                databuild::Table table{"table" + std::to_string(t), {}};
                for (int k = 0; k < 6000; ++k) {
                    table.strings.push_back(
                        {"str_" + std::to_string(k), std::string(code) + " text number " +
                                                         std::to_string(k * 31) + " of the table"});
                }
                tables.push_back(table);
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

}  // namespace
