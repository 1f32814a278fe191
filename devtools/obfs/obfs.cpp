// Packs one file as the game's packed resources ship: the unpacked size (64-bit little-endian)
// followed by raw LZMA1 data with lc 3, lp 0, pb 2, an 8 MiB dictionary and no end marker.
//
//     obfs <input> <output>
//     obfs --name <data root> <path from "data/">   prints the packed file's path
//
// The checksum naming a packed file is taken over the resource's path from "data/" on.
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "generic/io/PackedFile.h"

namespace {

bool readWhole(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool pack(const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6))
        return false;
    options.dict_size = 8u << 20;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.ext_flags = 0;  // no end marker: the header carries the size
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return false;
    const uint64_t size = input.size();
    for (int i = 0; i < 8; ++i)
        output.push_back(static_cast<uint8_t>(size >> (8 * i)));
    stream.next_in = input.data();
    stream.avail_in = input.size();
    uint8_t chunk[65536];
    lzma_ret ret;
    do {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        ret = lzma_code(&stream, LZMA_FINISH);
        output.insert(output.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (ret == LZMA_OK);
    lzma_end(&stream);
    return ret == LZMA_STREAM_END;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--name") == 0) {
        const unsigned checksum =
            packed::fletcher32(reinterpret_cast<const unsigned char*>(argv[3]),
                               static_cast<int>(std::strlen(argv[3])));
        std::printf("%s/data/%u.obfs\n", argv[2], checksum);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: obfs <input> <output> | obfs --name <data root> <path>\n");
        return 2;
    }
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    if (!readWhole(argv[1], input)) {
        std::fprintf(stderr, "obfs: cannot read %s\n", argv[1]);
        return 1;
    }
    if (input.size() > 0x7FFFFFFF || !pack(input, output)) {
        std::fprintf(stderr, "obfs: cannot pack %s\n", argv[1]);
        return 1;
    }
    FILE* file = std::fopen(argv[2], "wb");
    if (!file || std::fwrite(output.data(), 1, output.size(), file) != output.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "obfs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
