// Flips the texture of its node's first material through a list of textures, one frame per
// `timePerFrame` ms, once (then it keeps the last) or looping. The texture goes into the first
// texture parameter of material 0; a node without one is left alone. One reference held on each
// texture; the node is not held. Renderer thread only.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/video/ITexture.h"

namespace talvek {
namespace scene {

class CSceneNodeAnimatorTexture : public ISceneNodeAnimator {
public:
    using Textures = std::vector<boost::intrusive_ptr<video::ITexture>,
                                 core::SAllocator<boost::intrusive_ptr<video::ITexture>>>;

    // A time per frame of 0 or less shows the last texture from the start.
    CSceneNodeAnimatorTexture(const Textures& textures, int timePerFrame, bool loop, unsigned now);
    ~CSceneNodeAnimatorTexture() override;

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    // The frames are counted from the start time alone.
    void updateTime(unsigned timeMs) override { (void)timeMs; }
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_TEXTURE; }
    // "TimePerFrame", "Loop", then "Texture" followed by the character of code 1, 2, ... for each
    // texture; the extended options add one empty entry for an editor to fill.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // Replaces the list with the numbered textures found (empty ones left out); the start and end
    // times stay.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    void clearTextures();
    const Textures& getTextures() const { return m_textures; }
    int getTimePerFrame() const { return m_timePerFrame; }
    bool getLoop() const { return m_loop; }
    unsigned getStartTime() const { return m_startTime; }
    unsigned getEndTime() const { return m_endTime; }
    // The index of the texture shown at that time (0 without textures).
    unsigned getFrameIndex(unsigned timeMs) const;

private:
    Textures m_textures;
    int m_timePerFrame;
    unsigned m_startTime;
    unsigned m_endTime;
    bool m_loop;
};

}  // namespace scene
}  // namespace talvek
