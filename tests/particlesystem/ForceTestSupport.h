// What the force tests share: a particle context of their own that runs only forces (in
// ascending priority, equal priorities in binding order) and optionally the motion of the
// particles, cases written for force_model.py, and the model's answers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "particlesystem/IParticleSystem.h"
#include "particlesystem/PForce.h"
#include "particlesystem/SParticle.h"
#include "talvek/core/CMatrix4.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace forcetest {

using namespace talvek;
using Particle = ps::SParticle;
using Matrix = core::CMatrix4<float>;

// A system whose only model is the list of forces: every other model does nothing.
class CForceContext final : public ps::IParticleSystem<Particle> {
public:
    using Iterator = ps::IParticleContext<Particle>::Iterator;

    explicit CForceContext(bool motion = false) : m_motion(motion) {}

    // Advances the clock by dt, applies the forces, then moves the particles when asked to.
    void step(float dt)
    {
        m_previousTime = m_time;
        m_time += dt;
        m_lastStep = dt;
        std::stable_sort(m_forces.begin(), m_forces.end(), [](const auto& a, const auto& b) {
            return a->getPriority() < b->getPriority();
        });
        Particle* first = m_particles.data();
        Particle* last = first + m_particles.size();
        for (const auto& force : m_forces)
            force->apply(first, last, *this);
        if (m_motion)
            for (Particle* p = first; p != last; ++p)
                p->Position += p->Velocity * dt;
    }
    ps::PSRandom& random() { return m_random; }

    int addPForce(ps::PForce<Particle>* force) override
    {
        m_forces.emplace_back(force);
        return static_cast<int>(m_forces.size());
    }
    void removePForce(ps::PForce<Particle>* force) override
    {
        m_forces.erase(
            std::remove_if(m_forces.begin(), m_forces.end(),
                           [&](const auto& f) { return f->getKey() == force->getKey(); }),
            m_forces.end());
    }
    void removePForce(int i) override
    {
        if (i >= 0 && i < static_cast<int>(m_forces.size()))
            m_forces.erase(m_forces.begin() + i);
    }
    std::size_t forceCount() const { return m_forces.size(); }

    scene::CMeshBuffer* getRenderData(int) override { return nullptr; }
    unsigned getRenderBufferSizeNeeded() override { return 0; }
    void setRenderBuffer(void*, unsigned) override {}
    bool hasColorAnimationTrack() override { return false; }
    void initGenerationModel() override {}
    void generateParticles() override {}
    void initPSizeModel() override {}
    void initPSize(Particle&) override {}
    void applyPSize(Particle&) override {}
    void initPSize(Iterator, Iterator) override {}
    void applyPSize(Iterator, Iterator) override {}
    void initPColorModel() override {}
    void initPColor(Particle&) override {}
    void applyPColor(Particle&) override {}
    void initPColor(Iterator, Iterator) override {}
    void applyPColor(Iterator, Iterator) override {}
    void initPEmitterModel() override {}
    bool hasEmissionDomain() override { return false; }
    void initPPosition(Particle&) override {}
    void initPPosition(Iterator, Iterator) override {}
    void initPMotionModel() override {}
    void initPMotion(Particle&) override {}
    void applyPMotion(Particle&) override {}
    void initPMotion(Iterator, Iterator) override {}
    void applyPMotion(Iterator, Iterator) override {}
    void initPForcesModel() override {}
    void initPForces(Particle&) override {}
    void applyPForces(Particle&) override {}
    void initPForces(Iterator, Iterator) override {}
    void applyPForces(Iterator, Iterator) override {}
    void initPSpinModel() override {}
    void initPSpin(Particle&) override {}
    void applyPSpin(Particle&) override {}
    void initPSpin(Iterator, Iterator) override {}
    void applyPSpin(Iterator, Iterator) override {}
    void initPLifeModel() override {}
    void initPLife(Particle&) override {}
    void applyPLife(Particle&) override {}
    void initPLife(Iterator, Iterator) override {}
    void applyPLife(Iterator, Iterator) override {}
    void initPRenderDataModel() override {}
    void initPRenderData(Particle&) override {}
    void applyPRenderData(Particle&) override {}
    void initPRenderData(Iterator, Iterator) override {}
    void applyPRenderData(Iterator, Iterator) override {}

private:
    std::vector<std::unique_ptr<ps::PForce<Particle>>> m_forces;
    bool m_motion;
};

// A float as the model reads it back exactly (JSON's spelling of NaN and the infinities).
inline std::string number(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

inline std::string list(const float* values, std::size_t count)
{
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + number(values[i]);
    return out + "]";
}

inline std::string list(const std::vector<float>& values)
{
    return list(values.data(), values.size());
}

// The model's answer to each case line, split into words.
inline std::vector<std::vector<std::string>> modelAnswers(const std::vector<std::string>& cases)
{
    std::vector<std::vector<std::string>> answers =
        testsupport::modelAnswers("particlesystem/force_model.py", cases);
    EXPECT_EQ(answers.size(), cases.size()) << "force_model.py failed";
    return answers;
}

// Within 1e-5 of the model, relative to the larger of 1 and the model's value; NaN matches NaN.
inline ::testing::AssertionResult close(float ours, const std::string& model)
{
    const float expected = std::strtof(model.c_str(), nullptr);
    if (std::isnan(expected)
            ? std::isnan(ours)
            : (ours == expected ||
               std::fabs(ours - expected) <= 1e-5f * std::fmax(1.f, std::fabs(expected))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ours " << number(ours) << ", model " << model;
}

// The particles' positions and velocities against the model's words, then the generator state
// and the next lrand48 value.
inline void expectAsModel(const std::vector<Particle>& particles, std::int32_t state,
                          long nextRand48, const std::vector<std::string>& model)
{
    ASSERT_EQ(model.size(), particles.size() * 6 + 2);
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Particle& p = particles[i];
        const float ours[6] = {p.Position.X, p.Position.Y, p.Position.Z,
                               p.Velocity.X, p.Velocity.Y, p.Velocity.Z};
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(close(ours[k], model[i * 6 + k])) << "particle " << i << " value " << k;
    }
    EXPECT_EQ(std::to_string(state), model[model.size() - 2]) << "generator state";
    EXPECT_EQ(std::to_string(nextRand48), model.back()) << "lrand48 draws";
}

}  // namespace forcetest
