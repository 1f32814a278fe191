// The Collada force nodes built from kit documents: each kind's parameters in record order, the
// record kinds the database turns into nodes, the kit's bad documents (values missing, running
// past the file, not finite, kind 3), the particle scene's force nodes; attributes through
// attribute XML; the forces a node binds, which follow the node's placement and parameters and
// keep the node alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "ParticleSystemNodeTestSupport.h"
#include "databuild/BdaeSamples.h"
#include "particlesystem/CColladaParticleSystem.h"
#include "particlesystem/ForceTestSupport.h"
#include "particlesystem/PForceProxy.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/ColladaNodeTestSupport.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/particle_system/CForceSceneNode.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/SceneXmlTestSupport.h"
#include "talvek/video/AttributeFileSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using collada::particle_system::CDeflectorForceSceneNode;
using collada::particle_system::CForceSceneNode;
using collada::particle_system::CGravityForceSceneNode;
using collada::particle_system::CWindForceSceneNode;
using testsupport::adopt;
using Vec = core::vector3d<float>;

// Both constants stand in for bad input, in the records and in attribute sets. A NaN compares
// unequal even to itself, so no expected list contains one; the tests expect the 0 that replaces
// it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

namespace bdae = databuild::bdae;

// The fixture base supplies the file system and the log that the tests read. The helpers here turn
// in-memory records into a database, and a database index into an owned node.
class ForceNode : public nodestest::ColladaNodeTest {
protected:
    // Serializes the document to bytes, with the hooks applied by the writer, loads them under the
    // given name and wraps the resulting file in a database. A failed load is reported with EXPECT
    // because gtest's ASSERT macros need a function returning void; the test then goes on with a
    // database around a null file.
    collada::CColladaDatabase open(const std::string& name, const bdae::Document& document,
                                   const bdae::Hooks& hooks = {})
    {
        collada::CResFile* file = testsupport::loadBytes(files, name, bdae::write(document, hooks));
        EXPECT_TRUE(file) << name << " does not load";
        return collada::CColladaDatabase(intrusive_ptr<collada::CResFile>(file));
    }
    // The records keep their positions, so entry i of the list is what getForce(i) returns and
    // what node(db, i) builds.
    collada::CColladaDatabase forces(const std::vector<bdae::Force>& records)
    {
        bdae::Document document;
        document.forces = records;
        return open("forces.bdae", document);
    }
    // The database's node for record i (null when it makes none).
    static intrusive_ptr<CForceSceneNode> node(const collada::CColladaDatabase& db, int i)
    {
        // The creation reference is taken over rather than added to, so a node held just by the
        // returned pointer has a count of 1, which the binding tests rely on. The cast is
        // unchecked, but a null result stays null through it.
        return adopt(static_cast<CForceSceneNode*>(db.constructForce(db.getForce(i), nullptr)));
    }
};

// All of a node's parameters, the type as a float, in record order.
std::vector<float> parameters(const CForceSceneNode& node)
{
    // The record's kind decides which class the node is cast to, so a node must match its record.
    // The default branch stands for the deflector; kind 3 yields no node and therefore does not
    // get here.
    switch (node.getForce().Kind) {
    case collada::SForce::EK_GRAVITY: {
        const auto& g = static_cast<const CGravityForceSceneNode&>(node).getParameters();
        // The type is an integer turned into a float so that one list can hold everything; small
        // values such as -1 or 7 convert exactly.
        return {g.Strength, g.Decay, float(g.Type)};
    }
    case collada::SForce::EK_WIND: {
        const auto& w = static_cast<const CWindForceSceneNode&>(node).getParameters();
        // Fields are picked by name, so the type lands third, as in the record, wherever the
        // parameter block stores it.
        return {w.Strength, w.Decay, float(w.Type), w.Turbulence, w.Frequency, w.Scale};
    }
    default: {
        const auto& d = static_cast<const CDeflectorForceSceneNode&>(node).getParameters();
        return {d.Bounce, d.Variation, d.Chaos, d.Friction, d.InheritVelocity, d.Width, d.Length};
    }
    }
}

// Returns the pointer stored in the parameter block, not a copy of the matrix. A caller can thus
// check which matrix a force will read as well as what it contains.
const core::CMatrix4<float>* transformationOf(const CForceSceneNode& node)
{
    switch (node.getForce().Kind) {
    case collada::SForce::EK_GRAVITY:
        return static_cast<const CGravityForceSceneNode&>(node).getParameters().Transformation;
    case collada::SForce::EK_WIND:
        return static_cast<const CWindForceSceneNode&>(node).getParameters().Transformation;
    default:
        return static_cast<const CDeflectorForceSceneNode&>(node).getParameters().Transformation;
    }
}

TEST_F(ForceNode, EachKindTakesItsRecordsValuesInOrder)
{
    // The lists are compared with exact equality, which is why the expected fractions are float
    // literals: 9.8 in the record must come back as 9.8f. The last case gives a gravity five
    // values, and just the first three may show up.
    const struct {
        const char* Name;
        bdae::Force Record;
        std::vector<float> Expected;
    } cases[] = {
        {"planar gravity", {"g", 0, {9.8, 0, 0}}, {9.8f, 0, 0}},
        {"radial gravity, type -1", {"r", 0, {-2.5, 0.25, -1}}, {-2.5f, 0.25f, -1}},
        {"wind: type third in the record, last in the block",
         {"w", 1, {3, 0.5, 7, 1.5, 2, 9}},
         {3, 0.5f, 7, 1.5f, 2, 9}},
        {"deflector",
         {"d", 2, {0.8, 0.1, 0.2, 0.3, 0.4, 5, 6}},
         {0.8f, 0.1f, 0.2f, 0.3f, 0.4f, 5, 6}},
        {"extra values unread", {"x", 0, {1, 2, 0, 4, 5}}, {1, 2, 0}},
    };
    // The records are copied from the table in order, so index i below names the same case in the
    // table and in the database.
    std::vector<bdae::Force> records;
    for (const auto& c : cases)
        records.push_back(c.Record);
    const collada::CColladaDatabase db = forces(records);
    // Null on the first pass, when the box is compared with itself; each later pass demands the
    // previous node's address. The pointer is compared but not read through, so it does not matter
    // that the earlier node has been released.
    const core::aabbox3d<float>* sharedBox = nullptr;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const intrusive_ptr<CForceSceneNode> n = node(db, int(i));
        ASSERT_NE(n, nullptr);
        // Addresses are compared: the node refers to the database's own record, not to a copy of
        // it.
        EXPECT_EQ(&n->getForce(), db.getForce(int(i)));
        EXPECT_EQ(parameters(*n), cases[i].Expected);
        // The type is pinned as a raw number here, while other tests use ESNT_COLLADA_FORCE, so a
        // change to the constant's value fails in this test.
        EXPECT_EQ(std::uint32_t(n->getType()), 0x66656164u);
        EXPECT_EQ(n->getID(), -1);
        EXPECT_EQ(n->getPosition(), Vec(0, 0, 0));
        EXPECT_EQ(n->getScale(), Vec(1, 1, 1));
        const core::quaternion& q = n->getRotation();
        EXPECT_EQ(std::vector<float>({q.X, q.Y, q.Z, q.W}), std::vector<float>({0, 0, 0, 1}));
        // The block must point at the node's live absolute matrix. That link is what lets a bound
        // force follow later moves without being rebuilt.
        EXPECT_EQ(transformationOf(*n), &n->getAbsoluteTransformation());
        const core::aabbox3d<float>& box = n->getBoundingBox();
        EXPECT_EQ(box.MinEdge, Vec(-1, -1, -1));
        EXPECT_EQ(box.MaxEdge, Vec(1, 1, 1));
        EXPECT_EQ(&box, sharedBox ? sharedBox : &box);
        sharedBox = &box;
    }
    // The log is not cleared in this test, so this covers all five nodes: surplus values and
    // unusual types such as -1 and 7 are accepted without a message.
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(ForceNode, OnlyTheThreeKindsMakeNodes)
{
    // Kind 3 is the first value past the deflector's 2. The kind with just the top bit set would
    // be negative if read as a signed 32-bit number, so a signed upper-bound check alone would let
    // it pass. The valid gravity comes last to show that the refused records do not disturb the
    // ones after them.
    const collada::CColladaDatabase db = forces({{"unknown", 3, {1, 2, 3, 4, 5, 6, 7}},
                                                 {"huge", 0x80000000u, {1, 2, 3}},
                                                 {"g", 0, {1, 2, 0}}});
    EXPECT_EQ(db.constructForce(db.getForce(0), nullptr), nullptr);
    // Construction by id takes a different overload from the one above, which is given the record
    // itself; both must refuse an unknown kind.
    EXPECT_EQ(db.constructForce("huge", nullptr), nullptr);
    const intrusive_ptr<scene::ISceneNode> g = adopt(db.constructForce("g", nullptr));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getType(), collada::particle_system::ESNT_COLLADA_FORCE);
    EXPECT_TRUE(log.texts().empty());
}

// Holds just the class prefix; the cases add the kind, the id and the number of missing values.
// The other prefix runs on to the opening quote of the id, which notFinite() closes.
const std::string kLacks = "collada::particle_system::CForceSceneNode: ";
const std::string kNotFinite = "collada::particle_system::CForceSceneNode: force \"";

std::string notFinite(const std::string& id)
{
    return kNotFinite + id + "\" has a parameter that is not a finite number; it is 0";
}

TEST_F(ForceNode, NonFiniteValuesBecomeZeroWithOneLine)
{
    // The deflector has four bad values, a NaN of either sign and both infinities, yet may log one
    // line. Its finite neighbours 0.5, 0.2 and 3 must survive, so values are replaced one by one,
    // not as a whole block.
    const struct {
        const char* Name;
        bdae::Force Record;
        std::vector<float> Expected;
    } cases[] = {
        {"deflector with NaN and infinities",
         {"nan", 2, {0.5, NaN, 0.2, -NaN, INF, -INF, 3}},
         {0.5f, 0, 0.2f, 0, 0, 0, 3}},
        {"gravity, infinite strength", {"inf", 0, {INF, 1, 0}}, {0, 1, 0}},
        {"wind, NaN scale", {"w", 1, {1, 2, 1, 3, 4, NaN}}, {1, 2, 1, 3, 4, 0}},
    };
    std::vector<bdae::Force> records;
    for (const auto& c : cases)
        records.push_back(c.Record);
    const collada::CColladaDatabase db = forces(records);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        // Cleared before each node is built, because the message comes from construction and the
        // comparison below is with the complete log.
        log.clear();
        const intrusive_ptr<CForceSceneNode> n = node(db, int(i));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(log.texts(), std::vector<std::string>{notFinite(cases[i].Record.id)});
        EXPECT_EQ(parameters(*n), cases[i].Expected);
    }
}

// The kit's bad particle documents: the nodes of their three forces, "fall" (gravity),
// "breeze" (wind) and "floor" (deflector), and the lines they log.
TEST_F(ForceNode, TheKitsBadDocumentsGiveZeroesAndOneLineEach)
{
    // The three good value lists of the kit's forces, in record order. A case uses them for the
    // forces its damage does not touch, so damage to one record must not spread to the others.
    const std::vector<float> fall = {9.75f, 0.5f, 0};
    const std::vector<float> breeze = {2, 0.25f, 1, 0.5f, 3, 1.5f};
    const std::vector<float> floor = {0.5f, 0.125f, 0.25f, 0.75f, 1, 4, 6};
    // An empty list means that no node is expected, which differs from a node whose parameters are
    // all 0.
    const std::vector<float> none;
    // Missing values zero the whole block, while values that are not finite are replaced singly:
    // "breeze" keeps its type 1 in the last three cases, giving {0, 0, 1, 0, 0, 0}.
    const struct {
        const char* Name;
        std::vector<float> Expected[3];
        std::vector<std::string> Lines;
    } cases[] = {
        {"force-values-null.bdae",
         {{0, 0, 0}, breeze, floor},
         {kLacks + "gravity \"fall\" lacks its 3 parameter values; all are 0"}},
        {"force-values-past-end.bdae",
         {fall, breeze, {0, 0, 0, 0, 0, 0, 0}},
         {kLacks + "deflector \"floor\" lacks its 7 parameter values; all are 0"}},
        // No node, and nothing said.
        {"force-kind-3.bdae", {none, breeze, floor}, {}},
        {"nan-floats.bdae",
         {{0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
         {notFinite("fall"), notFinite("breeze"), notFinite("floor")}},
        {"inf-floats.bdae",
         {{0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
         {notFinite("fall"), notFinite("breeze"), notFinite("floor")}},
        {"minus-inf-floats.bdae",
         {{0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
         {notFinite("fall"), notFinite("breeze"), notFinite("floor")}},
    };
    const std::vector<bdae::samples::HookedDocument> hooked = bdae::samples::particleHooks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto h = std::find_if(hooked.begin(), hooked.end(),
                                    [&](const auto& d) { return d.name == c.Name; });
        // Must stop the test on a misspelt or removed document name, since the iterator is
        // dereferenced next.
        ASSERT_NE(h, hooked.end());
        const collada::CColladaDatabase db = open(c.Name, h->document, h->hooks);
        // Drops whatever loading may have logged, so that the lines compared are those from
        // building the three nodes, in index order.
        log.clear();
        for (int i = 0; i < 3; ++i) {
            const intrusive_ptr<CForceSceneNode> n = node(db, i);
            if (c.Expected[i].empty())
                EXPECT_EQ(n, nullptr);
            else if (n)
                EXPECT_EQ(parameters(*n), c.Expected[i]) << i;
            else
                ADD_FAILURE() << "no node for force " << i;
        }
        EXPECT_EQ(log.texts(), c.Lines);
    }
}

// The attribute names a node writes after those of the scene node base.
std::vector<std::string> ownAttributes(const scene::ISceneNode& node)
{
    // Counts the base's attributes through a qualified call, which bypasses virtual dispatch, then
    // cuts that many entries off the front of the full list. This holds as long as a node writes
    // the base's attributes before its own.
    const auto base = adopt(new io::CAttributes());
    node.ISceneNode::serializeAttributes(base.get(), nullptr);
    const std::vector<std::string> all = scenexml::describe(&node);
    return std::vector<std::string>(all.begin() + base->getAttributeCount(), all.end());
}

TEST_F(ForceNode, AttributesGoThroughAttributeXmlAndBack)
{
    // Records 0 to 2 are the originals and 3 to 5 are zeroed nodes of the same kinds, so record i
    // + 3 is the blank that reads what record i wrote. Any non-zero value in a blank must have
    // come from the file.
    const collada::CColladaDatabase db = forces({{"g", 0, {2, 0.5, 3}},
                                                 {"w", 1, {1, 2, 1, 4, 5, 6}},
                                                 {"d", 2, {0.5, 0.25, 0.125, 0.75, 1.5, 8, 16}},
                                                 {"g0", 0, {0, 0, 0}},
                                                 {"w0", 1, {0, 0, 0, 0, 0, 0}},
                                                 {"d0", 2, {0, 0, 0, 0, 0, 0, 0}}});
    // The two lists differ where the type is concerned. Gravity writes type 3 but the blank keeps
    // its 0; wind does not write its type 1 at all, so the blank's third value is 0 too. Gravity
    // also writes its decay ahead of its strength, unlike the record.
    const struct {
        const char* Name;
        std::vector<std::string> Written;
        // What the blank node holds after reading them.
        std::vector<float> Read;
    } cases[] = {
        {"gravity: type written, not read",
         {"decay=0.500000", "strength=2.000000", "type=3"},
         {2, 0.5f, 0}},
        {"wind",
         {"strength=1.000000", "decay=2.000000", "turbulence=4.000000", "frequency=5.000000",
          "scale=6.000000"},
         {1, 2, 0, 4, 5, 6}},
        {"deflector",
         {"bounce=0.500000", "variation=0.250000", "chaos=0.125000", "friction=0.750000",
          "inheritVelocity=1.500000", "width=8.000000", "length=16.000000"},
         {0.5f, 0.25f, 0.125f, 0.75f, 1.5f, 8, 16}},
    };
    const testsupport::TempDir dir;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].Name);
        const intrusive_ptr<CForceSceneNode> original = node(db, i);
        const intrusive_ptr<CForceSceneNode> blank = node(db, i + 3);
        const std::vector<std::string> written = ownAttributes(*original);
        // The float text is the set's; what matters is the names, their order and the values.
        ASSERT_EQ(written.size(), cases[i].Written.size());
        // Each entry has the form name=value. Names are compared as text and values as numbers, so
        // "0.5" would match "0.500000".
        for (std::size_t k = 0; k < written.size(); ++k) {
            const std::string& w = written[k];
            const std::string& e = cases[i].Written[k];
            EXPECT_EQ(w.substr(0, w.find('=')), e.substr(0, e.find('=')));
            EXPECT_EQ(std::stof(w.substr(w.find('=') + 1)), std::stof(e.substr(e.find('=') + 1)));
        }
        // This set holds the base's attributes as well, so the file is a complete node description
        // and not just the force's part.
        const auto out = adopt(new io::CAttributes());
        original->serializeAttributes(out.get(), nullptr);
        const std::string path = dir.file(std::string("force") + char('0' + i) + ".xml");
        attributefile::write(out.get(), path.c_str());
        scenexml::expectXmllintAccepts(path);
        // A fresh set, so that what the blank node receives can come from nowhere but the file.
        const auto in = adopt(new io::CAttributes());
        ASSERT_TRUE(attributefile::read(path.c_str(), in.get()));
        blank->deserializeAttributes(in.get(), nullptr);
        EXPECT_EQ(parameters(*blank), cases[i].Read);
    }
    EXPECT_TRUE(log.texts().empty());
}

// One attribute set is read by both nodes: "decay" and "scale" concern the wind, "friction" and
// "length" the deflector, and each node passes over the other's. Attributes absent from the set,
// such as "strength", leave the old value in place.
TEST_F(ForceNode, ReadingKeepsWhatIsMissingAndZeroesWhatIsNotFinite)
{
    const collada::CColladaDatabase db =
        forces({{"w", 1, {1, 2, 0, 4, 5, 6}}, {"d", 2, {1, 2, 3, 0.5f, 5, 6, 7}}});
    const intrusive_ptr<CForceSceneNode> wind = node(db, 0);
    const intrusive_ptr<CForceSceneNode> deflector = node(db, 1);
    const auto in = adopt(new io::CAttributes());
    // A NaN does not count as missing: the decay goes from 2 to 0 instead of staying 2. The huge
    // 1e30 and the negative length are finite and are kept as given, so reading applies no range
    // limit to them.
    in->addFloat("decay", NaN);
    in->addFloat("scale", 1e30f);
    in->addFloat("friction", -INF);
    in->addFloat("length", -2);
    log.clear();
    wind->deserializeAttributes(in.get(), nullptr);
    deflector->deserializeAttributes(in.get(), nullptr);
    EXPECT_EQ(parameters(*wind), (std::vector<float>{1, 0, 0, 4, 5, 1e30f}));
    EXPECT_EQ(parameters(*deflector), (std::vector<float>{1, 2, 3, 0, 5, 6, -2}));
    // One line per node, in the order in which they read the set.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "collada::particle_system::CForceSceneNode: force \"w\" has a parameter that "
                  "is not a finite number; it is 0",
                  "collada::particle_system::CForceSceneNode: force \"d\" has a parameter that "
                  "is not a finite number; it is 0"}));
}

TEST_F(ForceNode, ABoundForceFollowsTheNodeAndKeepsItAlive)
{
    const collada::CColladaDatabase db = forces({{"g", 0, {0.001f, 0, 0}}});
    // Held as a raw pointer on purpose: the test owns the creation reference and gives it up by
    // hand with drop() further down, while the force is still bound.
    CGravityForceSceneNode* gravity =
        static_cast<CGravityForceSceneNode*>(db.constructForce("g", nullptr));
    ASSERT_NE(gravity, nullptr);
    forcetest::CForceContext context;
    context.getParticles().resize(1);
    // The context takes over the new force. The count of 2 is the creator's reference plus the one
    // the force holds on its node.
    context.addPForce(gravity->createForce());
    EXPECT_EQ(gravity->getReferenceCount(), 2);
    // Looks the particle up again at each call and returns a copy, so every check sees the
    // velocity after the latest step.
    const auto velocity = [&] { return context.getParticles()[0].Velocity; };

    // 1000 x 0.001 x 0.5 along the node's Z axis.
    context.step(0.5f);
    EXPECT_EQ(velocity(), Vec(0, 0, 0.5f));
    // Turned a quarter about X: the pull follows the node's new Z axis.
    gravity->setRotation(core::quaternion(Vec(float(core::DEGTORAD64) * 90, 0, 0)));
    // Setting the rotation does not by itself refresh the absolute matrix, which is what the force
    // reads through its block; this update has to come before the next step.
    gravity->updateAbsolutePosition(false);
    const core::CMatrix4<float>& m = gravity->getAbsoluteTransformation();
    // Elements 8 to 10 are the matrix's Z axis. After the quarter turn it lies along Y, and the
    // checks multiply by z.Y so that they hold for either sign.
    const Vec z(m[8], m[9], m[10]);
    ASSERT_NEAR(std::fabs(z.Y), 1.f, 1e-6f);
    context.step(0.5f);
    // The turned pull adds 0.5 along the new axis, while the 0.5 gained along Z in the first step
    // remains, as nothing acts on it any more.
    EXPECT_NEAR(velocity().Y, 0.5f * z.Y, 1e-6f);
    EXPECT_NEAR(velocity().Z, 0.5f, 1e-6f);
    // New parameters act at the next step.
    const auto in = adopt(new io::CAttributes());
    in->addFloat("strength", -0.002f);
    gravity->deserializeAttributes(in.get(), nullptr);
    context.step(0.5f);
    // One step now adds 1000 x -0.002 x 0.5 = -1 along the axis, taking the velocity from 0.5 to
    // -0.5.
    EXPECT_NEAR(velocity().Y, -0.5f * z.Y, 1e-6f);

    // The creator's reference goes: the force's keeps the node and its block.
    gravity->drop();
    context.step(0.5f);
    // A further -1 takes it from -0.5 to -1.5, which shows that the force still reads the strength
    // from the node's block after the creator has let go.
    EXPECT_NEAR(velocity().Y, -1.5f * z.Y, 1e-6f);
    // Removing the force releases the last reference to the node, so neither the raw pointer nor
    // the matrix reference taken from it may be used after this.
    context.removePForce(0);
    EXPECT_EQ(context.forceCount(), 0u);
    // The node is gone with the force (the sanitizer build checks that nothing leaks).
}

TEST_F(ForceNode, EachKindBindsItsForceAndTheDeflectorRemembersWhereItWas)
{
    const collada::CColladaDatabase db = forces(
        {{"g", 0, {1, 0, 0}}, {"w", 1, {1, 0, 0, 0, 0, 0}}, {"d", 2, {1, 0, 0, 0, 0, 1, 1}}});
    // Expected priorities in record order: gravity and wind share 0, the deflector has 1.
    const int priorities[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const intrusive_ptr<CForceSceneNode> n = node(db, i);
        // The node is placed and its matrix updated before the force is created, because the
        // deflector's snapshot is checked right after creation, without any step in between.
        n->setPosition(Vec(1, 2, 3));
        n->updateAbsolutePosition(false);
        // The caller owns what createForce() returns; here no context takes it over.
        std::unique_ptr<CForceSceneNode::Force> force(n->createForce());
        ASSERT_NE(force, nullptr);
        EXPECT_EQ(force->getPriority(), priorities[i]);
        EXPECT_EQ(n->getReferenceCount(), 2);
        if (i == 2) {
            using Proxy = ps::PForceProxy<ps::SParticle, ps::PDeflector<ps::SParticle>>;
            // The downcast fits the deflector's force alone, hence the test on the index.
            const auto& deflector = static_cast<const Proxy&>(*force).getForce();
            // The key is the address of the parameter block, so it identifies the node the force
            // came from.
            EXPECT_EQ(force->getKey(), deflector.getParameters());
            EXPECT_EQ(deflector.getSnapshot().getTranslation(), Vec(1, 2, 3));
        }
        // Destroying the force must give back its reference to the node, taking the count from 2
        // to 1.
        force.reset();
        EXPECT_EQ(n->getReferenceCount(), 1);
    }
}

TEST_F(ForceNode, BindingToASystemNodeWithoutASystemLeavesNothingBehind)
{
    const collada::CColladaDatabase db = forces({{"d", 2, {1, 0, 0, 0, 0, 1, 1}}});
    const intrusive_ptr<CForceSceneNode> deflector = node(db, 0);
    const intrusive_ptr<collada::CParticleSystemSceneNode> system =
        adopt(new collada::CParticleSystemSceneNode(db, nullptr, nullptr, nullptr));
    // Neither a system node without a particle system nor a null target can take a force. The
    // count of 1 below shows that no force was left behind holding the node.
    deflector->bind(system.get());
    deflector->bind(nullptr);
    EXPECT_EQ(deflector->getReferenceCount(), 1);
}

TEST_F(ForceNode, TheKitsParticleSceneHoldsEachForceBelowItsNode)
{
    const collada::CColladaDatabase db = open("particles.bdae", bdae::samples::particleSystems());
    const intrusive_ptr<collada::CRootSceneNode> root = adopt(db.constructScene(nullptr));
    ASSERT_NE(root, nullptr);
    // The positions compared below are read from absolute matrices, so the whole tree is brought
    // up to date first.
    root->updateAbsolutePosition(true);
    const struct {
        const char* Node;
        std::vector<float> Parameters;
        Vec Position;
    } cases[] = {
        {"fall-node", {9.75f, 0.5f, 0}, Vec(0, 5, 0)},
        {"breeze-node", {2, 0.25f, 1, 0.5f, 3, 1.5f}, Vec(-2, 1, 0)},
        {"floor-node", {0.5f, 0.125f, 0.25f, 0.75f, 1, 4, 6}, Vec(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node);
        scene::ISceneNode* holder = root->getSceneNodeFromUID(c.Node);
        ASSERT_NE(holder, nullptr);
        // Children are filtered by type before the cast, so a holder may have other children, but
        // exactly one force.
        std::vector<const CForceSceneNode*> forces;
        for (const scene::ISceneNode& child : holder->getChildren())
            if (child.getType() == collada::particle_system::ESNT_COLLADA_FORCE)
                forces.push_back(static_cast<const CForceSceneNode*>(&child));
        ASSERT_EQ(forces.size(), 1u);
        EXPECT_EQ(parameters(*forces[0]), c.Parameters);
        // A force node starts at its parent's origin, so its absolute translation is the holder's
        // position, for example (0, 5, 0) for "fall-node".
        EXPECT_EQ(transformationOf(*forces[0])->getTranslation(), c.Position);
    }
}

}  // namespace

using ForceScene = particletest::ParticleSceneTest;

// The kit's particle scene, its emitters naming the nodes that hold the forces: "sparks" all
// three, "puff" the gravity, "jet" none. Each binding adds a force holding its node; gravity
// speeds up the puff's particles and leaves the jet's alone; dropping the scene frees the forces
// and their nodes (the sanitizer build checks).
TEST_F(ForceScene, EmittersBindTheForcesOfTheNodesTheyName)
{
    const intrusive_ptr<collada::CRootSceneNode> built =
        scene("particles.bdae", bdae::samples::particleSystems());
    ASSERT_TRUE(built);
    // Returns -1 for an emitter that is absent or has no system, so the failure cannot be mistaken
    // for the count of 0 that "jet" must have.
    const auto forceCount = [&](const char* emitter) {
        collada::CParticleSystemSceneNode* node = built->getParticleSystem(emitter);
        EXPECT_TRUE(node && node->getParticleSystem()) << emitter;
        return node && node->getParticleSystem()
                   ? static_cast<ps::CColladaParticleSystem*>(node->getParticleSystem())
                         ->getPForceCount()
                   : -1;
    };
    EXPECT_EQ(forceCount("sparks"), 3);
    EXPECT_EQ(forceCount("puff"), 1);
    EXPECT_EQ(forceCount("jet"), 0);
    // Takes the holder's first child as the force without checking its type, so the scene must put
    // the force first below each holder.
    const auto forceNode = [&](const char* holder) -> const CForceSceneNode* {
        const scene::ISceneNode* node = built->getSceneNodeFromUID(holder);
        if (!node || node->getChildren().empty())
            return nullptr;
        return static_cast<const CForceSceneNode*>(&node->getChildren().front());
    };
    const CForceSceneNode* fall = forceNode("fall-node");
    const CForceSceneNode* breeze = forceNode("breeze-node");
    const CForceSceneNode* floor = forceNode("floor-node");
    ASSERT_TRUE(fall && breeze && floor);
    // Each holds its parent's reference and one per binding.
    EXPECT_EQ(fall->getReferenceCount(), 3);
    // One for the parent and one for "sparks" make 2; "fall" reaches 3 because "puff" binds it as
    // well.
    EXPECT_EQ(breeze->getReferenceCount(), 2);
    EXPECT_EQ(floor->getReferenceCount(), 2);

    // Fixes the seed of the drand48 family, so random numbers drawn from it are the same in every
    // run.
    srand48(1);
    // Eleven updates 50 ms apart, starting at 0. Strength 9.75 x 1000 gives 9750 units/s², so a
    // full step before any decay adds 9750 x 0.05 = 487.5 units/s, far above the limit of 100 used
    // below.
    for (unsigned ms = 0; ms <= 500; ms += 50)
        built->onAnimate(ms);
    const auto& puff = built->getParticleSystem("puff")->getParticleSystem()->getParticles();
    const auto& jet = built->getParticleSystem("jet")->getParticleSystem()->getParticles();
    // Without particles the loops below would pass without checking anything.
    ASSERT_FALSE(puff.empty());
    ASSERT_FALSE(jet.empty());
    // 9750 units/s² for at least one 50 ms step, against speeds of 3 (1 +- 1/16).
    for (const ps::SParticle& p : puff)
        EXPECT_GT(p.Velocity.getLength(), 100.f);
    // The fastest unforced particle moves at 3 x (1 + 1/16) = 3.1875, just under the limit of 3.2,
    // so even a weak pull on the jet would show.
    for (const ps::SParticle& p : jet)
        EXPECT_LT(p.Velocity.getLength(), 3.2f);
}
