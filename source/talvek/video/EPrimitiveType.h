// What a primitive stream draws. Stored in 16 bits; the name table is its text form in
// attributes.
#pragma once

namespace talvek {
namespace video {

enum E_PRIMITIVE_TYPE : unsigned short {
    EPT_POINTS = 0,
    EPT_LINE_STRIP,
    EPT_LINE_LOOP,
    EPT_LINES,
    EPT_TRIANGLE_STRIP,
    EPT_TRIANGLE_FAN,
    EPT_TRIANGLES,
    EPT_QUAD_STRIP,
    EPT_QUADS,
    EPT_COUNT
};

// "Points", "Line Strip", "Line Loop", "Lines", "Triangle Strip", "Triangle Fan", "Triangles",
// "Quad Strip", "Quads", closed by a null entry.
const char* const* getStringsInternal(E_PRIMITIVE_TYPE*);

// The primitives that `indexCount` indices (or vertices) of the type make, never below 0; 0 for
// an unknown type.
unsigned getPrimitiveCount(unsigned primitiveType, unsigned indexCount);

}  // namespace video
}  // namespace talvek
