// The attribute set: defaults of every family, adding and setting by name and index, removal,
// groups, enum lookups and the ownership of what the set holds.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "AttributeTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace talvek;
using namespace talvek::io;

namespace {

// gtest builds a new fixture object for each test, so a test starts with an empty set at the root
// group, and its counts and indices can be worked out from its own adds alone.
class Attributes : public attrtest::EnvironmentLocale {
protected:
    // The pointer is const but the set behind it is not: tests may fill, clear and regroup the
    // set, but cannot swap it for another one halfway.
    const boost::intrusive_ptr<CAttributes> set = testsupport::adopt(new CAttributes);
};

// Writes the normal and D straight into the fields, so D is the very number given and not one
// worked out from a point on the plane.
core::plane3d<float> plane(float nx, float ny, float nz, float d)
{
    core::plane3d<float> result;
    result.Normal.set(nx, ny, nz);
    result.D = d;
    return result;
}

using testsupport::CTestTexture;

}  // namespace

TEST_F(Attributes, MissingNamesAndIndicesGiveTheFamilyDefaults)
{
    // One attribute is needed to make the indices tell: index 0 is then valid, 1 is the first past
    // the end, -1 lies below the range and 1000 far above it.
    set->addInt("present", 1);
    for (int index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(set->getAttributeName(index), nullptr);
        EXPECT_EQ(set->getAttributeType(index), EAK_UNKNOWN);
        EXPECT_EQ(attrtest::narrow(set->getAttributeTypeString(index)), "unknown");
        EXPECT_EQ(set->getInt(index), 0);
        EXPECT_EQ(set->getColor(index), video::SColor(0u));
        // The default quaternion is 0, 1, 0, 0 and not four zeros. Null text parsed into a
        // quaternion does give four zeros, so the two cases can be told apart.
        EXPECT_EQ(set->getQuaternion(index), core::quaternion(0, 1, 0, 0));
        EXPECT_EQ(set->getString(index), "");
        // A failed enum lookup without a literal list gives a null pointer, not empty text, so
        // callers have to check it before they use it as a string.
        EXPECT_EQ(set->getEnum(index), nullptr);
    }
    const char* missing = "missing";
    EXPECT_EQ(set->getAttributeType(missing), EAK_UNKNOWN);
    EXPECT_EQ(attrtest::narrow(set->getAttributeTypeString(missing)), "unknown");
    EXPECT_FALSE(set->existsAttribute(missing));
    // The result for "not found" is -1 because 0 is a valid index.
    EXPECT_EQ(set->findAttribute(missing), -1);
    EXPECT_EQ(set->getInt(missing), 0);
    EXPECT_EQ(set->getFloat(missing), 0.0f);
    EXPECT_FALSE(set->getBool(missing));
    EXPECT_EQ(set->getColor(missing), video::SColor(0u));
    // The two colour families differ in their default: the packed colour is 0 with its alpha also
    // 0, while the float colour is black with an alpha of 1.
    const video::SColorf colorf = set->getColorf(missing);
    EXPECT_EQ(attrtest::list({colorf.r, colorf.g, colorf.b, colorf.a}), "0,0,0,1");
    EXPECT_EQ(set->getVector2di(missing), core::vector2d<int>());
    EXPECT_EQ(set->getVector3di(missing), core::vector3d<int>());
    EXPECT_EQ(set->getVector4di(missing), core::vector4d<int>());
    EXPECT_EQ(set->getVector2d(missing), core::vector2d<float>());
    EXPECT_EQ(set->getVector3d(missing), core::vector3d<float>());
    EXPECT_EQ(set->getVector4d(missing), core::vector4d<float>());
    EXPECT_EQ(set->getPosition2d(missing), core::position2d<int>());
    EXPECT_EQ(set->getRect(missing), core::rect<int>());
    EXPECT_EQ(attrtest::matrixText(set->getMatrix(missing)), "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 I");
    EXPECT_EQ(set->getQuaternion(missing), core::quaternion(0, 1, 0, 0));
    EXPECT_EQ(set->getBox3d(missing), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    const core::plane3d<float> p = set->getPlane3d(missing);
    // D is negative zero. The numbers are compared as text because == treats 0 and -0 as equal and
    // would let a changed sign pass.
    EXPECT_EQ(attrtest::list({p.Normal.X, p.Normal.Y, p.Normal.Z, p.D}), "0,1,0,-0");
    EXPECT_EQ(set->getTriangle3d(missing), core::triangle3d<float>());
    EXPECT_EQ(set->getLine2d(missing), core::line2d<float>());
    EXPECT_EQ(set->getLine3d(missing), core::line3d<float>());
    EXPECT_EQ(set->getTexture(missing), nullptr);
    EXPECT_EQ(set->getLight(missing), nullptr);
    EXPECT_EQ(set->getUserPointer(missing), nullptr);
    EXPECT_EQ(set->getString(missing), "");
    EXPECT_EQ(set->getStringW(missing), u"");
    EXPECT_TRUE(set->getArray(missing).empty());
    EXPECT_EQ(set->getEnum(missing), nullptr);
    // A null pointer ends a literal list, since no length is passed along with it. The lookup
    // answers with a position in the list, so failure has to be -1.
    const char* const literals[] = {"a", nullptr};
    EXPECT_EQ(set->getEnum(missing, literals), -1);

    // The bytes start as 7 to show that a missing name leaves the caller's buffer as it was. A
    // caller must therefore fill the buffer itself if it needs a known fallback.
    unsigned char bytes[2] = {7, 7};
    set->getBinaryData(missing, bytes, 2);
    EXPECT_EQ(bytes[0], 7);
    // Copied text behaves differently from copied bytes: for a missing name the buffer is
    // overwritten with an empty string, so "abc" must not survive.
    char text[4] = "abc";
    set->getString(missing, text, sizeof text);
    EXPECT_STREQ(text, "");

    // Setting by an index out of range does nothing.
    set->setAttribute(5, 3);
    set->setAttribute(-1, "x");
    // The count is still that of the single add at the top, so neither the lookups nor the two
    // sets by a bad index created an attribute.
    EXPECT_EQ(set->getAttributeCount(), 1);
}

TEST_F(Attributes, EachFamilyAddsItsKindAndReadsItsValueBack)
{
    // The order of these adds matters: it fixes the indices that the table of kinds and the reads
    // by index at the end rely on. A new family goes at the end, or the numbers below have to move
    // with it.
    set->addInt("int", -4);
    set->addFloat("float", 0.5f);
    set->addString("text", "narrow");
    set->addString("wide", u"wide");
    const unsigned char bytes[] = {0xDE, 0xAD};
    set->addBinary("binary", bytes, 2);
    set->addArray("array", StringWArray{u"a", u"b"});
    set->addBool("bool", true);
    const char* const literals[] = {"Point", "Spot", nullptr};
    set->addEnum("enum", 1, literals);
    set->addColor("color", video::SColor(255, 0, 0, 255));
    set->addColorf("colorf", video::SColorf(0.25f, 0.5f, 0.75f, 1));
    set->addVector2di("v2i", core::vector2d<int>(1, 2));
    set->addVector3di("v3i", core::vector3d<int>(1, 2, 3));
    set->addVector4di("v4i", core::vector4d<int>(1, 2, 3, 4));
    set->addVector2d("v2", core::vector2d<float>(0.5f, 1.5f));
    set->addVector3d("v3", core::vector3d<float>(1, 2, 3));
    set->addVector4d("v4", core::vector4d<float>(1, 2, 3, 4));
    set->addPosition2d("position", core::position2d<int>(-5, 6));
    set->addRect("rect", core::rect<int>(1, 2, 3, 4));
    core::CMatrix4<float> matrix;
    matrix.setTranslation(core::vector3d<float>(1, 2, 3));
    set->addMatrix("matrix", matrix);
    set->addQuaternion("quaternion", core::quaternion(0, 0, 0.6f, 0.8f));
    set->addBox3d("box", core::aabbox3d<float>(-1, -2, -3, 1, 2, 3));
    set->addPlane3d("plane", plane(0, 1, 0, -4));
    const core::triangle3d<float> triangle(core::vector3d<float>(1, 2, 3),
                                           core::vector3d<float>(4, 5, 6),
                                           core::vector3d<float>(7, 8, 9));
    set->addTriangle3d("triangle", triangle);
    const core::line2d<float> line2(core::vector2d<float>(1, 2), core::vector2d<float>(3, 4));
    set->addLine2d("line2", line2);
    const core::line3d<float> line3(core::vector3d<float>(1, 2, 3), core::vector3d<float>(4, 5, 6));
    set->addLine3d("line3", line3);
    // The test keeps its own pointers to the texture, the light and the target, so the reads can
    // be compared by identity and not just against null.
    boost::intrusive_ptr<video::ITexture> texture(new CTestTexture);
    set->addTexture("texture", texture);
    boost::intrusive_ptr<video::CLight> light(new video::CLight);
    set->addLight("light", light);
    int target = 0;
    set->addUserPointer("pointer", &target, true);

    // One entry per add, in the same order. Narrow and wide text share EAK_STRING, so the width
    // used for adding cannot be read from the kind.
    const E_ATTRIBUTE_KIND kinds[] = {
        EAK_INT,          EAK_FLOAT,     EAK_STRING,     EAK_STRING,   EAK_BINARY,
        EAK_STRINGWARRAY, EAK_BOOL,      EAK_ENUM,       EAK_COLOR,    EAK_COLORF,
        EAK_VECTOR2DI,    EAK_VECTOR3DI, EAK_VECTOR4DI,  EAK_VECTOR2D, EAK_VECTOR3D,
        EAK_VECTOR4D,     EAK_POSITION,  EAK_RECT,       EAK_MATRIX,   EAK_QUATERNION,
        EAK_BOX3D,        EAK_PLANE,     EAK_TRIANGLE,   EAK_LINE2D,   EAK_LINE3D,
        EAK_TEXTURE,      EAK_LIGHT,     EAK_USERPOINTER};
    // This has to stop the test on a mismatch: with more attributes than table entries, the loop
    // below would read past the end of kinds.
    ASSERT_EQ(set->getAttributeCount(), static_cast<int>(sizeof kinds / sizeof kinds[0]));
    for (int i = 0; i < set->getAttributeCount(); ++i) {
        EXPECT_EQ(set->getAttributeType(i), kinds[i]) << set->getAttributeName(i);
        // Holds because every name above is different; with a repeated name the search would give
        // the index of the first one.
        EXPECT_EQ(set->findAttribute(set->getAttributeName(i)), i);
    }

    EXPECT_EQ(set->getInt("int"), -4);
    EXPECT_EQ(set->getFloat("float"), 0.5f);
    EXPECT_EQ(set->getString("text"), "narrow");
    EXPECT_EQ(set->getStringW("wide"), u"wide");
    // The buffer is one byte longer than the data and starts as ones. The spare byte must come
    // back as 0, so the rest of the buffer is cleared and not left alone.
    unsigned char out[3] = {1, 1, 1};
    set->getBinaryData("binary", out, 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>({0xDE, 0xAD, 0}));
    EXPECT_EQ(set->getArray("array"), StringWArray({u"a", u"b"}));
    EXPECT_TRUE(set->getBool("bool"));
    EXPECT_STREQ(set->getEnum("enum"), "Spot");
    EXPECT_EQ(set->getColor("color"), video::SColor(255, 0, 0, 255));
    // One colour has two texts. The narrow one lists the components as fractions with alpha last,
    // so 255 becomes 1; the wide one is packed hex with alpha first, so 255, 0, 0 with alpha 255
    // becomes ffff0000.
    EXPECT_EQ(set->getString("color"), "1, 0, 0, 1");
    EXPECT_EQ(set->getStringW("color"), u"ffff0000");
    EXPECT_EQ(set->getColorf("colorf").g, 0.5f);
    EXPECT_EQ(set->getVector2di("v2i"), core::vector2d<int>(1, 2));
    EXPECT_EQ(set->getVector3di("v3i"), core::vector3d<int>(1, 2, 3));
    EXPECT_EQ(set->getVector4di("v4i"), core::vector4d<int>(1, 2, 3, 4));
    EXPECT_EQ(set->getVector2d("v2"), core::vector2d<float>(0.5f, 1.5f));
    EXPECT_EQ(set->getVector3d("v3"), core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(set->getVector4d("v4"), core::vector4d<float>(1, 2, 3, 4));
    EXPECT_EQ(set->getPosition2d("position"), core::position2d<int>(-5, 6));
    EXPECT_EQ(set->getRect("rect"), core::rect<int>(1, 2, 3, 4));
    EXPECT_EQ(set->getMatrix("matrix"), matrix);
    EXPECT_EQ(set->getQuaternion("quaternion"), core::quaternion(0, 0, 0.6f, 0.8f));
    EXPECT_EQ(set->getBox3d("box"), core::aabbox3d<float>(-1, -2, -3, 1, 2, 3));
    EXPECT_EQ(set->getPlane3d("plane"), plane(0, 1, 0, -4));
    EXPECT_EQ(set->getTriangle3d("triangle"), triangle);
    EXPECT_EQ(set->getLine2d("line2"), line2);
    EXPECT_EQ(set->getLine3d("line3"), line3);
    EXPECT_EQ(set->getTexture("texture"), texture);
    EXPECT_EQ(set->getLight("light"), light);
    EXPECT_EQ(set->getUserPointer("pointer"), &target);

    // By index the same.
    EXPECT_EQ(set->getInt(0), -4);
    EXPECT_EQ(set->getStringW(3), u"wide");
    EXPECT_EQ(set->getArray(5).size(), 2u);
    // The std::string on the right makes this compare characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(set->getEnum(7), std::string("Spot"));
    EXPECT_EQ(set->getEnum(7, literals), 1);
    EXPECT_EQ(set->getLine3d(24), line3);
    EXPECT_EQ(set->getUserPointer(27), &target);
}

TEST_F(Attributes, SettingConvertsThroughTheExistingAttributesKind)
{
    // The kind is fixed when the attribute is added. Later reads and sets convert to and from it,
    // so "12" can be read as a number and the int 7 ends up stored as text.
    set->addString("text", "12");
    EXPECT_EQ(set->getInt("text"), 12);
    EXPECT_EQ(set->getFloat("text"), 12.0f);
    set->setAttribute("text", 7);
    EXPECT_EQ(set->getAttributeType("text"), EAK_STRING);
    EXPECT_EQ(set->getString("text"), "7");

    set->addVector3d("v", core::vector3d<float>(1, 2, 3));
    // A single number is spread over all components, so 4 becomes 4, 4, 4.
    set->setAttribute("v", 4);
    EXPECT_EQ(set->getVector3d("v"), core::vector3d<float>(4, 4, 4));
    set->setAttribute("v", core::vector3d<int>(7, 8, 9));
    EXPECT_EQ(set->getVector3di("v"), core::vector3d<int>(7, 8, 9));
    // Of a line, the vector keeps the start point: 1, 1, 1 and not the end 2, 2, 2.
    set->setAttribute(
        "v", core::line3d<float>(core::vector3d<float>(1, 1, 1), core::vector3d<float>(2, 2, 2)));
    EXPECT_EQ(set->getString("v"), "1, 1, 1");
    // A colour fills the vector with its first three components as fractions, so 255, 0, 0 becomes
    // 1, 0, 0 and the alpha is dropped.
    set->setAttribute("v", video::SColor(255, 0, 0, 255));
    EXPECT_EQ(set->getString("v"), "1, 0, 0");

    set->addBox3d("box", core::aabbox3d<float>());
    set->setAttribute("box", core::aabbox3d<float>(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(set->getBox3d("box"), core::aabbox3d<float>(1, 2, 3, 4, 5, 6));
    // The box still holds 1 to 6 from the step before, so a set that was ignored would show. The
    // result has to equal a default-built box.
    set->setAttribute("box", core::triangle3d<float>());
    EXPECT_EQ(set->getBox3d("box"), core::aabbox3d<float>());

    // A kind without that setter ignores the value.
    set->addInt("int", 3);
    set->setAttribute("int", core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(set->getInt("int"), 3);

    // A missing name gets a new attribute of the family's kind, flag clear.
    set->setAttribute("fresh", video::SColor(0, 255, 0, 255));
    EXPECT_EQ(set->getAttributeType("fresh"), EAK_COLOR);
    EXPECT_EQ(set->getStringW("fresh"), u"ff00ff00");
    // The pointer passed in is a temporary that is gone after this statement, so the read two
    // lines down works only if the set took a reference of its own.
    set->setAttribute("fresh texture", boost::intrusive_ptr<video::ITexture>(new CTestTexture));
    EXPECT_EQ(set->getAttributeType("fresh texture"), EAK_TEXTURE);
    EXPECT_NE(set->getTexture("fresh texture"), nullptr);
    // After a null pointer is set, the lookup gives null again, the same answer as for a missing
    // name.
    set->setAttribute("fresh texture", boost::intrusive_ptr<video::ITexture>());
    EXPECT_EQ(set->getTexture("fresh texture"), nullptr);

    // Index 0 is "text", the first attribute added. Wide text is accepted for it and can be read
    // back as a number.
    set->setAttribute(0, u"3.5");
    EXPECT_EQ(set->getFloat(0), 3.5f);
}

TEST_F(Attributes, OneNameTwiceFindsAndSetsTheFirst)
{
    // Adding does not look for an existing name, so the count grows to 2. From then on the second
    // attribute can be reached by index but not by name.
    set->addInt("x", 1);
    set->addInt("x", 2);
    EXPECT_EQ(set->getAttributeCount(), 2);
    EXPECT_EQ(set->getInt("x"), 1);
    set->setAttribute("x", 5);
    EXPECT_EQ(set->getInt(0), 5);
    EXPECT_EQ(set->getInt(1), 2);
    EXPECT_EQ(set->findAttribute("x"), 0);
    EXPECT_FALSE(set->existsAttribute("X"));  // names are case-sensitive
}

TEST_F(Attributes, NullTextRemovesTheFirstAttributeOfTheName)
{
    // The doubled name sits between two others, so the test shows both which one goes and how the
    // later indices close up: "c" moves from 3 to 2 and then to 1.
    set->addInt("a", 1);
    set->addString("b", "first");
    set->addString("b", u"second");
    set->addInt("c", 3);
    // The cast picks the overload: a bare nullptr would fit the narrow and the wide text version
    // equally well and would not compile.
    set->setAttribute("b", static_cast<const char*>(nullptr));
    ASSERT_EQ(set->getAttributeCount(), 3);
    EXPECT_EQ(set->getStringW(1), u"second");
    EXPECT_EQ(set->getInt(2), 3);
    set->setAttribute("b", static_cast<const char16_t*>(nullptr));
    ASSERT_EQ(set->getAttributeCount(), 2);
    EXPECT_STREQ(set->getAttributeName(1), "c");
    // Null text for an unknown name must not add anything, although other values set under an
    // unknown name do create an attribute.
    set->setAttribute("absent", static_cast<const char*>(nullptr));
    EXPECT_EQ(set->getAttributeCount(), 2);
}

TEST_F(Attributes, AddFromTextParsesWithTheKindsRules)
{
    // The leading blank is there on purpose; the number behind it must still be read as 42.
    set->addStringAsInt("int", u" 42");
    set->addStringAsFloat("float", u"2.5e2");
    set->addStringAsBool("bool", u"TRUE");
    set->addStringAsColor("color", u"80ff0000");
    set->addStringAsVector3d("v3", u"1 2");
    // One number for sixteen elements: the first becomes 2 and the rest must be 0, as the check on
    // the matrix below shows.
    set->addStringAsMatrix("matrix", u"2");
    // Null text is accepted here and leaves four zeros, not the 0, 1, 0, 0 that a missing name
    // gives.
    set->addStringAsQuaternion("q", nullptr);
    set->addStringAsBinary("binary", u"0AfF");
    set->addStringAsTexture("texture", u"file.png;name");
    set->addStringAsUserPointer("pointer", u"no pointer here", true);
    set->addStringAsLight("light", u"light");

    EXPECT_EQ(set->getInt("int"), 42);
    EXPECT_EQ(set->getFloat("float"), 250.0f);
    // "TRUE" in capitals does not count as true, so letter case matters when a bool is parsed.
    EXPECT_FALSE(set->getBool("bool"));
    // The hex text has alpha first while the constructor takes it last: 80 is 128 and becomes the
    // fourth argument.
    EXPECT_EQ(set->getColor("color"), video::SColor(255, 0, 0, 128));
    // Text that runs out early leaves the remaining components at 0, so "1 2" gives 1, 2, 0.
    EXPECT_EQ(set->getVector3d("v3"), core::vector3d<float>(1, 2, 0));
    // The numeric kinds zero every element before they parse: no identity left over.
    EXPECT_EQ(attrtest::matrixText(set->getMatrix("matrix")), "2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(set->getQuaternion("q"), core::quaternion(0, 0, 0, 0));
    // The mixed letter case comes back exactly as it was given.
    EXPECT_EQ(set->getString("binary"), "0AfF");
    // Text cannot produce a texture, pointer or light here, so the values read as null. The
    // attribute is added all the same, which the kind check on "light" proves.
    EXPECT_EQ(set->getTexture("texture"), nullptr);
    EXPECT_EQ(set->getUserPointer("pointer"), nullptr);
    EXPECT_EQ(set->getLight("light"), nullptr);
    EXPECT_EQ(set->getAttributeType("light"), EAK_LIGHT);
}

TEST_F(Attributes, GroupsArePushedFoundAndPopped)
{
    // push() enters the child of that name and creates it if there is none. Attribute lookups see
    // just the current group, which is why "x" vanishes after pop() and is back after the second
    // push.
    set->push("A");
    EXPECT_EQ(set->getGroupName(), "A");
    set->addInt("x", 1);
    set->pop();
    EXPECT_EQ(set->getGroupName(), "");
    EXPECT_FALSE(set->existsAttribute("x"));
    EXPECT_EQ(set->getGroupsCount(), 1);
    set->push("A");
    EXPECT_EQ(set->getInt("x"), 1);  // the same group again
    set->pop();
    EXPECT_EQ(set->getGroupsCount(), 1);

    // The number is appended to the name, giving "Shader3"; push() with a number alone uses
    // "group" as the name. "group2" is made inside "Shader3", so it does not appear among the
    // root's children below.
    set->push("Shader", 3);
    EXPECT_EQ(set->getGroupName(), "Shader3");
    set->push(2);
    EXPECT_EQ(set->getGroupName(), "group2");
    set->pop();
    set->pop();

    // A walk over the children: setGroup(i), work, pop().
    std::vector<std::string> names;
    // The count is read again on each round and refers to the current group. Without the pop() at
    // the end of the body, the next count and index would be taken from the child just visited.
    for (int i = 0; i < set->getGroupsCount(); ++i) {
        set->setGroup(static_cast<unsigned>(i));
        // The name is copied into a std::string, so the list does not depend on the set's own
        // storage.
        names.push_back(set->getGroupName().c_str());
        set->pop();
    }
    EXPECT_EQ(names, std::vector<std::string>({"A", "Shader3"}));

    // Out of range and unbalanced calls stay where they are.
    set->setGroup(2);
    EXPECT_EQ(set->getGroupName(), "");
    set->pop();
    set->pop();
    EXPECT_EQ(set->getGroupName(), "");
    EXPECT_EQ(set->getGroupsCount(), 2);

    // clear() is called from inside a group on purpose: it has to go back to the root as well as
    // empty the set, since the group it stood in is gone.
    set->push(2);
    set->addInt("y", 1);
    set->clear();
    EXPECT_EQ(set->getGroupName(), "");
    EXPECT_EQ(set->getGroupsCount(), 0);
    EXPECT_EQ(set->getAttributeCount(), 0);
}

TEST_F(Attributes, EnumLookupsCompareExactlyWhileTheAttributeIgnoresCase)
{
    const char* const literals[] = {"Point", "Spot", "Directional", nullptr};
    // The text is added in lower case and kept that way. Looking it up in a list compares exactly
    // and gives -1 for "spot" against "Spot", while reading the attribute as an int ignores case
    // and finds position 1.
    set->addEnum("type", "spot", literals);
    EXPECT_EQ(set->getEnum("type", literals), -1);
    EXPECT_EQ(set->getInt("type"), 1);
    // With a null list, the literals stored by addEnum() stay in place; the three names read back
    // further down show it.
    set->setAttribute("type", "Directional", nullptr);
    EXPECT_EQ(set->getEnum("type", literals), 2);
    EXPECT_EQ(set->getEnum("type", nullptr), -1);

    set->addInt("number", 2);
    EXPECT_EQ(set->getEnum("number", literals), -1);  // not an enum: no enum text

    // The array starts with an entry to show both outcomes: an attribute that is no enum leaves it
    // untouched, while a real enum replaces the content and does not append to it.
    StringCArray out{"kept"};
    set->getAttributeEnumerationLiteralsOfEnumeration("number", out);
    EXPECT_EQ(out, StringCArray({"kept"}));
    set->getAttributeEnumerationLiteralsOfEnumeration("type", out);
    EXPECT_EQ(out, StringCArray({"Point", "Spot", "Directional"}));
    set->setAttribute(0, "Point", literals);  // appends the literals once more
    set->getAttributeEnumerationLiteralsOfEnumeration(0, out);
    EXPECT_EQ(out.size(), 6u);

    // Position 7 lies outside the three literals. The attribute exists, so its text is empty,
    // whereas a name that does not exist gives a null pointer.
    set->addEnum("bad index", 7, literals);
    EXPECT_STREQ(set->getEnum("bad index"), "");
}

TEST_F(Attributes, TextureWithoutDriverHasNoTextAndTextNamesNoTexture)
{
    set->addTexture("t", boost::intrusive_ptr<video::ITexture>(new CTestTexture));
    EXPECT_EQ(set->getString("t"), "");
    EXPECT_EQ(set->getStringW("t"), u"");
    // Setting text on a texture attribute drops the texture it held, even though the text cannot
    // be turned into a new one.
    set->setAttribute("t", "some.png;some");
    EXPECT_EQ(set->getTexture("t"), nullptr);
}

TEST_F(Attributes, CopiedTextsAreCutToTheBuffer)
{
    set->addString("s", "abcdef");
    // Four bytes hold three letters and the terminating zero, so "abcdef" is cut to "abc".
    char narrow[4];
    set->getString("s", narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "abc");
    char16_t wide[8];
    // The wide size is counted in characters and not in bytes: sizeof wide would be 16 and would
    // claim twice the room there is.
    set->getStringW("s", wide, 8);
    EXPECT_EQ(std::u16string(wide), u"abcdef");
    // Room for one character is just enough for the terminator. The buffer still holds "abcdef"
    // from the call before, so the zero must have been written now.
    set->getStringW("s", wide, 1);
    EXPECT_EQ(wide[0], u'\0');
}

TEST_F(Attributes, HoldsAndReleasesWhatItContains)
{
    // Made before the allocation scope opens, because both are still alive when the leaks are
    // counted and could otherwise be taken for blocks the set left behind.
    boost::intrusive_ptr<video::ITexture> texture(new CTestTexture);
    boost::intrusive_ptr<video::CLight> light(new video::CLight);
    testsupport::TalvekAllocScope scope;
    {
        const auto local = testsupport::adopt(new CAttributes);
        local->addTexture("t", texture);
        // The light goes into a nested group while the texture stays at the root, so the counts
        // below show that destroying the set releases what its child groups hold too.
        local->push("g");
        local->addLight("l", light);
        local->addString("s", "a text long enough to leave the small-string buffer");
        // One reference is the test's and one the set's. Once the inner block ends, the test's
        // must be the only one left.
        EXPECT_EQ(texture->getReferenceCount(), 2);
        EXPECT_EQ(light->getReferenceCount(), 2);
    }
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

// However deep the groups nest, clearing and destroying the set takes the tree apart without
// recursion.
TEST_F(Attributes, DeeplyNestedGroupsAreReleasedWithoutRecursion)
{
    // No pop() here, so each push goes one level deeper and the tree becomes a single chain of
    // 200000 groups. Taking it apart by recursion would need stack frames for each level and could
    // run out of stack.
    for (int depth = 0; depth < 200000; ++depth) {
        set->push("g");
        set->addInt("depth", depth);
    }
    EXPECT_EQ(set->getInt("depth"), 199999);
    // Called from the deepest group, so this also covers the way back to the root from there.
    set->clear();
    EXPECT_EQ(set->getGroupsCount(), 0);
    // The second chain is left in place on purpose: it is the fixture's destruction that releases
    // it, so the destructor is tested as well as clear().
    for (int depth = 0; depth < 200000; ++depth) {
        set->push(depth);
    }
}
