// GL buffers of the common GL driver: lazy upload, the bound-buffer cache, mappings, the fall
// back to client memory, clones and the lost context.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GLDriverTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

using namespace gldrivertest;
using testsupport::GLCallCounter;

namespace {

// The state bit a buffer carries once GL has refused its upload. The fallback test masks it
// together with ESF_HAS_DRIVER_OBJECT, so that one comparison shows the first set and the second
// clear.
constexpr std::uint8_t FLAG_GL_FAILED = 0x10;

const SColor Green(0, 255, 0, 255);
// Positions are in clip space. At y = 0 the triangle spans x from -0.4 to 0.4, so the centre of
// the 800 x 480 surface, pixel (400, 240), lies well inside it and must come out green.
const SVertex Triangle[3] = {
    {-0.8f, -0.8f, 0, Green}, {0.8f, -0.8f, 0, Green}, {0.0f, 0.8f, 0, Green}};

const std::uint16_t TriangleIndices[3] = {0, 1, 2};

// Gives each test a writable block at an address of its own. The buffers made over it with a last
// argument of false keep pointing at it, so the vector has to outlive them, and tests can compare
// addresses with data().
std::vector<unsigned char> bytesOf(const void* data, size_t size)
{
    const auto* begin = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(begin, begin + size);
}

// The triangle's vertices and 16-bit indices in buffers of the driver, over copies they point
// at.
struct STriangleBuffers {
    STriangleBuffers(CES2DriverUnderTest& driver, E_BUFFER_USAGE vertexUsage,
                     E_BUFFER_USAGE indexUsage)
        : vertexBytes(bytesOf(Triangle, sizeof Triangle)), indexBytes(bytesOf(TriangleIndices, 6))
    {
        vertices = driver.createBuffer(EBT_VERTEX, vertexUsage, unsigned(vertexBytes.size()),
                                       vertexBytes.data(), false);
        indices = driver.createBuffer(EBT_INDEX, indexUsage, unsigned(indexBytes.size()),
                                      indexBytes.data(), false);
    }
    // Declared before the buffers: members are destroyed in reverse order, so the buffers let go
    // of their blocks before the vectors free them.
    std::vector<unsigned char> vertexBytes;
    std::vector<unsigned char> indexBytes;
    boost::intrusive_ptr<IBuffer> vertices;
    boost::intrusive_ptr<IBuffer> indices;
};

// Draws the triangle from its vertex buffer with 16-bit indices from the index buffer.
void drawTriangle(CES2DriverUnderTest& driver, const boost::intrusive_ptr<IBuffer>& vertices,
                  const boost::intrusive_ptr<IBuffer>& indices)
{
    const SVertexColourMaterial material(driver);
    // A failed ASSERT returns from this helper alone; the calling test goes on, though it is
    // already marked as failed.
    ASSERT_TRUE(material.Material);
    driver.clearBuffers(1 | 2);
    const CPrimitiveStream primitives(indices, 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
    const boost::intrusive_ptr<CVertexStreams> streams = makeStreams(vertices, 3);
    // Null when the indices sit in a buffer object, the address of the client block otherwise.
    // Passing the result on lets the same draw serve both kinds of buffer.
    const unsigned char* base = driver.setBuffer(indices.get());
    CES2DriverUnderTest::SDrawSetup setup(driver, *streams, primitives, 0);
    driver.drawPrimitives(primitives, EPM_FILL, base);
}

TEST(GLBuffer, UploadsAtTheFirstDrawAndAgainOnlyWhenMarked)
{
    REQUIRE_GL_DRIVER(context, driver);
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
    // Compared as a whole, not masked: creation sets the dirty bit and makes no buffer object yet.
    EXPECT_EQ(buffer->getStateFlags(), IBuffer::ESF_DIRTY);
    GLCallCounter counter;
    EXPECT_EQ(driver->setBuffer(buffer.get()), nullptr);
    EXPECT_EQ(counter.count("glGenBuffers"), 1u);
    EXPECT_EQ(counter.count("glBufferData"), 1u);
    EXPECT_EQ(counter.count("glBindBuffer"), 1u);
    EXPECT_EQ(buffer->getStateFlags(), IBuffer::ESF_HAS_DRIVER_OBJECT);
    // The name is read back from GL itself, so the check below would notice a cache that had
    // drifted from the real binding.
    const GLint name = glInteger(GL_ARRAY_BUFFER_BINDING);
    EXPECT_NE(name, 0);
    EXPECT_EQ(driver->getCommonShadowState().BoundBuffers[EBT_VERTEX], std::uint32_t(name));

    // Starting from zero makes total() cover the second setBuffer alone. The buffer is clean and
    // already bound, so not a single GL call may follow.
    counter.reset();
    driver->setBuffer(buffer.get());
    EXPECT_EQ(counter.total(), 0u);

    // Changed through the client copy: sent again, once.
    buffer->map(EBMA_CLIENT_WRITE);
    buffer->unmap();
    EXPECT_TRUE(buffer->getStateFlags() & IBuffer::ESF_DIRTY);
    counter.reset();
    // The first call sends the data and clears the dirty flag, the second finds nothing to do: one
    // upload for two calls, into the existing name, hence no glGenBuffers.
    driver->setBuffer(buffer.get());
    driver->setBuffer(buffer.get());
    EXPECT_EQ(counter.count("glBufferData"), 1u);
    EXPECT_EQ(counter.count("glGenBuffers"), 0u);
    EXPECT_FALSE(buffer->getStateFlags() & IBuffer::ESF_DIRTY);
}

// On ES 2.0 enabling GL_TEXTURE_2D raises GL_INVALID_ENUM, and GL keeps that error until somebody
// reads it. An upload that looked at glGetError without clearing it first would take the old error
// for its own and give up the buffer object.
TEST(GLBuffer, APendingGLErrorDoesNotTurnTheBufferIntoClientMemory)
{
    REQUIRE_GL_DRIVER(context, driver);
    // What the texture loaders of ES 1.1 habits leave behind on an ES 2.0 context.
    gl().glEnable(0x0DE1 /* GL_TEXTURE_2D */);
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
    driver->setBuffer(buffer.get());
    // Full equality also rules out the failure bit 0x10 and a leftover dirty bit.
    EXPECT_EQ(buffer->getStateFlags(), IBuffer::ESF_HAS_DRIVER_OBJECT);
    EXPECT_EQ(buffer->getUsage(), EBU_STATIC);
}

TEST(GLBuffer, AFailingUploadFallsBackToClientMemoryAndStillDraws)
{
    REQUIRE_GL_DRIVER(context, driver);
    // Usage 3 has no GL usage: GL refuses the upload.
    STriangleBuffers triangle(*driver, EBU_NONE, EBU_CLIENT);
    const boost::intrusive_ptr<IBuffer>& vertices = triangle.vertices;
    GLCallCounter counter;
    // The call whose upload fails already returns the client address, so the draw in progress can
    // go on without a second attempt.
    EXPECT_EQ(driver->setBuffer(vertices.get()), triangle.vertexBytes.data());
    EXPECT_EQ(vertices->getUsage(), EBU_CLIENT);
    EXPECT_EQ(vertices->getStateFlags() & (FLAG_GL_FAILED | IBuffer::ESF_HAS_DRIVER_OBJECT),
              FLAG_GL_FAILED);
    // The name generated for the refused upload has to go again. Were it still bound, GL would
    // read the client addresses of the vertex streams as offsets into that buffer.
    EXPECT_EQ(counter.count("glDeleteBuffers"), 1u);
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), 0);
    drawTriangle(*driver, vertices, triangle.indices);
    EXPECT_EQ(context.pixel(400, 240), 0x00FF00FFu);
    // Also shows that the error of the refused upload does not stay pending for later GL calls to
    // trip over.
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLBuffer, ClientIndicesAreAddressedFromTheirBlock)
{
    REQUIRE_GL_DRIVER(context, driver);
    const std::uint16_t indexData[3] = {0, 1, 2};
    boost::intrusive_ptr<IBuffer> indices = driver->createBuffer(
        EBT_INDEX, EBU_CLIENT, sizeof indexData, const_cast<std::uint16_t*>(indexData), false);
    GLCallCounter counter;
    // With client memory the index pointer of a draw is a real address, so setBuffer must return
    // the very block given at creation. A null buffer, as tried last, yields a null base.
    EXPECT_EQ(driver->setBuffer(indices.get()), reinterpret_cast<const unsigned char*>(indexData));
    EXPECT_EQ(counter.count("glGenBuffers"), 0u);
    EXPECT_EQ(driver->setBuffer(nullptr), nullptr);
}

TEST(GLBuffer, TwoSetBufferCallsBindOnce)
{
    REQUIRE_GL_DRIVER(context, driver);
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> first =
        driver->createBuffer(EBT_VERTEX, EBU_DYNAMIC, unsigned(data.size()), data.data(), false);
    boost::intrusive_ptr<IBuffer> second =
        driver->createBuffer(EBT_VERTEX, EBU_STREAM, unsigned(data.size()), data.data(), false);
    // Both buffers are uploaded before counting starts, and the second one is left bound. Going
    // back to the first then takes one glBindBuffer, and repeating it takes none because the cache
    // already names it.
    driver->setBuffer(first.get());
    driver->setBuffer(second.get());
    GLCallCounter counter;
    driver->setBuffer(first.get());
    driver->setBuffer(first.get());
    EXPECT_EQ(counter.count("glBindBuffer"), 1u);
}

TEST(GLBuffer, DroppedClientDataDrawsFromTheBufferObject)
{
    REQUIRE_GL_DRIVER(context, driver);
    STriangleBuffers triangle(*driver, EBU_STATIC, EBU_STATIC);
    const boost::intrusive_ptr<IBuffer>& vertices = triangle.vertices;
    const boost::intrusive_ptr<IBuffer>& indices = triangle.indices;
    // Passing true uploads the block and then drops the client pointer, while the size stays
    // known. From here on the picture can come from the buffer objects alone.
    vertices->bindImpl(true);
    indices->bindImpl(true);
    EXPECT_EQ(vertices->getData(), nullptr);
    EXPECT_EQ(indices->getData(), nullptr);
    EXPECT_EQ(indices->getSize(), 6u);
    drawTriangle(*driver, vertices, indices);
    EXPECT_EQ(context.pixel(400, 240), 0x00FF00FFu);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLBuffer, MappingTheBufferObjectAndTheDataBlock)
{
    REQUIRE_GL_DRIVER(context, driver);
    // Mapping a buffer is an extension in ES 2.0, so a context without it skips the test instead
    // of failing it.
    if (!driver->hasExtension(EGLE_OES_mapbuffer))
        GTEST_SKIP() << "no GL_OES_mapbuffer";
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_DYNAMIC, unsigned(data.size()), data.data(), false);
    // Creates the buffer object first; until then there is nothing in GL to map.
    driver->setBuffer(buffer.get());

    void* mapped = buffer->mapImpl(2);
    ASSERT_NE(mapped, nullptr);
    // A different address from the client block shows that the pointer came from GL. It holds
    // until unmap, which also brings the map state from 65 back to 0.
    EXPECT_NE(mapped, data.data());
    EXPECT_EQ(buffer->getMapState(), 65);
    EXPECT_EQ(buffer->getMappedPtr(), mapped);
    buffer->unmap();
    EXPECT_EQ(buffer->getMappedPtr(), nullptr);
    EXPECT_EQ(buffer->getMapState(), 0);

    // This mode hands out the client block although a buffer object exists. It marks the data to
    // be sent again at once and leaves the map state at 0, so no mapping stays open.
    EXPECT_EQ(buffer->mapImpl(3), data.data());
    EXPECT_TRUE(buffer->getStateFlags() & IBuffer::ESF_DIRTY);
    EXPECT_EQ(buffer->getMapState(), 0);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLBuffer, DeletingABoundBufferClearsItsCacheEntry)
{
    REQUIRE_GL_DRIVER(context, driver);
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_INDEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
    driver->setBuffer(buffer.get());
    EXPECT_NE(driver->getCommonShadowState().BoundBuffers[EBT_INDEX], 0u);
    GLCallCounter counter;
    // Drops the last reference, which shows that being bound does not keep a buffer alive. GL may
    // give the deleted name to a new buffer; a stale cache entry would then match it and its bind
    // would be skipped.
    buffer.reset();
    EXPECT_EQ(counter.count("glDeleteBuffers"), 1u);
    EXPECT_EQ(driver->getCommonShadowState().BoundBuffers[EBT_INDEX], 0u);
}

TEST(GLBuffer, UnbindDeletesTheObjectAndMarksTheDataToSend)
{
    REQUIRE_GL_DRIVER(context, driver);
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
    driver->setBuffer(buffer.get());
    buffer->unbindImpl();
    // Only the dirty bit is left: the client block is still there, so the next setBuffer can make
    // a new object and fill it.
    EXPECT_EQ(buffer->getStateFlags(), IBuffer::ESF_DIRTY);
    EXPECT_EQ(driver->getCommonShadowState().BoundBuffers[EBT_VERTEX], 0u);
    GLCallCounter counter;
    driver->setBuffer(buffer.get());
    EXPECT_EQ(counter.count("glBufferData"), 1u);
}

TEST(GLBuffer, TypesWithoutAGLTargetStayClientMemoryWithoutAName)
{
    REQUIRE_GL_DRIVER(context, driver);
    std::vector<unsigned char> data(64, 1);
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(
        E_BUFFER_TYPE(2), EBU_STATIC, unsigned(data.size()), data.data(), false);
    GLCallCounter counter;
    // Repeated on purpose: a type without a target must not try for a buffer object again at each
    // draw.
    for (int draw = 0; draw < 3; ++draw)
        EXPECT_EQ(driver->setBuffer(buffer.get()), data.data());
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_FALSE(buffer->getStateFlags() & IBuffer::ESF_HAS_DRIVER_OBJECT);
    // The same mode that maps the GL object of a vertex buffer falls back to the client block
    // here.
    EXPECT_EQ(buffer->mapImpl(2), data.data());
}

TEST(GLBuffer, EmptyBufferGetsAnObjectWithoutUpload)
{
    REQUIRE_GL_DRIVER(context, driver);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, true);
    GLCallCounter counter;
    buffer->bindImpl(false);
    EXPECT_EQ(counter.count("glBufferData"), 0u);
    // Masked to the one bit in question; the test leaves the other flags open.
    EXPECT_EQ(buffer->getStateFlags() & IBuffer::ESF_HAS_DRIVER_OBJECT,
              IBuffer::ESF_HAS_DRIVER_OBJECT);
}

TEST(GLBuffer, BadTypeOrUsageIsRefused)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    // Begins after the driver is made, so messages from its initialisation do not get into the
    // exact comparison below.
    testsupport::LogCapture log;
    EXPECT_FALSE(driver->createBuffer(E_BUFFER_TYPE(5), EBU_STATIC, 0, nullptr, true));
    EXPECT_FALSE(driver->createBuffer(EBT_VERTEX, E_BUFFER_USAGE(5), 0, nullptr, true));
    // Each message gives both values, the good one too: EBU_STATIC and EBT_VERTEX both print as 0.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"CCommonGLDriver::createBuffer: buffer type 5, usage 0",
                                        "CCommonGLDriver::createBuffer: buffer type 0, usage 5"}));
}

TEST(GLBuffer, ClonesShareTheBlockAndThoseWithoutOneAreRefused)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
    driver->setBuffer(buffer.get());
    boost::intrusive_ptr<IBuffer> clone = buffer->clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->getData(), data.data());
    // The clone shares the block but not the buffer object, although the original has been
    // uploaded: it starts dirty and sends the data for itself.
    EXPECT_EQ(clone->getStateFlags(), IBuffer::ESF_DIRTY);
    EXPECT_EQ(clone->getUsage(), EBU_STATIC);

    // Leaves the contents of the original in GL alone, so there is no block to share and clone()
    // returns null with a message.
    buffer->bindImpl(true);
    testsupport::LogCapture log;
    EXPECT_FALSE(buffer->clone());
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"CCommonGLDriver::CBuffer::cloneImpl: the "
                                                     "contents live only in the GL buffer "
                                                     "object"}));
}

TEST(GLBuffer, BuffersOutlivingTheDriverLetGoQuietly)
{
    // The steps of REQUIRE_GL_DRIVER are written out because the driver has to die in an inner
    // scope while the engine, the context and the buffer live on.
    SEngineScope engine;
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(detail::loadGLEntryPoints());
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> buffer;
    {
        boost::intrusive_ptr<CES2DriverUnderTest> driver = makeDriver();
        ASSERT_TRUE(driver);
        buffer =
            driver->createBuffer(EBT_VERTEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
        driver->setBuffer(buffer.get());
    }
    // Counts from after the driver is gone: neither binding the orphaned buffer nor releasing it
    // may touch GL.
    GLCallCounter counter;
    buffer->bindImpl(false);
    buffer.reset();
    EXPECT_EQ(counter.total(), 0u);
}

TEST(GLBuffer, AfterALostContextBuffersUploadAgainAndDrawAsBefore)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    STriangleBuffers triangle(*driver, EBU_STATIC, EBU_STATIC);
    const boost::intrusive_ptr<IBuffer>& vertices = triangle.vertices;
    const boost::intrusive_ptr<IBuffer>& indices = triangle.indices;
    std::vector<unsigned char> data = bytesOf(Triangle, sizeof Triangle);
    boost::intrusive_ptr<IBuffer> dropped =
        driver->createBuffer(EBT_VERTEX, EBU_STATIC, unsigned(data.size()), data.data(), false);
    // The counterpart to the triangle's buffers: without a client block its contents cannot be
    // restored after the loss.
    dropped->bindImpl(true);
    drawTriangle(*driver, vertices, indices);
    const std::vector<uint8_t> before = context.readPixels();
    EXPECT_EQ(context.pixel(400, 240), 0x00FF00FFu);

    ASSERT_TRUE(context.loseContext());
    testsupport::LogCapture log;
    ASSERT_TRUE(driver->reinitDriver());
    EXPECT_TRUE(log.contains("A GL buffer without client data lost its contents with the GL "
                             "context"));
    // The old names mean nothing in the new context, so a buffer with client data is back in its
    // state before the first upload.
    EXPECT_EQ(vertices->getStateFlags(), IBuffer::ESF_DIRTY);
    EXPECT_EQ(dropped->getStateFlags() & IBuffer::ESF_HAS_DRIVER_OBJECT, 0);
    GLCallCounter counter;
    drawTriangle(*driver, vertices, indices);
    // One upload for the vertices and one for the indices. Nothing is deleted, since the old names
    // went with their context and the same numbers may now belong to new objects.
    EXPECT_EQ(counter.count("glBufferData"), 2u);
    EXPECT_EQ(counter.count("glDeleteBuffers"), 0u);
    EXPECT_EQ(context.readPixels(), before);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
