// What the shape tests share: the engine running with its logger, the log captured and a check
// that everything the engine allocated is freed, a null device whose null driver makes the
// buffers, and the values of a buffer's streams and indices read back as plain arrays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace geometrytest {

using MeshPtr = boost::intrusive_ptr<talvek::scene::CMesh>;
using BufferPtr = boost::intrusive_ptr<talvek::scene::CMeshBuffer>;

// Position, TexCoord0, Normal and Color0: what the node factory asks for.
constexpr unsigned kFullMask = 0x60003;

// A fixture over Base (a gtest fixture).
template <class Base> class GeometryTestOn : public Base {
protected:
    streamtest::SRunningEngine engine;
    testsupport::CQuietNullDevice device{engine.log};
    talvek::video::IVideoDriver* driver = device.getVideoDriver();
    testsupport::LogCapture& log = engine.log;
};
using GeometryTest = GeometryTestOn<::testing::Test>;

// The stream of the attribute, null when the buffer has none.
inline const talvek::video::SVertexStream* streamOf(const talvek::scene::CMeshBuffer& buffer,
                                                    unsigned attribute)
{
    const talvek::video::CVertexStreams& streams = *buffer.getVertexStreams();
    const talvek::video::SVertexStream* stream = streams.getStream(attribute);
    return stream == streams.end() ? nullptr : stream;
}

inline unsigned vertexCountOf(const talvek::scene::CMeshBuffer& buffer)
{
    return buffer.getVertexStreams()->getVertexCount();
}

// Each vertex's value of the attribute as `T` (float for positions, normals and texture
// coordinates, one element a component; uint8_t for colours); empty without the attribute.
template <class T>
std::vector<T> valuesOf(const talvek::scene::CMeshBuffer& buffer, unsigned attribute)
{
    const talvek::video::SVertexStream* stream = streamOf(buffer, attribute);
    if (!stream)
        return {};
    const unsigned bytes = stream->getValueBytes();
    std::vector<T> values(vertexCountOf(buffer) * bytes / sizeof(T));
    const talvek::video::IBuffer& data = *stream->Buffer;
    const auto* base = static_cast<const unsigned char*>(data.map(talvek::video::EBRMA_CLIENT));
    for (unsigned i = 0; i < vertexCountOf(buffer); ++i)
        std::memcpy(&values[i * bytes / sizeof(T)], base + stream->getBytePosition(i), bytes);
    data.unmap();
    return values;
}

inline std::vector<std::uint16_t> indicesOf(const talvek::scene::CMeshBuffer& buffer)
{
    const talvek::video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    const talvek::video::CPrimitiveStream::SMapBuffer<const std::uint16_t> indices(
        primitives, talvek::video::EBRMA_CLIENT);
    return std::vector<std::uint16_t>(indices.get(), indices.get() + primitives.IndexCount);
}

}  // namespace geometrytest
