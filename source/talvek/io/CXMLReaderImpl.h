// The XML pull parser behind IXMLReader, one template for the 8-bit (char) and the 16-bit
// (char16_t) reader. The constructor reads the source whole, recognises a UTF-16 or UTF-32
// byte-order signature and cuts every unit to the reader's width (no UTF-8 decoding); read() then
// walks the text in place.
//
// Bounds: the converted text ends at its first zero character and is followed by one, and every
// scan stops at a zero character, so no input can move the cursor past the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/SAllocator.h"
#include "talvek/io/IFileReadCallBack.h"
#include "talvek/io/IXMLReader.h"

namespace talvek {
namespace io {

template <class char_type, class super_class>
class CXMLReaderImpl : public IXMLReader<char_type, super_class> {
public:
    using string_type =
        std::basic_string<char_type, std::char_traits<char_type>, core::SAllocator<char_type>>;

    // Reads the whole text from callback; the reader does not keep the callback.
    explicit CXMLReaderImpl(IFileReadCallBack& callback);
    ~CXMLReaderImpl() override;
    CXMLReaderImpl(const CXMLReaderImpl&) = delete;
    CXMLReaderImpl& operator=(const CXMLReaderImpl&) = delete;

    bool read() override;
    E_XML_NODE_TYPE getNodeType() const override { return m_nodeType; }

    int getAttributeCount() const override { return static_cast<int>(m_attributes.size()); }
    const char_type* getAttributeName(int index) const override;
    const char_type* getAttributeValue(int index) const override;
    const char_type* getAttributeValue(const char_type* name) const override;
    const char_type* getAttributeValueSafe(const char_type* name) const override;
    int getAttributeValueAsInt(const char_type* name) const override;
    int getAttributeValueAsInt(int index) const override;
    float getAttributeValueAsFloat(const char_type* name) const override;
    float getAttributeValueAsFloat(int index) const override;

    const char_type* getNodeName() const override { return m_nodeName.c_str(); }
    const char_type* getNodeData() const override { return m_nodeName.c_str(); }
    bool isEmptyElement() const override { return m_isEmptyElement; }

    E_XML_TEXT_FORMAT getSourceFormat() const override { return m_sourceFormat; }
    E_XML_TEXT_FORMAT getParserFormat() const override { return m_parserFormat; }

private:
    // Text storage comes straight from the allocation hooks, so that a text too large for the
    // memory fails with a log line instead of ending the program.
    struct SHookDeleter {
        void operator()(unsigned char* p) const { TalvekFree(p); }
    };
    using Storage = std::unique_ptr<unsigned char[], SHookDeleter>;

    struct SAttribute {
        string_type name;
        string_type value;
    };

    bool readFile(IFileReadCallBack& callback);
    bool parseCurrentNode();
    bool setText(const char_type* begin, const char_type* end);
    void ignoreDefinition();
    bool parseCDATA();
    void parseComment();
    void parseOpeningXMLElement();
    void parseClosingXMLElement();
    string_type replaceSpecialCharacters(const char_type* begin, const char_type* end) const;
    const SAttribute* findAttribute(const char_type* name) const;

    // The converted text: m_textBegin follows the byte-order signature, m_textEnd points at the
    // zero character that ends it. Both point into m_storage.
    Storage m_storage;
    const char_type* m_textBegin = nullptr;
    const char_type* m_textEnd = nullptr;
    const char_type* m_cursor = nullptr;

    E_XML_NODE_TYPE m_nodeType = EXNT_NONE;
    string_type m_nodeName;
    bool m_isEmptyElement = false;
    std::vector<SAttribute, core::SAllocator<SAttribute>> m_attributes;

    // Each entry: the replacement character, then the entity name with its semicolon.
    std::vector<string_type, core::SAllocator<string_type>> m_specialCharacters;
    string_type m_emptyString;

    E_XML_TEXT_FORMAT m_sourceFormat = EXTF_ASCII;
    E_XML_TEXT_FORMAT m_parserFormat;
};

}  // namespace io
}  // namespace talvek
