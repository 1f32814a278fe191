// The numeric attribute kinds: a fixed-length list of floats or of ints, and the seventeen kinds
// built on it (colours, vectors, positions, rectangles, matrices, quaternions, boxes, planes,
// triangles and lines). The value type given at construction fixes the element count and whether
// the list holds floats; no operation changes either. Setters overwrite elements in the kind's
// element order (r, g, b, a; x, y, z, w; minimum then maximum; ...) and zero the rest; getters read
// components from the elements, 0 where the list is shorter. The text form is the elements joined
// by ", ".
// Made by an attribute set, one reference each.
#pragma once

#include "talvek/io/IAttribute.h"

namespace talvek {
namespace io {

using FloatArray = std::vector<float, core::SAllocator<float>>;
using IntArray = std::vector<int, core::SAllocator<int>>;

class CNumbersAttribute : public IAttribute {
public:
    CNumbersAttribute(const char* name, const video::SColorf& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::vector2d<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::vector3d<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::vector4d<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::vector2d<int>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::vector3d<int>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::vector4d<int>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::position2d<int>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::rect<int>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::CMatrix4<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::quaternion& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::aabbox3d<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::plane3d<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::triangle3d<float>& value,
                      bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::line2d<float>& value, bool extraFlag = false);
    CNumbersAttribute(const char* name, const core::line3d<float>& value, bool extraFlag = false);

    int getInt() const override;
    float getFloat() const override;
    // True when any element is not 0.
    bool getBool() const override;
    core::stringc getString() const override;
    core::stringw getStringW() const override;
    video::SColorf getColorf() const override;
    video::SColor getColor() const override;
    core::vector2d<float> getVector2d() const override;
    core::vector3d<float> getVector3d() const override;
    core::vector4d<float> getVector4d() const override;
    core::vector2d<int> getVector2di() const override;
    core::vector3d<int> getVector3di() const override;
    core::vector4d<int> getVector4di() const override;
    core::position2d<int> getPosition() const override;
    // A list of two gives the rectangle of one point.
    core::rect<int> getRect() const override;
    core::dimension2d<int> getDimension2d() const override;
    core::quaternion getQuaternion() const override;
    // The identity with its first elements replaced by the list.
    core::CMatrix4<float> getMatrix() const override;
    core::aabbox3d<float> getBBox() const override;
    core::plane3d<float> getPlane() const override;
    core::triangle3d<float> getTriangle() const override;
    core::line2d<float> getLine2d() const override;
    core::line2d<int> getLine2di() const override;
    core::line3d<float> getLine3d() const override;
    core::line3d<int> getLine3di() const override;

    // Every element becomes the value.
    void setInt(int value) override;
    void setFloat(float value) override;
    void setBool(bool value) override;
    // Numbers in order, each found by skipping to the next digit or '-'; any separator works.
    void setString(const char* text) override;
    using IAttribute::setString;
    // Into an int list each channel becomes channel × 255, truncated.
    void setColor(const video::SColorf& color) override;
    // Into a float list each byte becomes byte / 255.
    void setColor(const video::SColor& color) override;
    void setVector2d(const core::vector2d<float>& value) override;
    void setVector3d(const core::vector3d<float>& value) override;
    void setVector4d(const core::vector4d<float>& value) override;
    void setVector2di(const core::vector2d<int>& value) override;
    void setVector3di(const core::vector3d<int>& value) override;
    void setVector4di(const core::vector4d<int>& value) override;
    void setPosition(const core::position2d<int>& value) override;
    void setRect(const core::rect<int>& value) override;
    void setDimension2d(const core::dimension2d<int>& value) override;
    void setQuaternion(const core::quaternion& value) override;
    void setMatrix(const core::CMatrix4<float>& value) override;
    void setBBox(const core::aabbox3d<float>& value) override;
    void setPlane(const core::plane3d<float>& value) override;
    void setTriangle(const core::triangle3d<float>& value) override;
    void setLine2d(const core::line2d<float>& value) override;
    void setLine2d(const core::line2d<int>& value) override;
    void setLine3d(const core::line3d<float>& value) override;
    void setLine3d(const core::line3d<int>& value) override;

    // A copy of the float list; an int list first refills it from the ints.
    virtual FloatArray getFloatArray();
    // A copy of the int list; a float list first refills it from the floats, truncated.
    virtual IntArray getIntArray();
    virtual void setBoundingBox(const core::aabbox3d<float>& value);
    virtual void setTriangle3d(const core::triangle3d<float>& value);
    virtual void setVector2d(const core::vector2d<int>& value);
    // The first min(size, count) elements.
    virtual void setFloatArray(const FloatArray& values);
    virtual void setIntArray(const IntArray& values);
    virtual bool isNumberList() const { return true; }
    virtual bool isFloat() const { return m_isFloat; }

    int getCount() const { return m_count; }

    E_ATTRIBUTE_KIND getType() const override { return m_isFloat ? EAK_FLOATLIST : EAK_INTLIST; }
    const char16_t* getTypeString() const override { return m_isFloat ? u"floatlist" : u"intlist"; }

protected:
    // Element k as a double (exact for both lists), 0 past the end.
    double element(int k) const;
    float elementF(int k) const { return static_cast<float>(element(k)); }
    int elementI(int k) const;
    // The identity translated by the first three elements.
    core::CMatrix4<float> translationMatrix() const;
    // The colour as an ARGB integer, and a colour set from one.
    unsigned int getARGB() const;
    void setARGB(unsigned int argb);
    // Zeroes every element, then writes min(count, getCount()) values in element order:
    // truncated toward zero into an int list, converted into a float list.
    void assign(const double* values, int count);

private:
    void init(bool isFloat, const double* values, int count);
    core::stringw joinedText() const;

    FloatArray m_floats;
    IntArray m_ints;
    int m_count = 0;
    bool m_isFloat = true;
};

// The colour kinds read and write ints as the ARGB integer of the colour (0xAARRGGBB).
class CColorfAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;

    int getInt() const override;
    float getFloat() const override;
    void setInt(int value) override;
    void setFloat(float value) override;

    E_ATTRIBUTE_KIND getType() const override { return EAK_COLORF; }
    const char16_t* getTypeString() const override { return u"colorf"; }
};

// Its 16-bit text is the ARGB integer as eight lowercase hex digits, while its 8-bit text stays
// the number list.
class CColorAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;

    int getInt() const override;
    float getFloat() const override;
    core::stringw getStringW() const override;
    void setInt(int value) override;
    void setFloat(float value) override;
    // A hex number of at most 8 digits, as an ARGB integer; 0 when there is none.
    void setString(const char* text) override;
    using IAttribute::setString;

    E_ATTRIBUTE_KIND getType() const override { return EAK_COLOR; }
    const char16_t* getTypeString() const override { return u"color"; }
};

// The 2D vectors and the int vectors have the identity as their matrix.
class CVector2DAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_KIND getType() const override { return EAK_VECTOR2D; }
    const char16_t* getTypeString() const override { return u"vector2d"; }
};

class CVector2DIAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_KIND getType() const override { return EAK_VECTOR2DI; }
    const char16_t* getTypeString() const override { return u"vector2di"; }
};

class CVector3DIAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_KIND getType() const override { return EAK_VECTOR3DI; }
    const char16_t* getTypeString() const override { return u"vector3di"; }
};

class CVector4DIAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override { return core::CMatrix4<float>(); }
    E_ATTRIBUTE_KIND getType() const override { return EAK_VECTOR4DI; }
    const char16_t* getTypeString() const override { return u"vector4di"; }
};

// The float 3D and 4D vectors have the identity translated by (x, y, z) as their matrix.
class CVector3DAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override { return translationMatrix(); }
    E_ATTRIBUTE_KIND getType() const override { return EAK_VECTOR3D; }
    const char16_t* getTypeString() const override { return u"vector3d"; }
};

class CVector4DAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override { return translationMatrix(); }
    E_ATTRIBUTE_KIND getType() const override { return EAK_VECTOR4D; }
    const char16_t* getTypeString() const override { return u"vector4d"; }
};

class CPosition2DAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    E_ATTRIBUTE_KIND getType() const override { return EAK_POSITION; }
    const char16_t* getTypeString() const override { return u"position"; }
};

class CRectAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    E_ATTRIBUTE_KIND getType() const override { return EAK_RECT; }
    const char16_t* getTypeString() const override { return u"rect"; }
};

// Its quaternion is the rotation of its matrix.
class CMatrixAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::quaternion getQuaternion() const override;
    E_ATTRIBUTE_KIND getType() const override { return EAK_MATRIX; }
    const char16_t* getTypeString() const override { return u"matrix"; }
};

// Its matrix is the rotation matrix of its quaternion (the transposed layout).
class CQuaternionAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::CMatrix4<float> getMatrix() const override;
    E_ATTRIBUTE_KIND getType() const override { return EAK_QUATERNION; }
    const char16_t* getTypeString() const override { return u"quaternion"; }
};

class CBBoxAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    E_ATTRIBUTE_KIND getType() const override { return EAK_BOX3D; }
    const char16_t* getTypeString() const override { return u"box3d"; }
};

class CPlaneAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    E_ATTRIBUTE_KIND getType() const override { return EAK_PLANE; }
    const char16_t* getTypeString() const override { return u"plane"; }
};

// Its plane is the plane through its three points.
class CTriangleAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    core::plane3d<float> getPlane() const override;
    E_ATTRIBUTE_KIND getType() const override { return EAK_TRIANGLE; }
    const char16_t* getTypeString() const override { return u"triangle"; }
};

class CLine2dAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    E_ATTRIBUTE_KIND getType() const override { return EAK_LINE2D; }
    const char16_t* getTypeString() const override { return u"line2d"; }
};

class CLine3dAttribute : public CNumbersAttribute {
public:
    using CNumbersAttribute::CNumbersAttribute;
    E_ATTRIBUTE_KIND getType() const override { return EAK_LINE3D; }
    const char16_t* getTypeString() const override { return u"line3d"; }
};

}  // namespace io
}  // namespace talvek
