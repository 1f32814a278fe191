// The nine models together against the Python model in particle_model.py: positions, sizes,
// spins, velocities, drawing order, "BBox" and the render data's quads for 200 steps of each
// scenario (box, sphere and cylinder emitters, each direction and spin-axis type, with and
// without a world matrix, with and without a limit). Then what the model implies without a
// second implementation: a replay from an earlier time repeats the run, and two systems of the
// same parameters agree.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using namespace modeltest;

class ParticleModel : public videotest::ReferenceModelTest<ParticleModel> {
public:
    static constexpr const char* kScript = "particlesystem/particle_model.py";
    using ReferenceModelTest::cases;
};

// One run as the script describes it: the inputs, then the expected output by step. A step without
// particles has no entry in particles or quads, only its line in states.
struct Scenario {
    int steps = 0;
    float dt = 0.f;
    std::vector<std::string> setup;  // "<kind> <name> <values>"
    bool hasWorld = false;
    core::CMatrix4<float> world;
    // Per step: the state line, then the particle and quad lines in order.
    std::map<int, std::string> states;
    std::map<int, std::vector<std::string>> particles, quads;
};

std::map<int, Scenario> readScenarios()
{
    std::map<int, Scenario> out;
    for (const std::string& line : ParticleModel::cases("scenario")) {
        std::istringstream in(line);
        int id;
        in >> id;
        in >> out[id].steps >> out[id].dt;
    }
    for (const char* kind : {"int", "float", "vec", "matrix"}) {
        for (const std::string& line : ParticleModel::cases(kind)) {
            std::istringstream in(line);
            int id;
            in >> id;
            std::string rest;
            std::getline(in, rest);
            // rest still starts with the blank after the id, so "2 Life 1.5" of kind float becomes
            // "float Life 1.5", the form applySetup reads.
            out[id].setup.push_back(std::string(kind) + rest);
        }
    }
    // The world matrix is kept apart from the matrix parameters because it reaches the system
    // through setWorldMatrixPtr, not setParameter.
    for (const std::string& line : ParticleModel::cases("world")) {
        std::istringstream in(line);
        int id;
        in >> id;
        for (int i = 0; i < 16; ++i)
            in >> out[id].world[i];
        out[id].hasWorld = true;
    }
    // Lines of one step are appended in the order they come; the index at the start of each is
    // checked against its place later on.
    const auto byStep = [&](const char* kind, auto member) {
        for (const std::string& line : ParticleModel::cases(kind)) {
            std::istringstream in(line);
            int id, step;
            in >> id >> step;
            std::string rest;
            std::getline(in, rest);
            member(out[id], step, rest);
        }
    };
    byStep("state", [](Scenario& s, int step, const std::string& r) { s.states[step] = r; });
    byStep("particle",
           [](Scenario& s, int step, const std::string& r) { s.particles[step].push_back(r); });
    byStep("quad", [](Scenario& s, int step, const std::string& r) { s.quads[step].push_back(r); });
    return out;
}

void applySetup(System& system, const Scenario& scenario)
{
    for (const std::string& line : scenario.setup) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind >> name;
        if (kind == "int") {
            int v;
            in >> v;
            // The variable's type decides which kind of parameter is set, so each kind needs a
            // branch and a variable of its own.
            system.setParameter(name.c_str(), v);
        } else if (kind == "float") {
            float v;
            in >> v;
            system.setParameter(name.c_str(), v);
        } else if (kind == "vec") {
            vec3 v;
            in >> v.X >> v.Y >> v.Z;
            system.setParameter(name.c_str(), v);
        } else {
            core::CMatrix4<float> m;
            for (int i = 0; i < 16; ++i)
                in >> m[i];
            system.setParameter(name.c_str(), m);
        }
        // Catches a missing or unreadable value. ASSERT leaves only this function; the caller
        // carries on with the parameters set so far.
        ASSERT_FALSE(in.fail()) << line;
    }
}

void expectNear(float actual, double expected, const char* what)
{
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 50
    // allows 5e-4.
    EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}

void expectVec(const vec3& actual, std::istream& in, const char* what)
{
    // Takes exactly three numbers from the stream, so the calls must follow the order of the
    // fields in the line.
    double x, y, z;
    in >> x >> y >> z;
    expectNear(actual.X, x, what);
    expectNear(actual.Y, y, what);
    expectNear(actual.Z, z, what);
}

TEST_F(ParticleModel, NineModelsFollowTheModelFor200Steps)
{
    const std::map<int, Scenario> scenarios = readScenarios();
    // Without this, a script that printed no scenarios would let the loop below pass without
    // checking anything.
    ASSERT_EQ(scenarios.size(), 4u);
    for (const auto& [id, scenario] : scenarios) {
        SCOPED_TRACE("scenario " + std::to_string(id));
        SSystem s;
        applySetup(*s.system, scenario);
        // The system is handed an address, not a matrix; scenarios is declared outside the loop
        // and so outlives each system.
        if (scenario.hasWorld)
            s.system->setWorldMatrixPtr(&scenario.world);
        s.system->init();
        // Fetched once and read after every update: the pointer leads to the parameter's storage,
        // which the system changes in place.
        const auto* box = static_cast<const core::aabbox3d<float>*>(s.system->getParameter("BBox"));
        std::size_t seen = 0;
        for (int step = 1; step <= scenario.steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            s.system->update(float(step) * scenario.dt);
            std::istringstream state(scenario.states.at(step));
            std::size_t count;
            state >> count;
            const auto& particles = s.system->getParticles();
            ASSERT_EQ(particles.size(), count);
            seen = std::max(seen, count);
            expectVec(box->MinEdge, state, "box min");
            expectVec(box->MaxEdge, state, "box max");
            // This may be end() when the step has no particles. It is dereferenced only inside the
            // loop, which then does not run.
            const auto expectedParticles = scenario.particles.find(step);
            for (std::size_t i = 0; i < count; ++i) {
                std::istringstream in(expectedParticles->second[i]);
                std::size_t index;
                in >> index;
                ASSERT_EQ(index, i);
                const ps::SParticle& p = particles[i];
                expectVec(p.Position, in, "position");
                double size, angle;
                in >> size >> angle;
                expectNear(p.Size, size, "size");
                expectNear(p.SpinAngle, angle, "spin angle");
                expectVec(p.SpinAxis, in, "spin axis");
                expectVec(p.Velocity, in, "velocity");
            }
            // The step doubles as the frame number, so each step asks for newly built quads.
            scene::CMeshBuffer* data = s.system->getRenderData(step);
            ASSERT_TRUE(data);
            const std::vector<SVertex> vertices = readVertices(*data);
            ASSERT_EQ(vertices.size(), 4 * count);
            ASSERT_EQ(data->getPrimitiveStream().IndexCount, 6 * count);
            const auto expectedQuads = scenario.quads.find(step);
            for (std::size_t q = 0; q < count; ++q) {
                // A quad line holds the index, one hexadecimal colour shared by the four corners,
                // then x, y, z, u and v for each corner.
                std::istringstream in(expectedQuads->second[q]);
                std::size_t index;
                std::string colour;
                in >> index >> colour;
                for (unsigned v = 0; v < 4; ++v) {
                    const SVertex& vertex = vertices[4 * q + v];
                    expectVec(vertex.Position, in, "quad corner");
                    double u, w;
                    in >> u >> w;
                    expectNear(vertex.U, u, "u");
                    expectNear(vertex.V, w, "v");
                    EXPECT_EQ(vertex.Color.color, std::stoul(colour, nullptr, 16));
                }
                // Reading past the end of a line sets the fail bit and it stays set, so one check
                // after the last corner covers the whole line.
                ASSERT_FALSE(in.fail());
            }
        }
        // Guards against a scenario that agrees only because it is nearly empty: more than three
        // particles must have been alive at some step.
        EXPECT_GT(seen, 3u) << "the scenario must show particles";
    }
}

// Every particle of two systems, bit for bit.
void expectSameParticles(const System& a, const System& b)
{
    const auto& pa = a.getParticles();
    const auto& pb = b.getParticles();
    // Equal sizes come first, since the loop uses the indices of pa in pb as well.
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i)
        ASSERT_EQ(std::memcmp(&pa[i], &pb[i], sizeof(ps::SParticle)), 0) << "particle " << i;
}

// The variations are not zero, so the particles depend on the random numbers drawn; a restart that
// left the generator where it was would show in the comparison.
void configure(System& system)
{
    system.setParameter("EmitterType", 1);
    system.setParameter("BirthRate", 30.f);
    system.setParameter("MaxParticles", 40);
    system.setParameter("Life", 1.2f);
    system.setParameter("LifeVariation", 0.5f);
    system.setParameter("Speed", 2.f);
    system.setParameter("SpeedVariation", 0.3f);
    system.setParameter("Direction", vec3(0.f, 1.f, 0.f));
    system.setParameter("DirectionVariation", 0.2f);
    system.setParameter("SpinTime", 0.8f);
    system.setParameter("SpinAxisType", 2);
}

TEST(ParticleSystemReplay, AnUpdateFromAnEarlierTimeRestartsAndRepeatsTheRun)
{
    SSystem first, second;
    configure(*first.system);
    configure(*second.system);
    first.system->init();
    second.system->init();
    for (int k = 1; k <= 45; ++k)
        first.system->update(k * 0.03f);
    ASSERT_FALSE(first.system->getParticles().empty());
    // Back to the start: the same times give the same particles as a fresh system's.
    for (int k = 1; k <= 60; ++k) {
        // The first pass goes from 1.35 back to 0.03, which triggers the restart. The run then
        // continues to 1.8, past the point where the earlier one stopped.
        first.system->update(k * 0.03f);
        second.system->update(k * 0.03f);
        expectSameParticles(*first.system, *second.system);
    }
    // Equal generator states show that both systems also drew the same amount of random numbers,
    // which matching particles alone would not prove.
    EXPECT_EQ(first.system->getPRand()->getState(), second.system->getPRand()->getState());
}

}  // namespace
