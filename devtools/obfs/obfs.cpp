// Packs one file as the game's packed resources ship: the unpacked size (64-bit little-endian)
// followed by raw LZMA1 data with lc 3, lp 0, pb 2, an 8 MiB dictionary and no end marker.
//
//     obfs <input> <output>
//     obfs --name <data root> <path below the root>   prints the packed file's path
//
// The checksum naming a packed file is taken over the resource's path below the data root, from
// its first "data/" on; a path without "data/" has no packed file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "obfs/ObfsPack.h"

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--name") == 0) {
        const std::string packed = obfs::packedPath(argv[2], argv[3]);
        if (packed.empty()) {
            std::fprintf(stderr, "obfs: %s holds no \"data/\": the game packs no such file\n",
                         argv[3]);
            return 1;
        }
        std::printf("%s\n", packed.c_str());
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
    if (!obfs::pack(input, output)) {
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
