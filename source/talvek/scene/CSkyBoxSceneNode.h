// A textured cube that follows the camera, so that its six pictures seem infinitely far away. It
// registers in the sky-box pass (drawn after the solid objects at the far end of the depth range)
// and is never culled. Through a perspective camera it draws each textured face as a fan of four
// vertices of one static 24-vertex buffer, centred on the camera and turned and scaled by the
// node; through an orthogonal camera it draws only the face the camera looks at, stretched over
// the render target as a 2D image (between the driver's 2D scene calls). Faces without a texture
// are skipped.
//
// Faces (materials) 0 to 5: z = -10, x = +10, z = +10, x = -10, y = +10, y = -10, each of the
// built-in type "Unlit Textured No Depth". The constructor's textures come in the order y = +10,
// y = -10, x = +10, x = -10, z = -10, z = +10. When the type cannot be built the faces have no
// material and nothing is drawn.
//
// Created with one reference for the creator; holds its six materials, which clones share.
// Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/ISceneNode.h"

namespace talvek {
namespace video {
class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class ITexture;
class IVideoDriver;
}  // namespace video

namespace scene {

class ICameraSceneNode;

class CSkyBoxSceneNode : public ISceneNode {
public:
    static constexpr unsigned FACE_COUNT = 6;

    // Null textures leave their faces empty.
    CSkyBoxSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<video::ITexture>& top,
                     const boost::intrusive_ptr<video::ITexture>& bottom,
                     const boost::intrusive_ptr<video::ITexture>& left,
                     const boost::intrusive_ptr<video::ITexture>& right,
                     const boost::intrusive_ptr<video::ITexture>& front,
                     const boost::intrusive_ptr<video::ITexture>& back, int id);
    ~CSkyBoxSceneNode() override;

    // Once in the sky-box pass, on the node's own rendering layer.
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // All zeroes.
    const core::aabbox3d<float>& getBoundingBox() const override;
    // Face i's material; null from 6 on.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override { return FACE_COUNT; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SKY_BOX; }

    // A new sky box over the driver of `manager` (this node's manager when null), with this
    // node's base settings and sharing its six materials; the parent is not used. One reference
    // for the caller; null without a manager.
    virtual CSkyBoxSceneNode* clone(ISceneNode* parent, CSceneManager* manager);
    // Plain clone stays the base's: null.
    using ISceneNode::clone;

    // The cube's 24 vertices: texture coordinates at byte 0, position at byte 8, stride 20.
    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const
    {
        return m_streams;
    }

private:
    // Face i's texture, null when it has none.
    boost::intrusive_ptr<video::ITexture> getFaceTexture(unsigned face) const;
    void renderOrthogonal(video::IVideoDriver* driver, const ICameraSceneNode& camera) const;
    void renderCube(video::IVideoDriver* driver, const ICameraSceneNode& camera) const;

    boost::intrusive_ptr<video::CVertexStreams> m_streams;
    boost::intrusive_ptr<video::CMaterial> m_materials[FACE_COUNT];
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> m_attributeMap;
    std::uint16_t m_textureParameter = 0xFFFF;
};

}  // namespace scene
}  // namespace talvek
