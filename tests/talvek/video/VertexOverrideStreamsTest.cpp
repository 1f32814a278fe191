// A draw's vertices rewritten into the float layout of a batch: world transform, normals turned
// by the 3 x 3 without renormalisation, quantised Short positions and texture coordinates, Byte
// and Short normals, and missing colours from the diffuse colour or white, against the numpy model
// in vertex_override_model.py; then the draws it refuses or cuts short, and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MaterialTestSupport.h"
#include "ReferenceModelTest.h"
#include "StreamTestSupport.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/vertexDataHelpers.h"

namespace {

using namespace materialtest;
using core::CMatrix4;
using core::vector3d;

// The model's manifest, read once for the suite.
struct SModel : videotest::ReferenceModelTest<SModel> {
    // The script is run through the suite set-up that VertexOverride forwards, so cases() may be
    // called only from within its tests.
    static constexpr const char* kScript = "talvek/video/vertex_override_model.py";
    using ReferenceModelTest::cases;
    using ReferenceModelTest::SetUpTestSuite;
    using ReferenceModelTest::TearDownTestSuite;
};

// The attributes of the test shader, in its order, with their bytes in the batch layout.
struct SAttribute {
    const char* name;
    E_VERTEX_ATTRIBUTE attribute;
    // Colour counts as 1 here, one 32-bit number in the model's data, although its streams are
    // declared as four bytes.
    unsigned components;
    // Byte offset within one target vertex; the checks use it to find an attribute in the raw
    // batch bytes.
    unsigned targetOffset;
    unsigned targetBytes;
};
// The order matters: the type table in sourceOf is indexed in step with this one. The target
// ranges follow each other without gaps, each offset being the previous offset plus its bytes.
constexpr SAttribute kAttributes[] = {
    {"position", EVA_POSITION, 3, 0, 12},   {"normal", EVA_NORMAL, 3, 12, 12},
    {"texcoord0", EVA_TEXCOORD0, 2, 24, 8}, {"texcoord1", EVA_TEXCOORD1, 2, 32, 8},
    {"color0", EVA_COLOR0, 1, 40, 4},       {"tangent", EVA_TANGENT, 3, 44, 12},
};
// The tangent ends the vertex at 44 + 12 = 56.
constexpr unsigned kTargetStride = 56;
constexpr unsigned kTargetMask = (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD0) |
                                 (1u << EVA_TEXCOORD1) | (1u << EVA_COLOR0) | (1u << EVA_TANGENT);
// Fills the batch beforehand, so that bytes nobody wrote can be told from written ones.
constexpr unsigned char kUntouched = 0xEE;

// A name other than "float" and "short" is taken as Byte, so a misspelt type in the manifest is
// not reported here.
E_VERTEX_ATTRIBUTE_VALUE_TYPE valueType(const std::string& name)
{
    return name == "float" ? EVAVT_FLOAT : name == "short" ? EVAVT_SHORT : EVAVT_BYTE;
}

// Values stored as the value type, one vertex after another.
std::vector<unsigned char> packed(const std::vector<double>& values,
                                  E_VERTEX_ATTRIBUTE_VALUE_TYPE type)
{
    std::vector<unsigned char> bytes;
    // Values must lie in the range of the target type, since a floating-point conversion outside
    // it is undefined. Fractions are cut off for the integer types.
    for (double v : values) {
        unsigned char b[4];
        unsigned size = 4;
        if (type == EVAVT_FLOAT) {
            const float f = static_cast<float>(v);
            std::memcpy(b, &f, 4);
        } else if (type == EVAVT_SHORT) {
            const std::int16_t s = static_cast<std::int16_t>(v);
            std::memcpy(b, &s, 2);
            size = 2;
        } else if (type == EVAVT_BYTE) {
            const std::int8_t c = static_cast<std::int8_t>(v);
            std::memcpy(b, &c, 1);
            size = 1;
        } else {
            // The remaining types go out as 32 bits, which is how colours are stored. A double
            // holds all 32-bit integers exactly, so 0xFFFFFFFF survives the trip.
            const std::uint32_t u = static_cast<std::uint32_t>(v);
            std::memcpy(b, &u, 4);
        }
        bytes.insert(bytes.end(), b, b + size);
    }
    return bytes;
}

// One draw of the model: `count` vertices from source vertex `start` are written to the batch from
// vertex `offset` on, limited to the attributes in `mask`.
struct SModelCase {
    int id = 0;
    unsigned count = 0, start = 0, offset = 0, mask = 0;
    std::string types[4];  // position, normal, texcoord0, texcoord1
    bool positionQuantised = false, texcoordQuantised = false, hasColour = false;
    // The diffuse colour in hexadecimal, or "-" for a material without that parameter.
    std::string diffuse;
    // Elements in the index order of CMatrix4, which matrixOf copies one for one.
    float world[16];
    // Three scales, then three offsets.
    float positionRecord[6];
    // Scale of u and v, then their offsets.
    float texcoordRecord[4];
    std::map<std::string, std::vector<double>> source;
    std::map<std::string, std::vector<double>> expected;  // empty: untouched
};

// Works in two passes joined by case id. The "case" lines have to come first, because storing one
// replaces the whole entry and would wipe values already attached to it.
std::vector<SModelCase> readCases()
{
    std::map<int, SModelCase> byId;
    for (const std::string& line : SModel::cases("case")) {
        std::istringstream in(line);
        // Fields are read in the fixed order of the manifest line. The mask alone is hexadecimal,
        // and the stream is set back to decimal right after it, or the flags and numbers that
        // follow would be misread.
        SModelCase c;
        int pq, tq, colour;
        in >> c.id >> c.count >> c.start >> c.offset >> std::hex >> c.mask >> std::dec;
        for (std::string& t : c.types)
            in >> t;
        in >> pq >> tq >> colour >> c.diffuse;
        for (float& f : c.world)
            in >> f;
        for (float& f : c.positionRecord)
            in >> f;
        for (float& f : c.texcoordRecord)
            in >> f;
        // A line with too few or malformed fields leaves the stream failed, and the message shows
        // the line.
        EXPECT_FALSE(in.fail()) << line;
        c.positionQuantised = pq != 0;
        c.texcoordQuantised = tq != 0;
        c.hasColour = colour != 0;
        byId[c.id] = c;
    }
    for (const char* kind : {"source", "expect"}) {
        for (const std::string& line : SModel::cases(kind)) {
            std::istringstream in(line);
            int id;
            std::string attribute, word;
            in >> id >> attribute;
            // Stays empty when the line says "untouched", and that emptiness is what the test
            // later takes as the sign that the attribute must keep its filler.
            std::vector<double> values;
            while (in >> word)
                if (word != "untouched")
                    values.push_back(std::stod(word));
            (std::string(kind) == "source" ? byId[id].source : byId[id].expected)[attribute] =
                values;
        }
    }
    // The map is sorted by id, so the cases come out in id order wherever their lines stood.
    std::vector<SModelCase> out;
    for (const auto& entry : byId)
        out.push_back(entry.second);
    return out;
}

// Takes the driver, the log and the material helpers from MaterialEngineTest and drives the model
// by hand: SModel is not a base class, so its suite set-up and tear-down have to be forwarded.
class VertexOverride : public MaterialEngineTest {
protected:
    static void SetUpTestSuite() { SModel::SetUpTestSuite(); }
    static void TearDownTestSuite() { SModel::TearDownTestSuite(); }

    // A material of one technique whose pass shader reads the six attributes, with a Diffuse
    // Color parameter of that value when asked.
    MaterialPtr material(bool withDiffuse, SColor diffuse = SColor(0u))
    {
        std::vector<SShaderParameterDef> parameters;
        if (withDiffuse)
            parameters.push_back(parameter("uDiffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR));
        // A new name for each call, because one test may build several materials on the same
        // fixture, as the model test does for its six cases.
        const std::string name = "shader" + std::to_string(++m_made);
        const ShaderPtr shader = addShader(name.c_str(), parameters);
        std::vector<SShaderVertexAttributeDef> defs;
        // The shader's attribute list follows kAttributes and includes the tangent, so a tangent
        // left unwritten is not for want of a shader that reads it.
        for (const SAttribute& a : kAttributes)
            defs.emplace_back(core::SSharedString(a.name), a.attribute);
        shader->setAttributes(defs);
        const MaterialPtr m = CMaterial::allocate(renderer(build(name.c_str(), {{shader}})));
        if (withDiffuse) {
            // The value is set by id, which must be looked up in the renderer first; NO_PARAMETER
            // would mean the definition above did not reach it.
            const std::uint16_t id = m->getMaterialRenderer()->getParameterID(ESPT_DIFFUSE_COLOR);
            EXPECT_NE(id, CMaterialRenderer::NO_PARAMETER);
            m->setParameterCvt(id, 0, diffuse);
        }
        return m;
    }

    // The interleaved batch layout over `vertices` vertices of kUntouched bytes.
    static boost::intrusive_ptr<CVertexStreams> target(unsigned vertices)
    {
        boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(kTargetMask);
        // All six streams share this one buffer, exactly `vertices` strides long, so there is no
        // spare room behind the last vertex.
        const streamtest::BufferPtr buffer = streamtest::bufferOf(
            std::vector<unsigned char>(std::size_t(vertices) * kTargetStride, kUntouched));
        for (const SAttribute& a : kAttributes) {
            // Colour is the exception to the float layout: four unsigned bytes, where the table
            // counts one value.
            const bool colour = a.attribute == EVA_COLOR0;
            streams->getStream(a.attribute)
                ->set(buffer, a.targetOffset, colour ? EVAVT_UBYTE : EVAVT_FLOAT,
                      colour ? 4 : a.components, kTargetStride);
        }
        streams->setVertexCount(vertices);
        return streams;
    }

    // Reads the buffer of the first stream and so stands for the whole batch only when the streams
    // share a buffer, as those made by target() do.
    static std::vector<unsigned char> bytesOf(const CVertexStreams& streams)
    {
        return streamtest::contentsOf<unsigned char>(*streams.begin()->Buffer);
    }

    int m_made = 0;
};

// Each attribute in a buffer of its own, exactly as large as its values.
boost::intrusive_ptr<CVertexStreams> sourceOf(const SModelCase& c)
{
    // Colour is left out of the set when the case has none, which makes the rewrite fall back to
    // the diffuse colour or white.
    unsigned mask = 0;
    for (const SAttribute& a : kAttributes)
        if (a.attribute != EVA_COLOR0 || c.hasColour)
            mask |= 1u << a.attribute;
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(mask);
    EXPECT_EQ(streams->getTexCoordSetCount(), 2u);
    // Indexed in step with kAttributes. The colour entry is the type the stream declares; its
    // bytes are packed as 32-bit values further down.
    const E_VERTEX_ATTRIBUTE_VALUE_TYPE types[] = {valueType(c.types[0]), valueType(c.types[1]),
                                                   valueType(c.types[2]), valueType(c.types[3]),
                                                   EVAVT_UBYTE,           EVAVT_FLOAT};
    unsigned i = 0;
    for (const SAttribute& a : kAttributes) {
        // The index advances before the skip below, otherwise the tangent would get the colour's
        // type in a case without colours.
        const E_VERTEX_ATTRIBUTE_VALUE_TYPE type = types[i++];
        if (!(mask & (1u << a.attribute)))
            continue;
        // Colours come as one 32-bit value a vertex.
        const auto bytes =
            packed(c.source.at(a.name), a.attribute == EVA_COLOR0 ? EVAVT_UINT : type);
        // The manifest holds one vertex more than start + count, and the stride follows from the
        // size: with start 1 and count 3, 60 bytes of float positions over 5 vertices give 12.
        const unsigned stride = static_cast<unsigned>(bytes.size()) / (c.start + c.count + 1);
        streams->getStream(a.attribute)
            ->set(streamtest::bufferOf(bytes), 0, type,
                  a.attribute == EVA_COLOR0 ? 4 : a.components, stride);
    }
    streams->setVertexCount(c.start + c.count + 1);
    // Record 0 belongs to the positions, record 1 to the first set of texture coordinates.
    CVertexStreams::STransform& position = streams->getTransform(0);
    position.Scale = vector3d<float>(c.positionRecord[0], c.positionRecord[1], c.positionRecord[2]);
    position.Offset =
        vector3d<float>(c.positionRecord[3], c.positionRecord[4], c.positionRecord[5]);
    CVertexStreams::STransform& uv = streams->getTransform(1);
    uv.Scale = vector3d<float>(c.texcoordRecord[0], c.texcoordRecord[1], 0);
    uv.Offset = vector3d<float>(c.texcoordRecord[2], c.texcoordRecord[3], 0);
    // The records above are filled in for all cases; these flags are what marks a set as quantised
    // or not.
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, c.positionQuantised);
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_TEXCOORD0, c.texcoordQuantised);
    return streams;
}

// Compares bits, not values, so a matrix with a -0 in it counts as a general one and is copied
// element by element.
CMatrix4<float> matrixOf(const float (&values)[16])
{
    const CMatrix4<float> identity;
    if (std::memcmp(values, identity.pointer(), sizeof values) == 0)
        return identity;  // keeps the identity flag: the copy takes its plain path
    CMatrix4<float> m;
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
    return m;
}

// Runs the model's draws through the rewrite and checks the raw batch bytes, both what was written
// and what had to stay.
TEST_F(VertexOverride, WritesWhatTheModelPredicts)
{
    const std::vector<SModelCase> cases = readCases();
    // Guards against a manifest that lost cases, which would otherwise pass with less tested.
    ASSERT_EQ(cases.size(), 6u);
    for (const SModelCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.id));
        const boost::intrusive_ptr<CVertexStreams> source = sourceOf(c);
        // Exactly as long as the draw needs, so the last written vertex is also the last one in
        // the buffer.
        const boost::intrusive_ptr<CVertexStreams> batch = target(c.offset + c.count);
        // The "-" of a case without diffuse colour is replaced by "0" to keep stoul from throwing;
        // the flag before it decides whether the parameter exists.
        const MaterialPtr m = material(
            c.diffuse != "-",
            SColor(std::uint32_t(std::stoul(c.diffuse == "-" ? "0" : c.diffuse, nullptr, 16))));
        // The rewrite takes the world matrix from the driver, so it has to be set before the call.
        driver.setTransform(ETS_WORLD, matrixOf(c.world));
        // One entry for each possible attribute. The maps describe a particular stream set and are
        // built anew for each case.
        unsigned char sourceMap[EVA_COUNT], targetMap[EVA_COUNT];
        makeDefaultAttributeMap(source.get(), sourceMap);
        makeDefaultAttributeMap(batch.get(), targetMap);

        // The source range is half open, from `start` up to but not including `start + count`, and
        // the last two arguments are the target offset and the attribute mask.
        EXPECT_TRUE(core::overrideVertexStreams(sourceMap, *source, c.start, c.start + c.count,
                                                targetMap, *batch, *m, 0, driver, c.offset,
                                                c.mask));
        EXPECT_EQ(log.count(), 0u) << testing::PrintToString(log.texts());

        const std::vector<unsigned char> out = bytesOf(*batch);
        // The vertices before the target offset are the batch's earlier draws.
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + c.offset * kTargetStride),
                  std::vector<unsigned char>(c.offset * kTargetStride, kUntouched));
        for (const SAttribute& a : kAttributes) {
            SCOPED_TRACE(a.name);
            const std::vector<double>& expected = c.expected.at(a.name);
            for (unsigned v = 0; v < c.count; ++v) {
                // Vertex index times stride plus attribute offset: with offset 2, v = 1 and a
                // normal this is byte 3 * 56 + 12 = 180.
                const unsigned char* at = &out[(c.offset + v) * kTargetStride + a.targetOffset];
                if (expected.empty()) {
                    EXPECT_EQ(std::vector<unsigned char>(at, at + a.targetBytes),
                              std::vector<unsigned char>(a.targetBytes, kUntouched));
                } else if (a.attribute == EVA_COLOR0) {
                    // Compared as a whole 32-bit value, since colours must match exactly and get
                    // no tolerance.
                    std::uint32_t colour;
                    std::memcpy(&colour, at, 4);
                    EXPECT_EQ(colour, static_cast<std::uint32_t>(expected[v])) << "vertex " << v;
                } else {
                    for (unsigned k = 0; k < a.components; ++k) {
                        float value;
                        std::memcpy(&value, at + 4 * k, 4);
                        // Expected values lie flat, vertex after vertex: component 1 of vertex 2
                        // of a normal is entry 2 * 3 + 1 = 7.
                        const double e = expected[v * a.components + k];
                        // Terms of a few hundred cancel in some sums: float rounding of
                        // those, a wrong factor or term is off by far more.
                        EXPECT_NEAR(value, e, 1e-4 + 2e-6 * std::fabs(e))
                            << "vertex " << v << " component " << k;
                    }
                }
            }
        }
        // The log belongs to the fixture, so it is emptied to keep one case's lines out of the
        // next case's count.
        log.clear();
    }
}

// One vertex of each attribute, 0..n, in separate float or byte buffers of `vertices` vertices.
boost::intrusive_ptr<CVertexStreams> plainSource(unsigned vertices, bool withColour)
{
    unsigned mask = (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD0) |
                    (1u << EVA_TEXCOORD1) | (1u << EVA_TANGENT);
    if (withColour)
        mask |= 1u << EVA_COLOR0;
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(mask);
    for (const SAttribute& a : kAttributes) {
        if (!(mask & (1u << a.attribute)))
            continue;
        // Colours do not take part in the counting values: each vertex gets the same four bytes.
        if (a.attribute == EVA_COLOR0) {
            streams->getStream(a.attribute)
                ->set(streamtest::bufferOf(std::vector<std::uint32_t>(vertices, 0x01020304u)), 0,
                      EVAVT_UBYTE, 4, 4);
            continue;
        }
        std::vector<float> values(std::size_t(vertices) * a.components);
        // The numbers run on through the vertices: position 1 is (3, 4, 5), texture coordinate 1
        // is (2, 3).
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float(i);
        streams->getStream(a.attribute)
            ->set(streamtest::bufferOf(values), 0, EVAVT_FLOAT, a.components, 4 * a.components);
    }
    streams->setVertexCount(vertices);
    return streams;
}

// Refusal goes by attribute: one whose range does not fit is skipped whole, named by its bit in
// the logged mask, and the call returns false. A bad technique or an inverted range stops the draw
// before that, with a line of its own.
TEST_F(VertexOverride, RefusedOrCutDrawsStayInsideTheBuffers)
{
    const MaterialPtr m = material(false);
    const boost::intrusive_ptr<CVertexStreams> source = plainSource(4, true);
    unsigned char sourceMap[EVA_COUNT];
    makeDefaultAttributeMap(source.get(), sourceMap);
    const struct {
        const char* what;
        // `end` is exclusive. The offset 0xFFFFFFFE plus 4 vertices wraps to 2 in 32 bits, which
        // would seem to fit the batch of 4, so the check must not rely on a wrapped sum.
        unsigned start, end, targetVertices, offset;
        std::uint8_t technique;
        bool accepted;
        // The single log line expected, null when the draw must stay silent.
        const char* line;
    } cases[] = {
        {"the whole source", 0, 4, 4, 0, 0, true, nullptr},
        {"nothing to copy", 2, 2, 4, 0, 0, true, nullptr},
        {"the source range past its buffers", 2, 6, 8, 0, 0, false,
         "overrideVertexStreams: vertices 2 to 6 (to 0 on) lie outside the buffers of attributes "
         "0x60007, which were skipped"},
        {"the target offset past the batch", 0, 4, 6, 3, 0, false,
         "overrideVertexStreams: vertices 0 to 4 (to 3 on) lie outside the buffers of attributes "
         "0x60007, which were skipped"},
        {"a target offset that wraps", 0, 4, 4, 0xFFFFFFFEu, 0, false,
         "overrideVertexStreams: vertices 0 to 4 (to 4294967294 on) lie outside the buffers of "
         "attributes 0x60007, which were skipped"},
        {"an inverted range", 3, 1, 4, 0, 0, false,
         "overrideVertexStreams: no pass shader for technique 0 or vertices 3 to 1 inverted"},
        {"a technique the renderer lacks", 0, 4, 4, 0, 7, false,
         "overrideVertexStreams: no pass shader for technique 7 or vertices 0 to 4 inverted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const boost::intrusive_ptr<CVertexStreams> batch = target(c.targetVertices);
        unsigned char targetMap[EVA_COUNT];
        makeDefaultAttributeMap(batch.get(), targetMap);
        EXPECT_EQ(core::overrideVertexStreams(sourceMap, *source, c.start, c.end, targetMap, *batch,
                                              *m, c.technique, driver, c.offset, 0xFFFFFFFFu),
                  c.accepted);
        EXPECT_EQ(log.texts(),
                  c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        const std::vector<unsigned char> out = bytesOf(*batch);
        for (unsigned v = 0; v < c.targetVertices; ++v) {
            // `accepted` is tested first, so the unsigned difference of the inverted range, which
            // wraps, never matters.
            const bool written = c.accepted && v >= c.offset && v < c.offset + (c.end - c.start);
            for (const SAttribute& a : kAttributes) {
                const unsigned char* at = &out[v * kTargetStride + a.targetOffset];
                // Tangents are present in the source, the target and the shader, yet the rewrite
                // leaves them alone; accordingly 0x60007 has five bits for the six attributes.
                const bool tangent = a.attribute == EVA_TANGENT;
                // Checks just the bytes that must keep their filler. The values of accepted draws
                // are the model test's concern.
                if (!written || tangent) {
                    EXPECT_EQ(std::vector<unsigned char>(at, at + a.targetBytes),
                              std::vector<unsigned char>(a.targetBytes, kUntouched))
                        << "vertex " << v << " " << a.name;
                }
            }
        }
        log.clear();
    }
}

TEST_F(VertexOverride, NarrowSourceValuesAreCheckedForWhatTheCopyReads)
{
    // Two-component positions and three-byte colours in buffers that end with the last value:
    // the copy reads three components and four bytes, which the last vertex does not have.
    const MaterialPtr m = material(false);
    boost::intrusive_ptr<CVertexStreams> source = plainSource(3, true);
    // Vertex 2 starts at byte 16, and reading three floats would end at 28 of 24.
    source->getStream(EVA_POSITION)
        ->set(streamtest::bufferOf(std::vector<float>{1, 2, 3, 4, 5, 6}), 0, EVAVT_FLOAT, 2, 8);
    // Vertex 2 starts at byte 6, and reading four bytes would end at 10 of 9.
    source->getStream(EVA_COLOR0)
        ->set(streamtest::bufferOf(std::vector<unsigned char>(9, 0x55)), 0, EVAVT_UBYTE, 3, 3);
    const boost::intrusive_ptr<CVertexStreams> batch = target(3);
    unsigned char sourceMap[EVA_COUNT], targetMap[EVA_COUNT];
    makeDefaultAttributeMap(source.get(), sourceMap);
    makeDefaultAttributeMap(batch.get(), targetMap);
    // The two narrowed attributes are refused, bits 0 and 18 in the logged mask; the others fit
    // and are not named.
    EXPECT_FALSE(core::overrideVertexStreams(sourceMap, *source, 0, 3, targetMap, *batch, *m, 0,
                                             driver, 0, 0xFFFFFFFFu));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "overrideVertexStreams: vertices 0 to 3 (to 0 on) lie outside the "
                               "buffers of attributes 0x40001, which were skipped"});
    // Position 0 would have fitted by itself, but the attribute is skipped for the whole range and
    // not cut down to the vertices that fit.
    const std::vector<unsigned char> out = bytesOf(*batch);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 12),
              std::vector<unsigned char>(12, kUntouched));
    // Two vertices of each do fit.
    log.clear();
    // With two vertices the reads end at 8 + 12 = 20 of 24 and at 3 + 4 = 7 of 9 bytes.
    EXPECT_TRUE(core::overrideVertexStreams(sourceMap, *source, 0, 2, targetMap, *batch, *m, 0,
                                            driver, 0, 0xFFFFFFFFu));
    float p[3];
    const std::vector<unsigned char> after = bytesOf(*batch);
    // Position of vertex 1, one stride in. Its source starts at float 2 of the six, hence 3, 4 and
    // then 5.
    std::memcpy(p, &after[kTargetStride], 12);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[1], 4.0f);
    EXPECT_EQ(p[2], 5.0f) << "the next value's first component, still inside the buffer";
}

// Leaving out the maps or the attributes is a valid request, not an error: the calls return true
// and log nothing.
TEST_F(VertexOverride, NoMapsOrAnEmptyMaskWriteNothing)
{
    const MaterialPtr m = material(false);
    const boost::intrusive_ptr<CVertexStreams> source = plainSource(3, false);
    const boost::intrusive_ptr<CVertexStreams> batch = target(3);
    unsigned char sourceMap[EVA_COUNT], targetMap[EVA_COUNT];
    makeDefaultAttributeMap(source.get(), sourceMap);
    makeDefaultAttributeMap(batch.get(), targetMap);
    // Without a target map there is nowhere to write, so even the colour is not filled in.
    EXPECT_TRUE(core::overrideVertexStreams(nullptr, *source, 0, 3, nullptr, *batch, *m, 0, driver,
                                            0, 0xFFFFFFFFu));
    // An empty mask also suppresses the filling of missing colours, although this source has none.
    EXPECT_TRUE(core::overrideVertexStreams(sourceMap, *source, 0, 3, targetMap, *batch, *m, 0,
                                            driver, 0, 0));
    EXPECT_EQ(bytesOf(*batch), std::vector<unsigned char>(3 * kTargetStride, kUntouched));
    // Without a source map every attribute is missing: only the colour is filled, with white.
    EXPECT_TRUE(core::overrideVertexStreams(nullptr, *source, 0, 3, targetMap, *batch, *m, 0,
                                            driver, 0, 0xFFFFFFFFu));
    const std::vector<unsigned char> out = bytesOf(*batch);
    for (unsigned v = 0; v < 3; ++v) {
        std::uint32_t colour;
        // 40 is the colour's offset in the target layout.
        std::memcpy(&colour, &out[v * kTargetStride + 40], 4);
        EXPECT_EQ(colour, 0xFFFFFFFFu);
        // The position comes first in the vertex, so its first byte stands for it: a missing
        // position is left alone, not zeroed.
        EXPECT_EQ(out[v * kTargetStride], kUntouched);
    }
    EXPECT_EQ(log.count(), 0u);
}

// Values that are not finite, or that overflow, are no reason to refuse a draw: they go through
// the matrix under the usual float rules and the call succeeds.
TEST_F(VertexOverride, HostilePositionsAreTransformedNotTrusted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const MaterialPtr m = material(false);
    boost::intrusive_ptr<CVertexStreams> source = plainSource(3, true);
    // Three positions: a NaN in x, large finite values, and infinities in x and y.
    const std::vector<float> hostile = {nan, 0, 1, 1e38f, -1e38f, 1e38f, inf, -inf, 0};
    source->getStream(EVA_POSITION)->set(streamtest::bufferOf(hostile), 0, EVAVT_FLOAT, 3, 12);
    const boost::intrusive_ptr<CVertexStreams> batch = target(3);
    unsigned char sourceMap[EVA_COUNT], targetMap[EVA_COUNT];
    makeDefaultAttributeMap(source.get(), sourceMap);
    makeDefaultAttributeMap(batch.get(), targetMap);
    // The identity apart from the x scale, so y and z should come through unchanged wherever the
    // zero terms added to them stay zero.
    CMatrix4<float> world;
    world[0] = 10;  // 1e38 x 10 overflows to infinity
    driver.setTransform(ETS_WORLD, world);
    EXPECT_TRUE(core::overrideVertexStreams(sourceMap, *source, 0, 3, targetMap, *batch, *m, 0,
                                            driver, 0, 0xFFFFFFFFu));
    const std::vector<unsigned char> out = bytesOf(*batch);
    float p[3][3];
    for (unsigned v = 0; v < 3; ++v)
        std::memcpy(p[v], &out[v * kTargetStride], 12);
    EXPECT_TRUE(std::isnan(p[0][0]));
    EXPECT_EQ(p[1][0], inf);
    // The overflow in x stays there: y is 0 * 1e38 + -1e38 + 0 * 1e38, which is still finite.
    EXPECT_EQ(p[1][1], -1e38f);
    EXPECT_EQ(p[1][2], 1e38f);
    EXPECT_TRUE(std::isnan(p[2][1])) << "0 x infinity";
}

}  // namespace
