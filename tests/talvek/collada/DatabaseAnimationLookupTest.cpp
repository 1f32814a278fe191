// The database's lookups on animation records: animations by target and channel type (by
// parameter byte and by parameter name), the animation of one document that blends with another
// document's, and the default values the targets hold when not animated.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"

namespace dbtest {
namespace {

using talvek::ELL_INFORMATION;
using talvek::ELL_WARNING;
using talvek::collada::SAnimation;
using talvek::collada::SChannel;
using talvek::collada::SNode;
using Type = SChannel::Type;

// The record gets exactly one channel. The two defaulted arguments serve the two kinds of lookup:
// the byte lookup compares the parameter and the name lookup compares the parameter name, so a
// caller sets only the one its case needs.
bdae::Animation animation(const std::string& id, const std::string& target, std::uint32_t type,
                          std::uint32_t parameter = 0, const std::string& parameterName = "")
{
    bdae::Animation a;
    a.id = id;
    a.channels = {{target, type, parameter, parameterName}};
    return a;
}

// The order of this library is part of the expected results. "posY" (type 3) stands before "pos"
// (type 1) on the same target, so a query for type 1 that answers "posY" shows both the matching
// within the group and the rule that the first record wins. A new animation on "N" of type 1 to 4
// placed before "posY" would change the tables below.
bdae::Document animationDocument()
{
    bdae::Document d;
    bdae::Animation still;  // no channel: never matches
    still.id = "still";
    // Bytes are stored in wider numbers: 0x105 has the low byte 5, so the query {"Morph", 14, 5}
    // finds "morph5". The 7 on "scale7" shows that the byte also counts for a type that is not a
    // morph weight.
    d.animations = {
        still,
        animation("posY", "N", 3),
        animation("rot", "N", 5),
        animation("pos", "N", 1),
        animation("texV", "N", 64, 0, "Diffuse"),
        animation("texU", "M", 63, 0, "Diffuse"),
        animation("morph2", "Morph", 14, 2),
        animation("morph5", "Morph", 14, 0x105),  // the byte is what counts
        animation("light", "L", 16),
        animation("visible", "N", 20),
        animation("shininess", "Mat", 62, 0, "Shininess"),
        animation("colour", "Mat", 62, 0, "diffuseColor"),
        animation("scale7", "N", 10, 7),
        animation("angle", "R", 9),
    };
    return d;
}

class AnimationLookups : public KitTest {
protected:
    // Turns a null result into text, so that hits and misses go through the same string comparison
    // and a failure prints a readable id. No animation here has the id "(none)".
    const char* idOf(const SAnimation* found) const { return found ? found->Id.c_str() : "(none)"; }
};

TEST_F(AnimationLookups, ByTargetTypeAndParameterByte)
{
    // The variable being declared hides the fixture's method of the same name in its own
    // initializer, hence the explicit this.
    const CColladaDatabase database = this->database("animations.bdae", animationDocument());
    ASSERT_TRUE(database.hasData());
    // The types are plain numbers cast at the call. Rows that answer "(none)" mostly differ from a
    // matching row in one field: {"L", 16, 1} misses because "light" is stored with byte 0, and
    // {"N", 10, 0} because "scale7" is stored with byte 7.
    const struct {
        const char* target;
        unsigned type;
        unsigned char parameter;
        const char* found;
    } cases[] = {
        // 1 to 4 match each other, whatever the byte; the first in library order wins.
        {"N", 1, 0, "posY"},
        {"N", 2, 0, "posY"},
        {"N", 4, 99, "posY"},
        // 5 and 9 match each other.
        {"N", 5, 0, "rot"},
        {"N", 9, 0, "rot"},
        {"R", 5, 3, "angle"},
        {"N", 6, 0, "(none)"},
        {"N", 8, 0, "(none)"},
        // Any texture transform.
        {"N", 256, 0, "texV"},
        {"M", 256, 42, "texU"},
        {"Mat", 256, 0, "(none)"},
        // Any other type: itself, with that parameter byte.
        {"Morph", 14, 2, "morph2"},
        {"Morph", 14, 5, "morph5"},
        {"Morph", 14, 3, "(none)"},
        {"N", 10, 7, "scale7"},
        {"N", 10, 0, "(none)"},
        {"N", 11, 7, "(none)"},
        {"L", 16, 0, "light"},
        {"N", 20, 0, "visible"},
        {"N", 0, 0, "(none)"},
        // The target compares exactly.
        {"L", 16, 1, "(none)"},
        {"N", 16, 0, "(none)"},
        {"n", 1, 0, "(none)"},
        {"", 1, 0, "(none)"},
        {nullptr, 1, 0, "(none)"},
        {"missing", 256, 0, "(none)"},
    };
    for (const auto& c : cases) {
        // A std::string cannot be built from a null pointer, so the null target needs its own text
        // in the trace.
        SCOPED_TRACE(std::string(c.target ? c.target : "(null)") + " type " +
                     std::to_string(c.type) + " byte " + std::to_string(c.parameter));
        // The unsigned char argument selects the overload that compares the byte; the next test
        // selects the one that compares names by passing a const char*.
        EXPECT_STREQ(idOf(database.getAnimation(c.target, static_cast<Type>(c.type), c.parameter)),
                     c.found);
    }
}

// Only the parameter name ignores case. The target stays case-sensitive ("mat" finds nothing) and
// the type has to be equal, so the groups of the byte lookup do not apply here.
TEST_F(AnimationLookups, ByTargetExactTypeAndParameterNameInAnyCase)
{
    const CColladaDatabase database = this->database("animations.bdae", animationDocument());
    ASSERT_TRUE(database.hasData());
    // "Shininess2" and "Shinines" are one character too long and one too short: the whole name has
    // to match, not a prefix of it.
    const struct {
        const char* target;
        unsigned type;
        const char* name;
        const char* found;
    } cases[] = {
        {"Mat", 62, "Shininess", "shininess"},
        {"Mat", 62, "shininess", "shininess"},
        {"Mat", 62, "DIFFUSECOLOR", "colour"},
        {"N", 64, "diffuse", "texV"},
        {"M", 63, "Diffuse", "texU"},
        {"M", 64, "Diffuse", "(none)"},   // the type is exact
        {"N", 256, "Diffuse", "(none)"},  // no group of types here
        {"Mat", 62, "Shininess2", "(none)"},
        {"Mat", 62, "Shinines", "(none)"},
        {"Mat", 62, "", "(none)"},
        {"Mat", 62, nullptr, "(none)"},
        {"mat", 62, "Shininess", "(none)"},
        {nullptr, 62, "Shininess", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target ? c.target : "(null)") + " type " +
                     std::to_string(c.type) + " " + (c.name ? c.name : "(null)"));
        // The name has the type const char* even when it is null, so the null row still reaches
        // the overload for names.
        EXPECT_STREQ(idOf(database.getAnimation(c.target, static_cast<Type>(c.type), c.name)),
                     c.found);
    }
}

// The channel comes from one document and the search runs in the other, by the rules of the byte
// lookup. Type 2 on "N" finds "posY" (type 3), type 9 finds "rot" (type 5), and morph byte 5 finds
// "morph5", stored as 0x105.
TEST_F(AnimationLookups, TheBlendableAnimationAnimatesWhatTheOtherDocumentsDoes)
{
    const CColladaDatabase database = this->database("animations.bdae", animationDocument());
    bdae::Document other;
    bdae::Animation empty;
    empty.id = "empty";
    other.animations = {
        animation("x", "N", 2),
        animation("angle", "N", 9),
        animation("weight", "Morph", 14, 5),
        animation("weight3", "Morph", 14, 3),
        animation("lost", "Q", 1),
        empty,
    };
    const CColladaDatabase theirs = this->database("other.bdae", other);
    ASSERT_TRUE(database.hasData());
    ASSERT_TRUE(theirs.hasData());
    // Lined up by index with the animations of the other document; a new animation there needs an
    // entry here and a higher loop bound.
    const char* const expected[] = {"posY", "rot", "morph5", "(none)", "(none)", "(none)"};
    for (int i = 0; i < 6; ++i) {
        const SAnimation* animation = theirs.getAnimation(i);
        SCOPED_TRACE(animation->Id.c_str());
        EXPECT_STREQ(idOf(database.getBlendableAnimation(animation)), expected[i]);
        // The last animation, "empty", has no channel, so it is tried through the animation
        // overload alone.
        const SChannel* channel = animation->getChannel(0);
        if (channel) {
            EXPECT_STREQ(idOf(database.getBlendableAnimation(channel)), expected[i]);
        }
    }
    // Both overloads take a pointer, so a bare nullptr would be ambiguous; the casts choose one
    // each.
    EXPECT_EQ(database.getBlendableAnimation(static_cast<const SAnimation*>(nullptr)), nullptr);
    EXPECT_EQ(database.getBlendableAnimation(static_cast<const SChannel*>(nullptr)), nullptr);
}

// A node "N", a light "L", a morph "Morph" of three weights, a skin "Skin" and a material "Mat"
// whose settings carry the words 7, 9 and 7 where the default-value lookup compares.
bdae::Document targetDocument()
{
    bdae::Document d;
    bdae::Node n;
    n.id = "N";
    // The components all differ, so a pointer to the wrong one shows up as a wrong value.
    n.position = {1, 2, 3};
    n.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    n.scale = {4, 5, 6};
    n.visible = 1;
    bdae::Node root;
    root.id = "root";
    // "N" sits one level below the root node, so finding it takes a descent into the tree.
    root.children = {n};
    d.visualScenes.push_back({"scene", "scene", {root}});
    d.lights.push_back({"L", {10, 20, 30, 40}});
    bdae::Geometry g;
    g.id = "target";
    d.geometries = {g};
    bdae::Controller morph;
    morph.id = "Morph";
    morph.morph.source = "#target";
    // Three targets, all of them geometry 0, make the indices 0 to 2 valid and 3 the first one
    // outside.
    morph.morph.targets = {0, 0, 0};
    morph.morph.weights = {0.25f, 0.5f, 0.75f};
    bdae::Controller skin;
    // A controller of the other kind in the same library, for the case where the id is found but
    // the record holds no morph weights.
    skin.kind = databuild::layout::bdae::controller::kSkin;
    skin.id = "Skin";
    d.controllers = {morph, skin};
    bdae::Effect e;
    e.id = "e";
    d.effects = {e};
    bdae::Material m;
    m.id = "Mat";
    m.effectUrl = "#e";
    for (const char* name : {"a", "b", "c"}) {
        bdae::Parameter setting;
        setting.name = name;
        setting.value = {0, 0, 0, 0};
        m.settings.push_back(setting);
    }
    d.materials = {m};
    // One animation for each outcome of the lookup through a channel: a component of a node, a
    // morph weight, a target that does not exist, a material parameter and, below, no channel at
    // all.
    d.animations = {animation("scaleY", "N", 12), animation("weight", "Morph", 14, 2),
                    animation("missingNode", "Nope", 1), animation("setting", "Mat", 62, 0, "a")};
    bdae::Animation empty;
    empty.id = "empty";
    d.animations.push_back(empty);
    return d;
}

// Writes the number at offset 4 of each setting record after the names are laid out, so the test
// decides what the lookup compares. The repeated 7 gives one query two matches.
bdae::Hooks settingWords()
{
    bdae::Hooks hooks;
    const std::uint32_t words[] = {7, 9, 7};
    for (int i = 0; i < 3; ++i)
        hooks.words[{"materials[0].settings[" + std::to_string(i) + "]", 4}] = words[i];
    return hooks;
}

class DefaultValues : public KitTest {
protected:
    // The base fixture is complete before the member is initialized, so its loading method can be
    // used here. Clearing the log afterwards lets the tests compare the whole list of lines with
    // what their own calls add.
    DefaultValues() : targets(database("targets.bdae", targetDocument(), settingWords()))
    {
        // The animations name targets only; having no keys, they play nothing, as the load says.
        levels.lines.clear();
    }

    // Calls the lookup with the output set to something else first.
    int lookUp(const char* target, unsigned type, const void* parameter, void*& value) const
    {
        // The pointer's own address is never null and lies outside the loaded records, so a null
        // seen afterwards was written by the lookup and not left over.
        value = &value;
        return targets.getDefaultValue(target, static_cast<Type>(type), &value, parameter);
    }

    // The expected pointers of the tests point into the records of this file, so the handle has to
    // stay alive while they are compared.
    const CColladaDatabase targets;
};

// Sweeps the type numbers and compares addresses, not contents: the caller gets a pointer into the
// loaded record. The return value is 1 with a pointer and 0 with null.
TEST_F(DefaultValues, EachTypePointsIntoItsTargetsRecord)
{
    ASSERT_TRUE(targets.hasData());
    const SNode* node = targets.getNode("N");
    ASSERT_NE(node, nullptr);
    const unsigned char* colour = targets.getLight("L")->Color;
    struct SCase {
        unsigned type;
        const void* expected;  // null: none (0)
    };
    std::vector<SCase> cases;
    // Types 1 to 4 all give the start of the position, also when only one axis is meant to be
    // read, while 12 and 13 give the single scale component. Numbers without a branch expect null.
    for (unsigned type = 0; type <= 70; ++type) {
        const void* at = nullptr;
        if (type >= 1 && type <= 4)
            at = &node->Position[0];
        else if (type >= 5 && type <= 9)
            at = &node->Rotation[0];
        else if (type == 10 || type == 11)
            at = &node->Scale[0];
        else if (type == 12)
            at = &node->Scale[1];
        else if (type == 13)
            at = &node->Scale[2];
        else if (type == 16)
            at = colour;
        else if (type == 20)
            at = &node->Visible;
        // Types 14 and 62 read the parameter and have tests of their own below.
        if (type != 14 && type != 62)
            cases.push_back({type, at});
    }
    // 256 stands for a group in the animation lookup, but it has no default value; UINT_MAX covers
    // a number far beyond the range swept.
    cases.push_back({256, nullptr});
    cases.push_back({UINT_MAX, nullptr});
    const unsigned char zero = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const char* target = c.type == 16 ? "L" : "N";
        void* value = nullptr;
        EXPECT_EQ(lookUp(target, c.type, &zero, value), c.expected ? 1 : 0);
        EXPECT_EQ(value, c.expected);
        // A target of that name that is not there.
        EXPECT_EQ(lookUp("Nope", c.type, &zero, value), 0);
        EXPECT_EQ(value, nullptr);
    }
    // Misses of these types are silent, for unknown targets as well, unlike those of material
    // parameters.
    EXPECT_TRUE(levels.lines.empty());

    // The values are the document's.
    void* value = nullptr;
    // From here on the parameter is null: these types do not need one. Type 3 points at the start
    // of the position, so index 2 reads the 3 of {1, 2, 3}.
    ASSERT_EQ(lookUp("N", 3, nullptr, value), 1);
    EXPECT_EQ(static_cast<const float*>(value)[2], 3.0f);
    ASSERT_EQ(lookUp("N", 9, nullptr, value), 1);
    EXPECT_EQ(static_cast<const float*>(value)[3], 0.9f);
    ASSERT_EQ(lookUp("N", 13, nullptr, value), 1);
    EXPECT_EQ(*static_cast<const float*>(value), 6.0f);
    ASSERT_EQ(lookUp("L", 16, nullptr, value), 1);
    EXPECT_EQ(static_cast<const unsigned char*>(value)[3], 40);
    ASSERT_EQ(lookUp("N", 20, nullptr, value), 1);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(value), 1u);
    // A light of the node's name is no light.
    EXPECT_EQ(lookUp("N", 16, nullptr, value), 0);
}

TEST_F(DefaultValues, MorphWeightsOfMorphControllersBelowTheirTargetCount)
{
    ASSERT_TRUE(targets.hasData());
    const float* weights =
        targets.getController("Morph")->Record.as<talvek::collada::SMorph>().get()->Weights.get(3);
    ASSERT_NE(weights, nullptr);
    // 3 is the first index past the three weights and 255 the largest a byte can hold. "Skin" is a
    // controller without a morph and "N" is a node, so neither gives a weight.
    const struct {
        const char* target;
        unsigned char p;
        const float* expected;
    } cases[] = {
        {"Morph", 0, weights},   {"Morph", 2, weights + 2}, {"Morph", 3, nullptr},
        {"Morph", 255, nullptr}, {"Skin", 0, nullptr},      {"Nope", 0, nullptr},
        {"N", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.p));
        void* value = nullptr;
        EXPECT_EQ(lookUp(c.target, 14, &c.p, value), c.expected ? 1 : 0);
        EXPECT_EQ(value, c.expected);
    }
    void* value = nullptr;
    // The parameter is read through a pointer to the byte itself, here the first character of the
    // literal; byte 2 gives the third weight.
    ASSERT_EQ(lookUp("Morph", 14, "\x02", value), 1);
    EXPECT_EQ(*static_cast<const float*>(value), 0.75f);
}

TEST_F(DefaultValues, MaterialParametersLogPerMatchingSettingAndGiveNothing)
{
    ASSERT_TRUE(targets.hasData());
    const SLine todo{"TODO - SetParam Default Values", ELL_INFORMATION};
    // The words are those written by settingWords(): 7 is in settings 0 and 2 and logs twice, 9 is
    // in setting 1 and logs once, 8 is in none and logs nothing. The word is passed by address, so
    // its type has to stay 32 bits wide.
    const struct {
        const char* target;
        std::uint32_t word;
        std::vector<SLine> lines;
    } cases[] = {
        {"Mat", 7, {todo, todo}},
        {"Mat", 9, {todo}},
        {"Mat", 8, {}},
        {"Nope", 7, {{"Material \"Nope\" not found.", ELL_WARNING}}},
        {"N", 7, {{"Material \"N\" not found.", ELL_WARNING}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.word));
        // The whole list is compared, so lines from the case before would count as extra ones.
        levels.lines.clear();
        void* value = nullptr;
        EXPECT_EQ(lookUp(c.target, 62, &c.word, value), 0);
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(levels.lines, c.lines);
    }
}

TEST_F(DefaultValues, AnAnimationOrChannelLooksUpItsFirstChannel)
{
    ASSERT_TRUE(targets.hasData());
    const SNode* node = targets.getNode("N");
    const float* weights =
        targets.getController("Morph")->Record.as<talvek::collada::SMorph>().get()->Weights.get(3);
    // The channel supplies target, type and parameter: "weight" carries byte 2 and so gives the
    // third weight.
    const struct {
        const char* animation;
        const void* expected;
    } cases[] = {
        {"scaleY", &node->Scale[1]}, {"weight", weights + 2}, {"missingNode", nullptr},
        {"setting", nullptr},        {"empty", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        const SAnimation* animation = targets.getAnimation(c.animation);
        ASSERT_NE(animation, nullptr);
        void* value = &value;
        EXPECT_EQ(targets.getDefaultValue(animation, &value), c.expected ? 1 : 0);
        EXPECT_EQ(value, c.expected);
        if (const SChannel* channel = animation->getChannel(0)) {
            // Reset, because the call on the animation has already overwritten the marker.
            value = &value;
            EXPECT_EQ(targets.getDefaultValue(channel, &value), c.expected ? 1 : 0);
            EXPECT_EQ(value, c.expected);
        }
    }
    void* value = &value;
    EXPECT_EQ(targets.getDefaultValue(static_cast<const SAnimation*>(nullptr), &value), 0);
    EXPECT_EQ(value, nullptr);
    value = &value;
    EXPECT_EQ(targets.getDefaultValue(static_cast<const SChannel*>(nullptr), &value), 0);
    EXPECT_EQ(value, nullptr);
}

}  // namespace
}  // namespace dbtest
