// The scene manager: owns the scene tree and draws it. Each frame `update` advances the tree's
// animators and `drawAll` lets every visible, unculled node register render entries into six
// per-pass lists, renders them in a fixed order (camera, lights, solid, sky box, shadow,
// transparent) and then releases the nodes queued for deletion. `compile` runs the same walk
// and passes into the batch driver. Around the frame: mesh loading through the mesh cache and
// the loaders, node and animator creation by type name through the factories, lookups, and
// scenes saved to and loaded from XML.
//
// Made by the engine factory with the driver, the file system and the cursor control; created
// with one reference for the creator. The lists are kept from frame to frame, emptied but not
// freed. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IObject.h"
#include "talvek/core/SAllocator.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/IAttributeExchangingObject.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IXMLReader.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/IAnimatedMesh.h"
#include "talvek/scene/SceneTypes.h"
#include "talvek/video/SColor.h"

namespace talvek {

struct SEvent;

namespace gui {
class ICursorControl;
class IGUIEnvironment;
}  // namespace gui

namespace io {
class IReadFile;
class IWriteFile;
class IXMLWriter;
}  // namespace io

namespace video {
class CBatchDriver;
class IVideoDriver;
}  // namespace video

namespace scene {

class CBatchSceneNode;
class CSceneManager;
class ICameraSceneNode;
class IMeshCache;
class IMeshLoader;
class ISceneCollisionManager;
class ISceneNodeAnimatorFactory;
class ISceneNodeFactory;
class ISceneUserDataSerializer;
class ISegmentCompileCallback;

// The top of a manager's tree; its attributes are the manager's.
class CSceneManagerRootNode : public CEmptySceneNode {
public:
    explicit CSceneManagerRootNode(CSceneManager* manager);

    E_SCENE_NODE_TYPE getType() const override { return ESNT_SCENE_MANAGER; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
};

class CSceneManager : public IObject, public io::IAttributeExchangingObject {
public:
    struct SUnsortedNodeEntry {
        ISceneNode* Node;
        void* RenderData;
    };
    struct SDistanceNodeEntry {
        ISceneNode* Node;
        void* RenderData;
        double Distance;
        bool operator<(const SDistanceNodeEntry& other) const { return Distance < other.Distance; }
    };
    struct SRenderDataSortNodeEntry {
        ISceneNode* Node;
        void* RenderData;
        bool operator<(const SRenderDataSortNodeEntry& other) const;
    };
    // What sorting reads of an entry's material, each part taken the first time the sort needs
    // it: the material's order key, and whether the material equals itself (it does not when a
    // bound matrix holds NaN). An entry lives for one frame and nothing changes a material while
    // its list is sorted, so what was taken holds for the whole sort.
    class CMaterialOrder {
    public:
        const video::CMaterial::SOrderKey& key(const video::CMaterial& material) const;
        bool equalsItself(const video::CMaterial& material) const;

    private:
        enum : std::uint8_t { NOTHING_TAKEN, KEY_TAKEN, EQUALS_ITSELF, DIFFERS_FROM_ITSELF };
        mutable video::CMaterial::SOrderKey m_key;
        mutable std::uint8_t m_taken = NOTHING_TAKEN;
    };
    // Layer first (higher first), then material, then front to back.
    struct SSolidNodeEntry {
        ISceneNode* Node;
        void* RenderData;
        boost::intrusive_ptr<video::CMaterial> Material;
        int Layer;
        float Distance;
        CMaterialOrder Order = {};
        bool operator<(const SSolidNodeEntry& other) const;
    };
    // Layer first (higher first), then back to front.
    struct STransparentNodeEntry {
        ISceneNode* Node;
        void* RenderData;
        boost::intrusive_ptr<video::CMaterial> Material;
        int Layer;
        float Distance;
        CMaterialOrder Order = {};
        bool operator<(const STransparentNodeEntry& other) const;
    };

    // Stands for the node's own rendering layer in registerNodeForRendering.
    static constexpr int NODE_LAYER = 2147483647;
    // update's time value that reads the device timer instead of adding.
    static constexpr float TIME_FROM_TIMER = -123456.0f;

    // The driver, the cursor control and the GUI environment are held when given, as is the
    // mesh cache; without one the manager makes its own.
    CSceneManager(video::IVideoDriver* driver,
                  const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                  gui::IGUIEnvironment* guiEnvironment);
    ~CSceneManager() override;
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    // "Name" and "Id" of the root, "AmbientLight".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // Sets the root's name and id and the ambient light, then resets the root's transform,
    // visibility, culling and debug mark.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Lookups: pre-order from start (null: the root), start first; null when nothing matches.
    virtual ISceneNode* getSceneNodeFromId(int id, ISceneNode* start = nullptr);
    virtual ISceneNode* getSceneNodeFromUID(const char* uid, ISceneNode* start = nullptr);
    // Without ASCII case.
    virtual ISceneNode* getSceneNodeFromName(const char* name, ISceneNode* start = nullptr);
    // ESNT_ANY matches every node.
    virtual ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start = nullptr);
    virtual void getSceneNodesFromType(E_SCENE_NODE_TYPE type, SceneNodeVector& out,
                                       ISceneNode* start = nullptr);

    // Adds a render entry for the current frame; false when refused (pass 7, or a camera
    // registered twice), which counts as culled. Position null: the node's absolute position;
    // layer NODE_LAYER: the node's own.
    virtual bool registerNodeForRendering(ISceneNode* node,
                                          const boost::intrusive_ptr<video::CMaterial>& material,
                                          void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                          const core::vector3d<float>* position = nullptr,
                                          int layer = NODE_LAYER);
    // The registration walk from start (null: the root): a node is entered when it is
    // visible, not culled and its onRegisterSceneNode answers true.
    virtual void registerSceneNodes(ISceneNode* start);
    virtual void registerSceneNodes(const SceneNodeVector& starts);
    // The same walk without culling.
    virtual void registerSceneNodesCompile(ISceneNode* start);
    virtual void registerSceneNodesCompile(const SceneNodeVector& starts);
    // A frame drawn with RenderDriver from every start node in order.
    virtual void drawAll(const SceneNodeVector& starts);
    // A frame drawn with the manager's driver from start (null: the root).
    virtual void drawAll(ISceneNode* start = nullptr);
    virtual void drawInit(video::IVideoDriver* driver);
    virtual void setupCamera();
    virtual void renderLists(video::IVideoDriver* driver);
    // Static batching: renders the subtrees (culling aside, transparent nodes among the solids)
    // into the batch driver, which bakes their geometry into batches of the target's batch mesh
    // split into cells of cellSize ((0, 0, 0): no split), and sets the target up (setupFlag:
    // CBatchSceneNode::setup's flag). Returns the target, a new one (id -1, one reference for the
    // caller) when target is null. userCallback, when set, hears of every segment made.
    virtual CBatchSceneNode* compile(const SceneNodeVector& starts, CBatchSceneNode* target,
                                     bool setupFlag, ISegmentCompileCallback* userCallback,
                                     core::vector3d<float> cellSize);
    virtual CBatchSceneNode* compile(ISceneNode* start, CBatchSceneNode* target, bool setupFlag,
                                     ISegmentCompileCallback* userCallback,
                                     core::vector3d<float> cellSize);
    // Advances the clock (TIME_FROM_TIMER: reads the device timer) and animates the tree, or
    // only passes the time to the animators.
    virtual void update(float timeMs, bool updateTimeOnly);
    // The active camera's answer; false without one.
    virtual bool postEventFromUser(const SEvent& event);
    virtual void clear();
    // The first node the factories (last registered first) make; null parent: the root.
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent = nullptr);
    // One reference for the caller. With cloneContent the new root takes this root's name, id
    // and clones of its children.
    virtual CSceneManager* createNewSceneManager(bool cloneContent);
    virtual bool saveScene(const char* fileName, ISceneUserDataSerializer* serializer);
    virtual bool saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer);
    virtual bool loadScene(const char* fileName, ISceneUserDataSerializer* serializer);
    virtual bool loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer);

    // The cached mesh, else the first a loader (last registered first) makes, cached under the
    // name as given. Null, logged, when none can.
    boost::intrusive_ptr<IAnimatedMesh> getMesh(const char* fileName);
    boost::intrusive_ptr<IAnimatedMesh> getMesh(io::IReadFile* file);
    // Each is held; null is ignored.
    void addExternalMeshLoader(IMeshLoader* loader);
    void registerSceneNodeFactory(ISceneNodeFactory* factory);
    void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory);
    // Null when no factory names the type.
    const char* getSceneNodeTypeName(E_SCENE_NODE_TYPE type);
    const char* getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type);

    bool isCulled(const ISceneNode* node) const;
    // Types 1 and 2 against the active camera, whatever CullingEnabled says.
    bool isCulled(const core::aabbox3d<float>& box, E_CULLING_TYPE type) const;
    // The entry being rendered and the one after it in the same list.
    ISceneNode* getCurrentRenderedNode(void** renderData, int* layer) const;
    ISceneNode* getNextRenderedNode(void** renderData, int* layer) const;
    // Returns the previous pass.
    E_SCENE_NODE_RENDER_PASS setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass);
    E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const { return m_currentRenderPass; }
    // Held; null for none.
    void setActiveCamera(ICameraSceneNode* camera);
    ICameraSceneNode* getActiveCamera() const { return m_activeCamera; }
    void setShadowColor(video::SColor color) { m_shadowColor = color; }
    video::SColor getShadowColor() const { return m_shadowColor; }
    void setAmbientLight(const video::SColorf& color) { m_ambientLight = color; }
    const video::SColorf& getAmbientLight() const { return m_ambientLight; }
    // The node is removed after the next frame's rendering; null is ignored.
    void addToDeletionQueue(ISceneNode* node);
    void clearDeletionList();

    CSceneManagerRootNode* getRootSceneNode() const { return m_root; }
    video::IVideoDriver* getVideoDriver() const { return m_driver; }
    video::IVideoDriver* getRenderDriver() const { return m_renderDriver; }
    video::CBatchDriver* getBatchDriver() const { return m_batchDriver; }
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return m_fileSystem; }
    gui::ICursorControl* getCursorControl() const { return m_cursorControl; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return m_guiEnvironment; }
    IMeshCache* getMeshCache() const { return m_meshCache; }
    ISceneCollisionManager* getSceneCollisionManager() const { return m_collisionManager; }
    io::CAttributes& getParameters() { return *m_parameters; }
    const core::vector3d<float>& getCameraWorldPosition() const { return m_camWorldPos; }
    bool isCullingEnabled() const { return m_cullingEnabled; }
    void setCullingEnabled(bool enabled) { m_cullingEnabled = enabled; }
    bool isCompiling() const { return m_compiling; }
    float getTime() const { return m_time; }

    // Steps of loadScene and saveScene.
    using XMLReader = io::IXMLReader<char16_t, IReferenceCounted>;
    void readSceneNode(XMLReader* reader, ISceneNode* parent, ISceneUserDataSerializer* serializer);
    void readMaterials(XMLReader* reader, ISceneNode* node);
    void readAnimators(XMLReader* reader, ISceneNode* node);
    void readUserData(XMLReader* reader, ISceneNode* node, ISceneUserDataSerializer* serializer);
    void writeSceneNode(io::IXMLWriter* writer, ISceneNode* node,
                        ISceneUserDataSerializer* serializer);

private:
    struct SRenderEntryRef {
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        int Layer = 0;
    };
    template <class T> using Vector = std::vector<T, core::SAllocator<T>>;

    template <class Entry> static void sortList(Vector<Entry>& list);
    // Renders the entries in order, keeping the current and next entry, then empties the list.
    template <class Entry> void renderList(Vector<Entry>& list, E_SCENE_NODE_RENDER_PASS pass);
    void renderShadows(video::IVideoDriver* driver);
    template <class Start>
    CBatchSceneNode* compileFrom(const Start& starts, CBatchSceneNode* target, bool setupFlag,
                                 ISegmentCompileCallback* userCallback,
                                 const core::vector3d<float>& cellSize);
    void publishStatistics();
    void walkForRegistration(ISceneNode* start, bool cull);
    void readSceneNodeAt(XMLReader* reader, ISceneNode* parent,
                         ISceneUserDataSerializer* serializer, int depth);
    // Reads the "attributes" block the reader stands on; null for an empty element.
    io::IAttributes* readAttributesBlock(XMLReader* reader);
    // Reads on to the end of the element the reader stands on (or of its enclosing element),
    // calling onAttributes for every "attributes" block.
    template <class OnAttributes>
    void readAttributeList(XMLReader* reader, const char16_t* endName, OnAttributes&& onAttributes);

    CSceneManagerRootNode* m_root;
    SceneNodeList m_roots;
    video::IVideoDriver* m_renderDriver;
    video::IVideoDriver* m_driver;
    video::CBatchDriver* m_batchDriver = nullptr;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    gui::IGUIEnvironment* m_guiEnvironment;
    gui::ICursorControl* m_cursorControl;
    ISceneCollisionManager* m_collisionManager = nullptr;
    Vector<SUnsortedNodeEntry> m_cameraList;
    Vector<SDistanceNodeEntry> m_lightList;
    Vector<SRenderDataSortNodeEntry> m_shadowList;
    Vector<SUnsortedNodeEntry> m_skyBoxList;
    Vector<SSolidNodeEntry> m_solidList;
    Vector<STransparentNodeEntry> m_transparentList;
    SRenderEntryRef m_currentEntry;
    SRenderEntryRef m_nextEntry;
    Vector<IMeshLoader*> m_meshLoaders;
    Vector<ISceneNode*> m_deletionList;
    Vector<ISceneNodeFactory*> m_nodeFactories;
    Vector<ISceneNodeAnimatorFactory*> m_animatorFactories;
    ICameraSceneNode* m_activeCamera = nullptr;
    core::vector3d<float> m_camWorldPos{0, 0, 0};
    video::SColor m_shadowColor{0, 0, 0, 150};
    video::SColorf m_ambientLight{0, 0, 0, 0};
    io::CAttributes* m_parameters;
    IMeshCache* m_meshCache = nullptr;
    E_SCENE_NODE_RENDER_PASS m_currentRenderPass = ESNRP_NONE;
    bool m_cullingEnabled = true;
    float m_time = 0;
    bool m_compiling = false;
    std::uint32_t m_registrationCalls = 0;
    std::uint32_t m_culledRegistrations = 0;
    // Whether this load logged its skipped deep nesting already.
    bool m_loadNestingLogged = false;
};

}  // namespace scene
}  // namespace talvek
