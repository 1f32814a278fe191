// Binding the tracks of the kit scene's animator: nodes by UID (which then list the animator among
// their bound animators), morph weights by the channel's target byte, lights by their record's
// id, materials with the id of the channel's parameter in their renderer, the image file list to
// the root, and nothing for the other channel types or for names the scene lacks. Below a node
// that is no Collada root only nodes bind. Unbinding one UID, all of them, a node leaving the
// tree; binding the same node again, another node; a name set by hand, first record only.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "databuild/KitScene.h"
#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/video/CLight.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"

namespace animtest {
namespace {

using collada::animation_track::CMaterialApplicatorInfo;

constexpr std::uint16_t kNoParameter = CMaterialApplicatorInfo::NO_PARAMETER;

bdae::Image imageList()
{
    bdae::Image list;
    list.id = "flip";
    list.frameTimes = milliseconds({0, 500});
    list.frames = {"flip0.png", "flip1.png"};
    return list;
}

// The kit scene with animations of every kind of target, found and missing, and an image file
// list.
bdae::Document bindingDocument()
{
    bdae::Document d = databuild::kitScene();
    d.clips.clear();
    d.events.reset();
    const bdae::Values times = milliseconds({0, 1000});
    const bdae::Values one = floats(1, {0, 1});
    const bdae::Values three = floats(3, {0, 0, 0, 1, 2, 3});
    const bdae::Values colours = {L::U8, 3, {200, 100, 50, 0, 128, 255}};
    bdae::Animation cubeX = animation("cube.x", 2, "cube", times, one);
    cubeX.defaults = vectorDefaults(7, 1, 2, 3);
    bdae::Animation scaleZ = animation("shoulder.scale.z", 13, "arm-shoulder", times, one);
    scaleZ.defaults = vectorDefaults(7, 1, 1, 1);
    bdae::Animation angle = animation("elbow.angle", 9, "arm-elbow", times, one);
    angle.defaults = vectorDefaults(8, 0, 0, 1);
    angle.defaults->count = 4;
    bdae::Animation transform =
        animation("uv", 63, "pane-material", times, one, 1, 0, "textureMatrix");
    transform.defaults = bdae::AnimationDefaults{31, 5, std::vector<std::uint8_t>(20, 0)};
    d.animations = {
        animation("pane.position", 1, "pane", times, three),
        cubeX,
        animation("cube.rotation", 5, "cube", times, floats(4, {0, 0, 0, 1, 0, 1, 0, 0})),
        angle,
        animation("shoulder.scale", 10, "arm-shoulder", times, three),
        scaleZ,
        animation("morph.visibility", 20, "morph", times, one),
        // UIDs compare without case.
        animation("pane.case", 1, "PANE", times, three),
        animation("nobody.position", 1, "nobody", times, three),
        animation("weight.0", 14, databuild::kKitSceneMorphController, times, one, 1, 0),
        // The controller has one target: bytes 1 and 255 name none.
        animation("weight.1", 14, databuild::kKitSceneMorphController, times, one, 1, 1),
        animation("weight.255", 14, databuild::kKitSceneMorphController, times, one, 1, 255),
        animation("weight.nomesh", 14, "no-mesh", times, one, 1, 0),
        animation("light.colour", 16, databuild::kKitSceneLight, times, colours),
        // Lights are found by their record's id, not their node's.
        animation("light.node", 16, databuild::kKitSceneLightNode, times, colours),
        animation("shine", 62, "lit-material", times, one, 1, 0, "shininess"),
        animation("shine.unknown", 62, "lit-material", times, one, 1, 0, "Nope"),
        animation("shine.nomaterial", 62, "no-material", times, one, 1, 0, "shininess"),
        transform,
        animation("particle", 28, "particles", times, one),
        // No track plays these: the test adds recording tracks for them.
        animation("material", 26, "lit-material", times, one),
        animation("type0", 0, "cube", times, one),
        animation("type6", 6, "cube", times, one),
        animation("type17", 17, "cube", times, one),
        animation("type21", 21, "cube", times, one),
        animation("type27", 27, "lit-material", times, one),
        animation("type47", 47, "cube", times, one),
        animation("type61", 61, "cube", times, one),
    };
    d.images.push_back(imageList());
    return d;
}

// Every material's renderer has the parameters "textureMatrix" (id 0) and "shininess" (id 1), as
// a driver would bind them (the null driver binds none).
class CParameterFactory : public collada::CColladaFactory {
public:
    intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase&,
                                                                   video::IVideoDriver*,
                                                                   const collada::SEffect*,
                                                                   CRootSceneNode*) override
    {
        if (!m_renderer) {
            const video::SShaderParameterDef definitions[] = {
                {core::SSharedString("textureMatrix"), video::ESPT_TEXTURE_MATRIX,
                 video::ESPVT_FLOAT4X4, 1, 0},
                {core::SSharedString("shininess"), video::ESPT_SHININESS, video::ESPVT_FLOAT, 1,
                 64},
            };
            const video::SShaderParameterDef* pointers[] = {&definitions[0], &definitions[1]};
            video::SRenderPass pass;
            video::detail::material_renderer_manager::STechniqueList techniques;
            techniques.push_back(video::STechnique{core::SSharedString("only"), 1, &pass});
            m_renderer = video::CMaterialRenderer::allocate(nullptr, 1, "parameters", techniques, 2,
                                                            pointers, 68, 0, nullptr);
        }
        return m_renderer;
    }

private:
    intrusive_ptr<video::CMaterialRenderer> m_renderer;
};

// The ids of the animations no track plays, given recording tracks.
const char* const kRecorded[] = {"material", "type0",  "type6",  "type17",
                                 "type21",   "type27", "type47", "type61"};

// The kit scene built once, its animator with a recording track for each animation no track
// plays.
class AnimatorBinding : public AnimatorTest {
protected:
    AnimatorBinding()
    {
        for (const char* id : kRecorded) {
            recorded.push_back(adopt(new CRecordingTrack(*database.getAnimation(id))));
            animator->addAnimationTrack(recorded.back().get());
        }
    }

    scene::ISceneNode* node(const char* uid) const { return scene->getSceneNodeFromUID(uid); }
    const CSceneNodeAnimator::STrackRecord& record(const char* id) const
    {
        return animator->getTrackRecords()[static_cast<std::size_t>(recordOf(*animator, id))];
    }
    void* targetOf(const char* id) const { return record(id).Target; }
    // The record of the image file list (its animation has no id of its own).
    int listRecord() const
    {
        for (int j = 0; j < animator->getTargetCount(); ++j)
            if (animator->getAnimationTrack(j)->ChannelType == SChannel::ET_IMAGE_FILE_LIST)
                return j;
        return -1;
    }
    video::CMaterial* material(const char* id) const
    {
        return scene->getMaterial(id, nullptr).get();
    }
    bool listsAnimator(const scene::ISceneNode* n, const scene::ISceneNodeAnimator* a) const
    {
        int count = 0;
        for (const scene::ISceneNodeAnimator* bound : n->getBindedAnimators())
            count += bound == a ? 1 : 0;
        EXPECT_LE(count, 1);
        return count == 1;
    }
    // What each record targets, by animation id ("list" for the image file list).
    std::map<std::string, void*> targets(const CSceneNodeAnimator& a) const
    {
        std::map<std::string, void*> out;
        for (int j = 0; j < a.getTargetCount(); ++j) {
            const CSceneNodeAnimator::STrackRecord& r =
                a.getTrackRecords()[static_cast<std::size_t>(j)];
            const char* id = r.Track->getAnimation().Id.c_str();
            const bool list = a.getAnimationTrack(j)->ChannelType == SChannel::ET_IMAGE_FILE_LIST;
            out[list ? "list" : id ? id : "(no id)"] = r.Target;
        }
        return out;
    }
    // The targets the kit scene gives each animation below its root.
    std::map<std::string, void*> rootTargets() const
    {
        std::map<std::string, void*> out = targets(*animator);
        for (auto& [id, target] : out)
            target = nullptr;
        out["pane.position"] = out["pane.case"] = node("pane");
        out["cube.x"] = out["cube.rotation"] = node("cube");
        out["elbow.angle"] = node("arm-elbow");
        out["shoulder.scale"] = out["shoulder.scale.z"] = node("arm-shoulder");
        out["morph.visibility"] = node("morph");
        out["weight.0"] =
            scene->getMorphingMesh(databuild::kKitSceneMorphController)->getTargetWeight(0);
        out["light.colour"] = scene->getLight(databuild::kKitSceneLight)->getLightData().get();
        out["shine"] = out["shine.unknown"] = out["material"] = material("lit-material");
        out["uv"] = material("pane-material");
        out["list"] = scene.get();
        return out;
    }

    CParameterFactory factory;
    const CColladaDatabase database = open("binding.bdae", bindingDocument(), &factory);
    const intrusive_ptr<CRootSceneNode> scene = sceneOf(database);
    const intrusive_ptr<CSceneNodeAnimator> animator = animatorOf(database);
    std::vector<intrusive_ptr<CRecordingTrack>> recorded;
};

TEST_F(AnimatorBinding, EachChannelTypeBindsItsKindOfTargetBelowTheRoot)
{
    ASSERT_TRUE(scene && animator);
    ASSERT_TRUE(scene->getMorphingMesh(databuild::kKitSceneMorphController));
    ASSERT_TRUE(scene->getLight(databuild::kKitSceneLight));
    ASSERT_TRUE(material("lit-material") && material("pane-material"));
    // The 20 animations that tracks play, the list's, then the recorded ones.
    EXPECT_EQ(animator->getTargetCount(), 20 + 1 + static_cast<int>(std::size(kRecorded)));
    EXPECT_EQ(listRecord(), 20);
    scene->addAnimator(animator.get());
    EXPECT_EQ(animator->getBindedNode(), scene.get());
    EXPECT_EQ(targets(*animator), rootTargets());

    // Material parameters carry the channel's parameter name and its id in the renderer.
    for (const char* id : {"shine", "shine.unknown", "uv"}) {
        SCOPED_TRACE(id);
        const auto* info = static_cast<const CMaterialApplicatorInfo*>(record(id).Info);
        ASSERT_TRUE(info);
        const SChannel& channel = *animator->getAnimationTrack(recordOf(*animator, id));
        EXPECT_EQ(info->ParameterName, channel.getParameterName());
        const video::CMaterialRenderer& renderer =
            *static_cast<video::CMaterial*>(record(id).Target)->getMaterialRenderer();
        const std::string name = channel.getParameterName();
        const video::SShaderParameterDef* found = renderer.getParameterDef(info->ParameterId);
        if (name == "Nope") {
            EXPECT_EQ(info->ParameterId, kNoParameter);
        } else {
            ASSERT_TRUE(found);
            EXPECT_STREQ(found->Name.c_str(), name.c_str());
        }
    }
    for (const auto& [id, target] : targets(*animator)) {
        if (id == "shine" || id == "shine.unknown" || id == "uv" || id == "list")
            continue;
        EXPECT_EQ(record(id.c_str()).Info, nullptr) << id;
    }
    EXPECT_EQ(animator->getTrackRecords()[static_cast<std::size_t>(listRecord())].Info, nullptr);

    // Each node found lists the animator once, however many tracks it drives.
    for (const char* uid : {"pane", "cube", "arm-elbow", "arm-shoulder", "morph"})
        EXPECT_TRUE(listsAnimator(node(uid), animator.get())) << uid;
    for (const char* uid : {"camera", "light-node", "arm"})
        EXPECT_FALSE(listsAnimator(node(uid), animator.get())) << uid;
    // Ours, the root's and one per node listing it.
    EXPECT_EQ(animator->getReferenceCount(), 2 + 5);
}

TEST_F(AnimatorBinding, BelowANodeThatIsNoColladaRootOnlyNodesBind)
{
    ASSERT_TRUE(scene && animator);
    scene::ISceneNode* shoulder = node("arm-shoulder");
    shoulder->addAnimator(animator.get());
    std::map<std::string, void*> expected = targets(*animator);
    for (auto& [id, target] : expected)
        target = nullptr;
    expected["elbow.angle"] = node("arm-elbow");
    expected["shoulder.scale"] = expected["shoulder.scale.z"] = shoulder;
    EXPECT_EQ(targets(*animator), expected);
    EXPECT_TRUE(listsAnimator(node("arm-elbow"), animator.get()));
    EXPECT_FALSE(listsAnimator(node("pane"), animator.get()));
}

TEST_F(AnimatorBinding, UnbindingByUidLeavesTheNodesListsUnbindingAllEmptiesThem)
{
    ASSERT_TRUE(scene && animator);
    scene->addAnimator(animator.get());
    std::map<std::string, void*> expected = rootTargets();

    animator->forceUnbind("cube");
    expected["cube.x"] = expected["cube.rotation"] = nullptr;
    EXPECT_EQ(targets(*animator), expected);
    EXPECT_TRUE(listsAnimator(node("cube"), animator.get()));
    EXPECT_EQ(animator->getBindedNode(), scene.get());
    // Names compare exactly here.
    animator->forceUnbind("PANE");
    expected["pane.case"] = nullptr;
    animator->forceUnbind(nullptr);
    animator->onUnbind(node("arm-elbow"));
    expected["elbow.angle"] = nullptr;
    EXPECT_EQ(targets(*animator), expected);

    animator->forceUnbindAll();
    for (auto& [id, target] : expected)
        target = nullptr;
    EXPECT_EQ(targets(*animator), expected);
    EXPECT_EQ(animator->getBindedNode(), nullptr);
    for (const char* uid : {"pane", "cube", "arm-elbow", "arm-shoulder", "morph"})
        EXPECT_FALSE(listsAnimator(node(uid), animator.get())) << uid;
    EXPECT_EQ(animator->getReferenceCount(), 2);

    // A later bind starts from scratch; onUnbindAll is forceUnbindAll.
    animator->onBind(scene.get());
    EXPECT_EQ(targets(*animator), rootTargets());
    animator->onUnbindAll();
    EXPECT_EQ(targets(*animator), expected);
}

TEST_F(AnimatorBinding, ANodeLeavingTheTreeUnbindsWhatTargetsIt)
{
    ASSERT_TRUE(scene && animator);
    scene->addAnimator(animator.get());
    std::map<std::string, void*> expected = rootTargets();
    node("pane")->remove();
    // Also the record that found the pane under another case of its UID.
    expected["pane.position"] = expected["pane.case"] = nullptr;
    EXPECT_EQ(targets(*animator), expected);
    animator->applyAnimationValues(100);
    // Taken off the root, the animator keeps no pointer to it.
    scene->removeAnimator(animator.get());
    expected["list"] = nullptr;
    EXPECT_EQ(targets(*animator), expected);
}

TEST_F(AnimatorBinding, BindingTheBoundNodeAgainChangesNothingAnotherNodeRebinds)
{
    ASSERT_TRUE(scene && animator);
    scene->addAnimator(animator.get());
    animator->forceUnbind("cube");
    std::map<std::string, void*> expected = rootTargets();
    expected["cube.x"] = expected["cube.rotation"] = nullptr;
    animator->onBind(scene.get());
    EXPECT_EQ(targets(*animator), expected);

    // A second scene of the document: its targets, while the first scene's nodes keep the
    // animator in their lists.
    const intrusive_ptr<CRootSceneNode> other = sceneOf(database);
    animator->onBind(other.get());
    EXPECT_EQ(animator->getBindedNode(), other.get());
    const void* pane = targets(*animator)["pane.position"];
    EXPECT_EQ(pane, other->getSceneNodeFromUID("pane"));
    EXPECT_EQ(targets(*animator)["shine"], other->getMaterial("lit-material", nullptr).get());
    EXPECT_TRUE(listsAnimator(node("pane"), animator.get()));
    EXPECT_TRUE(listsAnimator(other->getSceneNodeFromUID("pane"), animator.get()));
    animator->forceUnbindAll();
}

TEST_F(AnimatorBinding, UnboundRecordsAreCountedSkippedEachFrameAndStillGiveTheirValue)
{
    ASSERT_TRUE(scene && animator);
    scene->addAnimator(animator.get());
    const int count = animator->getTargetCount();
    animator->applyAnimationValues(1000);
    animator->applyAnimationValues(1250);
    for (std::size_t k = 0; k < std::size(kRecorded); ++k) {
        SCOPED_TRACE(kRecorded[k]);
        const bool bound = std::string(kRecorded[k]) == "material";
        EXPECT_EQ(recorded[k]->applies.size(), bound ? 2u : 0u);
        if (bound) {
            EXPECT_EQ(recorded[k]->applies[0].Target, material("lit-material"));
        }
    }
    EXPECT_EQ(animator->getTargetCount(), count);
    // The unbound position track computes the value at its keys, halfway between them.
    float value[3] = {-1, -1, -1};
    animator->getAnimationValue(recordOf(*animator, "nobody.position"), 500, value);
    EXPECT_EQ(value[0], 0.5f);
    EXPECT_EQ(value[1], 1.0f);
    EXPECT_EQ(value[2], 1.5f);
    EXPECT_EQ(animator->getTargetSize(recordOf(*animator, "nobody.position")), 12);
    EXPECT_STREQ(animator->getBindURI(recordOf(*animator, "nobody.position")), "nobody");
}

TEST_F(AnimatorBinding, TargetsSetByNameGoToTheFirstRecordOfThatName)
{
    ASSERT_TRUE(scene && animator);
    float slot = 0;
    animator->setTarget("cube", &slot);
    EXPECT_EQ(targetOf("cube.x"), &slot);
    EXPECT_EQ(targetOf("cube.rotation"), nullptr);
    animator->setTarget("nothing", &slot);
    animator->setTarget(nullptr, &slot);
    int bound = 0;
    for (const auto& [id, target] : targets(*animator))
        bound += target ? 1 : 0;
    EXPECT_EQ(bound, 1);
    // Indices outside the records are ignored.
    animator->setTarget(-1, &slot, nullptr);
    animator->setTarget(animator->getTargetCount(), &slot, nullptr);
    EXPECT_EQ(animator->getAnimationTrack(animator->getTargetCount()), nullptr);
    EXPECT_EQ(animator->getBindURI(-1), nullptr);
    EXPECT_EQ(animator->getTargetSize(-1), 0);
}

}  // namespace
}  // namespace animtest
