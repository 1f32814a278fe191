/*
 * Places new particles at random inside an axis-aligned box and leaves rate, lifetime, colour and
 * direction to the shared settings. A call to emitt hands the common emission routine a callback
 * that picks one position; saving and loading add the box to the attributes of those settings.
 * Only the box's size survives a save, not its place.
 */
#include "talvek/scene/CParticleBoxEmitter.h"

#include "talvek/io/IAttributes.h"

namespace talvek {
namespace scene {

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3d<float>& box,
                                         const core::vector3d<float>& direction,
                                         std::uint32_t minParticlesPerSecond,
                                         std::uint32_t maxParticlesPerSecond,
                                         video::SColor minStartColor, video::SColor maxStartColor,
                                         std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                         std::int32_t maxAngleDegrees)
    : CParticleTypedEmitter(direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                            maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees),
      m_box(box)
{
}

void CParticleBoxEmitter::serializeAttributes(io::IAttributes* out,
                                              io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    // A box from (0, 0, 0) to (20, 10, 4) is written as (10, 5, 2) and comes back as one from
    // (-10, -5, -2) to (10, 5, 2).
    out->addVector3d("Box", (m_box.MaxEdge - m_box.MinEdge) * 0.5f);
    m_settings.serializeAttributes(out);
}

std::int32_t CParticleBoxEmitter::emitt(std::uint32_t now, std::uint32_t timeSinceLastCall,
                                        SParticle*& outArray)
{
    const core::vector3d<float> extent = m_box.MaxEdge - m_box.MinEdge;
    // The callback captures by reference, which holds because box and extent outlive the call.
    return emittInto(m_particles, now, timeSinceLastCall, outArray, core::vector3d<float>(),
                     [&](core::vector3d<float>& position) {
                         // Each axis is drawn separately from the low edge upwards, the offset
                         // staying below the extent. An axis without extent gives offset 0, so a
                         // flat box emits on its plane.
                         position.X = m_box.MinEdge.X + drawParticleOffset(extent.X);
                         position.Y = m_box.MinEdge.Y + drawParticleOffset(extent.Y);
                         position.Z = m_box.MinEdge.Z + drawParticleOffset(extent.Z);
                     });
}

std::int32_t CParticleBoxEmitter::deserializeAttributes(std::int32_t startIndex,
                                                        io::IAttributes* in,
                                                        io::SAttributeReadWriteOptions* options)
{
    (void)startIndex;
    (void)options;
    // Zero and negative halves are replaced too, each axis on its own: (5, 0, -2) becomes (5, 1,
    // 1). The box built from them therefore always has its minimum below its maximum.
    core::vector3d<float> half = in->getVector3d("Box");
    for (float* component : {&half.X, &half.Y, &half.Z}) {
        // Not a number counts as no extent: it would put every particle nowhere.
        if (!(*component > 0.f))
            *component = 1.f;
    }
    m_box = core::aabbox3d<float>(-half, half);
    // Passes on the index of the last common attribute, as the settings report it.
    return m_settings.deserializeAttributes(in);
}

}  // namespace scene
}  // namespace talvek
