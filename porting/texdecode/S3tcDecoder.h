// The S3TC (DXT1, DXT3, DXT5) decoders of the porting layer: compressed blocks to RGBA words (see
// BlockImage.h). They trust the data: the caller has checked that it holds every block of the
// image (compressedImageBytes in TextureSizes.h). Pure functions, callable from any thread.
//
// A colour block is two RGB 565 endpoints (red in the top bits) and 2-bit indices, row y in byte
// 4 + y, pixel x in bits 2x and 2x + 1. Endpoints widen as v * 255 / 31 (or / 63), rounded. DXT1
// takes the four-colour palette when endpoint 0 > endpoint 1 as numbers, else three colours and
// opaque black; DXT3 and DXT5 always take four colours after their 8 alpha bytes.
#pragma once

#include <cstdint>

#include "porting/PellamExport.h"

extern "C" {

// The block whose top-left pixel is (x, y) of a width x height image, clipped to it.
PELLAM_EXPORT void DecompressBlockDXT1(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                       const uint8_t* block, uint32_t* image);
PELLAM_EXPORT void DecompressBlockDXT3(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                       const uint8_t* block, uint32_t* image);
PELLAM_EXPORT void DecompressBlockDXT5(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                       const uint8_t* block, uint32_t* image);

// A whole image: (width + 3) / 4 blocks per block row, (height + 3) / 4 block rows.
PELLAM_EXPORT void BlockDecompressImageDXT1(uint32_t width, uint32_t height, const uint8_t* data,
                                            uint32_t* image);
PELLAM_EXPORT void BlockDecompressImageDXT3(uint32_t width, uint32_t height, const uint8_t* data,
                                            uint32_t* image);
PELLAM_EXPORT void BlockDecompressImageDXT5(uint32_t width, uint32_t height, const uint8_t* data,
                                            uint32_t* image);
}
