// The attribute XML reader over any bytes: it always ends, leaves the set walkable from the root,
// never makes a user pointer or a light, and bounds string arrays by their element. Small sets
// are also written back and read again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BytesSource.h"
#include "talvek/IReferenceCounted.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/CXMLReaderImpl.h"
#include "talvek/io/CXMLWriter.h"
#include "talvek/io/IWriteFile.h"

namespace {

using talvek::io::CAttributes;

class CByteSink : public talvek::io::IWriteFile {
public:
    int write(const void* buffer, unsigned int sizeToWrite) override
    {
        bytes.append(static_cast<const char*>(buffer), sizeToWrite);
        return static_cast<int>(sizeToWrite);
    }
    void flush() override {}
    bool seek(long, bool) override { return false; }
    long getPos() const override { return static_cast<long>(bytes.size()); }
    const char* getFileName() const override { return "sink"; }
    const char* getFullPath() const override { return "sink"; }

    std::string bytes;
};

void read(const uint8_t* data, size_t size, CAttributes* set)
{
    fuzzsupport::CBytesSource source(data, size);
    auto* xml = new talvek::io::CXMLReaderImpl<char16_t, talvek::IReferenceCounted>(source);
    talvek::io::CXMLAttributesReader reader(xml, false);
    xml->drop();
    if (!reader.read(set))
        std::abort();  // only a read that must start at an element may fail
}

// Walks the whole tree from the root and checks what every group holds; returns the number of
// attributes seen.
size_t walk(CAttributes* set, size_t inputSize)
{
    while (!set->getGroupName().empty())
        set->pop();
    size_t attributes = 0;
    // Depth-first with the set's own group operations: the stack is the list of next children.
    std::string path;
    std::basic_string<int> next(1, 0);
    for (;;) {
        if (next.back() == 0) {
            for (int i = 0; i < set->getAttributeCount(); ++i) {
                ++attributes;
                if (set->getAttributeType(i) == talvek::io::EAK_USERPOINTER ||
                    set->getAttributeType(i) == talvek::io::EAK_LIGHT)
                    std::abort();
                if (set->getArray(i).size() > inputSize)
                    std::abort();
                (void)set->getStringW(i);
                (void)set->getString(i);
            }
        }
        if (next.back() < set->getGroupsCount()) {
            set->setGroup(static_cast<unsigned>(next.back()++));
            next.push_back(0);
            continue;
        }
        next.pop_back();
        if (next.empty())
            break;
        set->pop();
    }
    return attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CAttributes* set = new CAttributes;
    read(data, size, set);
    const size_t attributes = walk(set, size);

    // Indentation grows with the depth of each line, so only small sets are written back.
    if (size < 4096) {
        CByteSink* sink = new CByteSink;
        auto* xml = new talvek::io::CXMLWriter(sink);
        {
            talvek::io::CXMLAttributesWriter writer(xml, true);
            writer.write(set);
        }
        xml->drop();
        CAttributes* again = new CAttributes;
        read(reinterpret_cast<const uint8_t*>(sink->bytes.data()), sink->bytes.size(), again);
        // Every attribute comes back: texts may change (numbers are normalised), kinds and
        // counts may not.
        if (walk(again, sink->bytes.size()) != attributes)
            std::abort();
        sink->drop();
        again->drop();
    }
    set->drop();
    return 0;
}
