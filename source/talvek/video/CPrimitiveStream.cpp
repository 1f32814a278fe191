/*
 * Writes a primitive stream as named attributes and reads it back. Whether an index buffer is set
 * decides which attributes take part, and the buffer itself is not among them, so it must be in
 * place before reading. Reading works on a copy that replaces the stream only after the checks
 * have passed.
 */
#include "talvek/video/CPrimitiveStream.h"

#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace video {

namespace {

const char* const* primitiveTypeNames()
{
    return getStringsInternal(static_cast<E_PRIMITIVE_TYPE*>(nullptr));
}

const char* const* indexTypeNames()
{
    return getStringsInternal(static_cast<E_INDEX_TYPE*>(nullptr));
}

// Counts are written as integers; a count above the integer range reads back the same bits.
int asAttribute(std::uint32_t value)
{
    return static_cast<int>(value);
}

// Reads a present, non-negative integer into value; false for a negative one.
bool readCount(const io::IAttributes* in, const char* name, std::uint32_t& value)
{
    // An absent attribute counts as success and leaves the value alone, so a partial set changes
    // only what it names.
    if (!in->existsAttribute(name))
        return true;
    const int read = in->getInt(name);
    if (read < 0)
        return false;
    value = static_cast<std::uint32_t>(read);
    return true;
}

}  // namespace

void CPrimitiveStream::serializeAttributes(io::IAttributes* out,
                                           io::SAttributeReadWriteOptions*) const
{
    out->addEnum("PrimitiveType", PrimitiveType, primitiveTypeNames());
    if (!isIndexed()) {
        out->addInt("VertexStart", asAttribute(VertexStart));
        out->addInt("IndexCount", asAttribute(IndexCount));
        // The primitive count is derived from the index count and type, so it is written for
        // display and not read back.
        out->addInt("PrimitiveCount", asAttribute(getPrimitiveCount()), true);
        return;
    }
    out->addEnum("IndexType", IndexType, indexTypeNames());
    out->addInt("Offset", asAttribute(Offset));
    out->addInt("IndexCount", asAttribute(IndexCount));
    out->addInt("PrimitiveCount", asAttribute(getPrimitiveCount()), true);
    out->addInt("VertexStart", asAttribute(VertexStart));
    out->addInt("VertexEnd", asAttribute(VertexEnd));
}

void CPrimitiveStream::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    CPrimitiveStream read = *this;
    const int primitiveType = in->getEnum("PrimitiveType", primitiveTypeNames());
    // A negative result means no known name was found; the current type is then kept.
    if (primitiveType >= 0)
        read.PrimitiveType = static_cast<std::uint16_t>(primitiveType);
    bool valid = readCount(in, "IndexCount", read.IndexCount) &&
                 readCount(in, "VertexStart", read.VertexStart);
    if (isIndexed()) {
        const int indexType = in->getEnum("IndexType", indexTypeNames());
        if (indexType >= 0)
            read.IndexType = static_cast<std::uint16_t>(indexType);
        // The index type has to be read before this, as its size enters the check. The sum is done
        // in 64 bits so that large values cannot wrap: offset 100 with 6 two-byte indices ends at
        // 112, which the buffer must reach.
        valid = valid && readCount(in, "Offset", read.Offset) &&
                readCount(in, "VertexEnd", read.VertexEnd) && read.VertexStart <= read.VertexEnd &&
                std::uint64_t(read.Offset) +
                        std::uint64_t(read.IndexCount) * getIndexSize(read.IndexType) <=
                    IndexBuffer->getSize();
    }
    if (!valid) {
        os::Printer::log("CPrimitiveStream::deserializeAttributes: refused a negative count, an "
                         "inverted vertex range or indices past the end of the index buffer",
                         ELL_ERROR);
        return;
    }
    *this = read;
}

}  // namespace video
}  // namespace talvek
