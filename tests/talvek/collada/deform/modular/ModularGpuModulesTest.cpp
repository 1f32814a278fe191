// Modules skinned by a hardware technique on Mesa's GL ES 2.0 driver: each stands alone, drawn
// through its own mesh buffer even beside another of an equal material, while modules skinned in
// software with equal materials merge into one buffer of offset indices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hw/SkinHwTestSupport.h"
#include "ModularTestSupport.h"
#include "talvek/collada/CModularSkinnedMesh.h"
#include "talvek/collada/CSkinnedMesh.h"

namespace {

using namespace skinhwtest;
using modulartest::indicesOf;
using talvek::collada::CModularSkinnedMesh;
using talvek::collada::CSkinnedMesh;

class ModularGpuModules : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

// The arm skin "skin" twice with the matrix effect's material, a copy "cpuSkin" twice with a
// material of a shader without bones, each in a category of its own under the node "body".
bdae::Document modularArmDocument()
{
    bdae::Document d = armDocument(EFFECT_MATRIX);
    addPlainMaterial(d);
    bdae::Controller cpu = d.controllers[0];
    cpu.id = "cpuSkin";
    d.controllers.push_back(cpu);
    const auto module = [](const char* controller, const char* material, int index) {
        bdae::Instance i;
        i.kind = L::scene::kController;
        i.url = std::string("#") + controller;
        i.materials = {{std::nullopt, std::string("#") + material, index}};
        return i;
    };
    bdae::Instance modular;
    modular.kind = L::scene::kModularSkin;
    modular.modular.categories = {
        {"arm", "#skin", {module("skin", "matrix", EFFECT_MATRIX)}},
        {"other arm", "#skin", {module("skin", "matrix", EFFECT_MATRIX)}},
        {"sleeve", "#cpuSkin", {module("cpuSkin", "plain", EFFECT_COUNT)}},
        {"other sleeve", "#cpuSkin", {module("cpuSkin", "plain", EFFECT_COUNT)}}};
    for (bdae::Node& node : d.visualScenes[0].nodes) {
        if (node.id == "body")
            node.instances = {modular};
    }
    return d;
}

TEST_F(ModularGpuModules, HardwareSkinnedModulesStandAloneAndSoftwareOnesMerge)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    CSkinScenes scenes(log);
    ASSERT_TRUE(scenes.driver());
    ASSERT_TRUE(scenes.open("modular.bdae", modularArmDocument()));
    const scene::ISceneNode* body = scenes.root()->getSceneNodeFromName("body");
    ASSERT_TRUE(body && body->getChildren().size() == 1);
    const scene::ISceneNode& node = body->getChildren().front();
    ASSERT_EQ(node.getType(), collada::ESNT_COLLADA_MODULAR_SKINNED_MESH);
    auto* mesh = static_cast<CModularSkinnedMesh*>(
        static_cast<const collada::CMeshSceneNode&>(node).getMesh().get());

    ASSERT_EQ(mesh->getMeshBufferCount(), 3u);
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        auto* module = static_cast<CSkinnedMesh*>(mesh->getModule(slot).get());
        ASSERT_TRUE(module);
        EXPECT_EQ(
            module->getBufferTechnique(0),
            module->getTechnique(slot < 2 ? CSkinnedMesh::ET_MATRIX : CSkinnedMesh::ET_SOFTWARE));
        EXPECT_EQ(module->needOutputBuffer(), slot >= 2);
    }
    EXPECT_EQ(*mesh->getMaterial(0), *mesh->getMaterial(1)) << "equal, and still apart";
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh->getMeshBuffer(i), mesh->getModule(int(i))->getMeshBuffer(0));
        EXPECT_EQ(mesh->getMaterial(i), mesh->getModule(int(i))->getMaterial(0));
        EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, scenes.driver(), i),
                  collada::IMesh::PREPARE_DRAW);
    }
    const std::vector<unsigned> arm = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5};
    std::vector<unsigned> twice = arm;
    for (unsigned index : arm)
        twice.push_back(index + 6);
    EXPECT_NE(mesh->getMeshBuffer(2), mesh->getModule(2)->getMeshBuffer(0));
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(2)), twice);
}

}  // namespace
