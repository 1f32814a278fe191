// Opening a deflated 16 MB ZIP member: the engine's reader reads its compressed bytes from the
// archive, inflates them whole into a fresh block and checks the CRC-32. The peers are zlib and
// libdeflate called in this process doing the same (read, raw inflate, CRC-32); Info-ZIP's
// `unzip -p` extracting the same member to /dev/null stands beside them as a whole process. All
// are timed in wall-clock time, as unzip runs in a process of its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "talvek/AppPath.h"
#include "talvek/core/littleEndian.h"
#include "talvek/io/CZipReader.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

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

// Where the member's deflated bytes lie in the archive: it is the first entry, so its local
// header starts the file.
struct SMemberData {
    long offset;
    size_t size;
    uint32_t crc;
};

SMemberData memberData(const std::string& archive)
{
    const std::string bytes = testsupport::readFile(archive);
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 30 || talvek::core::readLittleEndian32(header) != 0x04034b50) {
        std::fprintf(stderr, "ZipInflateBench: %s does not start with a local header\n",
                     archive.c_str());
        std::abort();
    }
    return {30L + talvek::core::readLittleEndian16(header + 26) +
                talvek::core::readLittleEndian16(header + 28),
            talvek::core::readLittleEndian32(header + 18),
            talvek::core::readLittleEndian32(header + 14)};
}

// The member's deflated bytes, read from the archive; false when they cannot be read.
bool readDeflated(const std::string& archive, const SMemberData& member,
                  std::vector<unsigned char>& deflated)
{
    FILE* file = std::fopen(archive.c_str(), "rb");
    deflated.resize(member.size);
    const bool read = file && std::fseek(file, member.offset, SEEK_SET) == 0 &&
                      std::fread(deflated.data(), 1, member.size, file) == member.size;
    if (file)
        std::fclose(file);
    return read;
}

// Reads the deflated bytes from the archive, inflates them into a fresh block and checks the
// CRC-32 with zlib; false when any step fails.
bool zlibExtract(const std::string& archive, const SMemberData& member)
{
    std::vector<unsigned char> deflated;
    if (!readDeflated(archive, member, deflated))
        return false;
    std::unique_ptr<unsigned char[]> out(new unsigned char[kMemberSize]);
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = deflated.data();
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(kMemberSize);
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    benchmark::DoNotOptimize(out.get());
    return status == Z_STREAM_END && stream.total_out == kMemberSize &&
           crc32(crc32(0, nullptr, 0), out.get(), static_cast<uInt>(kMemberSize)) == member.crc;
}

// The same with libdeflate, which inflates a whole buffer at once as the engine's reader does.
bool libdeflateExtract(const std::string& archive, const SMemberData& member)
{
    std::vector<unsigned char> deflated;
    if (!readDeflated(archive, member, deflated))
        return false;
    std::unique_ptr<unsigned char[]> out(new unsigned char[kMemberSize]);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        return false;
    size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor, deflated.data(), deflated.size(), out.get(), kMemberSize, &produced);
    libdeflate_free_decompressor(decompressor);
    benchmark::DoNotOptimize(out.get());
    return result == LIBDEFLATE_SUCCESS && produced == static_cast<size_t>(kMemberSize) &&
           libdeflate_crc32(0, out.get(), kMemberSize) == member.crc;
}

void BM_CZipReaderInflate_peer_zlib(benchmark::State& state)
{
    const std::string archive = archiveRoot().file(kArchive);
    const SMemberData member = memberData(archive);
    for (auto _ : state) {
        if (!zlibExtract(archive, member)) {
            state.SkipWithError("zlib did not extract the member");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kMemberSize);
}
BENCHMARK(BM_CZipReaderInflate_peer_zlib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CZipReaderInflate_peer_libdeflate(benchmark::State& state)
{
    const std::string archive = archiveRoot().file(kArchive);
    const SMemberData member = memberData(archive);
    for (auto _ : state) {
        if (!libdeflateExtract(archive, member)) {
            state.SkipWithError("libdeflate did not extract the member");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kMemberSize);
}
BENCHMARK(BM_CZipReaderInflate_peer_libdeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CZipReaderInflate_peer_unzip_process(benchmark::State& state)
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
BENCHMARK(BM_CZipReaderInflate_peer_unzip_process)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
