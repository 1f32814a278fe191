// The skin record of a ".bdae" controller as the runtime reads it in place, and the run-time state
// a skinned mesh keeps beside it: one SSkinBuffer per mesh buffer and one SSkinCache shared by the
// mesh's four skin techniques.
//
// Influence records, one per source vertex in vertex order, are (MaxInfluences + 1) x 4 bytes:
// four joint-index bytes (those past MaxInfluences are ignored), then MaxInfluences float weights,
// the non-zero ones first. The word at 140 is zero in the file; the influence buffer made from the
// records lives in the file's side table (CResFile::getInfluenceBuffer) instead, since an address
// does not fit there on 64-bit builds. Renderer thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "ResFile/Ref.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/SAllocator.h"

namespace talvek {
namespace scene {
class CMeshBuffer;
}
namespace video {
class CMaterial;
class CMaterialVertexAttributeMap;
class ITexture;
}  // namespace video

namespace collada {
namespace detail {
class IColladaSkinTechnique;
}

// An affine matrix laid out like CMatrix4 (column-major, translation in 12-14), without its flag.
struct SMatrix {
    float M[16];
};

// A joint's box in the joint's own space.
struct SJointBox {
    float Min[3];
    float Max[3];
};

struct SSkin {
    std::uint32_t InverseBindMatrixCount;
    res::Ref<SMatrix> InverseBindMatrices;
    std::uint32_t Unread8[2];
    SMatrix BindShapeMatrix;
    std::uint32_t Unread80[8];
    // "#" + the id of the source geometry or controller.
    res::String Source;
    std::uint32_t JointCount;
    // The scope id of each joint's scene node.
    res::Ref<res::String> Joints;
    std::uint32_t Unread124;
    res::Ref<std::uint8_t> Influences;
    // 0 when the file has no joint boxes.
    std::uint32_t JointBoxCount;
    res::Ref<SJointBox> JointBoxes;
    std::uint32_t InfluenceBufferSlot;
    std::uint8_t MaxInfluences;
    std::uint8_t Unread145[3];

    static constexpr unsigned JOINT_INDEX_BYTES = 4;
    static constexpr unsigned MAX_INFLUENCES = 4;
    // Joint indices are bytes.
    static constexpr unsigned MAX_JOINTS = 256;

    std::uint32_t getInfluenceStride() const
    {
        return (std::uint32_t{MaxInfluences} + 1) * JOINT_INDEX_BYTES;
    }
};

static_assert(sizeof(SMatrix) == 64 && sizeof(SJointBox) == 24 && sizeof(SSkin) == 148 &&
                  offsetof(SSkin, BindShapeMatrix) == 16 && offsetof(SSkin, Source) == 112 &&
                  offsetof(SSkin, Influences) == 128 && offsetof(SSkin, MaxInfluences) == 144,
              "the skin record keeps the file's layout");

// What a skinned mesh keeps for one of its mesh buffers.
struct SSkinBuffer {
    static constexpr std::uint8_t NONE = 255;

    // What the mesh hands out as buffer j; built by the technique.
    boost::intrusive_ptr<scene::CMeshBuffer> Proxy;
    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    // One of the mesh's four techniques; null until one is chosen.
    detail::IColladaSkinTechnique* Technique = nullptr;
    // The material technique the technique was chosen for, and the one it last ran init for.
    std::uint8_t ChoiceIndex = NONE;
    std::uint8_t InitIndex = NONE;
    // The position of the SkinIndices stream in the proxy's streams.
    std::uint8_t SkinIndicesSlot = NONE;
};

// A unit dual quaternion: rotation (x, y, z, w), then the dual part.
struct SDualQuaternion {
    float Real[4] = {0, 0, 0, 1};
    float Dual[4] = {0, 0, 0, 0};
};

// The palettes a skinned mesh's techniques share, rebuilt lazily: animation marks every palette
// stale, each technique rebuilds and clears only its own bit.
struct SSkinCache {
    enum E_FLAG : std::uint32_t {
        // Matrix and software techniques.
        EF_BONE_MATRICES_STALE = 1u << 0,
        EF_DUAL_QUATERNIONS_STALE = 1u << 1,
        EF_BONE_TEXTURE_STALE = 1u << 2,
        EF_PALETTES_STALE = 0xFFFFu,
        EF_JOINTS_STALE = 1u << 16,
        EF_ALL_STALE = 0xFFFFFFFFu
    };
    template <typename T> using Vector = std::vector<T, core::SAllocator<T>>;

    std::uint32_t Flags = EF_ALL_STALE;
    // P(j) = W(j) x IBM(j) x BSM per joint.
    Vector<core::CMatrix4<float>> BoneMatrices;
    // The absolute transformation of each joint's node; null for a joint not found.
    Vector<const core::CMatrix4<float>*> JointWorldMatrices;
    Vector<SDualQuaternion> DualQuaternions;
    boost::intrusive_ptr<video::ITexture> BoneTexture;
};

}  // namespace collada
}  // namespace talvek
