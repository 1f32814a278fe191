/*
 * Names the primitive types and derives primitive counts from index counts, dropping leftover
 * indices that complete no primitive.
 */
#include "talvek/video/EPrimitiveType.h"

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

const char* const PrimitiveTypeNames[] = {
    "Points",       "Line Strip", "Line Loop",  "Lines", "Triangle Strip",
    "Triangle Fan", "Triangles",  "Quad Strip", "Quads", nullptr};

// n - k, or 0 when n is below k.
unsigned minus(unsigned n, unsigned k)
{
    // Comparing first keeps the unsigned subtraction from wrapping: minus(1, 2) is 0, not a huge
    // count.
    return n > k ? n - k : 0;
}

}  // namespace

TALVEK_NAME_TABLE(E_PRIMITIVE_TYPE, EPT_COUNT, PrimitiveTypeNames)

unsigned getPrimitiveCount(unsigned primitiveType, unsigned n)
{
    switch (primitiveType) {
    case EPT_POINTS:
    // The segment from the last vertex back to the first makes lines equal vertices.
    case EPT_LINE_LOOP:
        return n;
    case EPT_LINE_STRIP:
        return minus(n, 1);
    case EPT_LINES:
        return n / 2;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        return minus(n, 2);
    case EPT_TRIANGLES:
        return n / 3;
    // Two vertices open the strip and each further pair closes a quad: 7 give 5 / 2 = 2.
    case EPT_QUAD_STRIP:
        return minus(n, 2) / 2;
    case EPT_QUADS:
        return n / 4;
    default:
        return 0;
    }
}

}  // namespace video
}  // namespace talvek
