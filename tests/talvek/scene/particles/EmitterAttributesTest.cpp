// The attributes of the point and box emitters through attribute XML files that the engine's
// writer makes and reader reads (xmllint checks them): what each writes, in order, and what it
// reads back; the reading rules on a table of hand-written files, hostile values among them
// (negative, huge and zero rates, life times compared as unsigned, angles of +-2^31, bad
// boxes and directions); the index returned, wherever "MaxAngleDegrees" stands; and values that
// are not numbers, which attribute XML cannot carry but a set made in code can.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "../../io/IoTestFixture.h"
#include "../../video/AttributeFileSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/os/Randomizer.h"
#include "talvek/scene/CParticleBoxEmitter.h"
#include "talvek/scene/CParticlePointEmitter.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using V3 = core::vector3d<float>;
using video::SColor;

// Attribute files hold life times as signed ints while the emitters keep them unsigned, so a -1 in
// a file has to come back as this value.
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kS32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kS32Min = std::numeric_limits<std::int32_t>::min();

// Writes and reads attribute XML files below the data root under the environment's locale.
class EmitterAttributes : public iotest::DataRootTest {
protected:
    // The generator's seed is shared by the whole program and the emitters draw from it. It is put
    // back before and after each test, so no result depends on which tests ran earlier.
    EmitterAttributes() { os::Randomizer::reset(); }
    ~EmitterAttributes() override { os::Randomizer::reset(); }

    // The set a file of these attribute elements gives.
    intrusive_ptr<io::CAttributes> readElements(const std::string& elements)
    {
        // The counter gives each call its own name, emitter0.xml, emitter1.xml and so on, so a
        // case cannot pick up the file of the case before it.
        const std::string name = "emitter" + std::to_string(files++) + ".xml";
        const std::string text =
            "<?xml version=\"1.0\"?>\n<attributes>\n" + elements + "</attributes>\n";
        // Binary mode keeps the line ends as written. The checks are EXPECT because ASSERT cannot
        // be used in a function that returns a value, so the if guards a failed open.
        FILE* file = std::fopen(diskPath(name).c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            std::fputs(text.c_str(), file);
            std::fclose(file);
        }
        // Checked before the read, so a mistake in a hand-written element shows up as bad XML and
        // is not taken for a fault of the reader.
        expectXmllintAccepts(name);
        const auto set = adopt(new io::CAttributes);
        EXPECT_TRUE(attributefile::read(name.c_str(), set.get()));
        return set;
    }

    void expectXmllintAccepts(const std::string& name)
    {
        EXPECT_EQ(
            testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(diskPath(name))),
            0)
            << name;
    }

    // As a member it is set up after the data root and before the constructor body, and it lasts
    // until the destructor body has run, so everything a test reads or writes happens under it.
    attributefile::CScopedEnvironmentLocale locale;
    int files = 0;
};

// Every setting starts at a value that no reading case expects: the half size is 5.5, 6.5, 7.5 and
// the rates are 77 and 88. A setting that reading leaves alone therefore shows up in the
// comparison. Callers wrap the plain pointer with adopt.
CParticleBoxEmitter* newBox()
{
    return new CParticleBoxEmitter({-4, -5, -6, 7, 8, 9}, {9, 9, 9}, 77, 88, SColor(0x12345678),
                                   SColor(0x9ABCDEF0), 11, 22, 33);
}

// Starts from the same telltale values as the box emitter, so one table row can state what both
// kinds read.
CParticlePointEmitter* newPoint()
{
    return new CParticlePointEmitter({9, 9, 9}, 77, 88, SColor(0x12345678), SColor(0x9ABCDEF0), 11,
                                     22, 33);
}

// Each emitter goes into a set, the set into a file, the file into a second set and that into an
// emitter with other settings, so the final comparisons hold only for what the file carries.
TEST_F(EmitterAttributes, RoundTripThroughAttributeXml)
{
    const V3 direction(0.25f, -0.5f, 2);
    // The colour text keeps the top byte in front and lists the other three in reverse: 0x80FF2010
    // is written as 801020ff. The bytes within each colour differ, so a swapped pair is visible.
    const SColor low(0x80FF2010), high(0xFF102030);
    // The box is off centre: X runs from -10 to 5, Y from 0 to 30 and Z from -10 to 10. Its half
    // size is 7.5, 15, 10, and its centre (-2.5, 15, 0) has no place in the file.
    const auto originalBox = adopt(new CParticleBoxEmitter({-10, 0, -10, 5, 30, 10}, direction, 12,
                                                           150, low, high, 1500, 2500, -30));
    const auto originalPoint =
        adopt(new CParticlePointEmitter(direction, 12, 150, low, high, 1500, 2500, -30));
    const std::string common =
        "<vector3d name=\"Direction\" value=\"0.25, -0.5, 2\"/>"
        "<int name=\"MinParticlesPerSecond\" value=\"12\"/>"
        "<int name=\"MaxParticlesPerSecond\" value=\"150\"/>"
        "<color name=\"MinStartColor\" value=\"801020ff\"/>"
        "<color name=\"MaxStartColor\" value=\"ff302010\"/>"
        "<int name=\"MinLifeTime\" value=\"1500\"/><int name=\"MaxLifeTime\" value=\"2500\"/>"
        "<int name=\"MaxAngleDegrees\" value=\"-30\"/>";
    struct SCase {
        const char* Name;
        IParticleEmitter* Original;
        intrusive_ptr<IParticleEmitter> Restored;
        std::string Xml;
        // "MaxAngleDegrees" is the eighth attribute of the point emitter and the ninth of the box
        // emitter, so counted from zero the results are 7 and 8.
        std::int32_t Index;
    };
    SCase cases[] = {
        {"point", originalPoint.get(), adopt<IParticleEmitter>(newPoint()),
         "<attributes>" + common + "</attributes>\n", 7},
        {"box", originalBox.get(), adopt<IParticleEmitter>(newBox()),
         "<attributes><vector3d name=\"Box\" value=\"7.5, 15, 10\"/>" + common + "</attributes>\n",
         8},
    };
    for (SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = std::string(c.Name) + ".xml";
        {
            // This set lives only in the inner block, so the read further down starts from an
            // empty set and cannot find values left over from writing.
            const auto set = adopt(new io::CAttributes);
            c.Original->serializeAttributes(set.get(), nullptr);
            attributefile::write(set.get(), name.c_str());
        }
        expectXmllintAccepts(name);
        // Dropping the indentation and the XML declaration and fixing the encoding leaves one line
        // to compare as text, which checks the order of the attributes as well.
        EXPECT_EQ(testsupport::commandOutput("xmllint --noblanks --encode UTF-8 " +
                                             testsupport::shellQuote(diskPath(name)) +
                                             " | tail -n +2"),
                  c.Xml);

        const auto set = adopt(new io::CAttributes);
        ASSERT_TRUE(attributefile::read(name.c_str(), set.get()));
        EXPECT_EQ(c.Restored->deserializeAttributes(0, set.get(), nullptr), c.Index);
        EXPECT_EQ(c.Restored->getDirection(), direction);
        EXPECT_EQ(c.Restored->getMinParticlesPerSecond(), 12u);
        EXPECT_EQ(c.Restored->getMaxParticlesPerSecond(), 150u);
        EXPECT_EQ(c.Restored->getMinStartColor(), low);
        EXPECT_EQ(c.Restored->getMaxStartColor(), high);
    }
    // The casts rely on the order of the table: entry 0 is the point emitter and entry 1 the box
    // emitter. Reordering the rows means changing the indices here.
    const auto* point = static_cast<CParticlePointEmitter*>(cases[0].Restored.get());
    EXPECT_EQ(point->getMinLifeTime(), 1500u);
    EXPECT_EQ(point->getMaxLifeTime(), 2500u);
    EXPECT_EQ(point->getMaxAngleDegrees(), -30);
    // The box comes back with the half size it was written with, about the origin.
    const auto* box = static_cast<CParticleBoxEmitter*>(cases[1].Restored.get());
    EXPECT_EQ(box->getBox().MinEdge, V3(-7.5f, -15, -10));
    EXPECT_EQ(box->getBox().MaxEdge, V3(7.5f, 15, 10));
    EXPECT_EQ(box->getMinLifeTime(), 1500u);
    EXPECT_EQ(box->getMaxLifeTime(), 2500u);
    EXPECT_EQ(box->getMaxAngleDegrees(), -30);
}

// Only the attributes a case names differ from these.
std::string elementsOf(const char* box, const char* direction, const char* minRate,
                       const char* maxRate, const char* minLife, const char* maxLife,
                       const char* angle)
{
    std::string text;
    // A null value leaves the element out altogether. The case with the angle in front uses this,
    // so that "MaxAngleDegrees" appears just once in its file.
    const auto add = [&text](const char* type, const char* name, const char* value) {
        if (value)
            text += std::string("<") + type + " name=\"" + name + "\" value=\"" + value + "\" />\n";
    };
    // This order fixes the index the cases expect: with nothing in front and nothing left out,
    // "MaxAngleDegrees" is the ninth element, index 8.
    add("vector3d", "Box", box);
    add("vector3d", "Direction", direction);
    add("int", "MinParticlesPerSecond", minRate);
    add("int", "MaxParticlesPerSecond", maxRate);
    add("color", "MinStartColor", "ff000000");
    add("color", "MaxStartColor", "ffffffff");
    add("int", "MinLifeTime", minLife);
    add("int", "MaxLifeTime", maxLife);
    add("int", "MaxAngleDegrees", angle);
    return text;
}

TEST_F(EmitterAttributes, ReadingRules)
{
    struct SCase {
        const char* Name;
        std::string Elements;
        // Half is the expected extent on each side of the origin. Extents are judged one by one,
        // so -3, 0, 2 gives 1, 1, 2, while a zero direction is replaced as a whole by (0, 0.01,
        // 0).
        V3 Half, Direction;
        // Rates end up from 1 to 200, with the minimum no higher than the maximum: 300 and 500
        // become 200 and 200. Taken as unsigned, -5 is 4294967291 and meets the same limit. For
        // life times the minimum wins: 4000 and 2000 give 4000 and 4000.
        std::uint32_t MinRate, MaxRate, MinLife, MaxLife;
        // Index is the place of "MaxAngleDegrees" in the set, or -1 when it is missing. Three
        // attributes in front move it from 8 to 11, and attributes behind it change nothing.
        std::int32_t Angle, Index;
    };
    const SCase cases[] = {
        {"as written",
         elementsOf("2, 3, 4", "1, 2, 3", "50", "100", "1000", "3000", "45"),
         {2, 3, 4},
         {1, 2, 3},
         50,
         100,
         1000,
         3000,
         45,
         8},
        {"nothing", "", {1, 1, 1}, {0, 0.01f, 0}, 1, 1, 0, 0, 0, -1},
        {"zero and negative extents, zero direction and rates",
         elementsOf("-3, 0, 2", "0, 0, 0", "0", "0", "5", "5", "0"),
         {1, 1, 2},
         {0, 0.01f, 0},
         1,
         1,
         5,
         5,
         0,
         8},
        {"maximum above 200, minimum lowered to it",
         elementsOf("1, 1, 1", "0, 1, 0", "300", "500", "5", "5", "0"),
         {1, 1, 1},
         {0, 1, 0},
         200,
         200,
         5,
         5,
         0,
         8},
        {"negative rates are huge",
         elementsOf("1, 1, 1", "0, 1, 0", "-5", "-7", "5", "5", "0"),
         {1, 1, 1},
         {0, 1, 0},
         200,
         200,
         5,
         5,
         0,
         8},
        {"rates past 32 bits saturate in the reader",
         elementsOf("1, 1, 1", "0, 1, 0", "99999999999", "99999999999", "5", "5", "0"),
         {1, 1, 1},
         {0, 1, 0},
         200,
         200,
         5,
         5,
         0,
         8},
        {"maximum life raised to the minimum",
         elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "4000", "2000", "0"),
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         4000,
         4000,
         0,
         8},
        {"life times compared as unsigned",
         elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "-1", "10", "0"),
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         kU32Max,
         kU32Max,
         0,
         8},
        {"negative maximum life is a long one",
         elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "10", "-1", "0"),
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         10,
         kU32Max,
         0,
         8},
        {"smallest angle",
         elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "5", "5", "-2147483648"),
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         5,
         5,
         kS32Min,
         8},
        {"angle of 2^31 saturates in the reader",
         elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "5", "5", "2147483648"),
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         5,
         5,
         kS32Max,
         8},
        // Read by name: the index is where "MaxAngleDegrees" stands, not where reading began.
        {"after the node's attributes",
         "<bool name=\"GlobalParticles\" value=\"true\" />\n"
         "<float name=\"ParticleWidth\" value=\"5\" />\n"
         "<enum name=\"Emitter\" value=\"Box\" />\n" +
             elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "5", "5", "7") +
             "<enum name=\"Affector\" value=\"FadeOut\" />\n",
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         5,
         5,
         7,
         11},
        {"angle first",
         "<int name=\"MaxAngleDegrees\" value=\"3\" />\n" +
             elementsOf("1, 1, 1", "0, 1, 0", "10", "20", "5", "5", nullptr),
         {1, 1, 1},
         {0, 1, 0},
         10,
         20,
         5,
         5,
         3,
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto set = readElements(c.Elements);
        const auto box = adopt(newBox());
        // The start index plays no part.
        EXPECT_EQ(box->deserializeAttributes(5, set.get(), nullptr), c.Index);
        EXPECT_EQ(box->getBox().MinEdge, -c.Half);
        EXPECT_EQ(box->getBox().MaxEdge, c.Half);
        EXPECT_EQ(box->getDirection(), c.Direction);
        EXPECT_EQ(box->getMinParticlesPerSecond(), c.MinRate);
        EXPECT_EQ(box->getMaxParticlesPerSecond(), c.MaxRate);
        EXPECT_EQ(box->getMinLifeTime(), c.MinLife);
        EXPECT_EQ(box->getMaxLifeTime(), c.MaxLife);
        EXPECT_EQ(box->getMaxAngleDegrees(), c.Angle);

        // The point emitter follows the same rules for what it has.
        const auto point = adopt(newPoint());
        // The set still holds "Box", which the point emitter does not have, and the index counts
        // it all the same: the result is a place in the set, not a number of attributes read.
        EXPECT_EQ(point->deserializeAttributes(0, set.get(), nullptr), c.Index);
        EXPECT_EQ(point->getDirection(), c.Direction);
        EXPECT_EQ(point->getMinParticlesPerSecond(), c.MinRate);
        EXPECT_EQ(point->getMaxParticlesPerSecond(), c.MaxRate);
        EXPECT_EQ(point->getMaxLifeTime(), c.MaxLife);
        EXPECT_EQ(point->getMaxAngleDegrees(), c.Angle);

        // Whatever was read, the emitter works: at most twice its rate, inside its box.
        SParticle* out = nullptr;
        // Ten seconds pass in one call. At 10 to 20 particles a second that would make 100 or
        // more, so the bound of 40 checks that a long pause is capped.
        const std::int32_t count = box->emitt(10000, 10000, out);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, static_cast<std::int32_t>(2 * c.MaxRate));
        for (std::int32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(box->getBox().isPointInside(out[i].Position)) << i;
            // The cases include angles at both ends of the 32-bit range, and turning by them must
            // not give an infinite length or one that is not a number.
            EXPECT_TRUE(std::isfinite(out[i].Movement.getLength())) << i;
        }
    }
}

// Attribute XML has no text for a value that is not a number, but a set made in code can hold
// one: such a box extent or direction reads as none.
TEST_F(EmitterAttributes, ValuesThatAreNotNumbersReadAsNone)
{
    // Ordered comparisons with a NaN are false, so a plain test for "zero or less" would let one
    // through as a valid extent.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto set = adopt(new io::CAttributes);
    // Each extent falls back alone: X and Z become 1 while the 2 in Y is kept.
    set->addVector3d("Box", V3(nan, 2, nan));
    set->addVector3d("Direction", V3(nan, 0, 0));
    const auto box = adopt(newBox());
    box->deserializeAttributes(0, set.get(), nullptr);
    EXPECT_EQ(box->getBox().MinEdge, V3(-1, -2, -1));
    EXPECT_EQ(box->getBox().MaxEdge, V3(1, 2, 1));
    EXPECT_EQ(box->getDirection(), V3(0, 0.01f, 0));
}

}  // namespace
