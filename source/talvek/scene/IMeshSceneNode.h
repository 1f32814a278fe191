// A scene node that shows a static mesh.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IMesh.h"
#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace scene {

class IMeshSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Null shows nothing; setting the mesh already held is safe.
    virtual void setMesh(const boost::intrusive_ptr<IMesh>& mesh) = 0;
    virtual boost::intrusive_ptr<IMesh> getMesh() const = 0;
};

}  // namespace scene
}  // namespace talvek
