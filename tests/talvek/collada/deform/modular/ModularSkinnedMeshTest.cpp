// The modular skinned mesh built from kit documents: CPU-skinned modules of equal materials merge
// into one buffer whose indices (read from the mapped index buffer) and attributes follow each
// module's vertex range, skinning writes every module into it; other materials and GPU-skinned
// modules stand alone; modules are chosen by index and name, emptied by -1, counted and replaced;
// groups stay below 65536 vertices; bad slots, modules, names and records change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModularTestSupport.h"
#include "talvek/collada/CModularSkinnedMeshSceneNode.h"
#include "talvek/io/CAttributes.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace modulartest;
using constructtest::describeChildren;
using constructtest::node;
using constructtest::sceneDocument;
using talvek::collada::CColladaDatabase;
using talvek::collada::CModularSkinnedMesh;
using talvek::collada::CRootSceneNode;
using testsupport::adopt;

// The null driver's shaders read no attributes; the material's reads positions and colours, as
// a shader of a real driver would.
void readPositionsAndColours(const video::CMaterial& material)
{
    // Follows the path a draw takes, from the material's current technique to its renderer's
    // technique record, so the shader changed is the one of pass 0 that this material uses.
    const video::STechnique& technique =
        material.getMaterialRenderer()->getTechnique(material.getTechnique());
    // A failed ASSERT in a helper returns from the helper alone; the calling test records the
    // failure and goes on.
    ASSERT_TRUE(technique.PassCount && technique.Passes[0].Shader);
    const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
    attributes->addInt("VertexAttributeMask", int(video::vertexAttributeBit(video::EVA_POSITION) |
                                                  video::vertexAttributeBit(video::EVA_COLOR0)));
    technique.Passes[0].Shader->deserializeAttributes(attributes.get());
}

TEST_F(ModularSkinnedMesh, EqualMaterialsMergeWithOffsetIndicesAndSkinIntoOneBuffer)
{
    // The whole scene is constructed, rather than the mesh alone, because the skinned positions
    // checked below need the skins attached to the joint at x = 10.
    const intrusive_ptr<CModularSkinnedMesh> mesh = construct(heroDocument());
    ASSERT_TRUE(mesh);
    // Slots 0 to 2 hold the CPU-skinned modules. Their shaders must declare what they read before
    // updateBuffer below, so that the rebuilt buffers are made with positions and colours in view.
    for (int slot = 0; slot < 3; ++slot)
        readPositionsAndColours(*mesh->getModule(slot)->getMaterial(0));
    mesh->updateBuffer(true);
    // Four slots give three buffers: torso with legs, the cape, and the GPU head.
    ASSERT_EQ(mesh->getMeshBufferCount(), 3u);
    // One skin is built for each slot's shown module, in category order. The cloak and gpuHat are
    // offered but not chosen, so they are not built, and the rebuild above asks for no skin again.
    EXPECT_EQ(factory.built, (std::vector<std::string>{"torso", "legs", "cape", "gpuHead"}));

    // Torso and legs: the legs' vertex v of [1, 5) at 3 + v - 1.
    const intrusive_ptr<scene::CMeshBuffer> merged = mesh->getMeshBuffer(0);
    ASSERT_TRUE(merged);
    const video::CPrimitiveStream& primitives = merged->getPrimitiveStream();
    EXPECT_EQ(primitives.IndexType, video::EIT_16BIT);
    EXPECT_EQ(primitives.PrimitiveType, video::EPT_TRIANGLES);
    EXPECT_EQ(primitives.VertexStart, 0u);
    // The torso brings 3 vertices and the legs 4, because only [1, 5) of the legs' 6 vertices are
    // in their range: 3 + 4 = 7.
    EXPECT_EQ(primitives.VertexEnd, 7u);
    EXPECT_EQ(merged->getVertexStreams()->getVertexCount(), 7u);
    // The torso's indices stay as they are. The legs' {1, 2, 3, 3, 2, 4} each gain 3 - 1 = 2 and
    // become {3, 4, 5, 5, 4, 6}.
    EXPECT_EQ(indicesOf(*merged), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 5, 4, 6}));
    // The first colour byte is the low byte of the vertex's number in its source geometry, so it
    // shows where each merged vertex came from: torso 0 to 2, then legs 1 to 4.
    EXPECT_EQ(coloursOf(*merged, 7), (std::vector<unsigned>{0, 1, 2, 1, 2, 3, 4}));
    ASSERT_TRUE(mesh->getMaterial(0));
    // A merged buffer is drawn with the material of its group's first module.
    EXPECT_EQ(mesh->getMaterial(0), mesh->getModule(0)->getMaterial(0));
    EXPECT_NE(mesh->getModule(1)->getMaterial(0), mesh->getModule(0)->getMaterial(0))
        << "equal materials of two records, not one material";

    // The cape has another material: a buffer of its own, merged alone.
    const intrusive_ptr<scene::CMeshBuffer> cape = mesh->getMeshBuffer(1);
    ASSERT_TRUE(cape);
    EXPECT_NE(cape, mesh->getModule(2)->getMeshBuffer(0));
    // A module that opens a group starts at vertex 0, so its indices are not shifted.
    EXPECT_EQ(indicesOf(*cape), (std::vector<unsigned>{0, 2, 1}));
    EXPECT_EQ(mesh->getMaterial(1), mesh->getModule(2)->getMaterial(0));

    // Skinning at the draw: each module's vertices, moved by the joint (10) and its inverse bind
    // (1 and 2), land in their place.
    video::IVideoDriver* video = driver();
    const unsigned result = mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, video, 0);
    ASSERT_NE(result & video::EDAR_ATTACHED, 0u);
    EXPECT_TRUE(mesh->isBufferPrepared(0));
    // Source x is the vertex number. The torso's 0, 1, 2 move by 10 + 1 to 11, 12, 13, and the
    // legs' 1 to 4 move by 10 + 2 to 13 to 16.
    EXPECT_EQ(xsOf(*merged, 7), (std::vector<float>{11, 12, 13, 13, 14, 15, 16}));
    mesh->releaseProcessBuffer(video, 0);
    EXPECT_EQ(mesh->getPreparedBuffers(), 0u);
    // xsOf gives an empty list when the position stream has no buffer, which is the state expected
    // between release and the next preparation.
    EXPECT_TRUE(xsOf(*merged, 7).empty()) << "the scratch buffer went back";
    // A frame after the first takes nothing but the process buffer.
    {
        // The scope opens after one full prepare and release, so what the first frame sets up is
        // not counted.
        const testsupport::TalvekAllocScope allocations;
        mesh->onAnimate(40);
        ASSERT_NE(mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, video, 0) &
                      video::EDAR_ATTACHED,
                  0u);
        mesh->releaseProcessBuffer(video, 0);
        EXPECT_EQ(allocations.allocationsSince(), 0);
    }
    // The modules' own position streams are theirs again: without a buffer between draws.
    EXPECT_FALSE(mesh->getModule(1)
                     ->getMeshBuffer(0)
                     ->getVertexStreams()
                     ->getStream(video::EVA_POSITION)
                     ->Buffer);
}

TEST_F(ModularSkinnedMesh, GpuModulesStandAloneAndSetTheirShaderParametersAtTheDraw)
{
    bdae::Document d = heroDocument();
    // A second head slot (extra) of equal material: still a buffer of its own.
    d.visualScenes[0].nodes[0].instances[0].modular.categories.push_back(
        {"hat", "#gpuHat", {moduleOf("gpuHead", 0), moduleOf("gpuHat", 0)}});
    // The last of the five records is now an extra slot: it counts as a module slot but not as a
    // category, hence 4 categories and 5 modules below.
    d.visualScenes[0].nodes[0].instances[0].modular.extraSlots = 1;
    const intrusive_ptr<CModularSkinnedMesh> mesh = build(d);
    EXPECT_EQ(mesh->getCategoryCount(), 4);
    EXPECT_EQ(mesh->getModuleCount(), 5u);
    ASSERT_EQ(mesh->getMeshBufferCount(), 4u);
    // Torso and legs share buffer 0, so from there on a buffer's index is one less than its slot:
    // buffers 2 and 3 belong to slots 3 and 4.
    for (unsigned i : {2u, 3u}) {
        SCOPED_TRACE(i);
        // moduleAt casts without a check, so it may be used only for slots whose controller id
        // starts with "gpu", which the factory makes a CShiftSkin.
        CShiftSkin& module = moduleAt(*mesh, int(i + 1));
        EXPECT_EQ(mesh->getMeshBuffer(i), module.getMeshBuffer(0));
        EXPECT_EQ(mesh->getMaterial(i), module.getMaterial(0));
        // The register pass reports the buffer as drawable without skinning it; the skin call
        // comes with the render pass, so the counter goes from 0 to 1 between the two checks.
        EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_REGISTER, driver(), i),
                  collada::IMesh::PREPARE_DRAW);
        EXPECT_EQ(module.skins, 0);
        EXPECT_EQ(mesh->onPrepareBufferForRendering(collada::EPBS_RENDER, driver(), i),
                  collada::IMesh::PREPARE_DRAW);
        EXPECT_EQ(module.skins, 1);
    }
    EXPECT_STREQ(mesh->getCurrentModuleName(4), "#gpuHat");
}

TEST_F(ModularSkinnedMesh, ModulesAreChosenByIndexAndNameAndEmptiedByMinusOne)
{
    const intrusive_ptr<CModularSkinnedMesh> mesh = build(heroDocument());
    EXPECT_STREQ(mesh->getCategoryName(3), "head");
    EXPECT_EQ(mesh->getCategoryId("back"), 2);
    EXPECT_EQ(mesh->getCategoryModuleCount(0), 2);
    EXPECT_STREQ(mesh->getModuleName(0, 1), "#cloak");
    // Searched over every category: the index within the category that has it.
    EXPECT_EQ(mesh->getModuleId("#cloak"), 1);
    EXPECT_EQ(mesh->getModuleId("#cape"), 0);
    EXPECT_EQ(mesh->getModuleId("#gpuHat"), 1);

    // Holding a reference keeps the torso alive, so a newly built mesh could not take its address
    // and pass for it in the comparison.
    const intrusive_ptr<collada::ISkinnedMesh> torso = mesh->getModule(0);
    mesh->setCategoryModule(0, 0, true);
    EXPECT_EQ(mesh->getModule(0), torso) << "the current module again changes nothing";

    mesh->setCategoryModule(0, 1, true);
    EXPECT_EQ(mesh->getCurrentModuleId(0), 1);
    EXPECT_STREQ(mesh->getCurrentModuleName(0), "#cloak");
    // Cloak and cape of one material merged, the legs alone.
    ASSERT_EQ(mesh->getMeshBufferCount(), 3u);
    // Grouping goes by material, not by neighbouring slots: the cloak in slot 0 and the cape in
    // slot 2 merge across the legs. The cloak has 3 vertices, so the cape's {0, 2, 1} become {3,
    // 5, 4}.
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(0)), (std::vector<unsigned>{0, 2, 1, 3, 5, 4}));

    mesh->setCategoryModule("head", "#gpuHat", true);
    EXPECT_EQ(mesh->getCurrentModuleId(3), 1);
    // The skin is built when the module is chosen, so gpuHat is now the last id the factory was
    // asked for.
    EXPECT_EQ(factory.built.back(), "gpuHat");

    // Without the update flag the slot is emptied at once, but the merged buffers still hold the
    // cape until a later call rebuilds them.
    mesh->setCategoryModule(2, -1, false);
    EXPECT_EQ(mesh->getCurrentModuleId(2), -1);
    EXPECT_EQ(mesh->getCurrentModuleName(2), nullptr);
    EXPECT_FALSE(mesh->getModule(2));
    EXPECT_EQ(mesh->getMeshBufferCount(), 3u) << "no rebuild without update";
    // In a known category an unknown module name counts as -1 and empties the slot. This rebuild
    // also catches up with the emptied back slot, leaving the cloak alone and gpuHat: two buffers.
    mesh->setCategoryModule("legs", "not a module", true);
    EXPECT_EQ(mesh->getCurrentModuleId(1), -1);
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(0)), (std::vector<unsigned>{0, 2, 1}));
}

// Slots, categories and modules outside their counts, negative indices and absent names.
TEST_F(ModularSkinnedMesh, OutsideTheCountsNothingChanges)
{
    const intrusive_ptr<CModularSkinnedMesh> mesh = build(heroDocument());
    // The number of skins asked for so far; if it grows, a rejected call has still built a module.
    const std::size_t skins = factory.built.size();
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"a slot past the count", [&] { mesh->setCategoryModule(4, 0, true); }},
        {"a negative slot", [&] { mesh->setCategoryModule(-1, 0, true); }},
        {"a module past its category's", [&] { mesh->setCategoryModule(1, 1, true); }},
        {"a module below -1", [&] { mesh->setCategoryModule(0, -2, true); }},
        {"an absent category", [&] { mesh->setCategoryModule("tail", "#cape", true); }},
        {"a null category", [&] { mesh->setCategoryModule(nullptr, "#cape", true); }},
        {"a mesh for a slot past the count", [&] { mesh->setModule(9, mesh->getModule(0)); }},
    };
    // The cases run on one mesh in turn, so each must leave it untouched for the next one's
    // expectations to hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(factory.built.size(), skins);
        EXPECT_EQ(mesh->getMeshBufferCount(), 3u);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(mesh->getCurrentModuleId(slot), 0);
    }
    // The values are one below the range, the first slot past the four, and one far beyond. Cast
    // to unsigned for the buffer and material queries, -1 becomes 4294967295.
    for (int i : {-1, 4, 1 << 30}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh->getCategoryName(i), nullptr);
        EXPECT_EQ(mesh->getCategoryModuleCount(i), 0);
        EXPECT_EQ(mesh->getModuleName(i, 0), nullptr);
        EXPECT_EQ(mesh->getModuleName(0, i), nullptr);
        EXPECT_EQ(mesh->getCurrentModuleId(i), -1);
        EXPECT_EQ(mesh->getCurrentModuleName(i), nullptr);
        EXPECT_FALSE(mesh->getModule(i));
        EXPECT_FALSE(mesh->getMeshBuffer(unsigned(i)));
        EXPECT_FALSE(mesh->getMaterial(unsigned(i)));
    }
    EXPECT_EQ(mesh->getCategoryId("tail"), -1);
    EXPECT_EQ(mesh->getCategoryId(nullptr), -1);
    // Module names keep their leading "#", so "cape" does not match "#cape".
    EXPECT_EQ(mesh->getModuleId("cape"), -1) << "names are compared whole";
    EXPECT_EQ(mesh->getModuleId(nullptr), -1);
}

TEST_F(ModularSkinnedMesh, SlotCountAndMeshesCanBeSetWhole)
{
    const intrusive_ptr<CModularSkinnedMesh> mesh = build(heroDocument());
    // These references keep the torso and cape alive when their slots are cut below, so that they
    // can be set again.
    const intrusive_ptr<collada::ISkinnedMesh> torso = mesh->getModule(0);
    const intrusive_ptr<collada::ISkinnedMesh> cape = mesh->getModule(2);

    // Slots added by growing start empty and bring no buffer, so the count of buffers stays at
    // three even though this call rebuilds.
    mesh->setModuleCount(6, true);
    EXPECT_EQ(mesh->getModuleCount(), 6u);
    EXPECT_EQ(mesh->getCurrentModuleId(5), -1);
    EXPECT_EQ(mesh->getMeshBufferCount(), 3u);
    mesh->setModuleCount(2, false);
    EXPECT_EQ(mesh->getModuleCount(), 2u);
    EXPECT_EQ(mesh->getMeshBufferCount(), 3u) << "no rebuild without update";
    mesh->setModuleCount(1, true);
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(0)), (std::vector<unsigned>{0, 1, 2}));

    // The cape twice, then the torso: one buffer of the capes, one of the torso.
    const intrusive_ptr<collada::ISkinnedMesh> meshes[] = {cape, torso, cape};
    // setModules rebuilds without being asked. The same mesh may fill two slots: its 3 vertices
    // are merged twice, the second copy's indices shifted by 3.
    mesh->setModules(meshes, 3);
    EXPECT_EQ(mesh->getModuleCount(), 3u);
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(0)), (std::vector<unsigned>{0, 2, 1, 3, 5, 4}));
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(1)), (std::vector<unsigned>{0, 1, 2}));
    // The index is the one chosen from the category before, so slot 0 still reports 0, the torso's
    // index, while it holds the cape.
    EXPECT_EQ(mesh->getCurrentModuleId(0), 0) << "setModules keeps the module indices";

    // setModule also rebuilds by itself: without the torso only the buffer of the two capes is
    // left.
    mesh->setModule(1, nullptr);
    EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    const intrusive_ptr<collada::ISkinnedMesh> none[] = {nullptr, nullptr, nullptr};
    // A count of 0 empties the slots but does not remove them: three slots remain and no buffers.
    mesh->setModules(none, 0);
    EXPECT_EQ(mesh->getModuleCount(), 3u);
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
}

// The modules' boxes, joined in slot order.
core::aabbox3d<float> boxOfModules(const CModularSkinnedMesh& mesh)
{
    core::aabbox3d<float> box;
    // The first box is assigned, not joined, so the extent of a default box does not enter the
    // union.
    bool first = true;
    for (unsigned slot = 0; slot < mesh.getModuleCount(); ++slot) {
        const intrusive_ptr<collada::ISkinnedMesh> module = mesh.getModule(int(slot));
        if (!module)
            continue;
        if (first)
            box = module->getBoundingBox();
        else
            box.addInternalBox(module->getBoundingBox());
        first = false;
    }
    return box;
}

TEST_F(ModularSkinnedMesh, BoxCoversEveryModuleAndFollowsAnimation)
{
    const intrusive_ptr<CModularSkinnedMesh> mesh = construct(heroDocument());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getBoundingBox(), boxOfModules(*mesh));
    mesh->onAnimate(40);
    EXPECT_EQ(moduleAt(*mesh, 3).animations, 1);
    // Copied by value, so that a later recomputation cannot change what is compared.
    const core::aabbox3d<float> before = mesh->getBoundingBox();
    // Only the GPU head's stand-in left, whose box is its geometry's.
    for (int slot = 0; slot < 3; ++slot)
        mesh->setCategoryModule(slot, -1, true);
    EXPECT_EQ(mesh->getBoundingBox(), before) << "recomputed only after animation";
    mesh->onAnimate(80);
    // This is the box strip() writes for the head's 3 vertices, (3, 2 * 3, 0), taken from the
    // vertex count; the farthest vertex itself is at (2, 4, 0).
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<float>(0, 0, 0, 3, 6, 0));
    const core::aabbox3d<float> last = mesh->getBoundingBox();
    mesh->setModuleCount(0, true);
    mesh->onAnimate(120);
    EXPECT_EQ(mesh->getBoundingBox(), last) << "without modules the box stays";
}

// A group stays below 65536 vertices: a module that would reach it starts a new group, one that
// reaches it alone is left out, as is one whose indices leave its vertex range.
TEST_F(ModularSkinnedMesh, GroupsStayBelowSixteenBitIndices)
{
    bdae::Document d = sceneDocument({node("hero")});
    // The geometries try three limits: two of 40000 vertices do not fit in one group, 70000 do not
    // fit at all, and "wild" has index 3 while its range ends with vertex 2.
    d.geometries = {strip("big", 40000, {0, 39999, 1}), strip("huge", 70000, {0, 69999, 1}),
                    strip("wild", 4, {0, 1, 3}, 0, 2)};
    d.controllers = {skinOf("big", "big", 0, 40000), skinOf("huge", "huge", 0, 70000),
                     skinOf("wild", "wild", 0, 4)};
    addMaterials(d);
    bdae::Instance modular;
    modular.kind = L::scene::kModularSkin;
    // Slots a and c use m0 and m1, which are equal materials and would merge, but 40000 + 40000 =
    // 80000 vertices is too many, so each gets a buffer.
    modular.modular.categories = {{"a", "#big", {moduleOf("big", 0)}},
                                  {"b", "#huge", {moduleOf("huge", 0)}},
                                  {"c", "#big", {moduleOf("big", 1)}},
                                  {"d", "#wild", {moduleOf("wild", 0)}}};
    d.visualScenes[0].nodes[0].instances = {modular};
    const intrusive_ptr<CModularSkinnedMesh> mesh = build(d);
    EXPECT_EQ(mesh->getCurrentModuleId(1), 0) << "the slot keeps its module";
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh->getMeshBuffer(i)->getPrimitiveStream().VertexEnd, 40000u);
        // The second group counts from 0 again, so its indices match the first's and 39999 still
        // fits in 16 bits.
        EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(i)), (std::vector<unsigned>{0, 39999, 1}));
    }
    // Each module left out is reported once, in slot order. The range is printed half open: last
    // vertex 2 gives [0, 3).
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "collada::CModularSkinnedMesh: module of slot 1 has 70000 vertices, more than "
                  "16-bit indices reach: left out",
                  "collada::CModularSkinnedMesh: module of slot 3 has index 3 outside its "
                  "vertices [0, 3): left out"}));
}

// Category records that do not fit in the file give no slots; a module whose controller does not
// exist, or is no skin, leaves its slot empty.
TEST_F(ModularSkinnedMesh, BrokenRecordsGiveEmptySlots)
{
    const std::string record = "visualScenes[0].nodes[0].instances[0].record";
    bdae::Hooks pastTheFile;
    // Overwrites word 0 of the instance's record, the category count, with 1 << 30 = 1073741824,
    // the number the expected message repeats.
    pastTheFile.words[{record, 0}] = 1u << 30;
    // Replaces the hero's legs category with one that names the given controller, leaving the
    // other three slots intact.
    const auto withLegs = [](const char* controller) {
        bdae::Document d = heroDocument();
        d.visualScenes[0].nodes[0].instances[0].modular.categories[1] = {
            "legs", std::string("#") + controller, {moduleOf(controller, 1)}};
        return d;
    };
    // Unlike "nothing", "blend" is added to the document's controllers, so this case gets past the
    // lookup and fails on the controller's kind.
    bdae::Document morph = withLegs("blend");
    bdae::Controller blend;
    blend.id = "blend";
    blend.morph.source = "#legs";
    morph.controllers.push_back(blend);
    const struct {
        const char* name;
        bdae::Document document;
        bdae::Hooks hooks;
        unsigned slots;
        std::vector<std::string> lines;
    } cases[] = {
        {"categories past the file",
         heroDocument(),
         pastTheFile,
         0,
         {"collada::CModularSkinnedMesh: 1073741824 categories and 0 extra slots do not fit in "
          "their file: no slots"}},
        {"a module naming no controller",
         withLegs("nothing"),
         {},
         4,
         {"collada::CModularSkinnedMesh: module 0 of slot 1 builds no skinned mesh: the slot is "
          "empty"}},
        {"a module naming a morph",
         morph,
         {},
         4,
         {"collada::CModularSkinnedMesh: module 0 of slot 1 builds no skinned mesh: the slot is "
          "empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's log, so the lines of the one before must go first.
        log.clear();
        const intrusive_ptr<CModularSkinnedMesh> mesh = build(c.document, c.hooks);
        EXPECT_EQ(mesh->getModuleCount(), c.slots);
        // With no slots at all the query would give -1 anyway, so it is checked only where slot 1
        // exists.
        if (c.slots) {
            EXPECT_EQ(mesh->getCurrentModuleId(1), -1);
        }
        // The whole log is compared, so the intact slots must have built without a message.
        EXPECT_EQ(log.texts(), c.lines);
    }
}

// Construction makes a modular node for the instance, culled by its box.
TEST_F(ModularSkinnedMesh, ConstructionBuildsAModularNode)
{
    const CColladaDatabase built = open("hero.bdae", heroDocument(), &factory);
    const intrusive_ptr<CRootSceneNode> scene = adopt(built.constructScene(driver()));
    ASSERT_TRUE(scene);
    EXPECT_EQ(describeChildren(*scene), "daen:hero(daeM:) daen:bone");
    const scene::ISceneNode& node = scene->getChildren().front().getChildren().front();
    EXPECT_EQ(node.getAutomaticCulling(), scene::EAC_FRUSTUM_BOX);
    const auto& modular = static_cast<const collada::CModularSkinnedMeshSceneNode&>(node);
    EXPECT_EQ(modular.getCategoryCount(), 4);
    EXPECT_STREQ(modular.getCurrentModuleName(3), "#gpuHead");
    // The node has one material for each merged buffer, not for each slot: four slots, three
    // materials.
    EXPECT_EQ(node.getMaterialCount(), 3u);
}

}  // namespace
