// The scene manager's services: construction and teardown, mesh loading through the cache and
// the loaders, nodes by type name, lookups, attribute exchange, events, the active camera and
// new managers with cloned content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/io/CAttributes.h"
#include "talvek/scene/CColladaBinaryFileLoader.h"
#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "talvek/scene/CDefaultSceneNodeFactory.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshCache.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CallLog;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestCamera;
using testsupport::scene::CTestLoader;
using testsupport::scene::CTestNode;
using testsupport::scene::CTestNodeFactory;

// Fixture for the tests below. The managers are locals of the test bodies, so they die before the
// driver they refer to and before the temporary directory. The log double `calls` is handed to
// test loaders and test factories, so a test can compare who was asked, and in which order.
class SceneServices : public streamtest::EngineTest {
protected:
    // A manager given no cache still answers getMeshCache(), so most tests pass nothing; a test
    // passes its own cache only when it must watch that object's reference count. adopt takes over
    // the reference that `new` returns instead of adding one, which leaves the returned pointer as
    // the sole outside owner.
    intrusive_ptr<CSceneManager> makeManager(IMeshCache* cache = nullptr)
    {
        return adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, cache, nullptr));
    }
    // Wraps an empty CMesh. A new object is made on each call, so comparing pointers is enough to
    // tell whether a lookup returned this very mesh.
    static intrusive_ptr<SAnimatedMesh> animated()
    {
        return new SAnimatedMesh(intrusive_ptr<IMesh>(new CMesh()));
    }

    CLoggingDriver driver;
    testsupport::TempDir dir;
    CallLog calls;
};

TEST_F(SceneServices, ConstructionHoldsItsPartsAndTeardownReleasesThem)
{
    // Read before anything else is built, so the test compares differences and does not depend on
    // how many references the driver's own set-up holds.
    const int driverReferences = driver.getReferenceCount();
    // Created outside the inner block so that it outlives the manager and its count can still be
    // read after teardown.
    auto cache = adopt(new CMeshCache(&driver));
    {
        auto manager = makeManager(cache.get());
        // The manager's reference and its collision manager's.
        EXPECT_EQ(driver.getReferenceCount(), driverReferences + 2);
        // One reference is the local pointer's, the other the manager's.
        EXPECT_EQ(cache->getReferenceCount(), 2);
        EXPECT_EQ(manager->getMeshCache(), cache.get());
        CSceneManagerRootNode* root = manager->getRootSceneNode();
        EXPECT_EQ(root->getType(), ESNT_SCENE_MANAGER);
        // The root starts with ID -1, which is why a lookup for -1 in a fresh manager finds the
        // root.
        EXPECT_EQ(root->getID(), -1);
        EXPECT_EQ(root->getSceneManager(), manager.get());
        EXPECT_TRUE(manager->isCullingEnabled());
        EXPECT_EQ(manager->getSceneNodeRenderPass(), ESNRP_NONE);
        EXPECT_EQ(manager->getShadowColor(), video::SColor(0, 0, 0, 150));
        EXPECT_EQ(manager->getRenderDriver(), &driver);
        ASSERT_NE(manager->getBatchDriver(), nullptr);
        ASSERT_NE(manager->getSceneCollisionManager(), nullptr);
        // With a null first argument the start position comes back unchanged, (1, 2, 3), although
        // the vectors (0, -1, 0) and (0, -9, 0) both point down. The flag goes in as true and must
        // not be cleared on this path.
        core::triangle3d<float> hit;
        bool falling = true;
        EXPECT_EQ(manager->getSceneCollisionManager()->getCollisionResultPosition(
                      nullptr, {1, 2, 3}, {1, 1, 1}, {0, -1, 0}, hit, falling, 0.1f, {0, -9, 0}),
                  core::vector3d<float>(1, 2, 3));
        EXPECT_TRUE(falling);
        // Runs before setActiveCamera below, so neither the argument nor the manager supplies a
        // camera; the result is then the fixed point (-1000, -1000).
        EXPECT_EQ(manager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition({0, 0, 0},
                                                                                          nullptr),
                  core::position2d<int>(-1000, -1000));
        EXPECT_STREQ(manager->getSceneNodeTypeName(ESNT_CAMERA), "camera");
        EXPECT_STREQ(manager->getAnimatorTypeName(ESNAT_CAMERA_MAYA), "cameraMaya");
        // A type without a name gives a null pointer, not an empty string, so callers must check
        // before using the text.
        EXPECT_EQ(manager->getAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
        auto camera = adopt(new CTestCamera(nullptr));
        manager->setActiveCamera(camera.get());
        // The manager keeps its own reference to the active camera, next to the local one.
        EXPECT_EQ(camera->getReferenceCount(), 2);
        // The `new` reference is handed over: addChild takes one, drop gives up the first, and the
        // root is left as owner. The raw pointer stays usable below only because the root still
        // holds the node.
        CTestNode* queued = new CTestNode(nullptr, "queued");
        root->addChild(queued);
        queued->drop();
        // No update or draw follows, so the manager is destroyed with this node still in its
        // deletion queue as well as in its tree. Teardown has to cope with both.
        manager->addToDeletionQueue(queued);
    }
    // Back to the starting count: the manager and its collision manager have both let go. A part
    // that outlived the manager while holding the driver would show up here.
    EXPECT_EQ(driver.getReferenceCount(), driverReferences);
    EXPECT_EQ(cache->getReferenceCount(), 1);
}

TEST_F(SceneServices, EventsGoToTheActiveCamera)
{
    auto manager = makeManager();
    // Without an active camera nobody takes the event, and the call reports false.
    EXPECT_FALSE(manager->postEventFromUser(SEvent()));
    auto camera = adopt(new CTestCamera(nullptr));
    manager->setActiveCamera(camera.get());
    // Makes the camera double claim the event; the manager passes that answer on as its own
    // result.
    camera->TakesEvents = true;
    EXPECT_TRUE(manager->postEventFromUser(SEvent()));
    EXPECT_EQ(camera->Events, 1);
    // Setting null releases the manager's reference, so the count falls from 2 to 1 and only the
    // local pointer remains.
    manager->setActiveCamera(nullptr);
    EXPECT_EQ(camera->getReferenceCount(), 1);
}

TEST_F(SceneServices, NodesByTypeNameComeFromTheLastFactoryFirst)
{
    auto manager = makeManager();
    ISceneNode* empty = manager->addSceneNode("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getType(), ESNT_EMPTY);
    EXPECT_EQ(empty->getParent(), manager->getRootSceneNode());
    // The factory has already given up its creation reference, so the parent is the only owner.
    // Callers of addSceneNode must not drop the result.
    EXPECT_EQ(empty->getReferenceCount(), 1);
    EXPECT_EQ(empty->getSceneManager(), manager.get());
    // The second argument picks the parent; the call above left it out and got the root.
    ISceneNode* nested = manager->addSceneNode("empty", empty);
    EXPECT_EQ(nested->getParent(), empty);
    // Type names are compared with case, unlike node names in the lookup test.
    EXPECT_EQ(manager->addSceneNode("Empty"), nullptr);
    ISceneNode* particles = manager->addSceneNode("particleSystem");
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->getType(), ESNT_PARTICLE_SYSTEM);
    // Takes the node out of the root again, which the child count at the end relies on. The
    // pointer must not be used after this, as the parent held the node.
    particles->remove();
    EXPECT_EQ(manager->addSceneNode(nullptr), nullptr);
    // Checked before the test factory is registered, to show that the later success comes from
    // that factory and not from a built-in type.
    EXPECT_EQ(manager->addSceneNode("testNode"), nullptr);

    auto factory = adopt(new CTestNodeFactory(&calls));
    manager->registerSceneNodeFactory(factory.get());
    manager->registerSceneNodeFactory(nullptr);
    // One reference is local and one is the manager's; registering null is ignored and adds
    // nothing.
    EXPECT_EQ(factory->getReferenceCount(), 2);
    ISceneNode* made = manager->addSceneNode("testNode");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), CTestNodeFactory::TYPE);
    // Registered factories also serve the way back from type to name. A type that no factory
    // knows, such as 0 below, gives null.
    EXPECT_STREQ(manager->getSceneNodeTypeName(CTestNodeFactory::TYPE), "testNode");
    EXPECT_EQ(manager->getSceneNodeTypeName(static_cast<E_SCENE_NODE_TYPE>(0)), nullptr);
    // The two are `empty` and `made`. `nested` hangs below `empty`, `particles` was removed, and
    // the calls that returned null must have added nothing.
    EXPECT_EQ(manager->getRootSceneNode()->getChildren().size(), 2u);
}

TEST_F(SceneServices, LookupsStartAtTheRootOrTheGivenNode)
{
    auto manager = makeManager();
    // Builds a chain: root, then a ("Door", 7), then b ("handle", 8) below a. The nesting lets the
    // searches below differ by their start node.
    ISceneNode* a = manager->addSceneNode("empty");
    a->setName("Door");
    a->setID(7);
    ISceneNode* b = manager->addSceneNode("empty", a);
    b->setID(8);
    b->setName("handle");
    // Node names match without regard to case.
    EXPECT_EQ(manager->getSceneNodeFromName("DOOR"), a);
    // A search covers the start node and what lies below it, so starting at b does not reach its
    // parent a.
    EXPECT_EQ(manager->getSceneNodeFromName("door", b), nullptr);
    EXPECT_EQ(manager->getSceneNodeFromId(8), b);
    EXPECT_EQ(manager->getSceneNodeFromId(-1), manager->getRootSceneNode());
    EXPECT_EQ(manager->getSceneNodeFromId(9), nullptr);
    // ESNT_ANY matches the first node looked at, which is the start node itself: the root by
    // default, b in the next line.
    EXPECT_EQ(manager->getSceneNodeFromType(ESNT_ANY), manager->getRootSceneNode());
    EXPECT_EQ(manager->getSceneNodeFromType(ESNT_ANY, b), b);
    // The root has its own type, ESNT_SCENE_MANAGER, so the first match is a, before its child b.
    EXPECT_EQ(manager->getSceneNodeFromType(ESNT_EMPTY), a);
    EXPECT_EQ(manager->getSceneNodeFromUID("", a), a);
    SceneNodeVector empties;
    manager->getSceneNodesFromType(ESNT_EMPTY, empties);
    // Matches are listed parent before child.
    EXPECT_EQ(empties, (SceneNodeVector{a, b}));
    // Empties the tree. The raw pointers a and b must not be used from here on.
    manager->clear();
    EXPECT_EQ(manager->getSceneNodeFromName("door"), nullptr);
}

TEST_F(SceneServices, MeshesComeFromTheCacheThenTheLoadersLastFirst)
{
    auto manager = makeManager();
    // Mixed case in the file name keeps the path as given and its lower-case form apart in the
    // expected calls.
    const std::string path = dir.write("Level.BDAE", std::string("bytes"));
    const auto firstMesh = animated();
    auto first = adopt(new CTestLoader(&calls, "first", ".bdae", firstMesh));
    // Accepts the extension but has no mesh to give, so the manager must go on to the loader
    // registered before it.
    auto second = adopt(new CTestLoader(&calls, "second", ".bdae", nullptr));
    manager->addExternalMeshLoader(first.get());
    manager->addExternalMeshLoader(second.get());
    manager->addExternalMeshLoader(nullptr);
    log.clear();

    EXPECT_EQ(manager->getMesh(path.c_str()), firstMesh);
    std::string lower = path;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Loaders are asked about the lower-case path but load from the path as given. "second" was
    // registered last and is asked first; its null result sends the manager on to "first", whose
    // mesh ends the search.
    EXPECT_EQ(calls, (CallLog{"second asked " + lower, "second load " + path + " at 0",
                              "first asked " + lower, "first load " + path + " at 0"}));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Loaded mesh: " + path}));
    // Cached under the name as given.
    EXPECT_EQ(manager->getMeshCache()->getMeshByIndex(0), firstMesh);
    // The stored name reads back in lower case, whatever case the caller used.
    EXPECT_STREQ(manager->getMeshCache()->getMeshFilename(0u), lower.c_str());

    // With the calls emptied, the second request must leave them empty: a cache hit does not even
    // ask the loaders about the extension.
    calls.clear();
    EXPECT_EQ(manager->getMesh(path.c_str()), firstMesh);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SceneServices, MeshFailuresAreLogged)
{
    auto manager = makeManager();
    log.clear();
    const std::string missing = dir.file("missing.bdae");
    EXPECT_EQ(manager->getMesh(missing.c_str()), nullptr);
    const std::string other = dir.write("model.obj", std::string("o"));
    // The .bdae loader takes ".bdae" (in any case); this one is no resource file, which the
    // resource-file loader says before the manager does.
    const std::string bdae = dir.write("model.BDAE", std::string("b"));
    EXPECT_EQ(manager->getMesh(other.c_str()), nullptr);
    EXPECT_EQ(manager->getMesh(bdae.c_str()), nullptr);
    // A null name and a null file both give null without a log line; the comparison below has no
    // entry for them.
    EXPECT_EQ(manager->getMesh(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(manager->getMesh(static_cast<io::IReadFile*>(nullptr)), nullptr);
    // Three failing requests give four lines: one for the missing file, one for the .obj that no
    // loader takes, and two for the .BDAE, whose content "b" is the 1 byte reported.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "Could not load mesh, because file could not be opened.: " + missing,
                  "Could not load mesh, file format seems to be unsupported: " + other,
                  "res::File::Init: 1 bytes hold no header",
                  "Could not load mesh, file format seems to be unsupported: " + bdae}));

    // Asked directly, the loader compares the extension with case and wants the dot, so "a.BDAE"
    // and "bdae" are refused. model.BDAE above reached it only because the manager lowers the path
    // before asking.
    CColladaBinaryFileLoader loader(manager.get(), manager->getFileSystem());
    EXPECT_TRUE(loader.isALoadableFileExtension("a/b.bdae"));
    EXPECT_TRUE(loader.isALoadableFileExtension(".bdae"));
    EXPECT_FALSE(loader.isALoadableFileExtension("bdae"));
    EXPECT_FALSE(loader.isALoadableFileExtension("a.BDAE"));
    EXPECT_FALSE(loader.isALoadableFileExtension(nullptr));
}

TEST_F(SceneServices, AttributesOfTheManagerGoThroughTheRoot)
{
    auto manager = makeManager();
    CSceneManagerRootNode* root = manager->getRootSceneNode();
    root->setName("world");
    root->setID(3);
    manager->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1));
    auto attributes = adopt(new io::CAttributes(nullptr));
    root->serializeAttributes(attributes.get(), nullptr);
    // Only three attributes are written. Position and visibility are not among them, which the
    // checks on the second manager depend on.
    ASSERT_EQ(attributes->getAttributeCount(), 3);
    EXPECT_STREQ(attributes->getAttributeName(2), "AmbientLight");

    auto other = makeManager();
    // Moves and hides the second root first, so the checks below can tell a reset from values that
    // were merely left alone.
    other->getRootSceneNode()->setPosition(core::vector3d<float>(5, 5, 5));
    other->getRootSceneNode()->setVisible(false);
    other->getRootSceneNode()->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(other->getRootSceneNode()->getName(), "world");
    EXPECT_EQ(other->getRootSceneNode()->getID(), 3);
    EXPECT_EQ(other->getAmbientLight().g, 0.5f);
    // The attributes hold no position or visibility, so loading itself must put the root back at
    // the origin and make it visible.
    EXPECT_EQ(other->getRootSceneNode()->getPosition(), core::vector3d<float>(0, 0, 0));
    EXPECT_TRUE(other->getRootSceneNode()->isVisible());
    // The absolute position has to be right straight after loading, as no update() runs in
    // between.
    EXPECT_EQ(other->getRootSceneNode()->getAbsolutePosition(), core::vector3d<float>(0, 0, 0));
}

TEST_F(SceneServices, NewManagersShareThePartsAndMayCloneTheTree)
{
    auto manager = makeManager();
    CSceneManagerRootNode* root = manager->getRootSceneNode();
    root->setName("level");
    root->setID(12);
    ISceneNode* a = manager->addSceneNode("empty");
    a->setName("a");
    manager->addSceneNode("empty", a)->setName("a1");
    // A node type that cannot be cloned, placed beside a cloneable one to show that it is skipped
    // without stopping the rest.
    auto fixed = adopt(new CTestNode(nullptr, "fixed"));
    root->addChild(fixed.get());

    // With false the new manager shares the cache and file system, but its root has no children.
    auto plain = adopt(manager->createNewSceneManager(false));
    EXPECT_EQ(plain->getMeshCache(), manager->getMeshCache());
    EXPECT_EQ(plain->getFileSystem(), manager->getFileSystem());
    EXPECT_TRUE(plain->getRootSceneNode()->getChildren().empty());

    auto cloned = adopt(manager->createNewSceneManager(true));
    CSceneManagerRootNode* newRoot = cloned->getRootSceneNode();
    EXPECT_EQ(newRoot->getType(), ESNT_SCENE_MANAGER);
    EXPECT_STREQ(newRoot->getName(), "level");
    EXPECT_EQ(newRoot->getID(), 12);
    ASSERT_EQ(newRoot->getChildren().size(), 1u);  // the test node cannot be cloned
    const ISceneNode& copy = newRoot->getChildren().front();
    EXPECT_STREQ(copy.getName(), "a");
    EXPECT_NE(&copy, a);
    // Clones must point at the new manager at each depth, so the child of the copy is checked too.
    // A node left with the old manager would depend on an object that may be destroyed first.
    EXPECT_EQ(copy.getSceneManager(), cloned.get());
    EXPECT_EQ(copy.getChildren().front().getSceneManager(), cloned.get());
    // Found through the new manager, "a1" must hang below the copy and not below the original a.
    EXPECT_EQ(cloned->getSceneNodeFromName("a1")->getParent(), &copy);
}

TEST(SceneFactories, DefaultTablesAnswerByIndexAndName)
{
    // The table lookups need none of the objects the constructor takes, so nulls are enough here.
    CDefaultSceneNodeFactory nodes(nullptr, nullptr, nullptr);
    EXPECT_EQ(nodes.getCreatableSceneNodeTypeCount(), 16u);
    EXPECT_STREQ(nodes.getCreateableSceneNodeTypeName(0u), "cube");
    EXPECT_STREQ(nodes.getCreateableSceneNodeTypeName(15u), "cameraFPS");
    // Valid indices are 0 to 15. The first one past the end gives a null name, and ESNT_UNKNOWN
    // when asked for the type.
    EXPECT_EQ(nodes.getCreateableSceneNodeTypeName(16u), nullptr);
    EXPECT_EQ(nodes.getCreateableSceneNodeType(16), ESNT_UNKNOWN);
    EXPECT_EQ(CDefaultSceneNodeFactory::getTypeFromName("skyBox"), ESNT_SKY_BOX);
    EXPECT_EQ(CDefaultSceneNodeFactory::getTypeFromName("Camera"), ESNT_UNKNOWN);
    EXPECT_EQ(nodes.addSceneNode("shadowVolume", nullptr), nullptr);

    CDefaultSceneNodeAnimatorFactory animators(nullptr, nullptr);
    EXPECT_EQ(animators.getCreatableSceneNodeAnimatorTypeCount(), 9u);
    EXPECT_EQ(animators.getCreateableSceneNodeAnimatorType(9), ESNAT_UNKNOWN);
    EXPECT_EQ(animators.getCreateableSceneNodeAnimatorType(4), ESNAT_TEXTURE);
    EXPECT_STREQ(animators.getCreateableSceneNodeAnimatorTypeName(ESNAT_DELETION), "deletion");
    EXPECT_EQ(animators.getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
    // Minus one checks the lower bound as well: a type below the table must give null just as one
    // above it does.
    EXPECT_EQ(animators.getCreateableSceneNodeAnimatorTypeName(
                  static_cast<E_SCENE_NODE_ANIMATOR_TYPE>(-1)),
              nullptr);
    EXPECT_EQ(CDefaultSceneNodeAnimatorFactory::getTypeFromName("flyCircle"), ESNAT_FLY_CIRCLE);
    EXPECT_EQ(CDefaultSceneNodeAnimatorFactory::getTypeFromName("flycircle"), ESNAT_UNKNOWN);
    // Without a manager a deletion animator is still made; it then deletes nothing.
    const auto deletion = adopt(animators.createSceneNodeAnimator("deletion", nullptr));
    // Stops the test here on null, because the next line goes through the pointer.
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->getType(), ESNAT_DELETION);
    EXPECT_EQ(animators.createSceneNodeAnimator("unknown", nullptr), nullptr);
}

}  // namespace
