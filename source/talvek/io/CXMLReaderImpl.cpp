#include "talvek/io/CXMLReaderImpl.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/fast_atof.h"
#include "talvek/core/stringUtils.h"
#include "talvek/core/stringc.h"
#include "talvek/io/CXMLFileReadCallBack.h"
#include "talvek/io/attributeConversions.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace io {

namespace {

bool isWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLittleEndian(E_XML_TEXT_FORMAT format)
{
    return format != EXTF_UTF16_BE && format != EXTF_UTF32_BE;
}

// The source format from the first of count bytes. A UTF-8 signature is not one of them: such a
// text stays ASCII with its three bytes.
E_XML_TEXT_FORMAT detectFormat(const unsigned char* data, int count)
{
    if (count >= 4) {
        if (data[0] == 0x00 && data[1] == 0x00 && data[2] == 0xFE && data[3] == 0xFF)
            return EXTF_UTF32_BE;
        if (data[0] == 0xFF && data[1] == 0xFE && data[2] == 0x00 && data[3] == 0x00)
            return EXTF_UTF32_LE;
    }
    if (count >= 2) {
        if (data[0] == 0xFE && data[1] == 0xFF)
            return EXTF_UTF16_BE;
        if (data[0] == 0xFF && data[1] == 0xFE)
            return EXTF_UTF16_LE;
    }
    return EXTF_ASCII;
}

int unitSize(E_XML_TEXT_FORMAT format)
{
    switch (format) {
    case EXTF_UTF16_BE:
    case EXTF_UTF16_LE:
        return 2;
    case EXTF_UTF32_BE:
    case EXTF_UTF32_LE:
        return 4;
    default:
        return 1;
    }
}

// One source unit as a 32-bit value. Single bytes are sign-extended, so that cutting to 16 bits
// turns 0x80-0xFF into 0xFF80-0xFFFF, as widening 8-bit text does everywhere in the engine.
uint32_t readUnit(const unsigned char* p, int size, bool littleEndian)
{
    switch (size) {
    case 1:
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[0])));
    case 2:
        return littleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8
                            : uint32_t(p[1]) | uint32_t(p[0]) << 8;
    default:
        return littleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                  uint32_t(p[3]) << 24
                            : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 |
                                  uint32_t(p[0]) << 24;
    }
}

template <class char_type> char_type cutUnit(uint32_t unit)
{
    using unsigned_type = typename std::make_unsigned<char_type>::type;
    return static_cast<char_type>(static_cast<unsigned_type>(unit));
}

// Reads a float the way strtod does, in the C locale whatever the process has set.
float strtodInCLocale(const char* text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return static_cast<float>(strtod_l(text, nullptr, cLocale));
}

const core::stringc& narrowed(const core::stringc& text)
{
    return text;
}

core::stringc narrowed(const core::stringw& text)
{
    return core::stringw2stringc(text.c_str());
}

template <class char_type>
const char_type* findChar(const char_type* begin, const char_type* end, char_type c)
{
    for (const char_type* p = begin; p != end; ++p) {
        if (*p == c)
            return p;
    }
    return end;
}

}  // namespace

template <class char_type, class super_class>
CXMLReaderImpl<char_type, super_class>::CXMLReaderImpl(IFileReadCallBack& callback)
    : m_parserFormat(sizeof(char_type) == 1 ? EXTF_UTF8 : EXTF_UTF16_LE)
{
    if (!readFile(callback))
        return;

    static const char* const entities[] = {"&amp;", "<lt;", ">gt;", "\"quot;", "'apos;"};
    for (const char* entity : entities)
        m_specialCharacters.push_back(string_type(entity, entity + std::strlen(entity)));
    m_cursor = m_textBegin;
}

template <class char_type, class super_class>
CXMLReaderImpl<char_type, super_class>::~CXMLReaderImpl() = default;

template <class char_type, class super_class>
bool CXMLReaderImpl<char_type, super_class>::readFile(IFileReadCallBack& callback)
{
    const int size = callback.getSize();
    if (size < 0) {
        os::Printer::log("CXMLReaderImpl::readFile: the source has no size", ELL_ERROR);
        return false;
    }
    // Room after the data for the terminating zero character when the text converts in place.
    const size_t capacity = static_cast<size_t>(size) + 4;
    Storage raw(static_cast<unsigned char*>(TalvekAlloc(capacity, memory::EMH_DEFAULT)));
    if (!raw) {
        os::Printer::log("CXMLReaderImpl::readFile: out of memory for the text", ELL_ERROR);
        return false;
    }
    int count = callback.read(raw.get(), size);
    if (count <= 0) {
        os::Printer::log("CXMLReaderImpl::readFile: the source gave no text", ELL_ERROR);
        return false;
    }
    // A source that delivers less than its size ends the text there: only bytes actually read
    // are parsed.
    if (count > size)
        count = size;

    m_sourceFormat = detectFormat(raw.get(), count);
    const int sourceUnit = unitSize(m_sourceFormat);
    const bool littleEndian = isLittleEndian(m_sourceFormat);
    const size_t skipped = m_sourceFormat == EXTF_ASCII ? 0 : 1;
    // A trailing partial unit (an odd-sized UTF-16 file) is not part of the text.
    const size_t units = static_cast<size_t>(count) / sourceUnit;

    // Narrowing or equal widths convert in place: each unit is written no later than it is read.
    // Widening 8-bit text needs a buffer of its own.
    Storage converted;
    if (sizeof(char_type) > static_cast<size_t>(sourceUnit)) {
        // Widened, a text near 2 GiB would outgrow a 32-bit size_t.
        if (units < SIZE_MAX / sizeof(char_type))
            converted.reset(static_cast<unsigned char*>(
                TalvekAlloc((units + 1) * sizeof(char_type), memory::EMH_DEFAULT)));
        if (!converted) {
            os::Printer::log("CXMLReaderImpl::readFile: out of memory for the text", ELL_ERROR);
            return false;
        }
    }
    unsigned char* target = converted ? converted.get() : raw.get();
    char_type* text = reinterpret_cast<char_type*>(target);
    size_t length = 0;
    for (size_t i = skipped; i < units; ++i) {
        const char_type c = cutUnit<char_type>(
            readUnit(raw.get() + i * static_cast<size_t>(sourceUnit), sourceUnit, littleEndian));
        // The text ends at its first zero character: nothing after it is ever parsed.
        if (c == 0)
            break;
        text[length++] = c;
    }
    text[length] = 0;

    m_storage = converted ? std::move(converted) : std::move(raw);
    m_textBegin = text;
    m_textEnd = text + length;
    return true;
}

template <class char_type, class super_class> bool CXMLReaderImpl<char_type, super_class>::read()
{
    if (m_isEmptyElement) {
        m_nodeType = EXNT_ELEMENT_END;
        m_isEmptyElement = false;
        m_attributes.clear();
        return true;
    }
    // The last character alone can never make a node.
    if (m_cursor && m_cursor + 1 < m_textEnd && *m_cursor)
        return parseCurrentNode();
    return false;
}

template <class char_type, class super_class>
bool CXMLReaderImpl<char_type, super_class>::parseCurrentNode()
{
    const char_type* start = m_cursor;
    while (*m_cursor && *m_cursor != '<')
        ++m_cursor;
    // Text after the last tag is never reported.
    if (!*m_cursor)
        return false;
    if (m_cursor != start && setText(start, m_cursor))
        return true;

    ++m_cursor;
    switch (*m_cursor) {
    case '/':
        parseClosingXMLElement();
        break;
    case '?':
        ignoreDefinition();
        break;
    case '!':
        if (!parseCDATA())
            parseComment();
        break;
    default:
        parseOpeningXMLElement();
        break;
    }
    return true;
}

template <class char_type, class super_class>
bool CXMLReaderImpl<char_type, super_class>::setText(const char_type* begin, const char_type* end)
{
    // Short runs of white space between tags (line breaks, indentation) make no node.
    if (end - begin <= 2) {
        bool whiteOnly = true;
        for (const char_type* p = begin; p != end; ++p)
            whiteOnly = whiteOnly && isWhiteSpace(*p);
        if (whiteOnly)
            return false;
    }
    m_nodeName = replaceSpecialCharacters(begin, end);
    m_nodeType = EXNT_TEXT;
    return true;
}

template <class char_type, class super_class>
void CXMLReaderImpl<char_type, super_class>::ignoreDefinition()
{
    // Name, attributes and flag keep what the previous node left.
    m_nodeType = EXNT_UNKNOWN;
    while (*m_cursor && *m_cursor != '>')
        ++m_cursor;
    if (*m_cursor)
        ++m_cursor;
}

template <class char_type, class super_class>
bool CXMLReaderImpl<char_type, super_class>::parseCDATA()
{
    // The cursor stands on the '!'; its neighbour is at worst the closing zero.
    if (m_cursor[1] != '[')
        return false;
    m_nodeType = EXNT_CDATA;

    // The content starts after the eight characters "![CDATA[", which are not compared.
    for (int i = 0; i < 8; ++i) {
        if (!*m_cursor)
            return true;  // cut off: the string keeps its previous text
        ++m_cursor;
    }
    const char_type* begin = m_cursor;
    while (*m_cursor && !(m_cursor[0] == ']' && m_cursor[1] == ']' && m_cursor[2] == '>'))
        ++m_cursor;
    if (!*m_cursor) {
        m_nodeName.clear();
        return true;
    }
    m_nodeName.assign(begin, m_cursor);
    m_cursor += 3;
    return true;
}

template <class char_type, class super_class>
void CXMLReaderImpl<char_type, super_class>::parseComment()
{
    m_nodeType = EXNT_COMMENT;
    const char_type* open = m_cursor - 1;  // the '<'

    // Tags inside a comment nest, so a commented-out element stays one comment.
    int depth = 1;
    while (*m_cursor) {
        if (*m_cursor == '>') {
            if (--depth == 0)
                break;
        } else if (*m_cursor == '<') {
            ++depth;
        }
        ++m_cursor;
    }
    if (!*m_cursor) {
        m_nodeName.clear();
        return;
    }
    // The text lies between "<!--" and the two characters before the final '>'; a comment too
    // short for both ("<!-->") is empty.
    const char_type* begin = open + 4;
    const char_type* end = m_cursor - 2;
    if (end > begin)
        m_nodeName.assign(begin, end);
    else
        m_nodeName.clear();
    ++m_cursor;
}

template <class char_type, class super_class>
void CXMLReaderImpl<char_type, super_class>::parseOpeningXMLElement()
{
    m_nodeType = EXNT_ELEMENT;
    m_isEmptyElement = false;
    m_attributes.clear();

    const char_type* nameBegin = m_cursor;
    while (*m_cursor && *m_cursor != '>' && !isWhiteSpace(*m_cursor))
        ++m_cursor;
    const char_type* nameEnd = m_cursor;

    bool endedByBracket = false;
    for (;;) {
        while (isWhiteSpace(*m_cursor))
            ++m_cursor;
        // A tag cut off by the end of the text keeps the attributes read so far and leaves the
        // node's name as it was.
        if (!*m_cursor)
            return;
        if (*m_cursor == '>') {
            endedByBracket = true;
            break;
        }
        if (*m_cursor == '/') {
            m_isEmptyElement = true;
            ++m_cursor;
            break;
        }

        const char_type* attributeBegin = m_cursor;
        while (*m_cursor && !isWhiteSpace(*m_cursor) && *m_cursor != '=')
            ++m_cursor;
        const char_type* attributeEnd = m_cursor;
        if (!*m_cursor)
            return;
        ++m_cursor;
        while (*m_cursor && *m_cursor != '"' && *m_cursor != '\'')
            ++m_cursor;
        if (!*m_cursor)
            return;
        const char_type quote = *m_cursor++;
        const char_type* valueBegin = m_cursor;
        while (*m_cursor && *m_cursor != quote)
            ++m_cursor;
        if (!*m_cursor)
            return;
        m_attributes.push_back(SAttribute{string_type(attributeBegin, attributeEnd),
                                          replaceSpecialCharacters(valueBegin, m_cursor)});
        ++m_cursor;
    }

    if (endedByBracket && nameEnd != nameBegin && nameEnd[-1] == '/') {
        --nameEnd;
        m_isEmptyElement = true;
    }
    m_nodeName.assign(nameBegin, nameEnd);
    if (*m_cursor == '>')
        ++m_cursor;
}

template <class char_type, class super_class>
void CXMLReaderImpl<char_type, super_class>::parseClosingXMLElement()
{
    m_nodeType = EXNT_ELEMENT_END;
    m_isEmptyElement = false;
    m_attributes.clear();

    ++m_cursor;  // past the '/'
    const char_type* begin = m_cursor;
    while (*m_cursor && *m_cursor != '>')
        ++m_cursor;
    m_nodeName.assign(begin, m_cursor);
    if (*m_cursor)
        ++m_cursor;
}

template <class char_type, class super_class>
typename CXMLReaderImpl<char_type, super_class>::string_type
CXMLReaderImpl<char_type, super_class>::replaceSpecialCharacters(const char_type* begin,
                                                                 const char_type* end) const
{
    const char_type* ampersand = findChar(begin, end, char_type('&'));
    if (ampersand == end)
        return string_type(begin, end);

    // Only an '&' with at least two characters after it can start an entity.
    string_type result;
    const char_type* copied = begin;
    while (ampersand != end && end - ampersand > 2) {
        result.append(copied, ampersand);
        copied = ampersand + 1;
        const char_type* name = ampersand + 1;
        const size_t available = static_cast<size_t>(end - name);
        bool replaced = false;
        for (const string_type& entity : m_specialCharacters) {
            const size_t length = entity.size() - 1;
            if (length <= available && entity.compare(1, length, name, length) == 0) {
                result += entity[0];
                copied = name + length;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += char_type('&');
        ampersand = findChar(copied, end, char_type('&'));
    }
    result.append(copied, end);
    return result;
}

template <class char_type, class super_class>
const typename CXMLReaderImpl<char_type, super_class>::SAttribute*
CXMLReaderImpl<char_type, super_class>::findAttribute(const char_type* name) const
{
    if (!name)
        return nullptr;
    for (const SAttribute& attribute : m_attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

template <class char_type, class super_class>
const char_type* CXMLReaderImpl<char_type, super_class>::getAttributeName(int index) const
{
    if (index < 0 || index >= getAttributeCount())
        return nullptr;
    return m_attributes[static_cast<size_t>(index)].name.c_str();
}

template <class char_type, class super_class>
const char_type* CXMLReaderImpl<char_type, super_class>::getAttributeValue(int index) const
{
    if (index < 0 || index >= getAttributeCount())
        return nullptr;
    return m_attributes[static_cast<size_t>(index)].value.c_str();
}

template <class char_type, class super_class>
const char_type*
CXMLReaderImpl<char_type, super_class>::getAttributeValue(const char_type* name) const
{
    const SAttribute* attribute = findAttribute(name);
    return attribute ? attribute->value.c_str() : nullptr;
}

template <class char_type, class super_class>
const char_type*
CXMLReaderImpl<char_type, super_class>::getAttributeValueSafe(const char_type* name) const
{
    const SAttribute* attribute = findAttribute(name);
    return attribute ? attribute->value.c_str() : m_emptyString.c_str();
}

template <class char_type, class super_class>
int CXMLReaderImpl<char_type, super_class>::getAttributeValueAsInt(const char_type* name) const
{
    return detail::truncateToInt(getAttributeValueAsFloat(name));
}

template <class char_type, class super_class>
int CXMLReaderImpl<char_type, super_class>::getAttributeValueAsInt(int index) const
{
    return detail::truncateToInt(getAttributeValueAsFloat(index));
}

template <class char_type, class super_class>
float CXMLReaderImpl<char_type, super_class>::getAttributeValueAsFloat(const char_type* name) const
{
    const SAttribute* attribute = findAttribute(name);
    if (!attribute)
        return 0.0f;
    return strtodInCLocale(narrowed(attribute->value).c_str());
}

template <class char_type, class super_class>
float CXMLReaderImpl<char_type, super_class>::getAttributeValueAsFloat(int index) const
{
    if (index < 0 || index >= getAttributeCount())
        return 0.0f;
    float value = 0.0f;
    core::fast_atof_move(narrowed(m_attributes[static_cast<size_t>(index)].value).c_str(), value);
    return value;
}

template class CXMLReaderImpl<char, IReferenceCounted>;
template class CXMLReaderImpl<char16_t, IReferenceCounted>;

namespace {

template <class char_type> IXMLReader<char_type, IReferenceCounted>* createReader(IReadFile* file)
{
    if (!file)
        return nullptr;
    CXMLFileReadCallBack callback(file);
    return new CXMLReaderImpl<char_type, IReferenceCounted>(callback);
}

}  // namespace

IXMLReader<char16_t, IReferenceCounted>* createIXMLReader(IReadFile* file)
{
    return createReader<char16_t>(file);
}

IXMLReader<char, IReferenceCounted>* createIXMLReaderUTF8(IReadFile* file)
{
    return createReader<char>(file);
}

}  // namespace io
}  // namespace talvek
