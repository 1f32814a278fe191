// The attribute set (IAttributes): a tree of groups, each holding its attributes and child
// groups by one reference each. Made with one reference, which belongs to the creator; it hands
// its video driver to every texture attribute it creates. One thread at a time.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/io/IAttributes.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace io {

#define TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Family, Value)                                           \
    void add##Family(const char* name, Value value, bool flag = false) override;                   \
    void addStringAs##Family(const char* name, const char16_t* text, bool flag = false) override;  \
    void setAttribute(const char* name, Value value) override;                                     \
    AttributeValue<Value> get##Family(const char* name) const override;                            \
    AttributeValue<Value> get##Family(int index) const override;                                   \
    void setAttribute(int index, Value value) override;

class CAttributes : public IAttributes {
public:
    // The driver may be null (texture attributes then have no text); it must outlive the set.
    explicit CAttributes(video::IVideoDriver* driver = nullptr);
    ~CAttributes() override;

    int getAttributeCount() const override;
    const char* getAttributeName(int index) const override;
    E_ATTRIBUTE_KIND getAttributeType(const char* name) const override;
    E_ATTRIBUTE_KIND getAttributeType(int index) const override;
    const char16_t* getAttributeTypeString(const char* name) const override;
    const char16_t* getAttributeTypeString(int index) const override;
    bool existsAttribute(const char* name) const override;
    int findAttribute(const char* name) const override;
    void clear() override;

    void push(const char* name) override;
    void push(const char* name, int number) override;
    void push(int number) override;
    void pop() override;
    int getGroupsCount() const override;
    void setGroup(unsigned index) override;
    core::stringc getGroupName() const override;

    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Int, int)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Float, float)

    void addString(const char* name, const char* text, bool flag = false) override;
    void setAttribute(const char* name, const char* text) override;
    core::stringc getString(const char* name) const override;
    void getString(const char* name, char* out, std::size_t outSize) const override;
    core::stringc getString(int index) const override;
    void setAttribute(int index, const char* text) override;

    void addString(const char* name, const char16_t* text, bool flag = false) override;
    void setAttribute(const char* name, const char16_t* text) override;
    core::stringw getStringW(const char* name) const override;
    void getStringW(const char* name, char16_t* out, std::size_t outSize) const override;
    core::stringw getStringW(int index) const override;
    void setAttribute(int index, const char16_t* text) override;

    void addBinary(const char* name, const void* data, int length, bool flag = false) override;
    void addStringAsBinary(const char* name, const char16_t* text, bool flag = false) override;
    void setAttribute(const char* name, const void* data, int length) override;
    void getBinaryData(const char* name, void* out, int maxLength) const override;
    void getBinaryData(int index, void* out, int maxLength) const override;
    void setAttribute(int index, const void* data, int length) override;

    void addArray(const char* name, const StringWArray& texts, bool flag = false) override;
    void setAttribute(const char* name, const StringWArray& texts) override;
    StringWArray getArray(const char* name) const override;
    StringWArray getArray(int index) const override;
    void setAttribute(int index, const StringWArray& texts) override;

    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Bool, bool)

    void addEnum(const char* name, const char* value, const char* const* literals,
                 bool flag = false) override;
    void addEnum(const char* name, int index, const char* const* literals,
                 bool flag = false) override;
    void setAttribute(const char* name, const char* value, const char* const* literals) override;
    const char* getEnum(const char* name) const override;
    int getEnum(const char* name, const char* const* literals) const override;
    int getEnum(int index, const char* const* literals) const override;
    const char* getEnum(int index) const override;
    void getAttributeEnumerationLiteralsOfEnumeration(const char* name,
                                                      StringCArray& out) const override;
    void getAttributeEnumerationLiteralsOfEnumeration(int index, StringCArray& out) const override;
    void setAttribute(int index, const char* value, const char* const* literals) override;

    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Color, const video::SColor&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Colorf, const video::SColorf&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Vector2di, const core::vector2d<int>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Vector3di, const core::vector3d<int>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Vector4di, const core::vector4d<int>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Vector2d, const core::vector2d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Vector3d, const core::vector3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Vector4d, const core::vector4d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Position2d, const core::position2d<int>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Rect, const core::rect<int>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Matrix, const core::CMatrix4<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Quaternion, const core::quaternion&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Box3d, const core::aabbox3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Plane3d, const core::plane3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Triangle3d, const core::triangle3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Line2d, const core::line2d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Line3d, const core::line3d<float>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Texture, const boost::intrusive_ptr<video::ITexture>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(Light, const boost::intrusive_ptr<video::CLight>&)
    TALVEK_ATTRIBUTE_FAMILY_OVERRIDES(UserPointer, void*)

private:
    // One group: its name, its attributes and child groups in order (one reference each) and its
    // parent (null for the root).
    struct SContext : public IReferenceCounted {
        SContext(const char* groupName, SContext* parentGroup);
        ~SContext() override;
        // Drops the child groups and then the attributes. The subtree is taken apart without
        // recursion, so that however deep a file nests its groups the stack stays flat.
        void clear();

        core::stringc name;
        std::vector<IAttribute*, core::SAllocator<IAttribute*>> attributes;
        std::vector<SContext*, core::SAllocator<SContext*>> children;
        SContext* parent;
    };

    // The first attribute of that name in the current group, or null.
    IAttribute* find(const char* name) const;
    // The attribute at that index of the current group, or null.
    IAttribute* at(int index) const;
    // Appends an attribute the set has just created (taking its reference) and returns it.
    IAttribute* append(IAttribute* attribute);
    void removeFirst(const char* name);
    // setAttribute of the two text families: a null text removes the first attribute of that
    // name; otherwise that attribute takes the text, or a new string attribute of its width.
    template <class Char> void setText(const char* name, const Char* text);

    SContext* m_root;
    SContext* m_current;
    video::IVideoDriver* m_driver;
};

#undef TALVEK_ATTRIBUTE_FAMILY_OVERRIDES

}  // namespace io
}  // namespace talvek
