/*
 * Loads a Collada scene from a resource or wraps an existing node, then plays clips on it, changes
 * its materials and adapts it to the camera. The loading constructor gets the file through
 * LoadSharedResFile, builds the nodes, finds the detail levels, removes the lights, and sets the
 * lighting and highlights. The clip methods share m_timeline, which comes from the constructor or
 * from the latest LoadAnimator; without it they do nothing or report no clip. Many of the material
 * and node changes go through CallRecursively, whose callback decides for each node whether the
 * walk goes on below it. Update is the step that needs an active camera: it picks the visible
 * level and turns the object.
 */
#include "gameplay/objects/SceneObject.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Video/EffectManager.h"
#include "gameplay/CustomColladaFactory.h"
#include "gameplay/CustomSkyBoxSceneNode.h"
#include "gameplay/objects/GameObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/FileSystem/CustomReadFile.h"
#include "generic/res/FileManager.h"
#include "talvek/IDevice.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/collada/CTimelineController.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/IVideoDriver.h"

using namespace talvek;

namespace {

// Bits of a material's technique index.
constexpr unsigned kFogBit = 1;
// The two bits together give techniques 0 to 3: 0 is neither, 1 is fog, 2 is lighting and 3 is
// both.
constexpr unsigned kLightingBit = 2;

using MaterialPtr = boost::intrusive_ptr<video::CMaterial>;
using RendererPtr = boost::intrusive_ptr<video::CMaterialRenderer>;

// Null while there is no application, so callers test the result before using it.
IDevice* device()
{
    return Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
}

video::IVideoDriver* videoDriver()
{
    IDevice* d = device();
    return d ? d->getVideoDriver() : nullptr;
}

// A database over a file the resource-file manager holds, not relative to another one.
const collada::CColladaDatabase* noBase()
{
    return nullptr;
}

bool isColladaRoot(const scene::ISceneNode* node)
{
    return node && node->getType() == collada::ESNT_COLLADA_ROOT;
}

bool isColladaMesh(const scene::ISceneNode* node)
{
    return node && node->getType() == collada::ESNT_COLLADA_MESH;
}

// Case matters, and a null text or prefix matches nothing.
bool startsWith(const char* text, const char* prefix)
{
    return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The timeline of a Collada animator: every animator this class attaches is one.
collada::CTimelineController* timelineOf(scene::ISceneNodeAnimator* animator)
{
    // The cast is unchecked, so the animator passed in must really carry a Collada timeline.
    return animator ? static_cast<collada::CTimelineController*>(animator->getTimelineCtrl())
                    : nullptr;
}

// The owner travels as an untyped pointer that callBack casts back to GameObject, so it has to
// stay alive as long as the animator can raise events. A null owner leaves the present routing as
// it is.
void routeEvents(scene::ISceneNodeAnimator* animator, GameObject* owner)
{
    if (animator && owner)
        static_cast<collada::ISceneNodeAnimator*>(animator)->setEventsCallback(callBack, owner);
}

// The first Collada mesh node at or below `node` in walk order.
scene::ISceneNode* firstMeshAtOrBelow(scene::ISceneNode* node)
{
    scene::ISceneNode* found = nullptr;
    scene::walkSubtree(node, [&](scene::ISceneNode* each) {
        // Returning false prunes only the current branch, so without this test a mesh in a later
        // sibling branch would replace the first one.
        if (found)
            return false;
        if (isColladaMesh(each)) {
            found = each;
            return false;
        }
        return true;
    });
    return found;
}

boost::intrusive_ptr<scene::IMesh> meshOf(scene::ISceneNode* node)
{
    // Null for other node types, skinned meshes included, since their type differs from the plain
    // mesh type and the cast would not fit them.
    return isColladaMesh(node) ? static_cast<collada::CMeshSceneNode*>(node)->getMesh() : nullptr;
}

// The texture of a material's first texture parameter, or null.
boost::intrusive_ptr<video::ITexture> firstTexture(const video::CMaterial* material)
{
    boost::intrusive_ptr<video::ITexture> texture;
    if (!material || !material->getMaterialRenderer())
        return texture;
    // The renderer knows which parameter is a texture, while the material holds its value. The
    // result stays null when the renderer has no texture parameter.
    const std::uint16_t id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE);
    if (id != video::CMaterialRenderer::NO_PARAMETER)
        material->getParameter(id, 0, texture);
    return texture;
}

// Buffer 0 of the first mesh node at or below `node` takes a new instance of the effect material.
bool applySpecialMaterial(scene::ISceneNode* node, const char* effect)
{
    // The result steers the walk in EnableSpecialEffect: false lets it go on below this node, true
    // ends it here because the material has been replaced.
    const boost::intrusive_ptr<scene::IMesh> mesh = meshOf(firstMeshAtOrBelow(node));
    if (!mesh || mesh->getMeshBufferCount() == 0)
        return false;
    const RendererPtr renderer = EffectManager::GetInstance()->QueryFXMaterial(effect);
    if (!renderer) {
        sys::println("SceneObject: no effect material %s for %s", effect, node->getName());
        return false;
    }
    const MaterialPtr material = video::CMaterial::allocate(renderer);
    if (!material)
        return false;
    // A missing buffer is tolerated: the attribute map is then allocated with null streams.
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
        video::CMaterialVertexAttributeMap::allocate(
            renderer, buffer ? buffer->getVertexStreams().get() : nullptr);
    // The old material's texture is carried over to the effect's base texture. This has to happen
    // before setMaterial, which replaces the material the texture is read from.
    const std::uint16_t base = renderer->getParameterID("texBase");
    if (base != video::CMaterialRenderer::NO_PARAMETER)
        if (const boost::intrusive_ptr<video::ITexture> texture =
                firstTexture(mesh->getMaterial(0).get()))
            material->setParameter(base, 0, texture);
    mesh->setMaterial(0, material, map);
    return true;
}

// Solid alpha-test materials on every buffer of a mesh node.
void applySolidAlphaTest(scene::ISceneNode* node)
{
    const boost::intrusive_ptr<scene::IMesh> mesh = meshOf(node);
    if (!mesh)
        return;
    const RendererPtr renderer = EffectManager::GetInstance()->QueryFXMaterial("alphaTest");
    if (!renderer) {
        sys::println("SceneObject: no effect material alphaTest for %s", node->getName());
        return;
    }
    node->setRenderingLayer(-1);
    const std::uint16_t textureId = renderer->getParameterID(video::ESPT_TEXTURE);
    const std::uint16_t colourId = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR);
    for (unsigned i = 0; i < mesh->getMeshBufferCount(); ++i) {
        // Each buffer gets an instance of its own, because each may carry over a different texture
        // from its old material. A buffer whose instance can't be allocated keeps the old one.
        const MaterialPtr material = video::CMaterial::allocate(renderer);
        if (!material)
            continue;
        if (textureId != video::CMaterialRenderer::NO_PARAMETER)
            if (const boost::intrusive_ptr<video::ITexture> texture =
                    firstTexture(mesh->getMaterial(i).get()))
                material->setParameter(textureId, 0, texture);
        EffectManager::processMaterialColor(material.get(), static_cast<short>(colourId),
                                            core::vector4d<float>(1, 1, 1, 1));
        mesh->setMaterial(i, material, nullptr);
    }
}

// Looks at pass 0 of the technique the material now uses. Factors of one and one add the drawn
// colour to what is already there. A missing renderer, an index beyond the technique count or a
// technique without passes counts as not additive.
bool blendsAdditively(const video::CMaterial& material)
{
    const video::CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    const std::uint8_t technique = material.getTechnique();
    if (!renderer || technique >= renderer->getTechniqueCount() ||
        renderer->getTechnique(technique).PassCount == 0)
        return false;
    const auto& state = renderer->getRenderPass(technique, 0).RenderState;
    return state.getBlendFactorSrc() == video::EBF_ONE &&
           state.getBlendFactorDest() == video::EBF_ONE;
}

// Technique 0, pass 0 of the node's first material blends one and one.
void highlight(scene::ISceneNode* node)
{
    // A node without materials gives null here, and the test below then leaves it alone.
    const MaterialPtr material = node->getMaterialCount() ? node->getMaterial(0) : nullptr;
    video::CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    if (!renderer || renderer->getTechniqueCount() == 0 || renderer->getTechnique(0).PassCount == 0)
        return;
    // The state is a copy, so the changes take effect only when it is written back. They go to the
    // renderer rather than the material, so other materials using the same renderer blend this way
    // too.
    auto state = renderer->getRenderPass(0, 0).RenderState;
    state.setBlendEnable(true);
    state.setBlendFactorSrc(video::EBF_ONE);
    state.setBlendFactorDest(video::EBF_ONE);
    renderer->setRenderState(0, 0, state);
}

// The node types that highlight may change; SetHighLight searches through all others to find these
// below them.
bool isHighlightTarget(const scene::ISceneNode* node)
{
    const scene::E_SCENE_NODE_TYPE type = node->getType();
    return type == collada::ESNT_COLLADA_MESH || type == collada::ESNT_COLLADA_SKINNED_MESH ||
           type == collada::ESNT_COLLADA_PARTICLE_SYSTEM;
}

}  // namespace

// Receives the animation events for the owner that routeEvents registered, which must be passed as
// a GameObject pointer because the cast relies on it. An event without a name is delivered with an
// empty string.
void callBack(const collada::STriggeredEvent& event, void* owner)
{
    if (owner)
        static_cast<GameObject*>(owner)->OnAnimEvent(event.Name ? event.Name : "");
}

// Returns the file the resource manager already holds under the resource's name and reads it only
// when there is none, so objects of one resource share one file. Each failure logs a line and
// returns null, so callers need not report a missing file again.
collada::CResFile* SceneObject::LoadSharedResFile(int res)
{
    collada::CResFileManager* manager = collada::CResFileManager::Inst;
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(res) : nullptr;
    if (!manager || !name || !*name) {
        sys::println("SceneObject::LoadSharedResFile: no resource %d", res);
        return nullptr;
    }
    if (collada::CResFile* file = manager->get(name, false))
        return file;
    CustomReadFile* file = new CustomReadFile(res);
    // A reader without data is not handed to the manager and ends up in the same null result as a
    // failed load.
    collada::CResFile* loaded =
        file->hasData() ? manager->load(file, false, nullptr, false) : nullptr;
    // Gives up the reference from new whether or not the load worked. It must come after the load,
    // which still reads from the file.
    file->drop();
    if (!loaded)
        sys::println("SceneObject::LoadSharedResFile: resource %d (%s) is no scene", res, name);
    return loaded;
}

// Takes a counted reference to a node that already exists. Its lights, lighting and highlights
// stay as they are, and no timeline is set up, but the destructor still removes the node from its
// parent.
SceneObject::SceneObject(talvek::scene::ISceneNode* node) : m_root(node)
{
    findLevelNodes();
}

SceneObject::SceneObject(int res, int worldId, bool animated, bool lighting)
    : m_resource(res), m_worldId(worldId)
{
    video::IVideoDriver* driver = videoDriver();
    // The previous mipmap setting is remembered, switched off while the scene is built, and put
    // back below. Nothing in between returns early, so a failed load restores it too.
    const bool mipMaps = driver && driver->getOption(video::EDO_MIPMAPS);
    if (driver)
        driver->setOption(video::EDO_MIPMAPS, false);
    if (collada::CResFile* file = LoadSharedResFile(res)) {
        const collada::CColladaDatabase database(noBase(), file->getName().c_str(),
                                                 &CustomColladaFactory::factory);
        // The false argument makes the pointer take over the reference that constructScene
        // returns. Counting another one would keep the scene alive after this object is gone.
        if (database.hasData())
            m_root = boost::intrusive_ptr<scene::ISceneNode>(
                database.constructScene(driver, animated), false);
        // A missing or unreadable file has had its line; this is a file that built nothing.
        if (!m_root)
            sys::println("SceneObject: resource %d has no scene", res);
    }
    // Also runs when nothing was built; it then just sets the level pointers to null.
    findLevelNodes();
    if (driver)
        driver->setOption(video::EDO_MIPMAPS, mipMaps);
    if (!m_root)
        return;
    // A scene built without animation, or without animators, gets no timeline here, so the clip
    // methods stay idle until LoadAnimator supplies one.
    if (animated && !m_root->getAnimators().empty())
        m_timeline = timelineOf(m_root->getAnimators().front());
    DeleteAllLight();
    EnableLighting(m_root.get(), lighting);
    SetHighLight(m_root.get());
}

SceneObject::~SceneObject()
{
    // Leaves the parent first, while m_root still holds a reference that keeps the node alive
    // during the call; the reset then lets go of it.
    if (m_root)
        m_root->remove();
    m_root.reset();
}

// Looks at the direct children of a Collada root. The character after the first "lod" in a name
// selects the slot: "tree_lod1" fills level 1, while "lod3" and "lodge" are passed over. A name
// ending in "lod" is fine too, as lod[3] is then the terminating zero. If two children name the
// same level, the later one wins.
void SceneObject::findLevelNodes()
{
    for (scene::ISceneNode*& level : m_levels)
        level = nullptr;
    if (!isColladaRoot(m_root.get()))
        return;
    for (const scene::ISceneNode& child : m_root->getChildren()) {
        const char* lod = std::strstr(child.getName(), "lod");
        if (lod && lod[3] >= '0' && lod[3] <= '2')
            m_levels[lod[3] - '0'] = const_cast<scene::ISceneNode*>(&child);
    }
}

// Null for a level outside the range or one the scene lacks. The pointer holds no reference, so it
// is good only while the node stays in the tree.
scene::ISceneNode* SceneObject::GetLevelNode(int level) const
{
    return level >= 0 && level < kLevelCount ? m_levels[level] : nullptr;
}

void SceneObject::LoadAnimator(int res, GameObject* owner)
{
    if (!m_root)
        return;
    collada::CResFile* file = LoadSharedResFile(res);
    if (!file)
        return;
    // No factory is passed here, unlike in the constructor, since this database builds an animator
    // and no nodes.
    const collada::CColladaDatabase database(noBase(), file->getName().c_str(), nullptr);
    scene::ISceneNodeAnimator* animator =
        database.hasData() ? database.constructAnimator() : nullptr;
    if (!animator) {
        sys::println("SceneObject::LoadAnimator: resource %d has no animation", res);
        return;
    }
    routeEvents(animator, owner);
    m_root->addAnimator(animator);
    // Drops the reference from constructAnimator. The animator is still used on the next line,
    // which relies on the node having taken its own reference in addAnimator.
    animator->drop();
    m_timeline = timelineOf(animator);
    // With neither of these clips the timeline is held at scale 0, so nothing moves until a call
    // such as SwitchAnim picks a clip and sets the scale to 1.
    if (m_timeline && m_timeline->getClipIndex("AUTO_SceneAnims_Range") < 0 &&
        m_timeline->getClipIndex("AUTO_Current_Range") < 0)
        m_timeline->setScale(0);
}

// Reaches the first animator only; those added by LoadAnimator are given their owner there.
void SceneObject::SetEventCallBack(GameObject* owner)
{
    if (m_root && !m_root->getAnimators().empty())
        routeEvents(m_root->getAnimators().front(), owner);
}

// Gives -1 for a null name or a missing timeline. An index of 0 or more therefore also proves that
// m_timeline is set, and the callers use it without a further test.
int SceneObject::clipIndex(const char* name) const
{
    return m_timeline && name ? m_timeline->getClipIndex(name) : -1;
}

// The last moment inside the current clip: a clip that ends at 1000 gives 999. It uses m_timeline
// directly, so callers must know that there is one.
int SceneObject::currentEndTime() const
{
    return m_timeline->getCurrentClipEnd() - 1;
}

// Plays the clip in a loop at normal speed, which also undoes the scale of 0 left by a pause or a
// stop. An unknown name leaves the current clip running.
void SceneObject::SwitchAnim(const char* name)
{
    const int clip = clipIndex(name);
    if (clip < 0)
        return;
    m_timeline->setClip(clip);
    m_timeline->setLoop(true);
    m_timeline->setScale(1);
}

void SceneObject::JumpToAnimEnd(const char* name)
{
    const int clip = clipIndex(name);
    if (clip < 0)
        return;
    m_timeline->setClip(clip);
    // Has to follow setClip, because currentEndTime reads the end of whichever clip is current.
    m_timeline->jumpTo(currentEndTime());
    m_timeline->setLoop(false);
    // Scale 0 holds the pose at the end, and IsAnimEnd then reports true.
    m_timeline->setScale(0);
}

bool SceneObject::HasAnim(const char* name) const
{
    return clipIndex(name) >= 0;
}

void SceneObject::SetLoop(bool loop)
{
    if (m_timeline)
        m_timeline->setLoop(loop);
}

void SceneObject::SetScale(float scale)
{
    if (m_timeline)
        m_timeline->setScale(scale);
}

bool SceneObject::IsAnimEnd()
{
    if (!m_timeline)
        return false;
    // Asking has a side effect: looping is switched off, so a looping clip can run out and later
    // calls can see its end. A scale of 0 counts as ended, so a paused clip does as well.
    m_timeline->setLoop(false);
    return m_timeline->getScale() == 0 || m_timeline->CurrentTime >= currentEndTime();
}

bool SceneObject::IsCurrentAnim(const char* name) const
{
    const int clip = clipIndex(name);
    return clip >= 0 && clip == m_timeline->getCurrentClipIndex();
}

// An empty string stands for no timeline, no current clip or a clip without a name, so the result
// can be compared without a null test.
const char* SceneObject::GetCurrentAnim() const
{
    const int clip = m_timeline ? m_timeline->getCurrentClipIndex() : -1;
    const char* name = clip >= 0 ? m_timeline->getClipName(clip) : nullptr;
    return name ? name : "";
}

// Freezes the clip at its last moment, whereas PauseAnim keeps the time it has reached.
void SceneObject::StopAnim()
{
    if (!m_timeline)
        return;
    m_timeline->setScale(0);
    m_timeline->jumpTo(currentEndTime());
}

void SceneObject::PauseAnim()
{
    SetScale(0);
}

// Goes back to scale 1, not to a scale that was set before the pause.
void SceneObject::ResumeAnim()
{
    SetScale(1);
}

bool SceneObject::IsPlayingAnim(const char* name) const
{
    // IsCurrentAnim comes first because it is true only with a timeline, which the tests after it
    // use directly.
    return IsCurrentAnim(name) && m_timeline->getScale() != 0 &&
           m_timeline->CurrentTime < currentEndTime();
}

void SceneObject::SetScaleByDistance(int clip, float distance, float speed)
{
    if (!m_timeline || clip < 0 || clip >= m_timeline->getClipCount())
        return;
    // A zero distance or speed would divide by zero; such a scale keeps the one playing.
    if (distance == 0 || speed == 0)
        return;
    // Fits the clip to the time a movement takes, in ms. A distance of 300 at speed 100 takes 3000
    // ms, so a clip of length 1500 gets scale 0.5 and ends together with the movement.
    const double scale =
        double(m_timeline->getClipLength(clip)) / (double(distance) / double(speed) * 1000.0);
    // Catches what the zero test lets through, such as a distance that is not a number.
    if (!std::isfinite(scale))
        return;
    m_timeline->setScale(float(scale));
    m_timeline->setLoop(false);
}

void SceneObject::SetScaleByDistance(const char* clip, float distance, float speed)
{
    const int index = clipIndex(clip);
    if (index >= 0)
        SetScaleByDistance(index, distance, speed);
}

scene::ISceneNode* SceneObject::FindNode(const char* name) const
{
    scene::CSceneManager* scenes = device() ? device()->getSceneManager() : nullptr;
    if (!m_root || !name)
        return nullptr;
    // The search starts at this object's root, so a node of the same name elsewhere in the scene
    // is not picked up. Without a scene manager the root does the search itself.
    return scenes ? scenes->getSceneNodeFromName(name, m_root.get())
                  : m_root->getSceneNodeFromName(name);
}

scene::ISceneNode* SceneObject::FindNodeByPrefix(const char* prefix) const
{
    scene::ISceneNode* found = nullptr;
    scene::walkSubtree(m_root.get(), [&](scene::ISceneNode* node) {
        // Keeps the first match in walk order. A null prefix matches no node, so the result is
        // then null.
        if (!found && startsWith(node->getName(), prefix))
            found = node;
        return !found;
    });
    return found;
}

// Rebuilds the boxes of plain nodes and roots from their children, depth first. Other node types
// keep the box they have and count as having one. The result is false for null and for a plain
// node or root without children, which tells the parent not to use that box.
bool SceneObject::ComputeBoundingBox(scene::ISceneNode* node)
{
    if (!node)
        return false;
    const scene::E_SCENE_NODE_TYPE type = node->getType();
    if (type != collada::ESNT_COLLADA_NODE && type != collada::ESNT_COLLADA_ROOT)
        return true;
    // The absolute transformation is refreshed before the children are visited, because the
    // inverse below is taken from it and the children's own transformations build on it.
    node->updateAbsolutePosition(false);
    auto& box = const_cast<core::aabbox3d<float>&>(node->getBoundingBox());
    // The cube from -1 to 1 is a placeholder that remains when no child supplies a box.
    box.reset(core::vector3d<float>(-1, -1, -1));
    box.addInternalPoint(core::vector3d<float>(1, 1, 1));
    core::CMatrix4<float> inverse;
    node->getAbsoluteTransformation().getInverse(inverse);
    bool first = true;
    for (const scene::ISceneNode& constChild : node->getChildren()) {
        auto& child = const_cast<scene::ISceneNode&>(constChild);
        if (ComputeBoundingBox(&child)) {
            // The child's box arrives in absolute space, and the inverse brings it back into this
            // node's own space.
            core::aabbox3d<float> inNode = child.getTransformedBoundingBox();
            inverse.transformBoxEx(inNode);
            // The first box replaces the placeholder cube. Adding to the cube instead would make
            // each result cover the origin as well.
            if (first)
                box = inNode;
            else
                box.addInternalBox(inNode);
            first = false;
        } else if (!first) {
            // A child without a usable box adds just its position, and only once an earlier
            // sibling has supplied a box.
            box.addInternalPoint(child.getPosition());
        }
    }
    return !node->getChildren().empty();
}

void SceneObject::SetEnvMap(int res)
{
    video::IVideoDriver* driver = videoDriver();
    const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(res) : nullptr;
    if (!m_root || !driver || !name || !*name)
        return;
    const boost::intrusive_ptr<video::ITexture> texture =
        driver->getTextureManager()->getTexture(name);
    if (!texture) {
        sys::println("SceneObject::SetEnvMap: no texture %d", res);
        return;
    }
    for (unsigned i = 0; i < m_root->getMaterialCount(); ++i) {
        const MaterialPtr material = m_root->getMaterial(i);
        const video::CMaterialRenderer* renderer =
            material ? material->getMaterialRenderer().get() : nullptr;
        if (!renderer)
            continue;
        const std::uint16_t first = renderer->getParameterID(video::ESPT_TEXTURE);
        if (first == video::CMaterialRenderer::NO_PARAMETER)
            continue;
        // The environment map goes into the second texture parameter. The search resumes one past
        // the first, so a material with a single texture keeps it and is left alone.
        const std::uint16_t second = renderer->getParameterID(video::ESPT_TEXTURE, first + 1);
        if (second != video::CMaterialRenderer::NO_PARAMETER)
            material->setParameter(second, 0, texture);
    }
}

void SceneObject::Update(int)
{
    // The manager the node belongs to is preferred, and the device's is the fallback for a node
    // that has none.
    scene::CSceneManager* scenes = m_root ? m_root->getSceneManager() : nullptr;
    if (!scenes && device())
        scenes = device()->getSceneManager();
    scene::ICameraSceneNode* camera = scenes ? scenes->getActiveCamera() : nullptr;
    // Hidden objects are skipped, so their level and rotation stay as they were until they are
    // visible again.
    if (!m_root || !m_root->isVisible() || !camera)
        return;
    const core::vector3d<float> d = camera->getAbsolutePosition() - m_root->getAbsolutePosition();
    const double length = std::sqrt(double(d.X) * d.X + double(d.Y) * d.Y + double(d.Z) * d.Z);
    // Truncated as an integer would be; a distance beyond the int range counts as far.
    const long long distance =
        std::isfinite(length) && length < 2e9 ? (long long)length : 2000000000;
    // The presence of level 0 switches the whole selection on; without it no level is touched.
    // Both limits are inclusive, so a distance of exactly kLevel0Distance still shows level 0. An
    // object that lacks the chosen level shows none of its levels.
    if (m_levels[0]) {
        const int shown = distance <= kLevel0Distance ? 0 : distance <= kLevel1Distance ? 1 : 2;
        for (int i = 0; i < kLevelCount; ++i)
            if (m_levels[i])
                m_levels[i]->setVisible(i == shown);
    }
    // A camera on the object, or a position that is not a number, gives no direction to turn to.
    if (!m_facesCamera || !(length > 0) || !std::isfinite(length))
        return;
    if (m_upright) {
        // A camera straight above or below gives no heading, so the last rotation is kept.
        if (d.X == 0 && d.Z == 0)
            return;
        // Turns about the vertical axis only. A camera straight along +Z gives atan2(1, 0), a
        // quarter turn, and subtracting that quarter leaves an angle of 0.
        const float angle = std::atan2(d.Z, d.X) - float(M_PI / 2);
        m_root->setRotation(
            core::quaternion().fromAngleAxis(angle, core::vector3d<float>(0, 1, 0)));
    } else {
        // Divided in double: the squares of a far camera's offset overflow a float.
        const core::vector3d<float> n(float(d.X / length), float(d.Y / length),
                                      float(d.Z / length));
        // Tilts as well as turns, using the rotation between the camera direction and +Z; for a
        // camera straight along +Z the two are the same.
        m_root->setRotation(core::quaternion().rotationFromTo(n, core::vector3d<float>(0, 0, 1)));
    }
}

void SceneObject::CallRecursively(WalkFunction fn, void* data, scene::ISceneNode* node)
{
    if (!fn)
        return;
    // The callback returns true to stop below a node, the reverse of what walkSubtree expects,
    // hence the negation. The walk finishes before this returns, so callers can pass the address
    // of a local as data.
    scene::walkSubtree(node, [&](scene::ISceneNode* each) { return !fn(each, data); });
}

void SceneObject::DeleteAllLight()
{
    CallRecursively(
        [](scene::ISceneNode* node, void*) {
            if (isColladaRoot(node)) {
                auto* root = static_cast<collada::CRootSceneNode*>(node);
                // Copied first: removing a light may free it, and the list is emptied after.
                const std::vector<collada::CLightSceneNode*> lights = root->getLights();
                root->clearLights();
                for (collada::CLightSceneNode* light : lights)
                    light->remove();
            }
            // Going on below a root lets roots nested inside it lose their lights too.
            return false;
        },
        nullptr, m_root.get());
}

void SceneObject::EnableLighting(scene::ISceneNode* node, bool on)
{
    CallRecursively(
        [](scene::ISceneNode* each, void* data) {
            if (!isColladaRoot(each))
                return false;
            // Sets or clears the lighting bit and keeps just the fog bit of the old technique: 3
            // with lighting off becomes 1, and 1 with lighting on becomes 3.
            const unsigned lighting = *static_cast<bool*>(data) ? kLightingBit : 0;
            for (unsigned i = 0; i < each->getMaterialCount(); ++i)
                if (const MaterialPtr material = each->getMaterial(i))
                    material->setBaseTechnique(
                        std::uint8_t(lighting | (material->getBaseTechnique() & kFogBit)));
            return false;
        },
        &on, node);
}

void SceneObject::EnableFog(scene::ISceneNode* node, bool on)
{
    CallRecursively(
        [](scene::ISceneNode* each, void* data) {
            if (!isColladaRoot(each))
                return false;
            const bool fog = *static_cast<bool*>(data);
            for (unsigned i = 0; i < each->getMaterialCount(); ++i) {
                const MaterialPtr material = each->getMaterial(i);
                if (!material)
                    continue;
                // Works on the fog bit and keeps lighting: turning fog on takes 2 to 3 and 0 to 1,
                // turning it off takes 3 to 2. Additive materials are left as they are when fog
                // goes on, since their fog colour would be added to the picture behind them.
                const unsigned old = material->getBaseTechnique();
                if (!fog)
                    material->setBaseTechnique(std::uint8_t(old & kLightingBit));
                else if (!blendsAdditively(*material))
                    material->setBaseTechnique((old & kLightingBit) ? 3 : 1);
            }
            return false;
        },
        &on, node);
}

void SceneObject::EnableAutomaticalCulling(scene::ISceneNode* node, bool on)
{
    CallRecursively(
        [](scene::ISceneNode* each, void* data) {
            // Set on each node itself, not just on roots as lighting and fog are, and the walk
            // goes through the whole subtree.
            each->setAutomaticCulling(*static_cast<bool*>(data) ? scene::EAC_FRUSTUM_BOX
                                                                : scene::EAC_OFF);
            return false;
        },
        &on, node);
}

void SceneObject::ForceMaterialType(scene::ISceneNode* node, int type)
{
    video::IVideoDriver* driver = videoDriver();
    if (!driver || type < 0)
        return;
    // The mesh nodes are gathered first, and their materials change only after the walk is over.
    std::vector<scene::ISceneNode*> meshes;
    CallRecursively(
        [](scene::ISceneNode* each, void* data) {
            if (isColladaMesh(each))
                static_cast<std::vector<scene::ISceneNode*>*>(data)->push_back(each);
            return false;
        },
        &meshes, node);
    for (scene::ISceneNode* each : meshes) {
        const boost::intrusive_ptr<scene::IMesh> mesh = meshOf(each);
        // Each buffer gets a new instance that takes nothing over from the old material. Where
        // none can be created, the old material stays.
        for (unsigned i = 0; mesh && i < mesh->getMeshBufferCount(); ++i)
            if (const MaterialPtr material =
                    driver->getMaterialRendererManager()->createMaterialInstance(unsigned(type)))
                mesh->setMaterial(i, material, nullptr);
    }
}

void SceneObject::SetHighLight(scene::ISceneNode* node)
{
    CallRecursively(
        [](scene::ISceneNode* each, void*) {
            // The word may stand anywhere in the name, in lower case.
            if (!std::strstr(each->getName(), "highlight"))
                return false;
            // The first drawable nodes below it, searching through the others.
            scene::walkSubtree(each, [&](scene::ISceneNode* below) {
                // The walk starts at the named node itself, which is excluded here, so only nodes
                // below it are changed.
                if (below != each && isHighlightTarget(below)) {
                    highlight(below);
                    return false;
                }
                return true;
            });
            // The subtree has just been searched, so a second highlight node inside it is not
            // handled again.
            return true;
        },
        nullptr, node);
}

void SceneObject::SetSkyBox()
{
    scene::ISceneNode* meshNode = firstMeshAtOrBelow(m_root.get());
    // The sky node takes the mesh node's place in the tree, so a mesh node without a parent can't
    // be replaced and is reported like a missing mesh.
    scene::ISceneNode* parent = meshNode ? meshNode->getParent() : nullptr;
    const boost::intrusive_ptr<scene::IMesh> mesh = meshOf(meshNode);
    if (!parent || !mesh) {
        sys::println("SceneObject::SetSkyBox: resource %d has no mesh", m_resource);
        return;
    }
    auto* sky = new CustomSkyBoxSceneNode(mesh);
    parent->addChild(sky);
    // The parent now holds the sky node, so the reference from new is given up.
    sky->drop();
    // Comes last, and the local mesh pointer keeps the mesh alive even if removing its old node
    // frees that node.
    meshNode->remove();
}

void SceneObject::EnableSpecialEffect()
{
    video::IVideoDriver* driver = videoDriver();
    // The effect materials are applied with the OpenGL ES 2 driver only; with others the scene
    // keeps its own materials.
    if (!m_root || !driver || driver->getDriverType() != video::EDT_OGLES2)
        return;
    CallRecursively(
        [](scene::ISceneNode* node, void*) {
            const char* name = node->getName();
            // Names are matched from their start, so "awater" does not fall under "water" and the
            // order of the tests does not matter. When an effect can't be applied, the false
            // result lets the walk try the nodes below.
            if (startsWith(name, "water"))
                return applySpecialMaterial(node, "waterFluidFX");
            if (startsWith(name, "awater"))
                return applySpecialMaterial(node, "alphaWaterFluidFX");
            if (startsWith(name, "lava"))
                return applySpecialMaterial(node, "magmaFluidFX");
            return false;
        },
        nullptr, m_root.get());
}

void SceneObject::ForceOpacityToSolid()
{
    scene::ISceneNode* node = FindNode("opacity_solid");
    if (!node)
        return;
    // The node itself, or the first mesh nodes below it.
    scene::walkSubtree(node, [](scene::ISceneNode* each) {
        // Stops at the first mesh in each branch, so a mesh below a changed one keeps its
        // materials.
        if (isColladaMesh(each)) {
            applySolidAlphaTest(each);
            return false;
        }
        return true;
    });
}
