// The node that receives the merged geometry of a compile pass. Until batching lands it draws
// nothing and keeps what setup was given.
#pragma once

#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CBatchSceneNode : public ISceneNode {
public:
    explicit CBatchSceneNode(int id)
        : ISceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                     core::vector3d<float>(1, 1, 1))
    {
    }

    void render(void* renderData) override { (void)renderData; }
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_BATCH; }

    // Prepares the merged geometry for drawing.
    void setup(bool flag, video::IVideoDriver* driver)
    {
        m_setupFlag = flag;
        m_setupDriver = driver;
        ++m_setupCount;
    }
    int getSetupCount() const { return m_setupCount; }
    bool getSetupFlag() const { return m_setupFlag; }
    video::IVideoDriver* getSetupDriver() const { return m_setupDriver; }

private:
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
    int m_setupCount = 0;
    bool m_setupFlag = false;
    video::IVideoDriver* m_setupDriver = nullptr;
};

}  // namespace scene
}  // namespace talvek
