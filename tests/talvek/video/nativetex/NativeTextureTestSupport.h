// What the native texture tests share: PVR files from pvr_fixtures.py, DDS files from the image
// fixture script and ImageMagick, files held in memory as the engine reads them, and the engine's
// log captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "talvek/io/IReadFile.h"
#include "talvek/video/gl/detail/NativeTextureFiles.h"
#include "talvek/video/image/ImageLoaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace nativetex {

inline std::vector<std::uint8_t> bytesOf(const std::string& path)
{
    const std::string text = testsupport::readFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A file in memory under a name, read from a position, as the texture manager hands it over.
class CMemoryFile {
public:
    CMemoryFile(std::vector<std::uint8_t> bytes, const char* name, long position = 0)
        : m_bytes(std::move(bytes))
    {
        m_file = talvek::io::createMemoryReadFile(m_bytes.empty() ? nullptr : m_bytes.data(),
                                                  long(m_bytes.size()), name, false);
        m_file->seek(position, false);
    }
    ~CMemoryFile() { m_file->drop(); }
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    talvek::io::IReadFile* get() const { return m_file; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    talvek::io::IReadFile* m_file;
};

class NativeTextureTest : public ::testing::Test {
protected:
    // A PVR file of pvr_fixtures.py: "TYPE W H MIPMAPS [key=value ...]".
    std::string pvrFile(const std::string& name, const std::string& arguments) const
    {
        const std::string path = dir.file(name);
        imagetest::run(std::string(testsupport::kPython) + " " +
                       testsupport::shellQuote(testsupport::testSourceDir() +
                                               "/talvek/video/nativetex/pvr_fixtures.py") +
                       " " + testsupport::shellQuote(path) + " " + arguments);
        return path;
    }
    // The PVR bytes after the container.
    std::vector<std::uint8_t> pvrBytes(const std::string& arguments) const
    {
        std::vector<std::uint8_t> bytes = bytesOf(pvrFile("fixture.pvr", arguments));
        bytes.erase(bytes.begin(), bytes.begin() + talvek::video::detail::BTEX_CONTAINER_SIZE);
        return bytes;
    }
    // A DDS file of the image fixture script: "FOURCC W H MIPS".
    std::vector<std::uint8_t> ddsBytes(const std::string& arguments) const
    {
        return bytesOf(imagetest::makeFixture(dir, "fixture.dds", "dds " + arguments));
    }
    // An ImageMagick DDS of the fixture pattern: `compression` dxt1 or dxt5, `mipmaps` as its
    // dds:mipmaps define.
    std::string magickDDS(const std::string& name, int width, int height,
                          const std::string& compression, int mipmaps) const
    {
        const std::string source = imagetest::makeSource(dir, width, height);
        return imagetest::convert(dir, source,
                                  "-define dds:compression=" + compression +
                                      " -define dds:mipmaps=" + std::to_string(mipmaps),
                                  "DDS:", name);
    }

    testsupport::TalvekAllocScope allocations;
    testsupport::TempDir dir;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

// Level sizes of a parsed texture.
inline std::vector<std::size_t> levelSizes(const talvek::video::detail::SNativeTexture& texture)
{
    std::vector<std::size_t> sizes;
    for (unsigned i = 0; i < texture.LevelCount; ++i)
        sizes.push_back(texture.Levels[i].Size);
    return sizes;
}

}  // namespace nativetex
