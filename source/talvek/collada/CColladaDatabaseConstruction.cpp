// The construction operations of CColladaDatabase: runtime objects from the records, each made by
// the handle's factory.
#include "talvek/collada/CColladaDatabase.h"

#include <cstring>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CImage.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/collada/IMesh.h"
#include "talvek/collada/SInstanceModularSkin.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

// Heads the limit messages of CLimits, so the same label appears in the log whether the tree was
// started by constructNode, constructScene or constructVisualScene.
constexpr const char* WHERE = "CColladaDatabase::constructNode";

// The id an instance URL names: the URL without its first character (the "#", not checked).
// Null for a missing or empty URL, which names nothing.
const char* urlId(const res::String& url)
{
    // "#lamp" gives "lamp", while "lamp" without the mark would give "amp". A URL of just "#"
    // gives an empty id, not null, so it is still looked up.
    const char* text = url.c_str();
    return text && text[0] ? text + 1 : nullptr;
}

// Lets callers pass an entry's record straight on: a null instance gives the same null id as a
// missing URL.
const char* urlId(const SInstanceRecord* instance)
{
    return instance ? urlId(instance->Url) : nullptr;
}

// Keeps a null string from reaching a %s format or the log, where it would be read as a pointer to
// text.
const char* textOf(const char* text)
{
    return text ? text : "";
}

// Adds a made node as a child and lets go of the maker's reference.
void attach(scene::ISceneNode& parent, scene::ISceneNode* child)
{
    // Null is ordinary input here: skipped nodes and instance kinds that build nothing arrive this
    // way, so callers need no test of their own.
    if (!child)
        return;
    // The maker's reference goes only after addChild, so the node is still held while the parent
    // takes it in. After the drop the caller must not use the child unless it holds a reference of
    // its own.
    parent.addChild(child);
    child->drop();
}

// Saves the manager's auto-unload flag and clears it, so that temporary handles do not unload
// the files they were made for; restores it when it goes.
class CAutoUnloadPause {
public:
    // Without a manager there is no flag to save; m_saved is then false and the destructor leaves
    // everything alone.
    CAutoUnloadPause()
        : m_manager(CResFileManager::Inst), m_saved(m_manager ? m_manager->getAutoUnload() : false)
    {
        if (m_manager)
            m_manager->setAutoUnload(false);
    }
    // Pauses nest because each restores what it found. With the flag at true, an outer pause saves
    // true and an inner one saves false; the inner end sets false again, and the outer end brings
    // back true.
    ~CAutoUnloadPause()
    {
        if (m_manager)
            m_manager->setAutoUnload(m_saved);
    }
    // A copy would restore the flag a second time, possibly after other code had changed it.
    CAutoUnloadPause(const CAutoUnloadPause&) = delete;
    CAutoUnloadPause& operator=(const CAutoUnloadPause&) = delete;

private:
    // Must stay declared before m_saved: members are initialised in declaration order, and the
    // initialiser of m_saved reads this pointer.
    CResFileManager* m_manager;
    bool m_saved;
};

// Runs `build` on a temporary handle made by `open` with the flag paused; null when the handle
// holds no document.
template <typename Open, typename Build>
auto onTemporaryHandle(Open open, Build build) -> decltype(build(open()))
{
    // Declared before the handle on purpose. Locals are destroyed in reverse order, so the handle
    // goes while the flag is still clear, and only then is the flag restored. Swapping the two
    // lines would let the handle go with unloading enabled.
    const CAutoUnloadPause paused;
    const CColladaDatabase database = open();
    // The result is made while the handle is still alive, and the handle is gone by the time the
    // caller receives it. Null can therefore mean either no document or a build that made nothing.
    return database.hasData() ? build(database) : nullptr;
}

// What one construction may still make, shared by every tree it builds. The file bounds what a
// true document can hold: each node record takes sizeof(SNode) bytes of it, each instance entry
// sizeof(SInstance). Each limit is logged once.
class CLimits {
public:
    // The divisions round down: if a node record took 100 bytes, a file of 1050 bytes would allow
    // 10 nodes. A handle without a file has size 0, so both budgets start at zero and the first
    // node is already refused.
    explicit CLimits(const CColladaDatabase& database)
    {
        const CResFile* file = database.getResFile().get();
        const std::uint32_t size = file ? file->getFile().getFileSize() : 0;
        m_fileSize = size;
        m_nodes = size / sizeof(SNode);
        m_instances = size / sizeof(SInstance);
    }

    // Counts attempts, not distinct records, and never gives anything back. Child arrays that
    // share records or lead back to an ancestor are charged again on each visit, which keeps the
    // total work bounded.
    bool takeNode(const SNode& record)
    {
        if (m_nodes > 0) {
            --m_nodes;
            return true;
        }
        // Once the budget is at zero each further call ends up here, so without the flag a large
        // document would fill the log with the same message.
        if (!m_nodesLogged)
            os::logFailure(WHERE,
                           "more nodes than a file of %u bytes holds; node \"%s\" and the rest "
                           "are skipped",
                           m_fileSize, textOf(record.Id.c_str()));
        m_nodesLogged = true;
        return false;
    }

    // Called from the loop condition in makeNode, so a false result ends the instance loop of that
    // node. The node itself is kept, with the instances attached so far.
    bool takeInstance(const SNode& record)
    {
        if (m_instances > 0) {
            --m_instances;
            return true;
        }
        if (!m_instancesLogged)
            os::logFailure(WHERE,
                           "more instances than a file of %u bytes holds; those of node \"%s\" "
                           "and the rest are skipped",
                           m_fileSize, textOf(record.Id.c_str()));
        m_instancesLogged = true;
        return false;
    }

    // Only reports. Leaving out the child, and with it everything below, is done by the caller in
    // build.
    void tooDeep(const SNode& record)
    {
        if (!m_depthLogged)
            os::logFailure(WHERE, "node \"%s\" lies more than %d levels deep; it is skipped",
                           textOf(record.Id.c_str()), CColladaDatabase::MAX_NODE_DEPTH);
        m_depthLogged = true;
    }

private:
    // Kept only for the text of the messages; the budgets below are what is counted down.
    std::uint32_t m_fileSize = 0;
    std::uint32_t m_nodes = 0;
    std::uint32_t m_instances = 0;
    bool m_nodesLogged = false;
    bool m_instancesLogged = false;
    bool m_depthLogged = false;
};

// The instance's rendering layer; instance records of meshes, emitters and modular skins keep
// it at offset 20.
void setRenderingLayer(scene::ISceneNode& node, const SInstance& entry)
{
    // The record is read as SInstanceGeometry whatever the entry's kind, controllers included.
    // Moving RenderingLayer in that struct would therefore change what is read for the other kinds
    // too. A null record leaves the node's layer as it was.
    if (const SInstanceGeometry* instance = entry.Record.as<SInstanceGeometry>().get())
        node.setRenderingLayer(static_cast<int>(instance->RenderingLayer));
}

// Builds node trees for one construction.
class CTreeBuilder {
public:
    // The builder takes no references, so the handle, driver and root must outlive it. Each
    // builder carries one set of limits, so trees that should share a budget must be built by the
    // same object.
    CTreeBuilder(const CColladaDatabase& database, video::IVideoDriver* driver,
                 CRootSceneNode* root)
        : m_database(database), m_factory(database.factory()), m_driver(driver), m_root(root),
          m_limits(database)
    {
    }

    // The tree of `top`, children attached once their own trees are complete; null when the
    // factory makes no node for it or the node limit is reached.
    scene::ISceneNode* build(const SNode& top)
    {
        // One open node on the way down from the top: its child array, how many entries that has,
        // which one comes next, and the node made for it, which is still held by the maker's
        // reference.
        struct SLevel {
            const SNode* Children;
            std::uint32_t Count;
            std::uint32_t Next;
            scene::ISceneNode* Node;
        };
        // Each array is resolved once, when its level starts.
        const auto level = [](const SNode& record, scene::ISceneNode* node) {
            // An array that does not resolve counts as empty whatever its Count field says, so the
            // walk never indexes a null pointer.
            const SNode* children = record.Children.data();
            return SLevel{children, children ? record.Children.Count : 0, 0, node};
        };
        // An explicit stack in place of recursion, so deep documents cannot exhaust the call
        // stack. It has one slot more than the limit because the top node sits at index 0. With a
        // limit of 2 it would hold the top, a child and a grandchild; a great-grandchild would
        // find depth at 3 and be skipped.
        SLevel path[CColladaDatabase::MAX_NODE_DEPTH + 1];
        int depth = 0;
        // The top node is charged to the node budget like its descendants.
        scene::ISceneNode* made = makeNode(top);
        if (!made)
            return nullptr;
        path[depth++] = level(top, made);
        while (depth > 0) {
            SLevel& current = path[depth - 1];
            // All children of this node have been handled, so its subtree is complete and it can
            // be handed to its parent.
            if (current.Next == current.Count) {
                --depth;
                // After the decrement, depth - 1 is the parent's slot, while current still refers
                // to the slot just popped, which nothing has overwritten yet. The top has no
                // parent; it stays unattached and its reference goes to the caller.
                if (depth > 0)
                    attach(*path[depth - 1].Node, current.Node);
                continue;
            }
            // Next moves on before the checks below, so a child that is skipped is not tried
            // again.
            const SNode& child = current.Children[current.Next++];
            // Tested before makeNode, so a child that is too deep costs no budget and no factory
            // call, and the write to path below stays within the array.
            if (depth > CColladaDatabase::MAX_NODE_DEPTH) {
                m_limits.tooDeep(child);
                continue;
            }
            // When no node is made, the child's whole subtree is left out, since its level is
            // never pushed. Its siblings are still built.
            if (scene::ISceneNode* node = makeNode(child))
                path[depth++] = level(child, node);
        }
        return made;
    }

    // Each root node's tree as a child of `root`, which takes the scene's name.
    void buildVisualScene(const SVisualScene& scene, CRootSceneNode& root)
    {
        // Set even when the scene has no nodes. When several visual scenes are built into one
        // root, the last one's name remains.
        root.setName(scene.Name.c_str());
        for (const SNode& node : scene.Nodes)
            attach(root, build(node));
    }

private:
    // The node of one record with its instances, named and placed from the record.
    scene::ISceneNode* makeNode(const SNode& record)
    {
        // The budget is taken before the factory is asked, so a record for which the factory makes
        // nothing is charged as well.
        if (!m_limits.takeNode(record))
            return nullptr;
        // A record with billboard data goes to a different factory method; from here on both
        // results are treated alike.
        scene::ISceneNode* node = record.Billboard.isNull()
                                      ? m_factory.createNode(m_database, &record)
                                      : m_factory.createBillboard(m_database, &record);
        if (!node)
            return nullptr;
        const SInstance* entries = record.Instances.data();
        const std::uint32_t count = entries ? record.Instances.Count : 0;
        // The comparison comes first, so the budget is not touched after the last entry. Three
        // entries cost exactly three, including those whose kind builds no node.
        for (std::uint32_t i = 0; i < count && m_limits.takeInstance(record); ++i)
            attach(*node, makeInstance(entries[i], record.UserData.get()));
        // The record's name, placement and visibility are applied after the factory call and the
        // instances, so they replace whatever the factory set on the node.
        node->setName(record.Name.c_str());
        node->setPosition(
            core::vector3d<float>(record.Position[0], record.Position[1], record.Position[2]));
        node->setRotation(core::quaternion(record.Rotation[0], record.Rotation[1],
                                           record.Rotation[2], record.Rotation[3]));
        node->setScale(core::vector3d<float>(record.Scale[0], record.Scale[1], record.Scale[2]));
        node->setVisible(record.Visible != 0);
        return node;
    }

    // The node one instance entry becomes; null for kinds that build none.
    scene::ISceneNode* makeInstance(const SInstance& entry, const void* userData)
    {
        // May be null. The URL-based kinds pass it through urlId, and the others hand a typed
        // pointer to overloads that take the whole instance.
        const SInstanceRecord* instance = entry.Record.get();
        switch (entry.Kind) {
        // Passing the id rather than the record matters: the constructCamera overload that takes
        // an SInstanceRecord returns null.
        case SInstance::EK_CAMERA:
            return m_database.constructCamera(urlId(instance), m_root);
        // The node class follows the type of the finished mesh, not the controller record: the two
        // skinned types get a skin node and everything else a plain mesh node. The mesh arrives
        // already initialised, with its materials set.
        case SInstance::EK_CONTROLLER: {
            const boost::intrusive_ptr<IMesh> mesh = m_database.constructController(
                m_driver, entry.Record.as<SInstanceController>().get(), m_root, true);
            if (!mesh)
                return nullptr;
            const E_MESH_TYPE type = mesh->getType();
            scene::ISceneNode* node = type == EMT_SKINNED_MESH || type == EMT_MODULAR_SKINNED_MESH
                                          ? m_factory.createSkinNode(m_database, mesh, userData)
                                          : m_factory.createMeshNode(m_database, mesh, userData);
            return culled(node, entry);
        }
        // Takes the instance's rendering layer but, unlike controllers and modular skins, keeps
        // the culling mode the factory gave it.
        case SInstance::EK_GEOMETRY: {
            const boost::intrusive_ptr<IMesh> mesh = m_database.constructGeometry(
                m_driver, entry.Record.as<SInstanceGeometry>().get(), m_root);
            scene::ISceneNode* node =
                mesh ? m_factory.createMeshNode(m_database, mesh, userData) : nullptr;
            if (node)
                setRenderingLayer(*node, entry);
            return node;
        }
        case SInstance::EK_LIGHT:
            return m_database.constructLight(urlId(instance), m_root);
        case SInstance::EK_EMITTER: {
            // The order counts: constructEmitter adds the instance's materials, the layer is set
            // next, and init runs last, when the system has both. Calling init earlier would run
            // it without the materials.
            scene::ISceneNode* system = m_database.constructEmitter(
                entry.Record.as<SInstanceEmitter>().get(), m_driver, m_root);
            if (system) {
                setRenderingLayer(*system, entry);
                // The factory may return another kind of node, so the type is checked before the
                // static cast; such a node is returned without init.
                if (system->getType() == ESNT_COLLADA_PARTICLE_SYSTEM)
                    static_cast<CParticleSystemSceneNode*>(system)->init();
            }
            return system;
        }
        // Here the overload taking the record does build: it resolves the URL itself.
        case SInstance::EK_FORCE:
            return m_database.constructForce(instance, m_root);
        case SInstance::EK_MODULAR_SKIN: {
            const boost::intrusive_ptr<IMesh> mesh = m_database.constructModularSkin(
                entry.Record.as<SInstanceModularSkin>().get(), m_root);
            return culled(m_factory.createModularSkinNode(m_database, mesh, userData), entry);
        }
        // Covers visual scene entries too, which constructScene handles at the document level. The
        // entry has already used up one instance of the budget.
        default:
            return nullptr;
        }
    }

    // A skinned or controller node: the instance's rendering layer, culled by its box against
    // the frustum.
    static scene::ISceneNode* culled(scene::ISceneNode* node, const SInstance& entry)
    {
        // The culling mode is overwritten here, so a factory cannot choose another one for these
        // nodes.
        if (node) {
            setRenderingLayer(*node, entry);
            node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        }
        return node;
    }

    const CColladaDatabase& m_database;
    CColladaFactory& m_factory;
    video::IVideoDriver* m_driver;
    // Not owned, and null when the caller of constructNode gave none. Lights and cameras are then
    // built without being registered anywhere.
    CRootSceneNode* m_root;
    CLimits m_limits;
};

// The material record an instance material names: with an external file, the material of that
// id there; else the one at its index. Null when there is none.
const SMaterial* materialOf(const CColladaDatabase& database, const SInstanceMaterial& instance)
{
    // The presence of a file name decides: with one, the URL names the material and Index is
    // ignored; without one, the URL is ignored and Index is looked up in this document.
    if (const char* file = instance.ExternalFile.c_str())
        return database.getMaterial(file, urlId(instance.Url));
    return database.getMaterial(static_cast<int>(instance.Index));
}

}  // namespace

// The caller owns the returned reference. A document without a scene still yields a root, just
// without children, so null means that the factory made none.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver) const
{
    CRootSceneNode* root = factory().createScene(*this);
    if (!root)
        return nullptr;
    if (const res::vector<SInstance>* scene = getScene()) {
        // One builder serves the whole loop, so a second visual scene gets only the node and
        // instance budget that the first left over.
        CTreeBuilder builder(*this, driver, root);
        for (const SInstance& entry : *scene) {
            if (entry.Kind != SInstance::EK_VISUAL_SCENE)
                continue;
            const SVisualScene* visualScene = getVisualScene(urlId(entry.Record.get()));
            if (visualScene)
                builder.buildVisualScene(*visualScene, *root);
        }
    }
    // Both calls wait until the trees are attached, so they work on the complete scene.
    // constructVisualScene makes neither of them, and constructNode makes only onPostLoad.
    root->onPostLoad();
    root->resolveURLs();
    return root;
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver,
                                                 bool withAnimator) const
{
    CRootSceneNode* root = constructScene(driver);
    // A document with nothing to animate gives a null animator, and the scene is returned without
    // one. Otherwise the maker's reference is dropped once the root has been given the animator.
    if (root && withAnimator)
        if (scene::ISceneNodeAnimator* animator = constructAnimator()) {
            root->addAnimator(animator);
            animator->drop();
        }
    return root;
}

// Returns null when the document has no animations, no image lists and no events track, so callers
// must treat null as an ordinary result. A returned animator belongs to the caller.
scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator() const
{
    const SCollada* document = getRoot();
    if (!document)
        return nullptr;
    // Image file lists carry animations of their own.
    const int images = static_cast<int>(document->Images.size());
    // Yields a pointer into the image record itself, or null unless IsList is exactly 1 and the
    // list resolves. Both passes below use it, so they agree on which images count.
    auto listAnimation = [this](int i) -> const SAnimation* {
        const SImage* image = getImage(i);
        const SImageIFL* list = image && image->IsList == 1 ? image->List.get() : nullptr;
        return list ? &list->Animation : nullptr;
    };
    // Counted before anything is created, so that a document without animation can be turned away
    // without asking the factory for an animator.
    int lists = 0;
    for (int i = 0; i < images; ++i)
        lists += listAnimation(i) ? 1 : 0;
    const SEventsTrack* events = document->EventsTrack.get();
    // An events track alone is enough to get an animator, even with no animation tracks to add.
    if (document->Animations.size() == 0 && lists == 0 && !events)
        return nullptr;
    CSceneNodeAnimator* animator = factory().createAnimator(*this, &document->Clips);
    if (!animator)
        return nullptr;
    // Same ownership step as attach: the animator is given the track first, then the maker's
    // reference goes. An animation for which no track is made is passed over.
    auto add = [animator](CAnimationTrack* track) {
        if (!track)
            return;
        animator->addAnimationTrack(track);
        track->drop();
    };
    const int animations = static_cast<int>(document->Animations.size());
    for (int k = 0; k < animations; ++k)
        add(constructAnimation(k));
    // Set without a test, so the animator is told explicitly when there is no events track.
    animator->setEventsTrack(events);
    // Image list tracks follow the document's own: with 3 animations that all yield tracks and 2
    // lists, the list tracks are the fourth and fifth added.
    for (int i = 0; i < images; ++i)
        if (const SAnimation* animation = listAnimation(i))
            add(constructAnimation(animation));
    return animator;
}

// A root passed in is filled and returned with no extra reference, so the caller must not drop it
// twice; a root made here is the caller's to drop. A null scene gives null even when a root was
// passed.
CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver,
                                                       const SVisualScene* scene,
                                                       CRootSceneNode* root) const
{
    if (!scene)
        return nullptr;
    if (!root)
        root = factory().createScene(*this);
    // A new builder each time, so every call starts with full limits, even when several calls fill
    // the same root.
    if (root)
        CTreeBuilder(*this, driver, root).buildVisualScene(*scene, *root);
    return root;
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, const char* id,
                                                       CRootSceneNode* root) const
{
    return constructVisualScene(driver, getVisualScene(id), root);
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, int index,
                                                       CRootSceneNode* root) const
{
    return constructVisualScene(driver, getVisualScene(index), root);
}

// Wraps the node in a root of its own, which also collects the lights and cameras built below it.
// If no node can be built, the result is an empty root, not null.
CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver,
                                                const SNode* node) const
{
    if (!node)
        return nullptr;
    CRootSceneNode* root = factory().createScene(*this);
    if (!root)
        return nullptr;
    // Picks the overload with a root argument, which returns the bare node; attach accepts a null
    // result and otherwise hands the node over to the root.
    attach(*root, constructNode(driver, node, root));
    root->onPostLoad();
    return root;
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const char* id) const
{
    return constructNode(driver, getNode(id));
}

// Returns the bare node with the maker's reference, attached to nothing; the caller has to attach
// or drop it. The root is used for registering and materials, not as the parent.
scene::ISceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const SNode* node,
                                                   CRootSceneNode* root) const
{
    return node ? CTreeBuilder(*this, driver, root).build(*node) : nullptr;
}

// Shorthand that asks for the animator as well.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* fileName,
                                                 CColladaFactory* factory)
{
    return constructScene(driver, fileName, true, factory);
}

// The scene outlives the temporary handle it was built from. Null covers both a file without a
// document and a factory that made no root.
CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* fileName,
                                                 bool withAnimator, CColladaFactory* factory)
{
    return onTemporaryHandle([&] { return CColladaDatabase(fileName, factory); },
                             [&](const CColladaDatabase& database) {
                                 return database.constructScene(driver, withAnimator);
                             });
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, io::IReadFile* file,
                                                 bool withAnimator, CColladaFactory* factory)
{
    return constructScene(driver, file, withAnimator, false, factory);
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, io::IReadFile* file,
                                                 bool withAnimator, bool useMemory,
                                                 CColladaFactory* factory)
{
    return onTemporaryHandle([&] { return CColladaDatabase(file, useMemory, factory); },
                             [&](const CColladaDatabase& database) {
                                 return database.constructScene(driver, withAnimator);
                             });
}

// Null may mean that the file gave no document or simply that it holds nothing to animate; the
// result does not tell which.
scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator(const char* fileName,
                                                               CColladaFactory* factory)
{
    return onTemporaryHandle(
        [&] { return CColladaDatabase(fileName, factory); },
        [](const CColladaDatabase& database) { return database.constructAnimator(); });
}

scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file,
                                                               CColladaFactory* factory)
{
    return constructAnimator(file, false, factory);
}

scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file, bool useMemory,
                                                               CColladaFactory* factory)
{
    return onTemporaryHandle(
        [&] { return CColladaDatabase(file, useMemory, factory); },
        [](const CColladaDatabase& database) { return database.constructAnimator(); });
}

// An id that finds no node gives null, whereas a node that is found but cannot be built gives an
// empty root.
CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const char* fileName,
                                                const char* id, CColladaFactory* factory)
{
    return onTemporaryHandle(
        [&] { return CColladaDatabase(fileName, factory); },
        [&](const CColladaDatabase& database) { return database.constructNode(driver, id); });
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                                const char* id, CColladaFactory* factory)
{
    return constructNode(driver, file, id, false, factory);
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                                const char* id, bool useMemory,
                                                CColladaFactory* factory)
{
    return onTemporaryHandle(
        [&] { return CColladaDatabase(file, useMemory, factory); },
        [&](const CColladaDatabase& database) { return database.constructNode(driver, id); });
}

// Geometry records of any other kind are refused here, before the factory sees them; the lookups
// by id and by index both pass through this test.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                const SGeometry* geometry) const
{
    if (!geometry || geometry->Kind != 0)
        return nullptr;
    return factory().createGeometry(*this, driver, geometry);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                const char* id) const
{
    return constructGeometry(driver, getGeometry(id));
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                int index) const
{
    return constructGeometry(driver, getGeometry(index));
}

// Takes the geometry from another file through a second handle that shares this one's factory, so
// the mesh is made the same way as a local one.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                const char* fileName,
                                                                const char* id) const
{
    // Must come before the handle, for the same reason as in onTemporaryHandle: the handle has to
    // go while the flag is still clear.
    const CAutoUnloadPause paused;
    const CColladaDatabase other(this, fileName, m_factory);
    if (!other.hasData()) {
        os::Printer::log("File not found", ELL_ERROR);
        os::Printer::log(textOf(fileName), ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<IMesh> mesh = other.constructGeometry(driver, id);
    // Logs the file and the id, since the caller gets the same null as for a file that could not
    // be opened.
    if (!mesh) {
        os::Printer::log("Geometry not found", ELL_ERROR);
        os::Printer::log(textOf(fileName), ELL_ERROR);
        os::Printer::log(textOf(id), ELL_ERROR);
    }
    return mesh;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                const SInstanceGeometry* instance,
                                                                CRootSceneNode* root) const
{
    if (!instance)
        return nullptr;
    const char* file = instance->ExternalFile.c_str();
    // The id is required for external files too, because it names the geometry within that file.
    const char* id = urlId(instance->Url);
    if (!id)
        return nullptr;
    boost::intrusive_ptr<IMesh> mesh =
        file ? constructGeometry(driver, file, id) : constructGeometry(driver, id);
    if (!mesh)
        return nullptr;
    // Pairs the instance's materials with mesh buffers by position. A material without a record
    // still uses its place: with three entries and the second unresolved, buffers 0 and 2 get
    // theirs and buffer 1 is set to null.
    unsigned buffer = 0;
    for (const SInstanceMaterial& instanceMaterial : instance->Materials) {
        const SMaterial* record = materialOf(*this, instanceMaterial);
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map;
        if (record) {
            // Materials come from the root, so without one the material stays null; the attribute
            // map is still made, with that null material.
            material = root ? root->getMaterial(record, driver) : nullptr;
            map = factory().createMaterialVertexAttributeMap(*this, &instanceMaterial, mesh,
                                                             material, buffer, false);
        }
        // The increment happens here, after the map was made for the same index; moving it up
        // would pair the map with the next buffer.
        mesh->setMaterial(buffer++, material, map);
    }
    return mesh;
}

// Skins and morphs go to different factory methods. The mesh comes back without instance materials
// and without init; the overload taking an instance adds both.
boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                  const SController* controller,
                                                                  CRootSceneNode* root) const
{
    if (!controller)
        return nullptr;
    switch (controller->Kind) {
    case SController::EK_SKIN:
        return constructSkin(driver, controller, root);
    case SController::EK_MORPH:
        return constructMorph(driver, controller, root);
    default:
        return nullptr;
    }
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                  const char* id,
                                                                  CRootSceneNode* root) const
{
    return constructController(driver, getController(id), root);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                  int index,
                                                                  CRootSceneNode* root) const
{
    return constructController(driver, getController(index), root);
}

boost::intrusive_ptr<IMesh>
CColladaDatabase::constructController(video::IVideoDriver* driver,
                                      const SInstanceController* instance, CRootSceneNode* root,
                                      bool initFlag) const
{
    const boost::intrusive_ptr<IMesh> mesh = constructController(driver, urlId(instance), root);
    if (!mesh)
        return nullptr;
    const SInstanceMaterial* materials = instance->Materials.data();
    const std::uint32_t count = instance->Materials.size();
    // Remembers each lookup for the second loop, which needs to know which entries had a record
    // and should not search again, possibly in an external file.
    std::vector<const SMaterial*> records(count);
    // First pass: the materials go in without maps, so that they are in place when init runs.
    // Entries without a record, or calls without a root, set null.
    for (std::uint32_t j = 0; j < count; ++j) {
        records[j] = materialOf(*this, materials[j]);
        mesh->setMaterial(j, records[j] && root ? root->getMaterial(records[j], driver) : nullptr,
                          nullptr);
    }
    // Initialisation can replace the buffers and their materials: the maps follow it.
    mesh->init(driver, initFlag);
    // The material is read back from the mesh instead of reusing the one set above, as init may
    // have put another in its place. An entry without a record keeps the material the mesh now has
    // and gets a null map.
    for (std::uint32_t j = 0; j < count; ++j) {
        boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(j);
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
            records[j] ? factory().createMaterialVertexAttributeMap(*this, &materials[j], mesh,
                                                                    material, j, false)
                       : nullptr;
        mesh->setMaterial(j, material, map);
    }
    return mesh;
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructSkin(video::IVideoDriver* driver,
                                                            const SController* controller,
                                                            CRootSceneNode* root) const
{
    return factory().createSkin(*this, driver, controller, root);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructMorph(video::IVideoDriver* driver,
                                                             const SController* controller,
                                                             CRootSceneNode* root) const
{
    return factory().createMorph(*this, driver, controller, root);
}

boost::intrusive_ptr<IMesh>
CColladaDatabase::constructModularSkin(const SInstanceModularSkin* instance,
                                       CRootSceneNode* root) const
{
    return factory().createModularSkin(*this, instance, root);
}

// Registering with the root does not put the light in the tree. The returned reference is the
// caller's, and makeNode attaches the node separately.
CLightSceneNode* CColladaDatabase::constructLight(const SLight* light, CRootSceneNode* root) const
{
    if (!light)
        return nullptr;
    CLightSceneNode* node = factory().createLight(*this, light);
    if (node && root)
        root->addLight(node);
    return node;
}

CLightSceneNode* CColladaDatabase::constructLight(const char* id, CRootSceneNode* root) const
{
    return constructLight(getLight(id), root);
}

CLightSceneNode* CColladaDatabase::constructLight(int index, CRootSceneNode* root) const
{
    return constructLight(getLight(index), root);
}

// Follows the same pattern as lights: the root registers the camera, while attaching it to a
// parent is left to the caller.
CCameraSceneNode* CColladaDatabase::constructCamera(const SCamera* camera,
                                                    CRootSceneNode* root) const
{
    if (!camera)
        return nullptr;
    CCameraSceneNode* node = factory().createCameraNode(*this, camera);
    if (node && root)
        root->addCamera(node);
    return node;
}

CCameraSceneNode* CColladaDatabase::constructCamera(const char* id, CRootSceneNode* root) const
{
    return constructCamera(getCamera(id), root);
}

CCameraSceneNode* CColladaDatabase::constructCamera(int index, CRootSceneNode* root) const
{
    return constructCamera(getCamera(index), root);
}

// Builds nothing whatever the record says. Cameras of instances are made through the id overload.
CCameraSceneNode* CColladaDatabase::constructCamera(const SInstanceRecord*, CRootSceneNode*) const
{
    return nullptr;
}

scene::ISceneNode* CColladaDatabase::constructEmitter(const SEmitter* emitter,
                                                      video::IVideoDriver* driver,
                                                      const res::vector<res::String>* names,
                                                      CRootSceneNode* root) const
{
    return emitter ? factory().createParticleSystem(*this, driver, emitter, names, root) : nullptr;
}

// Adds the materials but does not call init; that is left to the caller, as makeInstance does
// after setting the layer.
scene::ISceneNode* CColladaDatabase::constructEmitter(const SInstanceEmitter* instance,
                                                      video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const
{
    if (!instance)
        return nullptr;
    scene::ISceneNode* node =
        constructEmitter(getEmitter(urlId(instance->Url)), driver, &instance->Names, root);
    // The cast below is valid only for this type, so another kind of node is returned as it is,
    // without the instance's materials.
    if (!node || node->getType() != ESNT_COLLADA_PARTICLE_SYSTEM)
        return node;
    // Materials by index: an instance's external material file is not honoured here.
    auto* system = static_cast<CParticleSystemSceneNode*>(node);
    // An index without a record is simply passed over, unlike in constructGeometry, where the
    // unresolved entry still occupies a buffer.
    for (const SInstanceMaterial& material : instance->Materials)
        if (const SMaterial* record = getMaterial(static_cast<int>(material.Index)))
            system->addMaterial(*record, driver);
    return node;
}

// The root is accepted to match the other construct operations but not used; forces are not
// registered with it.
scene::ISceneNode* CColladaDatabase::constructForce(const SForce* force, CRootSceneNode*) const
{
    if (!force)
        return nullptr;
    switch (force->Kind) {
    case SForce::EK_GRAVITY:
        return factory().createParticleSystemGravityForce(*this, force);
    case SForce::EK_WIND:
        return factory().createParticleSystemWindForce(*this, force);
    case SForce::EK_DEFLECTOR:
        return factory().createParticleSystemDeflectorForce(*this, force);
    default:
        return nullptr;
    }
}

scene::ISceneNode* CColladaDatabase::constructForce(const char* id, CRootSceneNode* root) const
{
    return constructForce(getForce(id), root);
}

scene::ISceneNode* CColladaDatabase::constructForce(const SInstanceRecord* instance,
                                                    CRootSceneNode* root) const
{
    return constructForce(urlId(instance), root);
}

// Asks the factory for a renderer on each call; looking for an existing one is done only by the
// overload that takes a name.
boost::intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const SEffect* effect,
                                  CRootSceneNode* root) const
{
    return factory().createMaterialRenderer(*this, driver, effect, root);
}

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const char* effectName,
                                  CRootSceneNode* root) const
{
    // The effect must exist in this document even when a renderer of that name is already
    // registered; otherwise the result is null.
    const SEffect* effect = getEffect(effectName);
    if (!effect || !driver)
        return nullptr;
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    const std::uint16_t existing = renderers->getRendererId(effectName);
    // Renderers are shared by name: one already registered under this name is returned, and the
    // effect record found above is not used to build another.
    if (existing != video::CMaterialRendererManager::INVALID_ID)
        return renderers->getRenderer(existing);
    return constructEffect(driver, effect, root);
}

// Runs the factory with the document's own directory as the working directory, so relative file
// names opened meanwhile are resolved from there.
boost::intrusive_ptr<video::CMaterial>
CColladaDatabase::constructMaterial(video::IVideoDriver* driver, const SMaterial* material,
                                    CRootSceneNode* root) const
{
    if (!material)
        return nullptr;
    IDevice* device = CResFileManager::Inst ? CResFileManager::Inst->getDevice() : nullptr;
    io::IFileSystem* files = device ? device->getFileSystem().get() : nullptr;
    // Without a file system or a document file there is no directory to switch to, so the material
    // is made in the current one.
    if (!files || !m_file)
        return factory().createMaterial(*this, driver, material, root);
    // Held as a string of its own, since the working directory changes on the next line. Nested
    // calls work out because each puts back the directory it found.
    const core::stringc saved = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(files->getFileDir(m_file->getName()).c_str());
    boost::intrusive_ptr<video::CMaterial> made =
        factory().createMaterial(*this, driver, material, root);
    // The working directory belongs to the shared file system, so it has to be put back before
    // returning, or later relative paths elsewhere would be resolved from this document's
    // directory.
    files->changeWorkingDirectoryTo(saved.c_str());
    return made;
}

boost::intrusive_ptr<CImage> CColladaDatabase::constructImage(const SImage* image,
                                                              CRootSceneNode*) const
{
    // The false tells the pointer not to add a reference: it takes over the one the new object
    // starts with. With true, the image would keep one reference too many and never be freed.
    return image ? boost::intrusive_ptr<CImage>(new CImage(*this, *image), false) : nullptr;
}

}  // namespace collada
}  // namespace talvek
