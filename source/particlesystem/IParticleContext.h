// The shared state of one particle system and the virtual base of its nine models: the particle
// array, the named parameters and the clock. Models register the storage of their parameters by
// name at construction; setParameter writes straight into a model, so animation tracks bound by
// name drive the models without a lookup per step.
//
// Owned by the system that derives from it. Renderer thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ResFile/SFixedVec.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace collada {
struct SAnimation;
}
namespace scene {
class CMeshBuffer;
}
namespace video {
class CMaterial;
}

namespace ps {

class PSRandom;
template <class P> class PForce;

template <class P> class IParticleContext {
public:
    using Particle = P;
    using ParticleArray = std::vector<P, core::SAllocator<P>>;
    // A range of the particle array, [first, last).
    using Iterator = P*;
    using ParameterMap = std::map<std::uint32_t, void*, std::less<std::uint32_t>,
                                  core::SAllocator<std::pair<const std::uint32_t, void*>>>;

    virtual ~IParticleContext() = default;

    // Render data: the quads of every particle for one frame number (cached per frame).
    virtual scene::CMeshBuffer* getRenderData(int frame) = 0;
    virtual unsigned getRenderBufferSizeNeeded() = 0;
    virtual void setRenderBuffer(void* block, unsigned size) = 0;
    virtual PSRandom* getPRand() = 0;
    virtual bool hasColorAnimationTrack() = 0;
    // Null means identity.
    virtual const core::CMatrix4<float>* getWorldMatrixPtr() = 0;

    virtual void initGenerationModel() = 0;
    virtual void generateParticles() = 0;

    virtual void initPSizeModel() = 0;
    virtual void initPSize(P& p) = 0;
    virtual void applyPSize(P& p) = 0;
    virtual void initPSize(Iterator first, Iterator last) = 0;
    virtual void applyPSize(Iterator first, Iterator last) = 0;

    virtual void initPColorModel() = 0;
    virtual void initPColor(P& p) = 0;
    virtual void applyPColor(P& p) = 0;
    virtual void initPColor(Iterator first, Iterator last) = 0;
    virtual void applyPColor(Iterator first, Iterator last) = 0;

    virtual void initPEmitterModel() = 0;
    // Without a domain (an emitter type the model does not know) the system must not emit.
    virtual bool hasEmissionDomain() = 0;
    virtual void initPPosition(P& p) = 0;
    virtual void initPPosition(Iterator first, Iterator last) = 0;

    virtual void initPMotionModel() = 0;
    virtual void initPMotion(P& p) = 0;
    virtual void applyPMotion(P& p) = 0;
    virtual void initPMotion(Iterator first, Iterator last) = 0;
    virtual void applyPMotion(Iterator first, Iterator last) = 0;

    // The forces model owns the forces added to it; returns the new count.
    virtual int addPForce(PForce<P>* force) = 0;
    // Destroys the force of the same key.
    virtual void removePForce(PForce<P>* force) = 0;
    // Destroys the force at i; any other index is ignored.
    virtual void removePForce(int i) = 0;
    virtual void initPForcesModel() = 0;
    virtual void initPForces(P& p) = 0;
    virtual void applyPForces(P& p) = 0;
    virtual void initPForces(Iterator first, Iterator last) = 0;
    virtual void applyPForces(Iterator first, Iterator last) = 0;

    virtual void initPSpinModel() = 0;
    virtual void initPSpin(P& p) = 0;
    virtual void applyPSpin(P& p) = 0;
    virtual void initPSpin(Iterator first, Iterator last) = 0;
    virtual void applyPSpin(Iterator first, Iterator last) = 0;

    virtual void initPLifeModel() = 0;
    virtual void initPLife(P& p) = 0;
    virtual void applyPLife(P& p) = 0;
    virtual void initPLife(Iterator first, Iterator last) = 0;
    virtual void applyPLife(Iterator first, Iterator last) = 0;

    virtual void initPRenderDataModel() = 0;
    virtual void initPRenderData(P& p) = 0;
    virtual void applyPRenderData(P& p) = 0;
    virtual void initPRenderData(Iterator first, Iterator last) = 0;
    virtual void applyPRenderData(Iterator first, Iterator last) = 0;

    // h = 0; for each byte c (as a signed char): h ^= c + 0x9E3779B9 + (h << 6) + (h >> 2).
    static std::uint32_t hashString(const char* name)
    {
        std::uint32_t h = 0;
        for (const char* c = name; *c; ++c)
            h ^= static_cast<std::uint32_t>(
                     static_cast<std::int32_t>(static_cast<signed char>(*c))) +
                 0x9E3779B9u + (h << 6) + (h >> 2);
        return h;
    }

    // A name that no model registered is ignored. The value type must be the storage's (tracks
    // are held as const collada::SAnimation*).
    void setParameter(const char* name, int value) { store(name, value); }
    void setParameter(const char* name, float value) { store(name, value); }
    void setParameter(const char* name, const core::vector3d<float>& value) { store(name, value); }
    void setParameter(const char* name, const res::SFixedVec& value)
    {
        store(name, core::vector3d<float>(value.X, value.Y, value.Z));
    }
    void setParameter(const char* name, const collada::SAnimation* value) { store(name, value); }
    void setParameter(const char* name, bool value) { store(name, value); }
    void setParameter(const char* name, const core::CMatrix4<float>& value) { store(name, value); }
    // The render data's mesh and material stay the caller's.
    void setParameter(const char* name, scene::CMeshBuffer* value) { store(name, value); }
    void setParameter(const char* name, video::CMaterial* value) { store(name, value); }
    // The registered storage; null (and remembered as such) for an unregistered name.
    void* getParameter(const char* name) { return m_parameters[hashString(name)]; }

    ParticleArray& getParticles() { return m_particles; }
    const ParticleArray& getParticles() const { return m_particles; }
    // Seconds.
    float getTime() const { return m_time; }
    float getPreviousTime() const { return m_previousTime; }
    float getLastStep() const { return m_lastStep; }

protected:
    // Models register their storage from their constructors.
    void registerParameter(const char* name, void* storage)
    {
        m_parameters[hashString(name)] = storage;
    }

    ParticleArray m_particles;
    float m_time = 0.f;
    float m_previousTime = 0.f;
    float m_lastStep = 0.f;

private:
    template <class T> void store(const char* name, const T& value)
    {
        if (void* storage = getParameter(name))
            *static_cast<T*>(storage) = value;
    }

    ParameterMap m_parameters;
};

}  // namespace ps
}  // namespace talvek
