/*
 * Holds the texts for the render-state enumerations and binds each table to its enumeration and
 * count constant. Position gives the value, so a new enumerator needs its name at the matching
 * index, before the closing null. Pass blocks are serialized through these texts, so an altered
 * spelling no longer matches data already written.
 */
#include "talvek/video/detail/ERenderStatesStrings.h"

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

// Each "1 - " factor directly follows its plain one: "Destination Color" is index 6 and its
// complement index 7.
const char* const BlendFactorNames[] = {"Zero",
                                        "One",
                                        "Source Color",
                                        "1 - Source Color",
                                        "Source Alpha",
                                        "1 - Source Alpha",
                                        "Destination Color",
                                        "1 - Destination Color",
                                        "Destination Alpha",
                                        "1 - Destination Alpha",
                                        "Constant Color",
                                        "1 - Constant Color",
                                        "Constant Alpha",
                                        "1 - Constant Alpha",
                                        "Source Alpha Saturate",
                                        "Separate",
                                        nullptr};

// "Subtract" is spelled differently from the texture combine table's "Substract"; the two texts
// are not interchangeable.
const char* const BlendEquationNames[] = {"Add",      "Subtract", "Reverse Subtract", "Min", "Max",
                                          "Separate", nullptr};

// "Back" comes first, so index 0 is the back face and index 1 the front.
const char* const FaceSideNames[] = {"Back", "Front", "Front and Back", nullptr};

const char* const FaceWindingNames[] = {"Counterclockwise", "Clockwise", nullptr};

const char* const CompareFuncNames[] = {
    "Never",  "Less",     "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal",
    "Always", "Separate", nullptr};

const char* const PolygonModeNames[] = {"Fill", "Line", "Point", nullptr};

// The wrapping variants directly follow the plain ones: "Increment" is index 3, "Increment Wrap"
// index 4.
const char* const StencilOpNames[] = {"Keep",           "Zero",           "Replace",
                                      "Increment",      "Increment Wrap", "Decrement",
                                      "Decrement Wrap", "Separate",       nullptr};

}  // namespace

TALVEK_NAME_TABLE(E_BLEND_FACTOR, EBF_COUNT, BlendFactorNames)
TALVEK_NAME_TABLE(E_BLEND_EQUATION, EBE_COUNT, BlendEquationNames)
TALVEK_NAME_TABLE(E_FACE_SIDE, EFS_COUNT, FaceSideNames)
TALVEK_NAME_TABLE(E_FACE_WINDING, EFW_COUNT, FaceWindingNames)
TALVEK_NAME_TABLE(E_COMPARE_FUNC, ECFN_COUNT, CompareFuncNames)
TALVEK_NAME_TABLE(E_POLYGON_MODE, EPM_COUNT, PolygonModeNames)
TALVEK_NAME_TABLE(E_STENCIL_OP, ESO_COUNT, StencilOpNames)

}  // namespace video
}  // namespace talvek
