// A modular skinned mesh node in a scene saved as XML: each category is an enumeration attribute
// of its module names and "not used (-1)" showing the current module, the file passes xmllint
// and holds each category's value, and a scene manager that knows the node type loads it back
// with the same modules shown.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ModularTestSupport.h"
#include "talvek/collada/CModularSkinnedMeshSceneNode.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ISceneNodeFactory.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace modulartest;
using collada::CModularSkinnedMeshSceneNode;
using testsupport::adopt;

constexpr const char* kTypeName = "colladaModularSkin";

// Makes modular nodes by name for the loader, each over a new mesh of the hero's record.
class CModularNodeFactory : public scene::ISceneNodeFactory {
public:
    explicit CModularNodeFactory(std::function<intrusive_ptr<collada::CModularSkinnedMesh>()> make)
        : m_make(std::move(make))
    {
    }

    scene::ISceneNode* addSceneNode(scene::E_SCENE_NODE_TYPE type,
                                    scene::ISceneNode* parent) override
    {
        if (type != collada::ESNT_COLLADA_MODULAR_SKINNED_MESH)
            return nullptr;
        scene::ISceneNode* node = new CModularSkinnedMeshSceneNode(
            m_make(), nullptr, -1, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
            core::vector3d<float>(1, 1, 1));
        if (parent) {
            parent->addChild(node);
            node->drop();
        }
        return node;
    }
    scene::ISceneNode* addSceneNode(const char* typeName, scene::ISceneNode* parent) override
    {
        return typeName && std::strcmp(typeName, kTypeName) == 0
                   ? addSceneNode(collada::ESNT_COLLADA_MODULAR_SKINNED_MESH, parent)
                   : nullptr;
    }
    unsigned getCreatableSceneNodeTypeCount() const override { return 1; }
    scene::E_SCENE_NODE_TYPE getCreateableSceneNodeType(unsigned index) const override
    {
        return index == 0 ? collada::ESNT_COLLADA_MODULAR_SKINNED_MESH : scene::ESNT_UNKNOWN;
    }
    const char* getCreateableSceneNodeTypeName(unsigned index) const override
    {
        return index == 0 ? kTypeName : nullptr;
    }
    const char* getCreateableSceneNodeTypeName(scene::E_SCENE_NODE_TYPE type) const override
    {
        return type == collada::ESNT_COLLADA_MODULAR_SKINNED_MESH ? kTypeName : nullptr;
    }

private:
    std::function<intrusive_ptr<collada::CModularSkinnedMesh>()> m_make;
};

// The text of a UTF-16LE file of ASCII characters, byte-order mark dropped.
std::string narrow(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        out.push_back(bytes[i]);
    return out;
}

TEST_F(ModularSkinnedMesh, NodeSavedAsSceneXmlHoldsTheCategoriesAndLoadsBack)
{
    const intrusive_ptr<collada::CModularSkinnedMesh> mesh = build(heroDocument());
    auto* node = new CModularSkinnedMeshSceneNode(mesh, nullptr, -1, core::vector3d<float>(0, 0, 0),
                                                  core::quaternion(0, 0, 0, 1),
                                                  core::vector3d<float>(1, 1, 1));
    node->setName("hero");
    node->setCategoryModule("body", "#cloak");
    node->setCategoryModule(1, -1);
    scene::CSceneManager& manager = *device.getSceneManager();
    manager.getRootSceneNode()->addChild(node);
    node->drop();
    auto* factory = new CModularNodeFactory([this] { return build(heroDocument()); });
    manager.registerSceneNodeFactory(factory);
    factory->drop();

    // In memory first: the enumerations as the node writes them.
    const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    const struct {
        const char* category;
        const char* value;
        std::vector<std::string> literals;
    } enums[] = {
        {"body", "#cloak", {"#torso", "#cloak", "not used (-1)"}},
        {"legs", "not used (-1)", {"#legs", "not used (-1)"}},
        {"back", "#cape", {"#cape", "not used (-1)"}},
        {"head", "#gpuHead", {"#gpuHead", "#gpuHat", "not used (-1)"}},
    };
    for (const auto& e : enums) {
        SCOPED_TRACE(e.category);
        EXPECT_STREQ(attributes->getEnum(e.category), e.value);
        io::StringCArray literals;
        attributes->getAttributeEnumerationLiteralsOfEnumeration(e.category, literals);
        ASSERT_EQ(literals.size(), e.literals.size());
        for (std::size_t k = 0; k < literals.size(); ++k)
            EXPECT_EQ(std::string(literals[k].c_str()), e.literals[k]);
    }

    // Named below the data root, as the engine opens files.
    ASSERT_TRUE(manager.saveScene("hero.xml", nullptr));
    const std::string path = root.dir.file("hero.xml");
    ASSERT_TRUE(testsupport::haveTool("xmllint"));
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0);
    const std::string text = narrow(testsupport::readFile(path));
    for (const auto& e : enums) {
        SCOPED_TRACE(e.category);
        EXPECT_NE(text.find(std::string("<enum name=\"") + e.category + "\" value=\"" + e.value +
                            "\" />"),
                  std::string::npos)
            << text;
    }

    manager.getRootSceneNode()->removeAll();
    ASSERT_TRUE(manager.loadScene("hero.xml", nullptr));
    scene::ISceneNode* loaded = manager.getSceneNodeFromName("hero");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getType(), collada::ESNT_COLLADA_MODULAR_SKINNED_MESH);
    const auto& copy = static_cast<const CModularSkinnedMeshSceneNode&>(*loaded);
    const int expected[] = {1, -1, 0, 0};
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(copy.getCurrentModuleId(slot), expected[slot]) << slot;
    // Cloak and cape merged, the head alone.
    EXPECT_EQ(copy.getMaterialCount(), 2u);
}

}  // namespace
