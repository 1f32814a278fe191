// The engine's XML writer (see IXMLWriter) over an engine file, which it holds one reference to.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IWriteFile.h"
#include "talvek/io/IXMLWriter.h"

namespace talvek {
namespace io {

class CXMLWriter : public IXMLWriter {
public:
    // file may be null: the writer then writes nothing.
    explicit CXMLWriter(IWriteFile* file);
    CXMLWriter(const CXMLWriter&) = delete;
    CXMLWriter& operator=(const CXMLWriter&) = delete;

    void writeXMLHeader() override;
    void writeElement(const char16_t* name, bool empty = false, const char16_t* attr1Name = nullptr,
                      const char16_t* attr1Value = nullptr, const char16_t* attr2Name = nullptr,
                      const char16_t* attr2Value = nullptr, const char16_t* attr3Name = nullptr,
                      const char16_t* attr3Value = nullptr, const char16_t* attr4Name = nullptr,
                      const char16_t* attr4Value = nullptr, const char16_t* attr5Name = nullptr,
                      const char16_t* attr5Value = nullptr) override;
    void writeElement(
        const char16_t* name, bool empty,
        const std::vector<core::stringw, core::SAllocator<core::stringw>>& names,
        const std::vector<core::stringw, core::SAllocator<core::stringw>>& values) override;
    void writeComment(const char16_t* comment) override;
    void writeClosingTag(const char16_t* name) override;
    void writeText(const char16_t* text) override;
    void writeLineBreak() override;

private:
    void writeUnits(const char16_t* text, size_t count);
    void writeString(const char16_t* text);
    void writeEscaped(const char16_t* text);
    void writeIndentation(int depth);
    void writeAttribute(const char16_t* name, const char16_t* value);
    // Ends an element's start tag: " />" for an empty element, else ">" and one level deeper;
    // what follows is no longer text.
    void endStartTag(bool empty);

    boost::intrusive_ptr<IWriteFile> m_file;
    int m_depth = 0;
    bool m_textWrittenLast = false;
};

}  // namespace io
}  // namespace talvek
