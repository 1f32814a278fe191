// A textured quad of a given width and height centred on the node's absolute position and
// spanned in the active camera's view plane, shaded with one colour along its top edge and one
// along its bottom edge. Every render turns the quad towards the camera (then by the node's own
// rotation about its centre) and draws it as one strip straight from the node's vertex array;
// without a camera or driver it neither updates nor draws.
//
// Created with one reference for the creator; shares its material. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IBillboard.h"
#include "talvek/scene/IBillboardSceneNode.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBuffer.h"

namespace talvek {
namespace video {
class IVideoDriver;
}
namespace scene {

class CBillboardSceneNode : public IBillboardSceneNode, public IBillboard {
public:
    // Position, TexCoord0, Normal and Color0, interleaved.
    struct SVertex {
        core::vector3d<float> Pos;
        float TCoords[2];
        core::vector3d<float> Normal;
        video::SColor Color;
    };
    static_assert(sizeof(SVertex) == 36, "the streams read 36-byte vertices");

    // The driver only makes the buffer over the vertices (null: the node never draws); drawing
    // goes through the scene manager's driver.
    CBillboardSceneNode(video::IVideoDriver* driver, int id, const core::vector3d<float>& position,
                        const core::dimension2d<float>& size, video::SColor colorTop,
                        video::SColor colorBottom);
    ~CBillboardSceneNode() override;

    // The base attributes, then "Width", "Height", "Shade_Top" (vertex 1) and "Shade_Down"
    // (vertex 0).
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // The base attributes, then the ones present: the size, and the two shades into vertices 1
    // and 0 only.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Solid or transparent by the material, at the node's own layer.
    bool onRegisterSceneNode() override;
    // Turns the quad towards the camera; draws when renderData is not null.
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    // The one material whatever the index.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override { return 1; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }
    // Same id, position and size, white, sharing the material.
    ISceneNode* clone() override;

    // Shared, not copied.
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
    {
        m_material = material;
    }

    // Also sets the box: a cube of half-side (width + height) / 6.
    void setSize(const core::dimension2d<float>& size) override;
    const core::dimension2d<float>& getSize() const override { return m_size; }
    void setColor(const video::SColor& color) override;
    // Vertices 1 and 3 top, 0 and 2 bottom.
    void setColor(const video::SColor& top, const video::SColor& bottom) override;
    // Vertex 1's and vertex 0's.
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    const SVertex* getVertices() const { return m_vertices; }
    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const
    {
        return m_streams;
    }

private:
    // Corners from the camera's frame; false without a camera.
    bool faceCamera();

    core::dimension2d<float> m_size;
    core::aabbox3d<float> m_box;
    boost::intrusive_ptr<video::CMaterial> m_material;
    SVertex m_vertices[4];
    boost::intrusive_ptr<video::IBuffer> m_buffer;
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
};

}  // namespace scene
}  // namespace talvek
