// Drawing one pass: plain primitives, and the quad and polygon-mode emulations, which must draw
// what the plain primitives draw.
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

// One opaque colour serves for all vertices, so two pictures can differ only in which pixels are
// covered and not in how colours blend across a primitive.
const SColor Red(255, 0, 0, 255);

// Two quads side by side, corners in the order round each quad: lower left, lower right,
// upper right, upper left.
const SVertex QuadsRound[8] = {
    {-0.9f, -0.5f, 0, Red}, {-0.1f, -0.5f, 0, Red}, {-0.1f, 0.5f, 0, Red}, {-0.9f, 0.5f, 0, Red},
    {0.1f, -0.5f, 0, Red},  {0.9f, -0.5f, 0, Red},  {0.9f, 0.5f, 0, Red},  {0.1f, 0.5f, 0, Red},
};

// Packs indices of one of the three sizes.
std::vector<unsigned char> packIndices(const std::vector<unsigned>& indices, E_INDEX_TYPE type)
{
    // Widths are in bytes. A type that is neither 8 nor 16 bit is packed as four bytes, so callers
    // must not pass EIT_NONE together with indices.
    const unsigned size = type == EIT_8BIT ? 1 : type == EIT_16BIT ? 2 : 4;
    std::vector<unsigned char> bytes(indices.size() * size);
    for (size_t i = 0; i < indices.size(); ++i) {
        const std::uint32_t value = indices[i];
        if (size == 1)
            bytes[i] = std::uint8_t(value);
        else if (size == 2) {
            // Narrowed into a real 16-bit variable first, so that memcpy takes the right two bytes
            // on either byte order. A value above 65535 would wrap.
            const std::uint16_t v16 = std::uint16_t(value);
            std::memcpy(&bytes[i * 2], &v16, 2);
        } else
            std::memcpy(&bytes[i * 4], &value, 4);
    }
    return bytes;
}

// Keeps references to the driver and the context, so a fixture must be declared after both and go
// before them. Its material lives as long as the fixture does, which lets a test compare several
// pictures made with the same shader.
class DrawFixture {
public:
    DrawFixture(CES2DriverUnderTest& driver, const testsupport::GlesContext& context)
        : m_driver(driver), m_context(context), m_material(driver)
    {
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // missing material is recorded as a failure and the test runs on.
        EXPECT_TRUE(m_material.Material);
    }

    // Clears, draws the stream over the vertices with the driver's pass drawing and the
    // polygon mode, and gives the picture. Indices through a buffer object when asked.
    std::vector<uint8_t> draw(const SVertex* vertices, unsigned vertexCount,
                              const std::vector<unsigned>* indices, E_INDEX_TYPE indexType,
                              bool indexObject, std::uint32_t offsetIndices, unsigned count,
                              E_PRIMITIVE_TYPE type, E_POLYGON_MODE mode = EPM_FILL,
                              unsigned vertexStart = 0)
    {
        // Bit 1 is colour and bit 2 is depth. Without this clear, pixels of the previous draw
        // would count in the next comparison.
        m_driver.clearBuffers(1 | 2);
        boost::intrusive_ptr<IBuffer> vertexBuffer =
            m_driver.createBuffer(EBT_VERTEX, EBU_STATIC, vertexCount * sizeof(SVertex),
                                  const_cast<SVertex*>(vertices), false);
        // Declared outside the branch so that the packed bytes outlive the draw, however the index
        // buffer holds them.
        std::vector<unsigned char> bytes;
        boost::intrusive_ptr<IBuffer> indexBuffer;
        std::uint32_t offset = 0;
        if (indices) {
            bytes = packIndices(*indices, indexType);
            indexBuffer = m_driver.createBuffer(EBT_INDEX, indexObject ? EBU_STATIC : EBU_CLIENT,
                                                unsigned(bytes.size()), bytes.data(), false);
            // The stream wants its offset in bytes while callers give it in indices: an offset of
            // 2 becomes 2, 4 or 8 bytes for the three widths.
            offset = offsetIndices * (indexType == EIT_8BIT ? 1 : indexType == EIT_16BIT ? 2 : 4);
        }
        // Without indices the stream gets a null buffer, offset 0 and EIT_NONE, whatever index
        // type the caller passed.
        const CPrimitiveStream primitives(indexBuffer, offset, count, vertexStart, vertexCount,
                                          indices ? indexType : EIT_NONE, type);
        const boost::intrusive_ptr<CVertexStreams> streams = makeStreams(vertexBuffer, vertexCount);
        // The index buffer must be set before the draw, because drawPrimitives takes the base
        // pointer that this call returns.
        const unsigned char* base = m_driver.setBuffer(indexBuffer.get());
        {
            // The setup object must live across the draw. Its scope closes before the error check,
            // so a GL error raised while it is destroyed is caught as well.
            CES2DriverUnderTest::SDrawSetup setup(m_driver, *streams, primitives, 0);
            drawn = m_driver.drawPrimitives(primitives, mode, base);
        }
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        return m_context.readPixels();
    }

    // Result of the last drawPrimitives call, kept here because draw already returns the picture.
    bool drawn = false;

private:
    CES2DriverUnderTest& m_driver;
    const testsupport::GlesContext& m_context;
    SVertexColourMaterial m_material;
};

// Plain indexed triangles give the reference picture. The quads are then drawn without indices and
// with indices of the three widths, from client memory and from a buffer object, and must match it
// byte for byte.
TEST(CommonGLDriverDraw, QuadEmulationsDrawWhatTrianglesDraw)
{
    REQUIRE_GL_DRIVER(context, driver);
    DrawFixture fixture(*driver, context);
    // Round each quad: two triangles 0, 1, 3 and 3, 1, 2.
    const std::vector<unsigned> triangles = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
    const std::vector<uint8_t> expected =
        fixture.draw(QuadsRound, 8, &triangles, EIT_16BIT, false, 0, 12, EPT_TRIANGLES);
    // Guards the comparisons below: two empty pictures would be equal too.
    ASSERT_GT(litPixels(context), 1000u);

    GLCallCounter counter;
    EXPECT_EQ(fixture.draw(QuadsRound, 8, nullptr, EIT_NONE, false, 0, 8, EPT_QUADS), expected);
    // Both unindexed quads go out in one element draw although the caller gave no indices, so the
    // driver supplies indices of its own.
    EXPECT_EQ(counter.count("glDrawElements"), 1u);

    // Indexed quads are strips in stored order: each quad fed as lower left, lower right,
    // upper left, upper right; one strip per quad.
    const std::vector<unsigned> stripOrder = {9, 9, 0, 1, 3, 2, 4, 5, 7, 6};
    for (E_INDEX_TYPE type : {EIT_8BIT, EIT_16BIT, EIT_32BIT})
        for (bool object : {false, true}) {
            // The counter adds up over calls, so it starts again for each combination of width and
            // storage.
            counter.reset();
            // The offset of 2 skips the two leading nines. There are eight vertices, so a dropped
            // or wrongly scaled offset would read an index outside them.
            EXPECT_EQ(fixture.draw(QuadsRound, 8, &stripOrder, type, object, 2, 8, EPT_QUADS),
                      expected)
                << type << " " << object;
            // Eight indices make two strips of four, each with its own draw call; one joined strip
            // would fill the gap between the quads.
            EXPECT_EQ(counter.count("glDrawElements"), 2u);
        }
}

TEST(CommonGLDriverDraw, UnindexedQuadStripDrawsItsQuads)
{
    REQUIRE_GL_DRIVER(context, driver);
    DrawFixture fixture(*driver, context);
    // A strip of two quads: pairs bottom, top from left to right.
    const SVertex strip[6] = {{-0.9f, -0.5f, 0, Red}, {-0.9f, 0.5f, 0, Red}, {0.0f, -0.5f, 0, Red},
                              {0.0f, 0.5f, 0, Red},   {0.9f, -0.5f, 0, Red}, {0.9f, 0.5f, 0, Red}};
    const std::vector<uint8_t> expected =
        fixture.draw(strip, 6, nullptr, EIT_NONE, false, 0, 6, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(fixture.draw(strip, 6, nullptr, EIT_NONE, false, 0, 6, EPT_QUAD_STRIP), expected);
    // An odd count drops its last vertex; under four vertices nothing is drawn.
    EXPECT_EQ(fixture.draw(strip, 6, nullptr, EIT_NONE, false, 0, 7 - 1, EPT_QUAD_STRIP), expected);
    GLCallCounter counter;
    // Three vertices are one short of the first quad, which takes two pairs.
    fixture.draw(strip, 6, nullptr, EIT_NONE, false, 0, 3, EPT_QUAD_STRIP);
    EXPECT_EQ(counter.count("glDrawElements"), 0u);
    // Too few vertices count as a successful draw of nothing, not as a refusal.
    EXPECT_TRUE(fixture.drawn);
}

// Seven vertices or indices hold one whole quad, 7 / 4 = 1, and the three left over must add no
// pixels. The reference is the left quad alone, drawn as two triangles.
TEST(CommonGLDriverDraw, QuadCountsNotAMultipleOfFourDrawTheWholeQuadsOnly)
{
    REQUIRE_GL_DRIVER(context, driver);
    DrawFixture fixture(*driver, context);
    const std::vector<unsigned> first = {0, 1, 3, 3, 1, 2};
    const std::vector<uint8_t> oneQuad =
        fixture.draw(QuadsRound, 8, &first, EIT_16BIT, false, 0, 6, EPT_TRIANGLES);
    EXPECT_EQ(fixture.draw(QuadsRound, 8, nullptr, EIT_NONE, false, 0, 7, EPT_QUADS), oneQuad);
    // The first four indices are the left quad in strip order; 4, 5 and 7 are the incomplete rest.
    const std::vector<unsigned> stripOrder = {0, 1, 3, 2, 4, 5, 7};
    EXPECT_EQ(fixture.draw(QuadsRound, 8, &stripOrder, EIT_16BIT, true, 0, 7, EPT_QUADS), oneQuad);
}

TEST(CommonGLDriverDraw, UnindexedQuadsBeyondSixteenBitVerticesAreRefused)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    testsupport::LogCapture log;
    // Eight vertices from 65532 on end at 65539, past the 65535 that a 16-bit index can reach. No
    // vertex buffer is needed because the refusal comes before drawing.
    const CPrimitiveStream primitives(nullptr, 0, 8, 65532, 65540, EIT_NONE, EPT_QUADS);
    GLCallCounter counter;
    EXPECT_FALSE(driver->drawPrimitives(primitives, EPM_FILL, nullptr));
    EXPECT_EQ(counter.count("glDrawElements"), 0u);
    EXPECT_TRUE(log.contains("CCommonGLDriver::drawUnindexedSoftQuads: vertices 65532 to 65540 "
                             "do not fit 16-bit indices"));
}

TEST(CommonGLDriverDraw, BadIndexAndPrimitiveTypesAreRefused)
{
    testsupport::ScopedEngineLogger logger;
    REQUIRE_GL_DRIVER(context, driver);
    // Capturing starts after the driver is made, so the exact list below holds the two refusals
    // without the lines of initialisation.
    testsupport::LogCapture log;
    const std::uint16_t indices[3] = {0, 1, 2};
    boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(
        EBT_INDEX, EBU_CLIENT, sizeof indices, const_cast<std::uint16_t*>(indices), false);
    GLCallCounter counter;
    // Buffer, base pointer and counts are valid here, which leaves the index type as the one
    // reason to refuse.
    EXPECT_FALSE(
        driver->drawPrimitives(CPrimitiveStream(buffer, 0, 3, 0, 3, E_INDEX_TYPE(3), EPT_TRIANGLES),
                               EPM_FILL, reinterpret_cast<const unsigned char*>(indices)));
    EXPECT_FALSE(driver->drawPrimitives(
        CPrimitiveStream(nullptr, 0, 3, 0, 3, EIT_NONE, E_PRIMITIVE_TYPE(9)), EPM_FILL, nullptr));
    // Not one GL call of any kind is made, so both types are checked before the driver touches GL.
    EXPECT_EQ(counter.total(), 0u);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"CCommonGLDriver::drawPrimitives: index type 3",
                                        "CCommonGLDriver::drawPrimitives: primitive "
                                        "type 9"}));
}

// The reference is drawn with two direct GL line loops over the same vertices. Line mode must give
// that picture with and without indices.
TEST(CommonGLDriverDraw, LineModeOutlinesEachTriangle)
{
    REQUIRE_GL_DRIVER(context, driver);
    DrawFixture fixture(*driver, context);
    const SVertex triangles[6] = {{-0.9f, -0.9f, 0, Red}, {-0.1f, -0.9f, 0, Red},
                                  {-0.5f, 0.9f, 0, Red},  {0.1f, -0.9f, 0, Red},
                                  {0.9f, -0.9f, 0, Red},  {0.5f, 0.9f, 0, Red}};
    // What two plain line loops draw.
    SVertexColourMaterial material(*driver);
    driver->clearBuffers(1 | 2);
    {
        boost::intrusive_ptr<IBuffer> buffer = driver->createBuffer(
            EBT_VERTEX, EBU_CLIENT, sizeof triangles, const_cast<SVertex*>(triangles), false);
        const boost::intrusive_ptr<CVertexStreams> streams = makeStreams(buffer, 6);
        // The stream serves only to set up the vertex attributes, and its range of six vertices
        // covers both loops drawn below.
        const CPrimitiveStream loop(nullptr, 0, 3, 0, 6, EIT_NONE, EPT_LINE_LOOP);
        CES2DriverUnderTest::SDrawSetup setup(*driver, *streams, loop, 0);
        gl().glDrawArrays(GL_LINE_LOOP, 0, 3);
        gl().glDrawArrays(GL_LINE_LOOP, 3, 3);
    }
    const std::vector<uint8_t> loops = context.readPixels();
    ASSERT_GT(litPixels(context), 100u);

    GLCallCounter counter;
    EXPECT_EQ(fixture.draw(triangles, 6, nullptr, EIT_NONE, false, 0, 6, EPT_TRIANGLES, EPM_LINE),
              loops);
    // Six vertices make two triangles, and each triangle takes one loop of its own.
    EXPECT_EQ(counter.count("glDrawArrays"), 2u);
    const std::vector<unsigned> indices = {0, 1, 2, 3, 4, 5};
    for (E_INDEX_TYPE type : {EIT_8BIT, EIT_16BIT, EIT_32BIT})
        for (bool object : {false, true}) {
            counter.reset();
            EXPECT_EQ(
                fixture.draw(triangles, 6, &indices, type, object, 0, 6, EPT_TRIANGLES, EPM_LINE),
                loops)
                << type << " " << object;
            EXPECT_EQ(counter.count("glDrawElements"), 2u);
        }
    // A window that would run past the last index is not drawn.
    counter.reset();
    // With five indices the window 0 to 2 is drawn, while the window 3 to 5 would need a sixth
    // index and is left out.
    fixture.draw(triangles, 6, &indices, EIT_16BIT, false, 0, 5, EPT_TRIANGLES, EPM_LINE);
    EXPECT_EQ(counter.count("glDrawElements"), 1u);
}

TEST(CommonGLDriverDraw, PointModeDrawsEveryVertexAsAPoint)
{
    REQUIRE_GL_DRIVER(context, driver);
    DrawFixture fixture(*driver, context);
    const SVertex vertices[3] = {{-0.5f, -0.5f, 0, Red}, {0.5f, -0.5f, 0, Red}, {0, 0.5f, 0, Red}};
    const std::vector<uint8_t> points =
        fixture.draw(vertices, 3, nullptr, EIT_NONE, false, 0, 3, EPT_POINTS);
    // The driver's point size starts at 1, so three separate points light exactly three pixels.
    EXPECT_EQ(litPixels(context), 3u);
    EXPECT_EQ(fixture.draw(vertices, 3, nullptr, EIT_NONE, false, 0, 3, EPT_TRIANGLES, EPM_POINT),
              points);
    const std::vector<unsigned> indices = {0, 1, 2};
    // The primitive type does not matter in point mode: a fan of three indices still gives three
    // points and not a filled triangle.
    EXPECT_EQ(
        fixture.draw(vertices, 3, &indices, EIT_32BIT, true, 0, 3, EPT_TRIANGLE_FAN, EPM_POINT),
        points);
}

// A quad strip stored as bottom and top pairs already has the order of a triangle strip: indices
// 0, 1, 2 and 1, 2, 3 fill the quad. The indexed form therefore needs no rearranged indices.
TEST(CommonGLDriverDraw, IndexedQuadStripIsATriangleStrip)
{
    REQUIRE_GL_DRIVER(context, driver);
    DrawFixture fixture(*driver, context);
    const SVertex strip[4] = {
        {-0.5f, -0.5f, 0, Red}, {-0.5f, 0.5f, 0, Red}, {0.5f, -0.5f, 0, Red}, {0.5f, 0.5f, 0, Red}};
    const std::vector<unsigned> indices = {0, 1, 2, 3};
    const std::vector<uint8_t> expected =
        fixture.draw(strip, 4, &indices, EIT_16BIT, false, 0, 4, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(fixture.draw(strip, 4, &indices, EIT_16BIT, false, 0, 4, EPT_QUAD_STRIP), expected);
}

}  // namespace
