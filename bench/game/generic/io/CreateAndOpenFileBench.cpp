// The engine opening 10,000 game resources by name through the game's file system: the short name
// made from the name's last component, the index lookup and a resource file over a stream, then
// dropped. The floor is the least the game can do for the same files: the index lookup of the
// short name, given ready, and a stream on the id.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generic/io/FileSystem/CustomFileSystem.h"
#include "generic/res/FileManager.h"
#include "generic/res/ResStream.h"
#include "talvek/AppPath.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kFiles = 10000;

void put32(std::vector<unsigned char>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

void putText(std::vector<unsigned char>& bytes, const std::string& text)
{
    put32(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

struct Fixture {
    testsupport::TempDir root;
    std::vector<std::string> names;       // as the engine asks for them
    std::vector<std::string> shortNames;  // as the index holds them
    FileManager* index = nullptr;
};

// The data root with kFiles small resources and their index, made once per run.
const Fixture& fixture()
{
    static Fixture made;
    static const bool ready = [] {
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", made.root.path().c_str());
        std::vector<unsigned char> image;
        put32(image, kFiles);
        for (int i = 0; i < kFiles; ++i) {
            const std::string file = "Res" + std::to_string(i) + ".Bin";
            made.root.write("data/res/" + file, "resource " + std::to_string(i));
            made.names.push_back("models/" + file);
            made.shortNames.push_back("res" + std::to_string(i) + "_bin");
            putText(image, "data/res/" + file);
            putText(image, made.shortNames.back());
        }
        made.index = new FileManager(image.data(), static_cast<int>(image.size()));
        FileManager::s_mgr = made.index;
        return made.index->_GetNumMappings() == kFiles;
    }();
    if (!ready) {
        std::fprintf(stderr, "the data root could not be made\n");
        std::abort();
    }
    return made;
}

void BM_CreateAndOpenFile(benchmark::State& state)
{
    const Fixture& data = fixture();
    const boost::intrusive_ptr<CustomFileSystem> files(new CustomFileSystem);
    for (auto _ : state) {
        for (const std::string& name : data.names) {
            talvek::io::IReadFile* file = files->createAndOpenFile(name.c_str());
            benchmark::DoNotOptimize(file);
            file->drop();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CreateAndOpenFile)->Unit(benchmark::kMillisecond);

void BM_CreateAndOpenFile_floor_ResStream(benchmark::State& state)
{
    const Fixture& data = fixture();
    for (auto _ : state) {
        for (const std::string& shortName : data.shortNames) {
            ResStream stream(data.index->_GetId(shortName.c_str()));
            benchmark::DoNotOptimize(stream.IsValid());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CreateAndOpenFile_floor_ResStream)->Unit(benchmark::kMillisecond);

}  // namespace
