/*
 * Keeps four vertices in one array that the constructor lays out and the driver later reads in
 * place. Texture coordinates are written once; setters and deserialization change the colours, and
 * faceCamera rewrites positions and normals from the active camera at the start of each render.
 * Registration hands render a non-null data pointer, which render requires before it draws. The
 * vertex order, even corners at the bottom and odd ones at the top, is shared by the texture
 * coordinates, the colours and the corner offsets, so these must change together.
 */
#include "talvek/scene/CBillboardSceneNode.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IAttributes.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// Texture coordinates of the strip's corners: 0 and 2 on the bottom edge, 1 and 3 on the top.
constexpr float CORNER_TCOORDS[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
constexpr unsigned STREAM_MASK = 1u << video::EVA_NORMAL | 1u << video::EVA_COLOR0;

// Only an exact 0 is replaced, per side: {0, 3} becomes {1, 3}, while a negative side passes
// through unchanged.
core::dimension2d<float> storedSize(const core::dimension2d<float>& size)
{
    return {size.Width == 0 ? 1.0f : size.Width, size.Height == 0 ? 1.0f : size.Height};
}

}  // namespace

CBillboardSceneNode::CBillboardSceneNode(video::IVideoDriver* driver, int id,
                                         const core::vector3d<float>& position,
                                         const core::dimension2d<float>& size,
                                         video::SColor colorTop, video::SColor colorBottom)
    : IBillboardSceneNode(id, position)
{
    setSize(size);
    // Positions and normals are placeholders until the first successful faceCamera; the texture
    // coordinates set here stay for the node's lifetime.
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].Pos = {0, 0, 0};
        m_vertices[i].TCoords[0] = CORNER_TCOORDS[i][0];
        m_vertices[i].TCoords[1] = CORNER_TCOORDS[i][1];
        m_vertices[i].Normal = {0, 0, 0};
    }
    setColor(colorTop, colorBottom);
    // Client memory: the driver draws from the node's vertices and never copies them into a GL
    // buffer object, so every render's new corners show without an upload.
    if (driver)
        m_buffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, sizeof m_vertices,
                                        m_vertices, false);
    m_streams = video::CVertexStreams::allocate(1, STREAM_MASK);
    // Without a driver m_buffer is still null here, and nothing assigns it later, so render stops
    // at its buffer check.
    if (m_streams) {
        m_streams->setupStreams(m_buffer, m_streams->getAttributeMask());
        m_streams->setVertexCount(4);
    }
}

// The buffer refers to m_vertices, which is declared before it, so reverse member destruction
// releases the node's streams and buffer references first.
CBillboardSceneNode::~CBillboardSceneNode() = default;

bool CBillboardSceneNode::onRegisterSceneNode()
{
    // The 1 is no index: render only tests it against null.
    if (CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1),
                                          ESNRP_AUTOMATIC, nullptr, CSceneManager::NODE_LAYER);
    return true;
}

bool CBillboardSceneNode::faceCamera()
{
    CSceneManager* manager = getSceneManager();
    const ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    if (!camera || !manager->getRenderDriver())
        return false;
    // Only the translation comes from the absolute transformation, so a parent's scale or rotation
    // can move the centre but does not resize or turn the quad.
    const core::vector3d<float> p = getAbsoluteTransformation().getTranslation();
    const core::vector3d<float> up = camera->getUpVector();
    core::vector3d<float> view = camera->getTarget() - camera->getAbsolutePosition();
    view.normalize();
    core::vector3d<float> horizontal = view.crossProduct(up);
    // Looking along the up vector: the up vector with x and y swapped spans the quad instead.
    if (horizontal.getLengthSQ() == 0)
        horizontal = core::vector3d<float>(up.Y, up.X, up.Z);
    horizontal.normalize();
    horizontal *= 0.5f * m_size.Width;
    // Against the camera's up vector: +vertical is the bottom edge.
    core::vector3d<float> vertical = view.crossProduct(horizontal);
    // The cross product inherits the length of the already scaled horizontal, so without this the
    // height would grow with the width.
    vertical.normalize();
    vertical *= 0.5f * m_size.Height;
    // With view (0, 0, 1), up (0, 1, 0) and size 4 x 2, horizontal is (-2, 0, 0) and vertical (0,
    // -1, 0). Corner 0 is then (-2, -1, 0), the bottom right as the camera sees it, matching its
    // texture coordinates (1, 1).
    const core::vector3d<float> offsets[4] = {horizontal + vertical, horizontal - vertical,
                                              -horizontal + vertical, -horizontal - vertical};
    const core::quaternion& rotation = getRotation();
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].Pos = p + rotation * offsets[i];
        m_vertices[i].Normal = -view;
    }
    return true;
}

void CBillboardSceneNode::render(void* renderData)
{
    // faceCamera comes first so that the corners follow the camera even when nothing is drawn; its
    // success also guarantees the manager and driver used below.
    if (!faceCamera() || !renderData || !m_streams || !m_buffer)
        return;
    video::IVideoDriver* driver = getSceneManager()->getRenderDriver();
    // The corners are already in world space; the node's own transformation would apply its
    // position twice.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : 255, nullptr);
    // Four corners without indices make two triangles that share the edge between corners 1 and 2.
    driver->draw(m_streams, video::CPrimitiveStream(nullptr, 0, 4, 0, 4, video::EIT_NONE,
                                                    video::EPT_TRIANGLE_STRIP));
}

boost::intrusive_ptr<video::CMaterial> CBillboardSceneNode::getMaterial(unsigned i) const
{
    (void)i;
    return m_material;
}

ISceneNode* CBillboardSceneNode::clone()
{
    CSceneManager* manager = getSceneManager();
    const video::SColor white(255, 255, 255, 255);
    // The copy gets its own vertices, and its own buffer over them if there is a driver to make
    // one.
    CBillboardSceneNode* copy =
        new (memory::EMH_DEFAULT) CBillboardSceneNode(manager ? manager->getVideoDriver() : nullptr,
                                                      getID(), getPosition(), m_size, white, white);
    copy->cloneMembers(this);
    copy->m_material = m_material;
    return copy;
}

void CBillboardSceneNode::setSize(const core::dimension2d<float>& size)
{
    m_size = storedSize(size);
    // Size 4 x 2 gives a = 1, a box from -1 to 1 on each axis; being a cube, it favours no
    // direction the quad may face.
    const float a = (m_size.Width + m_size.Height) / 6.0f;
    m_box = core::aabbox3d<float>(-a, -a, -a, a, a, a);
}

void CBillboardSceneNode::setColor(const video::SColor& color)
{
    // The buffer reads these same vertices, so the next draw shows the new colour without further
    // work.
    for (SVertex& vertex : m_vertices)
        vertex.Color = color;
}

void CBillboardSceneNode::setColor(const video::SColor& top, const video::SColor& bottom)
{
    m_vertices[0].Color = bottom;
    m_vertices[1].Color = top;
    m_vertices[2].Color = bottom;
    m_vertices[3].Color = top;
}

void CBillboardSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = m_vertices[1].Color;
    bottom = m_vertices[0].Color;
}

void CBillboardSceneNode::serializeAttributes(io::IAttributes* out,
                                              io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("Width", m_size.Width);
    out->addFloat("Height", m_size.Height);
    out->addColor("Shade_Top", m_vertices[1].Color);
    out->addColor("Shade_Down", m_vertices[0].Color);
}

void CBillboardSceneNode::deserializeAttributes(io::IAttributes* in,
                                                io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // Starting from the current size keeps a side whose attribute is absent.
    core::dimension2d<float> size = m_size;
    if (in->existsAttribute("Width"))
        size.Width = in->getFloat("Width");
    if (in->existsAttribute("Height"))
        size.Height = in->getFloat("Height");
    if (in->existsAttribute("Shade_Top"))
        m_vertices[1].Color = in->getColor("Shade_Top");
    if (in->existsAttribute("Shade_Down"))
        m_vertices[0].Color = in->getColor("Shade_Down");
    // Going through setSize turns a stored 0 into 1 and keeps the box in step with the size.
    setSize(size);
}

}  // namespace scene
}  // namespace talvek
