// Scenes with every animator as XML: saved as a file xmllint accepts, they load back with the
// same animators and attributes (textures found again by name); hostile animator attributes
// (NaN, infinities, zeros, 10,000 spline points, missing textures) load and animate without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../SceneXmlTestSupport.h"
#include "AnimatorTestSupport.h"
#include "talvek/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "talvek/scene/CSceneNodeAnimatorFlyCircle.h"
#include "talvek/scene/CSceneNodeAnimatorFollowSpline.h"
#include "talvek/scene/CSceneNodeAnimatorTexture.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/CTextureManager.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace animtest;
using TexturePtr = boost::intrusive_ptr<video::ITexture>;

// Builds scenes with animators, writes them as XML and compares what a second manager loads.
// Managers from makeManager share the fixture's driver and with it the texture manager, so a
// texture name in the file leads back to the same texture object. Comparison works on text:
// describeAnimators turns the animators of a named node into lines that can be compared between
// managers. The hostile tests skip saving a prepared scene and feed handwritten XML to the same
// loader.
class AnimatorSceneXml : public AnimatorTest {
protected:
    AnimatorSceneXml()
    {
        // The textures are registered by name because the XML stores names. The vector keeps
        // pointers to them for the comparison after loading.
        for (const char* name : {"frames/a.png", "frames/b.png"})
            frames.push_back(driver.getTextureManager()->addTexture(
                core::dimension2d<int>(4, 4), name, video::ECF_A8R8G8B8, false));
        // An EXPECT and not an ASSERT, because the fatal form returns from the function and gtest
        // does not allow that in a constructor.
        EXPECT_TRUE(frames[0] && frames[1]);
    }

    boost::intrusive_ptr<CSceneManager> makeManager()
    {
        return testsupport::adopt(
            new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
    }

    // A node with the seven motion, delete, texture and collision animators, each changed from
    // the factory's settings through its attributes; a camera with both camera animators.
    void buildScene(CSceneManager& target)
    {
        // The order of the rows below matters: a test later fetches the animators by position, the
        // spline at 2 and the texture animator at 4.
        ISceneNode* flyer = target.addSceneNode("empty");
        flyer->setName("flyer");
        const struct {
            const char* type;
            std::function<void(io::IAttributes&)> change;
        } animators[] = {
            {"flyCircle",
             [](io::IAttributes& a) {
                 a.setAttribute("Center", V3(1, 2, 3));
                 a.setAttribute("Radius", 7.5f);
                 a.setAttribute("Direction", V3(0, 0, 1));
             }},
            {"flyStraight",
             [](io::IAttributes& a) {
                 a.setAttribute("End", V3(-4, 5, 6));
                 a.setAttribute("TimeForWay", 2500);
                 a.setAttribute("Loop", false);
             }},
            {"followSpline",
             [](io::IAttributes& a) {
                 a.setAttribute("Speed", 0.75f);
                 // The factory already gives the spline two points, so the name Point3 appends a
                 // third instead of changing one. The loaded spline must have it as its last
                 // point.
                 a.addVector3d("Point3", V3(-1, -2, -3.25f));
             }},
            {"rotation",
             [](io::IAttributes& a) { a.setAttribute("Rotation", Quaternion(0, 0.6f, 0, 0.8f)); }},
            {"texture",
             [&](io::IAttributes& a) {
                 a.setAttribute("TimePerFrame", 40);
                 // The lambda captures by reference to reach the fixture's frames. It runs within
                 // this function, so the capture stays valid.
                 a.addTexture("Texture1", frames[0]);
                 a.addTexture("Texture2", frames[1]);
             }},
            {"deletion", [](io::IAttributes&) {}},
            {"collisionResponse",
             [](io::IAttributes& a) {
                 a.setAttribute("Radius", V3(5, 6, 7));
                 a.setAttribute("AnimateCameraTarget", false);
             }},
        };
        for (const auto& row : animators) {
            // Each animator is changed by way of its attributes: its full set is written out, a
            // few values are replaced and the set is read back. Values that a row does not mention
            // keep the factory's settings.
            ISceneNodeAnimator* animator = makeAnimator(target, row.type, flyer);
            ASSERT_NE(animator, nullptr) << row.type;
            const AttributesPtr attributes = attributesOf(*animator);
            row.change(*attributes);
            animator->deserializeAttributes(attributes.get(), nullptr);
        }
        // The camera animators get a camera node of their own, apart from the seven others. The
        // hostile test covers the case where they sit on an empty node.
        ISceneNode* eye = target.addSceneNode("camera");
        eye->setName("eye");
        ASSERT_NE(makeAnimator(target, "cameraFPS", eye), nullptr);
        ASSERT_NE(makeAnimator(target, "cameraMaya", eye), nullptr);
    }

    // Made by the manager's own factory for the node, which holds it.
    static ISceneNodeAnimator* makeAnimator(CSceneManager& target, const char* type,
                                            ISceneNode* node)
    {
        // The factory lives for this call alone, and the animators outlast it because the node
        // holds them. It has no cursor control, so camera animators must cope with a null one.
        CDefaultSceneNodeAnimatorFactory factory(&target, nullptr);
        ISceneNodeAnimator* animator = factory.createSceneNodeAnimator(type, node);
        // Releases the creation reference and leaves the node as owner. The returned pointer is
        // borrowed: it is valid while the node keeps the animator, so the node passed in must not
        // be null.
        if (animator)
            animator->drop();
        return animator;
    }

    // "<type>: <attributes>" of each of the node's animators.
    std::vector<std::string> describeAnimators(CSceneManager& from, const char* name)
    {
        std::vector<std::string> lines;
        // An unknown name gives an empty list. Two missing nodes would then compare equal, which
        // is why the caller also checks the number of lines.
        ISceneNode* node = from.getSceneNodeFromName(name);
        if (!node)
            return lines;
        for (ISceneNodeAnimator* animator : node->getAnimators()) {
            // A fresh set for each animator keeps equal attribute names, such as Speed or Radius,
            // from mixing between animators.
            const AttributesPtr attributes = testsupport::adopt(new io::CAttributes(&driver));
            animator->serializeAttributes(attributes.get(), nullptr);
            // The type name may be null, and building a std::string from a null pointer is
            // undefined, so a question mark stands in.
            const char* type = from.getAnimatorTypeName(animator->getType());
            lines.push_back(std::string(type ? type : "?") + ": " + describe(*attributes));
        }
        return lines;
    }

    testsupport::TempDir dir;
    // Holds a.png at 0 and b.png at 1, the same order in which the texture animator must list them
    // after loading.
    std::vector<TexturePtr> frames;
};

TEST_F(AnimatorSceneXml, SavedSceneWithEveryAnimatorLoadsBackEqual)
{
    buildScene(*manager);
    const std::string path = dir.file("animators.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);

    const auto loaded = makeManager();
    // Discards what building and saving logged, so that the load has to be silent by itself.
    log.clear();
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    for (const char* name : {"flyer", "eye"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> original = describeAnimators(*manager, name);
        // Seven rows in buildScene for the flyer and two camera animators for the eye. The count
        // makes sure the equality below does not compare two empty lists.
        EXPECT_EQ(original.size(), std::string(name) == "flyer" ? 7u : 2u);
        EXPECT_EQ(describeAnimators(*loaded, name), original);
    }
    ISceneNode* flyer = loaded->getSceneNodeFromName("flyer");
    ASSERT_NE(flyer, nullptr);
    // Position 4 is the texture row of buildScene, so this also relies on loading keeping the
    // animators in order. The cast itself is unchecked.
    const auto& texture = static_cast<const CSceneNodeAnimatorTexture&>(*flyer->getAnimators()[4]);
    ASSERT_EQ(texture.getTextures().size(), 2u);
    // Compares pointers: the name in the file has to find the registered texture, not create
    // another one of the same name.
    EXPECT_EQ(texture.getTextures()[0], frames[0]);
    EXPECT_EQ(texture.getTextures()[1], frames[1]);
    const auto& spline =
        static_cast<const CSceneNodeAnimatorFollowSpline&>(*flyer->getAnimators()[2]);
    EXPECT_EQ(spline.getPoints().back(), V3(-1, -2, -3.25f));
    // Saved again, the file is the same.
    const std::string again = dir.file("again.xml");
    // Comparing the two files as text also catches differences in order or number format, and
    // anything that the attribute comparison leaves out.
    ASSERT_TRUE(loaded->saveScene(again.c_str(), nullptr));
    EXPECT_EQ(testsupport::readFile(again), testsupport::readFile(path));
}

}  // namespace

namespace {

// A scene of one empty node "n" with the animators given as XML attribute blocks.
std::string sceneWith(const std::string& animators)
{
    // The text is inserted as it stands, so the argument must be complete attribute blocks. The
    // fixed name "n" lets the tests find the node after loading.
    return "<?xml version=\"1.0\"?><talvek_scene><node type=\"empty\"><attributes><string "
           "name=\"Name\" value=\"n\"/></attributes><animators>" +
           animators + "</animators></node></talvek_scene>";
}

// Builds the block for one animator, with its type ahead of the other attributes. Blocks can be
// joined with + to give a node several animators, in that order. Nothing is escaped here, so a
// value with special characters must come in already escaped, as the texture row with the null
// name does.
std::string animator(const std::string& type, const std::string& attributes)
{
    return "<attributes><string name=\"Type\" value=\"" + type + "\"/>" + attributes +
           "</attributes>";
}

// The value is passed as text, not as a vector, so that a row can write things like "nan, 0, 0"
// exactly as they would stand in a file.
std::string vector(const std::string& name, const std::string& value)
{
    return "<vector3d name=\"" + name + "\" value=\"" + value + "\"/>";
}

// The kind becomes the element name and is not matched against the value. With "int", "Time" and
// "nan" it gives an int element whose value is no integer, which is what the deletion row needs.
std::string number(const char* kind, const std::string& name, const std::string& value)
{
    return std::string("<") + kind + " name=\"" + name + "\" value=\"" + value + "\"/>";
}

bool isFinite(const V3& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Takes each row through load, animation and saving. Loading must succeed even when an animator is
// unknown or its values are unusable, the node must survive, and the result must still be
// well-formed XML.
TEST_F(AnimatorSceneXml, HostileAnimatorAttributesLoadAndAnimateWithoutHarm)
{
    // The label names the row in a failure message and also picks out the deletion row below, so
    // changing that label changes what is checked.
    const struct {
        const char* what;
        std::string animators;
    } rows[] = {
        {"fly circle NaN",
         animator("flyCircle", vector("Center", "nan, 0, 0") + number("float", "Radius", "nan") +
                                   number("float", "Speed", "inf") +
                                   vector("Direction", "nan, nan, nan"))},
        {"fly circle zero",
         animator("flyCircle", number("float", "Radius", "0") + number("float", "Speed", "0") +
                                   vector("Direction", "0, 0, 0"))},
        {"fly straight",
         animator("flyStraight", vector("Start", "inf, -inf, 0") + vector("End", "1e38, 0, 0") +
                                     number("int", "TimeForWay", "-1") +
                                     number("bool", "Loop", "true"))},
        {"fly straight no time", animator("flyStraight", number("int", "TimeForWay", "0"))},
        {"spline", animator("followSpline",
                            number("float", "Speed", "nan") + number("float", "Tightness", "inf") +
                                vector("Point1", "1, 2, 3") + vector("Point2", "nan, 0, 0"))},
        {"spline without points", animator("followSpline", number("float", "Speed", "1e30"))},
        {"rotation",
         animator("rotation", "<quaternion name=\"Rotation\" value=\"nan, inf, 0, 0\"/>")},
        {"rotation zero",
         animator("rotation", "<quaternion name=\"Rotation\" value=\"0, 0, 0, 0\"/>")},
        {"texture missing",
         animator("texture", number("int", "TimePerFrame", "0") +
                                 "<texture name=\"Texture1\" value=\"missing.png\"/>"
                                 "<texture name=\"Texture2\" value=\"&lt;null&gt;;nowhere\"/>"
                                 "<texture name=\"Texture3\" value=\"\"/>")},
        {"texture negative", animator("texture", number("int", "TimePerFrame", "-2147483648"))},
        {"deletion", animator("deletion", number("int", "Time", "nan"))},
        {"collision", animator("collisionResponse", vector("Radius", "0, nan, inf") +
                                                        vector("Gravity", "inf, -inf, nan") +
                                                        vector("Translation", "1e38, 1e38, 1e38"))},
        {"unknown", animator("wobble", "") + animator("", "")},
        {"camera animators on an empty node",
         animator("cameraFPS", "") + animator("cameraMaya", "")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto loaded = makeManager();
        // A fatal check, as the rest of the pass needs the loaded node.
        ASSERT_TRUE(scenexml::load(*loaded, scenexml::wide(sceneWith(row.animators))));
        ISceneNode* node = loaded->getSceneNodeFromName("n");
        ASSERT_NE(node, nullptr);
        // The steps add up, so the scene sees no time passing, a normal frame, a long frame and a
        // jump of about 49 days. As a float the last value rounds to 4294967296, one more than a
        // 32-bit unsigned number can hold, which tests the conversion of large times.
        for (float step : {0.0f, 16.0f, 1000.0f, 4294967295.0f}) {
            loaded->update(step, false);
            loaded->drawAll();
        }
        // The deletion animator may rightly have removed the node. The old pointer could then be
        // dangling, so that row neither looks it up nor compares it.
        if (std::string(row.what) != "deletion") {
            EXPECT_EQ(loaded->getSceneNodeFromName("n"), node);
        }
        // The same file is overwritten in each pass, so it has to be checked before the next row
        // starts.
        const std::string path = dir.file("hostile.xml");
        // Saving comes after the animation, so positions and settings that the hostile values have
        // affected must be writable too.
        EXPECT_TRUE(loaded->saveScene(path.c_str(), nullptr));
        scenexml::expectXmllintAccepts(path);
    }
}

// Where the test above asks for survival, this one pins down the values that replace bad input.
// All three animators sit on one node, in the order in which the checks fetch them.
TEST_F(AnimatorSceneXml, HostileValuesGiveTheSoundSettings)
{
    const auto loaded = makeManager();
    std::string points;
    // Point names count from 1 and the X value repeats the number, so Point10000 must end up at
    // index 9999 with X = 10000. That shows that no point was lost and that they stayed in numeric
    // order.
    for (int i = 1; i <= 10000; ++i)
        points += vector("Point" + std::to_string(i), std::to_string(i) + ", 0, 0");
    ASSERT_TRUE(scenexml::load(
        *loaded, scenexml::wide(sceneWith(
                     animator("flyCircle", vector("Direction", "0, 0, 0")) +
                     animator("followSpline", number("float", "Speed", "nan") + points) +
                     animator("texture", "<texture name=\"Texture1\" value=\"missing.png\"/>")))));
    ISceneNode* node = loaded->getSceneNodeFromName("n");
    ASSERT_NE(node, nullptr);
    // Fatal, because the positions 0 to 2 are read below without further checks.
    ASSERT_EQ(node->getAnimators().size(), 3u);
    const auto& circle = static_cast<const CSceneNodeAnimatorFlyCircle&>(*node->getAnimators()[0]);
    // A zero vector gives no axis to circle around, so the animator ends up with the same
    // direction the factory uses.
    EXPECT_EQ(circle.getDirection(), V3(0, 1, 0));
    const auto& spline =
        static_cast<const CSceneNodeAnimatorFollowSpline&>(*node->getAnimators()[1]);
    ASSERT_EQ(spline.getPoints().size(), 10000u);
    EXPECT_EQ(spline.getPoints()[9999], V3(10000, 0, 0));
    const auto& texture = static_cast<const CSceneNodeAnimatorTexture&>(*node->getAnimators()[2]);
    // A texture that cannot be found leaves no entry at all, not even a null one.
    EXPECT_TRUE(texture.getTextures().empty());
    // The spline without a segment number stands at its first point, which the circle's
    // position before it does not change.
    loaded->update(500, false);
    // The spline comes after the circle and so has the last word on the position. The value (1, 0,
    // 0) is Point1 from the XML. Had the factory's own points remained, the node would stand at
    // (0, 0, 0).
    EXPECT_EQ(node->getPosition(), V3(1, 0, 0));
    EXPECT_TRUE(isFinite(node->getPosition()));
}

}  // namespace
