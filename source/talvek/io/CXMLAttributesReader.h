// Fills an attribute set from attribute XML (see CXMLAttributesWriter) through the engine's
// 16-bit XML pull reader. It follows element starts and ends only: each start adds the attribute
// its name and "name"/"value" describe (through the set's add-from-text operations, appended,
// never replacing), "group" enters a group and its closing tag leaves it, and the closing tag of
// the outer element ends the read.
//
// Bad input never fails a read: unknown elements add nothing, unparsable values become the
// kinds' zero values, missing texts count as empty. A closing "group" without an open group is
// logged and ignored, and a string array holds at most as many texts as its element has XML
// attributes. Neither a light nor a user pointer can be made from text: their elements add
// nothing. A name with a character whose low byte is 0 (U+0100, ...) would be cut by narrowing:
// its element is refused, logged, and a refused group is left out with everything inside it. An
// enum value of that kind is logged and read as missing.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/io/IAttributesReader.h"
#include "talvek/io/IXMLReader.h"

namespace talvek {
namespace io {

class CXMLAttributesReader : public IAttributesReader {
public:
    // Holds a reference to the reader while it lives. With startsAtElement the reader must stand
    // on the outer element already; otherwise the read starts wherever the reader is (at the
    // start of a document, the outer element adds nothing). A null element name means
    // "attributes"; the text is not copied and must outlive this object.
    CXMLAttributesReader(IXMLReader<char16_t, IReferenceCounted>* reader, bool startsAtElement,
                         const char16_t* elementName = nullptr);
    CXMLAttributesReader(const CXMLAttributesReader&) = delete;
    CXMLAttributesReader& operator=(const CXMLAttributesReader&) = delete;

    // Clears the set, then fills it. False only when startsAtElement is set and the reader does
    // not stand on an element of the element name (the set is then empty); true otherwise, also
    // when the input ends before the closing tag.
    bool read(IAttributes* set) override;

private:
    enum class EElementRead { NO_GROUP, ENTERED_GROUP, REFUSED_GROUP };

    // Adds what the current element describes.
    EElementRead readAttributeElement(IAttributes* set);
    void readStringArray(IAttributes* set, const char* name);

    boost::intrusive_ptr<IXMLReader<char16_t, IReferenceCounted>> m_reader;
    bool m_startsAtElement;
    const char16_t* m_elementName;
};

}  // namespace io
}  // namespace talvek
