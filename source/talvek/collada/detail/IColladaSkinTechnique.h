// One way of deforming a skinned mesh buffer: GPU skinning with the bone palette in a float
// texture, as bone matrices or as dual quaternions in shader parameters, or CPU skinning into a
// process buffer. The four techniques of a skinned mesh share its skin record and its SSkinCache;
// what they have in common (the proxy buffer, the joint pointers, the palette entry, the box)
// lives here. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/IMesh.h"
#include "talvek/collada/SSkin.h"
#include "talvek/core/aabbox3d.h"

namespace talvek {
namespace scene {
class CMeshBuffer;
class ISceneNode;
}  // namespace scene
namespace video {
class IBuffer;
class IVideoDriver;
struct STechnique;
}  // namespace video

namespace collada {
namespace detail {

class IColladaSkinTechnique {
public:
    // Bits of isDirty.
    static constexpr unsigned DIRTY_PALETTE = 1;
    static constexpr unsigned DIRTY_JOINTS = 2;

    // `database` holds the file of `skin`, which keeps the skin's influence buffer.
    IColladaSkinTechnique(const CColladaDatabase& database, const SSkin& skin, SSkinCache& cache)
        : m_database(database), m_skin(skin), m_cache(cache)
    {
    }
    virtual ~IColladaSkinTechnique() = default;
    IColladaSkinTechnique(const IColladaSkinTechnique&) = delete;
    IColladaSkinTechnique& operator=(const IColladaSkinTechnique&) = delete;

    // The joints' box in world space: the joint boxes moved by their joints, or the joints'
    // positions when the skin has none. Joints not found add nothing.
    virtual core::aabbox3d<float> computeBoundingBox();
    virtual bool needOutputBuffer() const = 0;
    // Brings the technique's palette up to date.
    virtual void prepareCache() = 0;
    // Builds the buffer's proxy; the buffer's new prepared state.
    virtual bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
                      bool flag) = 0;
    virtual void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) = 0;
    virtual bool checkAvailability(const video::STechnique& technique) = 0;
    // Joints are looked up below `node`.
    virtual void attach(scene::ISceneNode* node) { m_node = node; }
    // DIRTY_PALETTE when the technique's own palette is stale, DIRTY_JOINTS when the joint
    // pointers are.
    virtual unsigned isDirty() const = 0;
    virtual unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                 video::IVideoDriver* driver, SSkinBuffer& buffer,
                                                 scene::CMeshBuffer* source) = 0;

    // The buffer's proxy, made on first use: the source's streams shared, plus SkinIndices and
    // SkinWeights over the skin's influence buffer.
    boost::intrusive_ptr<scene::CMeshBuffer>
    initProxyBuffer(scene::CMeshBuffer* source, SSkinBuffer& buffer, video::IVideoDriver* driver);

    // The vertices a source buffer addresses, each with an influence record: its streams' count,
    // or the end of the range its primitives use when that lies further.
    static unsigned getVertexCount(const scene::CMeshBuffer& source);

protected:
    // Looks the joints up again when they are stale.
    void preparePtrCache();
    // isDirty of a technique whose palette `paletteStale` marks stale in the cache.
    unsigned dirtyBits(std::uint32_t paletteStale) const
    {
        return (m_cache.Flags & paletteStale ? DIRTY_PALETTE : 0) |
               (m_cache.Flags & SSkinCache::EF_JOINTS_STALE ? DIRTY_JOINTS : 0);
    }
    // P(j) = W(j) x IBM(j) x BSM; the identity for a joint not found.
    core::CMatrix4<float> paletteEntry(unsigned joint) const;
    // Component k is 1 when the skin has more than k influences per vertex.
    void getWeightMask(float mask[4]) const;
    // The hardware techniques read the influences on the GPU: the buffer moves to static usage.
    void useInfluenceBufferOnGPU();

    const CColladaDatabase m_database;
    const SSkin& m_skin;
    SSkinCache& m_cache;
    scene::ISceneNode* m_node = nullptr;
};

}  // namespace detail
}  // namespace collada
}  // namespace talvek
