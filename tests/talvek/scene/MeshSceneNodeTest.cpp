// The mesh node: the passes it registers in and the buffers each pass draws, by the blending of
// their materials; a node without mesh; setting the held mesh; clones; materials and box from the
// mesh; the "Mesh" attribute through the mesh cache and the loaders.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "BuiltInNodeTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "testsupport/TempDir.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CMesh;
using scene::CMeshSceneNode;
using scene::IMesh;
using testsupport::adopt;
using testsupport::scene::CallLog;
using MaterialPtr = intrusive_ptr<video::CMaterial>;

// Puts mesh nodes through rendering, cloning and attribute reading. meshOf builds a mesh with one
// buffer per material and nodeOf builds a node around it, so a test states just the materials it
// cares about. MeshAttribute adds a cached mesh, a loader that logs its calls and a node already
// in the tree. Its tests save the node's attributes, change the mesh name and read them back, then
// tell from the node's mesh and the loader's log whether a load took place.
constexpr unsigned kMask = 0x60003;

class MeshSceneNode : public nodetest::NodeTest {
protected:
    // One cube buffer per material (null: none).
    intrusive_ptr<CMesh> meshOf(const std::vector<MaterialPtr>& materials)
    {
        const intrusive_ptr<CMesh> mesh(new CMesh());
        // Every material gets a cube of its own, so buffer i always pairs with materials[i] and no
        // two entries share a buffer.
        for (const MaterialPtr& m : materials)
            mesh->addMeshBuffer(scene::createCubeMesh(kMask, &driver, 1)->getMeshBuffer(0), m,
                                nullptr);
        // The box is worked out from the buffers present at the call, so this has to follow the
        // last addMeshBuffer.
        mesh->recalculateBoundingBox();
        return mesh;
    }

    // The ID 7 is what the clone and attribute tests expect to read back. The rotation is the
    // identity and the scale is one.
    intrusive_ptr<CMeshSceneNode> nodeOf(const intrusive_ptr<IMesh>& mesh)
    {
        return adopt(new CMeshSceneNode(mesh, 7, {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}));
    }
};

TEST_F(MeshSceneNode, EachPassDrawsTheBuffersOfItsOwnBlending)
{
    // The shared check chooses the materials. The lambda just turns a list of them into a node
    // with one buffer for each.
    expectEachPassDrawsTheBuffersOfItsOwnBlending(
        [this](const std::vector<MaterialPtr>& materials) { return nodeOf(meshOf(materials)); });
}

TEST_F(MeshSceneNode, WithoutMeshRegistersAndDrawsNothing)
{
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(nullptr);
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_TRUE(drawFrame().empty());
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(node->getMaterialCount(), 0u);
    EXPECT_EQ(node->getMaterial(0), nullptr);
    // Without a mesh the box is a point at the origin, not the -1 to 1 box that a new CMesh starts
    // with.
    EXPECT_EQ(node->getBoundingBox().MinEdge, core::vector3d<float>(0, 0, 0));
    EXPECT_EQ(node->getBoundingBox().MaxEdge, core::vector3d<float>(0, 0, 0));

    // clone() hands over a reference that is already counted. The false makes the pointer take it
    // without adding another, which would otherwise keep the copy alive for good.
    const intrusive_ptr<CMeshSceneNode> copy(static_cast<CMeshSceneNode*>(node->clone()), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getMesh(), nullptr);
}

TEST_F(MeshSceneNode, MaterialsAndBoxComeFromTheMesh)
{
    const MaterialPtr opaque = material("opaque", false);
    // Two buffers, the second without a material. The material count follows the buffers, so it is
    // 2 although getMaterial(1) is null, and null alone does not mark the end of the range.
    const intrusive_ptr<CMesh> mesh = meshOf({opaque, nullptr});
    // Not a box the cubes would yield, so the values can only have come from this call.
    mesh->setBoundingBox({-3, -2, -1, 1, 2, 3});
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    EXPECT_EQ(node->getType(), scene::ESNT_MESH);
    EXPECT_EQ(node->getAutomaticCulling(), scene::EAC_FRUSTUM_BOX);
    EXPECT_EQ(node->getMaterialCount(), 2u);
    EXPECT_EQ(node->getMaterial(0), opaque);
    EXPECT_EQ(node->getMaterial(1), nullptr);
    EXPECT_EQ(node->getMaterial(2), nullptr);
    // Compares addresses: the node returns the mesh's own box and keeps no copy, so a later change
    // to the mesh's box shows through the node.
    EXPECT_EQ(&node->getBoundingBox(), &mesh->getBoundingBox());
}

TEST_F(MeshSceneNode, SettingTheHeldMeshKeepsItAlive)
{
    intrusive_ptr<CMesh> mesh = meshOf({nullptr});
    // A raw pointer, so that the count can be read without adding to it.
    IMesh* raw = mesh.get();
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    // From here on the node is the sole owner of the mesh.
    mesh.reset();
    ASSERT_EQ(raw->getReferenceCount(), 1);
    // A setter that let go of the old mesh before taking the new one could destroy the very mesh
    // it is given. The count of 1 afterwards shows that no reference was lost or left over.
    node->setMesh(node->getMesh());
    EXPECT_EQ(node->getMesh().get(), raw);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    node->setMesh(nullptr);
    EXPECT_EQ(node->getMesh(), nullptr);
}

TEST_F(MeshSceneNode, CloneShowsACloneOfTheMeshSharingItsBuffers)
{
    const intrusive_ptr<CMesh> mesh = meshOf({nullptr, nullptr});
    const intrusive_ptr<CMeshSceneNode> node = nodeOf(mesh);
    // Culling, rotation and scale are set away from what nodeOf passes, so a copy that kept its
    // constructor's values would show. The rotation has unit length: 0.36 + 0.64 = 1.
    node->setAutomaticCulling(scene::EAC_BOX);
    node->setRotation({0, 0.6f, 0, 0.8f});
    node->setScale({2, 2, 2});
    const intrusive_ptr<CMeshSceneNode> copy(static_cast<CMeshSceneNode*>(node->clone()), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    ASSERT_TRUE(copy->getMesh());
    // The mesh object is a new one, but its buffers are the same objects, so a change to a buffer
    // shows in both nodes.
    EXPECT_NE(copy->getMesh(), mesh);
    EXPECT_EQ(copy->getMesh()->getMeshBuffer(1), mesh->getMeshBuffer(1));
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getPosition(), node->getPosition());
    EXPECT_EQ(copy->getRotation(), node->getRotation());
    EXPECT_EQ(copy->getScale(), node->getScale());
    EXPECT_EQ(copy->getAutomaticCulling(), scene::EAC_BOX);
}

// Adds what the "Mesh" attribute needs: a mesh the cache knows by name, a second one that only the
// loader can supply, and a node showing the first.
class MeshAttribute : public MeshSceneNode {
protected:
    // The cache gets the mesh wrapped as an animated one, while the node holds the plain mesh.
    // Finding the name for saving therefore depends on the cache matching an entry by its first
    // frame.
    MeshAttribute()
    {
        manager->addExternalMeshLoader(loader.get());
        manager->getMeshCache()->addMesh(
            "cached.test", intrusive_ptr<scene::IAnimatedMesh>(new scene::SAnimatedMesh(cached)));
        manager->getRootSceneNode()->addChild(node.get());
    }

    // Starts from the node's own saved attributes, so reading the result back changes nothing but
    // the mesh name.
    intrusive_ptr<io::CAttributes> attributesNaming(const std::string& name)
    {
        const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
        node->serializeAttributes(attributes.get(), nullptr);
        attributes->setAttribute("Mesh", name.c_str());
        return attributes;
    }

    testsupport::TempDir dir;
    // Members are built in the order they are declared: the loader needs loads and fromFile before
    // it, and the node needs cached.
    CallLog loads;
    intrusive_ptr<CMesh> cached = meshOf({nullptr});
    // Two buffers against one in cached, and another object, so the tests can tell which mesh the
    // node took.
    intrusive_ptr<CMesh> fromFile = meshOf({nullptr, nullptr});
    intrusive_ptr<testsupport::scene::CTestLoader> loader =
        adopt(new testsupport::scene::CTestLoader(
            &loads, "loader", ".test",
            intrusive_ptr<scene::IAnimatedMesh>(new scene::SAnimatedMesh(fromFile))));
    intrusive_ptr<CMeshSceneNode> node = nodeOf(cached);
};

TEST_F(MeshAttribute, IsTheCachesNameOfTheMeshOrEmpty)
{
    const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getString("Mesh"), "cached.test");
    EXPECT_EQ(attributes->getInt("Id"), 7);

    // This mesh was not added to the cache, so there is no name to save and the attribute is
    // written empty.
    node->setMesh(meshOf({nullptr}));
    const intrusive_ptr<io::CAttributes> uncached = adopt(new io::CAttributes());
    node->serializeAttributes(uncached.get(), nullptr);
    EXPECT_EQ(uncached->getString("Mesh"), "");
}

TEST_F(MeshAttribute, TheCurrentNameLoadsNothing)
{
    const intrusive_ptr<io::CAttributes> attributes = attributesNaming("cached.test");
    // A changed ID goes along with the unchanged name, to show that skipping the load does not
    // skip the rest of the attributes.
    attributes->setAttribute("Id", 11);
    node->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(node->getMesh(), cached);
    // The base attributes still come in.
    EXPECT_EQ(node->getID(), 11);
}

TEST_F(MeshAttribute, AnotherNameLoadsItsFirstFrame)
{
    // The file has to exist, because a name that cannot be opened does not reach the loader. Its
    // content does not matter: the test loader answers with fromFile.
    const std::string path = dir.write("other.test", "mesh");
    node->deserializeAttributes(attributesNaming(path).get(), nullptr);
    // Loaders are asked with the name in lower case.
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The question uses the lower-case name, but the load keeps the path as written, which matters
    // where file names are case-sensitive.
    EXPECT_EQ(loads, (CallLog{"loader asked " + lower, "loader load " + path + " at 0"}));
    EXPECT_EQ(node->getMesh(), fromFile);
}

TEST_F(MeshAttribute, ANameThatLoadsNothingKeepsTheMesh)
{
    const std::string missing = dir.file("missing.test");
    // Drops earlier messages, so the comparison below sees just those of this call.
    log.clear();
    node->deserializeAttributes(attributesNaming(missing).get(), nullptr);
    EXPECT_EQ(node->getMesh(), cached);
    // The open fails before a loader is asked, which leaves the loader's log empty.
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Could not load mesh, because file could not be opened.: " +
                                       missing});

    // A file the loader makes nothing of.
    loader->Mesh = nullptr;
    // This file opens, so the loader is both asked and told to load. That makes the two log
    // entries expected below, and the null result must not replace the node's mesh.
    const std::string empty = dir.write("empty.test", "");
    node->deserializeAttributes(attributesNaming(empty).get(), nullptr);
    EXPECT_EQ(node->getMesh(), cached);
    EXPECT_EQ(loads.size(), 2u);

    // An empty name asks for nothing.
    node->deserializeAttributes(attributesNaming("").get(), nullptr);
    EXPECT_EQ(node->getMesh(), cached);
    EXPECT_EQ(loads.size(), 2u);
}

}  // namespace
