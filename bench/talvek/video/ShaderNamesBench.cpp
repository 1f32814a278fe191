// Name lookups of the shader vocabulary: guessing types and sub-IDs from the uniform names a GLSL
// program reports when it links, and a shader's parameter search by name when a material
// renderer binds to it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/video/IShader.h"
#include "talvek/video/ShaderParameterUtil.h"

namespace {

using namespace talvek::video;

// The engine's heaps (shared strings, process buffers) for the program's lifetime.
struct SEngine {
    SEngine() { talvek::init(); }
    ~SEngine() { talvek::exit(); }
};

void ensureEngine()
{
    static SEngine engine;
}

const char* const UniformNames[] = {"u_ModelViewProjection", "uLight0Position",       "u_texture0",
                                    "diffuseColor",          "Light[2].diffuseColor", "fogColor",
                                    "uBoneMatrices",         "matWorldInverse",       "uTime",
                                    "specularPower",         "uNotAKnownName",        "ClipPlane3"};

void BM_GuessShaderParameterType(benchmark::State& state)
{
    ensureEngine();
    for (auto _ : state)
        for (const char* name : UniformNames)
            benchmark::DoNotOptimize(guessShaderParameterType(name));
    state.SetItemsProcessed(state.iterations() * std::size(UniformNames));
}
BENCHMARK(BM_GuessShaderParameterType);

void BM_GuessSubIdFromName(benchmark::State& state)
{
    ensureEngine();
    std::vector<E_SHADER_PARAMETER_TYPE> types;
    for (const char* name : UniformNames)
        types.push_back(guessShaderParameterType(name));
    for (auto _ : state)
        for (std::size_t i = 0; i < types.size(); ++i)
            benchmark::DoNotOptimize(guessSubIdFromName(UniformNames[i], types[i]));
    state.SetItemsProcessed(state.iterations() * types.size());
}
BENCHMARK(BM_GuessSubIdFromName);

class CBenchShader : public IShader {
public:
    explicit CBenchShader(int count) : IShader(0, "bench", nullptr)
    {
        for (int i = 0; i < count; ++i)
            m_defs.emplace_back(talvek::core::SSharedString(("uParam" + std::to_string(i)).c_str()),
                                ESPT_CONSTANT, ESPVT_FLOAT4, 1, i);
        setParameterDefs(0, m_defs.data(), static_cast<std::uint16_t>(m_defs.size()));
    }
    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override { return 0; }
    std::uint32_t getShaderSize() const override { return 0; }

private:
    std::vector<SShaderParameterDef> m_defs;
};

// The last of n parameters, found by name.
void BM_GetParameterIDByName(benchmark::State& state)
{
    ensureEngine();
    const int count = static_cast<int>(state.range(0));
    const CBenchShader shader(count);
    const std::string last = "uParam" + std::to_string(count - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(shader.getParameterID(last.c_str(), 0));
}
BENCHMARK(BM_GetParameterIDByName)->Arg(4)->Arg(32);

}  // namespace
