// One named, typed value of an attribute set. Every attribute answers every value type: it converts
// its value to and from ints, floats, bools, texts, colours and the geometric types in a fixed way
// per kind, and has a text form (getString/getStringW) that the attribute XML form stores.
//
// An attribute starts with one reference, which belongs to the set that holds it. Its name and
// kind never change. What a kind does not define keeps the defaults of this base: zero values,
// opaque white, the identity matrix, unit lines and boxes, and setters that do nothing. Nothing
// here fails or logs: a text that holds no value reads as the kind's zero value.
// One thread at a time.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/line2d.h"
#include "talvek/core/line3d.h"
#include "talvek/core/plane3d.h"
#include "talvek/core/position2d.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/rect.h"
#include "talvek/core/stringc.h"
#include "talvek/core/triangle3d.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/core/vector4d.h"
#include "talvek/io/E_ATTRIBUTE_KIND.h"
#include "talvek/video/CLight.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace io {

using StringWArray = std::vector<core::stringw, core::SAllocator<core::stringw>>;
using StringCArray = std::vector<core::stringc, core::SAllocator<core::stringc>>;

class IAttribute : public IReferenceCounted {
public:
    IAttribute(const char* name, bool extraFlag);

    const char* getName() const { return m_name.c_str(); }
    // Stored for the callers that set it (a primitive count, an alpha-test switch); the attribute
    // system itself never reads it.
    bool getExtraFlag() const { return m_extraFlag; }

    virtual int getInt() const;
    virtual float getFloat() const;
    virtual video::SColorf getColorf() const;
    virtual video::SColor getColor() const;
    // The text form; the 8-bit one is the 16-bit one narrowed unless a kind says otherwise.
    virtual core::stringc getString() const;
    virtual core::stringw getStringW() const;
    virtual StringWArray getArray() const;
    virtual bool getBool() const;
    virtual void getBinary(void* out, int maxLength) const;
    virtual core::vector3d<float> getVector3d() const;
    virtual core::vector4d<float> getVector4d() const;
    virtual core::position2d<int> getPosition() const;
    virtual core::rect<int> getRect() const;
    virtual core::quaternion getQuaternion() const;
    virtual core::CMatrix4<float> getMatrix() const;
    virtual core::triangle3d<float> getTriangle() const;
    virtual core::vector2d<float> getVector2d() const;
    virtual core::vector2d<int> getVector2di() const;
    virtual core::vector3d<int> getVector3di() const;
    virtual core::vector4d<int> getVector4di() const;
    virtual core::line2d<float> getLine2d() const;
    virtual core::line2d<int> getLine2di() const;
    virtual core::line3d<float> getLine3d() const;
    virtual core::line3d<int> getLine3di() const;
    virtual core::dimension2d<int> getDimension2d() const;
    virtual core::aabbox3d<float> getBBox() const;
    virtual core::plane3d<float> getPlane() const;
    virtual boost::intrusive_ptr<video::ITexture> getTexture() const;
    virtual boost::intrusive_ptr<video::CLight> getLight() const;
    // The enumeration value's text; null for every kind but enum.
    virtual const char* getEnum() const;
    virtual void* getUserPointer() const;

    virtual void setInt(int value);
    virtual void setFloat(float value);
    virtual void setString(const char* text);
    // Narrows the text and sets it as 8-bit text unless a kind says otherwise.
    virtual void setString(const char16_t* text);
    virtual void setArray(const StringWArray& texts);
    virtual void setColor(const video::SColorf& color);
    virtual void setColor(const video::SColor& color);
    virtual void setBool(bool value);
    virtual void setBinary(const void* data, int length);
    virtual void setVector2d(const core::vector2d<float>& value);
    virtual void setVector3d(const core::vector3d<float>& value);
    virtual void setVector4d(const core::vector4d<float>& value);
    virtual void setPosition(const core::position2d<int>& value);
    virtual void setRect(const core::rect<int>& value);
    virtual void setQuaternion(const core::quaternion& value);
    virtual void setMatrix(const core::CMatrix4<float>& value);
    virtual void setTriangle(const core::triangle3d<float>& value);
    virtual void setVector2di(const core::vector2d<int>& value);
    virtual void setVector3di(const core::vector3d<int>& value);
    virtual void setVector4di(const core::vector4d<int>& value);
    virtual void setLine2d(const core::line2d<float>& value);
    virtual void setLine2d(const core::line2d<int>& value);
    virtual void setLine3d(const core::line3d<float>& value);
    virtual void setLine3d(const core::line3d<int>& value);
    virtual void setDimension2d(const core::dimension2d<int>& value);
    virtual void setBBox(const core::aabbox3d<float>& value);
    virtual void setPlane(const core::plane3d<float>& value);
    virtual void setUserPointer(void* pointer);
    // The literal list is null-terminated; null means none.
    virtual void setEnum(const char* value, const char* const* literals);
    virtual void setTexture(const boost::intrusive_ptr<video::ITexture>& texture);
    virtual void setLight(const boost::intrusive_ptr<video::CLight>& light);

    virtual E_ATTRIBUTE_KIND getType() const = 0;
    // A static text, the kind's name in attribute XML.
    virtual const char16_t* getTypeString() const = 0;

private:
    const core::stringc m_name;
    const bool m_extraFlag;
};

}  // namespace io
}  // namespace talvek
