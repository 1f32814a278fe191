// What the seven emitter classes share: the common settings with the steps every kind takes
// alike (the rate that decides how many particles are due, the movement, life time and colour of
// a new particle, the common attributes), and the templates that implement the common slots of
// each emitter interface once. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleEmitter.h"
#include "talvek/scene/SParticle.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

// What every kind holds; the getters and setters read and write it plainly.
struct SParticleEmitterSettings {
    // The movement of a new particle per millisecond before its random turn.
    core::vector3d<float> Direction;
    std::uint32_t MinParticlesPerSecond = 0;
    std::uint32_t MaxParticlesPerSecond = 0;
    video::SColor MinStartColor;
    video::SColor MaxStartColor;
    std::uint32_t MinLifeTime = 0;
    std::uint32_t MaxLifeTime = 0;
    // 0: no random turn.
    std::int32_t MaxAngleDegrees = 0;
    // Milliseconds since the last emission.
    std::uint32_t Time = 0;

    // Adds the time since the last call and draws this call's rate. False when no particle is
    // due yet; otherwise the time restarts and the result is the number due, at most twice the
    // maximum rate and never more than a particle node takes.
    bool takeDue(std::uint32_t timeSinceLastCall, std::uint32_t& count);
    // Gives a particle whose position is set its start and end time, movement, colours and start
    // movement; a random turn of the movement is about turnCenter.
    void startParticle(SParticle& particle, std::uint32_t now,
                       const core::vector3d<float>& turnCenter) const;

    // The common attributes, written after any of the kind's own.
    void serializeAttributes(io::IAttributes* out) const;
    // Reads them by name, mending what would stop emission; the result is the index of
    // "MaxAngleDegrees" (-1 when missing).
    std::int32_t deserializeAttributes(io::IAttributes* in);
};

// The next random value of the engine's generator, as an unsigned number.
std::uint32_t drawParticleRandom();
// The remainder of the next random value by range, in floats; 0 for an empty range, whose
// remainder is not a number. The value is drawn either way, so later draws stay where they were.
float drawParticleOffset(float range);

using ParticleVector = std::vector<SParticle, core::SAllocator<SParticle>>;

// The common slots of IParticleEmitter over the settings.
template <class Interface> class CParticleEmitter : public Interface {
public:
    void setDirection(const core::vector3d<float>& direction) override
    {
        m_settings.Direction = direction;
    }
    void setMinParticlesPerSecond(std::uint32_t rate) override
    {
        m_settings.MinParticlesPerSecond = rate;
    }
    void setMaxParticlesPerSecond(std::uint32_t rate) override
    {
        m_settings.MaxParticlesPerSecond = rate;
    }
    void setMinStartColor(const video::SColor& color) override { m_settings.MinStartColor = color; }
    void setMaxStartColor(const video::SColor& color) override { m_settings.MaxStartColor = color; }
    const core::vector3d<float>& getDirection() const override { return m_settings.Direction; }
    std::uint32_t getMinParticlesPerSecond() const override
    {
        return m_settings.MinParticlesPerSecond;
    }
    std::uint32_t getMaxParticlesPerSecond() const override
    {
        return m_settings.MaxParticlesPerSecond;
    }
    const video::SColor& getMinStartColor() const override { return m_settings.MinStartColor; }
    const video::SColor& getMaxStartColor() const override { return m_settings.MaxStartColor; }

protected:
    CParticleEmitter(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                     std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                     const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                     std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    {
        m_settings.Direction = direction;
        m_settings.MinParticlesPerSecond = minParticlesPerSecond;
        m_settings.MaxParticlesPerSecond = maxParticlesPerSecond;
        m_settings.MinStartColor = minStartColor;
        m_settings.MaxStartColor = maxStartColor;
        m_settings.MinLifeTime = minLifeTime;
        m_settings.MaxLifeTime = maxLifeTime;
        m_settings.MaxAngleDegrees = maxAngleDegrees;
    }

    // The emission of the kinds that hand out a vector: when particles are due, the vector is
    // refilled, each particle placed by place(position) before its other draws.
    template <class Place>
    std::int32_t emittInto(ParticleVector& particles, std::uint32_t now,
                           std::uint32_t timeSinceLastCall, SParticle*& outArray,
                           const core::vector3d<float>& turnCenter, Place place)
    {
        std::uint32_t count = 0;
        if (!m_settings.takeDue(timeSinceLastCall, count))
            return 0;
        particles.clear();
        particles.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            SParticle particle;
            place(particle.Position);
            m_settings.startParticle(particle, now, turnCenter);
            particles.push_back(particle);
        }
        if (particles.empty())
            return 0;
        outArray = particles.data();
        return static_cast<std::int32_t>(particles.size());
    }

    SParticleEmitterSettings m_settings;
};

// The slots that close every typed emitter interface.
template <class Interface> class CParticleTypedEmitter : public CParticleEmitter<Interface> {
public:
    std::uint32_t getMinLifeTime() const override { return this->m_settings.MinLifeTime; }
    std::uint32_t getMaxLifeTime() const override { return this->m_settings.MaxLifeTime; }
    std::int32_t getMaxAngleDegrees() const override { return this->m_settings.MaxAngleDegrees; }

protected:
    using CParticleEmitter<Interface>::CParticleEmitter;
};

// The options the mesh and animated mesh emitters keep; neither emits.
template <class Interface>
class CParticleMeshOptionsEmitter : public CParticleTypedEmitter<Interface> {
public:
    std::int32_t emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                       SParticle*& outArray) override
    {
        (void)now;
        (void)timeSinceLastCall;
        (void)outArray;
        return 0;
    }
    void setUseNormalDirection(bool useNormalDirection) override
    {
        m_useNormalDirection = useNormalDirection;
    }
    void setNormalDirectionModifier(float normalDirectionModifier) override
    {
        m_normalDirectionModifier = normalDirectionModifier;
    }
    void setEveryMeshVertex(bool everyMeshVertex) override { m_everyMeshVertex = everyMeshVertex; }
    bool isUsingNormalDirection() const override { return m_useNormalDirection; }
    float getNormalDirectionModifier() const override { return m_normalDirectionModifier; }
    bool getEveryMeshVertex() const override { return m_everyMeshVertex; }
    bool getUseNormalDirection() const override { return m_useNormalDirection; }
    std::int32_t getMBNumber() const override { return m_mbNumber; }

protected:
    CParticleMeshOptionsEmitter(bool useNormalDirection, const core::vector3d<float>& direction,
                                float normalDirectionModifier, std::int32_t mbNumber,
                                bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
                                std::uint32_t maxParticlesPerSecond,
                                const video::SColor& minStartColor,
                                const video::SColor& maxStartColor, std::uint32_t minLifeTime,
                                std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
        : CParticleTypedEmitter<Interface>(direction, minParticlesPerSecond, maxParticlesPerSecond,
                                           minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                           maxAngleDegrees),
          m_normalDirectionModifier(normalDirectionModifier), m_mbNumber(mbNumber),
          m_useNormalDirection(useNormalDirection), m_everyMeshVertex(everyMeshVertex)
    {
    }

private:
    float m_normalDirectionModifier;
    std::int32_t m_mbNumber;
    bool m_useNormalDirection;
    bool m_everyMeshVertex;
};

}  // namespace scene
}  // namespace talvek
