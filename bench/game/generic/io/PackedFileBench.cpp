// Opening an 8 MiB packed resource that is not cached: the stream reads the packed file and
// decodes it whole into a fresh block. The peer is liblzma called in this process doing the same
// (read, raw LZMA1 decode into a block of the unpacked size); `xz -d --format=raw` decoding the
// same stream (with an end marker, which xz needs) to /dev/null stands beside it as a process.
#include <benchmark/benchmark.h>

#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "generic/io/FileStream.h"
#include "generic/io/PackedFile.h"
#include "talvek/AppPath.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

// Builds a temporary data root once, then times three ways of decoding the same 8 MiB of text. The
// fixture writes the text, has command-line tools make the packed resource and a raw LZMA stream
// from it, and points m_gAppPath at the root. Each benchmark asks for the fixture before its timed
// loop, so the set-up is not measured. The two in-process benchmarks check the unpacked size on
// every pass, and the process one checks the exit status.
constexpr int kUnpackedSize = 8 << 20;
constexpr const char* kResource = "data/level.bin";

// The fixed seed gives the same text on every run, so timings compare like with like. The last
// word or number may run past the size, and the final resize cuts it to exactly 8,388,608 bytes.
std::string content()
{
    static const char* const words[] = {"vertex ", "normal ", "texture ", "bone ", "frame\n"};
    std::mt19937 random(5);
    std::string text;
    text.reserve(kUnpackedSize);
    while (static_cast<int>(text.size()) < kUnpackedSize) {
        text += words[random() % 5];
        text += std::to_string(random() % 100000);
        text += ' ';
    }
    text.resize(kUnpackedSize);
    return text;
}

std::string packedPath(const std::string& root, const char* resource)
{
    // The checksum covers the name relative to the root, without its terminating zero: 14 bytes
    // for "data/level.bin". The decimal checksum becomes the file name.
    const unsigned checksum = packed::fletcher32(reinterpret_cast<const unsigned char*>(resource),
                                                 static_cast<int>(std::string(resource).size()));
    return root + "/data/" + std::to_string(checksum) + ".obfs";
}

struct Fixture {
    testsupport::TempDir root;
    std::string rawStream;  // the packed body with an end marker, for the peers
};

// The data root with the packed resource in it, and a cache already full, so that every open
// decodes. Made once per run.
const Fixture& fixture()
{
    static Fixture made;
    // The initialiser runs once and its result is kept, so later calls only test the flag.
    static const bool ready = [] {
        made.root.makeDir("data");
        const std::string plain = made.root.write("plain.bin", content());
        // Set before the first stream is opened. The trailing slash makes this text plus a
        // resource name equal to the paths opened below.
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", made.root.path().c_str());
        bool ok = testsupport::runCommand(
                      std::string(OBFS_TOOL) + " " + testsupport::shellQuote(plain) + " " +
                      testsupport::shellQuote(packedPath(made.root.path(), kResource))) == 0;
        made.rawStream = made.root.file("raw.lzma");
        // A raw stream has no header to carry these settings, so liblzmaDecode and the xz
        // benchmark must repeat them exactly.
        ok = ok && testsupport::runCommand("xz --format=raw --lzma1=lc=3,lp=0,pb=2,dict=8MiB -c " +
                                           testsupport::shellQuote(plain) + " > " +
                                           testsupport::shellQuote(made.rawStream)) == 0;
        const std::string small = made.root.write("small.bin", "filler");
        // Each filler has its own name, so it takes a slot of its own, and the loop relies on
        // entries staying cached after their stream closes. A failed command or open clears ok and
        // ends the loop. kResource is never opened here, which keeps it out of the cache.
        for (int i = 0; ok && packed::cachedCount() < packed::kCacheSlots; ++i) {
            const std::string name = "data/filler" + std::to_string(i);
            ok = testsupport::runCommand(
                     std::string(OBFS_TOOL) + " " + testsupport::shellQuote(small) + " " +
                     testsupport::shellQuote(packedPath(made.root.path(), name.c_str()))) == 0;
            FileStream filler((made.root.path() + "/" + name).c_str(), FileStream::kModeRead);
            ok = ok && filler.IsValid();
        }
        return ok;
    }();
    if (!ready) {
        std::fprintf(stderr, "PackedFileBench: cannot make the packed files\n");
        std::abort();
    }
    return made;
}

void BM_PackedFileOpen(benchmark::State& state)
{
    const std::string path = fixture().root.path() + "/" + kResource;
    for (auto _ : state) {
        FileStream stream(path.c_str(), FileStream::kModeRead);
        // Also catches a failed open, which would otherwise be timed as a very fast decode.
        if (stream.Size() != kUnpackedSize) {
            state.SkipWithError("the resource did not decode");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kUnpackedSize);
}
BENCHMARK(BM_PackedFileOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

bool liblzmaDecode(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<unsigned char> input;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        input.insert(input.end(), chunk, chunk + got);
    std::fclose(file);
    // Zeroing leaves lp at 0, as the stream was encoded, and sets no preset dictionary.
    lzma_options_lzma options = {};
    options.dict_size = 8u << 20;
    options.lc = 3;
    options.pb = 2;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return false;
    std::vector<unsigned char> output(kUnpackedSize);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    // All the input and room for all the output are supplied up front, so one finishing call is
    // enough.
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    lzma_end(&stream);
    benchmark::DoNotOptimize(output.data());
    // The end marker is what yields LZMA_STREAM_END, and the count rejects a stream that ends
    // early.
    return ret == LZMA_STREAM_END && stream.total_out == static_cast<uint64_t>(kUnpackedSize);
}

void BM_PackedFileOpen_peer_liblzma(benchmark::State& state)
{
    const std::string path = fixture().rawStream;
    for (auto _ : state) {
        if (!liblzmaDecode(path)) {
            state.SkipWithError("liblzma did not decode the stream");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kUnpackedSize);
}
BENCHMARK(BM_PackedFileOpen_peer_liblzma)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackedFileOpen_peer_xz_process(benchmark::State& state)
{
    const std::string command = "xz -d --format=raw --lzma1=lc=3,lp=0,pb=2,dict=8MiB -c " +
                                testsupport::shellQuote(fixture().rawStream) + " > /dev/null";
    for (auto _ : state) {
        if (testsupport::runCommand(command) != 0) {
            state.SkipWithError("xz failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kUnpackedSize);
}
// Wall time is needed here because the decoding happens in a child process, whose CPU time is not
// this thread's.
BENCHMARK(BM_PackedFileOpen_peer_xz_process)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
