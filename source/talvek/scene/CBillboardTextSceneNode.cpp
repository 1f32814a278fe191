/*
 * Turns a bitmap font's textures into a mesh with a matching material and buffer for each usable
 * texture, and draws one such pair per render call. The constructor takes a reference on the font
 * and then builds the mesh, which stays null if the font is refused or the renderer is
 * unavailable. The material count comes from the mesh and is 0 without one, so render rejects
 * every index before it touches the mesh. Size and colours are only stored and reported; they do
 * not affect what is drawn.
 */
#include "talvek/scene/CBillboardTextSceneNode.h"

#include <cstdint>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/IShader.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// Each side is handled alone and only an exact 0 changes: {0, 12} is stored as {1, 12}.
core::dimension2d<float> storedSize(const core::dimension2d<float>& size)
{
    return core::dimension2d<float>(size.Width == 0 ? 1 : size.Width,
                                    size.Height == 0 ? 1 : size.Height);
}

// What the shaders of the material's current technique read, over all its passes.
unsigned techniqueAttributes(const video::CMaterial& material)
{
    const video::CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    const std::uint8_t technique = material.getTechnique();
    // The bounds check must come before the technique is looked up; with no renderer or no such
    // technique the mask is 0.
    if (!renderer || technique >= renderer->getTechniqueCount())
        return 0;
    unsigned mask = 0;
    const video::STechnique& entry = renderer->getTechnique(technique);
    for (std::uint8_t pass = 0; pass < entry.PassCount; ++pass) {
        // Masks are joined because one set of streams serves all passes: passes reading 0011 and
        // 0101 together need 0111. A pass without a shader adds nothing.
        if (const video::IShader* shader = entry.Passes[pass].Shader)
            mask |= shader->getVertexAttributeMask();
    }
    return mask;
}

}  // namespace

CBillboardTextSceneNode::CBillboardTextSceneNode(video::CMaterialRendererManager& renderers, int id,
                                                 gui::IGUIFont* font, const char16_t* text,
                                                 const core::vector3d<float>& position,
                                                 const core::dimension2d<float>& size,
                                                 video::SColor colorTop, video::SColor colorBottom)
    : ITextSceneNode(id, position), m_size(storedSize(size)), m_colorTop(colorTop),
      m_colorBottom(colorBottom)
{
    if (font) {
        // The type is checked before the font is stored, so a refused font is not grabbed and
        // m_font stays null for the destructor.
        if (font->getType() != gui::EGFT_BITMAP) {
            os::Printer::log("Sorry, CBillboardTextSceneNode does not support this font type",
                             ELL_INFORMATION);
        } else {
            m_font = font;
            m_font->grab();
            // buildMesh reads m_font, so it must follow the assignment. Its result is not needed:
            // on failure the font stays held and the mesh stays null.
            buildMesh(renderers);
        }
    }
    setText(text);
    setAutomaticCulling(EAC_BOX);
}

CBillboardTextSceneNode::~CBillboardTextSceneNode()
{
    // The font is a raw pointer, so the reference taken in the constructor has to be given back by
    // hand.
    if (m_font)
        m_font->drop();
}

bool CBillboardTextSceneNode::buildMesh(video::CMaterialRendererManager& renderers)
{
    constexpr unsigned TYPE = video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING;
    const std::uint16_t id = renderers.createMaterialRenderer(TYPE);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        id == video::CMaterialRendererManager::INVALID_ID ? nullptr : renderers.getRenderer(id);
    // Leaving before the mesh is created keeps it null, which getMaterialCount reports as 0.
    if (!renderer)
        return os::logFailure("CBillboardTextSceneNode", "no renderer for material type %u", TYPE);
    // Looked up once, since every material made in the loop has this same type.
    const std::uint16_t textureParameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    m_mesh = new (memory::EMH_DEFAULT) CMesh();
    const gui::IGUISpriteBank* bank = m_font->getSpriteBank();
    // A font without a sprite bank counts as having no textures: the mesh exists but stays empty,
    // and the build still succeeds.
    const unsigned textures = bank ? bank->getTextureCount() : 0;
    for (unsigned i = 0; i < textures; ++i) {
        const boost::intrusive_ptr<video::CMaterial> material =
            renderers.createMaterialInstance(TYPE);
        // A skipped texture takes no slot, so mesh indices can differ from texture indices: if
        // texture 1 of three gets no material, texture 2 lands in buffer 1.
        if (!material)
            continue;
        if (textureParameter != video::CMaterialRenderer::NO_PARAMETER)
            material->setParameter(textureParameter, 0,
                                   boost::intrusive_ptr<video::ITexture>(bank->getTexture(i)));
        // Sized to what this material's shaders read, so the material must exist before its
        // streams.
        const boost::intrusive_ptr<video::CVertexStreams> streams =
            video::CVertexStreams::allocate(techniqueAttributes(*material));
        if (!streams)
            continue;
        // A new buffer starts with the reference the pointer adopts.
        const boost::intrusive_ptr<CMeshBuffer> buffer(
            new (memory::EMH_DEFAULT)
                CMeshBuffer(streams, video::CPrimitiveStream(nullptr, 0, 0, 0, 0, video::EIT_NONE,
                                                             video::EPT_TRIANGLES)),
            false);
        // Adding buffer and material in one call gives them the same index, which render relies
        // on.
        m_mesh->addMeshBuffer(buffer, material, nullptr);
    }
    return true;
}

void CBillboardTextSceneNode::setSize(const core::dimension2d<float>& size)
{
    m_size = storedSize(size);
}

void CBillboardTextSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = m_colorTop;
    bottom = m_colorBottom;
}

void CBillboardTextSceneNode::render(void* renderData)
{
    // The pointer carries a number and is not dereferenced.
    const std::uintptr_t n = reinterpret_cast<std::uintptr_t>(renderData);
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    // Testing for 0 first keeps n - 1 from wrapping round. With two materials, 1 and 2 pass and
    // select indices 0 and 1, while 3 is refused.
    if (n == 0 || n > getMaterialCount() || !driver)
        return;
    const unsigned i = unsigned(n - 1);
    const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(i);
    if (!buffer)
        return;
    driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
    driver->setMaterial(m_mesh->getMaterial(i), m_mesh->getMaterialVertexAttributeMap(i));
    driver->drawMeshBuffer(buffer.get());
}

boost::intrusive_ptr<video::CMaterial> CBillboardTextSceneNode::getMaterial(unsigned i) const
{
    // The index is checked against the mesh here, so callers may pass one out of range and get
    // null.
    return m_mesh && i < m_mesh->getMeshBufferCount() ? m_mesh->getMaterial(i) : nullptr;
}

unsigned CBillboardTextSceneNode::getMaterialCount() const
{
    return m_mesh ? m_mesh->getMeshBufferCount() : 0;
}

}  // namespace scene
}  // namespace talvek
