// The XML reader over any bytes, in both widths: it always ends, delivers at most a bounded
// number of nodes, and every string it hands out is readable. For ASCII input without a
// signature the two widths must deliver the same nodes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BytesSource.h"
#include "talvek/IReferenceCounted.h"
#include "talvek/io/CXMLReaderImpl.h"

namespace {

template <class char_type> size_t length(const char_type* text)
{
    if (!text)
        std::abort();
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// One line per node with every unit of its strings (low bytes), so both widths compare.
template <class char_type> std::vector<std::string> readAll(const uint8_t* data, size_t size)
{
    fuzzsupport::CBytesSource source(data, size);
    talvek::io::CXMLReaderImpl<char_type, talvek::IReferenceCounted> reader(source);
    std::vector<std::string> nodes;
    // Every node consumes at least one character, but an empty element's end, which follows
    // an element of at least two.
    const size_t limit = size + 2;
    while (reader.read()) {
        if (nodes.size() > limit)
            std::abort();
        std::string line(1, static_cast<char>('0' + reader.getNodeType()));
        const char_type* name = reader.getNodeName();
        for (size_t i = 0, n = length(name); i < n; ++i)
            line += static_cast<char>(name[i]);
        line += reader.isEmptyElement() ? "/" : "";
        for (int i = 0; i < reader.getAttributeCount(); ++i) {
            const char_type* attributeName = reader.getAttributeName(i);
            const char_type* value = reader.getAttributeValue(i);
            line += ' ';
            for (size_t k = 0, n = length(attributeName); k < n; ++k)
                line += static_cast<char>(attributeName[k]);
            line += '=';
            for (size_t k = 0, n = length(value); k < n; ++k)
                line += static_cast<char>(value[k]);
            if (reader.getAttributeValue(attributeName) == nullptr)
                std::abort();
            (void)reader.getAttributeValueAsFloat(attributeName);
            (void)reader.getAttributeValueAsInt(i);
        }
        nodes.push_back(line);
    }
    if (reader.read())
        std::abort();
    return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<std::string> narrow = readAll<char>(data, size);
    const std::vector<std::string> wide = readAll<char16_t>(data, size);

    // Bytes below 0x80 carry no signature and widen to the same units.
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; ++i)
        ascii = data[i] < 0x80;
    if (ascii && narrow != wide)
        std::abort();
    return 0;
}
