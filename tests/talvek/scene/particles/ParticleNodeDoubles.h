// Stand-ins the particle node tests give the node: an emitter that hands out a scripted batch
// and records its calls, and an affector that logs what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "talvek/scene/IParticleAffector.h"
#include "talvek/scene/IParticleEmitter.h"

namespace particletest {

using talvek::scene::SParticle;
using V3 = talvek::core::vector3d<float>;

inline SParticle particle(const V3& position, const V3& movement, std::uint32_t endTime)
{
    SParticle p;
    p.Position = position;
    p.Movement = movement;
    p.StartMovement = movement;
    p.EndTime = endTime;
    return p;
}

// Hands out `batch` at every call, reporting `reported` particles when that is set, else the
// batch's size. Reports a kind past the names, so that a node's clone makes no emitter of it.
class CBatchEmitter : public talvek::scene::IParticleEmitter {
public:
    struct SCall {
        std::uint32_t Now;
        std::uint32_t Elapsed;
        bool operator==(const SCall& o) const { return Now == o.Now && Elapsed == o.Elapsed; }
    };

    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override
    {
        calls.push_back({now, timeSinceLastCall});
        outArray = batch.empty() ? nullptr : batch.data();
        return reportedSet ? reported : static_cast<std::int32_t>(batch.size());
    }
    void report(std::int32_t count)
    {
        reported = count;
        reportedSet = true;
    }

    void setDirection(const V3& d) override { direction = d; }
    void setMinParticlesPerSecond(std::uint32_t r) override { minRate = r; }
    void setMaxParticlesPerSecond(std::uint32_t r) override { maxRate = r; }
    void setMinStartColor(const talvek::video::SColor& c) override { minColor = c; }
    void setMaxStartColor(const talvek::video::SColor& c) override { maxColor = c; }
    const V3& getDirection() const override { return direction; }
    std::uint32_t getMinParticlesPerSecond() const override { return minRate; }
    std::uint32_t getMaxParticlesPerSecond() const override { return maxRate; }
    const talvek::video::SColor& getMinStartColor() const override { return minColor; }
    const talvek::video::SColor& getMaxStartColor() const override { return maxColor; }
    talvek::scene::E_PARTICLE_EMITTER_TYPE getType() const override
    {
        return talvek::scene::EPET_COUNT;
    }

    std::vector<SParticle> batch;
    std::vector<SCall> calls;
    std::uint32_t minRate = 1;
    std::uint32_t maxRate = 10;

private:
    V3 direction;
    talvek::video::SColor minColor;
    talvek::video::SColor maxColor;
    std::int32_t reported = 0;
    bool reportedSet = false;
};

// Logs "<label> <now> <count> <x of the first particle>" for every call.
class CLoggingAffector : public talvek::scene::IParticleAffector {
public:
    CLoggingAffector(std::vector<std::string>* log, const char* label,
                     talvek::scene::E_PARTICLE_AFFECTOR_TYPE type = talvek::scene::EPAT_NONE)
        : m_log(log), m_label(label), m_type(type)
    {
    }

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override
    {
        m_log->push_back(m_label + " " + std::to_string(now) + " " + std::to_string(count) + " " +
                         std::to_string(static_cast<int>(count ? particles[0].Position.X : -1)));
    }
    talvek::scene::E_PARTICLE_AFFECTOR_TYPE getType() const override { return m_type; }

private:
    std::vector<std::string>* m_log;
    std::string m_label;
    talvek::scene::E_PARTICLE_AFFECTOR_TYPE m_type;
};

}  // namespace particletest
