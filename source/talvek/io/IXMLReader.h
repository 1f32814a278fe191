// The engine's XML pull reader: create it over a file, then call read() to step from node to
// node, asking each node for its type, name or text and attributes. The whole text is read and
// converted to the reader's character width when the reader is made; there is no document type
// checking and no namespace handling. Malformed markup never fails: it becomes whatever nodes the
// parse rules make of it, and a tag cut off by the end of the text ends the document.
//
// Two flavours exist: IXMLReader<char, IReferenceCounted> (8-bit characters) and
// IXMLReader<char16_t, IReferenceCounted> (16-bit characters). Readers are reference counted and
// start at count 1, owned by the creator. Strings returned by a reader stay valid until the next
// read(). Renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace io {

class IReadFile;

// What a text was stored as (getSourceFormat) or is parsed as (getParserFormat).
enum E_XML_TEXT_FORMAT {
    EXTF_ASCII = 0,
    EXTF_UTF8 = 1,
    EXTF_UTF16_BE = 2,
    EXTF_UTF16_LE = 3,
    EXTF_UTF32_BE = 4,
    EXTF_UTF32_LE = 5
};

enum E_XML_NODE_TYPE {
    EXNT_NONE = 0,  // before the first node
    EXNT_ELEMENT = 1,
    EXNT_ELEMENT_END = 2,
    EXNT_TEXT = 3,
    EXNT_COMMENT = 4,
    EXNT_CDATA = 5,
    EXNT_UNKNOWN = 6  // processing instructions and the XML declaration
};

template <class char_type, class super_class> class IXMLReader : public super_class {
public:
    // Advances to the next node; false at the end of the text.
    virtual bool read() = 0;
    virtual E_XML_NODE_TYPE getNodeType() const = 0;

    virtual int getAttributeCount() const = 0;
    // Null when index is negative or not below the count.
    virtual const char_type* getAttributeName(int index) const = 0;
    virtual const char_type* getAttributeValue(int index) const = 0;
    // The value of the first attribute whose name equals name exactly; null when there is none.
    virtual const char_type* getAttributeValue(const char_type* name) const = 0;
    // As getAttributeValue(name), but the empty string instead of null.
    virtual const char_type* getAttributeValueSafe(const char_type* name) const = 0;
    // The float value truncated toward zero (clamped to the int range).
    virtual int getAttributeValueAsInt(const char_type* name) const = 0;
    virtual int getAttributeValueAsInt(int index) const = 0;
    // 0 for a missing attribute. By name the value is read with the C library's strtod grammar,
    // by index with the engine's fast_atof_move; both ignore the process locale.
    virtual float getAttributeValueAsFloat(const char_type* name) const = 0;
    virtual float getAttributeValueAsFloat(int index) const = 0;

    // The node's one string: the element name, or the text of a text, comment or CDATA node.
    virtual const char_type* getNodeName() const = 0;
    virtual const char_type* getNodeData() const = 0;
    virtual bool isEmptyElement() const = 0;

    virtual E_XML_TEXT_FORMAT getSourceFormat() const = 0;
    virtual E_XML_TEXT_FORMAT getParserFormat() const = 0;
};

// Readers over a file (null for a null file). The file is read whole before these return; the
// reader keeps no reference to it. A file whose text cannot be read gives a reader that delivers
// no nodes. The caller owns the one reference of the result.
IXMLReader<char16_t, IReferenceCounted>* createIXMLReader(IReadFile* file);
IXMLReader<char, IReferenceCounted>* createIXMLReaderUTF8(IReadFile* file);

}  // namespace io
}  // namespace talvek
