// A shadow volume node that builds no volumes yet: it keeps what it was made with, counts the
// volume updates asked of it and draws nothing.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IMesh.h"
#include "talvek/scene/IShadowVolumeSceneNode.h"

namespace talvek {
namespace video {
class IVideoDriver;
}
namespace scene {

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode {
public:
    CShadowVolumeSceneNode(video::IVideoDriver* driver,
                           const boost::intrusive_ptr<const IMesh>& mesh, int id,
                           E_SHADOW_VOLUME_TYPE type, float infinity);

    void updateShadowVolumes() override { ++m_updateCount; }
    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SHADOW_VOLUME; }

    video::IVideoDriver* getDriver() const { return m_driver; }
    const boost::intrusive_ptr<const IMesh>& getShadowMesh() const { return m_mesh; }
    E_SHADOW_VOLUME_TYPE getShadowType() const { return m_type; }
    float getInfinity() const { return m_infinity; }
    unsigned getUpdateCount() const { return m_updateCount; }

private:
    video::IVideoDriver* m_driver;
    boost::intrusive_ptr<const IMesh> m_mesh;
    E_SHADOW_VOLUME_TYPE m_type;
    float m_infinity;
    unsigned m_updateCount = 0;
    core::aabbox3d<float> m_box{0, 0, 0, 0, 0, 0};
};

}  // namespace scene
}  // namespace talvek
