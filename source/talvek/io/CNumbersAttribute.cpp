/*
 * Holds a value made of several numbers, such as a vector, box, matrix or colour, as a flat array
 * of floats or ints, and converts it to and from other value types. Typed constructors and setters
 * flatten their argument into SComponents and pass it to assign, which fits it to the stored
 * element count; getters rebuild a value by index through element. init picks the storage kind and
 * count, and the setters here keep both. The classes at the end replace conversions where copying
 * element by element would give the wrong meaning, as for packed colours or a rotation.
 */
#include "talvek/io/CNumbersAttribute.h"

#include <algorithm>
#include <cstdio>

#include "talvek/core/fast_atof.h"
#include "talvek/core/numberText.h"
#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {

namespace {

// A value's components in element order. Doubles hold every int and float component exactly.
struct SComponents {
    // Sixteen slots fit the largest value, a 4x4 matrix. Slots from count onwards may be
    // uninitialised and must not be read.
    double values[16];
    int count;
};

// The count comes from the number of arguments, so components(v.X, v.Y) yields 2. The casts are
// needed because an int variable may not narrow to double inside braces.
template <typename... T> SComponents components(T... values)
{
    return SComponents{{static_cast<double>(values)...}, static_cast<int>(sizeof...(T))};
}

// Alpha is element 3; getColorf and both setColor overloads depend on this order.
SComponents componentsOf(const video::SColorf& c)
{
    return components(c.r, c.g, c.b, c.a);
}

template <typename T> SComponents componentsOf(const core::vector2d<T>& v)
{
    return components(v.X, v.Y);
}

template <typename T> SComponents componentsOf(const core::vector3d<T>& v)
{
    return components(v.X, v.Y, v.Z);
}

template <typename T> SComponents componentsOf(const core::vector4d<T>& v)
{
    return components(v.X, v.Y, v.Z, v.W);
}

SComponents componentsOf(const core::position2d<int>& p)
{
    return components(p.X, p.Y);
}

SComponents componentsOf(const core::dimension2d<int>& d)
{
    return components(d.Width, d.Height);
}

// Upper left corner first, then lower right, the order in which getRect reads them back.
SComponents componentsOf(const core::rect<int>& r)
{
    return components(r.UpperLeftCorner.X, r.UpperLeftCorner.Y, r.LowerRightCorner.X,
                      r.LowerRightCorner.Y);
}

// Element i is matrix entry i, so getMatrix can restore the matrix with the same index.
SComponents componentsOf(const core::CMatrix4<float>& m)
{
    SComponents result;
    result.count = 16;
    for (int i = 0; i < 16; ++i) {
        result.values[i] = m[i];
    }
    return result;
}

SComponents componentsOf(const core::quaternion& q)
{
    return components(q.X, q.Y, q.Z, q.W);
}

// The minimum corner takes elements 0 to 2 and the maximum corner 3 to 5, as getBBox expects.
SComponents componentsOf(const core::aabbox3d<float>& b)
{
    return components(b.MinEdge.X, b.MinEdge.Y, b.MinEdge.Z, b.MaxEdge.X, b.MaxEdge.Y, b.MaxEdge.Z);
}

SComponents componentsOf(const core::plane3d<float>& p)
{
    return components(p.Normal.X, p.Normal.Y, p.Normal.Z, p.D);
}

// Three elements per corner: pointB starts at element 3 and pointC at element 6.
SComponents componentsOf(const core::triangle3d<float>& t)
{
    return components(t.pointA.X, t.pointA.Y, t.pointA.Z, t.pointB.X, t.pointB.Y, t.pointB.Z,
                      t.pointC.X, t.pointC.Y, t.pointC.Z);
}

template <typename T> SComponents componentsOf(const core::line2d<T>& l)
{
    return components(l.start.X, l.start.Y, l.end.X, l.end.Y);
}

template <typename T> SComponents componentsOf(const core::line3d<T>& l)
{
    return components(l.start.X, l.start.Y, l.start.Z, l.end.X, l.end.Y, l.end.Z);
}

// Tells setString where a number may begin. A '.' or '+' is skipped like a separator, so a
// fraction needs its leading digit, as in "0.5".
bool isNumberStart(char c)
{
    return (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

// One constructor per value type: the type fixes the element count and the float flag.
#define TALVEK_NUMBERS_CONSTRUCTOR(Type, IsFloat)                                                  \
    CNumbersAttribute::CNumbersAttribute(const char* name, const Type& value, bool extraFlag)      \
        : IAttribute(name, extraFlag)                                                              \
    {                                                                                              \
        const SComponents parts = componentsOf(value);                                             \
        init(IsFloat, parts.values, parts.count);                                                  \
    }

// The flag has to match the component type: false for a float type would store its components as
// ints and drop their fractions.
TALVEK_NUMBERS_CONSTRUCTOR(video::SColorf, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::vector2d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::vector3d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::vector4d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::vector2d<int>, false)
TALVEK_NUMBERS_CONSTRUCTOR(core::vector3d<int>, false)
TALVEK_NUMBERS_CONSTRUCTOR(core::vector4d<int>, false)
TALVEK_NUMBERS_CONSTRUCTOR(core::position2d<int>, false)
TALVEK_NUMBERS_CONSTRUCTOR(core::rect<int>, false)
TALVEK_NUMBERS_CONSTRUCTOR(core::CMatrix4<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::quaternion, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::aabbox3d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::plane3d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::triangle3d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::line2d<float>, true)
TALVEK_NUMBERS_CONSTRUCTOR(core::line3d<float>, true)

#undef TALVEK_NUMBERS_CONSTRUCTOR

void CNumbersAttribute::init(bool isFloat, const double* values, int count)
{
    // The kind, the count and the array size must be in place before assign, which branches on the
    // first two and writes by index without growing the array.
    m_isFloat = isFloat;
    m_count = count;
    if (isFloat) {
        m_floats.assign(static_cast<size_t>(count), 0.0f);
    } else {
        m_ints.assign(static_cast<size_t>(count), 0);
    }
    assign(values, count);
}

// Reading past the end yields 0, so a two-element value read as a 3D vector gets Z 0. This lets
// the getters ask for more elements than are stored. k must not be negative.
double CNumbersAttribute::element(int k) const
{
    if (k >= m_count) {
        return 0.0;
    }
    return m_isFloat ? static_cast<double>(m_floats[k]) : static_cast<double>(m_ints[k]);
}

// The detour through double costs an int element nothing, since a double holds it exactly.
int CNumbersAttribute::elementI(int k) const
{
    return detail::truncateToInt(element(k));
}

// Fits a list of components to the stored count: missing ones become 0 and surplus ones are
// dropped. Writing {5, 6} to four elements stores 5, 6, 0, 0; writing four components to two
// elements keeps the first two. With a count of 0 the values pointer is not read, so it may be
// null.
void CNumbersAttribute::assign(const double* values, int count)
{
    const int written = std::min(count, m_count);
    for (int k = 0; k < m_count; ++k) {
        const double value = k < written ? values[k] : 0.0;
        if (m_isFloat) {
            m_floats[k] = static_cast<float>(value);
        } else {
            m_ints[k] = detail::truncateToInt(value);
        }
    }
}

// The separators contain no digit or minus sign, so setString skips over them when the text is
// read back.
core::stringw CNumbersAttribute::joinedText() const
{
    core::stringw text;
    for (int k = 0; k < m_count; ++k) {
        if (k > 0) {
            text += u", ";
        }
        text += m_isFloat ? core::float2stringw(m_floats[k]) : core::int2stringw(m_ints[k]);
    }
    return text;
}

int CNumbersAttribute::getInt() const
{
    return elementI(0);
}

float CNumbersAttribute::getFloat() const
{
    return elementF(0);
}

// One nonzero element is enough: {0, 0, 3} is true although its getInt is 0.
bool CNumbersAttribute::getBool() const
{
    for (int k = 0; k < m_count; ++k) {
        if (element(k) != 0.0) {
            return true;
        }
    }
    return false;
}

core::stringc CNumbersAttribute::getString() const
{
    return core::stringw2stringc(joinedText().c_str());
}

core::stringw CNumbersAttribute::getStringW() const
{
    return joinedText();
}

// Float elements are taken as channel fractions, int elements as 0 to 255 and scaled down: 255
// becomes 1.0 and 51 becomes 0.2. With fewer than four elements alpha reads as 0.
video::SColorf CNumbersAttribute::getColorf() const
{
    if (m_isFloat) {
        return video::SColorf(elementF(0), elementF(1), elementF(2), elementF(3));
    }
    return video::SColorf(elementF(0) / 255.0f, elementF(1) / 255.0f, elementF(2) / 255.0f,
                          elementF(3) / 255.0f);
}

// Going through getColorf brings int and float storage to the same scale before colorChannel
// converts each channel.
video::SColor CNumbersAttribute::getColor() const
{
    const video::SColorf color = getColorf();
    return video::SColor(detail::colorChannel(color.r), detail::colorChannel(color.g),
                         detail::colorChannel(color.b), detail::colorChannel(color.a));
}

core::vector2d<float> CNumbersAttribute::getVector2d() const
{
    return core::vector2d<float>(elementF(0), elementF(1));
}

core::vector3d<float> CNumbersAttribute::getVector3d() const
{
    return core::vector3d<float>(elementF(0), elementF(1), elementF(2));
}

core::vector4d<float> CNumbersAttribute::getVector4d() const
{
    return core::vector4d<float>(elementF(0), elementF(1), elementF(2), elementF(3));
}

core::vector2d<int> CNumbersAttribute::getVector2di() const
{
    return core::vector2d<int>(elementI(0), elementI(1));
}

core::vector3d<int> CNumbersAttribute::getVector3di() const
{
    return core::vector3d<int>(elementI(0), elementI(1), elementI(2));
}

core::vector4d<int> CNumbersAttribute::getVector4di() const
{
    return core::vector4d<int>(elementI(0), elementI(1), elementI(2), elementI(3));
}

core::position2d<int> CNumbersAttribute::getPosition() const
{
    return core::position2d<int>(elementI(0), elementI(1));
}

// A missing second corner falls back to the first instead of to 0, so {10, 20} gives an empty
// rectangle at 10, 20 and not one that reaches back to the origin.
core::rect<int> CNumbersAttribute::getRect() const
{
    const int x1 = elementI(0);
    const int y1 = elementI(1);
    return core::rect<int>(x1, y1, m_count >= 3 ? elementI(2) : x1,
                           m_count >= 4 ? elementI(3) : y1);
}

core::dimension2d<int> CNumbersAttribute::getDimension2d() const
{
    return core::dimension2d<int>(elementI(0), elementI(1));
}

// Takes the first four elements as X, Y, Z, W. CMatrixAttribute has its own version, because
// matrix entries are not quaternion components.
core::quaternion CNumbersAttribute::getQuaternion() const
{
    return core::quaternion(elementF(0), elementF(1), elementF(2), elementF(3));
}

// Entries beyond the stored count keep what the default constructor gave them; they are not
// zeroed. A three-element value overwrites entries 0 to 2.
core::CMatrix4<float> CNumbersAttribute::getMatrix() const
{
    core::CMatrix4<float> matrix;
    for (int k = 0; k < std::min(m_count, 16); ++k) {
        matrix[k] = elementF(k);  // writing clears the identity flag
    }
    return matrix;
}

// Unlike getMatrix, places the first three elements in entries 12 to 14: {1, 2, 3} sets entry 12
// to 1, 13 to 2 and 14 to 3. The other entries stay as constructed.
core::CMatrix4<float> CNumbersAttribute::translationMatrix() const
{
    core::CMatrix4<float> matrix;
    matrix[12] = elementF(0);
    matrix[13] = elementF(1);
    matrix[14] = elementF(2);
    return matrix;
}

// A value with three elements gives its numbers to the minimum corner and leaves the maximum
// corner at 0.
core::aabbox3d<float> CNumbersAttribute::getBBox() const
{
    return core::aabbox3d<float>(elementF(0), elementF(1), elementF(2), elementF(3), elementF(4),
                                 elementF(5));
}

// Element 3 is D, matching the order componentsOf writes for a plane.
core::plane3d<float> CNumbersAttribute::getPlane() const
{
    core::plane3d<float> plane;
    plane.Normal.set(elementF(0), elementF(1), elementF(2));
    plane.D = elementF(3);
    return plane;
}

core::triangle3d<float> CNumbersAttribute::getTriangle() const
{
    return core::triangle3d<float>(core::vector3d<float>(elementF(0), elementF(1), elementF(2)),
                                   core::vector3d<float>(elementF(3), elementF(4), elementF(5)),
                                   core::vector3d<float>(elementF(6), elementF(7), elementF(8)));
}

core::line2d<float> CNumbersAttribute::getLine2d() const
{
    return core::line2d<float>(core::vector2d<float>(elementF(0), elementF(1)),
                               core::vector2d<float>(elementF(2), elementF(3)));
}

// Reads elements 0 to 3 in the same order as getLine2d, but through elementI, so float elements
// are converted one by one.
core::line2d<int> CNumbersAttribute::getLine2di() const
{
    return core::line2d<int>(core::vector2d<int>(elementI(0), elementI(1)),
                             core::vector2d<int>(elementI(2), elementI(3)));
}

core::line3d<float> CNumbersAttribute::getLine3d() const
{
    return core::line3d<float>(core::vector3d<float>(elementF(0), elementF(1), elementF(2)),
                               core::vector3d<float>(elementF(3), elementF(4), elementF(5)));
}

core::line3d<int> CNumbersAttribute::getLine3di() const
{
    return core::line3d<int>(core::vector3d<int>(elementI(0), elementI(1), elementI(2)),
                             core::vector3d<int>(elementI(3), elementI(4), elementI(5)));
}

// Spreads one number over the whole value: 5 on a three-element attribute stores 5, 5, 5. The
// colour classes below treat the number as a packed colour instead.
void CNumbersAttribute::setInt(int value)
{
    for (int k = 0; k < m_count; ++k) {
        if (m_isFloat) {
            // A float holds whole numbers exactly up to 16777216; 16777217 is stored as 16777216.
            m_floats[k] = static_cast<float>(value);
        } else {
            m_ints[k] = value;
        }
    }
}

void CNumbersAttribute::setFloat(float value)
{
    for (int k = 0; k < m_count; ++k) {
        if (m_isFloat) {
            m_floats[k] = value;
        } else {
            m_ints[k] = detail::truncateToInt(value);
        }
    }
}

// Fills the elements with 1 or 0, which getBool then reads back as the same flag.
void CNumbersAttribute::setBool(bool value)
{
    setInt(value ? 1 : 0);
}

void CNumbersAttribute::setString(const char* text)
{
    // Clearing first means that null text, or text with too few numbers, leaves zeros and not old
    // values: "1, 2" on four elements gives 1, 2, 0, 0.
    assign(nullptr, 0);
    if (!text) {
        return;
    }
    for (int k = 0; k < m_count; ++k) {
        // Whatever stands between numbers is skipped, so "x=3 y=-4" yields 3 and -4. Numbers
        // beyond the stored count are ignored.
        while (*text != '\0' && !isNumberStart(*text)) {
            ++text;
        }
        if (*text == '\0') {
            return;
        }
        float value = 0.0f;
        text = core::fast_atof_move(text, value);  // takes at least the digit or '-'
        if (m_isFloat) {
            m_floats[k] = value;
        } else {
            m_ints[k] = detail::truncateToInt(value);
        }
    }
}

// The inverse of getColorf: float elements take the fractions directly, int elements are scaled
// up, so a channel of 1.0 is stored as 255.
void CNumbersAttribute::setColor(const video::SColorf& color)
{
    if (m_isFloat) {
        const SComponents parts = componentsOf(color);
        assign(parts.values, parts.count);
        return;
    }
    const SComponents parts =
        components(color.r * 255.0f, color.g * 255.0f, color.b * 255.0f, color.a * 255.0f);
    assign(parts.values, parts.count);
}

// For int elements the channels already have the stored 0 to 255 scale and go in unscaled. Float
// elements need fractions, so the SColorf overload takes over. Alpha is passed last to keep the
// element order.
void CNumbersAttribute::setColor(const video::SColor& color)
{
    if (m_isFloat) {
        setColor(video::SColorf(color));
        return;
    }
    const SComponents parts =
        components(color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha());
    assign(parts.values, parts.count);
}

// The setters that write a value's components in element order.
#define TALVEK_NUMBERS_SETTER(Operation, Type)                                                     \
    void CNumbersAttribute::Operation(const Type& value)                                           \
    {                                                                                              \
        const SComponents parts = componentsOf(value);                                             \
        assign(parts.values, parts.count);                                                         \
    }

// The value's type need not match the attribute's own; assign reconciles the counts. A 3D vector
// set on two elements loses Z, and a 2D vector set on four elements zeroes the last two. Float
// components written to int elements go through truncateToInt.
TALVEK_NUMBERS_SETTER(setVector2d, core::vector2d<float>)
TALVEK_NUMBERS_SETTER(setVector3d, core::vector3d<float>)
TALVEK_NUMBERS_SETTER(setVector4d, core::vector4d<float>)
TALVEK_NUMBERS_SETTER(setVector2di, core::vector2d<int>)
TALVEK_NUMBERS_SETTER(setVector3di, core::vector3d<int>)
TALVEK_NUMBERS_SETTER(setVector4di, core::vector4d<int>)
TALVEK_NUMBERS_SETTER(setVector2d, core::vector2d<int>)
TALVEK_NUMBERS_SETTER(setPosition, core::position2d<int>)
TALVEK_NUMBERS_SETTER(setRect, core::rect<int>)
TALVEK_NUMBERS_SETTER(setDimension2d, core::dimension2d<int>)
TALVEK_NUMBERS_SETTER(setQuaternion, core::quaternion)
TALVEK_NUMBERS_SETTER(setMatrix, core::CMatrix4<float>)
TALVEK_NUMBERS_SETTER(setBoundingBox, core::aabbox3d<float>)
TALVEK_NUMBERS_SETTER(setPlane, core::plane3d<float>)
TALVEK_NUMBERS_SETTER(setTriangle3d, core::triangle3d<float>)
TALVEK_NUMBERS_SETTER(setLine2d, core::line2d<float>)
TALVEK_NUMBERS_SETTER(setLine2d, core::line2d<int>)
TALVEK_NUMBERS_SETTER(setLine3d, core::line3d<float>)
TALVEK_NUMBERS_SETTER(setLine3d, core::line3d<int>)

#undef TALVEK_NUMBERS_SETTER

// Boxes and triangles set through the attribute interface answer like their own setters.
void CNumbersAttribute::setBBox(const core::aabbox3d<float>& value)
{
    setBoundingBox(value);
}

void CNumbersAttribute::setTriangle(const core::triangle3d<float>& value)
{
    setTriangle3d(value);
}

// With int storage m_floats is scratch space, refilled on each call, which is why the method is
// not const. m_isFloat does not change, so m_ints remains the value that the other methods read.
FloatArray CNumbersAttribute::getFloatArray()
{
    if (!m_isFloat) {
        m_floats.assign(m_ints.begin(), m_ints.end());
    }
    return m_floats;
}

IntArray CNumbersAttribute::getIntArray()
{
    if (m_isFloat) {
        // The mirror case of getFloatArray. transform writes over existing elements, so m_ints
        // must have its full size first.
        m_ints.resize(m_floats.size());
        std::transform(m_floats.begin(), m_floats.end(), m_ints.begin(),
                       [](float value) { return detail::truncateToInt(value); });
    }
    return m_ints;
}

void CNumbersAttribute::setFloatArray(const FloatArray& values)
{
    // The cap keeps the copy inside the sixteen slots of SComponents. assign then fits the result
    // to the stored count: from 20 values, 16 are copied and a three-element attribute keeps 3.
    // The attribute itself never grows.
    const int count = static_cast<int>(std::min<size_t>(values.size(), 16));
    SComponents parts;
    parts.count = count;
    std::copy(values.begin(), values.begin() + count, parts.values);
    assign(parts.values, parts.count);
}

void CNumbersAttribute::setIntArray(const IntArray& values)
{
    // Same cap as in setFloatArray; the ints widen to double without loss.
    const int count = static_cast<int>(std::min<size_t>(values.size(), 16));
    SComponents parts;
    parts.count = count;
    std::copy(values.begin(), values.begin() + count, parts.values);
    assign(parts.values, parts.count);
}

// Packs the result of getColor, so elements kept as ints and as fractions are already on a common
// channel scale.
unsigned int CNumbersAttribute::getARGB() const
{
    return getColor().toA8R8G8B8();
}

// The channels are unpacked to an SColorf, and that setColor overload writes them on the scale of
// the stored kind.
void CNumbersAttribute::setARGB(unsigned int argb)
{
    setColor(video::SColorf(video::SColor::fromA8R8G8B8(argb)));
}

// As a number, a colour is its packed ARGB value and not its first element as in the base class.
// Opaque red, 0xffff0000, comes back as -65536.
int CColorfAttribute::getInt() const
{
    return static_cast<int>(getARGB());
}

// Converts the unsigned packed value, so an opaque colour is positive here though negative from
// getInt. A float has 24 significant bits, so 0xff000001 rounds to 4278190080; use getInt for the
// exact colour.
float CColorfAttribute::getFloat() const
{
    return static_cast<float>(getARGB());
}

// The cast undoes the one in getInt: -65536 becomes 0xffff0000 again.
void CColorfAttribute::setInt(int value)
{
    setARGB(static_cast<unsigned int>(value));
}

// The float stands for the whole packed number, not for a channel fraction, so 1.0 is not white.
void CColorfAttribute::setFloat(float value)
{
    setInt(detail::truncateToInt(value));
}

// Follows CColorfAttribute: one number carries the four channels, and the top bit of alpha becomes
// the sign.
int CColorAttribute::getInt() const
{
    return static_cast<int>(getARGB());
}

float CColorAttribute::getFloat() const
{
    return static_cast<float>(getARGB());
}

void CColorAttribute::setInt(int value)
{
    setARGB(static_cast<unsigned int>(value));
}

void CColorAttribute::setFloat(float value)
{
    setInt(detail::truncateToInt(value));
}

// Text is eight hex digits, alpha first and padded with zeros, in place of the base class's
// comma-separated list. Opaque red gives "ffff0000"; with the terminator that takes 9 of the 16
// bytes.
core::stringw CColorAttribute::getStringW() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", getARGB());
    return core::stringc2stringw(text);
}

void CColorAttribute::setString(const char* text)
{
    // Null text, or text that does not start with a hex number, leaves this 0, which sets the four
    // channels to 0. At most eight characters of the number are read, and "ff0000" gives red with
    // alpha 0, because missing leading digits count as 0.
    unsigned int argb = 0;
    if (text) {
        std::sscanf(text, "%8x", &argb);
    }
    setARGB(argb);
}

// Converts the matrix as a rotation. The base version would return matrix entries 0 to 3 as X, Y,
// Z, W.
core::quaternion CMatrixAttribute::getQuaternion() const
{
    return core::quaternion(getMatrix());
}

// Builds a rotation matrix from the quaternion. The base version would just copy X, Y, Z, W into
// entries 0 to 3.
core::CMatrix4<float> CQuaternionAttribute::getMatrix() const
{
    core::CMatrix4<float> matrix;
    getQuaternion().getMatrix_transposed(matrix);
    return matrix;
}

// Derives the plane from the three corners. The base version would misread the elements, taking
// pointA as the normal and pointB.X as D.
core::plane3d<float> CTriangleAttribute::getPlane() const
{
    const core::triangle3d<float> triangle = getTriangle();
    return core::plane3d<float>(triangle.pointA, triangle.pointB, triangle.pointC);
}

}  // namespace io
}  // namespace talvek
