// A scene node that plays the frames of an animated mesh over time.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IAnimatedMesh.h"
#include "talvek/scene/IAnimationEndCallBack.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/IShadowVolumeSceneNode.h"

namespace talvek {
namespace scene {

class IAnimatedMeshSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Clamped to the loop; the loop's time restarts so that this frame shows now.
    virtual void setCurrentFrame(float frame) = 0;
    // Both ends included, clamped to the mesh's frames; the ends may come in either order.
    virtual bool setFrameLoop(int begin, int end) = 0;
    virtual void setAnimationSpeed(float framesPerSecond) = 0;
    // Null without stencil support or when the node has a shadow already. A null mesh stands
    // for the node's own.
    virtual IShadowVolumeSceneNode*
    addShadowVolumeSceneNode(const boost::intrusive_ptr<const IMesh>& shadowMesh, int id,
                             bool zfailMethod, float infinity) = 0;
    virtual float getFrameNr() const = 0;
    virtual int getStartFrame() const = 0;
    virtual int getEndFrame() const = 0;
    virtual void setLoopMode(bool looping) = 0;
    // Null takes the callback away.
    virtual void setAnimationEndCallback(IAnimationEndCallBack* callback) = 0;
    // Null is ignored; a mesh plays all its frames.
    virtual void setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> getMesh() const = 0;
    // Draws the buffers with the identity as the world transformation.
    virtual void setRenderFromIdentity(bool on) = 0;
};

}  // namespace scene
}  // namespace talvek
