// One draw of 1,024 vertices rewritten into the batch layout (3-float position, 3-float normal,
// 2-float texture coordinates, 4-byte colour; 36 bytes a vertex) under a rotating, scaling world
// transform. Argument 1: Short positions and texture coordinates with their quantisation records
// and Short normals; argument 0: all Float. The floor is a plain loop doing the same conversion
// vertex by vertex on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShader.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/vertexDataHelpers.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/OnePassRenderer.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;
using namespace talvek::video;

constexpr unsigned kVertices = 1024;
// 12 bytes of position, 12 of normal, 8 of texture coordinates and 4 of colour. The stream offsets
// in SScene and the copies in plainLoop rely on this sum.
constexpr unsigned kStride = 36;

// A null shader reading Position, Normal, TexCoord0 and Color0.
class CLayoutShader : public CNullShader {
public:
    explicit CLayoutShader(IVideoDriver* driver) : CNullShader(0, "layout", driver)
    {
        const E_VERTEX_ATTRIBUTE order[] = {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0};
        // All four definitions carry the same name; the attribute value is what tells them apart.
        for (unsigned i = 0; i < 4; ++i)
            m_defs[i] = SShaderVertexAttributeDef(core::SSharedString("a"), order[i]);
        setVertexAttributeDefs(m_defs, 4);
    }

private:
    SShaderVertexAttributeDef m_defs[4];
};

// One input in two views: streams for the library call and the raw bytes for the plain loop.
struct SSource {
    boost::intrusive_ptr<CVertexStreams> streams;
    std::vector<unsigned char> bytes[4];  // position, normal, texcoord, colour
    unsigned char map[EVA_COUNT];
};

// Holds both inputs and the one output that both benchmarks write, so the library and the floor
// work on the same data and the same destination.
struct SScene {
    SScene()
    {
        // The engine must be up before the device, the driver and the shader with its shared
        // strings are made.
        talvek::init();
        device = new testsupport::CQuietNullDevice;
        driver = new testsupport::CRecordingDriver(device);
        shader = boost::intrusive_ptr<IShader>(new CLayoutShader(driver), false);
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        material = CMaterial::allocate(
            manager.getRenderer(testsupport::addOnePassRenderer(manager, "override", shader)));

        world.setRotationRadians(core::vector3d<float>(0.3f, 0.7f, -0.2f));
        // Scaling these two diagonal elements makes the upper 3x3 part more than a pure rotation,
        // so transformed normals do not keep their length.
        world[0] *= 2.5f;
        world[5] *= 0.75f;
        world.setTranslation(core::vector3d<float>(10, -20, 5));
        // The driver is given the matrix only once it is finished. The plain loop reads the member
        // world instead, so a later change to one would have to be made to the other.
        driver->setTransform(ETS_WORLD, world);

        // Index 0 is the Float source and index 1 the quantised one, the same numbers as the
        // benchmark argument.
        for (int quantised = 0; quantised < 2; ++quantised)
            makeSource(sources[quantised], quantised != 0);

        target = CVertexStreams::allocate((1u << EVA_POSITION) | (1u << EVA_NORMAL) |
                                          (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        // The batch gets its full size before its address goes to the buffer. Resizing it later
        // could move the storage away from that address.
        batch.assign(kVertices * kStride, 0);
        const boost::intrusive_ptr<IBuffer> buffer =
            driver->createBuffer(EBT_VERTEX, EBU_CLIENT, kVertices * kStride, batch.data(), false);
        // The offsets 0, 12, 24 and 32 follow from the field sizes before them; the colour's 4
        // bytes end exactly at the stride of 36.
        target->getStream(EVA_POSITION)->set(buffer, 0, EVAVT_FLOAT, 3, kStride);
        target->getStream(EVA_NORMAL)->set(buffer, 12, EVAVT_FLOAT, 3, kStride);
        target->getStream(EVA_TEXCOORD0)->set(buffer, 24, EVAVT_FLOAT, 2, kStride);
        target->getStream(EVA_COLOR0)->set(buffer, 32, EVAVT_UBYTE, 4, kStride);
        target->setVertexCount(kVertices);
        makeDefaultAttributeMap(target.get(), targetMap);
    }

    void makeSource(SSource& s, bool quantised)
    {
        const unsigned mask =
            (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0);
        s.streams = CVertexStreams::allocate(mask);
        const E_VERTEX_ATTRIBUTE attributes[] = {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0,
                                                 EVA_COLOR0};
        const unsigned components[] = {3, 3, 2, 4};
        for (unsigned a = 0; a < 4; ++a) {
            const bool colour = attributes[a] == EVA_COLOR0;
            // Bytes per component: 1 for colour, 2 for Short, 4 for Float. The positions thus take
            // 1024 * 3 * 2 = 6144 bytes quantised and 12288 as Float.
            const unsigned size = colour ? 1 : quantised ? 2 : 4;
            std::vector<unsigned char>& bytes = s.bytes[a];
            bytes.resize(std::size_t(kVertices) * components[a] * size);
            for (std::size_t i = 0; i < bytes.size() / size; ++i) {
                // Spreads the values by multiplying the index, with no random state, so the data
                // is the same in each run. For i = 1 the shift gives 20251 and v is 4251, stored
                // as the Short 4251, the Float 4.251 or the colour byte 155.
                const int v = int((i * 2654435761u) >> 17) - 16000;
                if (colour) {
                    bytes[i] = static_cast<unsigned char>(v);
                } else if (quantised) {
                    const std::int16_t q = static_cast<std::int16_t>(v);
                    // The storage is a byte vector, so wider values are copied in rather than
                    // written through a cast pointer.
                    std::memcpy(&bytes[i * 2], &q, 2);
                } else {
                    const float f = float(v) * 0.001f;
                    std::memcpy(&bytes[i * 4], &f, 4);
                }
            }
            const E_VERTEX_ATTRIBUTE_VALUE_TYPE type = colour      ? EVAVT_UBYTE
                                                       : quantised ? EVAVT_SHORT
                                                                   : EVAVT_FLOAT;
            // Each attribute has its own tightly packed buffer, with a stride of components times
            // size. The plain loop depends on that when it indexes with 3 * v or 2 * v.
            s.streams->getStream(attributes[a])
                ->set(driver->createBuffer(EBT_VERTEX, EBU_CLIENT,
                                           static_cast<unsigned>(bytes.size()), bytes.data(),
                                           false),
                      0, type, components[a], components[a] * size);
        }
        s.streams->setVertexCount(kVertices);
        // Record 0 is applied to positions and record 1 to texture coordinates, as value * Scale +
        // Offset. A Short x of -16000 becomes -16000 * 0.01 + 100 = -60, and a Short v of 16384
        // becomes 1.25.
        s.streams->getTransform(0) = {core::vector3d<float>(0.01f, 0.02f, 0.005f),
                                      core::vector3d<float>(100, -50, 3)};
        s.streams->getTransform(1) = {core::vector3d<float>(1.0f / 32767, 1.0f / 16384, 0),
                                      core::vector3d<float>(0.5f, 0.25f, 0)};
        // Both sources carry the records, but only the quantised one is flagged as needing them.
        s.streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, quantised);
        s.streams->setFlag(CVertexStreams::EVSF_QUANTIZED_TEXCOORD0, quantised);
        // The map is made last, from streams that are already completely set.
        makeDefaultAttributeMap(s.streams.get(), s.map);
    }

    testsupport::CQuietNullDevice* device;
    testsupport::CRecordingDriver* driver;
    boost::intrusive_ptr<IShader> shader;
    boost::intrusive_ptr<CMaterial> material;
    core::CMatrix4<float> world;
    SSource sources[2];
    boost::intrusive_ptr<CVertexStreams> target;
    std::vector<unsigned char> batch;
    unsigned char targetMap[EVA_COUNT];
};

// Created on the first call, which both benchmarks make before timing, and kept until the program
// ends.
SScene& scene()
{
    static SScene* instance = new SScene;
    return *instance;
}

void BM_OverrideVertexStreams(benchmark::State& state)
{
    SScene& s = scene();
    const SSource& source = s.sources[state.range(0)];
    for (auto _ : state) {
        core::overrideVertexStreams(source.map, *source.streams, 0, kVertices, s.targetMap,
                                    *s.target, *s.material, 0, *s.driver, 0, 0xFFFFFFFFu);
        // Marks the batch as used, and together with ClobberMemory keeps the conversion's writes
        // from being optimised away.
        benchmark::DoNotOptimize(s.batch.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_OverrideVertexStreams)->Arg(0)->Arg(1);

// Reads element i, counted in units of T and not in bytes. memcpy avoids any demand on the
// alignment of the byte array.
template <class T> float at(const unsigned char* bytes, std::size_t i)
{
    T value;
    std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
    return float(value);
}

// The same conversion as a plain loop over the same bytes: values read, dequantised and
// transformed one after the other, with no range checks and no dispatch.
template <class T> void plainLoop(SScene& s, const SSource& source, bool quantised)
{
    const core::CMatrix4<float>& m = s.world;
    const CVertexStreams::STransform& p = source.streams->getTransform(0);
    const CVertexStreams::STransform& t = source.streams->getTransform(1);
    // Short normals have no record of their own; dividing by 32767 maps 32767 to 1.
    const float normalScale = quantised ? 1.0f / 32767.0f : 1.0f;
    unsigned char* out = s.batch.data();
    for (unsigned v = 0; v < kVertices; ++v, out += kStride) {
        float x = at<T>(source.bytes[0].data(), 3 * v),
              y = at<T>(source.bytes[0].data(), 3 * v + 1),
              z = at<T>(source.bytes[0].data(), 3 * v + 2);
        // Dequantising has to come before the matrix, because the scale and offset belong to the
        // untransformed position.
        if (quantised) {
            x = x * p.Scale.X + p.Offset.X;
            y = y * p.Scale.Y + p.Offset.Y;
            z = z * p.Scale.Z + p.Offset.Z;
        }
        const float position[3] = {x * m[0] + y * m[4] + z * m[8] + m[12],
                                   x * m[1] + y * m[5] + z * m[9] + m[13],
                                   x * m[2] + y * m[6] + z * m[10] + m[14]};
        const float nx = at<T>(source.bytes[1].data(), 3 * v) * normalScale,
                    ny = at<T>(source.bytes[1].data(), 3 * v + 1) * normalScale,
                    nz = at<T>(source.bytes[1].data(), 3 * v + 2) * normalScale;
        // Only the upper 3x3 part applies to a normal, and the result is written without
        // normalising.
        const float normal[3] = {nx * m[0] + ny * m[4] + nz * m[8],
                                 nx * m[1] + ny * m[5] + nz * m[9],
                                 nx * m[2] + ny * m[6] + nz * m[10]};
        float uv[2] = {at<T>(source.bytes[2].data(), 2 * v),
                       at<T>(source.bytes[2].data(), 2 * v + 1)};
        if (quantised) {
            uv[0] = uv[0] * t.Scale.X + t.Offset.X;
            uv[1] = uv[1] * t.Scale.Y + t.Offset.Y;
        }
        std::memcpy(out, position, 12);
        std::memcpy(out + 12, normal, 12);
        std::memcpy(out + 24, uv, 8);
        // The colour is the same 4 bytes in both layouts, so it is copied unconverted.
        std::memcpy(out + 32, source.bytes[3].data() + 4 * v, 4);
    }
}

void BM_OverrideVertexStreams_floor_plainloop(benchmark::State& state)
{
    SScene& s = scene();
    const bool quantised = state.range(0) != 0;
    // The flag and the source come from the same argument, which keeps the element type chosen
    // below in step with the stored bytes.
    const SSource& source = s.sources[state.range(0)];
    for (auto _ : state) {
        // The type is chosen once per draw, outside the loop over vertices, so the floor has no
        // branch per vertex for it.
        if (quantised)
            plainLoop<std::int16_t>(s, source, true);
        else
            plainLoop<float>(s, source, false);
        benchmark::DoNotOptimize(s.batch.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_OverrideVertexStreams_floor_plainloop)->Arg(0)->Arg(1);

}  // namespace
