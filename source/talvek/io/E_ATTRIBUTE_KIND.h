// The kind codes of attributes, as IAttribute::getType reports them. Their type strings (what
// getTypeString gives and what names an attribute's element in attribute XML) are listed beside.
#pragma once

namespace talvek {
namespace io {

enum E_ATTRIBUTE_KIND {
    EAK_INT = 0,            // "int"
    EAK_FLOAT = 1,          // "float"
    EAK_STRING = 2,         // "string"
    EAK_BOOL = 3,           // "bool"
    EAK_ENUM = 4,           // "enum"
    EAK_COLOR = 5,          // "color"
    EAK_COLORF = 6,         // "colorf"
    EAK_VECTOR2D = 7,       // "vector2d"
    EAK_VECTOR3D = 8,       // "vector3d"
    EAK_VECTOR4D = 9,       // "vector4d"
    EAK_VECTOR2DI = 10,     // "vector2di"
    EAK_VECTOR3DI = 11,     // "vector3di"
    EAK_VECTOR4DI = 12,     // "vector4di"
    EAK_POSITION = 13,      // "position"
    EAK_RECT = 14,          // "rect"
    EAK_MATRIX = 15,        // "matrix"
    EAK_QUATERNION = 16,    // "quaternion"
    EAK_BOX3D = 17,         // "box3d"
    EAK_PLANE = 18,         // "plane"
    EAK_TRIANGLE = 19,      // "triangle"
    EAK_LINE2D = 20,        // "line2d"
    EAK_LINE3D = 21,        // "line3d"
    EAK_STRINGWARRAY = 22,  // "stringwarray"
    EAK_FLOATLIST = 23,     // "floatlist": a number list's own answer, never seen in a set
    EAK_INTLIST = 24,       // "intlist": likewise
    EAK_BINARY = 25,        // "binary"
    EAK_TEXTURE = 26,       // "texture"
    EAK_LIGHT = 27,         // "light"
    EAK_USERPOINTER = 28,   // "userPointer"
    // 29 is unused.
    EAK_UNKNOWN = 30  // "unknown": what a set reports for a name or index it lacks
};

}  // namespace io
}  // namespace talvek
