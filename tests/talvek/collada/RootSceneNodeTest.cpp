// The registries of the Collada root scene node on a null device: its lights by UID, the material
// cache per material id (built only with a driver, one per root), images, image-file-list
// bindings, and light URLs resolved against the root's own lights, then the scene manager's
// light nodes, else logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CImage.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IShaderManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace talvek;
namespace bdae = databuild::bdae;
using collada::CColladaDatabase;
using collada::CRootSceneNode;
using MaterialPtr = boost::intrusive_ptr<video::CMaterial>;
using RendererPtr = boost::intrusive_ptr<video::CMaterialRenderer>;

// Materials without effect (the pink wireframe renderer), lights, images and, as ids, the URLs
// the light tests register.
bdae::Document registryDocument()
{
    bdae::Document d;
    // The order is fixed by the tests, which use indices: 0 and 1 for the material cache, 2 to 6
    // as URLs. Add new ids at the end.
    for (const char* id : {"stone", "Wood", "#Lamp", "#Street", "Street", "#ghost", "#Post"}) {
        bdae::Material material;
        material.id = id;
        material.effect = -1;
        d.materials.push_back(material);
    }
    // Lights 0 and 2 share an id and light 1 differs from them only in case, which lets the lookup
    // test tell "first added" and "exact match" apart.
    for (const char* id : {"Lamp", "lamp", "Lamp"})
        d.lights.push_back({id, {255, 255, 255, 255}, 1, 255});
    d.images.push_back({"plain", "plain.png", {}, {}});
    bdae::Image list;
    list.id = "list";
    list.frameTimes.values = {0, 10};
    list.frames = {"f0.png", "f1.png"};
    // Becomes image 1, the one whose List the animation test reads.
    d.images.push_back(list);
    return d;
}

class RootRegistries : public ::testing::Test {
protected:
    RootRegistries()
        : database(boost::intrusive_ptr<collada::CResFile>(
              testsupport::loadDocument(files, "registry.bdae", registryDocument())))
    {
    }

    const collada::SCollada& document() const { return *database.getRoot(); }
    // The caller owns the reference that comes with the result; the tests hand it to adopt().
    CRootSceneNode* newRoot() { return database.factory().createScene(database); }

    // A light node of the document's light `index`, a child of `root`.
    collada::CLightSceneNode* addLight(CRootSceneNode& root, const CColladaDatabase& from,
                                       int index)
    {
        collada::CLightSceneNode* light =
            database.factory().createLight(from, from.getLight(index));
        root.addChild(light);
        // Gives up the creator's reference. The root took its own in addChild(), so the light
        // stays alive and the returned pointer is good as long as the root keeps it.
        light->drop();
        // Being a child is not enough to be found by getLight(); the light has to be registered as
        // well.
        root.addLight(light);
        return light;
    }

    // A renderer of one pass whose parameters are a light array of two and a texture, bound to
    // the shader's parameters of those names.
    RendererPtr lightAndTextureRenderer()
    {
        using video::SShaderParameterDef;
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const auto shader = testsupport::adopt(new shadertest::CTestShader(
            driver->getShaderManager()->getShaders().getNextId(), "registry shader", driver));
        // The order counts: the light array becomes shader parameter 0 and the texture 1, the
        // numbers used when the parameters are bound below.
        shader->setParameters(
            0, {SShaderParameterDef(core::SSharedString("light"), video::ESPT_LIGHT,
                                    video::ESPVT_LIGHT, 2, 0),
                SShaderParameterDef(core::SSharedString("texture"), video::ESPT_TEXTURE,
                                    video::ESPVT_SAMPLER2D, 1, 1)});
        // The manager builds one renderer at a time, in nested steps: the pass goes into the open
        // technique, and endTechnique() yields the index that the bindings need. Only
        // endMaterialRenderer() gives the id by which the result can be fetched.
        EXPECT_TRUE(manager.beginMaterialRenderer("registry renderer", true));
        EXPECT_TRUE(manager.beginTechnique("only", true));
        EXPECT_TRUE(manager.addRenderPass(shader, video::detail::renderpass::SRenderState()));
        const auto technique = manager.endTechnique(false, 0);
        const auto light = manager.addParameterInternal("light", video::ESPT_LIGHT, 2);
        const auto texture = manager.addParameterInternal("texture", video::ESPT_TEXTURE, 1);
        // The two bindings differ in the shader parameter they aim at: 0 for the light, 1 for the
        // texture.
        EXPECT_TRUE(manager.bindParameter(light, technique, 0, 0, 0));
        EXPECT_TRUE(manager.bindParameter(texture, technique, 0, 1, 0));
        const RendererPtr made = manager.getRenderer(manager.endMaterialRenderer());
        // The tests address the parameters by these numbers, 0 for the light and 1 for the
        // texture. The check for null comes first so that a failed build is reported here instead
        // of crashing; callers still have to test the result.
        EXPECT_TRUE(made && made->getParameterID("light") == 0 &&
                    made->getParameterID("texture") == 1);
        return made;
    }

    static boost::intrusive_ptr<video::CLight> lightAt(const MaterialPtr& material, unsigned index)
    {
        boost::intrusive_ptr<video::CLight> light;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. If the read fails, the test is marked as failed and whatever the
        // pointer holds is returned.
        EXPECT_TRUE(material->getParameter(0, index, light));
        return light;
    }

    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device{log};
    collada::CResFileManager& files = *device.getResFileManager();
    video::IVideoDriver* driver = device.getVideoDriver();
    // Declared last because its initializer loads the document through files, which refers into
    // the device above.
    CColladaDatabase database;
};

TEST_F(RootRegistries, TheRootIsNamedAfterItsFileAndNeverCulled)
{
    const auto root = testsupport::adopt(newRoot());
    EXPECT_EQ(root->getType(), 0x72656164u);
    EXPECT_EQ(root->getAutomaticCulling(), scene::EAC_OFF);
    // The file's name: its absolute path.
    const std::string name = database.getResFile()->getName().c_str();
    EXPECT_EQ(name, "/registry.bdae");
    EXPECT_STREQ(root->getUID(), name.c_str());
    EXPECT_TRUE(root->onRegisterSceneNode());
    root->onAnimate(1234);
    EXPECT_EQ(root->getLastTime(), 1234u);
    EXPECT_FALSE(root->isPostLoaded());
    root->onPostLoad();
    EXPECT_TRUE(root->isPostLoaded());

    // A database without a file still has a usable factory; the root it creates simply has no UID.
    const CColladaDatabase empty{boost::intrusive_ptr<collada::CResFile>()};
    const auto unnamed = testsupport::adopt(empty.factory().createScene(empty));
    EXPECT_EQ(unnamed->getUID(), nullptr);
    for (CRootSceneNode* node : {root.get(), unnamed.get()}) {
        const auto attributes = testsupport::adopt(new io::CAttributes());
        node->serializeAttributes(attributes.get(), nullptr);
        // The root without a file has a null UID, yet its "Source" reads as an empty string, not
        // as a null pointer.
        EXPECT_STREQ(attributes->getString("Source").c_str(),
                     node == root.get() ? name.c_str() : "");
    }
}

TEST_F(RootRegistries, LightsAreFoundByTheirExactUIDFirstAddedFirst)
{
    const auto root = testsupport::adopt(newRoot());
    collada::CLightSceneNode* first = addLight(*root, database, 0);
    collada::CLightSceneNode* lower = addLight(*root, database, 1);
    // This light has the id "Lamp" too. It counts among the three, but a lookup by that id keeps
    // giving the one added first.
    addLight(*root, database, 2);
    EXPECT_EQ(root->getLights().size(), 3u);
    EXPECT_EQ(root->getLight("Lamp"), first);
    EXPECT_EQ(root->getLight("lamp"), lower);
    EXPECT_EQ(root->getLight("LAMP"), nullptr);
    EXPECT_EQ(root->getLight(nullptr), nullptr);
}

TEST_F(RootRegistries, MaterialsAreBuiltOncePerIdAndRootAndNeverWithoutADriver)
{
    const auto root = testsupport::adopt(newRoot());
    const collada::SMaterial* stone = document().Materials[0];

    // Nothing is cached yet and there is no driver to build with, so the result is null, and the
    // count below shows that no empty entry was left either.
    EXPECT_EQ(root->getMaterial("stone", nullptr), nullptr);
    EXPECT_EQ(root->getMaterial(stone, nullptr), nullptr);
    EXPECT_EQ(root->getMaterialCount(), 0u);

    const MaterialPtr made = root->getMaterial("stone", driver);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->getName().c_str(), "stone");
    // The document's materials have no effect, so they get this stand-by renderer. The name is
    // compared letter for letter, in exactly this spelling.
    EXPECT_STREQ(made->getMaterialRenderer()->getName(), "Mateiral PinkWireFrame");
    EXPECT_EQ(root->getMaterial("stone", driver), made);
    EXPECT_EQ(root->getMaterial(stone, driver), made);
    // A driver is needed only for building: now that the material is cached, the same call without
    // one succeeds.
    EXPECT_EQ(root->getMaterial("stone", nullptr), made);
    EXPECT_EQ(root->hasMaterial("stone"), made);
    EXPECT_EQ(root->hasMaterial("Stone"), nullptr);
    EXPECT_EQ(root->getMaterialCount(), 1u);

    // Asking by record instead of by id fills the same cache, under the record's id.
    const MaterialPtr wood = root->getMaterial(document().Materials[1], driver);
    ASSERT_TRUE(wood);
    EXPECT_NE(wood, made);
    EXPECT_EQ(root->getMaterialCount(), 2u);
    EXPECT_EQ(root->getMaterial(0u), made);
    EXPECT_EQ(root->getMaterial(1u), wood);
    // The index runs over the materials built so far, not over the document's, which has seven;
    // with two built, 2 is past the end and gives null.
    EXPECT_EQ(root->getMaterial(2u), nullptr);

    EXPECT_EQ(root->addMaterial("no such material", driver), nullptr);
    EXPECT_EQ(root->addMaterial(static_cast<const collada::SMaterial*>(nullptr), driver), nullptr);
    EXPECT_EQ(root->getMaterial(static_cast<const collada::SMaterial*>(nullptr), driver), nullptr);
    // None of the three failed calls above may leave an entry behind.
    EXPECT_EQ(root->getMaterialCount(), 2u);

    root->removeMaterial(made);
    // The count does not drop: the entry is still there after removeMaterial(), while made is also
    // held by the test.
    EXPECT_EQ(root->getMaterialCount(), 2u);

    const auto other = testsupport::adopt(newRoot());
    const MaterialPtr own = other->getMaterial("stone", driver);
    ASSERT_TRUE(own);
    EXPECT_NE(own, made);
    // The other root builds a material of its own, but both use the one renderer, so a value set
    // on the renderer is seen from both roots.
    EXPECT_EQ(own->getMaterialRenderer(), made->getMaterialRenderer());
}

TEST_F(RootRegistries, ImagesAreCachedByIdAndUnknownIdsGiveNone)
{
    const auto root = testsupport::adopt(newRoot());
    const boost::intrusive_ptr<collada::CImage> plain = root->getImage("plain");
    ASSERT_TRUE(plain);
    // The addresses are compared: the image refers to the document's own record, not to a copy,
    // and so depends on the document staying loaded.
    EXPECT_EQ(&plain->getImage(), document().Images[0]);
    EXPECT_EQ(root->getImage("plain"), plain);
    EXPECT_NE(root->getImage("list"), plain);
    EXPECT_EQ(root->getImage("list"), root->getImage("list"));
    EXPECT_EQ(root->getImage("no such image"), nullptr);
    EXPECT_EQ(root->getImage(nullptr), nullptr);
}

TEST_F(RootRegistries, AListsTextureGoesToElementZeroOfEveryBindingOfItsAnimation)
{
    const auto root = testsupport::adopt(newRoot());
    const RendererPtr renderer = lightAndTextureRenderer();
    ASSERT_TRUE(renderer);
    const MaterialPtr first = video::CMaterial::allocate(renderer, "first");
    const MaterialPtr second = video::CMaterial::allocate(renderer, "second");
    const MaterialPtr elsewhere = video::CMaterial::allocate(renderer, "elsewhere");
    // The address of the animation is the key under which bindings are kept. It lies inside the
    // list of image 1.
    const collada::SAnimation* animation = &document().Images[1]->List.get()->Animation;
    // Only an address different from the one above is wanted. The document is no SAnimation, so
    // this pointer must not be followed; the same goes for the renderer's address used further
    // down.
    const collada::SAnimation* other = reinterpret_cast<const collada::SAnimation*>(&document());

    root->addIFLAnimation(animation, first, 1);
    root->addIFLAnimation(animation, second, 1);
    root->addIFLAnimation(other, elsewhere, 1);
    const boost::intrusive_ptr<video::ITexture> frame(new testsupport::CTestTexture("frame"));
    root->setIFLAnimationValue(animation, frame);
    // No binding was made under this key, so the call has to pass without changing a material.
    root->setIFLAnimationValue(reinterpret_cast<const collada::SAnimation*>(&renderer), frame);

    // The braces copy the three pointers for the length of the loop. The copies are gone
    // afterwards, so the count of 2 checked below is the test's own reference and the one held by
    // the binding.
    for (const MaterialPtr& material : {first, second, elsewhere}) {
        boost::intrusive_ptr<video::ITexture> texture;
        // Parameter 1 is the texture. The read succeeds for the unrelated material too, and gives
        // null there because nothing was set.
        EXPECT_TRUE(material->getParameter(1, 0, texture));
        EXPECT_EQ(texture, material == elsewhere ? nullptr : frame) << material->getName().c_str();
    }
    // The bindings hold their materials.
    EXPECT_EQ(first->getReferenceCount(), 2);
}

TEST_F(RootRegistries, LightURLsResolveToOwnLightsThenSceneLightsElseTheyAreLogged)
{
    // The scene manager's nodes: a light of another document and a plain node, each with a UID.
    bdae::Document street;
    street.lights.push_back({"Street", {255, 0, 0, 255}, 1, 255});
    bdae::Node post;
    post.id = "Post";
    // Puts the post into a scene. It carries a UID like the light does but is no light, which is
    // the case "#Post" needs.
    street.visualScenes.push_back({"scene", "scene", {post}});
    const CColladaDatabase streetDatabase(boost::intrusive_ptr<collada::CResFile>(
        testsupport::loadDocument(files, "street.bdae", street)));
    scene::ISceneNode* sceneRoot = device.getSceneManager()->getRootSceneNode();
    collada::CLightSceneNode* streetLight =
        database.factory().createLight(streetDatabase, streetDatabase.getLight(0));
    sceneRoot->addChild(streetLight);
    // The scene root holds the light from addChild() on, so the creator's reference can go; the
    // post node below is handled the same way.
    streetLight->drop();
    scene::ISceneNode* postNode =
        database.factory().createNode(streetDatabase, streetDatabase.getNode("Post"));
    sceneRoot->addChild(postNode);
    postNode->drop();

    const auto root = testsupport::adopt(newRoot());
    collada::CLightSceneNode* lamp = addLight(*root, database, 0);
    const RendererPtr renderer = lightAndTextureRenderer();
    ASSERT_TRUE(renderer);
    const MaterialPtr material = video::CMaterial::allocate(renderer, "lit");
    const MaterialPtr kept = video::CMaterial::allocate(renderer, "kept");
    // A light placed in advance where the two failing URLs point. Without it, a parameter left
    // alone could not be told from one overwritten with null.
    const boost::intrusive_ptr<video::CLight> previous = lamp->getLightData();
    ASSERT_TRUE(kept->setParameter(0, 1, previous));

    // The URLs are the ids of materials 2 to 6: "#Lamp", "#Street", "Street", "#ghost", "#Post".
    const auto url = [&](int index) -> const res::String& {
        // Because the return type is spelled out as a reference, the string handed on is the
        // document's own and not a copy made by the lambda.
        return document().Materials[index]->Id;
    };
    // Element 0 gets the root's own lamp. Element 1 finds no "Street" among the root's lights and
    // goes on to the scene manager.
    root->addURLToResolve(material, 0, 0, url(2));
    root->addURLToResolve(material, 0, 1, url(3));
    // A renderer can be the target as well as a material. This id has no leading '#', yet must
    // lead to the same light as "#Street".
    root->addURLToResolve(renderer, 0, 1, url(4));
    // Both URLs for kept aim at the same element and both fail: no node is called "ghost", and
    // "Post" is found only as a plain node.
    root->addURLToResolve(kept, 0, 1, url(5));
    root->addURLToResolve(kept, 0, 1, url(6));
    // Drops whatever the setup logged, so the comparison below sees only the lines of
    // resolveURLs().
    log.clear();
    root->resolveURLs();

    EXPECT_EQ(lightAt(material, 0), lamp->getLightData());
    EXPECT_EQ(lightAt(material, 1), streetLight->getLightData());
    boost::intrusive_ptr<video::CLight> rendererLight;
    EXPECT_TRUE(renderer->getParameter(0, 1, rendererLight));
    EXPECT_EQ(rendererLight, streetLight->getLightData());
    // A URL that cannot be resolved leaves the parameter as it was.
    EXPECT_EQ(lightAt(kept, 1), previous);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"failed to resolve light parameter: #ghost",
                                                     "failed to resolve light parameter: #Post"}));

    log.clear();
    // The list is used up by the first call, failed URLs included: a second one logs nothing
    // again, so a light that is added later needs its URL registered anew.
    root->resolveURLs();
    EXPECT_TRUE(log.texts().empty());
    // The scene manager belongs to the fixture and outlives the locals of this test, among them
    // the database the two nodes were made from, so the nodes are taken out first.
    sceneRoot->removeAll();
}

}  // namespace
