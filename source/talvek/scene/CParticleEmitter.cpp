/*
 * Holds what the particle emitters share: random draws, the decision how many particles are due,
 * the starting values of a particle, and the saving and loading of the settings. takeDue gathers
 * elapsed time over calls until at least one particle is due, and startParticle then fills in a
 * particle's times, movement and colour but not its position. The random ranges are remainders of
 * differences, so each maximum must not lie below its minimum; the attribute reader enforces this
 * for rates and lifetimes.
 */
#include "talvek/scene/CParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "talvek/io/IAttributes.h"
#include "talvek/os/Randomizer.h"

namespace talvek {
namespace scene {

namespace {

// The most a particle node takes from one call.
constexpr std::uint64_t kMaxParticlesPerCall = 16250;
// The highest rate the attribute reader keeps.
constexpr std::uint32_t kMaxAttributeRate = 200;

}  // namespace

// Unsigned, so that the remainders taken from it are never negative.
std::uint32_t drawParticleRandom()
{
    return static_cast<std::uint32_t>(os::Randomizer::rand());
}

// The remainder of a whole random number: a draw of 27 with range 10 gives 7. Range 0 is handled
// apart because fmod by zero yields not a number.
float drawParticleOffset(float range)
{
    const float value = static_cast<float>(drawParticleRandom());
    return range == 0.f ? 0.f : std::fmod(value, range);
}

// Writes count only when it returns true. The rate is drawn anew on every call from the minimum up
// to, but not including, the maximum; equal bounds skip the draw, since a remainder by 0 is
// undefined.
bool SParticleEmitterSettings::takeDue(std::uint32_t timeSinceLastCall, std::uint32_t& count)
{
    Time += timeSinceLastCall;
    float rate = static_cast<float>(MinParticlesPerSecond);
    if (MaxParticlesPerSecond != MinParticlesPerSecond)
        rate += static_cast<float>(drawParticleRandom() %
                                   (MaxParticlesPerSecond - MinParticlesPerSecond));
    // A rate of 0 gives an infinite interval: nothing is ever due.
    const float interval = 1000.f / rate;
    const float time = static_cast<float>(Time);
    if (!(time > interval))
        return false;
    // The whole gathered time is spent, with the fraction rounded rather than carried over: at 50
    // per second the interval is 20 ms, so 50 ms give 2.5 + 0.5 = 3 particles.
    Time = 0;
    // After a long pause or at a huge rate the quotient leaves 32 bits: the limit is taken
    // before the conversion.
    const float due = time / interval + 0.5f;
    // Doubled in 64 bits, so that a large maximum rate cannot overflow. A maximum of 200 allows
    // 400 particles in one call.
    const std::uint64_t limit =
        std::min<std::uint64_t>(2 * std::uint64_t{MaxParticlesPerSecond}, kMaxParticlesPerCall);
    count = due < static_cast<float>(limit) ? static_cast<std::uint32_t>(due)
                                            : static_cast<std::uint32_t>(limit);
    return true;
}

void SParticleEmitterSettings::startParticle(SParticle& particle, std::uint32_t now,
                                             const core::vector3d<float>& turnCenter) const
{
    particle.StartTime = now;
    particle.Movement = Direction;
    // Also keeps the remainder below from dividing by a span of 0.
    if (MaxAngleDegrees != 0) {
        // In 64 bits, so that twice the largest angle of either sign still fits.
        const std::int64_t span = 2 * std::int64_t{MaxAngleDegrees};
        // With a maximum of 10 the span is 20, and a draw of 37 gives 17 - 10 = 7 degrees. Each
        // call draws again, so the three planes turn independently.
        const auto angle = [&] {
            return static_cast<double>(std::int64_t{os::Randomizer::rand()} % span -
                                       MaxAngleDegrees);
        };
        particle.Movement.rotateXYBy(angle(), turnCenter);
        particle.Movement.rotateYZBy(angle(), turnCenter);
        particle.Movement.rotateXZBy(angle(), turnCenter);
    }
    // Equal lifetimes would make the remainder's divisor 0. Otherwise the maximum itself is never
    // reached: 2000 and 4000 give 2000 to 3999.
    if (MinLifeTime == MaxLifeTime)
        particle.EndTime = now + MaxLifeTime;
    else
        particle.EndTime = now + MinLifeTime + drawParticleRandom() % (MaxLifeTime - MinLifeTime);
    particle.Color = MinStartColor.getInterpolated(
        MaxStartColor, static_cast<float>(drawParticleRandom() % 100) / 100.f);
    // Copied after the turning and the colour draw, so the start values match what the particle
    // really begins with.
    particle.StartColor = particle.Color;
    particle.StartMovement = particle.Movement;
}

// Values are written as they are, while the reader limits the rates: a maximum rate of 500 is
// saved as 500 and loaded as 200.
void SParticleEmitterSettings::serializeAttributes(io::IAttributes* out) const
{
    out->addVector3d("Direction", Direction);
    out->addInt("MinParticlesPerSecond", static_cast<int>(MinParticlesPerSecond));
    out->addInt("MaxParticlesPerSecond", static_cast<int>(MaxParticlesPerSecond));
    out->addColor("MinStartColor", MinStartColor);
    out->addColor("MaxStartColor", MaxStartColor);
    out->addInt("MinLifeTime", static_cast<int>(MinLifeTime));
    out->addInt("MaxLifeTime", static_cast<int>(MaxLifeTime));
    out->addInt("MaxAngleDegrees", MaxAngleDegrees);
}

std::int32_t SParticleEmitterSettings::deserializeAttributes(io::IAttributes* in)
{
    Direction = in->getVector3d("Direction");
    // Without length every particle would stay in place; not a number, it would go nowhere.
    if (!(Direction.getLength() > 0.f))
        Direction = core::vector3d<float>(0.f, 0.01f, 0.f);

    MinParticlesPerSecond = static_cast<std::uint32_t>(in->getInt("MinParticlesPerSecond"));
    MaxParticlesPerSecond = static_cast<std::uint32_t>(in->getInt("MaxParticlesPerSecond"));
    // The order matters: the maximum is limited before the minimum is held to it, giving 1 <=
    // minimum <= maximum <= 200. Read as 300 and 500, both end at 200; a negative number becomes
    // huge when made unsigned and is cut the same way.
    MinParticlesPerSecond = std::max(MinParticlesPerSecond, 1u);
    MaxParticlesPerSecond = std::clamp(MaxParticlesPerSecond, 1u, kMaxAttributeRate);
    MinParticlesPerSecond = std::min(MinParticlesPerSecond, MaxParticlesPerSecond);

    MinStartColor = in->getColor("MinStartColor");
    MaxStartColor = in->getColor("MaxStartColor");
    MinLifeTime = static_cast<std::uint32_t>(in->getInt("MinLifeTime"));
    MaxLifeTime = static_cast<std::uint32_t>(in->getInt("MaxLifeTime"));
    // Keeps the unsigned difference in startParticle from wrapping round.
    MaxLifeTime = std::max(MaxLifeTime, MinLifeTime);
    MaxAngleDegrees = in->getInt("MaxAngleDegrees");
    // The index of the attribute that serializeAttributes writes last.
    return in->findAttribute("MaxAngleDegrees");
}

}  // namespace scene
}  // namespace talvek
