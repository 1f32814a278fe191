/*
 * Validates, converts and logs sprite blocks, each one flat buffer whose tables are linked by byte
 * offsets and indices. Swap and Check share the template check, which proves that every range and
 * index it tests fits before swapChecked or a reader follows it. Swap has to come first, because
 * Check and Debug read little-endian values, and its true result also covers blocks it left alone,
 * so Check still has to run. Debug tests no bounds and relies on a block that checked.
 * SpriteTextureEntry::Read stands apart: it reads two counted id lists and pairs them by position.
 */
#include "generic/anim/ASpriteData.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "generic/core/SysLog.h"

namespace {

using std::int64_t;
using std::uint8_t;

constexpr int kHeaderSize = int(sizeof(ASpriteData::Header));
static_assert(sizeof(ASpriteData::Header) == 56, "header of 14 int32");
// check and swapChecked use literal byte offsets while Debug reads through these structs, so a
// padded or resized struct would make the two disagree about the same block. These asserts stop
// the build instead.
static_assert(sizeof(ASpriteData::Image) == 20 && sizeof(ASpriteData::Palette) == 8 &&
                  sizeof(ASpriteData::Module) == 10 && sizeof(rect) == 16 &&
                  sizeof(ASpriteData::Frame) == 28 && sizeof(ASpriteData::FModule) == 8 &&
                  sizeof(ASpriteData::Anim) == 12 && sizeof(ASpriteData::AFrame) == 9,
              "packed records at their file sizes");

// The seven tables in header order: their names (for the failure lines) and record sizes.
constexpr int kTableCount = 7;
const char* const kTableNames[kTableCount] = {
    "image", "module", "rect", "frame", "frame-module", "animation", "animation-frame"};
// Indexed by the same table number as kTableNames, the enum below and the header's counts and
// offsets, so a change of order in one has to be made in all of them. The values repeat the struct
// sizes asserted above.
constexpr int kRecordSizes[kTableCount] = {20, 10, 16, 28, 8, 12, 9};

// Field reads in either byte order; the block is read byte by byte, so no field needs to be
// aligned.
template <bool Big, class T> T load(const uint8_t* at)
{
    uint8_t bytes[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T); ++k)
        bytes[k] = Big ? at[sizeof(T) - 1 - k] : at[k];
    // The bytes now stand in little-endian order and are copied as they are into T, which gives
    // the right value on a little-endian host. Big-endian 00 00 01 02 is gathered as 02 01 00 00
    // and loads as 258.
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

bool inside(int64_t offset, int64_t length, int size)
{
    // The sum is taken in 64 bits, so a large offset plus a large length cannot wrap round to a
    // small number and pass. With size 100, offset 90 and length 10 fit, offset 91 and length 10
    // do not.
    return offset >= 0 && length >= 0 && offset + length <= size;
}

// The header's counts and offsets, read in the block's byte order.
struct Tables {
    std::int32_t count[kTableCount];
    std::int32_t offset[kTableCount];
};

// Reads all 56 header bytes without a size test, so the caller must know that the block holds at
// least kHeaderSize.
template <bool Big> Tables readTables(const uint8_t* block)
{
    Tables tables;
    for (int t = 0; t < kTableCount; ++t) {
        tables.count[t] = load<Big, std::int32_t>(block + 4 * t);
        // The seven offsets follow the seven counts: for FRAMES, t = 3, the count is at byte 12
        // and the offset at byte 4 * (7 + 3) = 40.
        tables.offset[t] = load<Big, std::int32_t>(block + 4 * (kTableCount + t));
    }
    return tables;
}

// Table numbers for the arrays in Tables and kRecordSizes, in header order.
enum { IMAGES, MODULES, RECTS, FRAMES, FMODULES, ANIMS, AFRAMES };

// Finds a record by arithmetic alone, so the table's range must have been checked and the index
// must be below its count. Frame 2 of a table at offset 100 starts at 100 + 2 * 28 = 156.
const uint8_t* record(const uint8_t* block, const Tables& tables, int table, int index)
{
    return block + tables.offset[table] + int64_t(index) * kRecordSizes[table];
}

// A run [start, start + count) of a table; an empty run points nowhere and is not checked.
bool runInside(int start, int count, int tableCount)
{
    // A run with start 3 and count 2 needs a table of at least 5 records. A negative count fails,
    // while a count of 0 passes even with a start of -1.
    return count == 0 || (count > 0 && start >= 0 && int64_t(start) + count <= tableCount);
}

bool nameTerminated(const uint8_t* block, int size, std::int32_t offset)
{
    // The offset is tested first, since the search length is size - offset and must be positive.
    // The search stops at the end of the block, so a name without its zero is found out without
    // reading past it.
    return offset >= 0 && offset < size &&
           std::memchr(block + offset, 0, std::size_t(size - offset)) != nullptr;
}

// Works from the outside in: header size, table ranges, then the records and what they point to.
// Each stage reads only what an earlier one proved to be inside the block, so the order of the
// tests matters. It stops at the first fault, and `order` is only text for the log lines.
template <bool Big> bool check(const uint8_t* block, int size, const char* order)
{
    const auto fail = [order](const char* what, int index) {
        sys::println("ASpriteData::Check: %s sprite: %s %d", order, what, index);
        return false;
    };
    if (!block || size < kHeaderSize) {
        sys::println("ASpriteData::Check: %d bytes, too few for the sprite header",
                     block ? size : 0);
        return false;
    }
    const Tables tables = readTables<Big>(block);
    // All seven tables are settled before any record is read, because record() does no test of its
    // own and later loops compare indices against the counts of other tables.
    for (int t = 0; t < kTableCount; ++t) {
        if (tables.count[t] < 0) {
            sys::println("ASpriteData::Check: %s sprite: %d %s records", order, tables.count[t],
                         kTableNames[t]);
            return false;
        }
        // The offset of an empty table is not looked at, so it may hold any value. The product is
        // 64-bit, as a 32-bit one could overflow for a huge count.
        if (tables.count[t] > 0 &&
            !inside(tables.offset[t], int64_t(tables.count[t]) * kRecordSizes[t], size)) {
            sys::println("ASpriteData::Check: %s sprite: %d %s records at %d run past %d bytes",
                         order, tables.count[t], kTableNames[t], tables.offset[t], size);
            return false;
        }
    }
    for (int i = 0; i < tables.count[IMAGES]; ++i) {
        const uint8_t* image = record(block, tables, IMAGES, i);
        const int width = load<Big, std::int32_t>(image);
        const int height = load<Big, std::int32_t>(image + 4);
        const int palCount = load<Big, std::int32_t>(image + 8);
        const int palettes = load<Big, std::int32_t>(image + 12);
        const int data = load<Big, std::int32_t>(image + 16);
        // Negative sizes are refused before the multiplication below, where two of them would give
        // a positive pixel count.
        if (width < 0 || height < 0 || palCount < 0)
            return fail("bad size or palette count in image", i);
        const int64_t pixels = int64_t(width) * height;
        if (pixels > 0 && !inside(data, pixels, size))
            return fail("pixels outside the block in image", i);
        if (palCount > 0 && !inside(palettes, int64_t(palCount) * 8, size))
            return fail("palettes outside the block in image", i);
        // The palette records were just shown to lie in the block, so their own fields can be read
        // here. Each then leads to a colour array of 4 bytes a colour, which needs its own range
        // test.
        for (int p = 0; p < palCount; ++p) {
            const uint8_t* palette = block + palettes + 8 * p;
            const int colorCount = load<Big, std::int32_t>(palette);
            const int colors = load<Big, std::int32_t>(palette + 4);
            if (colorCount < 0 ||
                (colorCount > 0 && !inside(colors, int64_t(colorCount) * 4, size)))
                return fail("palette colours outside the block in image", i);
        }
    }
    for (int i = 0; i < tables.count[MODULES]; ++i) {
        const uint8_t* module = record(block, tables, MODULES, i);
        // The image index is tested only for type 0, the type that takes its pixels from an image.
        // With no images at all, any such module fails.
        if (module[0] == 0 && module[1] >= tables.count[IMAGES])
            return fail("image index out of range in module", i);
    }
    for (int i = 0; i < tables.count[FRAMES]; ++i) {
        const uint8_t* frame = record(block, tables, FRAMES, i);
        // The offsets are those of the packed Frame: two int16, the 16-byte rcBound from byte 4,
        // then the two start indices at 20 and 22 and the name offset at 24.
        const int numFModules = load<Big, std::int16_t>(frame);
        const int numRects = load<Big, std::int16_t>(frame + 2);
        const int startFModule = load<Big, std::int16_t>(frame + 20);
        const int startRect = load<Big, std::int16_t>(frame + 22);
        if (!runInside(startFModule, numFModules, tables.count[FMODULES]))
            return fail("frame modules out of range in frame", i);
        if (!runInside(startRect, numRects, tables.count[RECTS]))
            return fail("rects out of range in frame", i);
        if (!nameTerminated(block, size, load<Big, std::int32_t>(frame + 24)))
            return fail("unterminated name of frame", i);
    }
    for (int i = 0; i < tables.count[FMODULES]; ++i) {
        // The index is read unsigned, so it needs no test against negative values.
        if (load<Big, std::uint16_t>(record(block, tables, FMODULES, i)) >= tables.count[MODULES])
            return fail("module index out of range in frame module", i);
    }
    for (int i = 0; i < tables.count[ANIMS]; ++i) {
        const uint8_t* anim = record(block, tables, ANIMS, i);
        // The start is stored after the count, so the two loads are in the reverse of file order
        // to suit runInside.
        if (!runInside(load<Big, std::int16_t>(anim + 2), load<Big, std::int16_t>(anim),
                       tables.count[AFRAMES]))
            return fail("animation frames out of range in animation", i);
        if (!nameTerminated(block, size, load<Big, std::int32_t>(anim + 8)))
            return fail("unterminated name of animation", i);
    }
    for (int i = 0; i < tables.count[AFRAMES]; ++i) {
        if (load<Big, std::uint16_t>(record(block, tables, AFRAMES, i)) >= tables.count[FRAMES])
            return fail("frame index out of range in animation frame", i);
    }
    return true;
}

// Writes into `out` (a copy of `in`) every multi-byte field of every record of `in`, a block
// that checked in big-endian order, in little-endian order. Every field is read from the
// unconverted block, so records that overlap (a palette two images share, tables laid over
// each other) are read as they were checked, however the writes fall.
void swapChecked(const uint8_t* in, uint8_t* out)
{
    // Takes a byte offset from the start of the block, not a pointer, so the same place is
    // addressed in both buffers. Writing a field twice gives the same bytes, because the source
    // never changes.
    const auto swap = [in, out](std::int64_t at, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out[at + k] = in[at + bytes - 1 - k];
    };
    const Tables tables = readTables<true>(in);
    for (int f = 0; f < 2 * kTableCount; ++f)
        swap(4 * f, 4);
    // Each pair is the offset of a field in its record and its width in bytes. An empty table runs
    // no iterations, so its unchecked offset is never followed.
    const auto each = [&](int table, std::initializer_list<std::pair<int, int>> fields) {
        for (int i = 0; i < tables.count[table]; ++i) {
            const std::int64_t at = record(in, tables, table, i) - in;
            for (const std::pair<int, int>& field : fields)
                swap(at + field.first, field.second);
        }
    };
    // Palettes and colours have no table in the header and are reachable only through the images,
    // so they need this walk of their own.
    for (int i = 0; i < tables.count[IMAGES]; ++i) {
        const uint8_t* image = record(in, tables, IMAGES, i);
        const int palCount = load<true, std::int32_t>(image + 8);
        const int palettes = load<true, std::int32_t>(image + 12);
        for (int p = 0; p < palCount; ++p) {
            const std::int64_t palette = palettes + 8 * std::int64_t(p);
            const int colorCount = load<true, std::int32_t>(in + palette);
            const int colors = load<true, std::int32_t>(in + palette + 4);
            for (int c = 0; c < colorCount; ++c)
                swap(colors + 4 * std::int64_t(c), 4);
            swap(palette, 4);
            swap(palette + 4, 4);
        }
    }
    each(IMAGES, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}});
    // Fields of one byte have no order and are left out: type and image here, palette and flags at
    // bytes 6 and 7 of a frame module, flags at byte 8 of an animation frame. Pixels and names are
    // bytes too and stay as copied.
    each(MODULES, {{2, 2}, {4, 2}, {6, 2}, {8, 2}});
    each(RECTS, {{0, 4}, {4, 4}, {8, 4}, {12, 4}});
    each(FRAMES, {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 2}, {22, 2}, {24, 4}});
    each(FMODULES, {{0, 2}, {2, 2}, {4, 2}});
    each(ANIMS, {{0, 2}, {2, 2}, {4, 4}, {8, 4}});
    each(AFRAMES, {{0, 2}, {2, 2}, {4, 2}, {6, 2}});
}

}  // namespace

bool ASpriteData::IsBigEndian(const void* block, int size)
{
    // A small count read in the wrong order becomes huge: 3 stored big-endian is 00 00 00 03 and
    // reads as 0x03000000, far above 0xFFFE, while stored little-endian it reads as 3.
    return block && size >= 4 &&
           load<false, std::int32_t>(static_cast<const uint8_t*>(block)) > 0xFFFE;
}

bool ASpriteData::Swap(void* block, int size)
{
    // A null block or one under 4 bytes also returns true here, since IsBigEndian is false for it;
    // it is left to Check to refuse it.
    if (!IsBigEndian(block, size))
        return true;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    // swapChecked follows counts and offsets without testing them, so it may run only on a block
    // that passed this.
    if (!check<true>(bytes, size, "big-endian"))
        return false;
    // Converted aside and kept only when the result checks: overlapping records of different
    // shapes can convert into a block that no longer does.
    std::vector<uint8_t> converted(bytes, bytes + size);
    swapChecked(bytes, converted.data());
    if (!check<false>(converted.data(), size, "converted"))
        return false;
    // The only write to the caller's block, made after both checks, so a failure leaves it as it
    // was.
    std::memcpy(bytes, converted.data(), std::size_t(size));
    return true;
}

bool ASpriteData::Check(const void* block, int size)
{
    return check<false>(static_cast<const uint8_t*>(block), size, "little-endian");
}

void ASpriteData::Debug(const void* block)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    const Header& header = *static_cast<const Header*>(block);
    static const char* const headerFields[2 * kTableCount] = {
        "numImages", "numModules", "numRects", "numFrames", "numFModules", "numAnims", "numAFrames",
        "images",    "modules",    "rects",    "frames",    "fmodules",    "anims",    "aframes"};
    // The header is logged as 14 consecutive int32, so headerFields has to keep the order of the
    // Header fields.
    for (int f = 0; f < 2 * kTableCount; ++f)
        sys::println("sprite.%s : %i", headerFields[f], load<false, std::int32_t>(bytes + 4 * f));
    // Turns a byte offset from the block into a pointer with no range test. The structs read
    // through it take their fields in host order, so the block must already be little-endian.
    const auto at = [bytes](std::int32_t offset) { return bytes + offset; };
    for (int i = 0; i < header.numImages; ++i) {
        const Image& image = reinterpret_cast<const Image*>(at(header.images))[i];
        sys::println("img.width : %i", image.width);
        sys::println("img.height : %i", image.height);
        sys::println("img.palCount : %i", image.palCount);
        sys::println("img.palettes : %i", image.palettes);
        sys::println("img.data : %i", image.data);
        for (int p = 0; p < image.palCount; ++p) {
            const Palette& palette = reinterpret_cast<const Palette*>(at(image.palettes))[p];
            sys::println("pal.colorCount : %i", palette.colorCount);
            sys::println("pal.colors : %i", palette.colors);
        }
    }
    for (int i = 0; i < header.numModules; ++i) {
        const Module& module = reinterpret_cast<const Module*>(at(header.modules))[i];
        sys::println("mod.type : %i", module.type);
        sys::println("mod.image : %i", module.image);
        sys::println("mod.x : %i", module.x);
        sys::println("mod.y : %i", module.y);
        sys::println("mod.width : %i", module.width);
        sys::println("mod.height : %i", module.height);
    }
    for (int i = 0; i < header.numRects; ++i) {
        const rect& r = reinterpret_cast<const rect*>(at(header.rects))[i];
        sys::println("rect.left : %i", r.left);
        sys::println("rect.right : %i", r.right);
        sys::println("rect.top : %i", r.top);
        sys::println("rect.bottom : %i", r.bottom);
    }
    for (int i = 0; i < header.numFrames; ++i) {
        const Frame& frame = reinterpret_cast<const Frame*>(at(header.frames))[i];
        sys::println("frame.numFModules : %i", frame.numFModules);
        sys::println("frame.numRects : %i", frame.numRects);
        sys::println("frame.rcBound.left : %i", frame.rcBound.left);
        sys::println("frame.rcBound.right : %i", frame.rcBound.right);
        sys::println("frame.rcBound.top : %i", frame.rcBound.top);
        sys::println("frame.rcBound.bottom : %i", frame.rcBound.bottom);
        sys::println("frame.startFModule : %i", frame.startFModule);
        sys::println("frame.startRect : %i", frame.startRect);
        sys::println("frame.desc : %i", frame.desc);
        // Printed as a C string, which ends only at the zero that Check looked for.
        sys::println("frame.name : %s", reinterpret_cast<const char*>(at(frame.desc)));
    }
    for (int i = 0; i < header.numFModules; ++i) {
        const FModule& fmodule = reinterpret_cast<const FModule*>(at(header.fmodules))[i];
        sys::println("fmod.moduleIndex : %i", fmodule.moduleIndex);
        sys::println("fmod.ox : %i", fmodule.ox);
        sys::println("fmod.oy : %i", fmodule.oy);
        sys::println("fmod.palette : %i", fmodule.palette);
        sys::println("fmod.flags : %i", fmodule.flags);
    }
    for (int i = 0; i < header.numAnims; ++i) {
        const Anim& anim = reinterpret_cast<const Anim*>(at(header.anims))[i];
        sys::println("anim.numFrames : %i", anim.numFrames);
        sys::println("anim.startFrame : %i", anim.startFrame);
        sys::println("anim.duration : %i", anim.duration);
        sys::println("anim.desc : %i", anim.desc);
        sys::println("anim.name : %s", reinterpret_cast<const char*>(at(anim.desc)));
    }
    for (int i = 0; i < header.numAFrames; ++i) {
        const AFrame& aframe = reinterpret_cast<const AFrame*>(at(header.aframes))[i];
        sys::println("aframe.frame : %i", aframe.frame);
        sys::println("aframe.time : %i", aframe.time);
        sys::println("aframe.ox : %i", aframe.ox);
        sys::println("aframe.oy : %i", aframe.oy);
        sys::println("aframe.flags : %i", aframe.flags);
    }
}

bool Structs::SpriteTextureEntry::Read(const void* block, int size,
                                       std::map<int, int>& textureBySprite)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    if (!bytes || size < 4) {
        sys::println("SpriteTextureEntry::Read: %d bytes, too few for the sprite count",
                     bytes ? size : 0);
        return false;
    }
    const int n = load<false, std::int32_t>(bytes);
    // The second count sits right after the n sprite ids: with n = 3 it is at byte 4 + 12 = 16, so
    // at least 20 bytes are needed. The 64-bit sum keeps a huge n from wrapping past the test
    // below.
    const int64_t textureCountAt = 4 + int64_t(n) * 4;
    if (n < 0 || textureCountAt + 4 > size) {
        sys::println("SpriteTextureEntry::Read: %d sprite ids do not fit %d bytes", n, size);
        return false;
    }
    const int m = load<false, std::int32_t>(bytes + textureCountAt);
    if (m < 0 || textureCountAt + 4 + int64_t(m) * 4 > size) {
        sys::println("SpriteTextureEntry::Read: %d texture ids do not fit %d bytes", m, size);
        return false;
    }
    // Surplus ids in the longer list are ignored: 3 sprites and 2 textures give 2 pairs.
    const int pairs = n < m ? n : m;
    // Both lists are known to fit by now, so nothing is added on failure. emplace keeps an
    // existing key, so pairs already in the caller's map also win over those read here.
    for (int j = 0; j < pairs; ++j)
        textureBySprite.emplace(load<false, std::int32_t>(bytes + 4 + 4 * int64_t(j)),
                                load<false, std::int32_t>(bytes + textureCountAt + 4 + 4 * j));
    return true;
}
