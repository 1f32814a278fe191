// Ten Collada particle systems of 2,000 live particles, each step updated (the nine models:
// motion, sizes, spins, ages, the back-to-front sort) and turned into render data, against the
// floor: a plain loop over the same particles doing the same motion, spin and ageing, std::sort by
// the same key and the same quad writes (turned by the spin) into an interleaved block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "particlesystem/CColladaParticleSystem.h"
#include "particlesystem/ModelQuadMesh.h"
#include "talvek/InitSteps.h"

namespace {

using namespace talvek;
using vec3 = core::vector3d<float>;

constexpr int kSystems = 10;
// Ten systems of 2,000 make 20,000 particles per iteration, and that product is what
// SetItemsProcessed counts in both benchmarks.
constexpr int kParticles = 2000;
constexpr float kStep = 1.f / 60.f;

// Sets only the translation entries, so the axes the floor reads from this matrix stay those of
// the default one. Both benchmarks use the same matrix.
core::CMatrix4<float> viewMatrix()
{
    core::CMatrix4<float> view;
    view[12] = 1.f;
    view[13] = -2.f;
    view[14] = 20.f;
    return view;
}

struct SSystems {
    // Members are initialised in the order they are declared, so talvek::init() runs before the
    // mesh is made. Moving running below mesh would reverse that.
    SSystems() : running(talvek::init()), mesh(modeltest::makeQuadMesh())
    {
        material = modeltest::makeMaterial(video::SColor(255, 255, 255, 255));
        for (int i = 0; i < kSystems; ++i) {
            systems.emplace_back(ps::createColladaParticleSystem());
            ps::IParticleSystem<ps::SParticle>& s = *systems.back();
            s.setParameter("RenderMesh", mesh.get());
            s.setParameter("RenderMaterial", material.get());
            s.setParameter("ViewMatrix", viewMatrix());
            s.setParameter("MaxParticles", kParticles);
            // At a million births per second, one step of 1/60 s asks for about 16,667 particles,
            // far above the cap of 2,000, so the first update can fill the system. The equally
            // large life keeps particles from dying during the run, and the load stays constant.
            s.setParameter("BirthRate", 1e6f);
            s.setParameter("Life", 1e6f);
            // Cycles through types 0, 1 and 2: type 0 gets four systems (0, 3, 6 and 9) and the
            // other two get three each.
            s.setParameter("EmitterType", i % 3);
            s.setParameter("Speed", 1.f);
            s.setParameter("SpeedVariation", 0.5f);
            s.setParameter("SpinTime", 2.f);
            s.setParameter("SpinAxisType", 0);
            s.init();
            // This untimed update creates the particles, so the timed loop starts with populated
            // systems and the floor has particles to copy.
            s.update(kStep);
        }
    }
    // The members would otherwise be destroyed only after this body, and so after talvek::exit().
    // They are released by hand first, the systems before the material and mesh they were given.
    ~SSystems()
    {
        systems.clear();
        material = nullptr;
        mesh = nullptr;
        if (running)
            talvek::exit();
    }

    bool running;
    boost::intrusive_ptr<scene::CMeshBuffer> mesh;
    boost::intrusive_ptr<video::CMaterial> material;
    std::vector<std::unique_ptr<ps::IParticleSystem<ps::SParticle>>> systems;
};

void BM_ParticleSystemsStep(benchmark::State& state)
{
    SSystems s;
    // update() takes the running time, not a delta. The constructor already used kStep, so the
    // first timed call passes 2 * kStep.
    float t = kStep;
    int frame = 0;
    for (auto _ : state) {
        t += kStep;
        ++frame;
        for (auto& system : s.systems) {
            system->update(t);
            // Passing the result to DoNotOptimize keeps the compiler from dropping it. The frame
            // number rises once per step and is shared by all ten systems.
            benchmark::DoNotOptimize(system->getRenderData(frame));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_ParticleSystemsStep)->Unit(benchmark::kMicrosecond);

// The same particles, moved, aged, sorted and written as quads by hand.
struct SPlainParticle {
    // Holds just what the plain loop needs. std::sort moves whole elements, so each added field
    // makes the floor's sort dearer.
    vec3 Position, Velocity;
    float Age, Size, SpinTime, SpinAngle, SortKey;
};

void BM_ParticleSystemsStep_floor_plainloop(benchmark::State& state)
{
    // The floor copies its starting particles from real systems after their first update, so both
    // benchmarks begin with the same kind of population.
    SSystems s;
    std::vector<std::vector<SPlainParticle>> particles(kSystems);
    for (int i = 0; i < kSystems; ++i)
        for (const ps::SParticle& p : s.systems[i]->getParticles())
            particles[i].push_back(
                {p.Position, p.Velocity, p.Age, p.Size, p.SpinTime, p.SpinAngle, 0.f});
    // One vertex is 12 bytes of position, 8 of texture coordinates, 12 of normal and 4 of colour,
    // which gives 36. The memcpy offsets below follow this layout.
    constexpr unsigned kStride = 36;
    // Room for one system: 2,000 * 4 * 36 = 288,000 bytes. Each system overwrites it from the
    // start, so a list must not exceed kParticles.
    std::vector<unsigned char> block(std::size_t(kParticles) * 4 * kStride);
    const core::CMatrix4<float> view = viewMatrix();
    const vec3 eye(view[12], view[13], view[14]);
    // The axes are halved because corners lie half a size either side of the centre: a particle of
    // size 2 reaches 1 unit each way.
    const vec3 right = vec3(view[0], view[4], view[8]) * 0.5f;
    const vec3 up = vec3(view[1], view[5], view[9]) * 0.5f;
    const vec3 normal(view[2], view[6], view[10]);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const video::SColor white(255, 255, 255, 255);
    for (auto _ : state) {
        for (auto& list : particles) {
            for (SPlainParticle& p : list) {
                p.Age += kStep;
                p.Position += p.Velocity * kStep;
                // One full turn takes SpinTime seconds. With a SpinTime of 2 the angle grows by
                // about 0.052 radians, or 3 degrees, per step. A SpinTime of zero would divide by
                // zero.
                p.SpinAngle += 6.2831855f / p.SpinTime * kStep;
                p.SortKey = p.Position.getDistanceFromSQ(eye);
            }
            // Farthest first. Squared distances order the same way as distances, so no square root
            // is needed. The list keeps its order between iterations, so each sort starts from the
            // previous step's result.
            std::sort(list.begin(), list.end(),
                      [](const SPlainParticle& a, const SPlainParticle& b) {
                          return a.SortKey > b.SortKey;
                      });
            unsigned char* out = block.data();
            for (const SPlainParticle& p : list) {
                // The view direction is the unit z axis: the half axes turn in the xy plane.
                const float c = std::cos(p.SpinAngle);
                const float s = std::sin(p.SpinAngle);
                const vec3 r(right.X * c - right.Y * s, right.X * s + right.Y * c, right.Z);
                const vec3 u(up.X * c - up.Y * s, up.X * s + up.Y * c, up.Z);
                // The corner order matches uv: top left (0,0), bottom left (0,1), bottom right
                // (1,1), top right (1,0). Changing one table without the other would turn or
                // mirror the texture.
                const vec3 offsets[4] = {u - r, -r - u, r - u, r + u};
                for (int v = 0; v < 4; ++v, out += kStride) {
                    const vec3 corner = p.Position + offsets[v] * p.Size;
                    std::memcpy(out, &corner, 12);
                    std::memcpy(out + 12, uv[v], 8);
                    std::memcpy(out + 20, &normal, 12);
                    std::memcpy(out + 32, &white, 4);
                }
            }
            benchmark::DoNotOptimize(block.data());
            // Makes the stores count as observed. Without it the compiler could treat them as
            // dead, since the next system overwrites the same block.
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_ParticleSystemsStep_floor_plainloop)->Unit(benchmark::kMicrosecond);

}  // namespace
