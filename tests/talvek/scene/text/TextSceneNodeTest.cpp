// The text node: the recording font draws the text centred on the screen point that the numpy
// model in text_model.py predicts for the node's absolute position, in the node's colour, in the
// transparent pass; the node registers in that pass without a font or collision manager but
// then draws nothing; the factory's node; texts of any length; the font's reference.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "talvek/scene/BuiltInNodeTestSupport.h"
#include "talvek/scene/CTextSceneNode.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/TextDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using testsupport::adopt;
using testsupport::scene::CProjectingCollisionManager;
using testsupport::scene::CRecordingFont;
using testsupport::scene::CRegistrationRecordingManager;
using V3 = core::vector3d<float>;

// Drives text nodes through whole frames and checks what reaches the doubles around them. The
// manager records registrations, the collision manager turns a world position into a screen point,
// and the font records each draw along with the pass it happened in. A frame is an update followed
// by a draw, so that absolute positions are ready when the node asks for its screen point. The
// model test builds a separate engine for each case, while the other tests share the fixture's
// objects.
class TextNode : public streamtest::EngineTest {
protected:
    TextNode()
    {
        // The manager needs the driver's address when it is built, so the link back can only be
        // made once both exist. The driver and the font need it before the first frame to tell
        // which pass is running.
        driver.manager = manager.get();
        font->manager = manager.get();
    }

    ICameraSceneNode* addCamera(const V3& position, const V3& target)
    {
        auto* camera = static_cast<ICameraSceneNode*>(manager->addSceneNode("camera"));
        camera->setPosition(position);
        camera->setTarget(target);
        return camera;
    }

    // A text node under the root, held by it.
    CTextSceneNode* addText(gui::IGUIFont* withFont, ISceneCollisionManager* withCollision,
                            const V3& position, const char16_t* text, video::SColor color,
                            ISceneNode* parent = nullptr)
    {
        auto* node = new CTextSceneNode(7, withFont, withCollision, position, text, color);
        (parent ? parent : manager->getRootSceneNode())->addChild(node);
        // The parent has taken its own reference by now, so this gives up only the one from new.
        // Dropping before addChild would destroy the node. The returned plain pointer is good only
        // while the parent holds the node.
        node->drop();
        return node;
    }

    // Positions follow their parents, then the frame is drawn.
    void frame()
    {
        manager->update(0, false);
        manager->drawAll();
    }

    // Counts over all frames since the list was last cleared, so three frames give 3. Each
    // matching entry is also checked on the way, with EXPECT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    int registrationsOf(const ISceneNode* node) const
    {
        int count = 0;
        for (const auto& entry : manager->registrations) {
            if (entry.Node == node) {
                EXPECT_EQ(entry.Pass, ESNRP_TRANSPARENT);
                EXPECT_FALSE(entry.HasMaterial);
                EXPECT_EQ(entry.RenderData, nullptr);
                EXPECT_FALSE(entry.HasPosition);
                EXPECT_EQ(entry.Layer, CSceneManager::NODE_LAYER);
                ++count;
            }
        }
        return count;
    }

    // Declaration order matters from here on: the manager is built from the driver and the
    // device's file system, so both come first and are destroyed after it.
    nodetest::CPassDriver driver;
    testsupport::CQuietNullDevice device{log};
    boost::intrusive_ptr<CRegistrationRecordingManager> manager =
        adopt(new CRegistrationRecordingManager(&driver, device.getFileSystem(), nullptr, nullptr,
                                                nullptr));
    boost::intrusive_ptr<CRecordingFont> font = adopt(new CRecordingFont());
    CProjectingCollisionManager collision{800, 480};
};

class TextModel : public videotest::ReferenceModelTest<TextModel> {
public:
    static constexpr const char* kScript = "talvek/scene/text/text_model.py";
};

// The model's engine runs inside each case: the suite fixture only runs the script.
TEST_F(TextModel, TextIsCentredOnTheProjectedAbsolutePosition)
{
    const auto cases = TextModel::cases("point");
    // Without a fixed count, a script that printed no cases would let the loop run zero times and
    // the test pass.
    ASSERT_EQ(cases.size(), 5u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        std::string id;
        float width, height, fovy, aspect, zNear, zFar;
        V3 camera, target, parent, position;
        int x, y;
        in >> id >> width >> height >> fovy >> aspect >> zNear >> zFar >> camera.X >> camera.Y >>
            camera.Z >> target.X >> target.Y >> target.Z >> parent.X >> parent.Y >> parent.Z >>
            position.X >> position.Y >> position.Z >> x >> y;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(id);

        // Declared first in the case so that it outlives the driver, the device that logs to it
        // and the manager.
        streamtest::SRunningEngine engine;
        nodetest::CPassDriver driver;
        testsupport::CQuietNullDevice device{engine.log};
        auto manager =
            adopt(new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
        driver.manager = manager.get();
        auto font = adopt(new CRecordingFont());
        font->manager = manager.get();
        CProjectingCollisionManager collision{int(width), int(height)};
        auto* eye = static_cast<ICameraSceneNode*>(manager->addSceneNode("camera"));
        eye->setPosition(camera);
        eye->setTarget(target);
        eye->setFOV(fovy);
        eye->setAspectRatio(aspect);
        eye->setNearValue(zNear);
        eye->setFarValue(zFar);
        ISceneNode* pivot = manager->addSceneNode("empty");
        pivot->setPosition(parent);
        // The position is relative to the pivot, so the expected point is reached only if the
        // parent's position is added. The four colour components all differ, so swapped channels
        // would show.
        auto* node = new CTextSceneNode(1, font.get(), &collision, position, u"label",
                                        video::SColor(10, 20, 30, 40));
        pivot->addChild(node);
        node->drop();

        manager->update(0, false);
        manager->drawAll();
        ASSERT_EQ(font->draws.size(), 1u);
        const CRecordingFont::SDraw& draw = font->draws[0];
        EXPECT_EQ(draw.Text, u"label");
        // One pixel of slack allows for the model and the engine rounding the projected point
        // differently.
        EXPECT_NEAR(draw.Position.UpperLeftCorner.X, x, 1);
        EXPECT_NEAR(draw.Position.UpperLeftCorner.Y, y, 1);
        // The rectangle is a single pixel that marks a point. With both centre flags set, the text
        // spreads evenly around it instead of starting there.
        EXPECT_EQ(draw.Position.getWidth(), 1);
        EXPECT_EQ(draw.Position.getHeight(), 1);
        EXPECT_EQ(draw.Color.color, video::SColor(10, 20, 30, 40).color);
        EXPECT_TRUE(draw.HCenter);
        EXPECT_TRUE(draw.VCenter);
        EXPECT_FALSE(draw.Clipped);
        EXPECT_EQ(draw.Pass, ESNRP_TRANSPARENT);
        // One draw makes one projection request, and it must name the scene's camera.
        ASSERT_EQ(collision.cameras.size(), 1u);
        EXPECT_EQ(collision.cameras[0], eye);
    }
}

TEST_F(TextNode, DrawsEachFrameTheCurrentTextAndColourInTheSamePlace)
{
    addCamera(V3(0, 0, -10), V3(0, 0, 0));
    CTextSceneNode* node =
        addText(font.get(), &collision, V3(1, 1, 0), u"first", video::SColor(255, 0, 0, 255));
    frame();
    node->setText(u"second");
    node->setTextColor(video::SColor(0, 255, 0, 128));
    frame();
    // A null text is stored as an empty one, and the font is still called with it, which is why
    // three draws are expected.
    node->setText(nullptr);
    frame();
    ASSERT_EQ(font->draws.size(), 3u);
    EXPECT_EQ(font->draws[0].Text, u"first");
    EXPECT_EQ(font->draws[0].Color.color, video::SColor(255, 0, 0, 255).color);
    EXPECT_EQ(font->draws[1].Text, u"second");
    EXPECT_EQ(font->draws[1].Color.color, video::SColor(0, 255, 0, 128).color);
    EXPECT_EQ(font->draws[2].Text, u"");
    // The first colour has alpha 255 and the second 128, yet both are drawn in the transparent
    // pass: the pass does not depend on the colour.
    for (const auto& draw : font->draws) {
        EXPECT_EQ(draw.Position.UpperLeftCorner, font->draws[0].Position.UpperLeftCorner);
        EXPECT_EQ(draw.Pass, ESNRP_TRANSPARENT);
    }
    EXPECT_EQ(registrationsOf(node), 3);
}

TEST_F(TextNode, WithoutFontOrCollisionManagerItRegistersButDrawsNothing)
{
    addCamera(V3(0, 0, -10), V3(0, 0, 0));
    const struct {
        const char* name;
        bool withFont;
        bool withCollision;
    } rows[] = {
        {"no font", false, true}, {"no collision manager", true, false}, {"none", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row removes its node, and a later one may be allocated at the same address. Entries
        // left from an earlier row would then be counted for the new node.
        manager->registrations.clear();
        CTextSceneNode* node =
            addText(row.withFont ? font.get() : nullptr, row.withCollision ? &collision : nullptr,
                    V3(0, 0, 0), u"hidden", video::SColor(255, 255, 255, 255));
        frame();
        frame();
        EXPECT_TRUE(font->draws.empty());
        // In the row without a font a collision manager is present, so this also shows that the
        // node does not ask for a screen point it could not use.
        EXPECT_TRUE(collision.positions.empty());
        EXPECT_EQ(registrationsOf(node), 2);
        node->remove();
    }
}

TEST_F(TextNode, FactoryNodeHasNoFontAndTheExampleTextInTranslucentWhite)
{
    addCamera(V3(0, 0, -10), V3(0, 0, 0));
    ISceneNode* made = manager->addSceneNode("text");
    ASSERT_NE(made, nullptr);
    // Checked before the cast below, which is valid only for a text node.
    ASSERT_EQ(made->getType(), ESNT_TEXT);
    auto* node = static_cast<CTextSceneNode*>(made);
    EXPECT_EQ(node->getText(), u"example");
    EXPECT_EQ(node->getTextColor().color, video::SColor(255, 255, 255, 100).color);
    EXPECT_EQ(node->getID(), -1);
    EXPECT_EQ(node->getPosition(), V3(0, 0, 0));
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(node->getScale(), V3(1, 1, 1));
    EXPECT_EQ(node->getAutomaticCulling(), EAC_OFF);
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(node->getMaterialCount(), 0u);
    // The factory's node has no font, yet it still registers once in the frame.
    frame();
    EXPECT_EQ(registrationsOf(node), 1);
    EXPECT_EQ(manager->getSceneNodeTypeName(ESNT_TEXT), std::string("text"));
}

TEST_F(TextNode, BoxStaysFixedAndCullingOffWhateverTheText)
{
    addCamera(V3(0, 0, -10), V3(0, 0, 0));
    // Far behind the camera: an unculled node still registers and asks for its screen point.
    CTextSceneNode* node = addText(font.get(), &collision, V3(0, 0, -1000), u"behind",
                                   video::SColor(255, 255, 255, 255));
    // A longer text set after creation must not change the box, which is a fixed cube from -1 to 1
    // and not a measure of the text.
    node->setText(u"a much longer text than before");
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(node->getAutomaticCulling(), EAC_OFF);
    frame();
    ASSERT_EQ(font->draws.size(), 1u);
    // The camera at z = -10 looks towards the origin, so the node at z = -1000 lies 990 units
    // behind it. The collision double answers with its off-screen value, and the node passes that
    // on to the font instead of skipping the draw.
    EXPECT_EQ(font->draws[0].Position.UpperLeftCorner.X, CProjectingCollisionManager::OFF_SCREEN);
}

TEST_F(TextNode, HundredThousandCharacterTextIsDrawnWhole)
{
    addCamera(V3(0, 0, -10), V3(0, 0, 0));
    // The length exceeds what 16 bits can hold: a count cut to 16 bits would leave 100000 - 65536
    // = 34464 characters. The non-ASCII letter would show a narrowing to 7 bits, and the different
    // last character a lost end.
    std::u16string text(100000, u'\u00e9');
    text[99999] = u'!';
    addText(font.get(), &collision, V3(0, 0, 0), text.c_str(), video::SColor(255, 255, 255, 255));
    frame();
    ASSERT_EQ(font->draws.size(), 1u);
    EXPECT_EQ(font->draws[0].Text, text);
}

TEST_F(TextNode, HoldsOneReferenceOnItsFontWhileItLives)
{
    EXPECT_EQ(font->getReferenceCount(), 1);
    CTextSceneNode* node =
        addText(font.get(), &collision, V3(0, 0, 0), u"x", video::SColor(255, 255, 255, 255));
    EXPECT_EQ(font->getReferenceCount(), 2);
    // The root held the last reference to the node, so removing it destroys the node, which
    // releases its font: the count goes 1, 2, 1.
    node->remove();
    EXPECT_EQ(font->getReferenceCount(), 1);
}

}  // namespace
