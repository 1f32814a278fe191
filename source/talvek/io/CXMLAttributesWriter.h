// Writes an attribute set as attribute XML through the engine's XML writer (which indents each
// level by one tab):
//
//   <attributes>
//       <int name="Id" value="3" />
//       <group name="Shader">
//           <float name="Scale" value="0.5" />
//       </group>
//   </attributes>
//
// One empty element per attribute, named by its type string, with "name" and "value" (its
// 16-bit text form); a string array has "count" and "value0", "value1", ... instead of "value".
// Named groups nest as "group" elements; a group with an empty name (the root among them) gets
// no element, so its contents appear in its parent's. The set's current group is written, and is
// current again afterwards.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IAttributesWriter.h"
#include "talvek/io/IXMLWriter.h"

namespace talvek {
namespace io {

class CXMLAttributesWriter : public IAttributesWriter {
public:
    // Holds a reference to the writer while it lives. A null element name means "attributes";
    // the text is not copied and must outlive this object. With writeHeader the XML header
    // comes first.
    CXMLAttributesWriter(IXMLWriter* writer, bool writeHeader,
                         const char16_t* elementName = nullptr);
    CXMLAttributesWriter(const CXMLAttributesWriter&) = delete;
    CXMLAttributesWriter& operator=(const CXMLAttributesWriter&) = delete;

    // Never fails: what becomes of the text is the XML writer's business.
    bool write(IAttributes* set) override;

private:
    // The current group's opening element (when named) and attributes.
    void openGroup(IAttributes* set, bool& named);
    void writeAttribute(IAttributes* set, int index);

    boost::intrusive_ptr<IXMLWriter> m_writer;
    bool m_writeHeader;
    const char16_t* m_elementName;
};

}  // namespace io
}  // namespace talvek
