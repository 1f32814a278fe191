// Writes XML documents as UTF-16LE text, element by element, exactly as the caller asks: line
// breaks only on request, one tab of indentation per open element before each element and
// before a closing tag that does not directly follow text. Values, text and comments escape
// '&', '<', '>' and '"'; names are written as given.
//
// Reference counted, count 1 after creation, owned by the creator. A writer without a file
// writes nothing and fails nothing. Renderer thread only.
#pragma once

#include <vector>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"

namespace talvek {
namespace io {

class IXMLWriter : public IReferenceCounted {
public:
    // The byte-order signature 0xFEFF, the XML declaration and a line break.
    virtual void writeXMLHeader() = 0;

    // An element with up to five attributes; a pair with a null name or value is left out.
    // Nothing for a null name. An empty element is closed at once (" />").
    virtual void
    writeElement(const char16_t* name, bool empty = false, const char16_t* attr1Name = nullptr,
                 const char16_t* attr1Value = nullptr, const char16_t* attr2Name = nullptr,
                 const char16_t* attr2Value = nullptr, const char16_t* attr3Name = nullptr,
                 const char16_t* attr3Value = nullptr, const char16_t* attr4Name = nullptr,
                 const char16_t* attr4Value = nullptr, const char16_t* attr5Name = nullptr,
                 const char16_t* attr5Value = nullptr) = 0;

    // The same with attributes taken pairwise from the two lists, up to the shorter one.
    virtual void
    writeElement(const char16_t* name, bool empty,
                 const std::vector<core::stringw, core::SAllocator<core::stringw>>& names,
                 const std::vector<core::stringw, core::SAllocator<core::stringw>>& values) = 0;

    virtual void writeComment(const char16_t* comment) = 0;
    // Closes the innermost open element and flushes the file.
    virtual void writeClosingTag(const char16_t* name) = 0;
    virtual void writeText(const char16_t* text) = 0;
    // One line feed.
    virtual void writeLineBreak() = 0;
};

}  // namespace io
}  // namespace talvek
