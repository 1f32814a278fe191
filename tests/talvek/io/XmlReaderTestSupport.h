// Shared by the XML reader and writer tests: a byte source over a string, and a readable dump of
// every node a reader delivers, so that tests compare whole node sequences.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/io/CXMLReaderImpl.h"
#include "talvek/io/IFileReadCallBack.h"
#include "talvek/io/IXMLReader.h"

namespace xmltest {

// Hands out the bytes of a string; getSize may claim a different size than it delivers.
class CStringSource : public talvek::io::IFileReadCallBack {
public:
    explicit CStringSource(std::string bytes)
        : m_bytes(std::move(bytes)), m_claimedSize(static_cast<int>(m_bytes.size()))
    {
    }
    CStringSource(std::string bytes, int claimedSize)
        : m_bytes(std::move(bytes)), m_claimedSize(claimedSize)
    {
    }

    int read(void* buffer, int sizeToRead) override
    {
        const int count = std::min(sizeToRead, static_cast<int>(m_bytes.size()));
        std::memcpy(buffer, m_bytes.data(), static_cast<size_t>(count));
        return count;
    }
    int getSize() override { return m_claimedSize; }

private:
    std::string m_bytes;
    int m_claimedSize;
};

// Units below 0x80 as themselves, others as \u{hex}: readable, and it tells 0xE9 from 0xFFE9.
template <class char_type> std::string printable(const char_type* text)
{
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text) {
        const unsigned long unit = static_cast<typename std::make_unsigned<char_type>::type>(*text);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof(buffer), "\\u{%lx}", unit);
            out += buffer;
        }
    }
    return out;
}

inline const char* nodeTypeName(talvek::io::E_XML_NODE_TYPE type)
{
    switch (type) {
    case talvek::io::EXNT_NONE:
        return "NONE";
    case talvek::io::EXNT_ELEMENT:
        return "ELEMENT";
    case talvek::io::EXNT_ELEMENT_END:
        return "END";
    case talvek::io::EXNT_TEXT:
        return "TEXT";
    case talvek::io::EXNT_COMMENT:
        return "COMMENT";
    case talvek::io::EXNT_CDATA:
        return "CDATA";
    case talvek::io::EXNT_UNKNOWN:
        return "UNKNOWN";
    }
    return "?";
}

// One line per node: "TYPE name", then for elements "/" when empty and " k=v" per attribute.
template <class char_type, class super_class>
std::string describeNode(const talvek::io::IXMLReader<char_type, super_class>& reader)
{
    std::string line =
        std::string(nodeTypeName(reader.getNodeType())) + " " + printable(reader.getNodeName());
    if (reader.getNodeType() == talvek::io::EXNT_ELEMENT) {
        if (reader.isEmptyElement())
            line += " /";
        for (int i = 0; i < reader.getAttributeCount(); ++i)
            line += " " + printable(reader.getAttributeName(i)) + "=" +
                    printable(reader.getAttributeValue(i));
    }
    return line;
}

// Every node until read() ends; a reader that delivers more than `limit` nodes is reported as
// looping (the last line says so).
template <class char_type, class super_class>
std::vector<std::string> readAll(talvek::io::IXMLReader<char_type, super_class>& reader,
                                 size_t limit = 100000)
{
    std::vector<std::string> nodes;
    while (reader.read()) {
        if (nodes.size() == limit) {
            nodes.push_back("LOOPING");
            break;
        }
        nodes.push_back(describeNode(reader));
    }
    return nodes;
}

template <class char_type>
using Reader = talvek::io::CXMLReaderImpl<char_type, talvek::IReferenceCounted>;

// The nodes of a text read by the reader of one width.
template <class char_type> std::vector<std::string> parse(const std::string& bytes)
{
    CStringSource source(bytes);
    Reader<char_type> reader(source);
    return readAll(reader);
}

}  // namespace xmltest
