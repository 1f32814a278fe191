// An attribute set: a tree of named groups, each holding an ordered list of named, typed
// attributes (IAttribute). Engine objects serialize their settings into a set by name, open a
// group for a sub-object and close it again; deserializing reads the values back by name and
// gets defaults for what is missing.
//
// Every operation but the group operations works on the current group only, never its parents or
// children. Names are exact, case-sensitive 8-bit text; the add operations never check them, so a
// group may hold several attributes of one name, and lookups by name find the first. Indices
// count the current group's attributes in order of addition.
//
// Per value type ("family") there are six operations:
// - add<Family>(name, value, flag) appends a new attribute of the family's kind;
// - addStringAs<Family>(name, text, flag) appends one with its zero value, then sets it from text;
// - setAttribute(name, value) sets the first attribute of that name through the attribute's
//   setter (which converts to the attribute's own kind), or appends a new one when the name is
//   missing;
// - get<Family>(name) and get<Family>(index) give the value, or the family's default when the
//   attribute is missing;
// - setAttribute(index, value) sets by index; out of range does nothing.
// A set never logs and never fails: what cannot be found gives defaults or does nothing.
//
// Created with one reference (CAttributes). One thread at a time.
#pragma once

#include <cstddef>
#include <type_traits>

#include "talvek/io/IAttribute.h"

namespace talvek {
namespace io {

// The six operations of one family (see the file comment).
#define TALVEK_ATTRIBUTE_FAMILY(Family, Value)                                                     \
    virtual void add##Family(const char* name, Value value, bool flag = false) = 0;                \
    virtual void addStringAs##Family(const char* name, const char16_t* text,                       \
                                     bool flag = false) = 0;                                       \
    virtual void setAttribute(const char* name, Value value) = 0;                                  \
    virtual AttributeValue<Value> get##Family(const char* name) const = 0;                         \
    virtual AttributeValue<Value> get##Family(int index) const = 0;                                \
    virtual void setAttribute(int index, Value value) = 0;

// The value type a family's getters return: its parameter type without const and reference.
template <typename Value> using AttributeValue = std::remove_cv_t<std::remove_reference_t<Value>>;

class IAttributes : public IReferenceCounted {
public:
    // Number of attributes of the current group.
    virtual int getAttributeCount() const = 0;
    // Null when the index is out of range.
    virtual const char* getAttributeName(int index) const = 0;
    // EAK_UNKNOWN when missing.
    virtual E_ATTRIBUTE_KIND getAttributeType(const char* name) const = 0;
    virtual E_ATTRIBUTE_KIND getAttributeType(int index) const = 0;
    // "unknown" when missing.
    virtual const char16_t* getAttributeTypeString(const char* name) const = 0;
    virtual const char16_t* getAttributeTypeString(int index) const = 0;
    virtual bool existsAttribute(const char* name) const = 0;
    // -1 when missing.
    virtual int findAttribute(const char* name) const = 0;
    // Drops every attribute and group; the root becomes current.
    virtual void clear() = 0;

    // Enters the current group's child of that name, creating it when missing.
    virtual void push(const char* name) = 0;
    // The same with the number appended in decimal.
    virtual void push(const char* name, int number) = 0;
    // The same with "group" followed by the number.
    virtual void push(int number) = 0;
    // The parent becomes current; at the root nothing changes.
    virtual void pop() = 0;
    // Number of children of the current group.
    virtual int getGroupsCount() const = 0;
    // Child `index` of the current group becomes current; past the last child nothing changes.
    virtual void setGroup(unsigned index) = 0;
    // The current group's name (empty for the root).
    virtual core::stringc getGroupName() const = 0;

    TALVEK_ATTRIBUTE_FAMILY(Int, int)
    TALVEK_ATTRIBUTE_FAMILY(Float, float)

    // 8-bit text: the getters use the attribute's getString, the setters setString(const char*).
    // A null text in setAttribute(name, text) removes the attribute of that name.
    virtual void addString(const char* name, const char* text, bool flag = false) = 0;
    virtual void setAttribute(const char* name, const char* text) = 0;
    virtual core::stringc getString(const char* name) const = 0;
    // Copies the text with its terminator, cut to fit outSize characters; empty text when the
    // name is missing.
    virtual void getString(const char* name, char* out, std::size_t outSize) const = 0;
    virtual core::stringc getString(int index) const = 0;
    virtual void setAttribute(int index, const char* text) = 0;

    // 16-bit text: the same over getStringW and setString(const char16_t*).
    virtual void addString(const char* name, const char16_t* text, bool flag = false) = 0;
    virtual void setAttribute(const char* name, const char16_t* text) = 0;
    virtual core::stringw getStringW(const char* name) const = 0;
    virtual void getStringW(const char* name, char16_t* out, std::size_t outSize) const = 0;
    virtual core::stringw getStringW(int index) const = 0;
    virtual void setAttribute(int index, const char16_t* text) = 0;

    // Binary data, kept as hex text. The getters leave out untouched when the attribute is
    // missing.
    virtual void addBinary(const char* name, const void* data, int length, bool flag = false) = 0;
    // The hex text is taken unchanged.
    virtual void addStringAsBinary(const char* name, const char16_t* text, bool flag = false) = 0;
    virtual void setAttribute(const char* name, const void* data, int length) = 0;
    virtual void getBinaryData(const char* name, void* out, int maxLength) const = 0;
    virtual void getBinaryData(int index, void* out, int maxLength) const = 0;
    virtual void setAttribute(int index, const void* data, int length) = 0;

    // A list of 16-bit texts (no text form).
    virtual void addArray(const char* name, const StringWArray& texts, bool flag = false) = 0;
    virtual void setAttribute(const char* name, const StringWArray& texts) = 0;
    virtual StringWArray getArray(const char* name) const = 0;
    virtual StringWArray getArray(int index) const = 0;
    virtual void setAttribute(int index, const StringWArray& texts) = 0;

    TALVEK_ATTRIBUTE_FAMILY(Bool, bool)

    // Enumerations: a value text and a null-terminated literal list (null means none).
    virtual void addEnum(const char* name, const char* value, const char* const* literals,
                         bool flag = false) = 0;
    // Adds an enum of empty value, then sets it to literal `index`.
    virtual void addEnum(const char* name, int index, const char* const* literals,
                         bool flag = false) = 0;
    // Sets the value and appends the literals to those the attribute has.
    virtual void setAttribute(const char* name, const char* value, const char* const* literals) = 0;
    // The value text; null when missing or not an enum.
    virtual const char* getEnum(const char* name) const = 0;
    // The index of the value in `literals`, compared exactly (unlike the enum attribute's own
    // getInt, which ignores case); -1 when missing, not an enum or not listed.
    virtual int getEnum(const char* name, const char* const* literals) const = 0;
    virtual int getEnum(int index, const char* const* literals) const = 0;
    virtual const char* getEnum(int index) const = 0;
    // Copies the enum's literals into out; out keeps what it held when the attribute is missing
    // or not an enum.
    virtual void getAttributeEnumerationLiteralsOfEnumeration(const char* name,
                                                              StringCArray& out) const = 0;
    virtual void getAttributeEnumerationLiteralsOfEnumeration(int index,
                                                              StringCArray& out) const = 0;
    virtual void setAttribute(int index, const char* value, const char* const* literals) = 0;

    TALVEK_ATTRIBUTE_FAMILY(Color, const video::SColor&)
    TALVEK_ATTRIBUTE_FAMILY(Colorf, const video::SColorf&)
    TALVEK_ATTRIBUTE_FAMILY(Vector2di, const core::vector2d<int>&)
    TALVEK_ATTRIBUTE_FAMILY(Vector3di, const core::vector3d<int>&)
    TALVEK_ATTRIBUTE_FAMILY(Vector4di, const core::vector4d<int>&)
    TALVEK_ATTRIBUTE_FAMILY(Vector2d, const core::vector2d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Vector3d, const core::vector3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Vector4d, const core::vector4d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Position2d, const core::position2d<int>&)
    TALVEK_ATTRIBUTE_FAMILY(Rect, const core::rect<int>&)
    TALVEK_ATTRIBUTE_FAMILY(Matrix, const core::CMatrix4<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Quaternion, const core::quaternion&)
    TALVEK_ATTRIBUTE_FAMILY(Box3d, const core::aabbox3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Plane3d, const core::plane3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Triangle3d, const core::triangle3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Line2d, const core::line2d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Line3d, const core::line3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY(Texture, const boost::intrusive_ptr<video::ITexture>&)
    TALVEK_ATTRIBUTE_FAMILY(Light, const boost::intrusive_ptr<video::CLight>&)
    TALVEK_ATTRIBUTE_FAMILY(UserPointer, void*)
};

#undef TALVEK_ATTRIBUTE_FAMILY

}  // namespace io
}  // namespace talvek
