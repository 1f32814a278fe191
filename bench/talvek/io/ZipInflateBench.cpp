// Opening a deflated 16 MB ZIP member: the engine's reader inflates it whole into memory (and
// checks its CRC-32); Info-ZIP's `unzip -p` extracting the same member to /dev/null runs in the
// same program, so that the ratio shows. Both are timed in wall-clock time, as unzip runs in a
// process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "TempDir.h"
#include "Tools.h"
#include "talvek/AppPath.h"
#include "talvek/io/CZipReader.h"
#include "talvek/io/IReadFile.h"

namespace {

constexpr long kMemberSize = 16 << 20;
constexpr const char* kMember = "member.bin";
constexpr const char* kArchive = "inflate.zip";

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
const testsupport::TempDir& archiveRoot()
{
    static const testsupport::TempDir root;
    static const bool made = [] {
        root.write(kMember, memberContent());
        return testsupport::runCommand("cd " + testsupport::shellQuote(root.path()) +
                                       " && zip -q " + kArchive + " " + kMember) == 0;
    }();
    if (!made) {
        std::fprintf(stderr, "ZipInflateBench: cannot make the archive in %s\n",
                     root.path().c_str());
        std::abort();
    }
    std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str());
    return root;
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
    const std::string command = "unzip -p " +
                                testsupport::shellQuote(archiveRoot().file(kArchive)) + " " +
                                kMember + " > /dev/null";
    for (auto _ : state) {
        if (testsupport::runCommand(command) != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kMemberSize);
}
BENCHMARK(BM_UnzipToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
