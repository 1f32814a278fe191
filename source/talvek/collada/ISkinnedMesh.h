// A Collada mesh whose vertices joints deform: the skinned mesh, and the modular one that
// assembles skinned meshes. Skinning starts enabled; while it is off the bind pose is drawn with
// the node's transform. Renderer thread only.
#pragma once

#include "talvek/collada/IMesh.h"

namespace talvek {
namespace collada {

class ISkinnedMesh : public IMesh {
public:
    using IMesh::IMesh;

    // Initialises buffer's technique again when its material asks for another one; the new
    // prepared state of the buffer, or 0 when nothing had to be initialised.
    virtual unsigned updateTechnique(unsigned buffer) = 0;
    // Skins buffer: its vertices, or its shader parameters.
    virtual void skin(unsigned buffer) = 0;
    // Whether skinned vertices are written to a CPU-side output buffer.
    virtual bool needOutputBuffer() const = 0;
    virtual void setIsSkinningEnabled(bool on) = 0;
    // The world transform the mesh draws with under a node of transform `node`.
    virtual core::CMatrix4<float> getTransform(const core::CMatrix4<float>& node) const = 0;

    bool isSkinningEnabled() const { return m_skinningEnabled; }

    // Gives back the scratch process buffer of buffer's positions and normals (skinning on for the
    // call) and clears every prepared bit.
    void releaseProcessBuffer(video::IVideoDriver* driver, unsigned buffer) override;

protected:
    bool m_skinningEnabled = true;
};

}  // namespace collada
}  // namespace talvek
