// Colour and texture animation: with a diffuse-colour or a texture-transform track set, every
// particle plays them from its own clock. The key time is the particle's animation offset plus
// its age, or, with "AnimKeyMappingType" 1, the offset plus the age stretched so that the
// animation's length ("AnimLength", scaled by "AnimScaleMultiplier") spans the particle's life.
// The texture track gives the particle's texture transform (rotation in radians about the
// texture origin), the colour track its colour. Without a track the model does nothing.
#pragma once

#include <cmath>
#include <cstring>

#include "particlesystem/IParticleContext.h"
#include "particlesystem/PModelValues.h"
#include "particlesystem/PSRandom.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/IAnimationTrackEx.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/animation_track/CTextureTransformEx.h"
#include "talvek/io/attributeConversions.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace ps {

template <class P> class PColorModel : public virtual IParticleContext<P> {
public:
    using Iterator = typename IParticleContext<P>::Iterator;

    PColorModel()
    {
        this->registerParameter("TextureTransformTrack", &m_textureTrack);
        this->registerParameter("DiffuseColorTrack", &m_diffuseTrack);
        this->registerParameter("AnimKeyMappingType", &m_keyMappingType);
        this->registerParameter("AnimOffset", &m_offset);
        this->registerParameter("AnimOffsetVariation", &m_offsetVariation);
        this->registerParameter("AnimLength", &m_length);
        this->registerParameter("AnimLengthVariation", &m_lengthVariation);
        this->registerParameter("AnimScaleMultiplier", &m_scaleMultiplier);
        this->registerParameter("AnimScaleMultiplierVariation", &m_scaleMultiplierVariation);
    }

    bool hasColorAnimationTrack() override { return m_diffuseTrack != nullptr; }

    void initPColorModel() override {}
    // The per-particle forms do nothing: the model works on ranges.
    void initPColor(P&) override {}
    void applyPColor(P&) override {}

    void initPColor(Iterator first, Iterator last) override
    {
        if (!m_textureTrack && !m_diffuseTrack)
            return;
        PSRandom& random = *this->getPRand();
        for (; first != last; ++first) {
            first->AnimOffset = variedIfSpread(m_offset, m_offsetVariation, random);
            first->AnimLength = variedIfSpread(m_length, m_lengthVariation, random);
        }
    }

    void applyPColor(Iterator first, Iterator last) override
    {
        if (!m_textureTrack && !m_diffuseTrack)
            return;
        // Tracks are chosen once per animation; the parameter may be set at any time.
        if (m_diffuseTrack != m_chosenFor) {
            m_chosenFor = m_diffuseTrack;
            m_colorTrack = collada::CColladaDatabase::getAnimationTrackEx(m_diffuseTrack);
            // The colour is written in place: only a track of four bytes fits it.
            if (m_colorTrack && m_colorTrack->getValueSize() != int(sizeof(video::SColor)))
                m_colorTrack = nullptr;
        }
        for (; first != last; ++first) {
            const int time = keyTime(*first);
            if (m_textureTrack)
                applyTextureTransform(*first, time);
            if (m_colorTrack)
                applyColor(*first, time);
        }
    }

    // Milliseconds, saturated (NaN as 0) where a life of 0 or huge values leave the int range.
    int keyTime(const P& p) const
    {
        const float seconds = m_keyMappingType == 1
                                  ? p.AnimOffset + p.Age * p.AnimLength / p.Life * m_scaleMultiplier
                                  : p.AnimOffset + p.Age;
        return io::detail::truncateToInt(seconds * 1000.f);
    }

private:
    void applyTextureTransform(P& p, int time) const
    {
        // Offset u, offset v, rotation, scale u, scale v: the identity where the track keeps no
        // defaults.
        float value[5] = {0.f, 0.f, 0.f, 1.f, 1.f};
        int hint = 0;
        collada::animation_track::CTextureTransformEx::s_Instance.getValue(*m_textureTrack, time,
                                                                           value, hint, false);
        const float c = std::cos(value[2]);
        const float s = std::sin(value[2]);
        p.TextureTransform[0] = value[3] * c;
        p.TextureTransform[1] = -value[3] * s;
        p.TextureTransform[2] = value[0];
        p.TextureTransform[3] = value[4] * s;
        p.TextureTransform[4] = value[4] * c;
        p.TextureTransform[5] = value[1];
    }

    void applyColor(P& p, int time) const
    {
        unsigned char value[sizeof(video::SColor)];
        std::memcpy(value, &p.Color, sizeof value);
        m_colorTrack->getValue(*m_diffuseTrack, time, value, true);
        std::memcpy(&p.Color, value, sizeof value);
    }

    const collada::SAnimation* m_textureTrack = nullptr;
    const collada::SAnimation* m_diffuseTrack = nullptr;
    std::int32_t m_keyMappingType = 0;
    float m_offset = 0.f;
    float m_offsetVariation = 0.f;
    float m_length = 0.f;
    float m_lengthVariation = 0.f;
    float m_scaleMultiplier = 0.f;
    // Stored for the tracks that drive it; the model does not read it.
    float m_scaleMultiplierVariation = 0.f;

    const collada::SAnimation* m_chosenFor = nullptr;
    const collada::IAnimationTrackEx* m_colorTrack = nullptr;
};

}  // namespace ps
}  // namespace talvek
