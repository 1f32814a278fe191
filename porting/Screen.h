// The logical screen the game library sees and the real surface the porting layer records. The
// game is started and resized at 800 x 480; the real size comes from the host's resize calls and
// drives the viewport, the scissor box and the scaling of touches.
//
// my_width and my_height are written by the resize hook on the renderer thread and read by touch
// scaling on the host's input thread, hence atomics (same size and layout as the int32 the
// exports promise).
#pragma once

#include <atomic>
#include <cstdint>

#include "porting/PellamExport.h"

extern "C" {
PELLAM_EXPORT extern double orig_width;
PELLAM_EXPORT extern double orig_height;
PELLAM_EXPORT extern std::atomic<int32_t> my_width;
PELLAM_EXPORT extern std::atomic<int32_t> my_height;
// When set, 8-bit RGBA and RGB uploads go to GL as 16-bit pixels (nothing sets it).
PELLAM_EXPORT extern unsigned char is16BitRendering;
}

namespace pellam {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "exported as a plain int32");

// Records the real surface size (the resize hook).
void recordSurfaceSize(int32_t width, int32_t height);

// A touch in real pixels as logical ones: x * 800 / width and y * 480 / height in double
// precision, truncated towards zero. Before the first resize (a zero size) it passes unchanged.
void scaleTouch(int32_t x, int32_t y, int32_t* logicalX, int32_t* logicalY);

}  // namespace pellam
