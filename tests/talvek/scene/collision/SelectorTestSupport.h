// What the selector tests share: meshes made from raw position and index bytes on client
// buffers, triangles compared bit for bit (NaN included) and printed readably, and the log line
// the oct-tree writes when it is built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/triangle3d.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CTriangleSelector.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/scene/CollisionMeshBuilder.h"

namespace selectortest {

using Triangle = talvek::core::triangle3d<float>;
using Vector = talvek::core::vector3d<float>;
using Triangles = std::vector<Triangle>;
using MeshPtr = boost::intrusive_ptr<talvek::scene::CMesh>;
using BufferPtr = boost::intrusive_ptr<talvek::video::IBuffer>;

// How one mesh buffer lays out its positions and indices.
struct SLayout {
    // The defaults describe tightly packed positions: three floats of 4 bytes make the stride of
    // 12, starting at byte 0.
    unsigned ValueType = talvek::video::EVAVT_FLOAT;
    unsigned Components = 3;
    unsigned Stride = 12;
    unsigned Offset = 0;
    // -1: drawn without indices.
    int IndexType = talvek::video::EIT_16BIT;
    unsigned IndexOffset = 0;
    // Has to be set for a mesh with triangles; left alone, the primitive stream is given a count
    // of 0.
    unsigned Count = 0;
};

// A mesh buffer over the two buffers (the index buffer may be null), with the vertex count the
// position bytes could hold.
inline boost::intrusive_ptr<talvek::scene::CMeshBuffer>
meshBuffer(const BufferPtr& positions, const BufferPtr& indices, const SLayout& layout)
{
    using namespace talvek::video;
    // Only the position attribute is requested, so the first stream, filled through begin() below,
    // is the position stream.
    auto streams = CVertexStreams::allocate(vertexAttributeBit(EVA_POSITION));
    SVertexStreamData data;
    data.Buffer = positions;
    data.Offset = layout.Offset;
    data.ValueType = layout.ValueType;
    // Component count and stride are narrowed to 16 bits, so layout values need to stay below
    // 65536.
    data.ComponentCount = static_cast<std::uint16_t>(layout.Components);
    data.Stride = static_cast<std::uint16_t>(layout.Stride);
    streams->setStream(streams->begin(), data);
    // Whole strides are counted and a remainder is dropped: 40 bytes at stride 12 give 3 vertices.
    // A zero stride or a missing buffer gives 0, which also avoids dividing by zero.
    const unsigned vertices = layout.Stride && positions ? positions->getSize() / layout.Stride : 0;
    streams->setVertexCount(vertices);
    // One flag decides both the buffer and the index type, so a mesh without indices gets a null
    // buffer together with EIT_NONE, even if the caller passed an index buffer.
    const bool indexed = layout.IndexType >= 0;
    return testsupport::adopt(new talvek::scene::CMeshBuffer(
        streams,
        CPrimitiveStream(indexed ? indices : nullptr, layout.IndexOffset, layout.Count, 0, vertices,
                         indexed ? static_cast<E_INDEX_TYPE>(layout.IndexType) : EIT_NONE,
                         EPT_TRIANGLES)));
}

// A mesh of one buffer over copies of the bytes.
inline MeshPtr meshOf(const std::vector<std::uint8_t>& positions,
                      const std::vector<std::uint8_t>& indices, const SLayout& layout)
{
    MeshPtr mesh(new talvek::scene::CMesh());
    // The index bytes are ignored when the layout has a negative index type; no index buffer is
    // made for them.
    mesh->addMeshBuffer(meshBuffer(streamtest::bufferOf(positions),
                                   layout.IndexType >= 0
                                       ? streamtest::bufferOf(indices, talvek::video::EBT_INDEX)
                                       : nullptr,
                                   layout),
                        nullptr, nullptr);
    return mesh;
}

inline Triangles trianglesFromFloats(const std::vector<std::uint8_t>& bytes)
{
    // Bytes that do not fill a whole triangle are dropped: 80 bytes hold two triangles of 36 and
    // leave 8 unused.
    Triangles triangles(bytes.size() / sizeof(Triangle));
    // Copying raw bytes into triangles, and comparing them with memcmp, works only if the type has
    // no padding between or after its nine floats.
    static_assert(sizeof(Triangle) == 9 * sizeof(float), "a triangle is nine floats");
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!triangles.empty())
        std::memcpy(triangles.data(), bytes.data(), triangles.size() * sizeof(Triangle));
    return triangles;
}

inline Triangles copyOf(const talvek::scene::CTriangleSelector::TriangleList& list)
{
    // Copies into the plain vector type that sameTriangles() takes.
    return Triangles(list.begin(), list.end());
}

inline bool sameBits(const Triangle& a, const Triangle& b)
{
    // Comparing bytes makes a NaN equal to the same NaN, which == would not. In return, 0.0 and
    // -0.0 count as different.
    return std::memcmp(&a, &b, sizeof(Triangle)) == 0;
}

inline std::string describe(const Triangle& t)
{
    std::string text;
    for (const Vector* p : {&t.pointA, &t.pointB, &t.pointC}) {
        // std::to_string prints six decimals, so triangles that differ in their lowest bits can
        // read the same in a failure message.
        text += "(" + std::to_string(p->X) + ", " + std::to_string(p->Y) + ", " +
                std::to_string(p->Z) + ")";
    }
    return text;
}

inline ::testing::AssertionResult sameTriangles(const Triangles& actual, const Triangles& expected)
{
    // Sizes are compared first, so the loop can index both lists safely by one counter.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " triangles, expected " << expected.size();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        // Order matters, and the first difference ends the comparison; the message names its index
        // and both triangles.
        if (!sameBits(actual[i], expected[i])) {
            return ::testing::AssertionFailure()
                   << "triangle " << i << " is " << describe(actual[i]) << ", expected "
                   << describe(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// The oct-tree's construction line with the milliseconds left open.
inline bool isBuildLine(const std::string& text, int nodes, unsigned polys)
{
    // For 5 nodes and 8 polys a matching text is "Needed 12ms to create OctTreeTriangleSelector.(5
    // nodes, 8 polys)".
    const std::string head = "Needed ";
    const std::string tail = "ms to create OctTreeTriangleSelector.(" + std::to_string(nodes) +
                             " nodes, " + std::to_string(polys) + " polys)";
    // The text must be longer than head and tail together. That leaves at least one character for
    // the time, stops the two from overlapping, and keeps the unsigned subtraction that follows
    // from wrapping around.
    if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = text.substr(head.size(), text.size() - head.size() - tail.size());
    // Whatever stands between head and tail has to be all digits, so a sign, a space or a decimal
    // point is rejected.
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace selectortest
