// 4x4 matrix products: the engine's CMatrix4 against its peers glm and Eigen in the same binary,
// for the general product, the in-place product, and the two identity shortcuts (this matrix
// flagged, the other matrix flagged). Each iteration multiplies a chain of matrices, so every
// product depends on the previous one and none is folded away. scripts/bench prints each ratio; on
// a shared machine read them from medians (--benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <Eigen/Core>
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

// Eigen's default storage is column-major too, so the engine's elements map over unchanged.
std::vector<Eigen::Matrix4f> eigenOperands(bool identityBetween)
{
    std::vector<Eigen::Matrix4f> operands;
    for (const CMatrix4<float>& m : engineOperands(identityBetween)) {
        operands.push_back(Eigen::Map<const Eigen::Matrix4f>(m.pointer()));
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

// Registers the case's engine benchmark under its name and the glm and Eigen peers beside it,
// over the same operands and step.
template <class Step> int registerCase(const std::string& name, bool identityBetween)
{
    const std::vector<CMatrix4<float>> engine = engineOperands(identityBetween);
    const std::vector<glm::mat4> glm = glmOperands(identityBetween);
    const std::vector<Eigen::Matrix4f> eigen = eigenOperands(identityBetween);
    benchmark::RegisterBenchmark(
        name.c_str(), [engine](benchmark::State& state) { multiplyChain(state, engine, Step()); });
    benchmark::RegisterBenchmark((name + "_peer_glm").c_str(), [glm](benchmark::State& state) {
        multiplyChain(state, glm, Step());
    });
    benchmark::RegisterBenchmark((name + "_peer_eigen").c_str(), [eigen](benchmark::State& state) {
        multiplyChain(state, eigen, Step());
    });
    return 0;
}

const int registered = registerCase<Product>("BM_CMatrix4Product", false) +
                       registerCase<ProductInPlace>("BM_CMatrix4ProductInPlace", false) +
                       registerCase<Product>("BM_CMatrix4ProductRightIdentity", true) +
                       registerCase<ProductOnTheLeft>("BM_CMatrix4ProductLeftIdentity", true);

}  // namespace
