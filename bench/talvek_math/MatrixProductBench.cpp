// 4x4 matrix products: the engine's CMatrix4 against glm in the same binary, for the general
// product, the in-place product, and the two identity shortcuts (this matrix flagged, the other
// matrix flagged). Each iteration multiplies a chain of matrices, so every product depends on the
// previous one and none is folded away. After the run, one line per case gives the engine's time
// as a ratio of glm's: of the medians when the run has repetitions (--benchmark_repetitions),
// which is how the ratios are meant to be read on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "talvek/core/CMatrix4.h"

using talvek::core::CMatrix4;

namespace {

constexpr int kChain = 64;

// Near-identity transforms, so that long chains stay finite.
CMatrix4<float> engineMatrix(int seed)
{
    CMatrix4<float> m;
    m.setRotationRadians(talvek::core::vector3d<float>(0.001f * seed, 0.002f, -0.001f));
    m.setTranslation(talvek::core::vector3d<float>(0.01f, -0.02f * seed, 0.03f));
    return m;
}

// glm is column-major with column vectors: the engine's storage order is the same.
glm::mat4 toGlm(const CMatrix4<float>& e)
{
    glm::mat4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m[c][r] = e[4 * c + r];
        }
    }
    return m;
}

// The chain's operands: all general matrices, or every other one the flagged identity (identity
// world and texture matrices). glm has no flag, so its identities cost a full product.
std::vector<CMatrix4<float>> engineOperands(bool identityBetween)
{
    std::vector<CMatrix4<float>> operands;
    for (int i = 0; i < kChain; ++i) {
        operands.push_back(identityBetween && i % 2 ? CMatrix4<float>() : engineMatrix(i));
    }
    return operands;
}

std::vector<glm::mat4> glmOperands(bool identityBetween)
{
    std::vector<glm::mat4> operands;
    for (const CMatrix4<float>& m : engineOperands(identityBetween)) {
        operands.push_back(toGlm(m));
    }
    return operands;
}

// The ways of writing a step of the chain. With identities between the operands, the first puts
// them on the right (the other matrix flagged), the third on the left (this matrix flagged).
struct Product {
    template <class Matrix> void operator()(Matrix& result, const Matrix& operand) const
    {
        result = result * operand;
    }
};

struct ProductInPlace {
    template <class Matrix> void operator()(Matrix& result, const Matrix& operand) const
    {
        result *= operand;
    }
};

struct ProductOnTheLeft {
    template <class Matrix> void operator()(Matrix& result, const Matrix& operand) const
    {
        result = operand * result;
    }
};

// Each iteration multiplies the whole chain of operands, from the first.
template <class Matrix, class Step>
void multiplyChain(benchmark::State& state, const std::vector<Matrix>& operands, Step step)
{
    for (auto _ : state) {
        Matrix result = operands[0];
        for (int i = 1; i < kChain; ++i) {
            step(result, operands[i]);
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * (kChain - 1));
}

// Registers "<case>/CMatrix4" and "<case>/glm" over the same operands and step.
template <class Step> void registerCase(const std::string& name, bool identityBetween)
{
    const std::vector<CMatrix4<float>> engine = engineOperands(identityBetween);
    const std::vector<glm::mat4> peer = glmOperands(identityBetween);
    benchmark::RegisterBenchmark((name + "/CMatrix4").c_str(), [engine](benchmark::State& state) {
        multiplyChain(state, engine, Step());
    });
    benchmark::RegisterBenchmark((name + "/glm").c_str(), [peer](benchmark::State& state) {
        multiplyChain(state, peer, Step());
    });
}

// The console table, then per case the engine's time over glm's.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    CRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Medians when there are repetitions, else the single run.
            const bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                                  : run.repetitions <= 1;
            if (wanted && !run.error_occurred) {
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCMatrix4 time / glm time:\n");
        for (const auto& entry : m_times) {
            const std::string& name = entry.first;
            const std::size_t slash = name.rfind("/CMatrix4");
            if (slash == std::string::npos) {
                continue;
            }
            const std::string caseName = name.substr(0, slash);
            const auto peer = m_times.find(caseName + "/glm");
            if (peer != m_times.end() && peer->second > 0) {
                std::printf("  %-24s %.3f\n", caseName.c_str(), entry.second / peer->second);
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    registerCase<Product>("Product", false);
    registerCase<ProductInPlace>("ProductInPlace", false);
    registerCase<Product>("ProductRightIdentity", true);
    registerCase<ProductOnTheLeft>("ProductLeftIdentity", true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
