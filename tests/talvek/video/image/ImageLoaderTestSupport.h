// Helpers of the image loader tests: files over bytes, fixtures from the real tools and
// image_loader_fixtures.py, ImageMagick's decoding of a file as the expected pixels, and the
// comparison of a loaded image with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IReadFile.h"
#include "talvek/video/image/CImage.h"
#include "talvek/video/image/IImageLoader.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace imagetest {

using talvek::video::CImage;
using talvek::video::E_COLOR_FORMAT;
using talvek::video::IImageLoader;
using ImagePtr = boost::intrusive_ptr<CImage>;
using LoaderPtr = boost::intrusive_ptr<IImageLoader>;
using FilePtr = boost::intrusive_ptr<talvek::io::IReadFile>;
using Bytes = std::vector<uint8_t>;
using testsupport::adopt;

// A file over `bytes`, which the caller keeps alive while the file is used.
inline FilePtr memoryFile(const std::string& bytes, const char* name = "image")
{
    return adopt(talvek::io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                  static_cast<long>(bytes.size()), name, false));
}

inline ImagePtr load(const IImageLoader& loader, const std::string& bytes,
                     const char* name = "image")
{
    FilePtr file = memoryFile(bytes, name);
    return loader.loadImage(file.get());
}

inline bool recognises(const IImageLoader& loader, const std::string& bytes)
{
    FilePtr file = memoryFile(bytes);
    return loader.isALoadableFileFormat(file.get());
}

// Runs a shell command that must succeed.
inline void run(const std::string& command)
{
    if (testsupport::runCommand(command) != 0)
        throw std::runtime_error("command failed: " + command);
}

// Runs image_loader_fixtures.py with the output path and further arguments.
inline std::string makeFixture(const testsupport::TempDir& dir, const std::string& name,
                               const std::string& arguments)
{
    const std::string path = dir.file(name);
    const std::string kind = arguments.substr(0, arguments.find(' '));
    const std::string rest = arguments.size() > kind.size() ? arguments.substr(kind.size()) : "";
    run(std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(testsupport::testSourceDir() +
                                "/talvek/video/image/image_loader_fixtures.py") +
        " " + kind + " " + testsupport::shellQuote(path) + rest);
    return path;
}

// The pattern image of the fixture script (RGBA, 19 × 7 unless told otherwise) as a PNG.
inline std::string makeSource(const testsupport::TempDir& dir, int width = 19, int height = 7)
{
    return makeFixture(dir, "source.png",
                       "source " + std::to_string(width) + " " + std::to_string(height));
}

// Runs ImageMagick's convert on `input` with `arguments` into `output` (which may carry a
// format prefix such as "BMP3:"); returns the path of the file written.
inline std::string convert(const testsupport::TempDir& dir, const std::string& input,
                           const std::string& arguments, const std::string& prefix,
                           const std::string& name)
{
    const std::string path = dir.file(name);
    run("convert " + testsupport::shellQuote(input) + " " + arguments + " " +
        testsupport::shellQuote(prefix + path));
    return path;
}

// Red, green, blue and alpha of every pixel, 16 bits each, as ImageMagick decodes the file, top
// row first. (ImageMagick keeps a targa's rows as stored and only notes their orientation, so
// the rows are put in display order explicitly.)
inline std::vector<uint16_t> magickRGBA16(const std::string& path)
{
    const std::string raw = testsupport::commandOutput(
        "convert " + testsupport::shellQuote(path) + " -auto-orient -depth 16 -endian LSB rgba:-");
    std::vector<uint16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8);
    return samples;
}

// The channels of pixel (x, y) in the image's own precision: 5 bits of colour and 1 of alpha
// for ECF_A1R5G5B5, 8 bits for the 24- and 32-bit formats (alpha 255 for ECF_R8G8B8).
struct SChannels {
    int r, g, b, a;
    bool operator==(const SChannels& o) const
    {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SChannels& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

inline SChannels channelsAt(const CImage& image, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(image.getData()) + size_t(y) * image.getPitch() +
                       size_t(x) * image.getBytesPerPixel();
    switch (image.getColorFormat()) {
    case talvek::video::ECF_A1R5G5B5: {
        const int w = p[0] | p[1] << 8;
        return {w >> 10 & 31, w >> 5 & 31, w & 31, w >> 15};
    }
    case talvek::video::ECF_R8G8B8:
        return {p[0], p[1], p[2], 255};
    case talvek::video::ECF_R8G8B8A8:
        return {p[0], p[1], p[2], p[3]};
    case talvek::video::ECF_A8R8G8B8:
        return {p[2], p[1], p[0], p[3]};
    default:
        throw std::runtime_error("channelsAt: not a pixel format of the loaders");
    }
}

// ImageMagick's pixel reduced to the image's precision (the top bits of each sample's high
// byte, which is what the loaders keep of 16-bit samples and palette colours).
inline SChannels expectedAt(const std::vector<uint16_t>& magick, int width, int x, int y,
                            E_COLOR_FORMAT format)
{
    const uint16_t* s = &magick[(size_t(y) * width + x) * 4];
    if (format == talvek::video::ECF_A1R5G5B5)
        return {s[0] >> 11, s[1] >> 11, s[2] >> 11, s[3] >> 15};
    return {s[0] >> 8, s[1] >> 8, s[2] >> 8, s[3] >> 8};
}

// Every pixel of the image against ImageMagick's decoding of `path`; alpha too unless told not.
inline void expectPixelsLikeMagick(const CImage& image, const std::string& path,
                                   bool compareAlpha = true)
{
    const std::vector<uint16_t> magick = magickRGBA16(path);
    const int width = image.getDimension().Width;
    const int height = image.getDimension().Height;
    ASSERT_EQ(magick.size(), size_t(width) * height * 4) << path;
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SChannels actual = channelsAt(image, x, y);
            SChannels expected = expectedAt(magick, width, x, y, image.getColorFormat());
            if (!compareAlpha)
                actual.a = expected.a = 0;
            if (!(actual == expected) && mismatches++ < 5)
                ADD_FAILURE() << path << ": pixel (" << x << ", " << y << ") is " << actual
                              << ", ImageMagick has " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0) << path;
}

inline Bytes imageBytes(const CImage& image)
{
    const uint8_t* data = static_cast<const uint8_t*>(image.getData());
    return Bytes(data, data + image.getImageDataSizeInBytes());
}

inline std::string fileBytes(const std::string& path)
{
    return testsupport::readFile(path);
}

// Little-endian fields, for building and patching headers.
inline void putLE16(std::string& bytes, size_t offset, uint32_t value)
{
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char(value >> 8 & 0xFF);
}

inline void putLE32(std::string& bytes, size_t offset, uint32_t value)
{
    putLE16(bytes, offset, value & 0xFFFF);
    putLE16(bytes, offset + 2, value >> 16);
}

inline uint32_t getLE32(const std::string& bytes, size_t offset)
{
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
           uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
}

inline std::string bytesOf(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += char(v);
    return bytes;
}

}  // namespace imagetest
