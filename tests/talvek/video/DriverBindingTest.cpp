// Driver bindings: the process buffer a mesh keeps between frames, made once, attached again for
// the same range and mask, replaced for another, and freed with the binding; and the detail
// functions that lay a scratch buffer out under the streams and take it away again.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/CDriverBinding.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/StreamTestSupport.h"

namespace {

using namespace talvek::video;
using streamtest::BufferPtr;
using StreamsPtr = boost::intrusive_ptr<CVertexStreams>;

constexpr unsigned POSITION = 1u << EVA_POSITION;
constexpr unsigned NORMAL = 1u << EVA_NORMAL;
constexpr unsigned COLOR0 = 1u << EVA_COLOR0;

class DriverBinding : public streamtest::EngineTest {
protected:
    // Position, TexCoord0, Normal, Color0 on a mesh buffer of their own.
    DriverBinding() : streams(CVertexStreams::allocate(1, NORMAL | COLOR0))
    {
        streams->setupStreams(mesh, POSITION | NORMAL | COLOR0);
    }

    BufferPtr mesh = streamtest::zeroBuffer(1024);
    StreamsPtr streams;
    streamtest::CBufferDriver driver;
};

TEST_F(DriverBinding, TheSameRangeAndMaskReuseTheBuffer)
{
    CDriverBinding binding(&driver);
    EXPECT_EQ(binding.getDriver(), &driver);
    EXPECT_FALSE(binding.getBuffer());
    EXPECT_EQ(binding.getProcessBuffer(&driver, 2, 6, POSITION | NORMAL, *streams, true),
              EDAR_ATTACHED);
    const BufferPtr buffer = binding.getBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(driver.created, 1);
    EXPECT_EQ(buffer->getSize(), 4u * 24u);
    EXPECT_EQ(buffer->getUsage(), EBU_CLIENT);
    EXPECT_TRUE(buffer->getStateFlags() & IBuffer::ESF_OWNS_DATA);
    EXPECT_EQ(binding.getStride(), 24u);
    EXPECT_EQ(binding.getVertexStart(), 2u);
    EXPECT_EQ(binding.getVertexEnd(), 6u);
    EXPECT_EQ(binding.getAttributeMask(), POSITION | NORMAL);
    // Vertex 2 lands at the buffer's start; the colours stay on the mesh's buffer.
    const SVertexStream* normal = streams->getStream(EVA_NORMAL);
    EXPECT_EQ(normal->Buffer, buffer);
    EXPECT_EQ(normal->Stride, 24);
    EXPECT_EQ(normal->getBytePosition(2), 12u);
    EXPECT_EQ(streams->begin()->getBytePosition(2), 0u);
    EXPECT_EQ(streams->getStream(EVA_COLOR0)->Buffer, mesh);
    EXPECT_FALSE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));

    // Asked again for the same, with or without allocating: the same buffer and memory.
    const void* memory = buffer->getData();
    streams->setupStreams(mesh, POSITION | NORMAL | COLOR0);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 2, 6, POSITION | NORMAL, *streams, false),
              EDAR_ATTACHED);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 2, 6, POSITION | NORMAL, *streams, true),
              EDAR_ATTACHED);
    EXPECT_EQ(binding.getBuffer(), buffer);
    EXPECT_EQ(buffer->getData(), memory);
    EXPECT_EQ(streams->begin()->Buffer, buffer);
    EXPECT_EQ(driver.created, 1);
}

TEST_F(DriverBinding, AnotherRangeIsNineWithoutAllocatingAndANewBufferWith)
{
    CDriverBinding binding(&driver);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 0, 4, POSITION, *streams, false),
              EDAR_NOT_ATTACHED);
    ASSERT_EQ(binding.getProcessBuffer(&driver, 0, 4, POSITION, *streams, true), EDAR_ATTACHED);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 0, 5, POSITION, *streams, false), EDAR_OTHER_RANGE);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 0, 4, POSITION | NORMAL, *streams, false),
              EDAR_OTHER_RANGE);
    const IBuffer* object = binding.getBuffer().get();
    EXPECT_EQ(binding.getProcessBuffer(&driver, 1, 9, POSITION | COLOR0, *streams, true),
              EDAR_ATTACHED);
    // The buffer object is kept, its memory made anew for 8 vertices of 16 bytes.
    EXPECT_EQ(binding.getBuffer().get(), object);
    EXPECT_EQ(binding.getBuffer()->getSize(), 8u * 16u);
    EXPECT_EQ(driver.created, 1);
    // Once its memory is released the binding holds no data: nothing to attach.
    binding.releaseBufferMemory();
    EXPECT_EQ(binding.getProcessBuffer(&driver, 1, 9, POSITION | COLOR0, *streams, false),
              EDAR_NOT_ATTACHED);
}

TEST_F(DriverBinding, NothingToAttachLeavesTheBindingWithoutBuffer)
{
    CDriverBinding binding(&driver);
    ASSERT_EQ(binding.getProcessBuffer(&driver, 0, 4, POSITION, *streams, true), EDAR_ATTACHED);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 0, 4, 0, *streams, true), EDAR_NOT_ATTACHED);
    EXPECT_FALSE(binding.getBuffer());
    EXPECT_EQ(binding.getProcessBuffer(&driver, 4, 4, POSITION, *streams, true), EDAR_NOT_ATTACHED);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 5, 4, POSITION, *streams, true), EDAR_NOT_ATTACHED);
    EXPECT_FALSE(binding.getBuffer());
}

TEST_F(DriverBinding, NoMemoryIsLoggedAndAttachesNothing)
{
    CDriverBinding binding(&driver);
    testsupport::failNextTalvekAllocs();
    EXPECT_EQ(binding.getProcessBuffer(&driver, 0, 3, POSITION, *streams, true), EDAR_NOT_ATTACHED);
    EXPECT_TRUE(log.contains("CDriverBinding::getProcessBuffer: no memory for 36 bytes"));
    EXPECT_EQ(streams->begin()->Buffer, mesh);
    EXPECT_EQ(binding.getProcessBuffer(&driver, 0, 3, POSITION, *streams, false),
              EDAR_NOT_ATTACHED);
}

TEST_F(DriverBinding, DestructionFreesTheMemoryOfABufferTheStreamsStillHold)
{
    BufferPtr buffer;
    {
        CDriverBinding binding(&driver);
        ASSERT_EQ(binding.getProcessBuffer(&driver, 0, 4, POSITION, *streams, true), EDAR_ATTACHED);
        buffer = binding.getBuffer();
    }
    EXPECT_EQ(buffer->getSize(), 0u);
    EXPECT_EQ(buffer->getData(), nullptr);
    EXPECT_EQ(streams->begin()->Buffer, buffer);
}

TEST_F(DriverBinding, DetailFunctionsLayOutAndTakeAwayAScratchBuffer)
{
    EXPECT_EQ(detail::getStrides(POSITION | COLOR0, *streams), 16u);
    EXPECT_EQ(streams->begin()->Offset, 0u);
    EXPECT_EQ(streams->getStream(EVA_COLOR0)->Offset, 12u);
    // Streams outside the mask keep their offset.
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Offset, 12u);

    const BufferPtr scratch = streamtest::zeroBuffer(64);
    detail::assignBuffer(scratch, 16, -3 * 16, POSITION | COLOR0, *streams);
    EXPECT_EQ(streams->begin()->Buffer, scratch);
    EXPECT_EQ(streams->begin()->getBytePosition(3), 0u);
    EXPECT_EQ(streams->getStream(EVA_COLOR0)->getBytePosition(3), 12u);
    EXPECT_EQ(streams->getStream(EVA_COLOR0)->Stride, 16);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Buffer, mesh);

    EXPECT_EQ(detail::clearBuffer(3, POSITION | COLOR0, *streams), scratch);
    for (unsigned attribute : {EVA_POSITION, EVA_COLOR0}) {
        const SVertexStream* stream = streams->getStream(attribute);
        EXPECT_FALSE(stream->Buffer);
        EXPECT_EQ(stream->Stride, 0);
    }
    // The range shift is taken back out: the offsets are those within a vertex again.
    EXPECT_EQ(streams->begin()->Offset, 0u);
    EXPECT_EQ(streams->getStream(EVA_COLOR0)->Offset, 12u);
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Buffer, mesh);
    EXPECT_FALSE(detail::clearBuffer(0, 1u << EVA_TANGENT, *streams));
}

}  // namespace
