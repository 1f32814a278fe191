// What the seed generators of the ".bdae" fuzz targets share: the command line (one corpus
// folder) and writing each kit document, with its hooks, under its name there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "databuild/BdaeSamples.h"
#include "databuild/Bytes.h"

namespace fuzzsupport {

// The generator's exit status: 0 when every seed is written, 2 for a wrong command line, 1 when
// a write fails (said on stderr). Each seed's document follows the prefix.
inline int writeSeeds(int argc, char** argv,
                      const std::vector<databuild::bdae::samples::HookedDocument>& seeds,
                      const std::vector<std::uint8_t>& prefix = {})
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    for (const databuild::bdae::samples::HookedDocument& seed : seeds) {
        std::vector<std::uint8_t> bytes = prefix;
        const std::vector<std::uint8_t> document =
            databuild::bdae::write(seed.document, seed.hooks);
        bytes.insert(bytes.end(), document.begin(), document.end());
        std::string error;
        if (!databuild::writeFileBytes(std::string(argv[1]) + "/" + seed.name, bytes.data(),
                                       bytes.size(), error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace fuzzsupport
