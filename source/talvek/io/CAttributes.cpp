/*
 * Stores named, typed values in a tree of groups and reads or changes them by name or by index.
 * Lookups see the current group alone; push(), setGroup() and pop() move that position through the
 * tree. Each access first gets the attribute object from find() or at() and then leaves the
 * conversion to that object's own get or set operation. A missing attribute is no error: value
 * getters return a default, setters by name normally add it, and setters by index do nothing.
 * Groups own their attributes and subgroups and drop them in clear().
 */
#include "talvek/io/CAttributes.h"

#include <cstring>
#include <utility>

#include "talvek/core/numberText.h"
#include "talvek/io/CEnumAttribute.h"
#include "talvek/io/CNumbersAttribute.h"
#include "talvek/io/CReferenceAttributes.h"
#include "talvek/io/CScalarAttributes.h"
#include "talvek/io/CStringAttribute.h"

namespace talvek {
namespace io {

namespace {

// The group list that receives the new object takes over its creation reference and gives it back
// with drop(), so callers of make() neither grab nor delete.
template <typename T, typename... Args> T* make(Args&&... args)
{
    return new T(std::forward<Args>(args)...);
}

// Copies as much as fits and always terminates a buffer that has room: "texture" into a buffer of
// 5 gives "text" and the terminator. outSize counts characters, not bytes.
template <typename Char>
void copyText(const std::basic_string<Char, std::char_traits<Char>, core::SAllocator<Char>>& text,
              Char* out, std::size_t outSize)
{
    // With a size of 0 there is no room for the terminator, and outSize - 1 below would wrap to a
    // huge unsigned value.
    if (outSize == 0) {
        return;
    }
    const std::size_t length = text.size() < outSize - 1 ? text.size() : outSize - 1;
    // memcpy() counts bytes, so the character count is scaled: 4 char16_t are 8 bytes.
    std::memcpy(out, text.c_str(), length * sizeof(Char));
    out[length] = 0;
}

// The plane returned for a missing attribute: normal (0, 1, 0) through the origin. The negative
// zero compares equal to 0.0f but keeps its sign bit, which can show up when the value is printed
// or compared byte by byte.
core::plane3d<float> defaultPlane()
{
    core::plane3d<float> plane;
    plane.Normal.set(0, 1, 0);
    plane.D = -0.0f;
    return plane;
}

}  // namespace

// A null name becomes the empty name, because a string cannot be built from a null pointer. The
// parent is a plain back pointer without a reference; a grab here would make parent and child keep
// each other alive.
CAttributes::SContext::SContext(const char* groupName, SContext* parentGroup)
    : name(groupName ? groupName : ""), parent(parentGroup)
{
}

CAttributes::SContext::~SContext()
{
    clear();
}

// Frees the whole subtree with a work list instead of recursion, so deep nesting cannot exhaust
// the stack. With children A and B, and A1 below A, the list starts as A, B; B is dropped, then A
// is taken out, A1 is added and A is dropped, and A1 goes last. The group itself stays usable and
// empty.
void CAttributes::SContext::clear()
{
    // Every descendant is detached from its children before it is dropped, so no destructor
    // below finds anything to recurse into.
    std::vector<SContext*, core::SAllocator<SContext*>> pending;
    // The swap leaves this group without children at once, so it never lists a group that has been
    // dropped.
    pending.swap(children);
    while (!pending.empty()) {
        SContext* group = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), group->children.begin(), group->children.end());
        // The destructor of a group calls clear() as well. If the list were left filled, the
        // children would be dropped once there and once more from the work list.
        group->children.clear();
        group->drop();
    }
    for (IAttribute* attribute : attributes) {
        attribute->drop();
    }
    attributes.clear();
}

// m_current starts as a copy of m_root, so m_root has to be declared before it in the class;
// members are initialised in declaration order.
CAttributes::CAttributes(video::IVideoDriver* driver)
    : m_root(make<SContext>("", nullptr)), m_current(m_root), m_driver(driver)
{
}

// Dropping the root takes the whole tree with it. m_current only points into that tree and holds
// no reference of its own.
CAttributes::~CAttributes()
{
    m_root->drop();
}

// Searches the current group from the front with an exact, case-sensitive comparison. When a name
// occurs twice, the first one added answers, and the later one can be reached only by index. A
// null name finds nothing, so the getters built on this return their defaults.
IAttribute* CAttributes::find(const char* name) const
{
    if (!name) {
        return nullptr;
    }
    for (IAttribute* attribute : m_current->attributes) {
        if (std::strcmp(attribute->getName(), name) == 0) {
            return attribute;
        }
    }
    return nullptr;
}

// The index counts the attributes of the current group in the order they were added. A negative or
// too large index gives null, which the callers turn into a default value or into doing nothing.
IAttribute* CAttributes::at(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_current->attributes.size()) {
        return nullptr;
    }
    return m_current->attributes[static_cast<std::size_t>(index)];
}

// Takes over the reference of the attribute and does not look for an existing one of the same
// name, so repeated add calls create duplicates. The pointer is returned so that a caller can go
// on to fill the attribute, as the addStringAs functions do.
IAttribute* CAttributes::append(IAttribute* attribute)
{
    m_current->attributes.push_back(attribute);
    return attribute;
}

// The name must not be null, since it goes straight to strcmp(). Later attributes move down by one
// index, so indices obtained before the call may no longer fit.
void CAttributes::removeFirst(const char* name)
{
    auto& attributes = m_current->attributes;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (std::strcmp((*it)->getName(), name) == 0) {
            IAttribute* attribute = *it;
            // Taken out of the list before the drop, so the list does not hold a pointer to a
            // destroyed attribute.
            attributes.erase(it);
            attribute->drop();
            return;
        }
    }
}

// Counts the attributes of the current group without those of its subgroups.
int CAttributes::getAttributeCount() const
{
    return static_cast<int>(m_current->attributes.size());
}

const char* CAttributes::getAttributeName(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getName() : nullptr;
}

E_ATTRIBUTE_KIND CAttributes::getAttributeType(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getType() : EAK_UNKNOWN;
}

E_ATTRIBUTE_KIND CAttributes::getAttributeType(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getType() : EAK_UNKNOWN;
}

const char16_t* CAttributes::getAttributeTypeString(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getTypeString() : u"unknown";
}

const char16_t* CAttributes::getAttributeTypeString(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getTypeString() : u"unknown";
}

bool CAttributes::existsAttribute(const char* name) const
{
    return find(name) != nullptr;
}

// find() settles which attribute is meant, and the loop then looks for that same object by
// address. With the names "a", "b", "a", asking for "a" gives 0, not 2.
int CAttributes::findAttribute(const char* name) const
{
    const IAttribute* attribute = find(name);
    if (!attribute) {
        return -1;
    }
    const auto& attributes = m_current->attributes;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (attributes[i] == attribute) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CAttributes::clear()
{
    m_root->clear();
    // The current group may just have been destroyed, so the position has to go back to the root,
    // the one group that survives.
    m_current = m_root;
}

// Enters the child group of that name and creates it only if there is none. Pushing the same name
// again after a pop() therefore continues the earlier group instead of starting a second one. A
// null name counts as the empty name.
void CAttributes::push(const char* name)
{
    const char* groupName = name ? name : "";
    for (SContext* child : m_current->children) {
        if (child->name == groupName) {
            m_current = child;
            return;
        }
    }
    // The current group becomes the parent, which is where pop() will return to.
    SContext* child = make<SContext>(groupName, m_current);
    m_current->children.push_back(child);
    m_current = child;
}

void CAttributes::push(const char* name, int number)
{
    // The number is appended as text: "layer" and 3 give the group "layer3".
    const core::stringc groupName = core::stringc(name ? name : "") + core::int2stringc(number);
    push(groupName.c_str());
}

void CAttributes::push(int number)
{
    // push(3) enters the group "group3".
    push("group", number);
}

void CAttributes::pop()
{
    // The root has no parent: an unbalanced pop stays there.
    if (m_current->parent) {
        m_current = m_current->parent;
    }
}

int CAttributes::getGroupsCount() const
{
    return static_cast<int>(m_current->children.size());
}

// Enters an existing child by its position, in order of creation. An index past the end leaves the
// position unchanged, and a matching pop() would then leave the outer group, so compare with
// getGroupsCount() first.
void CAttributes::setGroup(unsigned index)
{
    if (index < m_current->children.size()) {
        m_current = m_current->children[index];
    }
}

core::stringc CAttributes::getGroupName() const
{
    return m_current->name;
}

// The six operations of a family. `Create` makes the attribute from `name`, `value` and `flag`;
// `Get` and `Set` are the attribute's operations; `Default` is the value of a missing attribute.
#define TALVEK_ATTRIBUTE_FAMILY_IMPL(Family, Value, Create, Get, Set, Default)                     \
    void CAttributes::add##Family(const char* name, Value value, bool flag)                        \
    {                                                                                              \
        append(Create);                                                                            \
    }                                                                                              \
    void CAttributes::addStringAs##Family(const char* name, const char16_t* text, bool flag)       \
    {                                                                                              \
        const AttributeValue<Value> value{};                                                       \
        append(Create)->setString(text ? text : u"");                                              \
    }                                                                                              \
    void CAttributes::setAttribute(const char* name, Value value)                                  \
    {                                                                                              \
        if (IAttribute* attribute = find(name)) {                                                  \
            attribute->Set(value);                                                                 \
            return;                                                                                \
        }                                                                                          \
        const bool flag = false;                                                                   \
        append(Create);                                                                            \
    }                                                                                              \
    AttributeValue<Value> CAttributes::get##Family(const char* name) const                         \
    {                                                                                              \
        const IAttribute* attribute = find(name);                                                  \
        return attribute ? attribute->Get() : Default;                                             \
    }                                                                                              \
    AttributeValue<Value> CAttributes::get##Family(int index) const                                \
    {                                                                                              \
        const IAttribute* attribute = at(index);                                                   \
        return attribute ? attribute->Get() : Default;                                             \
    }                                                                                              \
    void CAttributes::setAttribute(int index, Value value)                                         \
    {                                                                                              \
        if (IAttribute* attribute = at(index)) {                                                   \
            attribute->Set(value);                                                                 \
        }                                                                                          \
    }

// The add function appends without checking for the name; the addStringAs form appends a default
// value and lets setString() read the text into it. Setting by name goes through the existing
// attribute's own setter, so an attribute of another kind is kept and handed the value rather than
// replaced; a missing one is added with the flag false. Setting by index only updates. The Create
// argument is pasted into these bodies and uses their local names `name`, `value` and `flag`, so
// renaming one of them in the macro breaks every family.
TALVEK_ATTRIBUTE_FAMILY_IMPL(Int, int, make<CIntAttribute>(name, value, flag), getInt, setInt, 0)
TALVEK_ATTRIBUTE_FAMILY_IMPL(Float, float, make<CFloatAttribute>(name, value, flag), getFloat,
                             setFloat, 0.0f)
TALVEK_ATTRIBUTE_FAMILY_IMPL(Bool, bool, make<CBoolAttribute>(name, value, flag), getBool, setBool,
                             false)
TALVEK_ATTRIBUTE_FAMILY_IMPL(Color, const video::SColor&,
                             make<CColorAttribute>(name, video::SColorf(value), flag), getColor,
                             setColor, video::SColor(0u))
TALVEK_ATTRIBUTE_FAMILY_IMPL(Colorf, const video::SColorf&,
                             make<CColorfAttribute>(name, value, flag), getColorf, setColor,
                             video::SColorf(0.0f, 0.0f, 0.0f, 1.0f))
TALVEK_ATTRIBUTE_FAMILY_IMPL(Vector2di, const core::vector2d<int>&,
                             make<CVector2DIAttribute>(name, value, flag), getVector2di,
                             setVector2di, core::vector2d<int>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Vector3di, const core::vector3d<int>&,
                             make<CVector3DIAttribute>(name, value, flag), getVector3di,
                             setVector3di, core::vector3d<int>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Vector4di, const core::vector4d<int>&,
                             make<CVector4DIAttribute>(name, value, flag), getVector4di,
                             setVector4di, core::vector4d<int>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Vector2d, const core::vector2d<float>&,
                             make<CVector2DAttribute>(name, value, flag), getVector2d, setVector2d,
                             core::vector2d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Vector3d, const core::vector3d<float>&,
                             make<CVector3DAttribute>(name, value, flag), getVector3d, setVector3d,
                             core::vector3d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Vector4d, const core::vector4d<float>&,
                             make<CVector4DAttribute>(name, value, flag), getVector4d, setVector4d,
                             core::vector4d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Position2d, const core::position2d<int>&,
                             make<CPosition2DAttribute>(name, value, flag), getPosition,
                             setPosition, core::position2d<int>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Rect, const core::rect<int>&, make<CRectAttribute>(name, value, flag),
                             getRect, setRect, core::rect<int>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Matrix, const core::CMatrix4<float>&,
                             make<CMatrixAttribute>(name, value, flag), getMatrix, setMatrix,
                             core::CMatrix4<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Quaternion, const core::quaternion&,
                             make<CQuaternionAttribute>(name, value, flag), getQuaternion,
                             setQuaternion, core::quaternion(0.0f, 1.0f, 0.0f, 0.0f))
TALVEK_ATTRIBUTE_FAMILY_IMPL(Box3d, const core::aabbox3d<float>&,
                             make<CBBoxAttribute>(name, value, flag), getBBox, setBBox,
                             core::aabbox3d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Plane3d, const core::plane3d<float>&,
                             make<CPlaneAttribute>(name, value, flag), getPlane, setPlane,
                             defaultPlane())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Triangle3d, const core::triangle3d<float>&,
                             make<CTriangleAttribute>(name, value, flag), getTriangle, setTriangle,
                             core::triangle3d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Line2d, const core::line2d<float>&,
                             make<CLine2dAttribute>(name, value, flag), getLine2d, setLine2d,
                             core::line2d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Line3d, const core::line3d<float>&,
                             make<CLine3dAttribute>(name, value, flag), getLine3d, setLine3d,
                             core::line3d<float>())
TALVEK_ATTRIBUTE_FAMILY_IMPL(Texture, const boost::intrusive_ptr<video::ITexture>&,
                             make<CTextureAttribute>(name, value, m_driver, flag), getTexture,
                             setTexture, nullptr)
TALVEK_ATTRIBUTE_FAMILY_IMPL(Light, const boost::intrusive_ptr<video::CLight>&,
                             make<CLightAttribute>(name, value, flag), getLight, setLight, nullptr)
TALVEK_ATTRIBUTE_FAMILY_IMPL(UserPointer, void*, make<CUserPointerAttribute>(name, value, flag),
                             getUserPointer, setUserPointer, nullptr)

#undef TALVEK_ATTRIBUTE_FAMILY_IMPL

void CAttributes::addString(const char* name, const char* text, bool flag)
{
    append(make<CStringAttribute>(name, text, flag));
}

// Shared by the narrow and wide setters. Null text removes the attribute, or does nothing if there
// is none. Otherwise an existing attribute of whatever kind is given the text through setString(),
// and a missing one is added as a string.
template <class Char> void CAttributes::setText(const char* name, const Char* text)
{
    IAttribute* attribute = find(name);
    if (!text) {
        if (attribute) {
            // Removes the same attribute that find() returned, since both take the first match in
            // the current group.
            removeFirst(name);
        }
    } else if (attribute) {
        attribute->setString(text);
    } else {
        addString(name, text);
    }
}

void CAttributes::setAttribute(const char* name, const char* text)
{
    setText(name, text);
}

// A missing attribute and an empty text both give an empty string; existsAttribute() tells them
// apart.
core::stringc CAttributes::getString(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getString() : core::stringc();
}

void CAttributes::getString(const char* name, char* out, std::size_t outSize) const
{
    // For a missing attribute the buffer receives an empty string, so it is terminated whenever
    // outSize is not 0.
    copyText(getString(name), out, outSize);
}

core::stringc CAttributes::getString(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getString() : core::stringc();
}

void CAttributes::setAttribute(int index, const char* text)
{
    // An index carries no name to create an attribute with, so a missing one is passed over.
    if (IAttribute* attribute = at(index)) {
        attribute->setString(text);
    }
}

void CAttributes::addString(const char* name, const char16_t* text, bool flag)
{
    append(make<CStringAttribute>(name, text, flag));
}

void CAttributes::setAttribute(const char* name, const char16_t* text)
{
    setText(name, text);
}

core::stringw CAttributes::getStringW(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getStringW() : core::stringw();
}

void CAttributes::getStringW(const char* name, char16_t* out, std::size_t outSize) const
{
    // outSize is a number of char16_t here; passing a size in bytes would let the copy run past
    // the buffer.
    copyText(getStringW(name), out, outSize);
}

core::stringw CAttributes::getStringW(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getStringW() : core::stringw();
}

void CAttributes::setAttribute(int index, const char16_t* text)
{
    if (IAttribute* attribute = at(index)) {
        attribute->setString(text);
    }
}

void CAttributes::addBinary(const char* name, const void* data, int length, bool flag)
{
    append(make<CBinaryAttribute>(name, data, length, flag));
}

void CAttributes::addStringAsBinary(const char* name, const char16_t* text, bool flag)
{
    // The attribute starts with no data and is filled from the text by setString(). Null text is
    // treated as empty text.
    append(make<CBinaryAttribute>(name, nullptr, 0, flag))->setString(text ? text : u"");
}

void CAttributes::setAttribute(const char* name, const void* data, int length)
{
    if (IAttribute* attribute = find(name)) {
        attribute->setBinary(data, length);
    } else {
        addBinary(name, data, length);
    }
}

// Leaves the buffer untouched when there is no such attribute, and no result tells the caller.
// Fill the buffer beforehand or ask existsAttribute(). maxLength is passed on as the limit for the
// copy.
void CAttributes::getBinaryData(const char* name, void* out, int maxLength) const
{
    if (const IAttribute* attribute = find(name)) {
        attribute->getBinary(out, maxLength);
    }
}

void CAttributes::getBinaryData(int index, void* out, int maxLength) const
{
    if (const IAttribute* attribute = at(index)) {
        attribute->getBinary(out, maxLength);
    }
}

void CAttributes::setAttribute(int index, const void* data, int length)
{
    if (IAttribute* attribute = at(index)) {
        attribute->setBinary(data, length);
    }
}

void CAttributes::addArray(const char* name, const StringWArray& texts, bool flag)
{
    append(make<CStringWArrayAttribute>(name, texts, flag));
}

void CAttributes::setAttribute(const char* name, const StringWArray& texts)
{
    if (IAttribute* attribute = find(name)) {
        // The whole list is handed over; there is no way here to change a single entry.
        attribute->setArray(texts);
    } else {
        addArray(name, texts);
    }
}

StringWArray CAttributes::getArray(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getArray() : StringWArray();
}

StringWArray CAttributes::getArray(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getArray() : StringWArray();
}

void CAttributes::setAttribute(int index, const StringWArray& texts)
{
    if (IAttribute* attribute = at(index)) {
        attribute->setArray(texts);
    }
}

void CAttributes::addEnum(const char* name, const char* value, const char* const* literals,
                          bool flag)
{
    append(make<CEnumAttribute>(name, value, literals, flag));
}

void CAttributes::addEnum(const char* name, int index, const char* const* literals, bool flag)
{
    // The constructor takes the literals first, because setInt() is given only the index and has
    // no list of its own to choose from.
    append(make<CEnumAttribute>(name, "", literals, flag))->setInt(index);
}

void CAttributes::setAttribute(const char* name, const char* value, const char* const* literals)
{
    if (IAttribute* attribute = find(name)) {
        // An existing attribute receives the value together with the list, so callers pass the
        // literals on each call and not only on the first.
        attribute->setEnum(value, literals);
    } else {
        addEnum(name, value, literals);
    }
}

// Returns the text of the enum value, or null when the attribute is missing, so test the result
// before comparing it.
const char* CAttributes::getEnum(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getEnum() : nullptr;
}

namespace {

// The index of the attribute's enum text in a null-terminated list, compared exactly.
int literalIndex(const IAttribute* attribute, const char* const* literals)
{
    // A missing attribute, one without an enum text and a null list all end in -1.
    const char* value = attribute ? attribute->getEnum() : nullptr;
    if (!value || !literals) {
        return -1;
    }
    // The list has to end with a null pointer, the only thing that stops the loop without a match.
    // With "wrap", "clamp", null, the value "clamp" gives 1 and "Clamp" gives -1.
    for (int i = 0; literals[i]; ++i) {
        if (std::strcmp(literals[i], value) == 0) {
            return i;
        }
    }
    return -1;
}

// The type check is what makes the static_cast valid. For a missing attribute or another kind,
// `out` keeps its old contents, so pass an empty array to be able to recognise that case.
void copyLiterals(const IAttribute* attribute, StringCArray& out)
{
    if (attribute && attribute->getType() == EAK_ENUM) {
        out = static_cast<const CEnumAttribute*>(attribute)->getLiterals();
    }
}

}  // namespace

// The result is a position in the caller's list, not in the one stored with the attribute; the two
// may be ordered differently.
int CAttributes::getEnum(const char* name, const char* const* literals) const
{
    return literalIndex(find(name), literals);
}

int CAttributes::getEnum(int index, const char* const* literals) const
{
    return literalIndex(at(index), literals);
}

const char* CAttributes::getEnum(int index) const
{
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getEnum() : nullptr;
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(const char* name,
                                                               StringCArray& out) const
{
    copyLiterals(find(name), out);
}

void CAttributes::getAttributeEnumerationLiteralsOfEnumeration(int index, StringCArray& out) const
{
    copyLiterals(at(index), out);
}

void CAttributes::setAttribute(int index, const char* value, const char* const* literals)
{
    // Updates the value and its literals together, and adds nothing when the index is out of
    // range.
    if (IAttribute* attribute = at(index)) {
        attribute->setEnum(value, literals);
    }
}

}  // namespace io
}  // namespace talvek
