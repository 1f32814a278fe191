// Setting and reading parameter values of every value type through the typed and the converting
// paths (values alternate, so change detection sees a change on every write), and packing a
// global parameter block of 256 parameters.
#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdio>

#include "talvek/InitSteps.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "testsupport/talvek/CTestTexture.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using core::vector2d;
using core::vector3d;
using core::vector4d;
using Matrix = core::CMatrix4<float>;

using CBenchTexture = testsupport::CTestTexture;

// The engine running (shared strings) and one global parameter of each value type, id = value
// type, for the life of the program.
CGlobalMaterialParameterManager& parameters()
{
    // Declared ahead of the manager so that the engine is initialised before the manager and its
    // parameters are made. Both statics are set up once, on the first call.
    static const bool running = talvek::init();
    static CGlobalMaterialParameterManager* manager = [] {
        (void)running;
        auto* m = new CGlobalMaterialParameterManager(nullptr);
        // The null pointer serves to name the enum type, which selects the table of names wanted;
        // the table is then indexed by value type.
        const char* const* names =
            getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr));
        // Adding in enum order, starting at 0, is what makes an id equal its value type. The
        // helpers below depend on this when they pass v as the id, so no parameter may be added
        // ahead of or between these.
        for (int v = 0; v < ESPVT_COUNT; ++v)
            m->addParameter(names[v], ESPT_CONSTANT, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(v),
                            1, 255);
        return m;
    }();
    return *manager;
}

// T is deduced from both values, so a and b must have the same type. With flip starting false the
// writes run b, a, b, a; for the int case that is 2, 1, 2, 1.
template <class T> void setTyped(benchmark::State& state, E_SHADER_PARAMETER_VALUE_TYPE v, T a, T b)
{
    CGlobalMaterialParameterManager& m = parameters();
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.setParameter(v, 0, flip ? a : b));
        flip = !flip;
    }
}

template <class T> void getTyped(benchmark::State& state, E_SHADER_PARAMETER_VALUE_TYPE v, T a)
{
    CGlobalMaterialParameterManager& m = parameters();
    // Stored once before the loop, so each timed read fetches a known value.
    m.setParameter(v, 0, a);
    T out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.getParameter(v, 0, out));
        // Makes the compiler assume that memory is read here, so the writes to out cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
}

// T need not be the type that v stores; the pair of the two decides which conversion is timed.
template <class T>
void setConverting(benchmark::State& state, E_SHADER_PARAMETER_VALUE_TYPE v, T a, T b)
{
    CGlobalMaterialParameterManager& m = parameters();
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.setParameterCvt(v, 0, flip ? a : b));
        flip = !flip;
    }
}

// Reads value type v as the kind of `out`.
template <class T>
void getConverting(benchmark::State& state, E_SHADER_PARAMETER_VALUE_TYPE v, T out)
{
    // Nothing is stored first, so the read converts whatever the shared parameter holds, including
    // what an earlier benchmark left there. The value passed in for out does not matter, only its
    // type.
    CGlobalMaterialParameterManager& m = parameters();
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.getParameterCvt(v, 0, out));
        benchmark::ClobberMemory();
    }
}

// The value types without a value kind are written a component at a time.
template <class E>
void setComponent(benchmark::State& state, E_SHADER_PARAMETER_VALUE_TYPE v, E a, E b)
{
    CGlobalMaterialParameterManager& m = parameters();
    bool flip = false;
    for (auto _ : state) {
        // Each write goes to the same component, number 0, so for a matrix type this times one
        // element and not the whole matrix.
        benchmark::DoNotOptimize(m.setParameterElement(v, 0, 0, flip ? a : b));
        flip = !flip;
    }
}

const Matrix& translation()
{
    // The result is copied into m, as the temporary matrix it was set on ends with this statement.
    static const Matrix m = Matrix().setTranslation(vector3d<float>(1, 2, 3));
    return m;
}

const boost::intrusive_ptr<ITexture>& texture(int which)
{
    // Two separate objects, so that switching between them changes the stored pointer. They are
    // kept for the rest of the program, and which must be 0 or 1.
    static const boost::intrusive_ptr<ITexture> textures[2] = {new CBenchTexture,
                                                               new CBenchTexture};
    return textures[which];
}

const boost::intrusive_ptr<CLight>& light(int which)
{
    // As with the textures, two distinct lights give the alternating writes a different pointer
    // each time.
    static const boost::intrusive_ptr<CLight> lights[2] = {CLight::allocate(), CLight::allocate()};
    return lights[which];
}

// The casts make E an unsigned char; bare literals would deduce int and ask for a different
// element write. The arguments of a capture are evaluated when its benchmark runs, not when it is
// registered.
BENCHMARK_CAPTURE(setComponent, ubyte, ESPVT_UBYTE, static_cast<unsigned char>(1),
                  static_cast<unsigned char>(2));
BENCHMARK_CAPTURE(setTyped, int, ESPVT_INT, 1, 2);
BENCHMARK_CAPTURE(setTyped, int2, ESPVT_INT2, vector2d<int>(1, 2), vector2d<int>(3, 4));
BENCHMARK_CAPTURE(setTyped, int3, ESPVT_INT3, vector3d<int>(1, 2, 3), vector3d<int>(4, 5, 6));
BENCHMARK_CAPTURE(setTyped, int4, ESPVT_INT4, vector4d<int>(1, 2, 3, 4), vector4d<int>(5, 6, 7, 8));
BENCHMARK_CAPTURE(setTyped, float, ESPVT_FLOAT, 1.0f, 2.0f);
BENCHMARK_CAPTURE(setTyped, float2, ESPVT_FLOAT2, vector2d<float>(1, 2), vector2d<float>(3, 4));
BENCHMARK_CAPTURE(setTyped, float3, ESPVT_FLOAT3, vector3d<float>(1, 2, 3),
                  vector3d<float>(4, 5, 6));
BENCHMARK_CAPTURE(setTyped, float4, ESPVT_FLOAT4, vector4d<float>(1, 2, 3, 4),
                  vector4d<float>(5, 6, 7, 8));
BENCHMARK_CAPTURE(setComponent, float2x2, ESPVT_FLOAT2X2, 1.0f, 2.0f);
BENCHMARK_CAPTURE(setComponent, float3x3, ESPVT_FLOAT3X3, 1.0f, 2.0f);
// T is deduced by value, so the reference from translation() and the identity constant both arrive
// as plain Matrix copies.
BENCHMARK_CAPTURE(setTyped, float4x4, ESPVT_FLOAT4X4, translation(), core::IdentityMatrix);
BENCHMARK_CAPTURE(setTyped, sampler2D, ESPVT_SAMPLER2D, texture(0), texture(1));
BENCHMARK_CAPTURE(setTyped, samplerCUBE, ESPVT_SAMPLER_CUBE, texture(0), texture(1));
BENCHMARK_CAPTURE(setTyped, color, ESPVT_COLOR, SColor(1, 2, 3, 4), SColor(5, 6, 7, 8));
BENCHMARK_CAPTURE(setTyped, colorf, ESPVT_COLORF, SColorf(0.1f, 0.2f, 0.3f, 0.4f),
                  SColorf(0.5f, 0.6f, 0.7f, 0.8f));
BENCHMARK_CAPTURE(setTyped, light, ESPVT_LIGHT, light(0), light(1));
BENCHMARK_CAPTURE(setComponent, TextureBias, ESPVT_TEXTURE_BIAS, 1.0f, 2.0f);

BENCHMARK_CAPTURE(getTyped, int, ESPVT_INT, 1);
BENCHMARK_CAPTURE(getTyped, int4, ESPVT_INT4, vector4d<int>(1, 2, 3, 4));
BENCHMARK_CAPTURE(getTyped, float, ESPVT_FLOAT, 1.0f);
BENCHMARK_CAPTURE(getTyped, float3, ESPVT_FLOAT3, vector3d<float>(1, 2, 3));
BENCHMARK_CAPTURE(getTyped, float4, ESPVT_FLOAT4, vector4d<float>(1, 2, 3, 4));
BENCHMARK_CAPTURE(getTyped, float4x4, ESPVT_FLOAT4X4, translation());
BENCHMARK_CAPTURE(getTyped, sampler2D, ESPVT_SAMPLER2D, texture(0));
BENCHMARK_CAPTURE(getTyped, color, ESPVT_COLOR, SColor(1, 2, 3, 4));
BENCHMARK_CAPTURE(getTyped, colorf, ESPVT_COLORF, SColorf(0.1f, 0.2f, 0.3f, 0.4f));
BENCHMARK_CAPTURE(getTyped, light, ESPVT_LIGHT, light(0));

// Converting writes and reads: into another value type where the table allows one, else into
// the kind's own type through the converting path.
BENCHMARK_CAPTURE(setConverting, float_into_int, ESPVT_INT, 1.5f, 2.5f);
BENCHMARK_CAPTURE(setConverting, int_into_float, ESPVT_FLOAT, 1, 2);
BENCHMARK_CAPTURE(setConverting, int2, ESPVT_INT2, vector2d<int>(1, 2), vector2d<int>(3, 4));
BENCHMARK_CAPTURE(setConverting, float3, ESPVT_FLOAT3, vector3d<float>(1, 2, 3),
                  vector3d<float>(4, 5, 6));
// Both sides have four float components, unlike the next case, where floats go into an SColor
// parameter.
BENCHMARK_CAPTURE(setConverting, colorf_into_float4, ESPVT_FLOAT4, SColorf(0.1f, 0.2f, 0.3f, 0.4f),
                  SColorf(0.5f, 0.6f, 0.7f, 0.8f));
BENCHMARK_CAPTURE(setConverting, float4_into_color, ESPVT_COLOR,
                  vector4d<float>(0.1f, 0.2f, 0.3f, 0.4f), vector4d<float>(0.5f, 0.6f, 0.7f, 0.8f));
BENCHMARK_CAPTURE(setConverting, color_into_colorf, ESPVT_COLORF, SColor(1, 2, 3, 4),
                  SColor(5, 6, 7, 8));
BENCHMARK_CAPTURE(setConverting, sampler3D, ESPVT_SAMPLER3D, texture(0), texture(1));
BENCHMARK_CAPTURE(setConverting, light, ESPVT_LIGHT, light(0), light(1));

// The last argument only picks the type to read as: 0.0f asks for a float from the int parameter,
// and 0 in the next line for an int from the float one.
BENCHMARK_CAPTURE(getConverting, int_as_float, ESPVT_INT, 0.0f);
BENCHMARK_CAPTURE(getConverting, float_as_int, ESPVT_FLOAT, 0);
BENCHMARK_CAPTURE(getConverting, color_as_colorf, ESPVT_COLOR, SColorf());
BENCHMARK_CAPTURE(getConverting, colorf_as_color, ESPVT_COLORF, SColor());
BENCHMARK_CAPTURE(getConverting, color_as_float4, ESPVT_COLOR, vector4d<float>());
BENCHMARK_CAPTURE(getConverting, float2, ESPVT_FLOAT2, vector2d<float>());

// Packs a block of 256 parameters of mixed sizes (the block is rebuilt outside the timing).
void packGlobalBlock(benchmark::State& state)
{
    // Called for its side effect: it starts the engine before the managers below are created. The
    // returned manager is not used.
    parameters();
    static const E_SHADER_PARAMETER_VALUE_TYPE types[] = {ESPVT_FLOAT3,   ESPVT_COLOR, ESPVT_FLOAT,
                                                          ESPVT_FLOAT2X2, ESPVT_LIGHT, ESPVT_UBYTE};
    // The longest name, P255, takes 5 bytes with its terminator.
    char name[16];
    for (auto _ : state) {
        state.PauseTiming();
        // A new manager for each iteration, so that pack() meets a block that has not been packed
        // before.
        auto* manager = new CGlobalMaterialParameterManager(nullptr);
        for (int i = 0; i < 256; ++i) {
            std::snprintf(name, sizeof(name), "P%d", i);
            // Since 3 divides 6, each type keeps one fixed fourth argument: 1 for FLOAT3 and
            // FLOAT2X2, 2 for COLOR and LIGHT, 3 for FLOAT and UBYTE. As 256 = 42 x 6 + 4, the
            // first four types occur 43 times and the last two 42 times.
            manager->addParameter(name, ESPT_CONSTANT, types[i % 6], 1 + i % 3, 255);
        }
        state.ResumeTiming();
        manager->pack();
        benchmark::DoNotOptimize(manager->getParameterBlock());
        // Destroying the manager is kept out of the figure. The clock must be running again when
        // the body ends, because the next iteration begins by pausing it.
        state.PauseTiming();
        delete manager;
        state.ResumeTiming();
    }
}
BENCHMARK(packGlobalBlock);

}  // namespace
