// Opening a deflated 16 MB ZIP member: the engine's reader inflates it whole into memory (and
// checks its CRC-32); Info-ZIP's `unzip -p` extracting the same member to /dev/null runs in the
// same program, so that the ratio shows. Both are timed in wall-clock time, as unzip runs in a
// process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <unistd.h>

#include "talvek/AppPath.h"
#include "talvek/io/CZipReader.h"
#include "talvek/io/IReadFile.h"

namespace {

constexpr long kMemberSize = 16 << 20;
constexpr const char* kMember = "member.bin";
constexpr const char* kArchive = "inflate.zip";

char g_root[] = "/tmp/zip_inflate_bench.XXXXXX";

void removeRoot()
{
    std::system(("rm -rf '" + std::string(g_root) + "'").c_str());
}

// Text of words with random numbers in it: deflate shrinks it to about a third, as it does game
// data.
std::string memberContent()
{
    static const char* const words[] = {"vertex ", "normal ", "texture ", "bone ", "frame\n"};
    std::mt19937 random(11);
    std::string text;
    text.reserve(kMemberSize);
    while (static_cast<long>(text.size()) < kMemberSize) {
        text += words[random() % 5];
        text += std::to_string(random() % 100000);
        text += ' ';
    }
    text.resize(kMemberSize);
    return text;
}

// The data root with the archive in it, made once per run.
const char* archiveRoot()
{
    static const bool made = [] {
        if (!mkdtemp(g_root) || std::atexit(removeRoot) != 0)
            return false;
        const std::string member = std::string(g_root) + "/" + kMember;
        FILE* out = std::fopen(member.c_str(), "wb");
        if (!out)
            return false;
        const std::string content = memberContent();
        const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
        std::fclose(out);
        const std::string zip =
            "cd '" + std::string(g_root) + "' && zip -q " + kArchive + " " + kMember;
        return written && std::system(zip.c_str()) == 0;
    }();
    if (!made) {
        std::fprintf(stderr, "ZipInflateBench: cannot make the archive in %s\n", g_root);
        std::abort();
    }
    std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", g_root);
    return g_root;
}

void BM_CZipReaderInflate(benchmark::State& state)
{
    archiveRoot();
    talvek::io::CZipReader* reader = new talvek::io::CZipReader(kArchive, false, false);
    for (auto _ : state) {
        talvek::io::IReadFile* member = reader->openFile(kMember);
        if (!member || member->getSize() != kMemberSize) {
            state.SkipWithError("the member did not open");
            break;
        }
        benchmark::DoNotOptimize(member->getBuffer(nullptr));
        member->drop();
    }
    reader->drop();
    state.SetBytesProcessed(state.iterations() * kMemberSize);
}
BENCHMARK(BM_CZipReaderInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipToDevNull(benchmark::State& state)
{
    const std::string command = "unzip -p '" + std::string(archiveRoot()) + "/" + kArchive + "' " +
                                kMember + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kMemberSize);
}
BENCHMARK(BM_UnzipToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
