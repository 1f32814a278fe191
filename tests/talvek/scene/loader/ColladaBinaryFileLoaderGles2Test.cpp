// The ".bdae" loader of a real scene manager over the OpenGL ES 2.0 driver on Mesa, with the kit's
// scene (`databuild scene`) beside truncated and renamed copies of it: getMesh hangs the file's
// scene, with its animator, under the root and still reports that no mesh was loaded, on every
// call; a file that does not load attaches nothing; the scene, its animator and the resource file
// go with the manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../collada/ColladaTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CEventsManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/scene/CColladaBinaryFileLoader.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/ITimelineController.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace colladatest {
namespace {

using boost::intrusive_ptr;

const std::string kUnsupported = "Could not load mesh, file format seems to be unsupported: ";

class ColladaBinaryFileLoaderOnGles2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(databuild::writeKitScene(data.path(), error)) << error;
        scene = data.read(databuild::kKitSceneFile);
    }

    // A copy of the kit's scene document under the name.
    void copyScene(const std::string& name) const { data.write(name, scene); }

    // The Collada roots hanging under the manager's root, in order.
    static std::vector<const collada::CRootSceneNode*> colladaRoots(scene::CSceneManager& manager)
    {
        std::vector<const collada::CRootSceneNode*> roots;
        for (const scene::ISceneNode& child : manager.getRootSceneNode()->getChildren())
            if (child.getType() == collada::ESNT_COLLADA_ROOT)
                roots.push_back(static_cast<const collada::CRootSceneNode*>(&child));
        return roots;
    }

    static bool onGles2(const CDataRootDevice& device)
    {
        return device.getVideoDriver() &&
               device.getVideoDriver()->getDriverType() == video::EDT_OGLES2;
    }

    // The root carries one animator, bound to it and held by it and by the elbow's node, which
    // lists the animator that moves it: one track for each of the file's animations, in order,
    // each bound, and the file's clip and events.
    static void expectTheFilesAnimator(const collada::CRootSceneNode& root)
    {
        ASSERT_EQ(root.getAnimators().size(), 1u);
        const auto& animator =
            *static_cast<const collada::CSceneNodeAnimator*>(root.getAnimators().front());
        EXPECT_EQ(animator.getReferenceCount(), 2);
        EXPECT_EQ(animator.getBindedNode(), &root);
        const collada::SCollada& document = *root.getDatabase().getRoot();
        ASSERT_EQ(animator.getTargetCount(), 2);
        ASSERT_EQ(document.Animations.size(), 2u);
        for (int i = 0; i < animator.getTargetCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(animator.getAnimationTrack(i), document.Animations[i]->Channels.get());
            EXPECT_NE(animator.getTrackRecords()[i].Target, nullptr);
        }
        ASSERT_TRUE(animator.getEventsManager());
        EXPECT_EQ(&animator.getEventsManager()->getTrack(), document.EventsTrack.get());
        EXPECT_EQ(animator.getTimelineCtrl()->getClipCount(), 1);
    }

    static std::size_t childCount(scene::CSceneManager& manager)
    {
        return manager.getRootSceneNode()->getChildren().size();
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
    Bytes scene;
};

TEST_F(ColladaBinaryFileLoaderOnGles2, TheExtensionIsAPlainCaseSensitiveSubstring)
{
    const struct {
        const char* Name;
        bool Taken;
    } cases[] = {
        {"scene.bdae", true},  {"x.bdae.bak", true}, {"a/.bdae/b", true},   {".bdae", true},
        {"scene.bdaex", true}, {"scene.dae", false}, {"scene.BDAE", false}, {"scene.Bdae", false},
        {"scene.bda", false},  {"bdae", false},      {"", false},           {nullptr, false},
    };
    const scene::CColladaBinaryFileLoader loader(nullptr, nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(loader.isALoadableFileExtension(c.Name), c.Taken) << (c.Name ? c.Name : "(null)");
}

TEST_F(ColladaBinaryFileLoaderOnGles2, GetMeshAttachesTheScenesOfTakenNamesOnEveryCall)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_TRUE(onGles2(device));
    scene::CSceneManager& manager = *device.getSceneManager();

    const struct {
        const char* Name;
        bool Taken;
    } cases[] = {
        {"scene.bdae", true},
        // The manager asks with the lower-case copy of the name.
        {"scene.BDAE", true},
        {"x.bdae.bak", true},
        {"scene.dae", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        copyScene(c.Name);
        const std::size_t before = childCount(manager);
        const std::size_t loadedBefore = device.files().getLoadedFiles().size();
        std::vector<const collada::CRootSceneNode*> attached;
        for (int call = 0; call < 2; ++call) {
            SCOPED_TRACE(call);
            log.clear();
            EXPECT_EQ(manager.getMesh(c.Name), nullptr);
            // The only line, also when the scene was attached.
            EXPECT_EQ(log.texts(), Lines{kUnsupported + c.Name});
            EXPECT_EQ(manager.getMeshCache()->getMeshCount(), 0u);
            ASSERT_EQ(childCount(manager), before + (c.Taken ? call + 1 : 0));
            if (!c.Taken)
                continue;
            // The new child is last: a Collada root of the file, with its cameras and lights.
            const scene::ISceneNode& last = manager.getRootSceneNode()->getChildren().back();
            ASSERT_EQ(last.getType(), collada::ESNT_COLLADA_ROOT);
            const auto& root = static_cast<const collada::CRootSceneNode&>(last);
            EXPECT_EQ(root.getParent(), manager.getRootSceneNode());
            EXPECT_EQ(root.getCameras().size(), 1u);
            EXPECT_EQ(root.getLights().size(), 1u);
            EXPECT_TRUE(root.getSceneNodeFromUID(databuild::kKitSceneCubeNode));
            // Only the manager's root holds the scene.
            EXPECT_EQ(root.getReferenceCount(), 1);
            expectTheFilesAnimator(root);
            attached.push_back(&root);
        }
        if (c.Taken) {
            ASSERT_EQ(attached.size(), 2u);
            EXPECT_NE(attached[0], attached[1]);
            // One resource file for both: the second call found it cached.
            EXPECT_EQ(attached[0]->getDatabase().getResFile(),
                      attached[1]->getDatabase().getResFile());
            EXPECT_EQ(device.files().getLoadedFiles().size(), loadedBefore + 1);
        } else {
            EXPECT_EQ(device.files().getLoadedFiles().size(), loadedBefore);
        }
    }
    EXPECT_EQ(colladaRoots(manager).size(), 6u);
}

TEST_F(ColladaBinaryFileLoaderOnGles2, AFileThatDoesNotLoadAttachesNothing)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_TRUE(onGles2(device));
    scene::CSceneManager& manager = *device.getSceneManager();

    const struct {
        const char* Name;
        Bytes Contents;
    } cases[] = {
        {"half.bdae", Bytes(scene.begin(), scene.begin() + scene.size() / 2)},
        {"header.bdae", Bytes(scene.begin(), scene.begin() + 48)},
        {"empty.bdae", Bytes()},
        {"text.bdae", Bytes{'b', 'd', 'a', 'e'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        data.write(c.Name, c.Contents);
        log.clear();
        EXPECT_EQ(manager.getMesh(c.Name), nullptr);
        const std::vector<std::string> lines = log.texts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kUnsupported + c.Name) << testing::PrintToString(lines);
        EXPECT_TRUE(manager.getRootSceneNode()->getChildren().empty());
        EXPECT_TRUE(device.files().getLoadedFiles().empty());
    }
}

TEST_F(ColladaBinaryFileLoaderOnGles2, CreateSceneLoadsNothing)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_TRUE(onGles2(device));
    scene::CSceneManager& manager = *device.getSceneManager();
    scene::CColladaBinaryFileLoader loader(&manager, manager.getFileSystem());
    const intrusive_ptr<io::IReadFile> file =
        testsupport::adopt(manager.getFileSystem()->createAndOpenFile(databuild::kKitSceneFile));
    ASSERT_TRUE(file);
    EXPECT_EQ(loader.createScene(file.get()), nullptr);
    EXPECT_TRUE(manager.getRootSceneNode()->getChildren().empty());
    EXPECT_TRUE(device.files().getLoadedFiles().empty());
    // createMesh itself attaches the scene and answers null.
    EXPECT_EQ(loader.createMesh(file.get()), nullptr);
    EXPECT_EQ(colladaRoots(manager).size(), 1u);
}

TEST_F(ColladaBinaryFileLoaderOnGles2, TheSceneAndItsFileGoOnceWithTheManager)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_TRUE(onGles2(device));
    video::IVideoDriver* driver = device.getVideoDriver();
    const auto attachTwice = [&] {
        const intrusive_ptr<scene::CSceneManager> manager = testsupport::adopt(
            new scene::CSceneManager(driver, device.getFileSystem(), nullptr, nullptr, nullptr));
        for (int call = 0; call < 2; ++call)
            EXPECT_EQ(manager->getMesh(databuild::kKitSceneFile), nullptr);
        const std::vector<const collada::CRootSceneNode*> roots = colladaRoots(*manager);
        EXPECT_EQ(roots.size(), 2u);
        for (const collada::CRootSceneNode* root : roots) {
            EXPECT_EQ(root->getReferenceCount(), 1);
            expectTheFilesAnimator(*root);
        }
        EXPECT_EQ(device.files().getLoadedFiles().size(), 1u);
    };
    // The first scene leaves the driver's shared objects (renderers, programs) made.
    attachTwice();
    EXPECT_TRUE(device.files().getLoadedFiles().empty());
    const testsupport::TalvekAllocScope scope;
    attachTwice();
    // The last handle on the file unloaded it; nothing of either scene or animator is left.
    EXPECT_TRUE(device.files().getLoadedFiles().empty());
    EXPECT_EQ(scope.leakedBlocks(), 0);
    EXPECT_EQ(scope.leakedBytes(), 0);
}

}  // namespace
}  // namespace colladatest
