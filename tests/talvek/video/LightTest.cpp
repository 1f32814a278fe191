// Lights: defaults, attached and detached transformations, clones, release, and the attribute
// round trip through the attribute XML form on disk.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "talvek/AppPath.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/CXMLWriter.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/io/IXMLReader.h"
#include "talvek/video/CLight.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Utf16.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using talvek::core::CMatrix4;
using talvek::core::vector3d;
using talvek::video::CLight;
using talvek::video::SColorf;
using talvek::video::STransformationSource;
using LightPtr = boost::intrusive_ptr<CLight>;

const char* const kAttachedRefusal =
    "Can not set absolute transform on light attached to a transformation source";

// Starts from the default identity and writes the three translation elements. Writing through the
// index also has to drop the identity flag, because a test below expects a matrix built here to
// arrive without it.
CMatrix4<float> translation(float x, float y, float z)
{
    CMatrix4<float> m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Exact, or, for values that went through text, within four units in the last place (the
// engine's float parser scales by inexact powers of ten).
enum EMatch { EXACT, THROUGH_TEXT };

void expectFloat(float actual, float expected, EMatch match)
{
    if (match == EXACT) {
        EXPECT_EQ(actual, expected);
    } else {
        EXPECT_FLOAT_EQ(actual, expected);
    }
}

void expectColor(const SColorf& actual, const SColorf& expected, EMatch match = EXACT)
{
    expectFloat(actual.r, expected.r, match);
    expectFloat(actual.g, expected.g, match);
    expectFloat(actual.b, expected.b, match);
    expectFloat(actual.a, expected.a, match);
}

// Every field but the transformation.
void expectSameSettings(const CLight& actual, const CLight& expected, EMatch match = EXACT)
{
    // The transformation is left out because neither clone nor the attribute form carries it;
    // tests check it separately where it matters.
    EXPECT_EQ(actual.Type, expected.Type);
    expectColor(actual.AmbientColor, expected.AmbientColor, match);
    expectColor(actual.DiffuseColor, expected.DiffuseColor, match);
    expectColor(actual.SpecularColor, expected.SpecularColor, match);
    expectFloat(actual.Attenuation.X, expected.Attenuation.X, match);
    expectFloat(actual.Attenuation.Y, expected.Attenuation.Y, match);
    expectFloat(actual.Attenuation.Z, expected.Attenuation.Z, match);
    expectFloat(actual.Radius, expected.Radius, match);
    expectFloat(actual.InnerConeAngle, expected.InnerConeAngle, match);
    expectFloat(actual.OuterConeAngle, expected.OuterConeAngle, match);
    expectFloat(actual.Falloff, expected.Falloff, match);
    EXPECT_EQ(actual.CastShadows, expected.CastShadows);
}

// A spot light whose settings all differ from the defaults and print exactly in six digits.
void makeSpot(CLight& light)
{
    light.Type = talvek::video::ELT_SPOT;
    light.AmbientColor = SColorf(0.125f, 0.25f, 0.5f, 0.75f);
    // 0.9, 0.8, 0.7 and 0.6 have no exact binary form, so these are the values that call for the
    // tolerance after a trip through text. In memory they must still match exactly.
    light.DiffuseColor = SColorf(0.9f, 0.8f, 0.7f, 0.6f);
    light.SpecularColor = SColorf(0.5f, 0, 1, 0.25f);
    light.Attenuation = vector3d<float>(0.5f, 0.01f, 0.0025f);
    light.Radius = 250.5f;
    light.InnerConeAngle = 10;
    light.OuterConeAngle = 30.5f;
    light.Falloff = 1.5f;
    // Set to false because a new light casts shadows; a copy that forgot the field would show it.
    light.CastShadows = false;
}

// Leak check, engine logger and log capture for every test.
class Light : public ::testing::Test {
protected:
    // Runs after the test body and after the members of derived fixtures are gone, so lights and
    // attribute sets held there have been released by now. The three members below are still alive
    // at this point.
    ~Light() override { EXPECT_EQ(allocations.leakedBlocks(), 0); }

    testsupport::TalvekAllocScope allocations;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
};

TEST_F(Light, Defaults)
{
    LightPtr light = CLight::allocate();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(light->Type, talvek::video::ELT_POINT);
    expectColor(light->AmbientColor, SColorf(0, 0, 0, 1));
    expectColor(light->DiffuseColor, SColorf(1, 1, 1, 1));
    expectColor(light->SpecularColor, SColorf(1, 1, 1, 1));
    EXPECT_EQ(light->Attenuation, vector3d<float>(1, 0, 0));
    // The largest finite float: a new light has practically unlimited range.
    EXPECT_EQ(light->Radius, 3.4028235e38f);
    EXPECT_EQ(light->InnerConeAngle, 0.0f);
    EXPECT_EQ(light->OuterConeAngle, 45.0f);
    EXPECT_EQ(light->Falloff, 2.0f);
    EXPECT_TRUE(light->CastShadows);
    // Pins the stored width of the type at two bytes, so a change of the enum's underlying type is
    // noticed.
    EXPECT_EQ(sizeof(light->Type), 2u);
    // Without an out-parameter the light owns an identity matrix at once.
    EXPECT_FALSE(light->getTransformationSource().isAttached());
    EXPECT_TRUE(light->getAbsoluteTransformation().getIdentityFlag());
    EXPECT_EQ(light->getAbsoluteTransformation(), CMatrix4<float>());
}

TEST_F(Light, TheLastReferenceFreesTheLightAndItsPrivateMatrix)
{
    const long before = testsupport::talvekAllocCounts().blocks;
    {
        LightPtr light = CLight::allocate();
        // One block for the light and one for its private matrix. The second pointer below adds a
        // reference but no block, and both blocks go when the scope ends.
        EXPECT_EQ(testsupport::talvekAllocCounts().blocks, before + 2);
        LightPtr second = light;
        EXPECT_EQ(light->getReferenceCount(), 2);
    }
    EXPECT_EQ(testsupport::talvekAllocCounts().blocks, before);

    // An attached light owns no matrix: only the light itself is allocated.
    STransformationSource* source = nullptr;
    // Passing an out-parameter does two things: it asks for an attached light and receives the
    // address of the light's transformation source. The block count shows that no private matrix
    // is made in that case.
    LightPtr attached = CLight::allocate(&source);
    EXPECT_EQ(testsupport::talvekAllocCounts().blocks, before + 1);
}

TEST_F(Light, DetachedLightTakesAnAbsoluteTransformation)
{
    LightPtr light = CLight::allocate();
    const CMatrix4<float> m = translation(1, 2, 3);
    EXPECT_TRUE(light->setAbsoluteTransformation(m));
    EXPECT_EQ(light->getAbsoluteTransformation(), m);
    // The flag has to follow the matrix. If the identity flag of the old value stayed set, code
    // that tests the flag alone would ignore the translation.
    EXPECT_FALSE(light->getAbsoluteTransformation().getIdentityFlag());

    // The identity flag is copied along.
    EXPECT_TRUE(light->setAbsoluteTransformation(CMatrix4<float>()));
    EXPECT_TRUE(light->getAbsoluteTransformation().getIdentityFlag());
    EXPECT_TRUE(log.texts().empty());
}

// How a light scene node uses its light.
TEST_F(Light, AttachedLightRefusesAnAbsoluteTransformationAndFollowsItsOwner)
{
    STransformationSource* source = nullptr;
    LightPtr light = CLight::allocate(&source);
    // The source is part of the light, not an object of its own: the pointer is good only as long
    // as the light lives and must not be released separately.
    ASSERT_EQ(source, &light->getTransformationSource());
    EXPECT_TRUE(source->isAttached());
    EXPECT_EQ(light->getAbsoluteTransformation(), CMatrix4<float>());  // null: the identity

    CMatrix4<float> nodeTransformation = translation(4, 5, 6);
    // Stores the address, not a copy. The matrix is declared after the light and so dies first;
    // releasing an attached light must therefore neither free nor read the matrix it follows.
    source->attach(&nodeTransformation);
    EXPECT_FALSE(light->setAbsoluteTransformation(translation(7, 8, 9)));
    // An ASSERT, since the lines below index the first record and would read past the end of an
    // empty list.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].text, kAttachedRefusal);
    EXPECT_EQ(log.records()[0].priority, 4);
    EXPECT_EQ(log.records()[0].tag, "Torvanel");
    // The refused matrix must not have reached the owner's: it still holds 4, 5, 6.
    EXPECT_EQ(light->getAbsoluteTransformation(), translation(4, 5, 6));

    nodeTransformation = translation(-1, 0, 2);
    // The getter returns the owner's matrix itself. That is why the owner can move without telling
    // the light, and why the reference is good only while that matrix exists.
    EXPECT_EQ(&light->getAbsoluteTransformation(), &nodeTransformation);
    EXPECT_EQ(light->getAbsoluteTransformation(), translation(-1, 0, 2));
}

TEST_F(Light, RefusalIsAnErrorLine)
{
    // Lets through nothing below error level, so the line still arriving proves the level it was
    // logged with. The light is attached to no matrix here, and the refusal holds all the same.
    logger.logger()->setLogLevel(talvek::ELL_ERROR);
    STransformationSource* source = nullptr;
    LightPtr light = CLight::allocate(&source);
    EXPECT_FALSE(light->setAbsoluteTransformation(CMatrix4<float>()));
    EXPECT_EQ(log.texts(), std::vector<std::string>{kAttachedRefusal});
}

TEST_F(Light, DetachingCopiesTheFollowedMatrix)
{
    STransformationSource* source = nullptr;
    LightPtr light = CLight::allocate(&source);
    CMatrix4<float> nodeTransformation = translation(1, 1, 1);
    source->attach(&nodeTransformation);

    // Copies the followed matrix into a new private one. The owner's later move to 9, 9, 9 is no
    // longer seen, and setting the light's transformation afterwards leaves the owner's matrix
    // alone.
    EXPECT_TRUE(source->detach());
    EXPECT_FALSE(source->isAttached());
    nodeTransformation = translation(9, 9, 9);
    EXPECT_EQ(light->getAbsoluteTransformation(), translation(1, 1, 1));
    EXPECT_TRUE(source->detach());  // already detached: nothing changes
    EXPECT_TRUE(light->setAbsoluteTransformation(translation(2, 2, 2)));
    EXPECT_EQ(nodeTransformation, translation(9, 9, 9));

    // Attaching again frees the private matrix (the leak check of the fixture sees it).
    source->attach(nullptr);
    EXPECT_EQ(light->getAbsoluteTransformation(), CMatrix4<float>());
}

TEST_F(Light, CloneCopiesTheSettingsAndStartsADetachedIdentity)
{
    STransformationSource* source = nullptr;
    LightPtr light = CLight::allocate(&source);
    CMatrix4<float> nodeTransformation = translation(3, 2, 1);
    source->attach(&nodeTransformation);
    makeSpot(*light);

    // The original follows a node at 3, 2, 1, but the clone neither follows that node nor takes
    // over its position. Moving the clone must leave the node's matrix unchanged.
    LightPtr clone = light->clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->getReferenceCount(), 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
    expectSameSettings(*clone, *light);
    EXPECT_FALSE(clone->getTransformationSource().isAttached());
    EXPECT_EQ(clone->getAbsoluteTransformation(), CMatrix4<float>());
    EXPECT_TRUE(clone->setAbsoluteTransformation(translation(5, 5, 5)));
    EXPECT_EQ(nodeTransformation, translation(3, 2, 1));

    // A clone asked for its source hands it out, attached to nothing.
    STransformationSource* cloneSource = nullptr;
    LightPtr attachedClone = clone->clone(&cloneSource);
    ASSERT_EQ(cloneSource, &attachedClone->getTransformationSource());
    // Attached is a state of its own, apart from having a matrix to follow: it is true here
    // although nothing was attached yet, and the transformation reads as the identity until the
    // caller attaches one.
    EXPECT_TRUE(cloneSource->isAttached());
    EXPECT_EQ(attachedClone->getAbsoluteTransformation(), CMatrix4<float>());
    // Compared with the first light, not with the clone it was made from, so the settings are
    // checked across two copies.
    expectSameSettings(*attachedClone, *light);
}

TEST_F(Light, OutOfMemory)
{
    testsupport::failNextTalvekAllocs(1);
    // Without memory for the light itself the result is null plus a log line, so callers have to
    // test the pointer.
    EXPECT_FALSE(CLight::allocate());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"CLight: out of memory for a light"});
    log.clear();

    // The light is made but its private matrix is not: it stays attached to the identity.
    testsupport::failNextTalvekAllocs(1, 1);
    LightPtr light = CLight::allocate();
    ASSERT_TRUE(light);
    EXPECT_TRUE(light->getTransformationSource().isAttached());
    EXPECT_EQ(light->getAbsoluteTransformation(), CMatrix4<float>());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  "STransformationSource::detach: out of memory for a light's matrix"});
}

TEST_F(Light, SerializesItsTenSettingsInOrder)
{
    LightPtr light = CLight::allocate();
    makeSpot(*light);
    const auto set = testsupport::adopt(new talvek::io::CAttributes);
    light->serializeAttributes(set.get(), nullptr);

    // The two arrays run in parallel: entry i of `names` belongs to entry i of `kinds`. A new
    // setting needs an entry in both, at the place where it is serialized, and a new count in the
    // check and the loop.
    const char* const names[] = {"Type",        "AmbientColor", "DiffuseColor",   "SpecularColor",
                                 "Attenuation", "Radius",       "InnerConeAngle", "OuterConeAngle",
                                 "Falloff",     "CastShadows"};
    const talvek::io::E_ATTRIBUTE_KIND kinds[] = {talvek::io::EAK_ENUM,     talvek::io::EAK_COLORF,
                                                  talvek::io::EAK_COLORF,   talvek::io::EAK_COLORF,
                                                  talvek::io::EAK_VECTOR3D, talvek::io::EAK_FLOAT,
                                                  talvek::io::EAK_FLOAT,    talvek::io::EAK_FLOAT,
                                                  talvek::io::EAK_FLOAT,    talvek::io::EAK_BOOL};
    ASSERT_EQ(set->getAttributeCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(set->getAttributeName(i), names[i]);
        EXPECT_EQ(set->getAttributeType(i), kinds[i]);
    }
    // The type is stored by name, so the text form does not depend on the enum's numbers.
    EXPECT_STREQ(set->getEnum("Type"), "Spot");

    // Straight back, without text in between, every value is exact; the defaults too.
    LightPtr copy = CLight::allocate();
    copy->deserializeAttributes(set.get(), nullptr);
    expectSameSettings(*copy, *light);
    // Emptied so that the set holds just the defaults. The copy carries the spot's settings at
    // this point, so matching the defaults afterwards proves that every setting is overwritten.
    set->clear();
    LightPtr defaults = CLight::allocate();
    defaults->serializeAttributes(set.get(), nullptr);
    copy->deserializeAttributes(set.get(), nullptr);
    expectSameSettings(*copy, *defaults);
}

TEST_F(Light, DeserializingKeepsTheTypeWhenTheNameIsMissingOrUnknown)
{
    LightPtr light = CLight::allocate();
    // Not the default type, so a light that kept its type can be told from one that was reset to a
    // point light.
    light->Type = talvek::video::ELT_DIRECTIONAL;
    const auto set = testsupport::adopt(new talvek::io::CAttributes);
    light->deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(light->Type, talvek::video::ELT_DIRECTIONAL);
    // The rest takes what the set gives for missing attributes.
    expectColor(light->AmbientColor, SColorf(0, 0, 0, 1));
    // Missing attributes overwrite, they do not keep: the white diffuse colour turns black, and
    // the radius falls from the largest float to 0. A partial set therefore cannot be used to
    // change a few settings of a light; the type is the exception.
    expectColor(light->DiffuseColor, SColorf(0, 0, 0, 1));
    EXPECT_EQ(light->Attenuation, vector3d<float>(0, 0, 0));
    EXPECT_EQ(light->Radius, 0.0f);
    EXPECT_EQ(light->OuterConeAngle, 0.0f);
    EXPECT_FALSE(light->CastShadows);

    set->addEnum("Type", "spot", nullptr);  // names are exact: "spot" is not "Spot"
    light->deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(light->Type, talvek::video::ELT_DIRECTIONAL);
    set->clear();
    set->addEnum("Type", "Ambient", nullptr);
    light->deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(light->Type, talvek::video::ELT_AMBIENT);
}

using testsupport::utf16le;

// Light files on disk below a data root of their own, under a comma-decimal locale where the
// machine has one (and where no test may skip, the locale must be there), so that numbers prove
// locale-independent.
class LightXml : public Light {
protected:
    // The trailing slash is needed because file names such as "spot.xml" are appended to this
    // path. `root` is a member and so exists before the constructor body runs.
    LightXml() { std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", root.path().c_str()); }
    // The path is a global of the engine. Clearing it here, before `root` is destroyed, keeps
    // later tests from resolving names in a directory of this test.
    ~LightXml() override { m_gAppPath[0] = '\0'; }

    void SetUp() override
    {
        // Done in SetUp because googletest does not allow fatal failures in a constructor. Where
        // the locale is missing but not required, the tests run on without it.
        if (!m_locale.active() && testsupport::glRequired())
            FAIL() << "the " << testsupport::kCommaLocale << " locale is required but missing";
    }

    void write(const CLight& light, const char* name)
    {
        light.serializeAttributes(set.get(), nullptr);
        const auto file = testsupport::adopt(talvek::io::createWriteFile(name, false));
        ASSERT_NE(file, nullptr);
        const auto xml = testsupport::adopt(new talvek::io::CXMLWriter(file.get()));
        {
            // The inner scope ends the attribute writer before the XML writer and the file it
            // writes through are released. The name given here becomes the root element, and
            // `read` has to ask for the same one.
            talvek::io::CXMLAttributesWriter writer(xml.get(), true, u"light");
            EXPECT_TRUE(writer.write(set.get()));
        }
    }

    void read(CLight& light, const char* name)
    {
        const auto file = testsupport::adopt(talvek::io::createReadFile(name));
        ASSERT_NE(file, nullptr);
        auto xml = testsupport::adopt(talvek::io::createIXMLReader(file.get()));
        {
            talvek::io::CXMLAttributesReader reader(xml.get(), false, u"light");
            EXPECT_TRUE(reader.read(set.get()));
        }
        // The XML reader is dropped before the light takes its values, so the attribute set must
        // hold copies of the text, not pointers into the reader.
        xml.reset();
        light.deserializeAttributes(set.get(), nullptr);
    }

    testsupport::TempDir root;
    const boost::intrusive_ptr<talvek::io::CAttributes> set =
        testsupport::adopt(new talvek::io::CAttributes);

private:
    // Active for the whole test. A number formatted by this locale would come out as 0,125, and
    // the comma also separates the components of colours and vectors, so the file could not be
    // read back correctly.
    testsupport::ScopedCommaLocale m_locale;
};

TEST_F(LightXml, RoundTripThroughTheAttributeXmlFile)
{
    LightPtr light = CLight::allocate();
    makeSpot(*light);
    // Set to something other than the identity, so that its absence from the file and the identity
    // of the loaded light mean something.
    ASSERT_TRUE(light->setAbsoluteTransformation(translation(1, 2, 3)));
    write(*light, "spot.xml");
    // The whole file is compared byte for byte: a little-endian UTF-16 byte order mark, single
    // line feeds, tabs for indentation, the ten settings in serialization order. Any change to the
    // writer's format fails here, and files already on disk would then differ from new ones.
    EXPECT_EQ(testsupport::readFile(root.file("spot.xml")),
              "\xFF\xFE" +
                  utf16le(u"<?xml version=\"1.0\"?>\n"
                          u"<light>\n"
                          u"\t<enum name=\"Type\" value=\"Spot\" />\n"
                          u"\t<colorf name=\"AmbientColor\" value=\"0.125, 0.25, 0.5, "
                          u"0.75\" />\n"
                          u"\t<colorf name=\"DiffuseColor\" value=\"0.9, 0.8, 0.7, "
                          u"0.6\" />\n"
                          u"\t<colorf name=\"SpecularColor\" value=\"0.5, 0, 1, 0.25\" />\n"
                          u"\t<vector3d name=\"Attenuation\" value=\"0.5, 0.01, "
                          u"0.0025\" />\n"
                          u"\t<float name=\"Radius\" value=\"250.5\" />\n"
                          u"\t<float name=\"InnerConeAngle\" value=\"10\" />\n"
                          u"\t<float name=\"OuterConeAngle\" value=\"30.5\" />\n"
                          u"\t<float name=\"Falloff\" value=\"1.5\" />\n"
                          u"\t<bool name=\"CastShadows\" value=\"false\" />\n"
                          u"</light>\n"));

    LightPtr loaded = CLight::allocate();
    read(*loaded, "spot.xml");
    // 0.9 or 0.01 may come back a few units off in the last place, hence the tolerance; the type
    // and the shadow flag must still match exactly.
    expectSameSettings(*loaded, *light, THROUGH_TEXT);
    EXPECT_EQ(loaded->getAbsoluteTransformation(), CMatrix4<float>());  // not serialized
}

// A light file written by hand (8-bit text, another tool's spacing, an exponent) reads the same
// way.
TEST_F(LightXml, ReadsALightFileWrittenElsewhere)
{
    testsupport::TempDir& dir = root;
    // Unlike the engine's own output this has an encoding declaration, two-space indentation and
    // no space before "/>". The reader must accept all of that, as well as 2.5e-3 for 0.0025.
    dir.write("ambient.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<light>\n"
                             "  <enum name=\"Type\" value=\"Ambient\"/>\n"
                             "  <colorf name=\"AmbientColor\" value=\"0.2, 0.3, 0.4, 1\"/>\n"
                             "  <colorf name=\"DiffuseColor\" value=\"1, 1, 1, 1\"/>\n"
                             "  <colorf name=\"SpecularColor\" value=\"0, 0, 0, 0\"/>\n"
                             "  <vector3d name=\"Attenuation\" value=\"1, 0.5, 2.5e-3\"/>\n"
                             "  <float name=\"Radius\" value=\"1000.25\"/>\n"
                             "  <float name=\"InnerConeAngle\" value=\"0\"/>\n"
                             "  <float name=\"OuterConeAngle\" value=\"45\"/>\n"
                             "  <float name=\"Falloff\" value=\"2\"/>\n"
                             "  <bool name=\"CastShadows\" value=\"true\"/>\n"
                             "</light>\n");
    LightPtr light = CLight::allocate();
    read(*light, "ambient.xml");
    EXPECT_EQ(light->Type, talvek::video::ELT_AMBIENT);
    // Compared exactly: decimals this short must parse to the same float as the literals here. The
    // attenuation written with an exponent is allowed the small tolerance instead.
    expectColor(light->AmbientColor, SColorf(0.2f, 0.3f, 0.4f, 1));
    expectColor(light->SpecularColor, SColorf(0, 0, 0, 0));
    EXPECT_EQ(light->Attenuation.Y, 0.5f);
    EXPECT_FLOAT_EQ(light->Attenuation.Z, 0.0025f);
    EXPECT_EQ(light->Radius, 1000.25f);
    EXPECT_EQ(light->OuterConeAngle, 45.0f);
    EXPECT_TRUE(light->CastShadows);
}

}  // namespace
