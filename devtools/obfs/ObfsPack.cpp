/*
 * Builds the packed form of a resource in memory and works out the path it is stored under;
 * reading and writing files is left to the caller.
 */
#include "obfs/ObfsPack.h"

#include <lzma.h>

#include <cstring>

#include "generic/io/PackedFile.h"

namespace obfs {

// Appends to output without clearing it, so bytes already there stay in front of the size header,
// and a failed encode can leave a partial result behind.
bool pack(const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    if (input.size() > 0x7FFFFFFF)
        return false;
    lzma_options_lzma options;
    // The preset fills the whole options struct, so it has to run before the format's own values
    // are set over it.
    if (lzma_lzma_preset(&options, 6))
        return false;
    options.dict_size = 8u << 20;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.ext_flags = 0;  // no end marker: the header carries the size
    // LZMA1EXT is the LZMA1 variant that heeds ext_flags.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return false;
    const uint64_t size = input.size();
    // Lowest byte first: a size of 300 (0x12C) gives 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        output.push_back(static_cast<uint8_t>(size >> (8 * i)));
    stream.next_in = input.data();
    stream.avail_in = input.size();
    uint8_t chunk[65536];
    lzma_ret ret;
    do {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        // All input is supplied up front, so each further pass only drains output; LZMA_OK means
        // more is pending.
        ret = lzma_code(&stream, LZMA_FINISH);
        output.insert(output.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (ret == LZMA_OK);
    lzma_end(&stream);
    return ret == LZMA_STREAM_END;
}

std::string packedPath(const std::string& root, const std::string& name)
{
    // The full path the game opens, so that the name is cut where the game cuts it.
    const std::string path = root + "/" + name;
    const char* part = packed::checksummedName(path.c_str(), root.c_str());
    if (!part)
        return std::string();
    const unsigned checksum = packed::fletcher32(reinterpret_cast<const unsigned char*>(part),
                                                 static_cast<int>(std::strlen(part)));
    // The checksum is written in decimal, without padding.
    return root + "/data/" + std::to_string(checksum) + ".obfs";
}

}  // namespace obfs
