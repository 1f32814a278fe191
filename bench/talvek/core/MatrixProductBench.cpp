// 4x4 matrix products: the engine's CMatrix4 with and without its identity flag, against glm in
// the same binary so that the ratio shows. Each iteration multiplies a chain of matrices, so
// every product depends on the previous one and none is folded away.
#include <benchmark/benchmark.h>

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

glm::mat4 glmMatrix(int seed)
{
    const CMatrix4<float> e = engineMatrix(seed);
    glm::mat4 m;
    // glm is column-major with column vectors: the engine's storage order is the same.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            m[c][r] = e[4 * c + r];
        }
    }
    return m;
}

std::vector<CMatrix4<float>> engineOperands()
{
    std::vector<CMatrix4<float>> operands;
    for (int i = 0; i < kChain; ++i) {
        operands.push_back(engineMatrix(i));
    }
    return operands;
}

// The two ways of writing a step of the chain.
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

void BM_CMatrix4Product(benchmark::State& state)
{
    multiplyChain(state, engineOperands(), Product());
}
BENCHMARK(BM_CMatrix4Product);

void BM_CMatrix4ProductInPlace(benchmark::State& state)
{
    multiplyChain(state, engineOperands(), ProductInPlace());
}
BENCHMARK(BM_CMatrix4ProductInPlace);

// Every other operand is a flagged identity (identity world and texture matrices): those
// products cost one test and a copy.
void BM_CMatrix4ProductHalfIdentityFlagged(benchmark::State& state)
{
    std::vector<CMatrix4<float>> operands;
    for (int i = 0; i < kChain; ++i) {
        operands.push_back(i % 2 ? CMatrix4<float>() : engineMatrix(i));
    }
    multiplyChain(state, operands, Product());
}
BENCHMARK(BM_CMatrix4ProductHalfIdentityFlagged);

// All operands flagged: the best case of the shortcut.
void BM_CMatrix4ProductIdentityFlagged(benchmark::State& state)
{
    std::vector<CMatrix4<float>> operands(kChain);
    multiplyChain(state, operands, Product());
}
BENCHMARK(BM_CMatrix4ProductIdentityFlagged);

// The same identity operands with the flag cleared: full products.
void BM_CMatrix4ProductIdentityUnflagged(benchmark::State& state)
{
    std::vector<CMatrix4<float>> operands;
    for (int i = 0; i < kChain; ++i) {
        CMatrix4<float> m;
        m[0] = 1.0f;  // writing an element clears the flag
        operands.push_back(m);
    }
    multiplyChain(state, operands, Product());
}
BENCHMARK(BM_CMatrix4ProductIdentityUnflagged);

void BM_CMatrix4Product_peer_glm(benchmark::State& state)
{
    std::vector<glm::mat4> operands;
    for (int i = 0; i < kChain; ++i) {
        operands.push_back(glmMatrix(i));
    }
    multiplyChain(state, operands, Product());
}
BENCHMARK(BM_CMatrix4Product_peer_glm);

}  // namespace
