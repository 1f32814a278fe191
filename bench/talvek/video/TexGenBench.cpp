// CPU sphere-map texture coordinates over an interleaved vertex array (position, normal,
// coordinate), against the same arithmetic as a plain loop over packed arrays: the limit the
// strided, orientation-aware functions can approach.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "talvek/video/TexGen.h"

namespace {

using talvek::core::CMatrix4;
using talvek::core::vector2d;
using talvek::core::vector3d;

constexpr unsigned kVertices = 4096;

// The interleaved layout given to the library functions; sizeof(SVertex) is the stride for both
// inputs and the output.
struct SVertex {
    vector3d<float> position;
    vector3d<float> normal;
    vector2d<float> coordinate;
};

// Holds the same positions and normals twice, interleaved for the library and packed for the
// floors, so both sides compute from equal input.
struct SData {
    SData() : interleaved(kVertices), positions(kVertices), normals(kVertices), out(kVertices)
    {
        for (unsigned i = 0; i < kVertices; ++i) {
            // The angle runs from 0 to 4.095, so z goes from -2 down to -6.095 and the vertices
            // differ in direction as well as depth.
            const float a = 0.001f * float(i);
            positions[i] = vector3d<float>(std::sin(a), std::cos(a), -2.0f - a);
            normals[i] = vector3d<float>(std::cos(a), 0.3f, std::sin(a)).normalize();
            interleaved[i].position = positions[i];
            interleaved[i].normal = normals[i];
        }
        // Elements 12 and 14 are the x and z translation, as the floor's position transform adds
        // them. They move positions but have no effect on normals.
        modelView[12] = 0.5f;
        modelView[14] = -1.0f;
    }

    CMatrix4<float> modelView;
    std::vector<SVertex> interleaved;
    std::vector<vector3d<float>> positions, normals;
    std::vector<vector2d<float>> out;
};

// Built on the first call, which each benchmark makes before its timed loop.
SData& data()
{
    static SData d;
    return d;
}

void BM_SphereMapTexGen(benchmark::State& state)
{
    SData& d = data();
    for (auto _ : state) {
        // The coordinates are written back into the array the positions and normals are read from.
        // They occupy their own field, so the input is the same in each iteration.
        talvek::video::computeSphereMapTexCoords(
            d.modelView, nullptr, kVertices, &d.interleaved[0].position, sizeof(SVertex),
            &d.interleaved[0].normal, sizeof(SVertex), &d.interleaved[0].coordinate,
            sizeof(SVertex), talvek::video::EOO_0);
        // Makes the compiler treat the written coordinates as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SphereMapTexGen_floor_packedloop(benchmark::State& state)
{
    SData& d = data();
    const float* m = d.modelView.pointer();
    for (auto _ : state) {
        for (unsigned i = 0; i < kVertices; ++i) {
            const vector3d<float>& p = d.positions[i];
            const vector3d<float>& n0 = d.normals[i];
            // The position is taken to eye space with the translation, then normalised into the
            // direction from the eye to the vertex.
            vector3d<float> e(p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12],
                              p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13],
                              p.X * m[2] + p.Y * m[6] + p.Z * m[10] + m[14]);
            e.normalize();
            // A normal is a direction, so m[12] to m[14] are left out. It is not normalised again
            // after the transform.
            const vector3d<float> n(n0.X * m[0] + n0.Y * m[4] + n0.Z * m[8],
                                    n0.X * m[1] + n0.Y * m[5] + n0.Z * m[9],
                                    n0.X * m[2] + n0.Y * m[6] + n0.Z * m[10]);
            // Reflects e about n as e - 2(e.n)n, with 1 added to z for the sphere-map divisor. For
            // e = (0, 0, -1) and n = (0.6, 0, 0.8), twoDot is -1.6 and the sum is (0.96, 0, 1.28),
            // of length 1.6. Then k is 0.3125 and the coordinate is (0.8, 0.5).
            const float twoDot = 2.0f * (e.X * n.X + e.Y * n.Y + e.Z * n.Z);
            const float rx = e.X - twoDot * n.X, ry = e.Y - twoDot * n.Y,
                        rz = e.Z - twoDot * n.Z + 1.0f;
            const float k = float(0.5 / std::sqrt(double(rx * rx + ry * ry + rz * rz)));
            // k times a component stays within -0.5 to 0.5, so the result stays in 0 to 1 up to
            // rounding. The minus sign flips the vertical direction.
            d.out[i] = vector2d<float>(0.5f + k * rx, 0.5f - k * ry);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// This variant needs no positions: the coordinate comes from the transformed normal alone.
void BM_SimpleSphereMapTexGen(benchmark::State& state)
{
    SData& d = data();
    for (auto _ : state) {
        talvek::video::computeSimpleSphereMapTexCoords(
            d.modelView, kVertices, &d.interleaved[0].normal, sizeof(SVertex),
            &d.interleaved[0].coordinate, sizeof(SVertex), true, talvek::video::EOO_0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SimpleSphereMapTexGen_floor_packedloop(benchmark::State& state)
{
    SData& d = data();
    const float* m = d.modelView.pointer();
    for (auto _ : state) {
        for (unsigned i = 0; i < kVertices; ++i) {
            const vector3d<float>& n0 = d.normals[i];
            vector3d<float> n(n0.X * m[0] + n0.Y * m[4] + n0.Z * m[8],
                              n0.X * m[1] + n0.Y * m[5] + n0.Z * m[9],
                              n0.X * m[2] + n0.Y * m[6] + n0.Z * m[10]);
            // The matrix may change the length, and the mapping below needs components within -1
            // to 1.
            n.normalize();
            // Maps -1..1 to 0..1 with the vertical axis flipped: a normal with Y = 1 gets 0, one
            // with Y = -1 gets 1.
            d.out[i] = vector2d<float>(0.5f + 0.5f * n.X, 0.5f - 0.5f * n.Y);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

BENCHMARK(BM_SphereMapTexGen);
BENCHMARK(BM_SphereMapTexGen_floor_packedloop);
BENCHMARK(BM_SimpleSphereMapTexGen);
BENCHMARK(BM_SimpleSphereMapTexGen_floor_packedloop);

}  // namespace
