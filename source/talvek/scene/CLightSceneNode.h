// A dynamic light placed in the scene tree. The light's parameters live in a shared CLight the
// node holds; the light follows the node's world matrix directly (its transformation source is
// attached to it, so the light refuses matrices of its own), the node registers in the light
// pass and hands the light to the render driver when that pass draws it. The box and the culling
// mode follow the light's type and radius at each recalculation.
//
// Created with one reference for the creator. When the node goes while someone else still holds
// the light, the light keeps a copy of the node's last world matrix. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CLight.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

class CLightSceneNode : public ISceneNode {
public:
    // Id -1 at the origin, with a light of the default values; the flag changes nothing.
    explicit CLightSceneNode(bool flag);
    // A light of that radius and diffuse colour, specular 0.3 + 0.7 x colour.
    CLightSceneNode(int id, const core::vector3d<float>& position, const video::SColorf& color,
                    float radius);
    ~CLightSceneNode() override;

    // The base attributes, then the light's in the group "Light".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // The box follows at the next getBoundingBox when the type changed.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // Recalculates first when the light's type changed since the last time.
    const core::aabbox3d<float>& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_LIGHT; }
    // Without parent, with a light of its own carrying the same values.
    ISceneNode* clone() override;

    // Box and culling from the light: a point or spot light of the default (largest) radius is
    // never culled and keeps its box; another radius r gives the box of half r squared and box
    // culling. A directional light has the empty box at the origin and no culling; ambient and
    // unknown types change neither.
    void doLightRecalc();

    // Null only when the light could not be allocated.
    const boost::intrusive_ptr<video::CLight>& getLightData() const { return m_light; }

private:
    // The copy behind clone.
    explicit CLightSceneNode(CLightSceneNode& other);

    // Points the light's transformation at this node's world matrix.
    void attachLight();

    video::STransformationSource* m_transformationSource = nullptr;
    boost::intrusive_ptr<video::CLight> m_light;
    video::E_LIGHT_TYPE m_lightType = video::ELT_POINT;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

}  // namespace scene
}  // namespace talvek
