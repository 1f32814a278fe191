// The billboarded text node over a null driver with the default effects: a bitmap font gives one
// material of the built-in type "Unlit Textured Blend Texture Alpha No Culling" and one empty
// triangle buffer per sprite-bank texture; another font type is refused with one line; the node
// never registers, keeps its construction colours and draws buffer n - 1 for render data n. The
// textures in the materials are checked on Mesa, whose shaders sample them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "talvek/scene/CBillboardTextSceneNode.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/BuiltInMaterialTestSupport.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EMaterialType.h"
#include "talvek/video/IShader.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/scene/TextDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CRecordingFont;
using testsupport::scene::CRegistrationRecordingManager;
using V3 = core::vector3d<float>;
using Size = core::dimension2d<float>;

constexpr const char* kRefused = "Sorry, CBillboardTextSceneNode does not support this font type";
// The two colours differ in each component except green, so swapped or overwritten values are
// noticed.
const video::SColor kTop(255, 0, 0, 255);
const video::SColor kBottom(0, 0, 255, 128);

// Fixture that builds the node directly through its constructor, over a null device whose messages
// go to the inherited log.
class BillboardTextNode : public streamtest::EngineTest {
protected:
    // The log belongs to the base class and is therefore already constructed when the device
    // receives it.
    BillboardTextNode() : device(log) {}

    video::IVideoDriver& driver() const { return *device.getVideoDriver(); }
    video::CMaterialRendererManager& renderers() const
    {
        return *driver().getMaterialRendererManager();
    }

    // Makes a node with fixed id, text, position and colours, which the tests compare against;
    // only the font and size vary. The font may be null.
    intrusive_ptr<CBillboardTextSceneNode> make(gui::IGUIFont* font, const Size& size = {4, 2})
    {
        return adopt(new CBillboardTextSceneNode(renderers(), 3, font, u"ignored", V3(1, 2, 3),
                                                 size, kTop, kBottom));
    }

    // A bitmap font over n textures.
    intrusive_ptr<CRecordingFont> fontOf(unsigned n)
    {
        auto font = adopt(new CRecordingFont());
        for (unsigned i = 0; i < n; ++i)
            font->textures.emplace_back(
                new testsupport::CTestTexture(("glyphs" + std::to_string(i)).c_str()));
        return font;
    }

    // Members are built in order of declaration, so the effects root exists before the device
    // starts and outlives it.
    builtintest::SDefaultEffectsRoot root;
    testsupport::CQuietNullDevice device;
};

// Checks the node's set-up for no, one and several textures: each index must have its own material
// and a matching buffer, and the index after the last must give null.
TEST_F(BillboardTextNode, EachSpriteBankTextureGetsItsMaterialAndAnEmptyTriangleBuffer)
{
    for (unsigned textures : {0u, 1u, 3u}) {
        SCOPED_TRACE(textures);
        auto font = fontOf(textures);
        // Drops whatever was logged so far, so the next check sees only messages from the node's
        // constructor.
        log.clear();
        auto node = make(font.get());
        // The streamed front() is evaluated only when the check fails, that is, when the log has
        // an entry, so an empty log is no problem.
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
        // One reference is the test's own and the other is held by the node.
        EXPECT_EQ(font->getReferenceCount(), 2);
        ASSERT_NE(node->getMesh(), nullptr);
        ASSERT_EQ(node->getMaterialCount(), textures);
        const std::uint16_t type9 = renderers().getBuiltInRendererId(
            video::EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING);
        // A missing renderer would make the comparison below meaningless, so the test stops here.
        ASSERT_NE(type9, builtintest::NONE);
        for (unsigned i = 0; i < textures; ++i) {
            SCOPED_TRACE(i);
            const intrusive_ptr<video::CMaterial> material = node->getMaterial(i);
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->getMaterialRenderer(), renderers().getRenderer(type9));
            EXPECT_STREQ(material->getMaterialRenderer()->getName(),
                         "Unlit Textured Blend Texture Alpha No Culling");
            // Materials aren't shared between neighbouring textures; the first one has no
            // predecessor to compare with.
            if (i > 0) {
                EXPECT_NE(material, node->getMaterial(i - 1));
            }

            const intrusive_ptr<CMeshBuffer> buffer = node->getMesh()->getMeshBuffer(i);
            ASSERT_NE(buffer, nullptr);
            const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
            // Primitives are plain triangles without an index buffer, and both the index and the
            // vertex count start at zero because no text has been laid out.
            EXPECT_FALSE(primitives.isIndexed());
            EXPECT_EQ(primitives.IndexType, video::EIT_NONE);
            EXPECT_EQ(primitives.PrimitiveType, video::EPT_TRIANGLES);
            EXPECT_EQ(primitives.IndexCount, 0u);
            ASSERT_NE(buffer->getVertexStreams(), nullptr);
            EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 0u);
            // What the technique's shaders read, position always.
            const video::STechnique& technique =
                material->getMaterialRenderer()->getTechnique(material->getTechnique());
            // Starts from the position bit and adds what each pass reads. The comparison after the
            // loop is exact, so a stream that no pass needs fails as well as a missing one.
            unsigned wanted = 1u << video::EVA_POSITION;
            for (unsigned pass = 0; pass < technique.PassCount; ++pass)
                wanted |= technique.Passes[pass].Shader->getVertexAttributeMask();
            EXPECT_EQ(buffer->getVertexStreams()->getAttributeMask(), wanted);
        }
        // First index past the end; with no textures this is index 0. The next line tries the
        // largest unsigned value, which is what -1 turns into.
        EXPECT_EQ(node->getMaterial(textures), nullptr);
        EXPECT_EQ(node->getMaterial(0xFFFFFFFFu), nullptr);
    }
}

// A font whose type isn't the bitmap one leaves the node without mesh and materials, yet the node
// must stay usable: lookups give null or zero and rendering does nothing.
TEST_F(BillboardTextNode, AnotherFontTypeIsRefusedOnceAndLeavesNoMaterials)
{
    auto font = adopt(new CRecordingFont(static_cast<gui::EGUI_FONT_TYPE>(1)));
    font->textures.emplace_back(new testsupport::CTestTexture("glyphs"));
    log.clear();
    auto node = make(font.get());
    // Comparing the whole list checks the wording and also that the message came exactly once.
    EXPECT_EQ(log.texts(), std::vector<std::string>{kRefused});
    // Only the test's own reference is left, so the node didn't keep the refused font.
    EXPECT_EQ(font->getReferenceCount(), 1);
    EXPECT_EQ(node->getMesh(), nullptr);
    EXPECT_EQ(node->getMaterialCount(), 0u);
    EXPECT_EQ(node->getMaterial(0), nullptr);
    // Nothing to draw, nothing logged again.
    node->render(reinterpret_cast<void*>(std::uintptr_t(1)));
    // Still the single message from construction, so render added none.
    EXPECT_EQ(log.texts().size(), 1u);

    // A null font ends in the same state as a refused one but without a message.
    log.clear();
    auto fontless = make(nullptr);
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(fontless->getMaterialCount(), 0u);
}

// Calls each setter and then reads back: both setColor overloads and setText leave no trace, while
// setTextColor does take effect. The remaining checks cover the values given or defaulted at
// construction.
TEST_F(BillboardTextNode, KeepsItsConstructionColoursAndAnEmptyText)
{
    auto node = make(nullptr, Size(0, 0));
    node->setColor(video::SColor(1, 2, 3, 4));
    node->setColor(video::SColor(5, 6, 7, 8), video::SColor(9, 10, 11, 12));
    node->setText(u"replaced");
    node->setTextColor(video::SColor(20, 30, 40, 50));
    video::SColor top, bottom;
    node->getColor(top, bottom);
    EXPECT_EQ(top.color, kTop.color);
    EXPECT_EQ(bottom.color, kBottom.color);
    // Neither the constructor's text nor the one passed to setText is kept.
    EXPECT_TRUE(node->getText().empty());
    EXPECT_EQ(node->getTextColor().color, video::SColor(20, 30, 40, 50).color);
    EXPECT_EQ(node->getType(), ESNT_TEXT);
    EXPECT_EQ(node->getAutomaticCulling(), EAC_BOX);
    EXPECT_EQ(node->getID(), 3);
    EXPECT_EQ(node->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(node->getScale(), V3(1, 1, 1));

    const core::aabbox3d<float> box(-1, -1, -1, 1, 1, 1);
    // A zero side is replaced by 1, each axis on its own, so (0, 5) is stored as (1, 5). Negative
    // sides pass unchanged, as (-2, 7) shows.
    const struct {
        Size given;
        Size stored;
    } sizes[] = {{{0, 0}, {1, 1}}, {{0, 5}, {1, 5}}, {{3, 0}, {3, 1}}, {{-2, 7}, {-2, 7}}};
    for (const auto& row : sizes) {
        node->setSize(row.given);
        EXPECT_EQ(node->getSize(), row.stored);
        // The box stays the cube from -1 to 1 whatever size was set.
        EXPECT_EQ(node->getBoundingBox(), box);
    }
    // The constructor applies the same zero rule as setSize.
    EXPECT_EQ(make(nullptr, Size(0, 9))->getSize(), Size(1, 9));
}

// Draws a whole frame with a manager that records registrations. The node must be absent from the
// record while its child appears once, which shows that the traversal still passes through the
// node.
TEST_F(BillboardTextNode, NeverRegistersButItsChildrenDo)
{
    auto manager = adopt(new CRegistrationRecordingManager(&driver(), device.getFileSystem(),
                                                           nullptr, nullptr, nullptr));
    auto font = fontOf(2);
    // Has to be set before the node is created and the frame drawn, so the font works with the
    // recording manager from the start.
    font->manager = manager.get();
    manager->addSceneNode("camera");
    auto node = make(font.get());
    manager->getRootSceneNode()->addChild(node.get());
    ISceneNode* child = manager->addSceneNode("text", node.get());
    manager->update(0, false);
    manager->drawAll();
    int own = 0, children = 0;
    for (const auto& entry : manager->registrations) {
        // Each comparison adds 0 or 1, so the sums count the entries for the node and for its
        // child.
        own += entry.Node == node.get();
        children += entry.Node == child;
    }
    EXPECT_EQ(own, 0);
    EXPECT_EQ(children, 1);
    // Since the node isn't registered, the frame never asks the font to draw anything.
    EXPECT_TRUE(font->draws.empty());
    node->remove();
}

// The render data is a number carried in a pointer, not an address: 0 means nothing, and n stands
// for buffer n - 1.
TEST_F(BillboardTextNode, RenderDataNDrawsBufferNMinusOneWithTheIdentityWorld)
{
    auto manager =
        adopt(new CSceneManager(&driver(), device.getFileSystem(), nullptr, nullptr, nullptr));
    auto font = fontOf(3);
    auto node = make(font.get());
    manager->getRootSceneNode()->addChild(node.get());
    core::CMatrix4<float> moved;
    moved.setTranslation(V3(5, 6, 7));
    // With three buffers, 1 and 3 select the first and the last. 0 has no buffer, 4 would be index
    // 3, just past the end, and all bits set gives a huge index; these three must leave the driver
    // alone.
    const struct {
        std::uintptr_t data;
        // -1: nothing happens.
        int material;
    } rows[] = {{0, -1}, {1, 0}, {3, 2}, {4, -1}, {~std::uintptr_t(0), -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.data);
        // Puts the driver in a state that a draw must change, a moved world and no material.
        // Without this reset, the row with 4 would still see the material set by the row with 3.
        driver().setTransform(video::ETS_WORLD, moved);
        driver().setMaterial(nullptr, nullptr);
        node->render(reinterpret_cast<void*>(row.data));
        if (row.material < 0) {
            EXPECT_EQ(driver().getTransform(video::ETS_WORLD), moved);
            EXPECT_EQ(driver().getCurrentMaterial(), nullptr);
        } else {
            // The node's own position (1, 2, 3) must not reach the world transform: a draw
            // replaces the moved matrix with the identity.
            EXPECT_EQ(driver().getTransform(video::ETS_WORLD), core::IdentityMatrix);
            EXPECT_EQ(driver().getCurrentMaterial(), node->getMaterial(row.material).get());
        }
    }
    // Takes the node off the root while the manager, declared first and so destroyed last, still
    // exists.
    node->remove();
}

}  // namespace
