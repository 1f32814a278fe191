/*
 * Turns a stream of XML nodes into attributes and nested groups of a set. The main loop pulls one
 * node at a time, hands element starts to a helper that adds an attribute or enters a group, and
 * handles element ends itself. The helper's result tells the loop how to keep its two depth
 * counters, one for groups entered in the set and one for groups being skipped. The XML reader's
 * position and the set's current group are shared state that both advance, so the helpers must run
 * while the reader still stands on the element.
 */
#include "talvek/io/CXMLAttributesReader.h"

#include <vector>

#include "talvek/core/SAllocator.h"

#include "talvek/core/numberText.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/attributeConversions.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace io {

namespace {

// Null equals nothing, not even another null, so a node without a name matches no element.
bool equals(const char16_t* a, const char16_t* b)
{
    if (!a || !b) {
        return false;
    }
    // Stops at the first difference or at the end of a. The characters reached then decide: for
    // "line2d" and "line3d" they are '2' and '3', for "color" and "colorf" the terminator and 'f'.
    for (; *a != u'\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

using AddFromText = void (IAttributes::*)(const char*, const char16_t*, bool);

// Pairs an element name with the member function of the set that parses its value, so that a new
// text-based kind needs only a table row.
struct SKindElement {
    const char16_t* element;
    AddFromText add;
};

// The elements read through an add-from-text operation. Light and user pointer elements are
// left out on purpose: no text may make either.
const SKindElement kKindElements[] = {
    {u"int", &IAttributes::addStringAsInt},
    {u"float", &IAttributes::addStringAsFloat},
    {u"bool", &IAttributes::addStringAsBool},
    {u"color", &IAttributes::addStringAsColor},
    {u"colorf", &IAttributes::addStringAsColorf},
    {u"vector2d", &IAttributes::addStringAsVector2d},
    {u"vector3d", &IAttributes::addStringAsVector3d},
    {u"vector4d", &IAttributes::addStringAsVector4d},
    {u"vector2di", &IAttributes::addStringAsVector2di},
    {u"vector3di", &IAttributes::addStringAsVector3di},
    {u"vector4di", &IAttributes::addStringAsVector4di},
    {u"position", &IAttributes::addStringAsPosition2d},
    {u"rect", &IAttributes::addStringAsRect},
    {u"matrix", &IAttributes::addStringAsMatrix},
    {u"quaternion", &IAttributes::addStringAsQuaternion},
    {u"box3d", &IAttributes::addStringAsBox3d},
    {u"plane", &IAttributes::addStringAsPlane3d},
    {u"triangle", &IAttributes::addStringAsTriangle3d},
    {u"line2d", &IAttributes::addStringAsLine2d},
    {u"line3d", &IAttributes::addStringAsLine3d},
    {u"texture", &IAttributes::addStringAsTexture},
    {u"binary", &IAttributes::addStringAsBinary},
};

// The index in an XML attribute name "value<index>" (decimal, no leading zeros), or -1.
long valueIndex(const char16_t* name)
{
    static const char16_t kPrefix[] = u"value";
    for (int i = 0; kPrefix[i] != u'\0'; ++i, ++name) {
        // A name shorter than the prefix fails here on its terminator, so the scan never runs past
        // its end.
        if (*name != kPrefix[i]) {
            return -1;
        }
    }
    // Rejecting leading zeros gives each index one spelling: "value0" is 0 and "value10" is 10,
    // but "value" and "value01" give -1.
    if (*name == u'\0' || (*name == u'0' && name[1] != u'\0')) {
        return -1;
    }
    long index = 0;
    for (; *name != u'\0'; ++name) {
        // The limit is tested before the multiplication. The largest index let through, 100000000,
        // grows to at most 1000000009, which still fits a 32-bit long.
        if (*name < u'0' || *name > u'9' || index > 100000000) {
            return -1;
        }
        index = index * 10 + (*name - u'0');
    }
    return index;
}

}  // namespace

CXMLAttributesReader::CXMLAttributesReader(IXMLReader<char16_t, IReferenceCounted>* reader,
                                           bool startsAtElement, const char16_t* elementName)
    : m_reader(reader), m_startsAtElement(startsAtElement),
      m_elementName(elementName ? elementName : u"attributes")
{
}

bool CXMLAttributesReader::read(IAttributes* set)
{
    // Cleared before any check, so an early return leaves no old attributes behind.
    set->clear();
    if (!m_reader) {
        // Without a reader there is nothing to add, which is a failure only if the caller promised
        // a starting element.
        return !m_startsAtElement;
    }
    if (m_startsAtElement && (m_reader->getNodeType() != EXNT_ELEMENT ||
                              !equals(m_reader->getNodeName(), m_elementName))) {
        return false;
    }

    // Groups entered by this read; a closing tag beyond them must not leave the root.
    long openGroups = 0;
    // Depth inside a refused group, whose contents are passed over.
    long refusedDepth = 0;
    while (m_reader->read()) {
        switch (m_reader->getNodeType()) {
        case EXNT_ELEMENT:
            if (refusedDepth > 0) {
                // Nested groups are counted to find the closing tag that belongs to the refused
                // one. A refused group holding one inner group takes the depth through 1, 2, 1, 0,
                // and reading resumes after that.
                refusedDepth += equals(m_reader->getNodeName(), u"group") ? 1 : 0;
                break;
            }
            switch (readAttributeElement(set)) {
            case EElementRead::ENTERED_GROUP:
                ++openGroups;
                break;
            case EElementRead::REFUSED_GROUP:
                // The refused group itself counts as the first level; it was never pushed, so
                // openGroups stays as it is.
                refusedDepth = 1;
                break;
            case EElementRead::NO_GROUP:
                break;
            }
            break;
        case EXNT_ELEMENT_END:
            // Tested before the skipping below, so the outer closing tag ends the read even inside
            // a refused group.
            if (equals(m_reader->getNodeName(), m_elementName)) {
                return true;
            }
            if (refusedDepth > 0) {
                // This closing tag must not reach the pop below, because the set never entered the
                // group.
                refusedDepth -= equals(m_reader->getNodeName(), u"group") ? 1 : 0;
                break;
            }
            if (equals(m_reader->getNodeName(), u"group")) {
                if (openGroups > 0) {
                    // Each pop matches one push made by readAttributeElement during this read,
                    // which keeps the set and openGroups in step.
                    set->pop();
                    --openGroups;
                } else {
                    os::Printer::log("CXMLAttributesReader::read: closing group without an "
                                     "open group ignored",
                                     ELL_WARNING);
                }
            }
            break;
        default:
            break;
        }
    }
    // The input ended before the outer closing tag; what was added so far is kept.
    return true;
}

// Settles the name first, since groups and attributes both need it, then picks the operation by
// element name. The result speaks of groups only: a refused attribute returns NO_GROUP because the
// caller has no depth to track for it.
CXMLAttributesReader::EElementRead CXMLAttributesReader::readAttributeElement(IAttributes* set)
{
    const char16_t* element = m_reader->getNodeName();
    const bool group = equals(element, u"group");
    // A missing or empty "name" gives an empty name; any other must narrow whole.
    const char16_t* text = m_reader->getAttributeValue(u"name");
    core::stringc name;
    if (text && *text && !core::narrowName(text, name)) {
        os::Printer::log(group ? "CXMLAttributesReader::read: group refused with its contents: "
                                 "its name narrows to a NUL byte"
                               : "CXMLAttributesReader::read: attribute refused: its name "
                                 "narrows to a NUL byte",
                         ELL_WARNING);
        return group ? EElementRead::REFUSED_GROUP : EElementRead::NO_GROUP;
    }

    if (group) {
        set->push(name.c_str());
        return EElementRead::ENTERED_GROUP;
    }
    // Handled before "value" is looked up, because the texts of an array sit in numbered XML
    // attributes instead.
    if (equals(element, u"stringwarray")) {
        readStringArray(set, name.c_str());
        return EElementRead::NO_GROUP;
    }

    const char16_t* value = m_reader->getAttributeValueSafe(u"value");
    if (equals(element, u"enum")) {
        // The value names a literal: one that does not narrow whole counts as missing, rather
        // than being cut into another literal.
        core::stringc literal;
        if (*value && !core::narrowName(value, literal))
            os::Printer::log("CXMLAttributesReader::read: enum value refused: it narrows to a NUL "
                             "byte",
                             ELL_WARNING);
        set->addEnum(name.c_str(), literal.c_str(), nullptr);
    } else if (equals(element, u"string")) {
        // The value is passed on as 16-bit text, so it needs no narrowing check.
        set->addString(name.c_str(), value);
    } else {
        // An element matching no row falls out of the loop and adds nothing.
        for (const SKindElement& kind : kKindElements) {
            if (equals(element, kind.element)) {
                (set->*kind.add)(name.c_str(), value, false);
                break;
            }
        }
    }
    return EElementRead::NO_GROUP;
}

// Sizes the array from "count", then fills it in one pass over the XML attributes, placing each
// text by the index in its name. With count 5 and the attributes name, count, value0 and value1,
// the count is lowered to 4 and the last two texts stay empty.
void CXMLAttributesReader::readStringArray(IAttributes* set, const char* name)
{
    // Every text is one XML attribute of the element (the missing ones are empty), so the
    // element's attribute count bounds what a count may claim.
    long count = m_reader->getAttributeValueAsInt(u"count");
    const int attributeCount = m_reader->getAttributeCount();
    if (count > attributeCount) {
        os::Printer::log(("CXMLAttributesReader::read: string array \"" + core::stringc(name) +
                          "\" claims " + core::int2stringc(static_cast<int>(count)) +
                          " texts, its element holds " + core::int2stringc(attributeCount) +
                          " attributes")
                             .c_str(),
                         ELL_WARNING);
        count = attributeCount;
    }
    // A zero or negative count makes an empty array, which is still added to the set.
    StringWArray texts(static_cast<size_t>(count > 0 ? count : 0));
    // Separate marks are needed because an empty text already read looks the same as one not yet
    // read.
    std::vector<char, core::SAllocator<char>> found(texts.size(), 0);
    for (int i = 0; i < attributeCount; ++i) {
        // "name" and "count" yield -1 here and are passed over.
        const long index = valueIndex(m_reader->getAttributeName(i));
        // The first attribute of a name counts, as a lookup by name would find it.
        if (index >= 0 && index < count && !found[static_cast<size_t>(index)]) {
            found[static_cast<size_t>(index)] = 1;
            texts[static_cast<size_t>(index)] = m_reader->getAttributeValue(i);
        }
    }
    set->addArray(name, texts);
}

}  // namespace io
}  // namespace talvek
