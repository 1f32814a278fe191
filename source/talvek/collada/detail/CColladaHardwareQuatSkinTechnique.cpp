/*
 * Supplies a GPU skinning shader with one dual quaternion per joint: a rotation and a dual part
 * that carries the translation. prepareCache converts the palette matrices while the stale flag is
 * set, and skin uploads the two halves as separate four-float vectors. Both halves are shader
 * parameters of the same type, so their SubID tells them apart, in the availability check as well
 * as in the id table that skin fills.
 */
#include "talvek/collada/detail/CColladaHardwareQuatSkinTechnique.h"

#include "talvek/core/quaternion.h"
#include "talvek/core/vector4d.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"
#include "talvek/video/SShaderParameterDef.h"

namespace talvek {
namespace collada {
namespace detail {

bool CColladaHardwareQuatSkinTechnique::checkAvailabilityStatic(
    const video::STechnique& technique) const
{
    const video::IShader* shader = skinningShader(technique);
    const video::SShaderParameterDef* first =
        shader ? findParameter(*shader, video::ESPT_BONE_QUATERNIONS) : nullptr;
    const video::SShaderParameterDef* second =
        first ? findParameter(*shader, video::ESPT_BONE_QUATERNIONS, first) : nullptr;
    // Two parameters with the same SubID would be the same half twice, so the technique needs two
    // that differ.
    return second && first->SubID != second->SubID;
}

SDualQuaternion
CColladaHardwareQuatSkinTechnique::dualQuaternionOf(const core::CMatrix4<float>& matrix)
{
    // The quaternion reads the transposed layout; its rotation then turns vectors as the
    // matrix does.
    core::CMatrix4<float> transposed(core::EM4CONST_NOTHING);
    matrix.getTransposed(transposed);
    const core::quaternion q(transposed);
    // The translation is taken from elements 12 to 14 of the original matrix, not from the
    // transposed copy, where they sit elsewhere.
    const float tx = matrix[12], ty = matrix[13], tz = matrix[14];
    SDualQuaternion out;
    out.Real[0] = q.X;
    out.Real[1] = q.Y;
    out.Real[2] = q.Z;
    out.Real[3] = q.W;
    // Dual is half the quaternion product of the translation, taken as (tx, ty, tz, 0), and Real,
    // in that order; swapping the factors would flip the signs of the cross terms. Without
    // rotation, Real is (0, 0, 0, 1) and a translation of (2, 4, 6) gives Dual (1, 2, 3, 0).
    out.Dual[0] = 0.5f * (tx * q.W + ty * q.Z - tz * q.Y);
    out.Dual[1] = 0.5f * (ty * q.W + tz * q.X - tx * q.Z);
    out.Dual[2] = 0.5f * (tz * q.W + tx * q.Y - ty * q.X);
    out.Dual[3] = -0.5f * (tx * q.X + ty * q.Y + tz * q.Z);
    return out;
}

void CColladaHardwareQuatSkinTechnique::prepareCache()
{
    if (!(m_cache.Flags & SSkinCache::EF_DUAL_QUATERNIONS_STALE))
        return;
    preparePtrCache();
    m_cache.DualQuaternions.resize(m_skin.JointCount);
    for (std::uint32_t j = 0; j < m_skin.JointCount; ++j)
        m_cache.DualQuaternions[j] = dualQuaternionOf(paletteEntry(j));
    // Cleared only after each joint is converted, and without touching the flag of the matrix
    // palette, which is rebuilt separately.
    m_cache.Flags &= ~static_cast<std::uint32_t>(SSkinCache::EF_DUAL_QUATERNIONS_STALE);
}

unsigned CColladaHardwareQuatSkinTechnique::isDirty() const
{
    return dirtyBits(SSkinCache::EF_DUAL_QUATERNIONS_STALE);
}

void CColladaHardwareQuatSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer* source)
{
    (void)source;
    const video::CMaterialRenderer* renderer = prepareToSkin(buffer);
    if (!renderer)
        return;
    video::CMaterial* material = buffer.Material.get();
    const std::uint32_t hash = material->getHashCode();
    auto found = m_ids.find(hash);
    if (found == m_ids.end()) {
        constexpr std::uint16_t none = video::CMaterialRenderer::NO_PARAMETER;
        // Both halves start without a parameter, so a half that is not found below stays that way
        // and the upload skips it.
        SIds ids{{none, none}, renderer->getParameterID(video::ESPT_WEIGHT_MASK)};
        const std::uint16_t first = renderer->getParameterID(video::ESPT_BONE_QUATERNIONS);
        // The second search starts just past the first hit, since a search from the beginning
        // would find the same parameter again. With no first hit there is nothing to continue
        // from.
        const std::uint16_t second =
            first == none ? none
                          : renderer->getParameterID(video::ESPT_BONE_QUATERNIONS,
                                                     static_cast<std::uint16_t>(first + 1));
        // The slot follows from the SubID, not from the order of declaration: a shader that
        // declares the dual half first still gets each half in its place.
        for (std::uint16_t id : {first, second}) {
            const video::SShaderParameterDef* def = renderer->getParameterDef(id);
            if (def && (def->SubID == REAL || def->SubID == DUAL))
                ids.Parts[def->SubID] = id;
        }
        found = m_ids.emplace(hash, ids).first;
    }
    const SIds& ids = found->second;
    // Both halves of joint j go to element j of their arrays, so the shader can use one joint
    // index for the pair.
    for (std::size_t j = 0; j < m_cache.DualQuaternions.size(); ++j) {
        const SDualQuaternion& dq = m_cache.DualQuaternions[j];
        const unsigned element = static_cast<unsigned>(j);
        if (ids.Parts[REAL] != video::CMaterialRenderer::NO_PARAMETER)
            material->setParameter(
                ids.Parts[REAL], element,
                core::vector4d<float>(dq.Real[0], dq.Real[1], dq.Real[2], dq.Real[3]));
        if (ids.Parts[DUAL] != video::CMaterialRenderer::NO_PARAMETER)
            material->setParameter(
                ids.Parts[DUAL], element,
                core::vector4d<float>(dq.Dual[0], dq.Dual[1], dq.Dual[2], dq.Dual[3]));
    }
    setWeightMask(*material, ids.WeightMask);
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
