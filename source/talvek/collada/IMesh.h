// The mesh of the Collada runtime: the engine's mesh with the hooks that deforming meshes need
// (a type, per-frame animation, a preparation step before each buffer is drawn, the world
// transform they draw with), a name (the geometry or controller id; "" until set), a handle on
// the file it comes from, which stays loaded while the mesh lives, and one bit per buffer (0 to
// 63) that says the buffer needs no preparation step at draw time.
//
// Meshes start without references, like the engine's: the first intrusive pointer takes them to
// one. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/stringc.h"
#include "talvek/scene/IMesh.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace collada {

// When onPrepareBufferForRendering is asked: while the node registers its buffers, and right
// before one is drawn.
enum E_PREPARE_BUFFER_STEP { EPBS_REGISTER = 0, EPBS_RENDER = 1 };

enum E_MESH_TYPE {
    EMT_MESH = 0,
    EMT_MORPHING_MESH = 1,
    EMT_SKINNED_MESH = 2,
    EMT_MODULAR_SKINNED_MESH = 3
};

class IMesh : public scene::IMesh {
public:
    // Answers of onPrepareBufferForRendering. At registration, DRAW and DRAW_THEN_RELEASE
    // register the buffer, BOX_ONLY only looks at the box and any other value skips the buffer
    // this frame; before a draw, the RELEASE_AFTER_DRAW bit asks for releaseProcessBuffer after it.
    static constexpr unsigned PREPARE_DRAW = 16;
    static constexpr unsigned PREPARE_DRAW_THEN_RELEASE = 4;
    static constexpr unsigned PREPARE_BOX_ONLY = 5;
    static constexpr unsigned PREPARE_SKIP = 0;
    static constexpr unsigned RELEASE_AFTER_DRAW = 4;
    // Buffers past this one have no bit of their own: they are always prepared.
    static constexpr unsigned PREPARED_BUFFER_LIMIT = 64;

    // Holds another reference on the database's file.
    explicit IMesh(const CColladaDatabase& database) : m_database(database) {}

    virtual E_MESH_TYPE getType() const = 0;
    // Advances the mesh to `timeMs`; nothing by default.
    virtual void onAnimate(unsigned timeMs) { (void)timeMs; }
    // Gets `buffer` ready for `step`; one of the answers above. By default every buffer is
    // drawn as it is.
    virtual unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                 video::IVideoDriver* driver, unsigned buffer)
    {
        (void)step;
        (void)driver;
        (void)buffer;
        return PREPARE_DRAW;
    }
    // Lets go of what the preparation of `buffer` took for its draw; nothing by default.
    virtual void releaseProcessBuffer(video::IVideoDriver* driver, unsigned buffer)
    {
        (void)driver;
        (void)buffer;
    }
    // Work the mesh does once the scene is built; nothing by default.
    virtual void init(video::IVideoDriver* driver, bool flag)
    {
        (void)driver;
        (void)flag;
    }
    // Sets the transform the mesh draws with; by default the driver's world transform.
    virtual void setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& world);

    const char* getName() const { return m_name.c_str(); }
    void setName(const char* name) { m_name = name ? name : ""; }
    const CColladaDatabase& getDatabase() const { return m_database; }

    // Whether `buffer` is drawn without the preparation step; false past the mask.
    bool isBufferPrepared(unsigned buffer) const
    {
        return buffer < PREPARED_BUFFER_LIMIT && (m_preparedBuffers >> buffer & 1u) != 0;
    }
    std::uint64_t getPreparedBuffers() const { return m_preparedBuffers; }

protected:
    // Buffers past the mask are ignored.
    void setBufferPrepared(unsigned buffer, bool prepared)
    {
        if (buffer >= PREPARED_BUFFER_LIMIT)
            return;
        const std::uint64_t bit = std::uint64_t{1} << buffer;
        m_preparedBuffers = prepared ? m_preparedBuffers | bit : m_preparedBuffers & ~bit;
    }

private:
    core::stringc m_name;
    CColladaDatabase m_database;
    std::uint64_t m_preparedBuffers = 0;
};

}  // namespace collada
}  // namespace talvek
