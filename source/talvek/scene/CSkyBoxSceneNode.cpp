/*
 * Builds a cube of 24 vertices and six unlit materials on construction, then draws the sky around
 * the active camera. Construction may stop half way when the driver, the material type or memory
 * fails; what could not be made stays null, and the draw paths test for it. Registration queues
 * the node for the sky-box pass, and render chooses between the cube and a flat 2D picture by the
 * camera's projection. Both paths ask for a face's texture by reading it back from the face's
 * material, so the materials are the one place where the pictures are kept.
 */
#include "talvek/scene/CSkyBoxSceneNode.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/IRenderTarget.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// One sentinel serves both lookups here: a renderer id that was not created and a shader parameter
// the renderer lacks.
constexpr std::uint16_t NO_PARAMETER = video::CMaterialRenderer::NO_PARAMETER;
constexpr unsigned VERTICES_PER_FACE = 4;
constexpr unsigned VERTEX_COUNT = CSkyBoxSceneNode::FACE_COUNT * VERTICES_PER_FACE;

// One vertex as the buffer holds it.
struct SSkyVertex {
    float U, V;
    float X, Y, Z;
};
// CUBE is copied into the vertex buffer byte for byte and sizeof is used as the stride, so padding
// between the five floats would shift the streams.
static_assert(sizeof(SSkyVertex) == 20, "the sky box vertex is 20 bytes");

// Faces 0 to 5: z = -10, x = +10, z = +10, x = -10, y = +10, y = -10, each seen from inside the
// cube with its picture upright (v = 0 at the top).
const SSkyVertex CUBE[VERTEX_COUNT] = {
    {1, 1, -10, -10, -10}, {0, 1, 10, -10, -10},  {0, 0, 10, 10, -10},   {1, 0, -10, 10, -10},
    {1, 1, 10, -10, -10},  {0, 1, 10, -10, 10},   {0, 0, 10, 10, 10},    {1, 0, 10, 10, -10},
    {1, 1, 10, -10, 10},   {0, 1, -10, -10, 10},  {0, 0, -10, 10, 10},   {1, 0, 10, 10, 10},
    {1, 1, -10, -10, 10},  {0, 1, -10, -10, -10}, {0, 0, -10, 10, -10},  {1, 0, -10, 10, 10},
    {1, 1, 10, 10, -10},   {0, 1, 10, 10, 10},    {0, 0, -10, 10, 10},   {1, 0, -10, 10, -10},
    {0, 0, 10, -10, 10},   {1, 0, 10, -10, -10},  {1, 1, -10, -10, -10}, {0, 1, -10, -10, 10}};

// getBoundingBox returns a reference, so the box has to outlive the call; one constant serves all
// sky boxes.
const core::aabbox3d<float> ZERO_BOX{0, 0, 0, 0, 0, 0};

// The static buffer of the cube's vertices with its two streams; null when the driver or memory
// fails.
boost::intrusive_ptr<video::CVertexStreams> makeCubeStreams(video::IVideoDriver* driver)
{
    const boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, nullptr, false);
    // The block is requested only once the buffer exists, so the early return below has nothing to
    // free.
    void* block = buffer ? TalvekAlloc(sizeof CUBE, memory::EMH_DEFAULT) : nullptr;
    if (!block)
        return nullptr;
    std::memcpy(block, CUBE, sizeof CUBE);
    // The buffer holds the block from here on; no later path in this function frees it, not even
    // the one where the streams cannot be allocated.
    buffer->reset(sizeof CUBE, block, true);
    // One texture-coordinate set and the position.
    const boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(1, 0);
    if (!streams)
        return nullptr;
    // Both streams read the same interleaved buffer: vertex i has its texture coordinates at byte
    // 20i and its position at 20i + 8.
    streams->getStream(video::EVA_TEXCOORD0)
        ->set(buffer, offsetof(SSkyVertex, U), video::EVAVT_FLOAT, 2, sizeof(SSkyVertex));
    streams->getStream(video::EVA_POSITION)
        ->set(buffer, offsetof(SSkyVertex, X), video::EVAVT_FLOAT, 3, sizeof(SSkyVertex));
    streams->setVertexCount(VERTEX_COUNT);
    buffer->unmap();
    // Uploads the vertices now, keeping the client copy.
    buffer->bindImpl(false);
    streams->updateStates();
    return streams;
}

// The face an orthogonal camera looking along `view` sees, as the cube would show it there:
// the largest component decides, x before y before z on a tie.
unsigned orthogonalFace(const core::vector3d<float>& view)
{
    // Only magnitudes are compared; the sign then picks the side. For (0.5, -0.5, 0) x ties with y
    // and wins, giving face 1; (0, -1, 0) gives face 5.
    const float x = std::fabs(view.X), y = std::fabs(view.Y), z = std::fabs(view.Z);
    if (x >= y && x >= z)
        return view.X > 0 ? 1 : 3;
    if (y >= z)
        return view.Y > 0 ? 4 : 5;
    return view.Z > 0 ? 2 : 0;
}

}  // namespace

CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver,
                                   const boost::intrusive_ptr<video::ITexture>& top,
                                   const boost::intrusive_ptr<video::ITexture>& bottom,
                                   const boost::intrusive_ptr<video::ITexture>& left,
                                   const boost::intrusive_ptr<video::ITexture>& right,
                                   const boost::intrusive_ptr<video::ITexture>& front,
                                   const boost::intrusive_ptr<video::ITexture>& back, int id)
    : ISceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3d<float>(1, 1, 1))
{
    // The all-zero box says nothing about where the cube is drawn, so a culling test against it
    // could drop a visible sky.
    setAutomaticCulling(EAC_OFF);
    if (!driver)
        return;
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    const std::uint16_t rendererId =
        renderers ? renderers->createMaterialRenderer(video::EMT_UNLIT_TEXTURED_NO_DEPTH)
                  : NO_PARAMETER;
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        rendererId != NO_PARAMETER ? renderers->getRenderer(rendererId) : nullptr;
    if (renderer) {
        // The id is kept because getFaceTexture needs it to read the textures back from the
        // materials.
        m_textureParameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
        const std::uint16_t diffuse = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
        // In face order.
        const boost::intrusive_ptr<video::ITexture>* textures[FACE_COUNT] = {
            &front, &left, &back, &right, &top, &bottom};
        for (unsigned face = 0; face < FACE_COUNT; ++face) {
            // Each face needs its own instance, since the texture is a parameter of the material.
            m_materials[face] =
                renderers->createMaterialInstance(video::EMT_UNLIT_TEXTURED_NO_DEPTH);
            video::CMaterial* material = m_materials[face].get();
            if (!material)
                continue;
            // A null texture is not set, so getFaceTexture later yields null and the face is
            // skipped.
            if (*textures[face] && m_textureParameter != NO_PARAMETER)
                material->setParameter(m_textureParameter, 0, *textures[face]);
            if (diffuse != NO_PARAMETER)
                material->setParameterCvt(diffuse, 0, video::SColor(255, 255, 255, 255));
        }
    }
    m_streams = makeCubeStreams(driver);
    // One map is enough for the six faces, as they share the renderer and the vertex streams.
    if (renderer && m_streams)
        m_attributeMap = video::CMaterialVertexAttributeMap::allocate(renderer, m_streams.get());
}

CSkyBoxSceneNode::~CSkyBoxSceneNode()
{
    // Releases the members in the order the language would destroy them, the last declared first
    // and the array from its end.
    m_attributeMap = nullptr;
    for (unsigned face = FACE_COUNT; face-- > 0;)
        m_materials[face] = nullptr;
    m_streams = nullptr;
}

bool CSkyBoxSceneNode::onRegisterSceneNode()
{
    // No material is passed, because the faces have different ones; renderCube sets them itself.
    if (CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SKY_BOX);
    return true;
}

void CSkyBoxSceneNode::render(void* renderData)
{
    (void)renderData;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    const ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    if (!driver || !camera)
        return;
    if (camera->isOrthogonal())
        renderOrthogonal(driver, *camera);
    else
        renderCube(driver, *camera);
}

void CSkyBoxSceneNode::renderOrthogonal(video::IVideoDriver* driver,
                                        const ICameraSceneNode& camera) const
{
    core::vector3d<float> view = camera.getTarget() - camera.getAbsolutePosition();
    const boost::intrusive_ptr<video::ITexture> texture =
        getFaceTexture(orthogonalFace(view.normalize()));
    const boost::intrusive_ptr<video::IRenderTarget>& target = driver->getCurrentRenderTarget();
    // Leaving has to happen before the 2D bracket opens, so that beginScene2D is matched by
    // endScene2D.
    if (!texture || !target)
        return;
    // The whole picture goes onto the target without keeping its proportions: 512 by 512 on 800 by
    // 600 is scaled by about 1.56 across and 1.17 down.
    const core::dimension2d<int> source = texture->getOriginalSize();
    const core::dimension2d<int> size = target->getSize();
    // The scene passes draw with the camera's transforms: the picture needs the pixel ones,
    // which the 2D bracket sets and then restores.
    driver->beginScene2D();
    video::C2DDriver::draw2DImage(
        driver, texture.get(), video::C2DDriver::Rect(-1, 0, size.Width - 1, size.Height),
        video::C2DDriver::Rect(0, 0, source.Width, source.Height), nullptr, nullptr, false);
    driver->endScene2D();
}

void CSkyBoxSceneNode::renderCube(video::IVideoDriver* driver, const ICameraSceneNode& camera) const
{
    if (!m_streams)
        return;
    // The node's rotation and scale, centred on the camera.
    core::CMatrix4<float> world = getAbsoluteTransformation();
    // Overwrites the node's own translation, so moving the node has no effect and the camera stays
    // at the cube's centre.
    world.setTranslation(camera.getAbsolutePosition());
    driver->setTransform(video::ETS_WORLD, world);
    for (unsigned face = 0; face < FACE_COUNT; ++face) {
        if (!getFaceTexture(face))
            continue;
        driver->setMaterial(m_materials[face], m_attributeMap);
        // Face 2 uses vertices 8 to 11, with 12 as the end; the fan makes the triangles 8, 9, 10
        // and 8, 10, 11 without an index buffer.
        const unsigned first = face * VERTICES_PER_FACE;
        driver->draw(m_streams, video::CPrimitiveStream(nullptr, 0, VERTICES_PER_FACE, first,
                                                        first + VERTICES_PER_FACE, video::EIT_NONE,
                                                        video::EPT_TRIANGLE_FAN));
    }
}

// Reading from the material at draw time means that a texture changed through getMaterial shows at
// the next render, also in clones sharing that material.
boost::intrusive_ptr<video::ITexture> CSkyBoxSceneNode::getFaceTexture(unsigned face) const
{
    boost::intrusive_ptr<video::ITexture> texture;
    if (m_materials[face] && m_textureParameter != NO_PARAMETER)
        m_materials[face]->getParameter(m_textureParameter, 0, texture);
    return texture;
}

const core::aabbox3d<float>& CSkyBoxSceneNode::getBoundingBox() const
{
    return ZERO_BOX;
}

boost::intrusive_ptr<video::CMaterial> CSkyBoxSceneNode::getMaterial(unsigned i) const
{
    return i < FACE_COUNT ? m_materials[i] : nullptr;
}

CSkyBoxSceneNode* CSkyBoxSceneNode::clone(ISceneNode* parent, CSceneManager* manager)
{
    (void)parent;
    if (!manager)
        manager = getSceneManager();
    if (!manager)
        return nullptr;
    // The constructor gives the copy its own vertex buffer, attribute map and texture parameter
    // id. The null textures do not matter, because the six materials made there are replaced by
    // this node's below.
    CSkyBoxSceneNode* copy = new (memory::EMH_DEFAULT) CSkyBoxSceneNode(
        manager->getVideoDriver(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, getID());
    copy->cloneMembers(this);
    for (unsigned face = 0; face < FACE_COUNT; ++face)
        copy->m_materials[face] = m_materials[face];
    return copy;
}

}  // namespace scene
}  // namespace talvek
