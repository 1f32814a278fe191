// Any bytes as one mesh buffer's positions and indices, read into a flat selector and an
// oct-tree, then box and segment queries around the triangles found and one sliding step through
// the collision manager. The reads never leave the buffers, the tree is always built, and the
// tree finds nothing the list does not (and, for finite triangles and boxes, all that it finds).
//
// Input: a 12-byte header, then the position bytes, then the index bytes.
//   0 value type, 1 component count, 2 index type (255: no indices), 3 stride, 4 offset,
//   5 minimal polygons per node, 6-7 position byte count (little-endian), 8-9 index (or vertex)
//   count, 10 index offset, 11 query seed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "talvek/InitSteps.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/CTriangleSelector.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CVertexStreams.h"

namespace {

using namespace talvek;
using core::aabbox3d;
using core::line3d;
using core::triangle3d;
using core::vector3d;
using Triangles = std::vector<triangle3d<float>>;

constexpr size_t HEADER = 12;
constexpr int MAX_QUERIES = 24;

boost::intrusive_ptr<video::IBuffer> bufferOf(const uint8_t* data, size_t size,
                                              video::E_BUFFER_TYPE type)
{
    void* copy = size ? TalvekAlloc(size, memory::EMH_DEFAULT) : nullptr;
    if (size)
        std::memcpy(copy, data, size);
    return boost::intrusive_ptr<video::IBuffer>(
        new (memory::EMH_DEFAULT)
            video::CNullDriver::CBuffer(type, video::EBU_CLIENT, unsigned(size), copy, true),
        false);
}

bool finite(const triangle3d<float>& t)
{
    for (const vector3d<float>* p : {&t.pointA, &t.pointB, &t.pointC}) {
        if (!std::isfinite(p->X) || !std::isfinite(p->Y) || !std::isfinite(p->Z))
            return false;
    }
    return true;
}

bool before(const triangle3d<float>& a, const triangle3d<float>& b)
{
    return std::memcmp(&a, &b, sizeof a) < 0;
}

// Whether every triangle of `part` is in `whole` as often (both sorted).
bool within(Triangles part, Triangles whole)
{
    std::sort(part.begin(), part.end(), before);
    std::sort(whole.begin(), whole.end(), before);
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end(), before);
}

template <class Query>
Triangles ask(const scene::ITriangleSelector& selector, const Query& query, int room)
{
    Triangles out(size_t(room) + 1);
    const triangle3d<float> guard(vector3d<float>(-7, -7, -7), vector3d<float>(7, 7, 7),
                                  vector3d<float>(0, 7, 0));
    out.back() = guard;
    int count = -1;
    selector.getTriangles(out.data(), room, count, query);
    fuzzsupport::check(count >= 0 && count <= room);
    fuzzsupport::check(std::memcmp(&out.back(), &guard, sizeof guard) == 0);
    out.resize(size_t(count));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool running = talvek::init();
    if (!running)
        std::abort();
    if (size < HEADER || size > (1u << 16))
        return 0;
    const unsigned positionBytes = unsigned(data[6] | data[7] << 8);
    const unsigned count = unsigned(data[8] | data[9] << 8);
    const size_t body = size - HEADER;
    const size_t split = std::min<size_t>(positionBytes, body);
    const bool indexed = data[2] != 255;

    auto streams = video::CVertexStreams::allocate(video::vertexAttributeBit(video::EVA_POSITION));
    video::SVertexStreamData stream;
    stream.Buffer = bufferOf(data + HEADER, split, video::EBT_VERTEX);
    stream.ValueType = data[0];
    stream.ComponentCount = data[1];
    stream.Stride = data[3];
    stream.Offset = data[4];
    streams->setStream(streams->begin(), stream);
    const video::CPrimitiveStream primitives(
        indexed ? bufferOf(data + HEADER + split, body - split, video::EBT_INDEX) : nullptr,
        data[10], count, 0, 0, static_cast<video::E_INDEX_TYPE>(indexed ? data[2] : 255),
        video::EPT_TRIANGLES);
    boost::intrusive_ptr<scene::CMesh> mesh(new (memory::EMH_DEFAULT) scene::CMesh());
    mesh->addMeshBuffer(
        boost::intrusive_ptr<scene::CMeshBuffer>(
            new (memory::EMH_DEFAULT) scene::CMeshBuffer(streams, primitives), false),
        nullptr, nullptr);

    auto* flat = new (memory::EMH_DEFAULT) scene::CTriangleSelector(mesh, nullptr);
    auto* tree = new (memory::EMH_DEFAULT)
        scene::COctTreeTriangleSelector(mesh.get(), nullptr, data[5] % 64);
    const int total = flat->getTriangleCount();
    fuzzsupport::check(tree->getTriangleCount() == total);
    fuzzsupport::check((tree->getRoot() != nullptr) == (total > 0));

    Triangles everything(size_t(total) + 1);
    int written = -1;
    tree->getTriangles(everything.data(), total, written);
    fuzzsupport::check(written == total);
    everything.resize(size_t(total));
    bool allFinite = true;
    for (const triangle3d<float>& t : everything)
        allFinite = allFinite && finite(t);

    const auto compareBoxes = [&](const aabbox3d<float>& box, bool exact) {
        const Triangles fromFlat = ask(*flat, box, total);
        const Triangles fromTree = ask(*tree, box, total);
        fuzzsupport::check(within(fromTree, fromFlat));
        if (exact && allFinite)
            fuzzsupport::check(fromTree.size() == fromFlat.size());
        // A short array takes the first finds in order and nothing more.
        if (!fromTree.empty()) {
            const Triangles one = ask(*tree, box, 1);
            fuzzsupport::check(one.size() == 1 &&
                               std::memcmp(&one[0], &fromTree[0], sizeof one[0]) == 0);
        }
    };
    const float inf = INFINITY;
    compareBoxes(aabbox3d<float>(-inf, -inf, -inf, inf, inf, inf), true);
    compareBoxes(aabbox3d<float>(NAN, 0, 0, 1, 1, 1), true);

    // Queries around the triangles found, spaced by the seed byte.
    const unsigned step = 1 + data[11] % 7;
    int asked = 0;
    for (size_t i = 0; i < everything.size() && asked < MAX_QUERIES; i += step, ++asked) {
        const triangle3d<float>& t = everything[i];
        aabbox3d<float> box(t.pointA);
        box.addInternalPoint(t.pointB);
        box.addInternalPoint(t.pointC);
        compareBoxes(box, true);
        const vector3d<float> middle = (t.pointA + t.pointB + t.pointC) / 3.f;
        const vector3d<float> up(0, 1 + float(data[11]), 0);
        const line3d<float> segment(middle + up, middle - up);
        const Triangles fromFlat = ask(*flat, segment, total);
        const Triangles fromTree = ask(*tree, segment, total);
        fuzzsupport::check(within(fromTree, fromFlat));

        // One sliding step down onto what was found.
        scene::CSceneCollisionManager collision(nullptr, nullptr);
        triangle3d<float> hit;
        bool falling = false;
        collision.getCollisionResultPosition(tree, middle + up, vector3d<float>(1, 2, 1),
                                             vector3d<float>(0.5f, 0, 0.5f), hit, falling, 0,
                                             vector3d<float>(0, -1, 0));
    }
    tree->drop();
    flat->drop();
    return 0;
}

// Engine objects are made with the hinted operator new (the game's allocation hooks) and go with
// a plain delete; the fuzz program keeps the sanitizer's own operators, which would report the
// pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
