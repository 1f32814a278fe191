// Loading kit-made BRES files in tests: a reader over bytes, a dependency loader over named byte
// images, and the positions the kit's Python reader names.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ResFile/File.h"

namespace resfiletest {

class CBytesReader : public talvek::res::FileReader {
public:
    explicit CBytesReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    long tell() override { return m_at; }
    int read(void* buffer, unsigned size) override
    {
        const long count = std::min<long>(size, static_cast<long>(m_bytes.size()) - m_at);
        if (count <= 0)
            return 0;
        std::memcpy(buffer, m_bytes.data() + m_at, static_cast<std::size_t>(count));
        m_at += count;
        return static_cast<int>(count);
    }
    bool seek(long position, bool relative) override
    {
        const long to = relative ? m_at + position : position;
        if (to < 0 || to > static_cast<long>(m_bytes.size()))
            return false;
        m_at = to;
        return true;
    }
    long getSize() override { return static_cast<long>(m_bytes.size()); }

private:
    const std::vector<std::uint8_t>& m_bytes;
    long m_at = 0;
};

// Loads dependencies from named images into files it keeps; counts the requests.
class CDependencies : public talvek::res::File::DependencyLoader {
public:
    std::map<std::string, std::vector<std::uint8_t>> images;
    std::vector<std::unique_ptr<talvek::res::File>> loaded;
    std::vector<std::string> requests;

    bool loadDependency(const char* name) override
    {
        requests.push_back(name);
        const auto found = images.find(name);
        if (found == images.end())
            return false;
        loaded.push_back(std::make_unique<talvek::res::File>());
        CBytesReader reader(found->second);
        return !loaded.back()->Init(&reader, this);
    }
};

// The file position of a place the Python reader names ([block, offset]).
inline std::uint32_t positionOf(const std::vector<std::uint8_t>& file, const std::string& block,
                                std::uint32_t offset)
{
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                          file[at + 3] << 24);
    };
    const std::uint32_t tableEnd = 48 + 4 * word(16);
    const std::uint32_t mainEnd = word(12) - word(44);
    return block == "header" ? offset : block == "main" ? tableEnd + offset : mainEnd + offset;
}

}  // namespace resfiletest
