// The native texture files that go to GL without decoding: the PVR v2 texture inside a "BTEX"
// container and the DirectDraw-Surface-shaped ATC/DXT file. The parsers check every field against
// the bytes actually read and lay the levels out; the loaders read a file, parse it and upload its
// levels into a new GL texture. They are the work of the GL drivers' loadPVRTexture and
// loadATCTexture, which forward here.
//
// The files are untrusted: a refusal logs one line, "CCommonGLDriver::loadPVRTexture: <reason>:
// <file>" (or loadATCTexture), and comes before any GL call. GL is reached only through the
// entry-point table. Renderer thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "talvek/core/dimension2d.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {
namespace detail {

// One stored level: its size in pixels and where its bytes are in the parsed block.
struct SNativeTextureLevel {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::size_t Offset = 0;
    std::size_t Size = 0;
};

// A parsed file: the full-size dimensions, the GL formats and the levels, full size first.
struct SNativeTexture {
    // A PVR level count is bounded by the halvings of a 31-bit size; a DDS file stores at most 16.
    static constexpr unsigned MAX_LEVELS = 32;
    static constexpr unsigned MAX_DDS_LEVELS = 16;

    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    // What the upload hands GL as internal format (the compressed format for block data).
    int UploadFormat = 0;
    // The GL format the texture reports.
    int Format = 0;
    // 0 for block-compressed data.
    int DataType = 0;
    bool Compressed = false;
    unsigned LevelCount = 0;
    SNativeTextureLevel Levels[MAX_LEVELS];
};

// The container's first 8 bytes: "BTEX" then "pvr" and a zero byte.
constexpr std::size_t BTEX_CONTAINER_SIZE = 8;
bool isBTEXContainer(const std::uint8_t* bytes, std::size_t size);

// The PVR v2 texture after the container bytes (offsets from its start, 32-bit little-endian):
//   0 header size (52), 4 height, 8 width, 12 mip-map count (levels below the full size),
//   16 flags (bits 0-7 pixel type, 0x8000 alpha), 20 data size (bytes after the header),
//   24 bits per pixel, 28-43 channel masks (not read), 44 "PVR!", 48 surface count (not read),
//   52 the levels from full size down, each right after the previous.
// Pixel types: 16 RGBA 4444, 17 RGBA 5551, 18 RGBA 8888, 19 RGB 565, 21 RGB 888, 22 luminance,
// 23 luminance-alpha, 24 PVRTC 2 bits, 25 PVRTC 4 bits (RGBA with the alpha flag).
// A level's size is bits per pixel x block factor x max(w / block w, min blocks) x
// max(h / block h, min blocks) / 8; the levels must fit the data. Refused (false, logged): a
// block shorter than its header or than its data size says, a header size other than 52, no
// "PVR!", another pixel type, bits per pixel other than the type's, a zero size or one above
// 2^31 - 1, more levels than halvings of the larger side, levels beyond the data.
bool parsePVRTexture(const std::uint8_t* data, std::size_t size, const char* fileName,
                     SNativeTexture& out);

// The DDS-shaped file, whole: "DDS " and the 124-byte header, of which 12 height, 16 width, 28
// mip-map count (levels stored; 0 is one, more than 16 are 16) and 84 the FourCC ("ATC ", "ATCA",
// "ATCI", "DXT1", "DXT5") are read; the levels follow from byte 128, each of block bytes x
// ((w + 3) / 4) x ((h + 3) / 4), a zero side counting as 1. Refused (false, logged): under 128
// bytes, no "DDS ", another FourCC, a side above 2^31 - 1, levels beyond the file.
bool parseDDSTexture(const std::uint8_t* data, std::size_t size, const char* fileName,
                     SNativeTexture& out);

// Uploads every level into the texture bound to GL_TEXTURE_2D: glCompressedTexImage2D for block
// data, glTexImage2D with byte-packed rows otherwise (GL_UNPACK_ALIGNMENT restored after).
// `data` is the block the texture was parsed from.
void uploadNativeTextureLevels(const SNativeTexture& texture, const std::uint8_t* data);

// The driver's loadPVRTexture: reads the rest of the file (its size minus bytesAlreadyRead, the
// container bytes read before), parses it and uploads it into a new texture, left bound to
// GL_TEXTURE_2D. Returns the GL name and fills the outputs (mipCount = levels stored); 0 on
// failure, with the outputs unchanged except a size of 0 x 0 when the levels do not fit.
unsigned loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size, int& internalFormat,
                        int& format, int& dataType, unsigned& mipCount, unsigned bytesAlreadyRead);

// The driver's loadATCTexture: reads the file from its start, parses it and uploads it into a new
// texture, left bound to GL_TEXTURE_2D with wrap GL_REPEAT, magnification GL_LINEAR and
// minification GL_LINEAR_MIPMAP_LINEAR for several levels, else GL_LINEAR. Returns the GL name;
// internalFormat becomes the reported format (GL_RGB or GL_RGBA) and mipCount the levels stored.
// 0 on failure, the outputs unchanged.
unsigned loadATCTexture(io::IReadFile* file, int& internalFormat, unsigned& mipCount);

}  // namespace detail
}  // namespace video
}  // namespace talvek
