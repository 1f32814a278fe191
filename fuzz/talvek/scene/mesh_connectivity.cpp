// Bytes of any kind loaded as a connectivity file for a fixed mesh buffer (an octahedron whose
// +x corner is stored twice, so that welded and unwelded files differ). Whatever the file holds,
// loading reads only what the file has and allocates no more than it; what it keeps names only
// the mesh's vertices and its own faces, with at most two faces an edge; a refused file leaves
// nothing. What was kept saves and loads back unchanged.
//
// mesh_connectivity_seeds.py writes the seed corpus for the same mesh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "talvek/InitSteps.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshConnectivity.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/CMemoryWriteFile.h"

namespace {

using namespace talvek;
using fuzzsupport::check;

// +x, -x, +y, -y, +z, -z, +x again.
const float kPositions[] = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 1, 0, 0};
const std::uint16_t kIndices[] = {0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 6,
                                  0, 4, 3, 4, 1, 3, 1, 5, 3, 5, 6, 3};
constexpr std::uint32_t kVertices = 7;

boost::intrusive_ptr<video::IBuffer> bufferOf(const void* bytes, unsigned size,
                                              video::E_BUFFER_TYPE type)
{
    void* copy = TalvekAlloc(size, memory::EMH_DEFAULT);
    std::memcpy(copy, bytes, size);
    return boost::intrusive_ptr<video::IBuffer>(
        new (memory::EMH_DEFAULT)
            video::CNullDriver::CBuffer(type, video::EBU_CLIENT, size, copy, true),
        false);
}

boost::intrusive_ptr<const scene::CMeshBuffer> makeBuffer()
{
    if (!talvek::init())
        std::abort();
    auto streams = video::CVertexStreams::allocate(video::vertexAttributeBit(video::EVA_POSITION));
    video::SVertexStreamData data;
    data.Buffer = bufferOf(kPositions, sizeof kPositions, video::EBT_VERTEX);
    data.ValueType = video::EVAVT_FLOAT;
    data.ComponentCount = 3;
    data.Stride = 12;
    streams->setStream(streams->begin(), data);
    streams->setVertexCount(kVertices);
    return boost::intrusive_ptr<const scene::CMeshBuffer>(
        new (memory::EMH_DEFAULT) scene::CMeshBuffer(
            streams,
            video::CPrimitiveStream(bufferOf(kIndices, sizeof kIndices, video::EBT_INDEX), 0, 24, 0,
                                    kVertices, video::EIT_16BIT, video::EPT_TRIANGLES)),
        false);
}

long loadFrom(scene::CMeshConnectivity& connectivity, const std::uint8_t* data, size_t size)
{
    io::IReadFile* file =
        io::createMemoryReadFile(const_cast<std::uint8_t*>(data), long(size), "fuzz", false);
    check(file != nullptr);
    const long result = connectivity.load(file);
    file->drop();
    return result;
}

void checkKept(const scene::CMeshConnectivity& c)
{
    for (std::uint32_t e = 0; e < c.getEdgeCount(); ++e) {
        const scene::SEdge& edge = c.getEdges()[e];
        check(edge.Vertex[0] < kVertices && edge.Vertex[1] < kVertices);
        check(edge.FaceCount <= 2);
        for (unsigned k = 0; k < edge.FaceCount; ++k)
            check(edge.Face[k] < c.getFaceCount());
    }
    for (std::uint32_t f = 0; f < c.getFaceCount(); ++f) {
        for (std::uint16_t index : c.getFaces()[f].Index)
            check(index < kVertices);
    }
}

bool sameRecords(const scene::CMeshConnectivity& a, const scene::CMeshConnectivity& b)
{
    return a.getEdgeCount() == b.getEdgeCount() && a.getFaceCount() == b.getFaceCount() &&
           (a.getEdgeCount() == 0 || std::memcmp(a.getEdges(), b.getEdges(),
                                                 a.getEdgeCount() * sizeof(scene::SEdge)) == 0) &&
           (a.getFaceCount() == 0 ||
            std::memcmp(a.getFaces(), b.getFaces(), a.getFaceCount() * sizeof(scene::SFace)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const boost::intrusive_ptr<const scene::CMeshBuffer>* buffer =
        new boost::intrusive_ptr<const scene::CMeshBuffer>(makeBuffer());

    scene::CMeshConnectivity loaded(*buffer);
    // What the connectivity held before the file never survives it.
    check(loaded.creatEdgeList(size % 2 == 0));
    const long read = loadFrom(loaded, data, size);
    check(read >= 0 && std::uint64_t(read) <= size);
    if (read == 0) {
        check(loaded.getEdgeCount() == 0 && loaded.getFaceCount() == 0);
        return 0;
    }
    check(std::uint64_t(loaded.getEdgeCount()) * 16 + std::uint64_t(loaded.getFaceCount()) * 20 +
              16 <=
          size);
    checkKept(loaded);

    testsupport::CMemoryWriteFile out;
    const long written = loaded.save(&out);
    check(written == long(out.bytes().size()));
    scene::CMeshConnectivity again(*buffer);
    check(loadFrom(again, out.bytes().data(), out.bytes().size()) == written);
    check(sameRecords(loaded, again));
    return 0;
}

// Engine objects are made with the hinted operator new (the game's allocation hooks) and go with
// a plain delete; the fuzz program keeps the sanitizer's own operators, which would report the
// pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
