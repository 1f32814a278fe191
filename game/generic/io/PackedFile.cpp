/*
 * Names, unpacks and caches compressed resources. The steps fit together in this order:
 * checksummedName picks the part of the path to hash, fletcher32 turns it into a key, findCached
 * looks the key up, and on a miss unpack decodes the file and storeCached keeps a copy. The cache
 * is one process-wide table that fills from the front and replaces nothing.
 */
#include "generic/io/PackedFile.h"

#include <lzma.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "generic/core/SysLog.h"
#include "talvek/core/littleEndian.h"

namespace packed {
namespace {

constexpr uint32_t kDictionarySize = 8u << 20;
// The output grows as it fills, so that a header claiming a huge size costs memory only for
// bytes that really decode.
constexpr size_t kFirstOutputBlock = 1u << 20;

// A key of 0 marks a free slot. fletcher32 cannot produce it: both sums start at 0xFFFF, and
// folding a non-zero sum leaves it non-zero.
struct Slot {
    unsigned key = 0;
    int size = 0;
    unsigned char* data = nullptr;
};

struct Cache {
    Slot slots[kCacheSlots];
    ~Cache()
    {
        for (Slot& slot : slots)
            std::free(slot.data);
    }
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

bool fail(const char* message, unsigned char* output)
{
    sys::println("%s", message);
    std::free(output);
    return false;
}

}  // namespace

// The sums are folded to about 16 bits after at most 360 bytes, long before they could overflow 32
// bits. For the single byte 0x61, s1 becomes 0x10060 and s2 0x2005F; both fold to 0x61, giving
// 0x00610061.
unsigned fletcher32(const unsigned char* bytes, int count)
{
    if (!bytes || count <= 0)
        return 0xFFFFFFFFu;
    uint32_t s1 = 0xFFFF;
    uint32_t s2 = 0xFFFF;
    while (count > 0) {
        const int block = std::min(count, 360);
        for (int i = 0; i < block; ++i) {
            s1 += bytes[i];
            s2 += s1;
        }
        bytes += block;
        count -= block;
        s1 = (s1 >> 16) + (s1 & 0xFFFF);
        s2 = (s2 >> 16) + (s2 & 0xFFFF);
    }
    // One fold can leave a carry above bit 15, so a second is needed before the halves are joined.
    s1 = (s1 >> 16) + (s1 & 0xFFFF);
    s2 = (s2 >> 16) + (s2 & 0xFFFF);
    return s1 | (s2 << 16);
}

// The result points into path and lives only as long as it. With root "/a/data/root", the path
// "/a/data/root/data/x" is searched from "/data/x" and gives "data/x"; without the root it would
// give "data/root/data/x".
const char* checksummedName(const char* path, const char* root)
{
    if (!path)
        return nullptr;
    const size_t rootLength = root ? std::strlen(root) : 0;
    // The root must end on a folder boundary: "/a/root" is no root of "/a/rooted/data/x".
    if (rootLength > 0 && std::strncmp(path, root, rootLength) == 0 &&
        (root[rootLength - 1] == '/' || path[rootLength] == '/' || path[rootLength] == '\0'))
        path += rootLength;
    return std::strstr(path, "data/");
}

bool unpack(const unsigned char* file, size_t length, unsigned char** data, int* size)
{
    *data = nullptr;
    *size = 0;
    if (length < kHeaderSize)
        return fail("ERROR: Decoding error", nullptr);
    static const unsigned char kAllOnes[kHeaderSize] = {0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF};
    // This only logs; the size then reads as 0xFFFFFFFF and is refused by the INT_MAX check below.
    if (std::memcmp(file, kAllOnes, kHeaderSize) == 0)
        sys::println("ERROR: Stream with EOS marker is not supported");
    const uint32_t unpackedSize = talvek::core::readLittleEndian32(file);
    if (talvek::core::readLittleEndian32(file + 4) != 0)
        sys::println("ERROR: Too big compressed stream");
    if (unpackedSize > INT_MAX)
        return fail("ERROR: Can't allocate memory", nullptr);

    lzma_options_lzma options = {};
    // A raw stream carries no properties, so they must match those used for packing. The extended
    // filter also takes the unpacked size, which lets decoding end without a marker.
    options.dict_size = kDictionarySize;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = unpackedSize;
    options.ext_size_high = 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&stream, filters);
    if (init != LZMA_OK)
        return fail(init == LZMA_MEM_ERROR ? "ERROR: Can't allocate memory"
                                           : "ERROR: Incorrect stream properties",
                    nullptr);

    // At least one byte is allocated so that an unpacked size of 0 still gives a block, while
    // avail_out stays 0.
    size_t capacity = std::max<size_t>(std::min<size_t>(unpackedSize, kFirstOutputBlock), 1);
    unsigned char* output = static_cast<unsigned char*>(std::malloc(capacity));
    if (!output) {
        lzma_end(&stream);
        return fail("ERROR: Can't allocate memory", nullptr);
    }
    stream.next_in = file + kHeaderSize;
    stream.avail_in = length - kHeaderSize;
    stream.next_out = output;
    stream.avail_out = std::min<size_t>(capacity, unpackedSize);
    // liblzma reports a stall (LZMA_BUF_ERROR) rather than looping when the input runs out.
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        if (stream.avail_out == 0 && stream.total_out < unpackedSize) {
            // The block is full and more is promised: double it, up to the unpacked size.
            const size_t grown = std::min<size_t>(capacity * 2, unpackedSize);
            unsigned char* larger = static_cast<unsigned char*>(std::realloc(output, grown));
            if (!larger) {
                lzma_end(&stream);
                return fail("ERROR: Can't allocate memory", output);
            }
            output = larger;
            stream.next_out = output + capacity;
            stream.avail_out = grown - capacity;
            capacity = grown;
        }
        ret = lzma_code(&stream, LZMA_FINISH);
    }
    // Both tests are needed: the decoder must have reached its end and have produced exactly the
    // promised size.
    const bool complete = ret == LZMA_STREAM_END && stream.total_out == unpackedSize;
    lzma_end(&stream);
    if (!complete)
        return fail(ret == LZMA_MEM_ERROR ? "ERROR: Can't allocate memory"
                                          : "ERROR: Decoding error",
                    output);
    *data = output;
    *size = static_cast<int>(unpackedSize);
    return true;
}

// The bytes stay owned by the cache; a filled slot is not reused, so the pointer holds until the
// process ends.
CachedFile findCached(unsigned checksum)
{
    for (const Slot& slot : cache().slots) {
        if (slot.key == checksum && slot.key != 0)
            return {slot.data, slot.size};
    }
    return {nullptr, 0};
}

void storeCached(unsigned checksum, const unsigned char* data, int size)
{
    for (Slot& slot : cache().slots) {
        if (slot.key != 0)
            continue;
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(std::max(size, 1)));
        // Without memory for a copy the resource just stays uncached; the caller still has its own
        // block.
        if (!copy)
            return;
        std::memcpy(copy, data, static_cast<size_t>(size));
        slot = {checksum, size, copy};
        return;
    }
}

int cachedCount()
{
    return static_cast<int>(std::count_if(std::begin(cache().slots), std::end(cache().slots),
                                          [](const Slot& slot) { return slot.key != 0; }));
}

}  // namespace packed
