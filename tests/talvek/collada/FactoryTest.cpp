// The default Collada factory: what its node operations make, the buffer configurations it hands
// the meshes it makes (and a subclass's, asked with the geometry), and the lookup of lights that
// a material names outside its document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConstructionTestSupport.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IVideoDriver.h"

namespace constructtest {
namespace {

using namespace talvek;
using boost::intrusive_ptr;
using testsupport::adopt;

using Factory = ConstructionTest;

// One document supplies two nodes, a light and a camera, and each record goes straight to the
// factory operation that turns it into a scene node. The root is the exception: createScene takes
// only the database handle, so what identifies it has to come from the resource file.
TEST_F(Factory, NodesComeFromTheirRecordsAndTheRootFromTheHandle)
{
    bdae::Node plain = node("plain");
    plain.position = {1, 2, 3};
    bdae::Node billboard = node("turning");
    billboard.billboard = bdae::Billboard{};
    bdae::Document d = sceneDocument({plain, billboard});
    d.lights = {{"sun"}};
    d.cameras = {{"cam"}};
    const CColladaDatabase database = open("nodes.bdae", d);
    CColladaFactory& factory = CColladaDatabase::DefaultFactory;

    // The loop variable has to stay a reference: getRecord() is compared by address below, and a
    // copied record would have a different address from the one in the database.
    for (const collada::SNode& record : database.getVisualScene(0)->Nodes) {
        SCOPED_TRACE(record.Id.c_str());
        // Both records go through both operations, four combinations in all. The result is the
        // same whether or not the record holds a billboard, so neither operation depends on that
        // part of the record.
        for (const bool asBillboard : {false, true}) {
            const intrusive_ptr<ISceneNode> made =
                adopt(asBillboard ? factory.createBillboard(database, &record)
                                  : factory.createNode(database, &record));
            ASSERT_TRUE(made);
            EXPECT_EQ(made->getType(), collada::ESNT_COLLADA_NODE);
            EXPECT_EQ(static_cast<const collada::CSceneNode&>(*made).getRecord(), &record);
            EXPECT_STREQ(made->getUID(), record.Id.c_str());
            // The expected position is read from the record, so "plain" must come out at (1, 2, 3)
            // while "turning" keeps the position its record was written with.
            EXPECT_EQ(
                made->getPosition(),
                core::vector3d<float>(record.Position[0], record.Position[1], record.Position[2]));
        }
    }

    const intrusive_ptr<collada::CLightSceneNode> light =
        adopt(factory.createLight(database, database.getLight(0)));
    ASSERT_TRUE(light);
    EXPECT_STREQ(light->getUID(), "sun");
    // A null record gives a null node, not an empty one; the camera operation below keeps the same
    // rule.
    EXPECT_EQ(factory.createLight(database, nullptr), nullptr);
    const intrusive_ptr<collada::CCameraSceneNode> camera =
        adopt(factory.createCameraNode(database, database.getCamera(0)));
    ASSERT_TRUE(camera);
    EXPECT_STREQ(camera->getUID(), "cam");
    EXPECT_EQ(factory.createCameraNode(database, nullptr), nullptr);

    const intrusive_ptr<CRootSceneNode> root = adopt(factory.createScene(database));
    ASSERT_TRUE(root);
    // Pointer equality: the root's database handle shares the resource file already open and does
    // not load a second one.
    EXPECT_EQ(root->getDatabase().getResFile(), database.getResFile());
    EXPECT_STREQ(root->getUID(), database.getResFile()->getName().c_str());
}

// The mesh node takes its identity from the mesh alone. The holder gets user data and a position
// of (4, 5, 6) so that anything copied from its record would show up against the defaults expected
// below.
TEST_F(Factory, AMeshNodeIsUnplacedWhateverUserDataItIsHanded)
{
    bdae::Node holder = node("holder");
    holder.userData = "props";
    holder.position = {4, 5, 6};
    bdae::Document d = sceneDocument({holder});
    d.geometries = {triangle("tri")};
    const CColladaDatabase database = open("mesh.bdae", d);
    const intrusive_ptr<collada::IMesh> mesh = database.constructGeometry(driver(), "tri");
    ASSERT_TRUE(mesh);
    const collada::SNode* record = database.getNode("holder");
    // Without this the first case below could hand over a null pointer and merely repeat the
    // third.
    ASSERT_TRUE(record && record->UserData.get());

    // The parameter is an untyped pointer, so the same call is made with the record's user data,
    // with the record itself and with null, and the expectations do not change between them.
    for (const void* userData :
         {static_cast<const void*>(record->UserData.get()), static_cast<const void*>(record),
          static_cast<const void*>(nullptr)}) {
        const intrusive_ptr<ISceneNode> made =
            adopt(CColladaDatabase::DefaultFactory.createMeshNode(database, mesh, userData));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getType(), collada::ESNT_COLLADA_MESH);
        EXPECT_EQ(made->getID(), -1);
        // The UID is the geometry's id, "tri", not the id of the node "holder".
        EXPECT_STREQ(made->getUID(), "tri");
        EXPECT_STREQ(made->getName(), "");
        EXPECT_EQ(made->getUserProperty(), nullptr);
        EXPECT_EQ(made->getPosition(), core::vector3d<float>(0, 0, 0));
        EXPECT_EQ(made->getRotation(), core::quaternion(0, 0, 0, 1));
        EXPECT_EQ(made->getScale(), core::vector3d<float>(1, 1, 1));
        EXPECT_EQ(static_cast<const collada::CMeshSceneNode&>(*made).getMesh(), mesh);
    }
}

// Buffer configurations of other usages, noting the geometry each is asked for.
class CConfigFactory : public CColladaFactory {
public:
    // The geometry is read without a null check, so this override relies on being asked with a
    // real record.
    collada::SBufferConfig getVertexBufferConfig(const CColladaDatabase&,
                                                 const collada::SGeometry* geometry) override
    {
        asked.push_back(std::string("vertex ") + geometry->Id.c_str());
        collada::SBufferConfig config;
        config.Usage = video::EBU_STATIC;
        return config;
    }
    collada::SBufferConfig getIndexBufferConfig(const CColladaDatabase&,
                                                const collada::SGeometry* geometry) override
    {
        asked.push_back(std::string("index ") + geometry->Id.c_str());
        collada::SBufferConfig config;
        // Differs from the vertex usage above, so that a mesh with the two configurations swapped
        // fails the test.
        config.Usage = video::EBU_DYNAMIC;
        return config;
    }

    // Requests in the order they arrive, vertex and index together, so that their order and number
    // can be checked.
    std::vector<std::string> asked;
};

TEST_F(Factory, AGeometryMeshTakesItsBufferConfigurationsFromTheFactory)
{
    // Both factories are declared outside the loop and so outlive every database opened with them.
    CColladaFactory base;
    CConfigFactory other;
    const struct {
        const char* name;
        CColladaFactory* factory;
        video::E_BUFFER_USAGE vertexUsage;
        video::E_BUFFER_USAGE indexUsage;
    } cases[] = {
        {"the base's client memory", &base, video::EBU_CLIENT, video::EBU_CLIENT},
        {"a subclass's", &other, video::EBU_STATIC, video::EBU_DYNAMIC},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Document d;
        d.geometries = {triangle("tri")};
        // Each file makes its buffers once: a file of its own for each factory.
        const CColladaDatabase database =
            open("config" + std::to_string(file++) + ".bdae", d, c.factory);
        const intrusive_ptr<collada::IMesh> mesh = database.constructGeometry(driver(), 0);
        ASSERT_TRUE(mesh);
        const intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
        ASSERT_TRUE(buffer && buffer->getPrimitiveStream().IndexBuffer);
        EXPECT_EQ(buffer->getPrimitiveStream().IndexBuffer->getUsage(), c.indexUsage);
        const video::SVertexStream& position = *buffer->getVertexStreams()->begin();
        ASSERT_TRUE(position.Buffer);
        EXPECT_EQ(position.Buffer->getUsage(), c.vertexUsage);
    }
    // One request of each kind, vertex first. The round with the base factory adds nothing here,
    // as only the subclass records.
    EXPECT_EQ(other.asked, (std::vector<std::string>{"vertex tri", "index tri"}));
}

// The lookup searches the scene manager's graph for a light node whose UID matches the part of the
// URL after its first "#", or the whole URL if it has none.
TEST_F(Factory, TheExternalLightIsTheSceneManagersLightNodeOfTheURLsId)
{
    bdae::Document d = sceneDocument({node("pole")});
    // The second id contains a "#" itself, which shows where the URL is split.
    d.lights = {{"lamp"}, {"hash#id"}};
    const CColladaDatabase database = open("lights.bdae", d);
    scene::CSceneManager& scene = *device.getSceneManager();
    const intrusive_ptr<collada::CLightSceneNode> lamp =
        adopt(CColladaDatabase::DefaultFactory.createLight(database, database.getLight("lamp")));
    const intrusive_ptr<collada::CLightSceneNode> hashed =
        adopt(CColladaDatabase::DefaultFactory.createLight(database, database.getLight("hash#id")));
    const intrusive_ptr<ISceneNode> pole =
        adopt(CColladaDatabase::DefaultFactory.createNode(database, database.getNode("pole")));
    // The nodes must hang under the scene's root to be found. The pole is there as a node whose id
    // matches but which is not a light.
    scene.getRootSceneNode()->addChild(lamp.get());
    scene.getRootSceneNode()->addChild(hashed.get());
    scene.getRootSceneNode()->addChild(pole.get());

    const intrusive_ptr<video::CMaterialRenderer> pink =
        driver()->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("pink");
    // The lookup has one overload for a renderer and one for a material; these two pointers to
    // const exist only to call each of them.
    const intrusive_ptr<const video::CMaterialRenderer> renderer = pink;
    const intrusive_ptr<const video::CMaterial> material = video::CMaterial::allocate(pink);
    // For example, "a#hash#id" is cut to "hash#id" and finds the second light, while "hash#id" is
    // cut to "id", which no node has, and gives null. Empty and null URLs give null too.
    const struct {
        const char* url;
        const ISceneNode* found;
    } cases[] = {
        {"#lamp", lamp.get()},
        {"lamp", lamp.get()},
        {"other.bdae#lamp", lamp.get()},
        // After the first "#" only.
        {"#hash#id", hashed.get()},
        {"hash#id", nullptr},
        {"a#hash#id", hashed.get()},
        {"#pole", nullptr},
        {"pole", nullptr},
        {"#missing", nullptr},
        {"", nullptr},
        {"#", nullptr},
        {nullptr, nullptr},
    };
    CColladaFactory& factory = CColladaDatabase::DefaultFactory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(null)");
        EXPECT_EQ(factory.getExternalLightSceneNode(database, material, 3, 1, c.url), c.found);
        EXPECT_EQ(factory.getExternalLightSceneNode(database, renderer, 3, 1, c.url), c.found);
    }
    // The scene belongs to the device, not to this test body, so the nodes are detached before the
    // local database they were made from goes away.
    scene.getRootSceneNode()->removeAll();
}

}  // namespace
}  // namespace constructtest
