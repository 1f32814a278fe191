/*
 * Holds the logical and real screen sizes and turns touches from real into logical pixels.
 * recordSurfaceSize() stores the size that scaleTouch() and the GL replacements read.
 */
#include "porting/Screen.h"

#include <climits>

extern "C" {
double orig_width = 800.0;
double orig_height = 480.0;
std::atomic<int32_t> my_width{0};
std::atomic<int32_t> my_height{0};
unsigned char is16BitRendering = 0;
}

namespace pellam {
namespace {

int32_t scaled(double logical, int32_t real, int32_t value)
{
    if (real == 0)
        return value;
    // With a real width of 1600, x = 400 gives 800 / 1600 * 400 = 200.
    const double result = (logical / real) * value;
    // A wild coordinate must not make the conversion undefined.
    if (result >= double(INT32_MAX))
        return INT32_MAX;
    if (result <= double(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(result);
}

}  // namespace

void recordSurfaceSize(int32_t width, int32_t height)
{
    my_width.store(width);
    my_height.store(height);
}

void scaleTouch(int32_t x, int32_t y, int32_t* logicalX, int32_t* logicalY)
{
    // Each size is loaded once, so the zero test and the division use the same value.
    const int32_t width = my_width.load();
    const int32_t height = my_height.load();
    if (width == 0 || height == 0) {
        *logicalX = x;
        *logicalY = y;
        return;
    }
    *logicalX = scaled(orig_width, width, x);
    *logicalY = scaled(orig_height, height, y);
}

}  // namespace pellam
