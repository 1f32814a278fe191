/*
 * Gives the fallback answer for each value type, so that a concrete kind overrides just the
 * conversions that make sense for it. Most getters return fixed neutral values, and most setters
 * drop what they are given. The text methods differ: the 8-bit getter goes through the virtual
 * 16-bit one, and the 16-bit setter goes through the virtual 8-bit one, so a kind can supply one
 * of each pair and have both work.
 */
#include "talvek/io/IAttribute.h"

#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {

// A null name is kept as an empty text, so the string is not built from a null pointer.
IAttribute::IAttribute(const char* name, bool extraFlag)
    : m_name(name ? name : ""), m_extraFlag(extraFlag)
{
}

int IAttribute::getInt() const
{
    return 0;
}

float IAttribute::getFloat() const
{
    return 0.0f;
}

video::SColorf IAttribute::getColorf() const
{
    return video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
}

video::SColor IAttribute::getColor() const
{
    return video::SColor(0xFFFFFFFFu);
}

core::stringc IAttribute::getString() const
{
    return core::stringw2stringc(getStringW().c_str());
}

core::stringw IAttribute::getStringW() const
{
    return core::stringw();
}

StringWArray IAttribute::getArray() const
{
    return StringWArray();
}

bool IAttribute::getBool() const
{
    return false;
}

// Leaves the caller's buffer as it was, so a caller that needs defined bytes must fill it
// beforehand.
void IAttribute::getBinary(void*, int) const {}

core::vector3d<float> IAttribute::getVector3d() const
{
    return core::vector3d<float>();
}

core::vector4d<float> IAttribute::getVector4d() const
{
    return core::vector4d<float>();
}

core::position2d<int> IAttribute::getPosition() const
{
    return core::position2d<int>();
}

core::rect<int> IAttribute::getRect() const
{
    return core::rect<int>();
}

core::quaternion IAttribute::getQuaternion() const
{
    return core::quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

core::CMatrix4<float> IAttribute::getMatrix() const
{
    return core::CMatrix4<float>();
}

core::triangle3d<float> IAttribute::getTriangle() const
{
    return core::triangle3d<float>();
}

core::vector2d<float> IAttribute::getVector2d() const
{
    return core::vector2d<float>();
}

core::vector2d<int> IAttribute::getVector2di() const
{
    return core::vector2d<int>();
}

core::vector3d<int> IAttribute::getVector3di() const
{
    return core::vector3d<int>();
}

core::vector4d<int> IAttribute::getVector4di() const
{
    return core::vector4d<int>();
}

core::line2d<float> IAttribute::getLine2d() const
{
    // From the origin to (1, 1), so the default line has a direction and a length other than zero,
    // here the square root of 2.
    return core::line2d<float>(core::vector2d<float>(0, 0), core::vector2d<float>(1, 1));
}

core::line2d<int> IAttribute::getLine2di() const
{
    return core::line2d<int>(core::vector2d<int>(0, 0), core::vector2d<int>(1, 1));
}

core::line3d<float> IAttribute::getLine3d() const
{
    return core::line3d<float>(core::vector3d<float>(0, 0, 0), core::vector3d<float>(1, 1, 1));
}

core::line3d<int> IAttribute::getLine3di() const
{
    return core::line3d<int>(core::vector3d<int>(0, 0, 0), core::vector3d<int>(1, 1, 1));
}

core::dimension2d<int> IAttribute::getDimension2d() const
{
    return core::dimension2d<int>();
}

core::aabbox3d<float> IAttribute::getBBox() const
{
    // Spans -1 to 1 on each axis, so it is centred on the origin with edges of length 2.
    return core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
}

core::plane3d<float> IAttribute::getPlane() const
{
    core::plane3d<float> plane;
    plane.Normal.set(0, 1, 0);
    // Negative zero compares equal to 0.0f but has its sign bit set, which can show when the value
    // is printed or compared bytewise.
    plane.D = -0.0f;
    return plane;
}

boost::intrusive_ptr<video::ITexture> IAttribute::getTexture() const
{
    return nullptr;
}

boost::intrusive_ptr<video::CLight> IAttribute::getLight() const
{
    return nullptr;
}

const char* IAttribute::getEnum() const
{
    // Null rather than an empty text lets a caller tell a non-enum attribute from an enum whose
    // value is empty.
    return nullptr;
}

void* IAttribute::getUserPointer() const
{
    return nullptr;
}

void IAttribute::setInt(int) {}
void IAttribute::setFloat(float) {}
void IAttribute::setString(const char*) {}

void IAttribute::setString(const char16_t* text)
{
    // The narrowed temporary lives only until the inner call returns, so a kind that keeps the
    // text has to copy it.
    setString(core::stringw2stringc(text).c_str());
}

void IAttribute::setArray(const StringWArray&) {}
// The two colour overloads do not forward to each other: a kind that accepts colours in both forms
// has to override both.
void IAttribute::setColor(const video::SColorf&) {}
void IAttribute::setColor(const video::SColor&) {}
void IAttribute::setBool(bool) {}
void IAttribute::setBinary(const void*, int) {}
void IAttribute::setVector2d(const core::vector2d<float>&) {}
void IAttribute::setVector3d(const core::vector3d<float>&) {}
void IAttribute::setVector4d(const core::vector4d<float>&) {}
void IAttribute::setPosition(const core::position2d<int>&) {}
void IAttribute::setRect(const core::rect<int>&) {}
void IAttribute::setQuaternion(const core::quaternion&) {}
void IAttribute::setMatrix(const core::CMatrix4<float>&) {}
void IAttribute::setTriangle(const core::triangle3d<float>&) {}
void IAttribute::setVector2di(const core::vector2d<int>&) {}
void IAttribute::setVector3di(const core::vector3d<int>&) {}
void IAttribute::setVector4di(const core::vector4d<int>&) {}
void IAttribute::setLine2d(const core::line2d<float>&) {}
void IAttribute::setLine2d(const core::line2d<int>&) {}
void IAttribute::setLine3d(const core::line3d<float>&) {}
void IAttribute::setLine3d(const core::line3d<int>&) {}
void IAttribute::setDimension2d(const core::dimension2d<int>&) {}
void IAttribute::setBBox(const core::aabbox3d<float>&) {}
void IAttribute::setPlane(const core::plane3d<float>&) {}
void IAttribute::setUserPointer(void*) {}
void IAttribute::setEnum(const char*, const char* const*) {}
void IAttribute::setTexture(const boost::intrusive_ptr<video::ITexture>&) {}
void IAttribute::setLight(const boost::intrusive_ptr<video::CLight>&) {}

}  // namespace io
}  // namespace talvek
