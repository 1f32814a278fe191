// The delete and texture animators: a node queued for deletion only once its time has passed and
// never in editor mode, removed after the frame; the texture frames by time with and without
// loop (also of no frame time and across the clock's wrap), the texture put into the first
// texture parameter of material 0 and nothing done without one, attributes that replace the
// list and leave missing textures out, clones, and the references held on the textures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimatorTestSupport.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneNodeAnimatorDelete.h"
#include "talvek/scene/CSceneNodeAnimatorTexture.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/SColor.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/talvek/CTestTexture.h"

namespace {

using namespace talvek;
using namespace animtest;
using scene::CSceneNodeAnimatorDelete;
using scene::CSceneNodeAnimatorTexture;
using TexturePtr = boost::intrusive_ptr<video::ITexture>;
using Textures = CSceneNodeAnimatorTexture::Textures;

class DeleteAnimator : public AnimatorTest {};

TEST_F(DeleteAnimator, QueuesItsNodeOnlyAfterItsTime)
{
    scene::ISceneNode* node = addNode();
    const NodePtr hold(node);
    CSceneNodeAnimatorDelete animator(manager.get(), 1000);
    EXPECT_EQ(animator.getType(), scene::ESNAT_DELETION);
    for (unsigned time : {0u, 999u, 1000u}) {
        animator.animateNode(node, time);
        manager->drawAll();
        EXPECT_EQ(node->getParent(), manager->getRootSceneNode()) << time;
    }
    animator.animateNode(node, 1001);
    // Queued: it stays for the frame and goes after it.
    EXPECT_EQ(node->getParent(), manager->getRootSceneNode());
    EXPECT_EQ(node->getReferenceCount(), 3);
    manager->drawAll();
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getReferenceCount(), 1);
    // Nothing to do without node or manager.
    animator.animateNode(nullptr, 5000);
    CSceneNodeAnimatorDelete lost(nullptr, 0);
    scene::ISceneNode* other = addNode();
    lost.animateNode(other, 5000);
    manager->drawAll();
    EXPECT_EQ(other->getParent(), manager->getRootSceneNode());
}

TEST_F(DeleteAnimator, OnlyATimeLaterThanTheDeleteTimeQueues)
{
    const struct {
        std::uint32_t deleteTime;
        std::uint32_t time;
        bool queued;
    } rows[] = {
        {0, 0, false},
        {0, 1, true},
        {1000, 1000, false},
        {1000, 1001, true},
        // A clock set back before the time waits again.
        {1000, 999, false},
        // No time is later than the last one the clock holds.
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {0xFFFFFFFFu, 0, false},
        {0xFFFFFFFEu, 0xFFFFFFFFu, true},
    };
    for (const auto& row : rows) {
        scene::ISceneNode* node = addNode();
        const NodePtr hold(node);
        CSceneNodeAnimatorDelete(manager.get(), row.deleteTime).animateNode(node, row.time);
        manager->drawAll();
        EXPECT_EQ(node->getParent() == nullptr, row.queued) << row.deleteTime << " at " << row.time;
        node->remove();
    }
}

TEST_F(DeleteAnimator, DeletesNothingInEditorMode)
{
    manager->getParameters().setAttribute("TALVEK_Editor", true);
    scene::ISceneNode* node = addNode();
    auto* animator = new CSceneNodeAnimatorDelete(manager.get(), 100);
    node->addAnimator(animator);
    animator->drop();
    for (float step : {50.0f, 100.0f, 1000.0f, 1e6f}) {
        manager->update(step, false);
        manager->drawAll();
    }
    EXPECT_EQ(node->getParent(), manager->getRootSceneNode());
    // Out of editor mode the next frame removes it.
    manager->getParameters().setAttribute("TALVEK_Editor", false);
    manager->update(16, false);
    manager->drawAll();
    EXPECT_EQ(manager->getRootSceneNode()->getChildren().size(), 0u);
}

TEST_F(DeleteAnimator, CloneKeepsManagerAndTime)
{
    CSceneNodeAnimatorDelete animator(manager.get(), 4321);
    const AnimatorPtr clone = testsupport::adopt(animator.createClone());
    EXPECT_EQ(static_cast<const CSceneNodeAnimatorDelete&>(*clone).getDeleteTime(), 4321u);
    scene::ISceneNode* node = addNode();
    const NodePtr hold(node);
    clone->animateNode(node, 4322);
    manager->drawAll();
    EXPECT_EQ(node->getParent(), nullptr);
}

class TextureAnimator : public AnimatorTest {
protected:
    TextureAnimator()
    {
        for (const char* name : {"t0", "t1", "t2"})
            textures.push_back(TexturePtr(new testsupport::CTestTexture(name)));
    }

    // A material of a renderer whose shader has a colour and then a texture parameter.
    MaterialPtr texturedMaterial()
    {
        const std::string name = "textured" + std::to_string(++renderers);
        return materialWith(
            name.c_str(),
            {video::SShaderParameterDef(core::SSharedString("uColour"), video::ESPT_DIFFUSE_COLOR,
                                        video::ESPVT_FLOAT4, 1, 0),
             video::SShaderParameterDef(core::SSharedString("uTexture"), video::ESPT_TEXTURE,
                                        video::ESPVT_SAMPLER2D, 1, 0, 0)});
    }

    // A mesh node of one plane whose material 0 is `material`.
    scene::ISceneNode* meshNode(const MaterialPtr& material)
    {
        const auto mesh =
            scene::createPlaneMesh(0x60003, &driver, 10, video::SColor(255, 255, 255, 255));
        mesh->setMaterial(0, material, nullptr);
        auto* node = new scene::CMeshSceneNode(mesh, -1, V3(0, 0, 0), Quaternion(), V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    static TexturePtr textureOf(const MaterialPtr& material)
    {
        TexturePtr texture;
        const std::uint16_t id =
            material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        material->getParameter(id, 0, texture);
        return texture;
    }

    Textures textures;
    int renderers = 0;
};

TEST_F(TextureAnimator, FramesFollowTheTime)
{
    const struct {
        int timePerFrame;
        bool loop;
        std::uint32_t start;
        std::vector<std::pair<std::uint32_t, unsigned>> frames;
    } rows[] = {
        {100, false, 0, {{0, 0}, {99, 0}, {100, 1}, {250, 2}, {299, 2}, {300, 2}, {5000, 2}}},
        {100, true, 0, {{0, 0}, {100, 1}, {299, 2}, {300, 0}, {450, 1}, {100000, 1}}},
        {100, false, 1000, {{1000, 0}, {1150, 1}, {1200, 2}, {1300, 2}}},
        // Before the start (a clock set back) the time since the start is large: a frame of the
        // loop, or the last one.
        {100, true, 1000, {{999, (0xFFFFFFFFu / 100) % 3}}},
        {100, false, 1000, {{999, 2}, {0, 2}}},
        // Across the clock's wrap.
        {100, false, 0xFFFFFFFFu - 149, {{0xFFFFFFFFu, 1}, {0, 1}, {50, 2}, {150, 2}, {151, 2}}},
        {100, true, 0xFFFFFFFFu - 149, {{50, 2}, {150, 0}}},
        // No frame time: no sequence, the last texture throughout.
        {0, true, 0, {{0, 2}, {1, 2}, {100000, 2}}},
        {0, false, 0, {{0, 2}, {1000, 2}}},
        {-50, true, 0, {{0, 2}, {70, 2}}},
    };
    const MaterialPtr material = texturedMaterial();
    scene::ISceneNode* node = meshNode(material);
    for (const auto& row : rows) {
        CSceneNodeAnimatorTexture animator(textures, row.timePerFrame, row.loop, row.start);
        for (const auto& frame : row.frames) {
            EXPECT_EQ(animator.getFrameIndex(frame.first), frame.second)
                << row.timePerFrame << (row.loop ? " loop " : " once ") << row.start << " at "
                << frame.first;
            animator.animateNode(node, frame.first);
            EXPECT_EQ(textureOf(material), textures[frame.second]);
        }
    }
}

TEST_F(TextureAnimator, LeavesANodeWithoutTextureParameterOrMaterialAlone)
{
    CSceneNodeAnimatorTexture animator(textures, 100, true, 0);
    EXPECT_EQ(animator.getType(), scene::ESNAT_TEXTURE);
    // Material 0 without a texture parameter: unchanged, and the node draws as before.
    const MaterialPtr plain =
        materialWith("plain", {video::SShaderParameterDef(core::SSharedString("uColour"),
                                                          video::ESPT_DIFFUSE_COLOR,
                                                          video::ESPVT_FLOAT4, 1, 0)});
    scene::ISceneNode* node = meshNode(plain);
    animator.animateNode(node, 150);
    EXPECT_EQ(node->getMaterial(0), plain);
    // No material 0 at all, no node, no textures: nothing.
    animator.animateNode(addNode(), 150);
    animator.animateNode(nullptr, 150);
    const MaterialPtr textured = texturedMaterial();
    CSceneNodeAnimatorTexture empty(Textures(), 100, true, 0);
    empty.animateNode(meshNode(textured), 150);
    EXPECT_EQ(textureOf(textured), nullptr);
}

TEST_F(TextureAnimator, HoldsOneReferenceOnEachTexture)
{
    const int before = textures[1]->getReferenceCount();
    {
        CSceneNodeAnimatorTexture animator(textures, 100, true, 0);
        EXPECT_EQ(textures[1]->getReferenceCount(), before + 1);
        const AnimatorPtr clone = testsupport::adopt(animator.createClone());
        EXPECT_EQ(textures[1]->getReferenceCount(), before + 2);
        animator.clearTextures();
        EXPECT_TRUE(animator.getTextures().empty());
        EXPECT_EQ(textures[1]->getReferenceCount(), before + 1);
        const auto& copy = static_cast<const CSceneNodeAnimatorTexture&>(*clone);
        EXPECT_EQ(copy.getTextures(), textures);
        EXPECT_EQ(copy.getTimePerFrame(), 100);
        EXPECT_TRUE(copy.getLoop());
    }
    EXPECT_EQ(textures[1]->getReferenceCount(), before);
}

TEST_F(TextureAnimator, AttributesReplaceTheListAndLeaveMissingTexturesOut)
{
    CSceneNodeAnimatorTexture animator(textures, 120, false, 500);
    EXPECT_EQ(animator.getEndTime(), 860u);
    const AttributesPtr saved = attributesOf(animator);
    ASSERT_EQ(saved->getAttributeCount(), 5);
    const char* const names[] = {"TimePerFrame", "Loop", "Texture1", "Texture2", "Texture3"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(saved->getAttributeName(i), names[i]);
    EXPECT_EQ(saved->getInt("TimePerFrame"), 120);
    EXPECT_EQ(saved->getTexture("Texture2"), textures[1]);
    io::SAttributeReadWriteOptions extended{io::SAttributeReadWriteOptions::EXTENDED};
    const AttributesPtr editor = attributesOf(animator, &extended);
    ASSERT_EQ(editor->getAttributeCount(), 6);
    EXPECT_STREQ(editor->getAttributeName(5), "Texture4");
    EXPECT_EQ(editor->getTexture("Texture4"), nullptr);

    // Restoring twice replaces; the editor's empty entry and a missing texture are left out;
    // the start and end times stay.
    CSceneNodeAnimatorTexture restored(Textures{textures[2]}, 10, true, 77);
    for (int i = 0; i < 2; ++i)
        restored.deserializeAttributes(editor.get(), &extended);
    EXPECT_EQ(restored.getTextures(), textures);
    EXPECT_EQ(restored.getTimePerFrame(), 120);
    EXPECT_FALSE(restored.getLoop());
    EXPECT_EQ(restored.getStartTime(), 77u);
    EXPECT_EQ(restored.getEndTime(), 87u);
    saved->setAttribute("Texture2", TexturePtr());
    restored.deserializeAttributes(saved.get(), nullptr);
    EXPECT_EQ(restored.getTextures(), (Textures{textures[0], textures[2]}));
}

}  // namespace
