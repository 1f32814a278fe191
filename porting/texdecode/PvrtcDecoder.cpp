/*
 * Decodes PVRTC images at 4 or 2 bits per pixel, using the output plane itself as working memory.
 * storeModulation unpacks each block's two colours into a side table and writes a blend weight
 * into each pixel's word. For 2 bpp, averageModulation then fills in the weights that are not
 * stored. colourPixels comes last, because it replaces each weight with the finished RGBA word.
 * Blocks are read through twiddled indices, while the colours and the plane are in row order.
 */
#include "porting/texdecode/PvrtcDecoder.h"

#include <cstdlib>
#include <cstring>

#include "porting/texdecode/BlockImage.h"

namespace pellam {
namespace texdecode {
namespace {

// While decoding, each pixel's word of the output holds its modulation first: byte 0 the weight
// (bit 4: punch-through), byte 1 how a 2 bpp pixel between stored ones averages its neighbours.
constexpr uint32_t kPunchThrough = 16;
// kStored must be 0: a word that holds just a weight then reads as needing no average.
enum EAverage : uint32_t { kStored = 0, kBoth = 1, kHorizontal = 2, kVertical = 3 };

// Four 16-bit lanes R, G, B, A. Sums of non-negative multiples stay within their lanes.
using Lanes = uint64_t;
constexpr Lanes kLaneLow = 0x0000FFFF0000FFFFull;  // for byte packing

Lanes lanes(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return Lanes(r) | (Lanes(g) << 16) | (Lanes(b) << 32) | (Lanes(a) << 48);
}

// Repeats the top bit below: 15 becomes 30 | 1 = 31, and 8 becomes 16 | 1 = 17.
uint32_t widen4(uint32_t v)
{
    return (v << 1) | (v >> 3);
}

// Colours widened to 5 bits (alpha 4).
Lanes colourA(uint32_t d)
{
    // Bit 15 marks an opaque colour. Bit 0 of this half is the block's mode flag, so blue has one
    // bit less here than in colourB: four when opaque, three otherwise. A 3-bit blue of 5 widens
    // to 20 | 2 = 22.
    if (d & 0x8000)
        return lanes((d >> 10) & 31, (d >> 5) & 31, widen4((d >> 1) & 15), 15);
    const uint32_t b3 = (d >> 1) & 7;
    return lanes(widen4((d >> 8) & 15), widen4((d >> 4) & 15), (b3 << 2) | (b3 >> 1),
                 ((d >> 12) & 7) << 1);
}

Lanes colourB(uint32_t d)
{
    if (d & 0x8000)
        return lanes((d >> 10) & 31, (d >> 5) & 31, d & 31, 15);
    // A translucent alpha has three bits and is doubled, so it reaches 14 at most; an opaque
    // colour gets 15.
    return lanes(widen4((d >> 8) & 15), widen4((d >> 4) & 15), widen4(d & 15),
                 ((d >> 12) & 7) << 1);
}

constexpr Lanes laneMask(uint32_t bits)
{
    return Lanes(bits) * 0x0001000100010001ull;
}

// v >> shift in every lane.
template <int Shift> Lanes shiftLanes(Lanes v)
{
    // The mask drops the bits that the shift carried down from the lane above.
    return (v >> Shift) & laneMask(0xFFFFu >> Shift);
}

// Interleaves the bits of y (even places) and x (odd places) up to the shorter side, then puts
// what remains of the longer side's coordinate on top. For x = 5, y = 2 in 8 x 4 blocks, the
// interleaved part is 2 + 4 = 6 and the rest is 1 << 4, giving index 22. Both counts must be
// powers of two.
uint32_t twiddle(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    const uint32_t smaller = blocksX < blocksY ? blocksX : blocksY;
    uint32_t result = 0;
    uint32_t shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift) {
        if (y & bit)
            result |= 1u << (2 * shift);
        if (x & bit)
            result |= 1u << (2 * shift + 1);
    }
    const uint32_t rest = blocksX < blocksY ? y : x;
    return result | ((rest >> shift) << (2 * shift));
}

// The three pointers refer into one scratch allocation owned by PVRTDecompressPVRTC and are valid
// only until it is freed.
struct SGeometry {
    bool twoBits;
    uint32_t width, height;  // padded to the minimum, powers of two
    uint32_t blockW, blocksX, blocksY;
    // Each block coordinate's share of its twiddled index, and the blocks' colours A and B
    // (widened lanes) in row order.
    uint32_t* twiddleX;
    uint32_t* twiddleY;
    Lanes* colours;
};

uint32_t blockIndex(const SGeometry& g, uint32_t x, uint32_t y)
{
    // The shares of x and y occupy different bits, so an OR joins them without running twiddle for
    // each block.
    return g.twiddleX[x] | g.twiddleY[y];
}

void fillTwiddleTables(SGeometry& g)
{
    for (uint32_t x = 0; x < g.blocksX; ++x)
        g.twiddleX[x] = twiddle(x, 0, g.blocksX, g.blocksY);
    for (uint32_t y = 0; y < g.blocksY; ++y)
        g.twiddleY[y] = twiddle(0, y, g.blocksX, g.blocksY);
}

// A block is 8 bytes: half 0 holds the modulation bits, half 1 the two colours.
uint32_t word(const uint8_t* data, uint32_t block, int half)
{
    const uint8_t* p = data + 8 * size_t(block) + 4 * half;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

void storeModulation(const SGeometry& g, const uint8_t* data, uint32_t* plane)
{
    // Weights are eighths of colour B: 3 means five parts A and three parts B. In the second
    // table, index 2 is an even blend that also carries the punch-through flag.
    static const uint32_t kMode0[4] = {0, 3, 5, 8};
    static const uint32_t kMode1[4] = {0, 4, 4 | kPunchThrough, 8};
    for (uint32_t by = 0; by < g.blocksY; ++by) {
        for (uint32_t bx = 0; bx < g.blocksX; ++bx) {
            const uint32_t index = blockIndex(g, bx, by);
            uint32_t bits = word(data, index, 0);
            const uint32_t colour = word(data, index, 1);
            const bool mode = colour & 1;
            Lanes* colours = g.colours + 2 * (size_t(by) * g.blocksX + bx);
            colours[0] = colourA(colour & 0xFFFF);
            colours[1] = colourB(colour >> 16);
            uint32_t* row = plane + size_t(by) * 4 * g.width + bx * g.blockW;
            if (!g.twoBits) {
                for (uint32_t k = 0; k < 16; ++k, bits >>= 2)
                    row[(k / 4) * g.width + k % 4] = (mode ? kMode1 : kMode0)[bits & 3];
                continue;
            }
            // Without the mode flag, a 2 bpp block has one bit per pixel, which picks pure colour
            // A or pure colour B.
            if (!mode) {
                for (uint32_t k = 0; k < 32; ++k, bits >>= 1)
                    row[(k / 8) * g.width + k % 8] = (bits & 1) ? 8 : 0;
                continue;
            }
            // Bit 0 here is a flag, not part of a weight. Clear, it means averaging all four
            // neighbours; set, it means one direction, chosen by bit 20. That bit is the low bit
            // of the stored pixel at x = 4, y = 2, and must be tested before it is overwritten
            // with its upper neighbour, bit 21.
            uint32_t average = kBoth;
            if (bits & 1) {
                average = (bits & (1u << 20)) ? kVertical : kHorizontal;
                bits = (bits & ~(1u << 20)) | ((bits >> 1) & (1u << 20));
            }
            // Pixel 0 has lost its low bit to the flag, so its high bit is doubled: the index is 0
            // or 3 and the weight 0 or 8.
            bits = (bits & ~1u) | ((bits >> 1) & 1);
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    // Stored pixels form a chequerboard, four to a row. Their 16 two-bit indices
                    // use up the 32 bits exactly.
                    if (((x ^ y) & 1) == 0) {
                        row[y * g.width + x] = kMode0[bits & 3];
                        bits >>= 2;
                    } else {
                        row[y * g.width + x] = average << 8;
                    }
                }
            }
        }
    }
}

// The 2 bpp pixels between stored ones take their neighbours' average; their neighbours are
// always stored (or directly coded) pixels, so the plane can be resolved in place.
void averageModulation(const SGeometry& g, uint32_t* plane)
{
    // The masks wrap neighbours round the image edges, which works only for powers of two: at y =
    // 0, y - 1 wraps to the last row. Block sides are even, so the chequerboard carries on across
    // block borders.
    const uint32_t wMask = g.width - 1, hMask = g.height - 1;
    for (uint32_t y = 0; y < g.height; ++y) {
        const uint32_t* up = plane + size_t((y - 1) & hMask) * g.width;
        const uint32_t* down = plane + size_t((y + 1) & hMask) * g.width;
        uint32_t* row = plane + size_t(y) * g.width;
        for (uint32_t x = 0; x < g.width; ++x) {
            const uint32_t average = row[x] >> 8;
            if (average == kStored)
                continue;
            const uint32_t left = row[(x - 1) & wMask], right = row[(x + 1) & wMask];
            const uint32_t above = up[x], below = down[x];
            if (average == kBoth)
                row[x] = (left + right + above + below + 2) / 4;
            else if (average == kHorizontal)
                row[x] = (left + right + 1) / 2;
            else
                row[x] = (above + below + 1) / 2;
        }
    }
}

// Scaled sums (weights adding up to 16 or 32) to 8-bit channels.
template <bool TwoBits> Lanes toBytes(Lanes v)
{
    // Alpha has four bits where the colours have five, so its lane needs shifts of its own. At 4
    // bpp a full colour sums to 31 * 16 = 496 and gives 7 + 248 = 255; a full alpha sums to 15 *
    // 16 = 240 and gives 15 + 240 = 255.
    constexpr Lanes kAlpha = 0xFFFF000000000000ull;
    if (TwoBits)
        return ((shiftLanes<7>(v) + shiftLanes<2>(v)) & ~kAlpha) |
               ((shiftLanes<5>(v) + shiftLanes<1>(v)) & kAlpha);
    return ((shiftLanes<6>(v) + shiftLanes<1>(v)) & ~kAlpha) | ((shiftLanes<4>(v) + v) & kAlpha);
}

uint32_t packBytes(Lanes v)
{
    // Each lane's high byte is 0: bytes 0, 2, 4, 6 -> 0, 1, 4, 5 -> 0, 1, 2, 3.
    v = (v | (v >> 8)) & kLaneLow;
    return uint32_t((v & 0xFFFF) | ((v >> 16) & 0xFFFF0000));
}

// Works on cells that run from the centre of one block to the centres of its right and lower
// neighbours, since the block colours apply at the centres. The cells are therefore shifted by
// half a block, and the last ones wrap to the opposite edge. Together they cover each pixel once,
// which lets a pixel's weight be overwritten by its colour.
template <bool TwoBits> void colourPixels(const SGeometry& g, uint32_t* plane)
{
    constexpr uint32_t W = TwoBits ? 8 : 4, H = 4;
    const uint32_t wMask = g.width - 1, hMask = g.height - 1;
    for (uint32_t cy = 0; cy < g.blocksY; ++cy) {
        const Lanes* top = g.colours + 2 * size_t(cy) * g.blocksX;
        const Lanes* bottom = g.colours + 2 * size_t((cy + 1) % g.blocksY) * g.blocksX;
        for (uint32_t cx = 0; cx < g.blocksX; ++cx) {
            const uint32_t cx1 = (cx + 1) % g.blocksX;
            const Lanes a[4] = {top[2 * cx], top[2 * cx1], bottom[2 * cx], bottom[2 * cx1]};
            const Lanes b[4] = {top[2 * cx + 1], top[2 * cx1 + 1], bottom[2 * cx + 1],
                                bottom[2 * cx1 + 1]};
            for (uint32_t y = 0; y < H; ++y) {
                // The vertical weights add up to 4 and the horizontal ones to W, so the sums are
                // scaled by 16 or 32, as toBytes expects.
                const Lanes aLeft = (H - y) * a[0] + y * a[2], aRight = (H - y) * a[1] + y * a[3];
                const Lanes bLeft = (H - y) * b[0] + y * b[2], bRight = (H - y) * b[1] + y * b[3];
                // Sums step across the cell; lanes stay exact modulo 2^64 and end in range.
                Lanes aSum = W * aLeft, bSum = W * bLeft;
                const Lanes aStep = aRight - aLeft, bStep = bRight - bLeft;
                uint32_t* row = plane + size_t((cy * H + H / 2 + y) & hMask) * g.width;
                const uint32_t x0 = cx * W + W / 2;
                for (uint32_t x = 0; x < W; ++x, aSum += aStep, bSum += bStep) {
                    const Lanes colourA8 = toBytes<TwoBits>(aSum);
                    const Lanes colourB8 = toBytes<TwoBits>(bSum);
                    uint32_t& pixel = row[(x0 + x) & wMask];
                    const uint32_t m = pixel & 15;
                    // The weights add up to 8, so a lane reaches at most 255 * 8 = 2040 before the
                    // shift brings it back to a byte.
                    const Lanes mixed = shiftLanes<3>((8 - m) * colourA8 + m * colourB8);
                    uint32_t rgbaWord = packBytes(mixed);
                    if (pixel & kPunchThrough)
                        rgbaWord &= 0x00FFFFFF;
                    pixel = rgbaWord;
                }
            }
        }
    }
}

}  // namespace

// Size of the compressed data, counting the padding to the minimum size: a 4 x 4 image at 4 bpp is
// stored as 8 x 8 and takes 32 bytes.
uint64_t pvrtcImageBytes(bool twoBits, uint32_t width, uint32_t height)
{
    const uint64_t w = width < (twoBits ? 16u : 8u) ? (twoBits ? 16u : 8u) : width;
    const uint64_t h = height < 8u ? 8u : height;
    return w * h * (twoBits ? 2 : 4) / 8;
}

}  // namespace texdecode
}  // namespace pellam

using namespace pellam::texdecode;

// Returns the number of compressed bytes the image occupies, or 0 when the scratch memory cannot
// be had, in which case the image is not written. Width and height must be powers of two: only the
// minimum size is enforced here, and the later passes wrap by masking.
extern "C" uint32_t PVRTDecompressPVRTC(const void* data, int do2bitMode, uint32_t width,
                                        uint32_t height, uint8_t* image)
{
    SGeometry g;
    g.twoBits = do2bitMode != 0;
    g.width = width < (g.twoBits ? 16u : 8u) ? (g.twoBits ? 16u : 8u) : width;
    g.height = height < 8u ? 8u : height;
    g.blockW = g.twoBits ? 8 : 4;
    g.blocksX = g.width / g.blockW;
    g.blocksY = g.height / 4;

    // One scratch block: the colours and twiddle tables, and the image when it is padded (then
    // decoded aside and cut); otherwise the output is the working plane.
    const bool padded = g.width != width || g.height != height;
    const size_t blocks = size_t(g.blocksX) * g.blocksY;
    const size_t scratchBytes = blocks * 2 * sizeof(Lanes) + (g.blocksX + g.blocksY) * 4 +
                                (padded ? size_t(g.width) * g.height * 4 : 0);
    uint8_t* scratch = static_cast<uint8_t*>(std::malloc(scratchBytes));
    if (!scratch)
        return 0;
    // The 8-byte lanes come first, at the start of the allocation, where malloc's alignment suits
    // them; the 4-byte tables and plane follow.
    g.colours = reinterpret_cast<Lanes*>(scratch);
    g.twiddleX = reinterpret_cast<uint32_t*>(scratch + blocks * 2 * sizeof(Lanes));
    g.twiddleY = g.twiddleX + g.blocksX;
    uint32_t* plane = padded ? g.twiddleY + g.blocksY : reinterpret_cast<uint32_t*>(image);
    // Must run before storeModulation, which finds its blocks through these tables.
    fillTwiddleTables(g);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    storeModulation(g, bytes, plane);
    if (g.twoBits) {
        averageModulation(g, plane);
        colourPixels<true>(g, plane);
    } else {
        colourPixels<false>(g, plane);
    }
    // Only the top-left part is wanted: a 4 x 4 image takes the first four pixels of the first
    // four rows of its 8 x 8 plane.
    if (padded) {
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(image + size_t(y) * width * 4, plane + size_t(y) * g.width, width * 4);
    }
    std::free(scratch);
    return static_cast<uint32_t>(pvrtcImageBytes(g.twoBits, width, height));
}
