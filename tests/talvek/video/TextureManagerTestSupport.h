// The texture manager's test fixture: the manager of a recording driver over the engine's file
// system on a temporary data root, with image files made by ImageMagick and native texture files
// made byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "StreamTestSupport.h"
#include "talvek/AppPath.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/gl/CGLTexture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace texturetest {

using namespace talvek;
using namespace talvek::video;
using testsupport::CRecordingDriver;

// The engine's file system counting the files it opens; with baseNames it answers absolute
// paths with the base name, as the game's file system does.
class CCountingFileSystem : public io::CFileSystem {
public:
    io::IReadFile* createAndOpenFile(const char* name) override
    {
        ++opens;
        return CFileSystem::createAndOpenFile(name);
    }
    core::stringc getAbsolutePath(const core::stringc& path) const override
    {
        return baseNames ? getFileBasename(path, true) : path;
    }
    int opens = 0;
    bool baseNames = false;
};

class CTextureDevice : public testsupport::CQuietNullDevice {
public:
    CTextureDevice(testsupport::LogCapture& log, const boost::intrusive_ptr<io::IFileSystem>& fs)
        : CQuietNullDevice(log)
    {
        m_fileSystem = fs;
    }
};

class TextureManager : public streamtest::EngineTest {
protected:
    TextureManager() { std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str()); }
    ~TextureManager() override { m_gAppPath[0] = '\0'; }

    // An image file made by ImageMagick.
    std::string image(const std::string& name, const std::string& size = "3x2",
                      const std::string& format = "png")
    {
        const std::string path = root.file(name);
        EXPECT_EQ(testsupport::runCommand("convert -size " + size + " xc:red " + format + ":" +
                                          testsupport::shellQuote(path)),
                  0);
        return path;
    }
    // A zipped texture: an archive (made by Info-ZIP) named `name` holding an image of that name.
    void zippedImage(const std::string& name, const std::string& size)
    {
        const std::string inner = root.makeDir("inner");
        image("inner/" + name, size);
        EXPECT_EQ(testsupport::runCommand("cd " + testsupport::shellQuote(inner) + " && zip -q " +
                                          "../archive.zip " + testsupport::shellQuote(name) +
                                          " && mv ../archive.zip " +
                                          testsupport::shellQuote("../" + name)),
                  0);
    }
    CTextureManager& manager() const { return *driver.getTextureManager(); }
    static CGLTexture* recorded(const boost::intrusive_ptr<ITexture>& texture)
    {
        return static_cast<CGLTexture*>(texture.get());
    }

    testsupport::TempDir root;
    const boost::intrusive_ptr<CCountingFileSystem> files{new CCountingFileSystem};
    CTextureDevice device{log, files};
    CRecordingDriver driver{&device};
};

inline void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A "BTEX" container around a PVR texture header of RGBA bytes (pixel type 18) of that size with
// `levelsBelow` further levels; no pixel data (the recording driver reads only the header).
inline std::string pvrFile(std::uint32_t width, std::uint32_t height, std::uint32_t levelsBelow,
                           const char* kind = "pvr")
{
    std::string bytes(60, '\0');
    std::memcpy(&bytes[0], "BTEX", 4);
    std::memcpy(&bytes[4], kind, std::strlen(kind));
    put32(bytes, 8, 52);
    put32(bytes, 12, height);
    put32(bytes, 16, width);
    put32(bytes, 20, levelsBelow);
    put32(bytes, 24, 18);
    put32(bytes, 32, 32);
    std::memcpy(&bytes[52], "PVR!", 4);
    put32(bytes, 56, 1);
    return bytes;
}

// A DDS file of 4x4 blocks of that FourCC (8 bytes a block for DXT1 and ATC, else 16), `levels`
// levels stored, every block byte 0x55.
inline std::string ddsFile(const char* fourCC, std::uint32_t width, std::uint32_t height,
                           std::uint32_t levels)
{
    std::string bytes(128, '\0');
    std::memcpy(&bytes[0], "DDS ", 4);
    put32(bytes, 4, 124);
    put32(bytes, 8, 0x1007);
    put32(bytes, 12, height);
    put32(bytes, 16, width);
    put32(bytes, 28, levels);
    put32(bytes, 76, 32);
    put32(bytes, 80, 4);
    std::memcpy(&bytes[84], fourCC, 4);
    const bool small = std::strcmp(fourCC, "DXT1") == 0 || std::strcmp(fourCC, "ATC ") == 0;
    std::size_t data = 0;
    for (std::uint32_t level = 0; level < (levels ? levels : 1); ++level) {
        data += (small ? 8u : 16u) * ((width + 3) / 4) * ((height + 3) / 4);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return bytes + std::string(data, '\x55');
}

}  // namespace texturetest
