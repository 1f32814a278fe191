// Told when a non-looping animation of an animated mesh node stands at the end of its loop: on
// every animation step from then on. Reference counted; the node holds one reference.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace scene {

class IAnimatedMeshSceneNode;

class IAnimationEndCallBack : public virtual IReferenceCounted {
public:
    virtual void onAnimationEnd(IAnimatedMeshSceneNode* node) = 0;
};

}  // namespace scene
}  // namespace talvek
