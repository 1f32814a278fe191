/*
 * Turns calls for elements, text and comments into UTF-16 little-endian XML, written to the file
 * as each call arrives. Markup goes through writeString unchanged, while attribute values and text
 * pass through writeEscaped; both end in writeUnits, which makes the bytes. Two pieces of state
 * link the calls: the nesting depth, which sets the indentation, and a flag saying that text came
 * last. Callers place line breaks themselves and must match each non-empty element with a closing
 * tag to keep the depth right.
 */
#include "talvek/io/CXMLWriter.h"

#include <string>

#include "talvek/io/IWriteFile.h"

namespace talvek {
namespace io {

namespace {

// The characters escaped in values, text and comments, with what stands for them.
struct SXMLEscape {
    char16_t character;
    const char16_t* replacement;
};

// Each source character is looked up once and replacements are not scanned again, so the order of
// entries does not matter.
const SXMLEscape XMLWSChar[] = {
    {u'&', u"&amp;"},
    {u'<', u"&lt;"},
    {u'>', u"&gt;"},
    {u'"', u"&quot;"},
};

}  // namespace

CXMLWriter::CXMLWriter(IWriteFile* file) : m_file(file) {}

void CXMLWriter::writeXMLHeader()
{
    if (!m_file)
        return;
    // The byte-order mark leaves writeUnits as the bytes FF FE, so it must come before all other
    // output.
    const char16_t signature = 0xFEFF;
    writeUnits(&signature, 1);
    writeString(u"<?xml version=\"1.0\"?>");
    writeLineBreak();
    m_textWrittenLast = false;
}

void CXMLWriter::writeElement(const char16_t* name, bool empty, const char16_t* attr1Name,
                              const char16_t* attr1Value, const char16_t* attr2Name,
                              const char16_t* attr2Value, const char16_t* attr3Name,
                              const char16_t* attr3Value, const char16_t* attr4Name,
                              const char16_t* attr4Value, const char16_t* attr5Name,
                              const char16_t* attr5Value)
{
    if (!m_file || !name)
        return;
    writeIndentation(m_depth);
    writeString(u"<");
    writeString(name);
    writeAttribute(attr1Name, attr1Value);
    writeAttribute(attr2Name, attr2Value);
    writeAttribute(attr3Name, attr3Value);
    writeAttribute(attr4Name, attr4Value);
    writeAttribute(attr5Name, attr5Value);
    endStartTag(empty);
}

void CXMLWriter::writeElement(
    const char16_t* name, bool empty,
    const std::vector<core::stringw, core::SAllocator<core::stringw>>& names,
    const std::vector<core::stringw, core::SAllocator<core::stringw>>& values)
{
    if (!m_file || !name)
        return;
    writeIndentation(m_depth);
    writeString(u"<");
    writeString(name);
    // The shorter list sets the number of attributes; surplus names or values are dropped.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        writeAttribute(names[i].c_str(), values[i].c_str());
    endStartTag(empty);
}

void CXMLWriter::writeComment(const char16_t* comment)
{
    if (!m_file || !comment)
        return;
    writeString(u"<!--");
    // This also sets the text flag, so a closing tag directly after a comment gets no indentation.
    writeText(comment);
    writeString(u"-->");
}

void CXMLWriter::writeClosingTag(const char16_t* name)
{
    if (!m_file || !name)
        return;
    // Lowered first so that the tag lines up with its opening one: an element opened at depth 2
    // left the depth at 3.
    --m_depth;
    // A closing tag right after text stays on the text's line.
    if (!m_textWrittenLast)
        writeIndentation(m_depth);
    writeString(u"</");
    writeString(name);
    writeString(u">");
    m_file->flush();
    m_textWrittenLast = false;
}

void CXMLWriter::writeText(const char16_t* text)
{
    if (!m_file || !text)
        return;
    writeEscaped(text);
    m_textWrittenLast = true;
}

void CXMLWriter::writeLineBreak()
{
    if (!m_file)
        return;
    const char16_t lineFeed = u'\n';
    // The text flag is left alone: a closing tag after text and a line break is still not
    // indented.
    writeUnits(&lineFeed, 1);
}

void CXMLWriter::writeUnits(const char16_t* text, size_t count)
{
    // Little-endian bytes whatever the host's order, in blocks of a small stack buffer.
    unsigned char bytes[512];
    while (count > 0) {
        // At most 256 units fit a block, so 600 units go out as 256, 256 and 88.
        const size_t block = count < sizeof(bytes) / 2 ? count : sizeof(bytes) / 2;
        for (size_t i = 0; i < block; ++i) {
            bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
        }
        m_file->write(bytes, static_cast<unsigned int>(block * 2));
        text += block;
        count -= block;
    }
}

void CXMLWriter::writeString(const char16_t* text)
{
    writeUnits(text, std::char_traits<char16_t>::length(text));
}

void CXMLWriter::writeEscaped(const char16_t* text)
{
    // Start of the stretch not yet written. For "a<b", "a" goes out at the '<', then "&lt;", and
    // the final writeString sends "b".
    const char16_t* run = text;
    for (const char16_t* p = text; *p; ++p) {
        for (const SXMLEscape& escape : XMLWSChar) {
            if (*p == escape.character) {
                writeUnits(run, static_cast<size_t>(p - run));
                writeString(escape.replacement);
                run = p + 1;
                break;
            }
        }
    }
    writeString(run);
}

void CXMLWriter::writeIndentation(int depth)
{
    for (int i = 0; i < depth; ++i)
        writeString(u"\t");
}

void CXMLWriter::writeAttribute(const char16_t* name, const char16_t* value)
{
    // Unused pairs of the five-pair writeElement end here; an empty value is still written, as "".
    if (!name || !value)
        return;
    writeString(u" ");
    writeString(name);
    writeString(u"=\"");
    writeEscaped(value);
    writeString(u"\"");
}

void CXMLWriter::endStartTag(bool empty)
{
    if (empty) {
        writeString(u" />");
    } else {
        writeString(u">");
        // Only an element left open deepens what follows; writeClosingTag takes the level back.
        ++m_depth;
    }
    m_textWrittenLast = false;
}

}  // namespace io
}  // namespace talvek
