/*
 * Fades scene nodes out over time. Adding a node replaces the materials of its meshes with ones
 * made from the "fadeOut" effect, keeping each one's first texture, and later updates lower their
 * "alphaColor" parameter until the time is up and the element is dropped. The renderer comes from
 * EffectManager's map, which therefore has to be filled before nodes are added. The material
 * switch and the alpha step use the same subtree walk, so they reach the same kinds of mesh node.
 */
#include "Video/FadeOutManager.h"

#include <algorithm>

#include "Video/EffectManager.h"
#include "generic/core/SysLog.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/core/vector4d.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/IMesh.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"

using namespace talvek;

namespace {

FadeOutManager* s_instance = nullptr;

// The mesh of a Collada mesh node of a kind that fades; null for any other node.
boost::intrusive_ptr<scene::IMesh> fadingMeshOf(scene::ISceneNode* node)
{
    const scene::E_SCENE_NODE_TYPE type = node->getType();
    // The type tag is the only check behind the unchecked cast below; a kind may be added here
    // only if its class derives from CMeshSceneNode.
    if (type != collada::ESNT_COLLADA_MESH && type != collada::ESNT_COLLADA_SKINNED_MESH &&
        type != collada::ESNT_COLLADA_MODULAR_SKINNED_MESH)
        return nullptr;
    return static_cast<collada::CMeshSceneNode*>(node)->getMesh();
}

// Calls f(mesh) for each fading mesh of the subtree, without recursion: scene trees may be deep.
template <class F> void forEachFadingMesh(scene::ISceneNode* node, F&& f)
{
    scene::walkSubtree(node, [&](scene::ISceneNode* each) {
        if (const boost::intrusive_ptr<scene::IMesh> mesh = fadingMeshOf(each))
            f(*mesh);
        return true;
    });
}

// The texture of the material's first texture parameter; null without one.
boost::intrusive_ptr<video::ITexture> firstTextureOf(const video::CMaterial* material)
{
    boost::intrusive_ptr<video::ITexture> texture;
    if (!material)
        return texture;
    const std::uint16_t id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE);
    // Without such a parameter the pointer stays null, which switchMaterial takes as a sign to
    // leave that material in place.
    if (id != video::CMaterialRenderer::NO_PARAMETER)
        material->getParameter(id, 0, texture);
    return texture;
}

void setAlphaColor(video::CMaterial& material, float alpha)
{
    const std::uint16_t id = material.getMaterialRenderer()->getParameterID("alphaColor");
    // No such parameter reads as index -1, which leaves the material alone.
    EffectManager::processMaterialColor(&material, static_cast<short>(id),
                                        core::vector4d<float>(alpha, alpha, alpha, alpha));
}

}  // namespace

FadeOutElement::FadeOutElement(scene::ISceneNode* node, float duration, int id)
    : m_node(node), m_duration(duration), m_id(id)
{
    // Done on creation, so the new materials are in place at full alpha before the first update
    // writes to them.
    FadeOutManager::switchMaterial(node);
}

// Nothing is put back: the node keeps its fade materials and the last alpha written.
FadeOutElement::~FadeOutElement() = default;

bool FadeOutElement::update(float dt)
{
    m_elapsed += dt;
    // Written so that a duration or elapsed time that is not a number ends the fade too.
    if (!(m_duration >= 0.0f) || !(m_elapsed < m_duration))
        return true;
    // The test above leaves only elapsed times below the duration, so the division is never by
    // zero here. With a duration of 2 and 0.5 elapsed the alpha is 0.75.
    FadeOutManager::setSceneNodeAlpha(m_node.get(), (m_duration - m_elapsed) / m_duration);
    return false;
}

FadeOutManager* FadeOutManager::GetInstance()
{
    if (!s_instance)
        s_instance = new FadeOutManager();
    return s_instance;
}

void FadeOutManager::DestroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

int FadeOutManager::addFadeOutElement(scene::ISceneNode* node, float duration)
{
    // Ids count up and are not handed out again when a fade ends, so a late RemoveById for a
    // finished one matches nothing.
    const int id = m_nextId++;
    m_elements.push_back(std::make_unique<FadeOutElement>(node, duration, id));
    return id;
}

void FadeOutManager::update(float dt)
{
    // Erasing moves the next element into index i, so i advances only when nothing was erased. If
    // the second of three ends, the third moves to index 1 and is still updated in this pass.
    for (std::size_t i = 0; i < m_elements.size();) {
        if (m_elements[i]->update(dt))
            m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void FadeOutManager::RemoveById(int id)
{
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [id](const std::unique_ptr<FadeOutElement>& element) {
                                        return element->getId() == id;
                                    }),
                     m_elements.end());
}

void FadeOutManager::switchMaterial(scene::ISceneNode* node)
{
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        EffectManager::GetInstance()->QueryFXMaterial("fadeOut");
    // The node then keeps its own materials, but its element still runs for its full time.
    if (!renderer) {
        sys::println("FadeOutManager::switchMaterial: no \"fadeOut\" material");
        return;
    }
    // Looked up once, as every material made below shares this renderer.
    const std::uint16_t textureId = renderer->getParameterID("myTexture");
    forEachFadingMesh(node, [&](scene::IMesh& mesh) {
        for (unsigned j = 0; j < mesh.getMeshBufferCount(); ++j) {
            // Must be read before setMaterial below replaces the material it comes from; the
            // texture is all that is carried over.
            const boost::intrusive_ptr<video::ITexture> texture =
                firstTextureOf(mesh.getMaterial(j).get());
            if (!texture)
                continue;
            // One material per buffer, because each holds its own texture.
            const boost::intrusive_ptr<video::CMaterial> material =
                video::CMaterial::allocate(renderer);
            if (!material)
                continue;
            material->setParameter(textureId, 0, texture);
            setAlphaColor(*material, 1.0f);
            const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh.getMeshBuffer(j);
            // The new renderer's shaders read the buffer's streams through a map of their own.
            mesh.setMaterial(j, material,
                             video::CMaterialVertexAttributeMap::allocate(
                                 renderer, buffer ? buffer->getVertexStreams().get() : nullptr));
        }
    });
}

// Alpha outside 0 to 1 is clamped and NaN counts as 0, both in processMaterialColor. Buffers
// without a material are passed over.
void FadeOutManager::setSceneNodeAlpha(scene::ISceneNode* node, float alpha)
{
    forEachFadingMesh(node, [&](scene::IMesh& mesh) {
        for (unsigned j = 0; j < mesh.getMeshBufferCount(); ++j)
            if (const boost::intrusive_ptr<video::CMaterial> material = mesh.getMaterial(j))
                setAlphaColor(*material, alpha);
    });
}
