// Plays an animated mesh: the engine time becomes a fractional frame within the frame loop, at a
// speed in frames per millisecond (25 frames per second at start), looping or standing at the end
// of the loop and then telling the end callback on every step. A speed of 0, NaN or infinity
// counts as 0 (the loop's first frame stands). Each render draws the current frame's buffers with
// the animated mesh's materials, solid ones in the solid pass and blending ones in the
// transparent pass. Without a mesh or frames it has the empty box at the origin, the loop 0..0
// and draws nothing; a frame the mesh has no mesh for draws nothing. It may own a stencil shadow
// volume node made from its mesh, which updates once per registration.
//
// Created with one reference for the creator; holds one on its mesh, its end callback and its
// shadow. Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/scene/IAnimatedMeshSceneNode.h"

namespace talvek {
namespace scene {

class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode {
public:
    CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, int id,
                           const core::vector3d<float>& position, const core::quaternion& rotation,
                           const core::vector3d<float>& scale);
    ~CAnimatedMeshSceneNode() override;

    // The base attributes, then "Mesh" (the mesh cache's name of the mesh, or ""), "Looping" and
    // "FramesPerSecond" (the speed as stored, in frames per millisecond).
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // The speed is stored as read. A "Mesh" name other than the current mesh's loads that mesh
    // through the scene manager; a name that loads nothing keeps the mesh.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    bool onRegisterSceneNode() override;
    void onAnimate(unsigned timeMs) override;
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override;
    // Unlinks the shadow from the link and from the children.
    bool removeChild(ISceneNode* child) override;
    // The mesh's; null without a mesh or past its buffer count.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_ANIMATED_MESH; }
    // Over the same mesh, without parent; the end callback and the shadow are shared.
    ISceneNode* clone() override;

    void setCurrentFrame(float frame) override;
    bool setFrameLoop(int begin, int end) override;
    void setAnimationSpeed(float framesPerSecond) override { m_speed = framesPerSecond * 0.001f; }
    IShadowVolumeSceneNode* addShadowVolumeSceneNode(const boost::intrusive_ptr<const IMesh>& mesh,
                                                     int id, bool zfailMethod,
                                                     float infinity) override;
    float getFrameNr() const override { return m_currentFrame; }
    int getStartFrame() const override { return m_startFrame; }
    int getEndFrame() const override { return m_endFrame; }
    void setLoopMode(bool looping) override { m_looping = looping; }
    void setAnimationEndCallback(IAnimationEndCallBack* callback) override;
    void setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
    boost::intrusive_ptr<IAnimatedMesh> getMesh() const override { return m_mesh; }
    void setRenderFromIdentity(bool on) override { m_renderFromIdentity = on; }

    // The frame the animation shows at timeMs; tells the end callback when it stands at the end.
    float frameAt(std::uint32_t timeMs);
    // Frames per millisecond, as stored.
    float getAnimationSpeed() const { return m_speed; }
    bool getLoopMode() const { return m_looping; }
    IShadowVolumeSceneNode* getShadow() const { return m_shadow.get(); }

private:
    // The speed the timing uses: 0 for NaN and infinities.
    float effectiveSpeed() const;
    // Frames the mesh plays: 0 without a mesh.
    unsigned frameCount() const;
    const char* getMeshName() const;

    boost::intrusive_ptr<IAnimatedMesh> m_mesh;
    std::uint32_t m_beginFrameTime;
    int m_startFrame = 0;
    int m_endFrame = 0;
    float m_speed = 0.025f;
    float m_currentFrame = 0;
    bool m_looping = true;
    bool m_renderFromIdentity = false;
    int m_passCount = 0;
    boost::intrusive_ptr<IAnimationEndCallBack> m_endCallback;
    boost::intrusive_ptr<IShadowVolumeSceneNode> m_shadow;
};

}  // namespace scene
}  // namespace talvek
