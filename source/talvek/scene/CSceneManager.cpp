/*
 * Runs a scene graph: it moves the scene clock on, draws the tree in passes, bakes subtrees into
 * batch nodes and saves or loads scenes as XML. A draw walks the tree from its start nodes;
 * visible nodes call back into registerNodeForRendering, which files them in one list per pass,
 * and renderLists then sorts, renders and empties those lists in a fixed order. Compiling takes
 * the same path with a batch driver in place of the real one and with culling left out. The camera
 * position must be set before nodes register, because the sort distances are measured from it.
 * Queued node deletions wait until the lists are done, as these hold plain node pointers.
 */
#include "talvek/scene/CSceneManager.h"

#include <cmath>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/heapsort.h"
#include "talvek/core/stringUtils.h"
#include "talvek/gui/ICursorControl.h"
#include "talvek/gui/IGUIEnvironment.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/io/IXMLWriter.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CColladaBinaryFileLoader.h"
#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "talvek/scene/CDefaultSceneNodeFactory.h"
#include "talvek/scene/CMeshCache.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/scene/ISceneNodeFactory.h"
#include "talvek/scene/ISceneUserDataSerializer.h"
#include "talvek/scene/IShadowVolumeSceneNode.h"
#include "talvek/scene/SCompileCallbacks.h"
#include "talvek/scene/detail/asciiText.h"
#include "talvek/scene/detail/materialBlending.h"
#include "talvek/video/CBatchDriver.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

// The writer and the reader share these names, so changing one makes scenes that were saved
// earlier unreadable.
const char16_t SCENE_ELEMENT[] = u"talvek_scene";
const char16_t NODE_ELEMENT[] = u"node";
const char16_t TYPE_ATTRIBUTE[] = u"type";
const char16_t ATTRIBUTES_ELEMENT[] = u"attributes";
const char16_t MATERIALS_ELEMENT[] = u"materials";
const char16_t ANIMATORS_ELEMENT[] = u"animators";
const char16_t USER_DATA_ELEMENT[] = u"userData";

// Driver option that drawInit sets or clears for every draw from the "Allow_ZWrite_On_Transparent"
// parameter.
constexpr std::uint32_t ALLOW_ZWRITE_ON_TRANSPARENT_OPTION = 0x80;
constexpr unsigned SHADOW_COUNT_MODULUS = 256;
// Deeper "node" elements are skipped whole, so that loading needs no more stack than this.
constexpr int MAX_NODE_NESTING = 256;
// 1 - 17/16777216: the far end of the depth range, in front of the far plane's own depth.
constexpr float SKY_BOX_DEPTH = 0.99999899f;

// A null first argument matches nothing, which covers a reader that has no name to give. The
// second must not be null; callers pass the element constants.
bool equals(const char16_t* a, const char16_t* b)
{
    return a && WCSCMP(a, b) == 0;
}

// A float clock value as the unsigned milliseconds the nodes are given: negatives and NaN 0,
// values past the range the largest.
unsigned toMilliseconds(float time)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up
    // here.
    if (!(time > 0))
        return 0;
    // 4294967296 is 2^32, the first value that no longer fits, and casting it or anything larger
    // to a 32-bit unsigned would be undefined.
    if (time >= 4294967296.0f)
        return 0xFFFFFFFFu;
    // The fraction is cut off, not rounded: 16.9 gives 16.
    return static_cast<unsigned>(time);
}

// For lists that own one reference to each entry. Clearing afterwards leaves no pointer behind to
// an object the drop may have deleted.
template <class T> void dropAll(T& list)
{
    for (auto* object : list)
        object->drop();
    list.clear();
}

// Equal materials and distances: the lighter node first, then by address, so that the order is
// total.
template <class Entry> bool lessByVertexCountThenNode(const Entry& a, const Entry& b)
{
    const int ca = a.Node->getRenderVertexCount(a.RenderData);
    const int cb = b.Node->getRenderVertexCount(b.RenderData);
    if (ca != cb)
        return ca < cb;
    return a.Node < b.Node;
}

// The material keys of solid and transparent entries of one layer: null first, then
// CMaterial::operator<; 0 when the materials compare equal (or both are null). Read through the
// entries' order keys, which give the answers operator== and operator< give.
template <class Entry> int compareMaterials(const Entry& a, const Entry& b)
{
    // At least one is null here, so equal pointers mean both are. Two null materials tie and a
    // lone null sorts first.
    if (!a.Material || !b.Material) {
        if (a.Material == b.Material)
            return 0;
        return a.Material ? 1 : -1;
    }
    const video::CMaterial& mine = *a.Material;
    // One material: equal, or (unequal to itself) after, as it never sorts before itself.
    if (a.Material == b.Material)
        return a.Order.equalsItself(mine) ? 0 : 1;
    const video::CMaterial::SOrderKey& myKey = a.Order.key(mine);
    const video::CMaterial::SOrderKey& theirKey = b.Order.key(*b.Material);
    if (mine.isEqual(myKey, *b.Material, theirKey))
        return 0;
    return mine.isBefore(myKey, *b.Material, theirKey) ? -1 : 1;
}

}  // namespace

// The key is taken on first use and kept, as a sort compares the same entry many times. Later
// calls return the stored key without looking at the argument, so one order object must stay with
// one material.
const video::CMaterial::SOrderKey&
CSceneManager::CMaterialOrder::key(const video::CMaterial& material) const
{
    if (m_taken == NOTHING_TAKEN) {
        m_key = material.getOrderKey();
        m_taken = KEY_TAKEN;
    }
    return m_key;
}

// Works out the answer once and stores it in the same state field that marks the key as taken.
// Both final states count as "key taken" too, since key() only tests for NOTHING_TAKEN.
bool CSceneManager::CMaterialOrder::equalsItself(const video::CMaterial& material) const
{
    if (m_taken != EQUALS_ITSELF && m_taken != DIFFERS_FROM_ITSELF) {
        const video::CMaterial::SOrderKey& own = key(material);
        m_taken = material.isEqual(own, material, own) ? EQUALS_ITSELF : DIFFERS_FROM_ITSELF;
    }
    return m_taken == EQUALS_ITSELF;
}

// Entries with the same render data end up side by side. The casts give a defined order for
// pointers to unrelated objects, which a plain pointer comparison does not promise.
bool CSceneManager::SRenderDataSortNodeEntry::operator<(const SRenderDataSortNodeEntry& other) const
{
    return reinterpret_cast<std::uintptr_t>(RenderData) <
           reinterpret_cast<std::uintptr_t>(other.RenderData);
}

// Higher layers come first, so layer 2 is drawn before layer 0. Within a layer, equal materials
// are grouped to spare state changes, and inside a group the nearer node goes first so that it can
// hide what lies behind it. Entries without a material precede those with one and are ordered by
// node address alone, whatever their distance.
bool CSceneManager::SSolidNodeEntry::operator<(const SSolidNodeEntry& other) const
{
    if (Layer != other.Layer)
        return Layer > other.Layer;
    if (Material && other.Material) {
        const int order = compareMaterials(*this, other);
        if (order != 0)
            return order < 0;
        if (Distance != other.Distance)
            return Distance < other.Distance;
        return lessByVertexCountThenNode(*this, other);
    }
    if (Material || other.Material)
        return !Material;
    return Node < other.Node;
}

// Layers rank as for solids, but distance comes before the material and runs from far to near,
// because blending needs what lies behind to be drawn already. With squared distances 100 and 25,
// the entry at 100 is drawn first. Materials only decide between entries at exactly the same
// distance.
bool CSceneManager::STransparentNodeEntry::operator<(const STransparentNodeEntry& other) const
{
    if (Layer != other.Layer)
        return Layer > other.Layer;
    if (Distance != other.Distance)
        return Distance > other.Distance;
    const int order = compareMaterials(*this, other);
    if (order != 0)
        return order < 0;
    if (Material && other.Material)
        return lessByVertexCountThenNode(*this, other);
    return Node < other.Node;
}

CSceneManagerRootNode::CSceneManagerRootNode(CSceneManager* manager) : CEmptySceneNode(-1)
{
    setSceneManager(manager);
}

// The root stands for the scene itself in a saved file, so its attributes are the manager's: name,
// id and ambient light. Loading comes back the same way through deserializeAttributes.
void CSceneManagerRootNode::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const
{
    getSceneManager()->serializeAttributes(out, options);
}

void CSceneManagerRootNode::deserializeAttributes(io::IAttributes* in,
                                                  io::SAttributeReadWriteOptions* options)
{
    getSceneManager()->deserializeAttributes(in, options);
}

// Takes its own reference to the driver, cursor control, GUI environment and mesh cache, each of
// which the destructor drops again. Without a driver no batch driver is made, and compiling then
// does nothing.
CSceneManager::CSceneManager(video::IVideoDriver* driver,
                             const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                             gui::IGUIEnvironment* guiEnvironment)
    : m_root(nullptr), m_renderDriver(driver), m_driver(driver), m_fileSystem(fileSystem),
      m_guiEnvironment(guiEnvironment), m_cursorControl(cursorControl),
      m_parameters(new (memory::EMH_DEFAULT) io::CAttributes(nullptr))
{
    if (driver)
        m_batchDriver = new (memory::EMH_DEFAULT) video::CBatchDriver(driver);
    m_root = new (memory::EMH_DEFAULT) CSceneManagerRootNode(this);
    m_roots.push_back(*m_root);
    m_cullingEnabled = true;
    if (m_driver)
        m_driver->grab();
    if (m_cursorControl)
        m_cursorControl->grab();
    if (m_guiEnvironment)
        m_guiEnvironment->grab();
    // A cache passed in is grabbed, while a new one already carries its creation reference. Either
    // way the manager holds exactly one, so the destructor can drop it without asking where it
    // came from.
    if (meshCache) {
        m_meshCache = meshCache;
        m_meshCache->grab();
    } else {
        m_meshCache = new (memory::EMH_DEFAULT) CMeshCache(m_driver);
    }
    m_collisionManager = new (memory::EMH_DEFAULT) CSceneCollisionManager(this, m_driver);
    // The list takes over the creation reference, so there is no grab here, unlike in
    // addExternalMeshLoader.
    m_meshLoaders.push_back(new (memory::EMH_DEFAULT) CColladaBinaryFileLoader(this, m_fileSystem));
    ISceneNodeFactory* nodeFactory =
        new (memory::EMH_DEFAULT) CDefaultSceneNodeFactory(this, m_cursorControl, m_fileSystem);
    registerSceneNodeFactory(nodeFactory);
    // Registering took a reference of its own. Dropping the creation reference leaves the factory
    // list as the holder; the animator factory below is handled the same way.
    nodeFactory->drop();
    ISceneNodeAnimatorFactory* animatorFactory =
        new (memory::EMH_DEFAULT) CDefaultSceneNodeAnimatorFactory(this, m_cursorControl);
    registerSceneNodeAnimatorFactory(animatorFactory);
    animatorFactory->drop();
}

// Queued nodes are removed first, while the tree and the services they may use still exist. The
// camera is let go before the root, and the root list is emptied before the root's own reference
// goes, so that it keeps no entry for a deleted node.
CSceneManager::~CSceneManager()
{
    clearDeletionList();
    if (m_cursorControl)
        m_cursorControl->drop();
    m_collisionManager->drop();
    if (m_guiEnvironment)
        m_guiEnvironment->drop();
    dropAll(m_meshLoaders);
    setActiveCamera(nullptr);
    m_meshCache->drop();
    dropAll(m_nodeFactories);
    dropAll(m_animatorFactories);
    m_roots.clear();
    m_root->drop();
    if (m_batchDriver)
        m_batchDriver->drop();
    if (m_driver)
        m_driver->drop();
    m_parameters->drop();
}

// --- frame ---------------------------------------------------------------------------------

void CSceneManager::update(float timeMs, bool updateTimeOnly)
{
    // TIME_FROM_TIMER is a marker, not a duration: it sets the clock to the system timer. Any
    // other value is added to the clock, so a step of 16 takes it from 100 to 116.
    if (timeMs == TIME_FROM_TIMER)
        m_time = static_cast<float>(os::Timer::getTime());
    else
        m_time += timeMs;
    const unsigned t = toMilliseconds(m_time);
    // Both calls hand the same time to the root; the flag chooses between passing on the time
    // alone and running the animation.
    if (updateTimeOnly)
        m_root->onUpdateTime(t);
    else
        m_root->onAnimate(t);
}

// The order matters: drawInit selects the driver, setupCamera fixes the view position used for
// distances and culling, registration fills the lists, and renderLists draws and empties them. A
// null start draws the whole scene.
void CSceneManager::drawAll(ISceneNode* start)
{
    drawInit(m_driver);
    setupCamera();
    registerSceneNodes(start);
    renderLists(m_driver);
    m_currentRenderPass = ESNRP_NONE;
    publishStatistics();
}

void CSceneManager::drawAll(const SceneNodeVector& starts)
{
    // Uses whichever driver was selected last, whereas the single-start overload goes back to
    // m_driver.
    drawInit(m_renderDriver);
    setupCamera();
    registerSceneNodes(starts);
    renderLists(m_renderDriver);
    m_currentRenderPass = ESNRP_NONE;
    publishStatistics();
}

// Publishes the counts gathered since the last call and starts again from zero. Compiling
// registers nodes too but does not publish, so its counts show up in the next draw. "culled"
// counts refused registrations, not nodes that isCulled kept out of the walk: ten calls, one of
// them with a null node, give calls 10 and culled 1.
void CSceneManager::publishStatistics()
{
    m_parameters->setAttribute("calls", static_cast<int>(m_registrationCalls));
    m_parameters->setAttribute("culled", static_cast<int>(m_culledRegistrations));
    m_registrationCalls = 0;
    m_culledRegistrations = 0;
}

// Makes the given driver the current one. compileFrom relies on this to send a whole draw to the
// batch driver, and sets m_renderDriver back itself afterwards.
void CSceneManager::drawInit(video::IVideoDriver* driver)
{
    m_renderDriver = driver;
    m_parameters->setAttribute("drawn", 0);
    if (driver)
        driver->setOption(ALLOW_ZWRITE_ON_TRANSPARENT_OPTION,
                          m_parameters->getBool("Allow_ZWrite_On_Transparent"));
}

// Without an active camera, distances are measured from the origin. The position is read after the
// camera's own registration call, so a change made there is already included. Should the tree walk
// register the same node for the camera pass again, the duplicate check there refuses it.
void CSceneManager::setupCamera()
{
    m_camWorldPos = core::vector3d<float>(0, 0, 0);
    if (m_activeCamera) {
        m_activeCamera->onRegisterSceneNode();
        m_camWorldPos = m_activeCamera->getAbsolutePosition();
    }
}

// A null start means the root. The tests stop at the first failure, so a hidden node is not tested
// for culling, and a hidden or culled one is not asked to register.
void CSceneManager::walkForRegistration(ISceneNode* start, bool cull)
{
    walkSubtree(start ? start : m_root, [&](ISceneNode* node) {
        return node->isVisible() && !(cull && isCulled(node)) && node->onRegisterSceneNode();
    });
}

void CSceneManager::registerSceneNodes(ISceneNode* start)
{
    walkForRegistration(start, true);
}

// An empty list registers nothing, but a null entry stands for the whole scene. Starts that
// overlap are walked once each, so nodes they share are registered more than once.
void CSceneManager::registerSceneNodes(const SceneNodeVector& starts)
{
    for (ISceneNode* start : starts)
        registerSceneNodes(start);
}

// Culling is off because a compiled batch has to hold the geometry for any later view, not just
// what the camera sees now.
void CSceneManager::registerSceneNodesCompile(ISceneNode* start)
{
    walkForRegistration(start, false);
}

void CSceneManager::registerSceneNodesCompile(const SceneNodeVector& starts)
{
    for (ISceneNode* start : starts)
        registerSceneNodesCompile(start);
}

// Answers "not culled" whenever there is nothing to test against: culling switched off, no active
// camera, or a camera without a frustum.
bool CSceneManager::isCulled(const ISceneNode* node) const
{
    if (!m_cullingEnabled || !m_activeCamera)
        return false;
    const SViewFrustum* frustum = m_activeCamera->getViewFrustum();
    if (!frustum)
        return false;
    switch (node->getAutomaticCulling()) {
    case EAC_BOX:
        // Coarse test: the frustum's bounding box is larger than the frustum, so a node just
        // outside its slanted sides is still kept.
        return !node->getTransformedBoundingBox().intersectsWithBox(frustum->BoundingBox);
    case EAC_FRUSTUM_BOX:
        return !frustum->intersects(node->getTransformedBoundingBox());
    case EAC_FRUSTUM_BOX_3: {
        const core::aabbox3d<float>& box = node->getTransformedBoundingBox();
        // The box test settles the clear misses first, and only boxes that touch the frustum's
        // bounds go on to the second test.
        return !box.intersectsWithBox(frustum->BoundingBox) ||
               !frustum->intersectsWithoutBoxTest3(box);
    }
    default:
        return false;
    }
}

// Tests a box that need not belong to a node, by the type the caller names. It does not consult
// m_cullingEnabled, and types other than the two handled here count as not culled.
bool CSceneManager::isCulled(const core::aabbox3d<float>& box, E_CULLING_TYPE type) const
{
    const SViewFrustum* frustum = m_activeCamera ? m_activeCamera->getViewFrustum() : nullptr;
    if (!frustum)
        return false;
    switch (type) {
    case EAC_BOX:
        return !box.intersectsWithBox(frustum->BoundingBox);
    case EAC_FRUSTUM_BOX:
        return !frustum->intersects(box);
    default:
        return false;
    }
}

// Files a node in the list of its pass and returns whether it was accepted. Nodes call this from
// onRegisterSceneNode. The entries keep a plain node pointer, so the node must live until the
// lists are rendered; addToDeletionQueue exists for nodes that have to go during a draw.
bool CSceneManager::registerNodeForRendering(ISceneNode* node,
                                             const boost::intrusive_ptr<video::CMaterial>& material,
                                             void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                             const core::vector3d<float>* position, int layer)
{
    ++m_registrationCalls;
    if (!node || pass == ESNRP_NONE) {
        ++m_culledRegistrations;
        return false;
    }
    const core::vector3d<float> nodePosition = node->getAbsoluteTransformation().getTranslation();
    // NODE_LAYER is a marker that asks for the node's own layer; any other value overrides it for
    // this entry.
    const int entryLayer = layer == NODE_LAYER ? node->getRenderingLayer() : layer;
    // Computed only for the solid and transparent lists. The camera offset is added to a squared
    // distance: a point at (3, 4, 0) seen from the origin gives 25, and an offset of 10 makes it
    // 35. A larger value moves a solid back within its material group but brings a transparent
    // entry forward, as those are drawn far to near.
    const auto entryDistance = [&] {
        return m_camWorldPos.getDistanceFromSQ(position ? *position : nodePosition) +
               node->getCameraOffset();
    };
    const auto toSolid = [&] {
        m_solidList.push_back({node, renderData, material, entryLayer, entryDistance()});
    };
    const auto toTransparent = [&] {
        m_transparentList.push_back({node, renderData, material, entryLayer, entryDistance()});
    };
    switch (pass) {
    // Half the squared size of the box is taken off the squared distance, so large lights rank as
    // nearer. At distance 10 with an extent of (4, 4, 4) the key is 100 - 0.5 * 48 = 76. The
    // node's own position counts here, not the position argument.
    case ESNRP_LIGHT: {
        const core::vector3d<double> d(nodePosition.X - m_camWorldPos.X,
                                       nodePosition.Y - m_camWorldPos.Y,
                                       nodePosition.Z - m_camWorldPos.Z);
        const core::vector3d<float> e = node->getBoundingBox().getExtent();
        const core::vector3d<double> extent(e.X, e.Y, e.Z);
        m_lightList.push_back({node, renderData, d.getLengthSQ() - 0.5 * extent.getLengthSQ()});
        return true;
    }
    case ESNRP_SKY_BOX:
        m_skyBoxList.push_back({node, renderData});
        return true;
    // The material picks the list. A compile has no separate transparent stage, so there
    // everything goes among the solids, as it does for ESNRP_TRANSPARENT below.
    case ESNRP_AUTOMATIC:
        if (!m_compiling && detail::isBlending(material.get()))
            toTransparent();
        else
            toSolid();
        return true;
    case ESNRP_SOLID:
        toSolid();
        return true;
    case ESNRP_SHADOW:
        m_shadowList.push_back({node, renderData});
        return true;
    case ESNRP_TRANSPARENT:
        if (m_compiling)
            toSolid();
        else
            toTransparent();
        return true;
    default:
        // The camera pass, and every pass number past the known ones.
        for (const SUnsortedNodeEntry& entry : m_cameraList) {
            // The first registration stands, and a repeat is refused and counted as culled. A
            // plain search is enough for a list this short-lived.
            if (entry.Node == node) {
                ++m_culledRegistrations;
                return false;
            }
        }
        m_cameraList.push_back({node, renderData});
        return true;
    }
}

namespace {

// Chosen for entry types that have a Layer member. For the others the second parameter's type
// cannot be formed, this overload drops out, and the variadic one below answers 0. Callers pass
// nullptr because a real pointer match beats the ellipsis.
template <class Entry> int layerOf(const Entry& entry, decltype(Entry::Layer)* = nullptr)
{
    return entry.Layer;
}
template <class Entry> int layerOf(const Entry&, ...)
{
    return 0;
}

}  // namespace

// Heapsort does not keep the order of entries that compare equal, so any order that matters must
// be settled by the entry's operator<.
template <class Entry> void CSceneManager::sortList(Vector<Entry>& list)
{
    if (list.size() >= 2)
        core::heapsort(list.data(), static_cast<int>(list.size()));
}

// Renders one list in its present order and empties it. Before each render() call it publishes the
// current and the following entry, so that a node can see what comes next. With entries A and B, A
// is rendered with B as next, then B with an empty next.
template <class Entry>
void CSceneManager::renderList(Vector<Entry>& list, E_SCENE_NODE_RENDER_PASS pass)
{
    m_currentRenderPass = pass;
    // Taken before the empty end entry is added, so that entry is never rendered. A node
    // registered into this same list during the loop lands beyond it and is cleared without being
    // drawn.
    const std::size_t count = list.size();
    // The end entry makes list[i + 1] valid for the last node, and list[0] valid when the list is
    // empty.
    list.push_back(Entry{});
    m_currentEntry = m_nextEntry;
    m_nextEntry = {list[0].Node, list[0].RenderData, layerOf(list[0], nullptr)};
    for (std::size_t i = 0; i < count; ++i) {
        m_currentEntry = {list[i].Node, list[i].RenderData, layerOf(list[i], nullptr)};
        m_nextEntry = {list[i + 1].Node, list[i + 1].RenderData, layerOf(list[i + 1], nullptr)};
        list[i].Node->render(list[i].RenderData);
    }
    // Next is the empty end entry by now, so after the pass getCurrentRenderedNode reports no
    // node.
    m_currentEntry = m_nextEntry;
    list.clear();
}

void CSceneManager::renderShadows(video::IVideoDriver* driver)
{
    // Shadow volumes must not show up as colour themselves. The mask has to be opened again before
    // the quad below, or the quad would be invisible too.
    driver->setColorMask(false, false, false, false);
    const unsigned count = static_cast<unsigned>(m_shadowList.size()) % SHADOW_COUNT_MODULUS;
    if (count > 1)
        sortList(m_shadowList);
    renderList(m_shadowList, ESNRP_SHADOW);
    driver->setColorMask(true, true, true, true);
    // Without the shadow material the volumes drew nothing, and the zone has no stencil test.
    const boost::intrusive_ptr<video::CMaterial>& material = IShadowVolumeSceneNode::Material;
    if (count == 0 || !material)
        return;
    material->setBaseTechnique(IShadowVolumeSceneNode::TechniqueDraw);
    driver->setMaterial(material, material->getTechnique(), nullptr);
    // The same colour in all four corners gives a flat tint over the screen.
    const video::SColor colors[4] = {m_shadowColor, m_shadowColor, m_shadowColor, m_shadowColor};
    driver->drawFullScreenQuad(colors);
}

// Draws every list in a fixed order. The camera pass comes first so that later passes have their
// view, and lights come before the geometry they light. Shadows follow the solids and the sky box,
// so the tint falls on those and not on transparent surfaces, which are blended last.
void CSceneManager::renderLists(video::IVideoDriver* driver)
{
    renderList(m_cameraList, ESNRP_CAMERA);

    // Last draw's lights are thrown away here, and the light pass further down supplies the
    // current ones.
    driver->deleteAllDynamicLights();
    if (video::CGlobalMaterialParameterManager* globals =
            driver->getGlobalMaterialParameterManager()) {
        const std::uint16_t ambient = driver->getSceneAmbientLightParameterId();
        if (ambient != video::IVideoDriver::NO_PARAMETER)
            globals->setParameter(ambient, 0, m_ambientLight);
    }

    // Sorting must come before the cut, which keeps the front of the list: with 11 lights and room
    // for 8, the three with the largest keys are dropped.
    sortList(m_lightList);
    // The nearest lights the driver can take.
    if (m_lightList.size() > driver->getDynamicLightCapacity())
        m_lightList.resize(driver->getDynamicLightCapacity());
    renderList(m_lightList, ESNRP_LIGHT);

    sortList(m_solidList);
    renderList(m_solidList, ESNRP_SOLID);

    // The current range is saved because it need not be 0 to 1. The sky box gets one single depth,
    // so its own shape has no influence and anything drawn nearer stays in front of it.
    float depthNear = 0;
    float depthFar = 1;
    driver->getDepthRange(depthNear, depthFar);
    driver->setDepthRange(SKY_BOX_DEPTH, SKY_BOX_DEPTH);
    renderList(m_skyBoxList, ESNRP_SKY_BOX);
    driver->setDepthRange(depthNear, depthFar);

    renderShadows(driver);

    sortList(m_transparentList);
    renderList(m_transparentList, ESNRP_TRANSPARENT);

    // Only now is it fine to let nodes go, as every list that pointed to them has been rendered
    // and cleared.
    clearDeletionList();
}

// Meant to be called from inside a node's render(). Both outputs are optional, the node is null
// outside a pass, and the layer is 0 for lists whose entries have none.
ISceneNode* CSceneManager::getCurrentRenderedNode(void** renderData, int* layer) const
{
    if (renderData)
        *renderData = m_currentEntry.RenderData;
    if (layer)
        *layer = m_currentEntry.Layer;
    return m_currentEntry.Node;
}

// A null node means the current one is the last of its list, which is the moment to finish
// anything gathered across neighbouring nodes.
ISceneNode* CSceneManager::getNextRenderedNode(void** renderData, int* layer) const
{
    if (renderData)
        *renderData = m_nextEntry.RenderData;
    if (layer)
        *layer = m_nextEntry.Layer;
    return m_nextEntry.Node;
}

// Returns the pass it replaces, so that a caller can switch for a while and put the old one back.
E_SCENE_NODE_RENDER_PASS CSceneManager::setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass)
{
    const E_SCENE_NODE_RENDER_PASS previous = m_currentRenderPass;
    m_currentRenderPass = pass;
    return previous;
}

void CSceneManager::setActiveCamera(ICameraSceneNode* camera)
{
    // Grabbing before dropping matters when the same camera is set again: if the manager held its
    // only reference, dropping first would delete it.
    if (camera)
        camera->grab();
    if (m_activeCamera)
        m_activeCamera->drop();
    m_activeCamera = camera;
}

// Only the active camera receives user events; without one the event counts as not handled.
bool CSceneManager::postEventFromUser(const SEvent& event)
{
    return m_activeCamera && m_activeCamera->onEvent(event);
}

// The queue holds its own reference, so the node stays alive until clearDeletionList has removed
// it. A node queued twice is held twice and let go twice.
void CSceneManager::addToDeletionQueue(ISceneNode* node)
{
    if (!node)
        return;
    node->grab();
    m_deletionList.push_back(node);
}

void CSceneManager::clearDeletionList()
{
    // A removal may queue further nodes: take the list as it stands.
    for (std::size_t i = 0; i < m_deletionList.size(); ++i) {
        // Goes by index and reads the size afresh each round, because a push_back during remove()
        // may move the storage and would invalidate iterators.
        ISceneNode* node = m_deletionList[i];
        // Removing may release the parent's reference; the queue's own one keeps the node alive
        // until the drop that follows.
        node->remove();
        node->drop();
    }
    m_deletionList.clear();
}

// --- compile -------------------------------------------------------------------------------

template <class Start>
CBatchSceneNode* CSceneManager::compileFrom(const Start& starts, CBatchSceneNode* target,
                                            bool setupFlag, ISegmentCompileCallback* userCallback,
                                            const core::vector3d<float>& cellSize)
{
    // No driver means no batch driver: the target comes back as it was, which may be null.
    if (!m_batchDriver)
        return target;
    // A node made here is returned with its creation reference, which then belongs to the caller.
    if (!target)
        target = new (memory::EMH_DEFAULT) CBatchSceneNode(-1);
    SDefaultSegmentCompileCallback segment(target, this, userCallback);
    SDefaultEndOfBatchCallback endOfBatch(target, &segment, m_driver, video::EBU_CLIENT);
    // Both callbacks are locals of this function, so they must be unregistered before it returns.
    m_batchDriver->setCompileCallbacks(&segment, &endOfBatch);
    m_batchDriver->initBuffer();
    m_batchDriver->setCellSize(cellSize);
    drawInit(m_batchDriver);
    // Saved and put back rather than simply cleared, so that a compile started within another does
    // not end the outer one's state.
    const bool wasCompiling = m_compiling;
    m_compiling = true;
    // setupCamera is not run here, so solid entries are sorted by their distance from the camera
    // position of the last draw.
    registerSceneNodesCompile(starts);
    // Still compiling while the lists render: mesh nodes then draw every buffer into the batch,
    // transparent ones among the solids.
    renderLists(m_batchDriver);
    m_compiling = wasCompiling;
    // Flushing comes before finalize(), so that whatever the batch driver still holds reaches the
    // callbacks in time, and the target is set up only once its contents are complete.
    m_batchDriver->flush();
    endOfBatch.finalize();
    target->setup(setupFlag, m_driver);
    // drawInit pointed this at the batch driver; later draws and attribute collections need the
    // real one again.
    m_renderDriver = m_driver;
    m_batchDriver->releaseBuffer();
    m_batchDriver->setCompileCallbacks(nullptr, nullptr);
    return target;
}

CBatchSceneNode* CSceneManager::compile(const SceneNodeVector& starts, CBatchSceneNode* target,
                                        bool setupFlag, ISegmentCompileCallback* userCallback,
                                        core::vector3d<float> cellSize)
{
    return compileFrom(starts, target, setupFlag, userCallback, cellSize);
}

CBatchSceneNode* CSceneManager::compile(ISceneNode* start, CBatchSceneNode* target, bool setupFlag,
                                        ISegmentCompileCallback* userCallback,
                                        core::vector3d<float> cellSize)
{
    return compileFrom(start, target, setupFlag, userCallback, cellSize);
}

// --- services ------------------------------------------------------------------------------

void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    out->addString("Name", m_root->getName());
    out->addInt("Id", m_root->getID());
    out->addColorf("AmbientLight", m_ambientLight);
}

// Values that are absent from the collection keep their present setting.
void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    if (in->existsAttribute("Name"))
        m_root->setName(in->getString("Name"));
    if (in->existsAttribute("Id"))
        m_root->setID(in->getInt("Id"));
    if (in->existsAttribute("AmbientLight"))
        m_ambientLight = in->getColorf("AmbientLight");
    // The root is always brought back to a neutral state, whatever it was before. A leftover
    // transform would shift every loaded node, a hidden root would stop the registration walk, and
    // a debug root would make writeSceneNode write nothing.
    m_root->setPosition(core::vector3d<float>(0, 0, 0));
    m_root->setRotation(core::quaternion(0, 0, 0, 1));
    m_root->setScale(core::vector3d<float>(1, 1, 1));
    m_root->setVisible(true);
    m_root->setAutomaticCulling(EAC_OFF);
    m_root->setIsDebugObject(false);
    m_root->updateAbsolutePosition(false);
}

ISceneNode* CSceneManager::getSceneNodeFromId(int id, ISceneNode* start)
{
    ISceneNode* found = nullptr;
    walkSubtree(start ? start : m_root, [&](ISceneNode* node) {
        // The test for an earlier find keeps the first match even if the walk goes on to other
        // branches after a false.
        if (!found && node->getID() == id)
            found = node;
        return !found;
    });
    return found;
}

// A null start searches from the root, as in the lookups by name and type that follow.
ISceneNode* CSceneManager::getSceneNodeFromUID(const char* uid, ISceneNode* start)
{
    return (start ? start : m_root)->getSceneNodeFromUID(uid);
}

ISceneNode* CSceneManager::getSceneNodeFromName(const char* name, ISceneNode* start)
{
    return (start ? start : m_root)->getSceneNodeFromName(name);
}

ISceneNode* CSceneManager::getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start)
{
    return (start ? start : m_root)->getSceneNodeFromType(type);
}

void CSceneManager::getSceneNodesFromType(E_SCENE_NODE_TYPE type, SceneNodeVector& out,
                                          ISceneNode* start)
{
    (start ? start : m_root)->getSceneNodesFromType(type, out);
}

// Empties the tree but keeps the root with its name and id. The active camera stays set and alive,
// since the manager holds its own reference to it.
void CSceneManager::clear()
{
    m_root->removeAll();
}

ISceneNode* CSceneManager::addSceneNode(const char* typeName, ISceneNode* parent)
{
    if (!parent)
        parent = m_root;
    // Newest factory first, so one registered by the application can take over type names from the
    // default factory, which the constructor registers.
    for (auto it = m_nodeFactories.rbegin(); it != m_nodeFactories.rend(); ++it) {
        if (ISceneNode* node = (*it)->addSceneNode(typeName, parent))
            return node;
    }
    return nullptr;
}

const char* CSceneManager::getSceneNodeTypeName(E_SCENE_NODE_TYPE type)
{
    for (auto it = m_nodeFactories.rbegin(); it != m_nodeFactories.rend(); ++it) {
        if (const char* name = (*it)->getCreateableSceneNodeTypeName(type))
            return name;
    }
    return nullptr;
}

const char* CSceneManager::getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type)
{
    // Runs oldest first, unlike the node factories, so the default factory has the first say.
    // readAnimators goes in the same direction.
    for (ISceneNodeAnimatorFactory* factory : m_animatorFactories) {
        if (const char* name = factory->getCreateableSceneNodeAnimatorTypeName(type))
            return name;
    }
    return nullptr;
}

// Loaders added later are asked first in getMesh, ahead of the built-in one.
void CSceneManager::addExternalMeshLoader(IMeshLoader* loader)
{
    if (!loader)
        return;
    loader->grab();
    m_meshLoaders.push_back(loader);
}

void CSceneManager::registerSceneNodeFactory(ISceneNodeFactory* factory)
{
    if (!factory)
        return;
    factory->grab();
    m_nodeFactories.push_back(factory);
}

void CSceneManager::registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory)
{
    if (!factory)
        return;
    factory->grab();
    m_animatorFactories.push_back(factory);
}

// The new manager shares the driver, file system, cursor control, mesh cache and GUI environment
// but has its own tree and clock. Factories and loaders added to this manager are not passed on;
// the new one starts with the default set. The caller owns the returned reference.
CSceneManager* CSceneManager::createNewSceneManager(bool cloneContent)
{
    CSceneManager* manager = new (memory::EMH_DEFAULT)
        CSceneManager(m_renderDriver, m_fileSystem, m_cursorControl, m_meshCache, m_guiEnvironment);
    if (cloneContent) {
        CSceneManagerRootNode* root = manager->getRootSceneNode();
        root->setName(m_root->getName());
        root->setID(m_root->getID());
        m_root->forEachChild([root](ISceneNode& child) {
            if (ISceneNode* copy = child.clone()) {
                root->addChild(copy);
                // The new root keeps its own reference to the child, so the one from clone() is
                // given back. A child whose clone() yields null is left out.
                copy->drop();
            }
        });
    }
    return manager;
}

// Looks in the cache first, so that a mesh already loaded does not cost a file access. The file
// opened here is dropped here; the overload taking a file leaves that to its caller.
boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(const char* fileName)
{
    if (!fileName)
        return nullptr;
    if (boost::intrusive_ptr<IAnimatedMesh> cached = m_meshCache->getMeshByFilename(fileName))
        return cached;
    io::IReadFile* file = m_fileSystem ? m_fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Could not load mesh, because file could not be opened.", fileName,
                         ELL_ERROR);
        return nullptr;
    }
    const boost::intrusive_ptr<IAnimatedMesh> mesh = getMesh(file);
    file->drop();
    return mesh;
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const char* name = file->getFileName();
    if (boost::intrusive_ptr<IAnimatedMesh> cached = m_meshCache->getMeshByFilename(name))
        return cached;
    // Only the extension test uses the lower-case name, so "ROOM.EXT" finds the same loader as
    // "room.ext". Cache and log get the name as it came.
    const core::stringc lowerName = detail::lowerAsciiCopy(name);
    boost::intrusive_ptr<IAnimatedMesh> mesh;
    for (auto it = m_meshLoaders.rbegin(); it != m_meshLoaders.rend() && !mesh; ++it) {
        if (!(*it)->isALoadableFileExtension(lowerName.c_str()))
            continue;
        // A loader that was tried earlier may have read part of the file before giving up, so each
        // one starts from the beginning.
        file->seek(0, false);
        mesh = (*it)->createMesh(file);
        if (mesh)
            m_meshCache->addMesh(name, mesh);
    }
    if (mesh)
        os::Printer::log("Loaded mesh", name, ELL_INFORMATION);
    else
        os::Printer::log("Could not load mesh, file format seems to be unsupported", name,
                         ELL_ERROR);
    return mesh;
}

// --- XML scenes ----------------------------------------------------------------------------

bool CSceneManager::saveScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    io::IWriteFile* file =
        m_fileSystem && fileName ? m_fileSystem->createAndWriteFile(fileName, false) : nullptr;
    if (!file)
        return false;
    const bool saved = saveScene(file, serializer);
    file->drop();
    return saved;
}

// False means there was no file, no file system or no XML writer. The file remains the caller's to
// drop.
bool CSceneManager::saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer)
{
    if (!file || !m_fileSystem)
        return false;
    io::IXMLWriter* writer = m_fileSystem->createXMLWriter(file);
    if (!writer)
        return false;
    writer->writeXMLHeader();
    writeSceneNode(writer, m_root, serializer);
    writer->drop();
    return true;
}

// Writes one node and then its children by recursion. A debug node is left out together with
// everything below it. The root becomes the scene element and has no type, because on loading it
// is matched with the existing root instead of being created.
void CSceneManager::writeSceneNode(io::IXMLWriter* writer, ISceneNode* node,
                                   ISceneUserDataSerializer* serializer)
{
    if (!writer || !node || node->isDebugObject())
        return;
    const bool isRoot = node == m_root;
    const char16_t* element = isRoot ? SCENE_ELEMENT : NODE_ELEMENT;
    if (isRoot) {
        writer->writeElement(element, false);
    } else {
        const char* typeName = getSceneNodeTypeName(node->getType());
        const core::stringw type = core::stringc2stringw(typeName ? typeName : "");
        writer->writeElement(element, false, TYPE_ATTRIBUTE, type.c_str());
    }
    writer->writeLineBreak();
    writer->writeLineBreak();

    io::IAttributes* attributes = m_fileSystem->createEmptyAttributes(m_renderDriver);
    node->serializeAttributes(attributes, nullptr);
    if (attributes->getAttributeCount() != 0) {
        io::CXMLAttributesWriter(writer, false).write(attributes);
        writer->writeLineBreak();
    }

    if (node->getMaterialCount() != 0 && m_renderDriver) {
        writer->writeElement(MATERIALS_ELEMENT, false);
        writer->writeLineBreak();
        writer->writeClosingTag(MATERIALS_ELEMENT);
        writer->writeLineBreak();
    }

    if (!node->getAnimators().empty()) {
        writer->writeElement(ANIMATORS_ELEMENT, false);
        writer->writeLineBreak();
        for (ISceneNodeAnimator* animator : node->getAnimators()) {
            // The collection from the node's own attributes is reused, so it has to be emptied for
            // each animator. "Type" is added because readAnimators picks the factory by it.
            attributes->clear();
            const char* typeName = getAnimatorTypeName(animator->getType());
            attributes->addString("Type", typeName ? typeName : "");
            animator->serializeAttributes(attributes, nullptr);
            io::CXMLAttributesWriter(writer, false).write(attributes);
        }
        writer->writeClosingTag(ANIMATORS_ELEMENT);
        writer->writeLineBreak();
    }

    if (serializer) {
        // The serializer hands over a reference, dropped below, or null when the node has no user
        // data, in which case no element is written.
        if (io::IAttributes* userData = serializer->buildUserData(node)) {
            writer->writeLineBreak();
            writer->writeElement(USER_DATA_ELEMENT, false);
            writer->writeLineBreak();
            io::CXMLAttributesWriter(writer, false).write(userData);
            writer->writeClosingTag(USER_DATA_ELEMENT);
            writer->writeLineBreak();
            writer->writeLineBreak();
            userData->drop();
        }
    }

    node->forEachChild([&](ISceneNode& child) { writeSceneNode(writer, &child, serializer); });
    attributes->drop();
    writer->writeClosingTag(element);
    writer->writeLineBreak();
    writer->writeLineBreak();
}

bool CSceneManager::loadScene(const char* fileName, ISceneUserDataSerializer* serializer)
{
    io::IReadFile* file =
        m_fileSystem && fileName ? m_fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        os::Printer::log("Unable to open scene file", fileName ? fileName : "", ELL_ERROR);
        return false;
    }
    const bool loaded = loadScene(file, serializer);
    file->drop();
    return loaded;
}

namespace {

// Reads on past the end of the element the reader stands on.
void skipElement(CSceneManager::XMLReader* reader)
{
    // Counts open elements, starting with the one the reader stands on. For a node holding one
    // attributes element the count goes 1, 2, 1, 0, and the reader stops on the node's end tag. It
    // also stops when the input runs out.
    int depth = 1;
    while (reader->read()) {
        const io::E_XML_NODE_TYPE type = reader->getNodeType();
        if (type == io::EXNT_ELEMENT)
            ++depth;
        else if (type == io::EXNT_ELEMENT_END && --depth == 0)
            return;
    }
}

void logUnknownElement(const char16_t* name)
{
    const core::stringc narrow = core::stringw2stringc(name ? name : u"");
    os::Printer::log("Found unknown element in scene file", narrow.c_str(), ELL_INFORMATION);
}

}  // namespace

// Adds to the present scene: existing nodes stay, while the root takes on the attributes read.
// False is returned when there is no file or no reader; unknown elements are logged and skipped
// without failing the load.
bool CSceneManager::loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer)
{
    if (!file) {
        os::Printer::log("Unable to open scene file", ELL_ERROR);
        return false;
    }
    XMLReader* reader = m_fileSystem ? m_fileSystem->createXMLReader(file) : nullptr;
    if (!reader) {
        os::Printer::log("Scene is not a valid XML file", file->getFileName(), ELL_ERROR);
        return false;
    }
    // Reset for each load, so that the nesting message appears at most once per file.
    m_loadNestingLogged = false;
    while (reader->read()) {
        if (reader->getNodeType() != io::EXNT_ELEMENT)
            continue;
        if (equals(reader->getNodeName(), SCENE_ELEMENT)) {
            readSceneNodeAt(reader, nullptr, serializer, 0);
        } else {
            logUnknownElement(reader->getNodeName());
            skipElement(reader);
        }
    }
    reader->drop();
    return true;
}

void CSceneManager::readSceneNode(XMLReader* reader, ISceneNode* parent,
                                  ISceneUserDataSerializer* serializer)
{
    readSceneNodeAt(reader, parent, serializer, 0);
}

// Reads one element and everything in it, and leaves the reader on its end tag. A null parent
// together with the scene element means the root. If a node cannot be created, its contents are
// still read to keep the reader in step, and the nodes inside are not created either, as their
// parent is null.
void CSceneManager::readSceneNodeAt(XMLReader* reader, ISceneNode* parent,
                                    ISceneUserDataSerializer* serializer, int depth)
{
    ISceneNode* node = nullptr;
    if (parent) {
        if (equals(reader->getNodeName(), NODE_ELEMENT)) {
            const char16_t* type = reader->getAttributeValue(TYPE_ATTRIBUTE);
            core::stringc typeName;
            if (type)
                typeName = core::stringw2stringc(type);
            if (type)
                node = addSceneNode(typeName.c_str(), parent);
            if (!node)
                os::Printer::log("Could not create scene node of unknown type", typeName.c_str(),
                                 ELL_INFORMATION);
        }
    } else if (equals(reader->getNodeName(), SCENE_ELEMENT)) {
        node = m_root;
    }

    while (reader->read()) {
        const io::E_XML_NODE_TYPE type = reader->getNodeType();
        const char16_t* name = reader->getNodeName();
        if (type == io::EXNT_ELEMENT_END) {
            // Nested nodes use up their own end tags in the recursive call, so an end tag of this
            // kind seen here belongs to the current element. Other end tags are passed over.
            if (equals(name, NODE_ELEMENT) || equals(name, SCENE_ELEMENT))
                break;
            continue;
        }
        if (type != io::EXNT_ELEMENT)
            continue;
        if (equals(name, ATTRIBUTES_ELEMENT)) {
            // Read even when there is no node, so that the reader moves past the block.
            io::IAttributes* attributes = readAttributesBlock(reader);
            if (node)
                node->deserializeAttributes(attributes, nullptr);
            attributes->drop();
        } else if (equals(name, MATERIALS_ELEMENT)) {
            readMaterials(reader, node);
        } else if (equals(name, ANIMATORS_ELEMENT)) {
            readAnimators(reader, node);
        } else if (equals(name, USER_DATA_ELEMENT)) {
            readUserData(reader, node, serializer);
        } else if (equals(name, NODE_ELEMENT)) {
            // The outermost element has depth 0, so the deepest one read has depth 255; a node
            // inside that gives 255 + 1 >= 256 and is skipped with all it contains.
            if (depth + 1 >= MAX_NODE_NESTING) {
                if (!m_loadNestingLogged)
                    os::logFailure("CSceneManager::loadScene",
                                   "nodes nested deeper than %d levels are skipped",
                                   MAX_NODE_NESTING);
                m_loadNestingLogged = true;
                skipElement(reader);
            } else {
                readSceneNodeAt(reader, node, serializer, depth + 1);
            }
        } else {
            // Also a "talvek_scene" inside the scene: only the document's root is one.
            logUnknownElement(name);
            // Its end tag would otherwise be taken for the end of the current node and cut the
            // reading short.
            if (equals(name, SCENE_ELEMENT))
                skipElement(reader);
        }
    }

    // Called last, when attributes, animators, user data and children are in place. Children
    // therefore report before their parent, and the root reports last.
    if (node && serializer)
        serializer->onNodeLoaded(node);
}

// The caller gets the collection's creation reference and must drop it.
io::IAttributes* CSceneManager::readAttributesBlock(XMLReader* reader)
{
    io::IAttributes* attributes = m_fileSystem->createEmptyAttributes(m_renderDriver);
    io::CXMLAttributesReader(reader, true).read(attributes);
    return attributes;
}

// Hands every attributes block up to the end tag endName to the callback, or stops when the input
// runs out. The block is dropped straight after the call, so a callback that wants to keep it must
// take its own reference.
template <class OnAttributes>
void CSceneManager::readAttributeList(XMLReader* reader, const char16_t* endName,
                                      OnAttributes&& onAttributes)
{
    while (reader->read()) {
        const io::E_XML_NODE_TYPE type = reader->getNodeType();
        if (type == io::EXNT_ELEMENT_END && equals(reader->getNodeName(), endName))
            return;
        if (type == io::EXNT_ELEMENT && equals(reader->getNodeName(), ATTRIBUTES_ELEMENT)) {
            io::IAttributes* attributes = readAttributesBlock(reader);
            onAttributes(attributes);
            attributes->drop();
        }
    }
}

void CSceneManager::readMaterials(XMLReader* reader, ISceneNode*)
{
    readAttributeList(reader, MATERIALS_ELEMENT, [](io::IAttributes*) {});
}

void CSceneManager::readAnimators(XMLReader* reader, ISceneNode* node)
{
    readAttributeList(reader, ANIMATORS_ELEMENT, [&](io::IAttributes* attributes) {
        if (!node)
            return;
        const core::stringc type = attributes->getString("Type");
        // The first factory that recognises the type wins. A type that none of them knows adds no
        // animator, and reading goes on with the next block.
        for (ISceneNodeAnimatorFactory* factory : m_animatorFactories) {
            if (ISceneNodeAnimator* animator =
                    factory->createSceneNodeAnimator(type.c_str(), node)) {
                animator->deserializeAttributes(attributes, nullptr);
                // Gives back the creation reference. The animator lives on only through the node
                // that was passed to the factory.
                animator->drop();
                return;
            }
        }
    });
}

void CSceneManager::readUserData(XMLReader* reader, ISceneNode* node,
                                 ISceneUserDataSerializer* serializer)
{
    // The callback runs once per attributes block, so a node may get several calls, all before its
    // onNodeLoaded. Without a serializer or a node the data is read past and discarded.
    readAttributeList(reader, USER_DATA_ELEMENT, [&](io::IAttributes* attributes) {
        if (serializer && node)
            serializer->onUserDataLoaded(node, attributes);
    });
}

}  // namespace scene
}  // namespace talvek
