// The sprite file, used in place: the loaded block is the data model, its records reached by
// offset and index. All values are little-endian on disk; a file whose first int32 read
// little-endian exceeds 0xFFFE is big-endian and is converted in place once (Swap). Offsets are
// byte offsets from the start of the block; records are packed.
//
//   header       14 int32: numImages, numModules, numRects, numFrames, numFModules, numAnims,
//                numAFrames, then the offsets of the seven record tables in that order
//   image        20 bytes: width, height, palCount, palettes (offset of palCount palette
//                records), data (offset of width x height one-byte palette indices, by rows)
//   palette      8 bytes: colorCount, colors (offset of colorCount ARGB uint32)
//   module       10 bytes: type (u8, 0 = a rectangle of an image), image (u8), x, y, width,
//                height (int16)
//   rect         16 bytes: left, right, top, bottom (int32)
//   frame        28 bytes: numFModules, numRects (int16), rcBound (rect), startFModule,
//                startRect (int16), desc (offset of a zero-terminated name)
//   frame module 8 bytes: moduleIndex (u16), ox, oy (int16), palette (u8), flags (u8: 1 mirror
//                x, 2 mirror y, 4 a quarter turn)
//   animation    12 bytes: numFrames, startFrame (int16), duration (int32), desc (name offset)
//   anim frame   9 bytes: frame (u16), time (u16), ox, oy (int16), flags (u8)
//
// A block is checked whole before any sprite uses it (Check): a block that fails is not used.
#pragma once

#include <cstdint>
#include <map>

#include "generic/types/rect.h"

class ASpriteData {
public:
#pragma pack(push, 1)
    struct Header {
        std::int32_t numImages;
        std::int32_t numModules;
        std::int32_t numRects;
        std::int32_t numFrames;
        std::int32_t numFModules;
        std::int32_t numAnims;
        std::int32_t numAFrames;
        std::int32_t images;
        std::int32_t modules;
        std::int32_t rects;
        std::int32_t frames;
        std::int32_t fmodules;
        std::int32_t anims;
        std::int32_t aframes;
    };
    struct Image {
        std::int32_t width;
        std::int32_t height;
        std::int32_t palCount;
        std::int32_t palettes;
        std::int32_t data;
    };
    struct Palette {
        std::int32_t colorCount;
        std::int32_t colors;
    };
    struct Module {
        std::uint8_t type;
        std::uint8_t image;
        std::int16_t x;
        std::int16_t y;
        std::int16_t width;
        std::int16_t height;
    };
    struct Frame {
        std::int16_t numFModules;
        std::int16_t numRects;
        rect rcBound;
        std::int16_t startFModule;
        std::int16_t startRect;
        std::int32_t desc;
    };
    struct FModule {
        std::uint16_t moduleIndex;
        std::int16_t ox;
        std::int16_t oy;
        std::uint8_t palette;
        std::uint8_t flags;
    };
    struct Anim {
        std::int16_t numFrames;
        std::int16_t startFrame;
        std::int32_t duration;
        std::int32_t desc;
    };
    struct AFrame {
        std::uint16_t frame;
        std::uint16_t time;
        std::int16_t ox;
        std::int16_t oy;
        std::uint8_t flags;
    };
#pragma pack(pop)

    // The first int32 read little-endian exceeds 0xFFFE.
    static bool IsBigEndian(const void* block, int size);
    // Converts a big-endian block in place, after checking it in that byte order; a block that
    // is already little-endian (one converted before, shared by another sprite) is left alone.
    // False (one line), with the block untouched, when it does not check before or after the
    // conversion (records laid over each other can convert into nonsense).
    static bool Swap(void* block, int size);
    // The little-endian block whole: header, counts of 0 or more, every table, name, image and
    // palette inside the block, every index inside its table, every name terminated. False with
    // one line naming the first fault.
    static bool Check(const void* block, int size);
    // Logs every record with lines such as "mod.x : %i", "frame.startFModule : %i",
    // "anim.duration : %i", "aframe.time : %i" and "fmod.flags : %i": the header ("sprite."),
    // each image ("img.") with its palettes ("pal."), then the modules, rects, frames (with
    // "frame.name"), frame modules, animations (with "anim.name") and animation frames, each
    // record's fields in file order. The block must check.
    static void Debug(const void* block);
};

namespace Structs {
// Resource 4074: count n (int32), n sprite resource ids, count m (int32), m texture resource ids;
// entry j pairs sprite j with texture j for j below min(n, m).
struct SpriteTextureEntry {
    // The pairs of a table block; the first entry of a sprite id wins. False (one line) for a
    // block too short for its counts, which fills nothing.
    static bool Read(const void* block, int size, std::map<int, int>& textureBySprite);
};
}  // namespace Structs
