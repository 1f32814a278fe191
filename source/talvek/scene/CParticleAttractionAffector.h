// Moves particles towards (or away from) a point by speed × seconds since the previous call, on
// the axes whose flag is set. Its settings are not saved as attributes.
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleAttractionAffector.h"

namespace talvek {
namespace scene {

class CParticleAttractionAffector final : public IParticleAttractionAffector {
public:
    CParticleAttractionAffector(const core::vector3d<float>& point, float speed, bool attract,
                                bool affectX, bool affectY, bool affectZ);

    void affect(std::uint32_t now, SParticle* particles, std::uint32_t count) override;

    void setPoint(const core::vector3d<float>& point) override { m_point = point; }
    void setAttract(bool attract) override { m_attract = attract; }
    void setAffectX(bool affect) override { m_affectX = affect; }
    void setAffectY(bool affect) override { m_affectY = affect; }
    void setAffectZ(bool affect) override { m_affectZ = affect; }
    const core::vector3d<float>& getPoint() const override { return m_point; }
    bool getAttract() const override { return m_attract; }
    bool getAffectX() const override { return m_affectX; }
    bool getAffectY() const override { return m_affectY; }
    bool getAffectZ() const override { return m_affectZ; }
    void setSpeed(float speed) override { m_speed = speed; }
    float getSpeed() const override { return m_speed; }

private:
    core::vector3d<float> m_point;
    // Distance per second.
    float m_speed;
    bool m_attract;
    bool m_affectX;
    bool m_affectY;
    bool m_affectZ;
    // 0 until the first call.
    std::uint32_t m_lastTime = 0;
};

}  // namespace scene
}  // namespace talvek
