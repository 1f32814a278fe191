// A sky drawn around the camera: the first buffer of a mesh, placed at the active camera's
// position and drawn with a far plane of 100000 so that nothing of the sky is clipped; the
// camera's own far plane is set back after it. It draws in the solid pass on rendering layer
// 100, ahead of the layers below. Holds one reference on the mesh. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IMesh.h"
#include "talvek/scene/ISceneNode.h"

class CustomSkyBoxSceneNode : public talvek::scene::ISceneNode {
public:
    static constexpr int kRenderingLayer = 100;
    static constexpr float kSkyFar = 100000;

    explicit CustomSkyBoxSceneNode(const boost::intrusive_ptr<talvek::scene::IMesh>& mesh);
    ~CustomSkyBoxSceneNode() override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // The constant box (-1, -1, -1)-(1, 1, 1).
    const talvek::core::aabbox3d<float>& getBoundingBox() const override;

    const boost::intrusive_ptr<talvek::scene::IMesh>& getMesh() const { return m_mesh; }

private:
    boost::intrusive_ptr<talvek::scene::IMesh> m_mesh;
};
