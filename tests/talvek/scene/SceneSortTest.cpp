// The solid and transparent lists' order against a model of the entry rules over
// CMaterial::operator== and operator< sorted by core::heapsort: frames of shuffled entries
// sharing materials (one object in many entries, equal materials, materials whose order keys
// tie, one unequal to itself through a NaN matrix, none), layers, distances and vertex counts
// render in exactly the model's order.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "talvek/core/heapsort.h"
#include "talvek/scene/CEmptySceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CallLog;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestNode;
using MaterialPtr = intrusive_ptr<video::CMaterial>;
using RendererPtr = intrusive_ptr<video::CMaterialRenderer>;

// An entry as the model sees it, with the rules of the two lists.
struct SModelEntry {
    // The text the test node logs when it renders, so sorted names can be compared directly with
    // recorded calls.
    std::string Name;
    // Not owned: the scene tree holds the node, so an entry may be sorted only while its node is
    // still in the tree.
    const CTestNode* Node;
    const video::CMaterial* Material;
    int Layer;
    // Squared distance, as filled in by the test; only the order matters, and squaring keeps it.
    float Distance;

    // Last tie-break for entries with equal materials: fewer vertices first, then the node
    // address, so two different nodes do not compare as equal here.
    bool byCountThenNode(const SModelEntry& other) const
    {
        const int mine = Node->getRenderVertexCount(nullptr);
        const int theirs = other.Node->getRenderVertexCount(nullptr);
        if (mine != theirs)
            return mine < theirs;
        return Node < other.Node;
    }
};
// Solid entries: higher layer first, then grouped by material, and near before far only among
// entries whose materials are equal.
struct SSolidModel : SModelEntry {
    bool operator<(const SSolidModel& other) const
    {
        if (Layer != other.Layer)
            return Layer > other.Layer;
        if (Material && other.Material) {
            // Equality is tested first because unequal materials can still tie under operator<.
            // Such a pair is less in neither direction, and distance is not consulted: entries at
            // 0 and 4 with tied materials count as equivalent.
            if (!(*Material == *other.Material))
                return *Material < *other.Material;
            if (Distance != other.Distance)
                return Distance < other.Distance;
            return byCountThenNode(other);
        }
        // Exactly one entry has a material here, and the one without goes first. When neither has
        // one, only the node address decides; distance and vertex count play no part.
        if (Material || other.Material)
            return !Material;
        return Node < other.Node;
    }
};
// Transparent entries: higher layer first, then far before near, and material only among equal
// distances. That is the reverse of the solid rules in both direction and priority.
struct STransparentModel : SModelEntry {
    bool operator<(const STransparentModel& other) const
    {
        if (Layer != other.Layer)
            return Layer > other.Layer;
        if (Distance != other.Distance)
            return Distance > other.Distance;
        if (Material && other.Material) {
            if (!(*Material == *other.Material))
                return *Material < *other.Material;
            return byCountThenNode(other);
        }
        if (Material || other.Material)
            return !Material;
        return Node < other.Node;
    }
};

// Sorts its own copy with core::heapsort. Another algorithm would not do: the rules leave ties,
// and where tied entries end up depends on the algorithm and on the starting order, so callers
// must pass the entries in the order the nodes were added.
template <class Model> CallLog modelOrder(std::vector<Model> entries)
{
    core::heapsort(entries.data(), static_cast<int>(entries.size()));
    CallLog names;
    for (const Model& entry : entries)
        names.push_back(entry.Name);
    return names;
}

class SceneSort : public streamtest::EngineTest {
protected:
    SceneSort()
    {
        const intrusive_ptr<shadertest::CTestShader> shader = adopt(new shadertest::CTestShader(
            driver.getShaderManager()->getShaders().getNextId(), "lit", &driver));
        shader->setParameters(
            0, {video::SShaderParameterDef(core::SSharedString("uMatrix"),
                                           video::ESPT_TEXTURE_MATRIX, video::ESPVT_FLOAT4X4, 1, 0),
                video::SShaderParameterDef(core::SSharedString("uTexture"), video::ESPT_TEXTURE,
                                           video::ESPVT_SAMPLER2D, 1, 0, 0)});
        // The shader has to be registered before the two renderers are built from it.
        EXPECT_TRUE(driver.getShaderManager()->addShader("lit", shader));
        single = build("single", 1, shader);
        twoPasses = build("twoPasses", 2, shader);
    }

    // Builds a renderer with one technique of the given number of passes. The calls must nest as
    // written, and the value from endMaterialRenderer is what getRenderer needs.
    RendererPtr build(const char* name, int passes,
                      const intrusive_ptr<shadertest::CTestShader>& shader)
    {
        video::CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
        EXPECT_TRUE(manager.beginMaterialRenderer(name, true));
        EXPECT_TRUE(manager.beginTechnique(nullptr));
        for (int i = 0; i < passes; ++i)
            EXPECT_TRUE(manager.addRenderPass(shader, video::detail::renderpass::SRenderState()));
        EXPECT_TRUE(manager.endTechnique(true, 0));
        return manager.getRenderer(manager.endMaterialRenderer());
    }

    MaterialPtr material(const RendererPtr& r, const intrusive_ptr<video::ITexture>& texture,
                         float matrixElement = 0)
    {
        const MaterialPtr m = video::CMaterial::allocate(r);
        EXPECT_TRUE(m->setParameter(r->getParameterID("uTexture"), 0, texture));
        // Zero means "leave the matrix parameter unset". NaN compares unequal to 0, so it passes
        // this test and is stored, giving a material that is not equal to itself.
        if (matrixElement != 0) {
            core::CMatrix4<float> matrix;
            matrix[5] = matrixElement;
            EXPECT_TRUE(m->setParameter(r->getParameterID("uMatrix"), matrix));
        }
        return m;
    }

    // Declared before the manager, whose initialiser uses it; members are destroyed in reverse, so
    // the driver also outlives the manager.
    CLoggingDriver driver;
    intrusive_ptr<CSceneManager> manager =
        adopt(new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
    RendererPtr single;
    RendererPtr twoPasses;
};

TEST_F(SceneSort, SolidAndTransparentListsFollowTheMaterialOperators)
{
    const intrusive_ptr<video::ITexture> first =
        intrusive_ptr<video::ITexture>(new testsupport::CTestTexture);
    const intrusive_ptr<video::ITexture> second =
        intrusive_ptr<video::ITexture>(new testsupport::CTestTexture);
    const MaterialPtr materials[] = {material(twoPasses, first), material(twoPasses, second),
                                     // Equal to the first, another object.
                                     material(twoPasses, first), material(single, first),
                                     material(single, second, 2),
                                     // Not equal to itself.
                                     material(single, first, std::nanf("")), nullptr};
    // These checks guard the table itself: if the first two keys stopped tying, or the NaN
    // material became equal to itself, the rounds below would still pass but no longer cover those
    // cases.
    ASSERT_EQ(materials[0]->getOrderKey().Key, materials[1]->getOrderKey().Key);
    ASSERT_TRUE(*materials[0] == *materials[2]);
    ASSERT_FALSE(*materials[5] == *materials[5]);

    // A fixed seed gives the same scenes on each run, so a failing round number can be reproduced.
    std::mt19937 random(5);
    for (int round = 0; round < 12; ++round) {
        // Each round hangs its nodes under one group, so a single remove() at the end clears the
        // scene for the next round.
        auto* group = new CEmptySceneNode(-1);
        manager->getRootSceneNode()->addChild(group);
        group->drop();
        std::vector<SSolidModel> solid;
        std::vector<STransparentModel> transparent;
        for (int i = 0; i < 40; ++i) {
            const bool isSolid = random() % 2 == 0;
            // The first letter of the name marks the list the node belongs to and is used below to
            // split the recorded calls.
            const std::string name = (isSolid ? "s" : "t") + std::to_string(i);
            auto* node = new CTestNode(&driver.calls, name.c_str(),
                                       isSolid ? ESNRP_SOLID : ESNRP_TRANSPARENT);
            // Seven choices for 40 nodes, the last being null, so the same material object is
            // bound to occur in many entries.
            node->Material = materials[random() % std::size(materials)];
            // Small ranges force ties: two layers, two vertex counts and three positions.
            node->Layer = int(random() % 2);
            node->VertexCount = int(random() % 2);
            const float z = float(random() % 3);
            node->setPosition(core::vector3d<float>(0, 0, z));
            group->addChild(node);
            node->drop();
            // With z of 0, 1 or 2 the model distance is 0, 1 or 4, the squared distance from the
            // origin.
            const SModelEntry entry{name, node, node->Material.get(), node->Layer, z * z};
            if (isSolid)
                solid.push_back({entry});
            else
                transparent.push_back({entry});
        }
        manager->update(0, false);
        // Drops what was logged up to here, so only the calls made by drawAll are compared.
        driver.calls.clear();
        manager->drawAll();
        CallLog solidCalls;
        CallLog transparentCalls;
        for (const std::string& call : driver.calls) {
            if (call[0] == 's')
                solidCalls.push_back(call);
            else if (call[0] == 't')
                transparentCalls.push_back(call);
        }
        // Each list is checked on its own; how solid and transparent calls follow one another is
        // not tested.
        EXPECT_EQ(solidCalls, modelOrder(solid)) << round;
        EXPECT_EQ(transparentCalls, modelOrder(transparent)) << round;
        // Must come after modelOrder, which reads vertex counts through the node pointers in the
        // entries.
        group->remove();
    }
}

}  // namespace
