// Meshes, animated meshes and what the mesh buffer adds for them: accessors past the count,
// boxes from the buffers' vertices, clones that share their parts, the flag and the binding
// told of the buffer's end before it goes.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "talvek/video/CDriverBinding.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CMesh;
using scene::CMeshBuffer;
using scene::IMesh;
using scene::SAnimatedMesh;
using video::CPrimitiveStream;
using video::CVertexStreams;

// Checks mesh containers and mesh buffers directly, without a scene or a frame. The fixture's
// buffer() makes small position-only buffers with a chosen draw range, and the tests put them into
// meshes to check boxes, index limits and sharing. Reference counts show who owns what: a mesh
// clone shares its buffers, an animated clone shares its frames, and a buffer clone gets a vertex
// stream object of its own over the same data. The last test follows a driver binding through the
// end of its buffer.
constexpr unsigned POSITION = 1u << video::EVA_POSITION;

void expectBox(const core::aabbox3d<float>& box, const core::aabbox3d<float>& expected)
{
    EXPECT_EQ(box.MinEdge, expected.MinEdge);
    EXPECT_EQ(box.MaxEdge, expected.MaxEdge);
}

class Mesh : public streamtest::EngineTest {
protected:
    // A triangle list over the positions, drawing vertices [first, end).
    intrusive_ptr<CMeshBuffer> buffer(const std::vector<float>& positions, unsigned first,
                                      unsigned end)
    {
        const intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(POSITION);
        streams->setupStreams(streamtest::bufferOf(positions), POSITION);
        // Three floats make a vertex, so nine floats give a count of 3.
        streams->setVertexCount(static_cast<unsigned>(positions.size() / 3));
        // There is no index buffer, so the count is the length of the vertex range: first 1 and
        // end 3 give 2.
        return testsupport::adopt(
            new CMeshBuffer(streams, CPrimitiveStream(nullptr, 0, end - first, first, end,
                                                      video::EIT_NONE, video::EPT_TRIANGLES)));
    }

    // A fixture member, so it outlives the bindings that the tests create with its address.
    streamtest::CBufferDriver driver;
};

TEST_F(Mesh, StartsWithoutReferencesAndTheDefaultBox)
{
    // Held raw at first, to read the count before a pointer adds to it. Since the count starts at
    // 0, a new CMesh can go straight into an intrusive_ptr.
    CMesh* raw = new CMesh();
    EXPECT_EQ(raw->getReferenceCount(), 0);
    const intrusive_ptr<CMesh> mesh(raw);
    EXPECT_EQ(mesh->getReferenceCount(), 1);
    expectBox(mesh->getBoundingBox(), {-1, -1, -1, 1, 1, 1});
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    EXPECT_EQ(mesh->getUserProperty(), nullptr);
}

TEST_F(Mesh, AccessorsAtOrPastTheCountGiveNullAndSetMaterialThereDoesNothing)
{
    const intrusive_ptr<CMesh> mesh(new CMesh());
    const auto first = buffer({0, 0, 0, 1, 1, 1, 2, 0, 0}, 0, 3);
    mesh->addMeshBuffer(first, nullptr, nullptr);
    mesh->addMeshBuffer(nullptr, nullptr, nullptr);  // ignored
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    EXPECT_EQ(mesh->getMeshBuffer(0), first);
    // 1 is the count itself, the first bad index. 0xFFFFFFFF would wrap to 0 in a check that adds
    // one to the index before comparing.
    for (unsigned i : {1u, 2u, 0xFFFFFFFFu}) {
        EXPECT_EQ(mesh->getMeshBuffer(i), nullptr) << i;
        EXPECT_EQ(mesh->getMaterial(i), nullptr) << i;
        EXPECT_EQ(mesh->getMaterialVertexAttributeMap(i), nullptr) << i;
        mesh->setMaterial(i, nullptr, nullptr);
    }
    // setMaterial past the end must not grow the mesh either.
    EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    mesh->clear();
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    // The local pointer holds the one reference left, so clear() released the mesh's.
    EXPECT_EQ(first->getReferenceCount(), 1);
}

TEST_F(Mesh, BoxComesFromEveryBuffersVertexRange)
{
    const intrusive_ptr<CMesh> mesh(new CMesh());
    // With no buffers the result is an all-zero box; the default of -1 to 1 does not survive a
    // recalculation.
    mesh->recalculateBoundingBox();
    expectBox(mesh->getBoundingBox(), {0, 0, 0, 0, 0, 0});

    // The first buffer draws vertices 1 and 2 only: vertex 0 lies outside the box.
    mesh->addMeshBuffer(buffer({-50, -50, -50, 1, 2, 3, 4, -1, 0}, 1, 3), nullptr, nullptr);
    // Vertices (1, 2, 3) and (4, -1, 0) give the minimum (1, -1, 0) and the maximum (4, 2, 3).
    mesh->recalculateBoundingBox();
    expectBox(mesh->getBoundingBox(), {1, -1, 0, 4, 2, 3});

    mesh->addMeshBuffer(buffer({0, 10, -2, 0, 0, 0}, 0, 2), nullptr, nullptr);
    // The new vertices (0, 10, -2) and (0, 0, 0) lower the minimum x to 0 and z to -2 and raise
    // the maximum y to 10. The other sides still come from the first buffer.
    mesh->recalculateBoundingBox();
    expectBox(mesh->getBoundingBox(), {0, -1, -2, 4, 10, 3});
}

TEST_F(Mesh, CloneSharesBuffersAndKeepsTheBox)
{
    const intrusive_ptr<CMesh> mesh(new CMesh());
    const auto part = buffer({0, 0, 0}, 0, 1);
    mesh->addMeshBuffer(part, nullptr, nullptr);
    // Unrelated to the buffer's single vertex at the origin, so a clone that recalculated its box
    // would fail.
    mesh->setBoundingBox({1, 2, 3, 4, 5, 6});
    const intrusive_ptr<IMesh> copy = mesh->clone();
    ASSERT_NE(copy, mesh);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getMeshBuffer(0), part);
    // The three holders are the local pointer, the mesh and its copy.
    EXPECT_EQ(part->getReferenceCount(), 3);
    expectBox(copy->getBoundingBox(), {1, 2, 3, 4, 5, 6});
}

TEST_F(Mesh, AnimatedMeshActsOnItsFirstFrame)
{
    const intrusive_ptr<CMesh> frame0(new CMesh());
    frame0->addMeshBuffer(buffer({0, 0, 0}, 0, 1), nullptr, nullptr);
    // The frames' boxes are set by hand, so the animated mesh must join the boxes and not go back
    // to the vertices.
    frame0->setBoundingBox({0, 0, 0, 1, 1, 1});
    const intrusive_ptr<CMesh> frame1(new CMesh());
    frame1->setBoundingBox({-3, 0, 0, 0, 7, 0});

    const intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(frame0));
    // The first frame's box is taken over at construction, with no recalculation.
    expectBox(animated->getBoundingBox(), {0, 0, 0, 1, 1, 1});
    animated->addMesh(frame1);
    animated->addMesh(nullptr);
    animated->recalculateBoundingBox();
    // The smaller of each minimum gives (-3, 0, 0) and the larger of each maximum gives (1, 7, 1).
    // The null frame added before it counts for nothing.
    expectBox(animated->getBoundingBox(), {-3, 0, 0, 1, 7, 1});
    EXPECT_EQ(animated->getFrameCount(), 2u);
    EXPECT_EQ(animated->getFrame(1), frame1);
    EXPECT_EQ(animated->getFrame(2), nullptr);
    // Frame numbers are signed, so the lower end needs its own check.
    EXPECT_EQ(animated->getFrame(-1), nullptr);
    // Buffer questions go to frame 0, which has one buffer; frame1 has none and does not affect
    // the answer.
    EXPECT_EQ(animated->getMeshBufferCount(), 1u);
    EXPECT_EQ(animated->getMeshBuffer(0), frame0->getMeshBuffer(0));
    EXPECT_EQ(animated->getMeshType(), scene::EAMT_UNKNOWN);

    const intrusive_ptr<IMesh> copy = animated->clone();
    // clone() returns the base type. The cast relies on a clone of an SAnimatedMesh being one too.
    auto* copied = static_cast<SAnimatedMesh*>(copy.get());
    // The clone holds the same frame objects, so changing a frame through one animated mesh
    // changes the other.
    EXPECT_EQ(copied->getFrame(0), frame0);
    EXPECT_EQ(copied->getFrame(1), frame1);
    expectBox(copied->getBoundingBox(), animated->getBoundingBox());
}

TEST_F(Mesh, AnimatedMeshWithoutFramesAnswersEmpty)
{
    // A null first frame is not stored, so the frame count is 0 and the calls below have no frame
    // to pass on to.
    const intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(nullptr));
    expectBox(animated->getBoundingBox(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(animated->getFrameCount(), 0u);
    EXPECT_EQ(animated->getFrame(0), nullptr);
    EXPECT_EQ(animated->getMeshBufferCount(), 0u);
    EXPECT_EQ(animated->getMeshBuffer(0), nullptr);
    EXPECT_EQ(animated->getMaterial(0), nullptr);
    EXPECT_EQ(animated->getMaterialVertexAttributeMap(0), nullptr);
    // Has nothing to check afterwards: with no frame to act on, returning normally is the result.
    animated->setMaterial(0, nullptr, nullptr);
}

TEST_F(Mesh, BufferCloneCopiesStreamsSharesIndicesKeepsTheFlagNotTheBinding)
{
    const auto indices =
        streamtest::bufferOf(std::vector<unsigned short>{0, 1, 2}, video::EBT_INDEX);
    const intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(POSITION);
    // 36 bytes hold three vertices of three 4-byte floats.
    streams->setupStreams(streamtest::zeroBuffer(36), POSITION);
    auto original = testsupport::adopt(new CMeshBuffer(
        streams, CPrimitiveStream(indices, 2, 3, 0, 3, video::EIT_16BIT, video::EPT_TRIANGLES)));
    EXPECT_FALSE(original->getFlag());
    // The flag starts false, so true in the copy must have come from the original.
    original->setFlag(true);
    *original->getDriverBindingSlot() = new video::CDriverBinding(&driver);

    const intrusive_ptr<CMeshBuffer> copy = original->clone();
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_TRUE(copy->getFlag());
    // A buffer deletes its binding when it goes, so a binding shared by two buffers would be
    // deleted twice.
    EXPECT_EQ(copy->getDriverBinding(), nullptr);
    ASSERT_NE(copy->getVertexStreams(), nullptr);
    EXPECT_NE(copy->getVertexStreams(), streams);
    // The stream objects differ but name the same buffer, so cloning does not duplicate the vertex
    // data.
    EXPECT_EQ(copy->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer,
              streams->getStream(video::EVA_POSITION)->Buffer);
    const CPrimitiveStream& p = copy->getPrimitiveStream();
    EXPECT_EQ(p.IndexBuffer, indices);
    // The original's offset is 2 and not 0, so a copy that left it at zero would show.
    EXPECT_EQ(p.Offset, 2u);
    EXPECT_EQ(p.IndexCount, 3u);
    EXPECT_EQ(p.VertexEnd, 3u);
    EXPECT_EQ(p.IndexType, video::EIT_16BIT);
}

// Records what the buffer tells its binding, and when it is deleted.
class CTellingBinding : public video::CDriverBinding {
public:
    // Keeps a reference to the caller's list and writes to it even from the destructor, so the
    // list must outlive the binding.
    CTellingBinding(video::IVideoDriver* driver, std::vector<const char*>& events)
        : CDriverBinding(driver), m_events(events)
    {
    }
    ~CTellingBinding() override { m_events.push_back("deleted"); }
    void onDelete() override { m_events.push_back("told"); }

private:
    std::vector<const char*>& m_events;
};

TEST_F(Mesh, BindingIsToldOfTheBuffersEndThenDeleted)
{
    // Declared before the buffer, so it is still there if the buffer goes at the end of the test.
    std::vector<const char*> events;
    auto meshBuffer = testsupport::adopt(new CMeshBuffer());
    *meshBuffer->getDriverBindingSlot() = new CTellingBinding(&driver, events);
    // Drops the last reference, which ends the buffer and with it the binding in its slot.
    meshBuffer.reset();
    // onDelete has to come first: once the destructor has run there is no binding left to tell.
    EXPECT_EQ(events, (std::vector<const char*>{"told", "deleted"}));
}

}  // namespace
