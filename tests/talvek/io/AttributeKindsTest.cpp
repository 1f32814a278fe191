// The attribute kinds: one table of (kind, value) to every getter and both text forms, then the
// setters and text parses of each kind, against the rules the kinds are built to.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "AttributeTestSupport.h"
#include "talvek/io/CEnumAttribute.h"
#include "talvek/io/CNumbersAttribute.h"
#include "talvek/io/CReferenceAttributes.h"
#include "talvek/io/CScalarAttributes.h"
#include "talvek/io/CStringAttribute.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace talvek;
using namespace talvek::io;
using attrtest::profile;

namespace {

// What the kinds without numbers answer for the colour, geometry and object getters.
const std::string kBaseDefaults =
    " | c=ffffffff cf=1,1,1,1 | v2=0,0 v3=0,0,0 v4=0,0,0,0 v2i=0,0 v3i=0,0,0 v4i=0,0,0,0"
    " | pos=0,0 rect=0,0,0,0 dim=0,0 | q=0,0,0,1 | m=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 I"
    " | box=-1,-1,-1,1,1,1 plane=0,1,0,-0 tri=0,0,0,0,0,0,0,0,0"
    " | l2=0,0,1,1 l2i=0,0,1,1 l3=0,0,0,1,1,1 l3i=0,0,0,1,1,1";
// The ending of a profile for a kind that holds no enum literal, user pointer, texture, light or
// string array. It is a separate piece because number kinds write out their own middle part yet
// share this ending, while the enum and object kinds use kBaseDefaults and spell out an ending of
// their own.
const std::string kNoObjects = " | e=null u=null t=0 l=0 a=0";

using testsupport::CTestTexture;

// One row of the table: how to build an attribute and what it must then answer. Two tests walk the
// rows, one comparing answers and one counting leaked blocks.
struct KindCase {
    const char* label;
    // A factory rather than a finished attribute, so copying a row copies no object and each call
    // yields a fresh attribute that the caller must release.
    std::function<IAttribute*()> make;
    E_ATTRIBUTE_KIND type;
    const char* typeString;
    // The whole text that attrtest::profile gives for the attribute, held as one string so that a
    // change in any getter shows up as a difference in this row.
    std::string expected;
};

// The null entry ends the list. An enum's number is its index here: "B" matches "b" regardless of
// case and gives 1, while "c" is not listed and gives -1.
const char* const kLetters[] = {"a", "b", nullptr};

// Builds the table anew on each call. Rows for kinds without numbers take kBaseDefaults; number
// lists answer the geometry getters from their elements in order, with 0 for most missing ones.
std::vector<KindCase> kindCases()
{
    using core::vector2d;
    using core::vector3d;
    using core::vector4d;
    // Some rules behind the expected numbers: a rect lacking its second corner repeats the first,
    // so 7.8, 9.1 gives 7,9,7,9. Colour bytes print as alpha, blue, green, red. A float element is
    // scaled by 255 and keeps its low byte: 7.8 becomes 1989, which is 0x7C5, so red is c5.
    // Negative elements give 0. Int elements are used as bytes without scaling. The 3D and 4D
    // float vectors become a matrix's translation, whereas a rect or a box fills it from the first
    // element.
    return {
        {"int", [] { return new CIntAttribute("n", 7); }, EAK_INT, "int",
         "i=7 f=7 b=1 | s=7 w=7" + kBaseDefaults + kNoObjects},
        {"float", [] { return new CFloatAttribute("n", 1234567.0f); }, EAK_FLOAT, "float",
         "i=1234567 f=1.23457e+06 b=1 | s=1.23457e+06 w=1.23457e+06" + kBaseDefaults + kNoObjects},
        {"bool", [] { return new CBoolAttribute("n", true); }, EAK_BOOL, "bool",
         "i=1 f=1 b=1 | s=true w=true" + kBaseDefaults + kNoObjects},
        {"8-bit string", [] { return new CStringAttribute("n", "12.5"); }, EAK_STRING, "string",
         "i=12 f=12.5 b=0 | s=12.5 w=12.5" + kBaseDefaults + kNoObjects},
        {"16-bit string", [] { return new CStringAttribute("n", u"TRUE"); }, EAK_STRING, "string",
         "i=0 f=0 b=1 | s=TRUE w=TRUE" + kBaseDefaults + kNoObjects},
        {"binary",
         [] {
             // The first byte is below 0x10, so the text "0aff" also shows that the leading zero
             // digit is kept.
             const unsigned char bytes[] = {0x0A, 0xFF};
             // The array ends with this lambda, before the profile is read, so the expected text
             // depends on the attribute holding its own bytes.
             return new CBinaryAttribute("n", bytes, 2);
         },
         EAK_BINARY, "binary", "i=0 f=0 b=0 | s=0aff w=0aff" + kBaseDefaults + kNoObjects},
        {"enum by name, other case", [] { return new CEnumAttribute("n", "B", kLetters); },
         EAK_ENUM, "enum", "i=1 f=1 b=1 | s=B w=B" + kBaseDefaults + " | e=B u=null t=0 l=0 a=0"},
        {"enum not listed", [] { return new CEnumAttribute("n", "c", kLetters); }, EAK_ENUM, "enum",
         "i=-1 f=-1 b=1 | s=c w=c" + kBaseDefaults + " | e=c u=null t=0 l=0 a=0"},
        {"string array",
         [] {
             // Two entries show up only as a=2; the array has no text, number or bool of its own.
             return new CStringWArrayAttribute("n", StringWArray{u"x", u"y"});
         },
         EAK_STRINGWARRAY, "stringwarray",
         "i=0 f=0 b=0 | s= w=" + kBaseDefaults + " | e=null u=null t=0 l=0 a=2"},
        {"texture, none", [] { return new CTextureAttribute("n", nullptr, nullptr); }, EAK_TEXTURE,
         "texture", "i=0 f=0 b=0 | s= w=" + kBaseDefaults + kNoObjects},
        {"texture, set", [] { return new CTextureAttribute("n", new CTestTexture, nullptr); },
         EAK_TEXTURE, "texture",
         "i=0 f=0 b=1 | s= w=" + kBaseDefaults + " | e=null u=null t=1 l=0 a=0"},
        {"light, none", [] { return new CLightAttribute("n", nullptr); }, EAK_LIGHT, "light",
         "i=0 f=0 b=0 | s=light w=" + kBaseDefaults + kNoObjects},
        {"light, set", [] { return new CLightAttribute("n", new video::CLight); }, EAK_LIGHT,
         "light", "i=0 f=0 b=1 | s=light w=light" + kBaseDefaults + " | e=null u=null t=0 l=1 a=0"},
        {"user pointer",
         [] { return new CUserPointerAttribute("n", reinterpret_cast<void*>(0x1234)); },
         EAK_USERPOINTER, "userPointer",
         "i=4660 f=0 b=1 | s= w=" + kBaseDefaults + " | e=null u=set t=0 l=0 a=0"},
        {"color, opaque red",
         [] { return new CColorAttribute("n", video::SColorf(video::SColor(255, 0, 0, 255))); },
         EAK_COLOR, "color",
         "i=-65536 f=4.2949e+09 b=1 | s=1, 0, 0, 1 w=ffff0000 | c=ff0000ff cf=1,0,0,1"
         " | v2=1,0 v3=1,0,0 v4=1,0,0,1 v2i=1,0 v3i=1,0,0 v4i=1,0,0,1"
         " | pos=1,0 rect=1,0,0,1 dim=1,0 | q=1,0,0,1 | m=1,0,0,1,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=1,0,0,1,0,0 plane=1,0,0,1 tri=1,0,0,1,0,0,0,0,0"
         " | l2=1,0,0,1 l2i=1,0,0,1 l3=1,0,0,1,0,0 l3i=1,0,0,1,0,0" +
             kNoObjects},
        {"colorf", [] { return new CColorfAttribute("n", video::SColorf(0.5f, 0.25f, 1, 0)); },
         EAK_COLORF, "colorf",
         "i=8339455 f=8.33946e+06 b=1 | s=0.5, 0.25, 1, 0 w=0.5, 0.25, 1, 0"
         " | c=00ff3f7f cf=0.5,0.25,1,0"
         " | v2=0.5,0.25 v3=0.5,0.25,1 v4=0.5,0.25,1,0 v2i=0,0 v3i=0,0,1 v4i=0,0,1,0"
         " | pos=0,0 rect=0,0,1,0 dim=0,0 | q=0.5,0.25,1,0"
         " | m=0.5,0.25,1,0,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=0.5,0.25,1,0,0,0 plane=0.5,0.25,1,0 tri=0.5,0.25,1,0,0,0,0,0,0"
         " | l2=0.5,0.25,1,0 l2i=0,0,1,0 l3=0.5,0.25,1,0,0,0 l3i=0,0,1,0,0,0" +
             kNoObjects},
        {"vector2d", [] { return new CVector2DAttribute("n", vector2d<float>(7.8f, 9.1f)); },
         EAK_VECTOR2D, "vector2d",
         "i=7 f=7.8 b=1 | s=7.8, 9.1 w=7.8, 9.1 | c=000010c5 cf=7.8,9.1,0,0"
         " | v2=7.8,9.1 v3=7.8,9.1,0 v4=7.8,9.1,0,0 v2i=7,9 v3i=7,9,0 v4i=7,9,0,0"
         " | pos=7,9 rect=7,9,7,9 dim=7,9 | q=7.8,9.1,0,0"
         " | m=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 I"
         " | box=7.8,9.1,0,0,0,0 plane=7.8,9.1,0,0 tri=7.8,9.1,0,0,0,0,0,0,0"
         " | l2=7.8,9.1,0,0 l2i=7,9,0,0 l3=7.8,9.1,0,0,0,0 l3i=7,9,0,0,0,0" +
             kNoObjects},
        {"vector3d",
         [] { return new CVector3DAttribute("n", vector3d<float>(1.5f, -2, 0.00001f)); },
         EAK_VECTOR3D, "vector3d",
         "i=1 f=1.5 b=1 | s=1.5, -2, 1e-05 w=1.5, -2, 1e-05 | c=0000007e cf=1.5,-2,1e-05,0"
         " | v2=1.5,-2 v3=1.5,-2,1e-05 v4=1.5,-2,1e-05,0 v2i=1,-2 v3i=1,-2,0 v4i=1,-2,0,0"
         " | pos=1,-2 rect=1,-2,0,-2 dim=1,-2 | q=1.5,-2,1e-05,0"
         " | m=1,0,0,0,0,1,0,0,0,0,1,0,1.5,-2,1e-05,1"
         " | box=1.5,-2,1e-05,0,0,0 plane=1.5,-2,1e-05,0 tri=1.5,-2,1e-05,0,0,0,0,0,0"
         " | l2=1.5,-2,1e-05,0 l2i=1,-2,0,0 l3=1.5,-2,1e-05,0,0,0 l3i=1,-2,0,0,0,0" +
             kNoObjects},
        {"vector4d", [] { return new CVector4DAttribute("n", vector4d<float>(1, 2, 3, 4)); },
         EAK_VECTOR4D, "vector4d",
         "i=1 f=1 b=1 | s=1, 2, 3, 4 w=1, 2, 3, 4 | c=fcfdfeff cf=1,2,3,4"
         " | v2=1,2 v3=1,2,3 v4=1,2,3,4 v2i=1,2 v3i=1,2,3 v4i=1,2,3,4"
         " | pos=1,2 rect=1,2,3,4 dim=1,2 | q=1,2,3,4 | m=1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1"
         " | box=1,2,3,4,0,0 plane=1,2,3,4 tri=1,2,3,4,0,0,0,0,0"
         " | l2=1,2,3,4 l2i=1,2,3,4 l3=1,2,3,4,0,0 l3i=1,2,3,4,0,0" +
             kNoObjects},
        {"vector2di from text",
         [] {
             // Starts from zeros so that the values in the profile can only have come from the
             // text parse below.
             IAttribute* a = new CVector2DIAttribute("n", vector2d<int>());
             // An int list reads the fractions and cuts them toward zero, so 3.9 gives 3 and -3.9
             // gives -3, not -4.
             a->setString("3.9, -3.9");
             return a;
         },
         EAK_VECTOR2DI, "vector2di",
         "i=3 f=3 b=1 | s=3, -3 w=3, -3 | c=00000003 cf=0.0117647,-0.0117647,0,0"
         " | v2=3,-3 v3=3,-3,0 v4=3,-3,0,0 v2i=3,-3 v3i=3,-3,0 v4i=3,-3,0,0"
         " | pos=3,-3 rect=3,-3,3,-3 dim=3,-3 | q=3,-3,0,0"
         " | m=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 I"
         " | box=3,-3,0,0,0,0 plane=3,-3,0,0 tri=3,-3,0,0,0,0,0,0,0"
         " | l2=3,-3,0,0 l2i=3,-3,0,0 l3=3,-3,0,0,0,0 l3i=3,-3,0,0,0,0" +
             kNoObjects},
        {"vector3di", [] { return new CVector3DIAttribute("n", vector3d<int>(4, 5, 6)); },
         EAK_VECTOR3DI, "vector3di",
         "i=4 f=4 b=1 | s=4, 5, 6 w=4, 5, 6 | c=00060504 cf=0.0156863,0.0196078,0.0235294,0"
         " | v2=4,5 v3=4,5,6 v4=4,5,6,0 v2i=4,5 v3i=4,5,6 v4i=4,5,6,0"
         " | pos=4,5 rect=4,5,6,5 dim=4,5 | q=4,5,6,0 | m=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 I"
         " | box=4,5,6,0,0,0 plane=4,5,6,0 tri=4,5,6,0,0,0,0,0,0"
         " | l2=4,5,6,0 l2i=4,5,6,0 l3=4,5,6,0,0,0 l3i=4,5,6,0,0,0" +
             kNoObjects},
        {"vector4di", [] { return new CVector4DIAttribute("n", vector4d<int>(0, 0, 0, -7)); },
         EAK_VECTOR4DI, "vector4di",
         "i=0 f=0 b=1 | s=0, 0, 0, -7 w=0, 0, 0, -7 | c=00000000 cf=0,0,0,-0.027451"
         " | v2=0,0 v3=0,0,0 v4=0,0,0,-7 v2i=0,0 v3i=0,0,0 v4i=0,0,0,-7"
         " | pos=0,0 rect=0,0,0,-7 dim=0,0 | q=0,0,0,-7 | m=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 I"
         " | box=0,0,0,-7,0,0 plane=0,0,0,-7 tri=0,0,0,-7,0,0,0,0,0"
         " | l2=0,0,0,-7 l2i=0,0,0,-7 l3=0,0,0,-7,0,0 l3i=0,0,0,-7,0,0" +
             kNoObjects},
        {"position", [] { return new CPosition2DAttribute("n", core::position2d<int>(5, -6)); },
         EAK_POSITION, "position",
         "i=5 f=5 b=1 | s=5, -6 w=5, -6 | c=00000005 cf=0.0196078,-0.0235294,0,0"
         " | v2=5,-6 v3=5,-6,0 v4=5,-6,0,0 v2i=5,-6 v3i=5,-6,0 v4i=5,-6,0,0"
         " | pos=5,-6 rect=5,-6,5,-6 dim=5,-6 | q=5,-6,0,0"
         " | m=5,-6,0,0,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=5,-6,0,0,0,0 plane=5,-6,0,0 tri=5,-6,0,0,0,0,0,0,0"
         " | l2=5,-6,0,0 l2i=5,-6,0,0 l3=5,-6,0,0,0,0 l3i=5,-6,0,0,0,0" +
             kNoObjects},
        {"rect", [] { return new CRectAttribute("n", core::rect<int>(1, 2, 3, 4)); }, EAK_RECT,
         "rect",
         "i=1 f=1 b=1 | s=1, 2, 3, 4 w=1, 2, 3, 4 | c=04030201"
         " cf=0.00392157,0.00784314,0.0117647,0.0156863"
         " | v2=1,2 v3=1,2,3 v4=1,2,3,4 v2i=1,2 v3i=1,2,3 v4i=1,2,3,4"
         " | pos=1,2 rect=1,2,3,4 dim=1,2 | q=1,2,3,4 | m=1,2,3,4,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=1,2,3,4,0,0 plane=1,2,3,4 tri=1,2,3,4,0,0,0,0,0"
         " | l2=1,2,3,4 l2i=1,2,3,4 l3=1,2,3,4,0,0 l3i=1,2,3,4,0,0" +
             kNoObjects},
        {"matrix",
         [] {
             core::CMatrix4<float> m;
             // The translation lands in elements 12 to 14, which is why the text ends in 5, 6, 7,
             // 1 while the getters that read the first elements see the identity's 1, 0, 0, 0.
             m.setTranslation(core::vector3d<float>(5, 6, 7));
             return new CMatrixAttribute("n", m);
         },
         EAK_MATRIX, "matrix",
         "i=1 f=1 b=1 | s=1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1"
         " w=1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1 | c=000000ff cf=1,0,0,0"
         " | v2=1,0 v3=1,0,0 v4=1,0,0,0 v2i=1,0 v3i=1,0,0 v4i=1,0,0,0"
         " | pos=1,0 rect=1,0,0,0 dim=1,0 | q=0,0,0,1 | m=1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1"
         " | box=1,0,0,0,0,1 plane=1,0,0,0 tri=1,0,0,0,0,1,0,0,0"
         " | l2=1,0,0,0 l2i=1,0,0,0 l3=1,0,0,0,0,1 l3i=1,0,0,0,0,1" +
             kNoObjects},
        {"quaternion",
         [] { return new CQuaternionAttribute("n", core::quaternion(0, 0, 0.6f, 0.8f)); },
         EAK_QUATERNION, "quaternion",
         "i=0 f=0 b=1 | s=0, 0, 0.6, 0.8 w=0, 0, 0.6, 0.8 | c=cc990000 cf=0,0,0.6,0.8"
         " | v2=0,0 v3=0,0,0.6 v4=0,0,0.6,0.8 v2i=0,0 v3i=0,0,0 v4i=0,0,0,0"
         " | pos=0,0 rect=0,0,0,0 dim=0,0 | q=0,0,0.6,0.8"
         " | m=0.28,-0.96,0,0,0.96,0.28,0,0,0,0,1,0,0,0,0,1"
         " | box=0,0,0.6,0.8,0,0 plane=0,0,0.6,0.8 tri=0,0,0.6,0.8,0,0,0,0,0"
         " | l2=0,0,0.6,0.8 l2i=0,0,0,0 l3=0,0,0.6,0.8,0,0 l3i=0,0,0,0,0,0" +
             kNoObjects},
        {"box3d",
         [] { return new CBBoxAttribute("n", core::aabbox3d<float>(-1, -2, -3, 4, 5, 6)); },
         EAK_BOX3D, "box3d",
         "i=-1 f=-1 b=1 | s=-1, -2, -3, 4, 5, 6 w=-1, -2, -3, 4, 5, 6 | c=fc000000"
         " cf=-1,-2,-3,4"
         " | v2=-1,-2 v3=-1,-2,-3 v4=-1,-2,-3,4 v2i=-1,-2 v3i=-1,-2,-3 v4i=-1,-2,-3,4"
         " | pos=-1,-2 rect=-1,-2,-3,4 dim=-1,-2 | q=-1,-2,-3,4"
         " | m=-1,-2,-3,4,5,6,0,0,0,0,1,0,0,0,0,1"
         " | box=-1,-2,-3,4,5,6 plane=-1,-2,-3,4 tri=-1,-2,-3,4,5,6,0,0,0"
         " | l2=-1,-2,-3,4 l2i=-1,-2,-3,4 l3=-1,-2,-3,4,5,6 l3i=-1,-2,-3,4,5,6" +
             kNoObjects},
        {"plane",
         [] {
             core::plane3d<float> plane;
             plane.Normal.set(0, 0, 1);
             // D is set directly and follows the normal in the list, so it becomes the fourth
             // number. Cut to an int it is -2, as the v4i and rect entries show.
             plane.D = -2.5f;
             return new CPlaneAttribute("n", plane);
         },
         EAK_PLANE, "plane",
         "i=0 f=0 b=1 | s=0, 0, 1, -2.5 w=0, 0, 1, -2.5 | c=00ff0000 cf=0,0,1,-2.5"
         " | v2=0,0 v3=0,0,1 v4=0,0,1,-2.5 v2i=0,0 v3i=0,0,1 v4i=0,0,1,-2"
         " | pos=0,0 rect=0,0,1,-2 dim=0,0 | q=0,0,1,-2.5"
         " | m=0,0,1,-2.5,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=0,0,1,-2.5,0,0 plane=0,0,1,-2.5 tri=0,0,1,-2.5,0,0,0,0,0"
         " | l2=0,0,1,-2.5 l2i=0,0,1,-2 l3=0,0,1,-2.5,0,0 l3i=0,0,1,-2,0,0" +
             kNoObjects},
        {"triangle",
         [] {
             // Nine numbers, corner after corner, so the fourth is the X of the second corner. The
             // plane getter is the exception to reading elements in order: it answers 0,0,-1,-0,
             // the plane through the three corners, where the first four elements would give
             // 0,0,0,1.
             return new CTriangleAttribute("n", core::triangle3d<float>(vector3d<float>(0, 0, 0),
                                                                        vector3d<float>(1, 0, 0),
                                                                        vector3d<float>(0, 1, 0)));
         },
         EAK_TRIANGLE, "triangle",
         "i=0 f=0 b=1 | s=0, 0, 0, 1, 0, 0, 0, 1, 0 w=0, 0, 0, 1, 0, 0, 0, 1, 0"
         " | c=ff000000 cf=0,0,0,1 | v2=0,0 v3=0,0,0 v4=0,0,0,1 v2i=0,0 v3i=0,0,0 v4i=0,0,0,1"
         " | pos=0,0 rect=0,0,0,1 dim=0,0 | q=0,0,0,1 | m=0,0,0,1,0,0,0,1,0,0,1,0,0,0,0,1"
         " | box=0,0,0,1,0,0 plane=0,0,-1,-0 tri=0,0,0,1,0,0,0,1,0"
         " | l2=0,0,0,1 l2i=0,0,0,1 l3=0,0,0,1,0,0 l3i=0,0,0,1,0,0" +
             kNoObjects},
        {"line2d",
         [] {
             // The negative fraction separates the conversions: -0.5 stays -0.5 as a float,
             // becomes 0 as an int, still counts as true, and gives a red byte of 0. The last
             // number, 4.5, scales to 1147, whose low byte is 7b.
             return new CLine2dAttribute(
                 "n", core::line2d<float>(vector2d<float>(-0.5f, 2), vector2d<float>(3, 4.5f)));
         },
         EAK_LINE2D, "line2d",
         "i=0 f=-0.5 b=1 | s=-0.5, 2, 3, 4.5 w=-0.5, 2, 3, 4.5 | c=7bfdfe00"
         " cf=-0.5,2,3,4.5 | v2=-0.5,2 v3=-0.5,2,3 v4=-0.5,2,3,4.5 v2i=0,2 v3i=0,2,3"
         " v4i=0,2,3,4 | pos=0,2 rect=0,2,3,4 dim=0,2 | q=-0.5,2,3,4.5"
         " | m=-0.5,2,3,4.5,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=-0.5,2,3,4.5,0,0 plane=-0.5,2,3,4.5 tri=-0.5,2,3,4.5,0,0,0,0,0"
         " | l2=-0.5,2,3,4.5 l2i=0,2,3,4 l3=-0.5,2,3,4.5,0,0 l3i=0,2,3,4,0,0" +
             kNoObjects},
        {"line3d",
         [] {
             // Start point, then end point. Getters for four numbers therefore mix the two, taking
             // 1, 2, 3 from the start and 4 from the end.
             return new CLine3dAttribute(
                 "n", core::line3d<float>(vector3d<float>(1, 2, 3), vector3d<float>(4, 5, 6)));
         },
         EAK_LINE3D, "line3d",
         "i=1 f=1 b=1 | s=1, 2, 3, 4, 5, 6 w=1, 2, 3, 4, 5, 6 | c=fcfdfeff cf=1,2,3,4"
         " | v2=1,2 v3=1,2,3 v4=1,2,3,4 v2i=1,2 v3i=1,2,3 v4i=1,2,3,4"
         " | pos=1,2 rect=1,2,3,4 dim=1,2 | q=1,2,3,4 | m=1,2,3,4,5,6,0,0,0,0,1,0,0,0,0,1"
         " | box=1,2,3,4,5,6 plane=1,2,3,4 tri=1,2,3,4,5,6,0,0,0"
         " | l2=1,2,3,4 l2i=1,2,3,4 l3=1,2,3,4,5,6 l3i=1,2,3,4,5,6" +
             kNoObjects},
        {"float list", [] { return new CNumbersAttribute("n", vector2d<float>(0.5f, -1.5f)); },
         EAK_FLOATLIST, "floatlist",
         "i=0 f=0.5 b=1 | s=0.5, -1.5 w=0.5, -1.5 | c=0000007f cf=0.5,-1.5,0,0"
         " | v2=0.5,-1.5 v3=0.5,-1.5,0 v4=0.5,-1.5,0,0 v2i=0,-1 v3i=0,-1,0 v4i=0,-1,0,0"
         " | pos=0,-1 rect=0,-1,0,-1 dim=0,-1 | q=0.5,-1.5,0,0"
         " | m=0.5,-1.5,0,0,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=0.5,-1.5,0,0,0,0 plane=0.5,-1.5,0,0 tri=0.5,-1.5,0,0,0,0,0,0,0"
         " | l2=0.5,-1.5,0,0 l2i=0,-1,0,0 l3=0.5,-1.5,0,0,0,0 l3i=0,-1,0,0,0,0" +
             kNoObjects},
        {"int list", [] { return new CNumbersAttribute("n", vector3d<int>(1, 2, 3)); }, EAK_INTLIST,
         "intlist",
         "i=1 f=1 b=1 | s=1, 2, 3 w=1, 2, 3 | c=00030201 cf=0.00392157,0.00784314,0.0117647,0"
         " | v2=1,2 v3=1,2,3 v4=1,2,3,0 v2i=1,2 v3i=1,2,3 v4i=1,2,3,0"
         " | pos=1,2 rect=1,2,3,2 dim=1,2 | q=1,2,3,0 | m=1,2,3,0,0,1,0,0,0,0,1,0,0,0,0,1"
         " | box=1,2,3,0,0,0 plane=1,2,3,0 tri=1,2,3,0,0,0,0,0,0"
         " | l2=1,2,3,0 l2i=1,2,3,0 l3=1,2,3,0,0,0 l3i=1,2,3,0,0,0" +
             kNoObjects},
    };
}

// Brings the type name into the same narrow form as the table's literals, so a mismatch prints as
// readable text.
std::string typeString(const IAttribute& a)
{
    return attrtest::narrow(a.getTypeString());
}

// Adds nothing to its base; it gives the tests below one suite name and the set-up of
// attrtest::EnvironmentLocale.
class AttributeKinds : public attrtest::EnvironmentLocale {};

}  // namespace

// Runs each row through the type, the name and the full profile, then releases the attribute. The
// checks are EXPECT ones, so a mismatch in one kind neither hides the kinds after it nor skips the
// drop.
TEST_F(AttributeKinds, EveryGetterAndBothTextFormsPerKind)
{
    // The temporary table lives until the loop ends, so the reference to each row stays valid.
    for (const KindCase& c : kindCases()) {
        // All rows share the checks below, so the label is what tells which kind failed.
        SCOPED_TRACE(c.label);
        IAttribute* a = c.make();
        EXPECT_EQ(a->getType(), c.type);
        EXPECT_EQ(typeString(*a), c.typeString);
        // Each factory passes "n" as the name, which lets one literal serve for the whole table.
        EXPECT_STREQ(a->getName(), "n");
        EXPECT_EQ(profile(*a), c.expected);
        // drop returns true when it gave up the last reference, so this both frees the attribute
        // and shows that reading it left no extra reference behind.
        EXPECT_TRUE(a->drop());
    }
}

// Setting through the base's wide setString narrows and goes to the kind's 8-bit parse; bytes
// above 0x7F widen by sign extension and narrow back to themselves.
TEST_F(AttributeKinds, WideTextNarrowsAndNarrowTextWidensBySignExtension)
{
    CIntAttribute number("n", 0);
    number.setString(u"42");
    EXPECT_EQ(number.getInt(), 42);

    // As a signed char the byte 0xE9 is -23, which widens to 0xFFE9 rather than to 0x00E9.
    CStringAttribute narrow("n", "\xE9");
    EXPECT_EQ(narrow.getStringW(), core::stringw(1, char16_t(0xFFE9)));
    // The way back: the low byte of 0xFFE9 is 0xE9, so the round trip loses nothing.
    CStringAttribute wide("n", u"\xFFE9");
    EXPECT_EQ(wide.getString(), core::stringc("\xE9"));
    narrow.setString(u"\x01E9");  // narrowing keeps the low byte
    EXPECT_EQ(narrow.getString(), core::stringc("\xE9"));
}

TEST_F(AttributeKinds, ScalarTextParses)
{
    // Starts as true, so the false expected after "TRUE" must have been written by the parse and
    // is no leftover.
    CBoolAttribute flag("n", true);
    flag.setString("TRUE");
    // A bool attribute takes only the exact lower-case "true"; a string attribute, checked at the
    // end of this block, ignores case when read as a bool.
    EXPECT_FALSE(flag.getBool());
    flag.setString("true");
    EXPECT_TRUE(flag.getBool());
    // The cast picks the 8-bit overload, since a bare nullptr would fit the wide one as well. No
    // text reads as false.
    flag.setString(static_cast<const char*>(nullptr));
    EXPECT_FALSE(flag.getBool());
    CStringAttribute text("n", "TRUE");
    EXPECT_TRUE(text.getBool());

    struct FloatText {
        const char* text;
        float value;
    };
    // A leading blank stops the float parse, so " 2.5" gives 0. An exponent is read only after a
    // fraction: "2.5e2" gives 250, but "2e2" stops at the 'e' and gives 2.
    for (const FloatText& c :
         {FloatText{" 2.5", 0.0f}, FloatText{"2.5e2", 250.0f}, FloatText{"2e2", 2.0f},
          FloatText{"-0.25", -0.25f}, FloatText{"", 0.0f}, FloatText{"abc", 0.0f}}) {
        // Starts at 9 so that an expected 0 shows the parse stored a zero and did not just leave
        // the old value.
        CFloatAttribute number("n", 9.0f);
        number.setString(c.text);
        EXPECT_FLOAT_EQ(number.getFloat(), c.value) << "'" << c.text << "'";
    }

    CIntAttribute number("n", 5);
    // Unlike the float parse, the int parse skips a leading blank and accepts '+'. It stops at the
    // first character that is no digit, and a number too large in either direction ends at the
    // limit of int. The lowest int is written as a subtraction because 2147483648 does not fit an
    // int literal.
    for (const auto& c :
         {std::make_pair(" -17x", -17), std::make_pair("+8", 8),
          std::make_pair("99999999999", 2147483647),
          std::make_pair("-99999999999", -2147483647 - 1), std::make_pair("x1", 0)}) {
        number.setString(c.first);
        EXPECT_EQ(number.getInt(), c.second) << c.first;
    }
}

TEST_F(AttributeKinds, ScalarConversionsTruncateTowardZeroAndSaturate)
{
    CIntAttribute number("n", 0);
    number.setFloat(-3.9f);
    EXPECT_EQ(number.getInt(), -3);
    // A plain cast of an out-of-range float to int is undefined in C++, so the conversion has to
    // test the range first; here it ends at the largest int.
    number.setFloat(1e20f);
    EXPECT_EQ(number.getInt(), 2147483647);
    // NaN compares false with both limits, so it needs a case of its own and gives 0.
    number.setFloat(std::nanf(""));
    EXPECT_EQ(number.getInt(), 0);
    number.setBool(true);  // an int defines no bool setter
    EXPECT_EQ(number.getInt(), 0);

    CFloatAttribute real("n", -3.9f);
    EXPECT_EQ(real.getInt(), -3);
    real.setInt(7);
    EXPECT_FLOAT_EQ(real.getFloat(), 7.0f);
    real.setBool(false);  // neither has a float
    EXPECT_FLOAT_EQ(real.getFloat(), 7.0f);

    CBoolAttribute flag("n", false);
    // Any value other than zero is true. Going through int first would cut 0.25 to 0 and give
    // false.
    flag.setFloat(0.25f);
    EXPECT_TRUE(flag.getBool());
    flag.setInt(0);
    EXPECT_FALSE(flag.getBool());
}

TEST_F(AttributeKinds, StringAttributeKeepsItsWidthWhenSetFromNumbers)
{
    CStringAttribute narrow("n", "12");
    EXPECT_EQ(narrow.getInt(), 12);
    EXPECT_FLOAT_EQ(narrow.getFloat(), 12.0f);
    // The number is written as text in the width the attribute was built with, 8-bit here and
    // 16-bit for the second attribute below.
    narrow.setInt(7);
    EXPECT_EQ(narrow.getString(), "7");
    narrow.setFloat(0.5f);
    EXPECT_EQ(narrow.getString(), "0.5");

    CStringAttribute wide("n", u"x");
    // Float text has six significant digits and changes to an exponent for small values, hence
    // "1e-05".
    wide.setFloat(0.00001f);
    EXPECT_EQ(wide.getStringW(), u"1e-05");
    // Text of the other width is converted on the way in, so the attribute stays wide.
    wide.setString("abc");
    EXPECT_EQ(wide.getStringW(), u"abc");
    // Null text empties the string. The cast selects the wide overload.
    wide.setString(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(wide.getStringW(), u"");
}

TEST_F(AttributeKinds, BinaryHexCoding)
{
    // A null pointer is accepted together with length 0 and gives empty text.
    CBinaryAttribute binary("n", nullptr, 0);
    EXPECT_EQ(binary.getString(), "");
    const unsigned char bytes[] = {1, 171};
    // Each byte becomes two lower-case digits: 1 gives "01" and 171, which is 0xAB, gives "ab".
    binary.setBinary(bytes, 2);
    EXPECT_EQ(binary.getString(), "01ab");

    struct HexCase {
        const char* text;
        // The most bytes getBinary may write. Zero or a negative value writes none.
        int maxLength;
        std::vector<int> expected;  // the whole buffer afterwards, which starts as 0x55 bytes
    };
    // In the "abc" row the first two digits give 0xAB, and the lone 'c' becomes the high half of
    // the next byte, 0xC0. The rest up to the limit of 4 is filled with zeros and the fifth byte
    // stays 0x55. In "0aff" with a limit of 1, the second byte is dropped.
    const HexCase cases[] = {
        {"01AB", 2, {1, 0, 0x55}},  // uppercase digits count as 0
        {"abc", 4, {0xAB, 0xC0, 0, 0, 0x55}},
        {"0aff", 1, {0x0A, 0x55}},
        {"0aff", 0, {0x55}},
        {"0aff", -3, {0x55}},
        {"zz", 1, {0x00, 0x55}},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        binary.setString(c.text);
        // The expected list is one byte longer than the limit in each row, so a write past the
        // limit would overwrite the last 0x55 and be seen.
        std::vector<unsigned char> out(c.expected.size(), 0x55);
        binary.getBinary(out.data(), c.maxLength);
        // Compared as ints so that a failure prints numbers instead of raw characters.
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.expected);
    }
}

TEST_F(AttributeKinds, EnumLiteralsAndIndices)
{
    CEnumAttribute e("n", "B", kLetters);
    EXPECT_EQ(e.getInt(), 1);
    e.setInt(0);
    EXPECT_STREQ(e.getEnum(), "a");
    // The bool follows the index and not the presence of a literal, so the first literal, index 0,
    // reads as false.
    EXPECT_FALSE(e.getBool());
    // An index past the end or below 0 leaves the enum with an empty literal instead of keeping
    // the old one.
    e.setInt(5);
    EXPECT_STREQ(e.getEnum(), "");
    e.setInt(-1);
    EXPECT_STREQ(e.getEnum(), "");
    // The float is cut to index 1, not rounded to 2.
    e.setFloat(1.9f);
    EXPECT_STREQ(e.getEnum(), "b");

    // setEnum appends literals to those already held; a null list appends none.
    const char* const more[] = {"c", nullptr};
    // After appending, the list is a, b, c, and "C" is matched without regard to case at index 2.
    e.setEnum("C", more);
    EXPECT_EQ(e.getLiterals().size(), 3u);
    EXPECT_EQ(e.getInt(), 2);
    // With no new literals the three old ones are still searched. "zz" is not among them, so the
    // index becomes -1.
    e.setEnum("zz", nullptr);
    EXPECT_EQ(e.getLiterals().size(), 3u);
    EXPECT_EQ(e.getInt(), -1);

    // Without literals no name can match, so the index is -1; being other than 0, that reads as
    // true.
    CEnumAttribute empty("n", "x", nullptr);
    EXPECT_EQ(empty.getInt(), -1);
    EXPECT_TRUE(empty.getBool());
}

TEST_F(AttributeKinds, NumberListParseTakesNumbersInOrderWithAnySeparator)
{
    struct ListCase {
        const char* text;
        const char* expected;
    };
    // Each row is parsed into a list of three floats: missing numbers become 0 and a fourth is
    // dropped. In "- 3" the minus sign alone counts as a number, -0, and the 3 then goes to the
    // second element.
    const ListCase cases[] = {
        {"4", "4, 0, 0"},           {"1, 2, 3, 4", "1, 2, 3"},
        {"-1.5 x 2", "-1.5, 2, 0"}, {"1 2 3", "1, 2, 3"},
        {"(1;2;3)", "1, 2, 3"},     {".5", "5, 0, 0"},   // the '.' is skipped like any separator
        {"+7", "7, 0, 0"},          {"1e5", "1, 5, 0"},  // no exponent without a fraction
        {"- 3", "-0, 3, 0"},        {"", "0, 0, 0"},
        {"no numbers", "0, 0, 0"},
    };
    for (const ListCase& c : cases) {
        // Filled with nines so that the zeros expected for missing numbers must have been written
        // by the parse.
        CVector3DAttribute v("n", core::vector3d<float>(9, 9, 9));
        v.setString(c.text);
        EXPECT_EQ(v.getString(), c.expected) << "'" << c.text << "'";
    }

    CQuaternionAttribute q("n", core::quaternion());
    // Three numbers for four elements: the missing W becomes 0 like any other element, not the 1
    // it has in an identity rotation.
    q.setString("0.5 0.5 0.5");
    EXPECT_EQ(q.getQuaternion(), core::quaternion(0.5f, 0.5f, 0.5f, 0));
}

TEST_F(AttributeKinds, NumberSettersOverwriteInElementOrderAndZeroTheRest)
{
    // Nines in all four elements make any element that a setter fails to overwrite visible in the
    // text.
    CVector4DAttribute v("n", core::vector4d<float>(9, 9, 9, 9));
    v.setVector2d(core::vector2d<float>(1, 2));
    EXPECT_EQ(v.getString(), "1, 2, 0, 0");
    // A single int, float or bool goes into all elements, while a vector or other group fills from
    // the front and zeroes what is left.
    v.setInt(3);
    EXPECT_EQ(v.getString(), "3, 3, 3, 3");
    v.setFloat(-0.5f);
    EXPECT_EQ(v.getString(), "-0.5, -0.5, -0.5, -0.5");
    v.setBool(true);
    EXPECT_EQ(v.getString(), "1, 1, 1, 1");
    // The first four elements of the identity matrix are 1, 0, 0, 0.
    v.setMatrix(core::CMatrix4<float>());  // only the first four elements fit
    EXPECT_EQ(v.getString(), "1, 0, 0, 0");
    v.setDimension2d(core::dimension2d<int>(640, 480));
    EXPECT_EQ(v.getString(), "640, 480, 0, 0");
    // 51 / 255 is 0.2. The order is red, green, blue, alpha, so the opaque alpha is lost only to a
    // list shorter than four.
    v.setColor(video::SColor(255, 0, 51, 0));  // bytes / 255 into a float list
    EXPECT_EQ(v.getString(), "1, 0, 0.2, 0");

    CRectAttribute r("n", core::rect<int>(9, 9, 9, 9));
    // 0.5 * 255 is 127.5 and is cut to 127, and 0.1 * 255 is cut to 25. The channels are not
    // limited to a byte, so 2 gives 510.
    r.setColor(video::SColorf(0.5f, 1, 0.1f, 2));  // channel * 255 truncated into an int list
    EXPECT_EQ(r.getString(), "127, 255, 25, 510");
    // An int list takes the colour's bytes as they are, with no scaling in either direction.
    r.setColor(video::SColor(1, 2, 3, 4));
    EXPECT_EQ(r.getString(), "1, 2, 3, 4");
    r.setVector2d(core::vector2d<float>(-3.9f, 3.9f));
    EXPECT_EQ(r.getString(), "-3, 3, 0, 0");
    r.setLine2d(core::line2d<int>(core::vector2d<int>(1, 2), core::vector2d<int>(3, 4)));
    EXPECT_EQ(r.getString(), "1, 2, 3, 4");

    // Boxes, triangles, int vectors and 3D lines reach the list through the base interface
    // just as through the list's own setters.
    CBBoxAttribute box("n", core::aabbox3d<float>());
    // Calls through this reference go by way of the interface's virtual functions, which is how
    // code holding only an IAttribute reaches the list.
    IAttribute& base = box;
    base.setBBox(core::aabbox3d<float>(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(box.getString(), "1, 2, 3, 4, 5, 6");
    box.setBoundingBox(core::aabbox3d<float>(6, 5, 4, 3, 2, 1));
    EXPECT_EQ(box.getString(), "6, 5, 4, 3, 2, 1");
    // The box still holds six numbers from the call before, so the zeros at the end show that a
    // shorter value clears the rest.
    base.setVector3di(core::vector3d<int>(7, 8, 9));
    EXPECT_EQ(box.getString(), "7, 8, 9, 0, 0, 0");
    base.setLine3d(core::line3d<int>(core::vector3d<int>(1, 1, 1), core::vector3d<int>(2, 2, 2)));
    EXPECT_EQ(box.getString(), "1, 1, 1, 2, 2, 2");
    // A triangle has nine numbers, of which a box has room for the first six.
    base.setTriangle(core::triangle3d<float>());
    EXPECT_EQ(box.getString(), "0, 0, 0, 0, 0, 0");
}

TEST_F(AttributeKinds, NumberArraysRefillTheOtherList)
{
    CPosition2DAttribute p("n", core::position2d<int>(3, -4));
    EXPECT_FALSE(p.isFloat());
    EXPECT_TRUE(p.isNumberList());
    // The attribute stores ints; asking for floats converts them, and the ints read next must be
    // unaffected.
    EXPECT_EQ(p.getFloatArray(), FloatArray({3.0f, -4.0f}));
    EXPECT_EQ(p.getIntArray(), IntArray({3, -4}));
    // The list keeps its length of two: the third float is dropped, and the others are cut toward
    // zero to 1 and -1.
    p.setFloatArray(FloatArray{1.9f, -1.9f, 5.0f});
    EXPECT_EQ(p.getIntArray(), IntArray({1, -1}));
    // A shorter array zeroes the elements it does not reach.
    p.setIntArray(IntArray{8});
    EXPECT_EQ(p.getString(), "8, 0");

    CVector3DAttribute v("n", core::vector3d<float>(1.5f, -2.5f, 3.5f));
    // Reading a float list as ints must not write the cut values back; the next check finds the
    // fractions still there.
    EXPECT_EQ(v.getIntArray(), IntArray({1, -2, 3}));
    EXPECT_EQ(v.getFloatArray(), FloatArray({1.5f, -2.5f, 3.5f}));
    EXPECT_EQ(v.getCount(), 3);
}

TEST_F(AttributeKinds, ColorIntegerAndHexForms)
{
    CColorAttribute c("n", video::SColorf(video::SColor(255, 0, 0, 255)));
    // The integer form holds alpha in the top byte, then red, green and blue. Opaque colours are
    // negative as an int, hence the cast.
    EXPECT_EQ(static_cast<unsigned>(c.getInt()), 0xFFFF0000u);

    // The hex digits follow the same order as the integer: alpha 80, which is 128, then red ff.
    // The wide text returns this form, while the 8-bit text lists the four channels as floats,
    // with 128 / 255 printed as 0.501961.
    c.setString("80ff0000");
    EXPECT_EQ(c.getColor(), video::SColor(255, 0, 0, 128));
    EXPECT_FLOAT_EQ(c.getColorf().a, 128.0f / 255.0f);
    EXPECT_EQ(c.getStringW(), u"80ff0000");
    EXPECT_EQ(c.getString(), "1, 0, 0, 0.501961");

    c.setString("123456789");  // at most eight digits
    EXPECT_EQ(c.getStringW(), u"12345678");
    // Six digits are read as a plain number, 0x000000FF, so the missing front digits are alpha and
    // the colour is fully transparent blue.
    c.setString("0000ff");
    EXPECT_EQ(c.getColor(), video::SColor(0, 0, 255, 0));
    // Characters that are not hex digits count for nothing, which leaves all four channels at 0.
    c.setString("zz");
    EXPECT_EQ(c.getStringW(), u"00000000");

    // Split from the top byte down: alpha 7F, red 10, green 20, blue 30. SColor itself takes red
    // first and alpha last.
    c.setInt(static_cast<int>(0x7F102030u));
    EXPECT_EQ(c.getColor(), video::SColor(0x10, 0x20, 0x30, 0x7F));
    // The float is taken as the integer form of the colour: 4080 is 0xFF0, so green is 0x0F and
    // blue is 0xF0.
    c.setFloat(4080.0f);  // 0x00000FF0
    EXPECT_EQ(c.getColor(), video::SColor(0, 0x0F, 0xF0, 0));
    EXPECT_FLOAT_EQ(c.getFloat(), 4080.0f);

    CColorfAttribute f("n", video::SColorf(0, 0, 0, 1));
    // This kind stores floats but takes the same packed integer: alpha FF and green FF become 1.
    // Unlike the kind above, it writes the channel list in both text widths.
    f.setInt(static_cast<int>(0xFF00FF00u));
    EXPECT_EQ(f.getString(), "0, 1, 0, 1");
    EXPECT_EQ(f.getStringW(), u"0, 1, 0, 1");
    EXPECT_EQ(static_cast<unsigned>(f.getInt()), 0xFF00FF00u);
}

TEST_F(AttributeKinds, MatrixAndQuaternionConvertIntoEachOther)
{
    // A unit quaternion, since 0.36 + 0.64 = 1, turning about Z. Its matrix holds 1 - 2 * 0.36 =
    // 0.28 on the diagonal and 2 * 0.6 * 0.8 = 0.96 beside it, as in the table above.
    const core::quaternion turn(0, 0, 0.6f, 0.8f);
    CQuaternionAttribute q("n", turn);
    const core::CMatrix4<float> m = q.getMatrix();
    // A flag left set here would claim that a matrix holding a turn is the identity.
    EXPECT_FALSE(m.getIdentityFlag());
    CMatrixAttribute matrix("n", m);
    // A quaternion and its negative describe the same turn, so the checks also fix the sign that
    // comes back. They allow a small error because the way through the matrix rounds.
    const core::quaternion back = matrix.getQuaternion();
    EXPECT_NEAR(back.X, 0.0f, 1e-6f);
    EXPECT_NEAR(back.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(back.Z, 0.6f, 1e-6f);
    EXPECT_NEAR(back.W, 0.8f, 1e-6f);
}

TEST_F(AttributeKinds, ObjectKindsHoldReferences)
{
    boost::intrusive_ptr<video::ITexture> texture(new CTestTexture);
    {
        // The inner block ends the attribute's life before the last count is read, so its
        // destructor is tested too.
        CTextureAttribute a("n", nullptr, nullptr);
        a.setTexture(texture);
        EXPECT_EQ(texture->getReferenceCount(), 2);
        EXPECT_EQ(a.getTexture(), texture);
        // Filled with x so that an empty result must have been written into the buffer.
        char out[8] = "xxxxxxx";
        a.getString(out, sizeof out);  // no driver: a texture has no text
        EXPECT_STREQ(out, "");
        a.setString("file.png;name");  // and no text names one
        EXPECT_EQ(a.getTexture(), nullptr);
        EXPECT_EQ(texture->getReferenceCount(), 1);
        // Set once more so that the destructor has a reference to release; the text before had
        // cleared it.
        a.setTexture(texture);
    }
    EXPECT_EQ(texture->getReferenceCount(), 1);

    boost::intrusive_ptr<video::CLight> light(new video::CLight);
    {
        CLightAttribute a("n", light);
        EXPECT_EQ(light->getReferenceCount(), 2);
        // Text neither changes nor clears a light, unlike a texture.
        a.setString("anything");
        EXPECT_EQ(a.getLight(), light);
        // Room for three characters and the terminator, so "light" is cut to "lig".
        char out[4];
        a.getString(out, sizeof out);  // cut to fit
        EXPECT_STREQ(out, "lig");
        // Setting null gives back the attribute's reference, and the text becomes empty along with
        // it.
        a.setLight(nullptr);
        a.getString(out, sizeof out);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(light->getReferenceCount(), 1);
    }
}

// Narrowed, a unit whose low byte is 0 would cut the texture text short and name another
// texture (or none): such a text is refused and the texture kept.
TEST_F(AttributeKinds, WideTextureTextThatDoesNotNarrowWholeIsRefused)
{
    testsupport::ScopedEngineLogger logger;
    const boost::intrusive_ptr<video::ITexture> texture(new CTestTexture);
    // Both U+6C00 and U+0100 have a low byte of 0. The first would leave an empty text, the second
    // would end it after "st".
    for (const char16_t* text : {u"\u6C00.png;stone", u"stone.png;st\u0100ne"}) {
        CTextureAttribute a("wall", texture, nullptr);
        // A new capture in each pass, so the message expected below is the only one it may hold.
        testsupport::LogCapture log;
        a.setString(text);
        EXPECT_EQ(a.getTexture(), texture);
        EXPECT_EQ(log.texts(), std::vector<std::string>{"CTextureAttribute::setString: wall: "
                                                        "texture text refused: it narrows to a "
                                                        "NUL byte"});
    }
    // A text that narrows whole is looked up (without a driver it names no texture), and no text
    // clears the texture, as the 8-bit forms do.
    for (const char16_t* text :
         {u"caf\u00E9.png;\u0141it", u"", static_cast<const char16_t*>(nullptr)}) {
        // U+00E9 narrows to E9 and U+0141 to 41. The second changes the letter, but neither gives
        // a zero byte, so the text is accepted and nothing is logged.
        CTextureAttribute a("wall", texture, nullptr);
        testsupport::LogCapture log;
        a.setString(text);
        EXPECT_EQ(a.getTexture(), nullptr);
        EXPECT_EQ(log.count(), 0u);
    }
}

TEST_F(AttributeKinds, UserPointerTextNeverTruncatesThePointer)
{
    int target = 0;
    CUserPointerAttribute a("n", &target);
    char text[32];
    a.getString(text, sizeof text);
    char expected[32];
    // Built from the full width of the pointer, so a conversion that went through a 32-bit type
    // would give a different text where pointers are wider.
    std::snprintf(expected, sizeof expected, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&target)));
    EXPECT_STREQ(text, expected);

    a.setUserPointer(nullptr);
    // Cleared just before, so the pointer found afterwards must have come from the text.
    a.setString(text);
    EXPECT_EQ(a.getUserPointer(), &target);
    a.setString("1234");  // no "0x": unchanged
    EXPECT_EQ(a.getUserPointer(), &target);
    // Only the form that writes into a caller's buffer gives the pointer's text; the two that
    // return a string stay empty.
    EXPECT_EQ(a.getString(), "");
    EXPECT_EQ(a.getStringW(), u"");

    // A pointer an int cannot hold reads as 0 rather than as a cut-down value.
    const std::uintptr_t wide = sizeof(void*) > sizeof(int) ? std::uintptr_t(0x7FFFFFFF) + 1 : 0;
    // With pointers wider than int this is 0x80000000, one above the largest int. With equal
    // widths the value is 0 and the check holds trivially. A pointer that fits is returned as it
    // is, such as 0x1234 as 4660 in the table.
    a.setUserPointer(reinterpret_cast<void*>(wide));
    EXPECT_EQ(a.getInt(), 0);
}

// Every float text is what a default output stream writes under the C locale, whatever the
// process locale; and float texts parse the same way under it.
TEST_F(AttributeKinds, FloatTextsMatchTheStreamFormUnderACommaLocale)
{
    // In such a locale the C library's number functions use ',' as the decimal sign, so a
    // conversion that relied on them would write "0,5" and misread "0.5".
    REQUIRE_COMMA_LOCALE(locale);
    // The values sit at the edges of the six-digit form: 123456 prints in full, 1234567 needs an
    // exponent, 1234565 lies halfway between two roundings, and -0.0 must keep its sign.
    for (float value : {0.5f, -2.75f, 1234567.0f, 0.00001f, 1e-20f, 3.4028235e38f, 100.0f, 0.1f,
                        -0.0f, 123456.0f, 1234565.0f}) {
        CFloatAttribute a("n", value);
        EXPECT_EQ(a.getString(), attrtest::streamText(value).c_str());
        // A string attribute turns floats into text as well, so it has to agree with the float
        // attribute on each value.
        CStringAttribute text("n", "x");
        text.setFloat(value);
        EXPECT_EQ(text.getString(), attrtest::streamText(value).c_str());
    }
    CVector2DAttribute v("n", core::vector2d<float>());
    // The '.' is the decimal sign and the ',' only separates, so the numbers are 2.5, 0 and 5, and
    // the third has no place in a vector of two. Reading by the locale would give 0.5 as the
    // second.
    v.setString("2.5, 0,5");
    EXPECT_EQ(v.getString(), "2.5, 0");
}

TEST_F(AttributeKinds, AttributesReturnWhatTheyAllocate)
{
    // Opened before the table is built, so the count covers everything the loop allocates.
    testsupport::TalvekAllocScope scope;
    for (const KindCase& c : kindCases()) {
        // Takes over the reference from the factory and releases it at the end of each pass.
        const auto a = testsupport::adopt(c.make());
        // Replacing the value after construction makes the kinds that hold text or objects give up
        // what they held, which a test that only builds and destroys would miss.
        a->setString("1, 2, 3");
        (void)a->getString();
    }
    // Read after the loop, when the table and the attributes are gone, so a block still counted
    // belongs to nobody.
    EXPECT_EQ(scope.leakedBlocks(), 0);
}
