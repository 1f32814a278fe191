// The scene particle node's attributes, clone and factory row with the real emitters and
// affectors: the attribute layout, a save and restore of a box emitter with gravity and fade-out,
// the restore table (emitter kinds, affector kinds, where reading stops), the clone of every
// emitter kind, a scene XML round trip that xmllint accepts, and hostile attribute XML stepped 50
// times with the clock running backwards at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../BuiltInNodeTestSupport.h"
#include "../SceneXmlTestSupport.h"
#include "ParticleNodeDoubles.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/scene/CParticleSystemSceneNode.h"
#include "talvek/scene/IParticleAnimatedMeshSceneNodeEmitter.h"
#include "talvek/scene/IParticleBoxEmitter.h"
#include "talvek/scene/IParticleCylinderEmitter.h"
#include "talvek/scene/IParticleFadeOutAffector.h"
#include "talvek/scene/IParticleGravityAffector.h"
#include "talvek/scene/IParticleMeshEmitter.h"
#include "talvek/scene/IParticleRingEmitter.h"
#include "talvek/scene/IParticleSizeAffector.h"
#include "talvek/scene/IParticleSphereEmitter.h"
#include "talvek/scene/IParticleSpinAffector.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace particletest;
using boost::intrusive_ptr;
using testsupport::adopt;
using video::SColor;
using Lines = std::vector<std::string>;

// Components run alpha, red, green, blue. The layout test depends on this: BLUE's alpha of 128 is
// saved as 128 / 255 = 0.501961, ahead of 0, 0, 1.
const SColor RED(255, 255, 0, 0);
const SColor BLUE(128, 0, 0, 255);

// Helpers shared by the tests: makeNode and equip build a node, save turns it into attributes, and
// ownAttributes and kinds reduce the result to lists of strings. Whole lists are then compared at
// once, so a wrong order, a missing entry or an extra one fails the same check.
class ParticleNodeAttributes : public nodetest::NodeTest {
protected:
    // Gives a node without an emitter or affectors, with ID 9 and a position other than the
    // origin, so that a clone which dropped either would differ. The returned pointer takes over
    // the reference from new instead of adding one, which the reference counts checked below rely
    // on.
    static intrusive_ptr<CParticleSystemSceneNode> makeNode()
    {
        return adopt(new CParticleSystemSceneNode(false, 9, V3(1, 2, 3), V3(0, 0, 0), V3(1, 1, 1)));
    }

    // A box emitter (centred, as its attributes keep only the half size), gravity, then fade-out.
    static void equip(CParticleSystemSceneNode& node)
    {
        // The round trip through scene XML finds the loaded node again by this name, so it has to
        // stay unique within that scene.
        node.setName("sparks");
        // Global particles off and a size of 3 by 4 both differ from a fresh node's values (on, 5
        // by 5). A restore that skipped them would therefore show up.
        node.setParticlesAreGlobal(false);
        node.setParticleSize(core::dimension2d<float>(3, 4));
        // The box spans 4, 6 and 8 units about the origin and is saved as its half size 2, 3, 4.
        // Moving it off centre would break the comparisons after a restore, since the centre isn't
        // among the attributes. The remaining values are the direction, 20 to 40 particles a
        // second, the two colours, a life of 300 to 900 ms and an angle of 15 degrees.
        const auto box =
            adopt(node.createBoxEmitter(core::aabbox3d<float>(-2, -3, -4, 2, 3, 4), V3(0, 0.5f, 0),
                                        20, 40, RED, BLUE, 300, 900, 15));
        // The node takes its own reference, so the local pointer may go at the end of this
        // function. The same holds for both affectors below.
        node.setEmitter(box.get());
        // Both values are away from what a gravity affector has without attributes, (0, -0.03, 0)
        // and 1000, so a restore that fell back to those would be noticed.
        const auto gravity = adopt(node.createGravityAffector(V3(0, -0.25f, 0), 750));
        node.addAffector(gravity.get());
        const auto fade = adopt(node.createFadeOutParticleAffector(BLUE, 400));
        node.addAffector(fade.get());
    }

    // Null options give the plain layout. Options with the EXTENDED flag add one more affector
    // entry at the end, as the layout test shows.
    static intrusive_ptr<io::CAttributes> save(const CParticleSystemSceneNode& node,
                                               io::SAttributeReadWriteOptions* options = nullptr)
    {
        auto out = adopt(new io::CAttributes());
        node.serializeAttributes(out.get(), options);
        return out;
    }

    // "<type> <name>=<value>" from "GlobalParticles" on.
    static Lines ownAttributes(const io::CAttributes& attributes)
    {
        Lines lines;
        // Starting at GlobalParticles leaves out what precedes the particle node's own part. A
        // negative index from findAttribute ends the loop at once, so a missing GlobalParticles
        // gives an empty list and not an error.
        for (int i = attributes.findAttribute("GlobalParticles");
             i >= 0 && i < attributes.getAttributeCount(); ++i) {
            std::string type;
            // Type names come as 16-bit characters and are narrowed one by one, which keeps them
            // intact only as long as they are plain ASCII.
            for (const char16_t* c = attributes.getAttributeTypeString(i); *c; ++c)
                type.push_back(static_cast<char>(*c));
            lines.push_back(type + " " + attributes.getAttributeName(i) + "=" +
                            attributes.getString(i).c_str());
        }
        return lines;
    }

    // Puts the emitter's kind first, or "no emitter", then the affectors in the node's order. A
    // node with a box, gravity and fade-out gives Box, Gravity, FadeOut.
    static Lines kinds(CParticleSystemSceneNode& node)
    {
        // The type indexes the name table directly, so the emitter must be of a named kind. A
        // CBatchEmitter reports EPET_COUNT, which is past the names, and must not be passed
        // through here.
        Lines out{node.getEmitter() ? ParticleEmitterTypeNames[node.getEmitter()->getType()]
                                    : "no emitter"};
        for (std::uint32_t i = 0; i < node.getAffectorCount(); ++i)
            out.push_back(ParticleAffectorTypeNames[node.getAffector(i)->getType()]);
        return out;
    }
};

// The order matters as much as the values: attribute names repeat (each affector starts with
// another "Affector"), so a value belongs to an affector by its position alone.
TEST_F(ParticleNodeAttributes, LayoutIsTheNodeThenTheEmitterThenEachAffector)
{
    auto node = makeNode();
    equip(*node);
    // Written out by hand from the values in equip. Changing a value there, or the order in which
    // the node, an emitter or an affector writes, means changing this list too.
    const Lines layout = {"bool GlobalParticles=false",
                          "float ParticleWidth=3",
                          "float ParticleHeight=4",
                          "enum Emitter=Box",
                          "vector3d Box=2, 3, 4",
                          "vector3d Direction=0, 0.5, 0",
                          "int MinParticlesPerSecond=20",
                          "int MaxParticlesPerSecond=40",
                          "color MinStartColor=1, 1, 0, 0",
                          "color MaxStartColor=0.501961, 0, 0, 1",
                          "int MinLifeTime=300",
                          "int MaxLifeTime=900",
                          "int MaxAngleDegrees=15",
                          "enum Affector=Gravity",
                          "vector3d Gravity=0, -0.25, 0",
                          "float TimeForceLost=750",
                          "enum Affector=FadeOut",
                          "color TargetColor=0.501961, 0, 0, 1",
                          "float FadeOutTime=400"};
    EXPECT_EQ(ownAttributes(*save(*node)), layout);
    // With EXTENDED set, a trailing "None" entry follows the real affectors. It does no harm when
    // read back, because the restore table below shows None being skipped.
    io::SAttributeReadWriteOptions editor;
    editor.flags = io::SAttributeReadWriteOptions::EXTENDED;
    Lines extended = layout;
    extended.push_back("enum Affector=None");
    EXPECT_EQ(ownAttributes(*save(*node, &editor)), extended);

    // Without an emitter the kind is past the names: an empty value.
    auto bare = makeNode();
    EXPECT_EQ(ownAttributes(*save(*bare)),
              (Lines{"bool GlobalParticles=true", "float ParticleWidth=5", "float ParticleHeight=5",
                     "enum Emitter="}));
}

// Saves an equipped node and reads the attributes into a second one, then compares kinds, the full
// description and who owns the new objects.
TEST_F(ParticleNodeAttributes, BoxEmitterWithGravityAndFadeOutComesBackInOrder)
{
    auto node = makeNode();
    equip(*node);
    const auto attributes = save(*node);
    // ID, position and contents all differ from the saved node's, so a matching description can
    // come only from the attributes that were read.
    auto restored =
        adopt(new CParticleSystemSceneNode(false, 0, V3(0, 0, 0), V3(0, 0, 0), V3(1, 1, 1)));
    restored->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(kinds(*restored), (Lines{"Box", "Gravity", "FadeOut"}));
    EXPECT_EQ(scenexml::describe(restored.get()), scenexml::describe(node.get()));
    EXPECT_FALSE(restored->getParticlesAreGlobal());
    // The node holds the only reference of what it made.
    EXPECT_EQ(restored->getEmitter()->getReferenceCount(), 1);
    EXPECT_EQ(restored->getAffector(0)->getReferenceCount(), 1);
}

// Each case starts from a node that already has a point emitter and a spin affector, writes some
// attributes and reads them. The old spin shows what reading does to existing affectors: it stays
// when there is no Emitter attribute and is gone in the "point with its defaults" case, where
// there is one.
TEST_F(ParticleNodeAttributes, RestoreTable)
{
    // The kind is passed as text and not as an index, which lets a case write a name such as
    // "Bogus" that the table doesn't hold.
    const auto add = [](io::CAttributes& a, const char* kind, const char* const* names,
                        const char* name) { a.addEnum(name, kind, names); };
    const auto emitterKind = [&](io::CAttributes& a, const char* kind) {
        add(a, kind, ParticleEmitterTypeNames, "Emitter");
    };
    const auto affector = [&](io::CAttributes& a, const char* kind) {
        add(a, kind, ParticleAffectorTypeNames, "Affector");
    };
    // A case's write function fills an empty attribute list, and its kinds are what the node must
    // hold after reading it. The lambdas capture the local helpers by reference, so the table
    // can't be used outside this test.
    const struct {
        const char* name;
        std::function<void(io::CAttributes&)> write;
        Lines kinds;
    } cases[] = {
        // The node's settings stay as they were.
        {"no emitter attribute", [](io::CAttributes&) {}, {"Point", "Spin"}},
        {"point with its defaults",
         [&](io::CAttributes& a) { emitterKind(a, "Point"); },
         {"Point"}},
        {"box with its defaults", [&](io::CAttributes& a) { emitterKind(a, "Box"); }, {"Box"}},
        // Without an emitter, affectors are read from index 1.
        {"sphere makes none, affectors from index 1",
         [&](io::CAttributes& a) {
             // Emitter is index 0, so Spin sits at index 1, just where reading begins, and is made
             // although the sphere isn't.
             emitterKind(a, "Sphere");
             affector(a, "Spin");
             a.addFloat("SpinTime", 250);
         },
         {"no emitter", "Spin"}},
        {"unknown kind",
         [&](io::CAttributes& a) {
             // Emitter is index 0, Id is 1 and Spin is 2. Reading begins at 1, meets a name other
             // than "Affector" and stops, so the spin affector is never reached.
             emitterKind(a, "Bogus");
             a.addInt("Id", 4);
             affector(a, "Spin");
         },
         {"no emitter"}},
        {"every affector kind, attract and rotate skipped",
         [&](io::CAttributes& a) {
             // MaxAngleDegrees is the last attribute a box emitter writes, so the affectors after
             // it stand where a saved node has them.
             emitterKind(a, "Box");
             a.addInt("MaxAngleDegrees", 0);
             // Eight entries give four affectors. None, Attract and Rotate stand before kinds that
             // are made, which proves that a skipped entry doesn't end the reading. The affectors
             // have no values of their own here and keep their defaults.
             for (const char* kind :
                  {"Attract", "FadeOut", "None", "Gravity", "Rotate", "Size", "Spin", "Bogus"})
                 affector(a, kind);
         },
         {"Box", "FadeOut", "Gravity", "Size", "Spin"}},
        {"another name ends the affectors",
         [&](io::CAttributes& a) {
             // The Gravity vector belongs to the gravity affector and is consumed with it. Note
             // belongs to nothing, so reading ends there and the Size entry behind it is ignored.
             emitterKind(a, "Point");
             a.addInt("MaxAngleDegrees", 0);
             affector(a, "Gravity");
             a.addVector3d("Gravity", V3(0, 1, 0));
             a.addString("Note", "stop");
             affector(a, "Size");
         },
         {"Point", "Gravity"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case keeps the result of one from leaking into the next.
        auto node = makeNode();
        const auto point = adopt(node->createPointEmitter(V3(0, 1, 0), 1, 2, RED, RED, 10, 20, 0));
        node->setEmitter(point.get());
        const auto spin = adopt(node->createSpinAffector(500, 0));
        node->addAffector(spin.get());
        const auto attributes = adopt(new io::CAttributes());
        c.write(*attributes);
        node->deserializeAttributes(attributes.get(), nullptr);
        EXPECT_EQ(kinds(*node), c.kinds);
    }

    // The values a new affector reads from its own attributes.
    auto node = makeNode();
    const auto attributes = adopt(new io::CAttributes());
    // Ring is another kind that restoring doesn't make. The affectors behind it are still read, as
    // they begin at index 1.
    emitterKind(*attributes, "Ring");
    affector(*attributes, "Spin");
    attributes->addFloat("SpinTime", 250);
    attributes->addFloat("Variation", 3);
    // Gravity is written without values on purpose, so that the defaults can be checked next to a
    // spin affector that has both of its own.
    affector(*attributes, "Gravity");
    node->deserializeAttributes(attributes.get(), nullptr);
    // An assertion and not an expectation, because the casts below are valid only if Spin and
    // Gravity really are at indices 0 and 1.
    ASSERT_EQ(kinds(*node), (Lines{"no emitter", "Spin", "Gravity"}));
    const auto* spin = static_cast<IParticleSpinAffector*>(node->getAffector(0));
    EXPECT_EQ(spin->getSpinTime(), 250.f);
    EXPECT_EQ(spin->getVariation(), 3.f);
    const auto* gravity = static_cast<IParticleGravityAffector*>(node->getAffector(1));
    EXPECT_EQ(gravity->getGravity(), V3(0, -0.03f, 0));
    EXPECT_EQ(gravity->getTimeForceLost(), 1000.f);
}

// The common settings of two emitters.
void expectSameCommonSettings(const IParticleEmitter& a, const IParticleEmitter& b)
{
    // Covers what can be read through the base interface here. Life times, angles and shape values
    // are compared by the callers after casting to the emitter's own type.
    EXPECT_EQ(a.getType(), b.getType());
    EXPECT_EQ(a.getDirection(), b.getDirection());
    EXPECT_EQ(a.getMinParticlesPerSecond(), b.getMinParticlesPerSecond());
    EXPECT_EQ(a.getMaxParticlesPerSecond(), b.getMaxParticlesPerSecond());
    EXPECT_EQ(a.getMinStartColor(), b.getMinStartColor());
    EXPECT_EQ(a.getMaxStartColor(), b.getMaxStartColor());
}

// Tells apart what a clone copies (settings, emitter, material), what it shares (affectors) and
// what it leaves behind (live particles).
TEST_F(ParticleNodeAttributes, CloneHasItsOwnEmitterOfTheSameSettings)
{
    auto node = makeNode();
    node->setName("fountain");
    node->setPosition(V3(4, 5, 6));
    node->setScale(V3(2, 2, 2));
    // This size, and global particles switched off below, differ from a new node's 5 by 5 and on,
    // so a clone that kept the constructor's values would fail.
    node->setParticleSize(core::dimension2d<float>(7, 8));
    node->setParticlesAreGlobal(false);
    const intrusive_ptr<video::CMaterial> flat = material("flat", true);
    node->setMaterial(flat);
    const auto sphere = adopt(node->createSphereEmitter(V3(1, -1, 2), 3.5f, V3(0, 0.2f, 0), 7, 9,
                                                        RED, BLUE, 100, 200, 30));
    node->setEmitter(sphere.get());
    const auto gravity = adopt(node->createGravityAffector(V3(0, -1, 0), 10));
    node->addAffector(gravity.get());
    // Two steps move the node's clock to 5000. The clone has to carry on from that time, yet begin
    // with no particles of its own.
    node->step(100);
    node->step(5000);

    // The clone arrives with one reference that the caller owns, and adopt takes it over. The cast
    // is valid because the node cloned is a particle node.
    const auto copy = adopt(static_cast<CParticleSystemSceneNode*>(node->clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), ESNT_PARTICLE_SYSTEM);
    EXPECT_STREQ(copy->getName(), "fountain");
    EXPECT_EQ(copy->getID(), 9);
    EXPECT_EQ(copy->getPosition(), V3(4, 5, 6));
    EXPECT_EQ(copy->getScale(), V3(2, 2, 2));
    EXPECT_EQ(copy->getParticleSize(), core::dimension2d<float>(7, 8));
    EXPECT_FALSE(copy->getParticlesAreGlobal());
    EXPECT_EQ(copy->getLastEmitTime(), 5000u);
    EXPECT_EQ(copy->getNumberOfParticles(), 0u);
    ASSERT_NE(copy->getMaterial(0), nullptr);
    // The material is a separate object with the same name, so a change to the clone's material
    // doesn't reach the original's.
    EXPECT_NE(copy->getMaterial(0), flat);
    EXPECT_EQ(copy->getMaterial(0)->getName(), flat->getName());
    // Affectors are shared.
    ASSERT_EQ(copy->getAffectorCount(), 1u);
    EXPECT_EQ(copy->getAffector(0), gravity.get());
    // Three holders: the local pointer, the node and its clone. Because the object is the same, a
    // change to this affector affects both nodes.
    EXPECT_EQ(gravity->getReferenceCount(), 3);

    auto* copied = static_cast<IParticleSphereEmitter*>(copy->getEmitter());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, sphere.get());
    // Unlike the affector, the emitter is new and held by the clone alone.
    EXPECT_EQ(copied->getReferenceCount(), 1);
    expectSameCommonSettings(*copied, *sphere);
    EXPECT_EQ(copied->getCenter(), V3(1, -1, 2));
    EXPECT_EQ(copied->getRadius(), 3.5f);
    EXPECT_EQ(copied->getMinLifeTime(), 100u);
    EXPECT_EQ(copied->getMaxLifeTime(), 200u);
    EXPECT_EQ(copied->getMaxAngleDegrees(), 30);
}

// For each kind the node gets an emitter, is cloned, and the clone's emitter must be another
// object with equal settings. Where a kind has checks of its own, they are in the case's same
// function, which casts both sides and so must match what make returns.
TEST_F(ParticleNodeAttributes, CloneMakesEveryEmitterKindAgainAndNoneForOthers)
{
    auto node = makeNode();
    // Three different components, so that swapped or repeated ones would show.
    const V3 d(0.1f, 0.2f, 0.3f);
    const struct {
        const char* name;
        std::function<IParticleEmitter*()> make;
        std::function<void(const IParticleEmitter&, const IParticleEmitter&)> same;
    } cases[] = {
        {"point", [&] { return node->createPointEmitter(d, 3, 6, RED, BLUE, 11, 22, 33); },
         [](const IParticleEmitter&, const IParticleEmitter&) {}},
        {"box",
         [&] {
             // Off centre on purpose, with its middle at (1.5, 1.5, 1.5). A clone keeps the whole
             // box, whereas the attributes would keep only the half size 2.5, 3.5, 4.5, so cloning
             // by way of the attributes would fail here.
             return node->createBoxEmitter(core::aabbox3d<float>(-1, -2, -3, 4, 5, 6), d, 3, 6, RED,
                                           BLUE, 11, 22, 33);
         },
         [](const IParticleEmitter& a, const IParticleEmitter& b) {
             const auto& x = static_cast<const IParticleBoxEmitter&>(a);
             const auto& y = static_cast<const IParticleBoxEmitter&>(b);
             EXPECT_EQ(x.getBox(), y.getBox());
             EXPECT_EQ(x.getMaxAngleDegrees(), y.getMaxAngleDegrees());
         }},
        {"cylinder",
         [&] {
             // Radius 4 and length 5 differ so that an exchange of the two is caught.
             return node->createCylinderEmitter(V3(1, 2, 3), 4, V3(0, 1, 0), 5, true, d, 3, 6, RED,
                                                BLUE, 11, 22, 33);
         },
         [](const IParticleEmitter& a, const IParticleEmitter& b) {
             const auto& x = static_cast<const IParticleCylinderEmitter&>(a);
             const auto& y = static_cast<const IParticleCylinderEmitter&>(b);
             EXPECT_EQ(x.getCenter(), y.getCenter());
             EXPECT_EQ(x.getRadius(), y.getRadius());
             EXPECT_EQ(x.getNormal(), y.getNormal());
             EXPECT_EQ(x.getLength(), y.getLength());
             EXPECT_EQ(x.getOutlineOnly(), y.getOutlineOnly());
             EXPECT_EQ(x.getMinLifeTime(), y.getMinLifeTime());
         }},
        {"ring",
         [&] {
             return node->createRingEmitter(V3(1, 2, 3), 4, 0.5f, d, 3, 6, RED, BLUE, 11, 22, 33);
         },
         [](const IParticleEmitter& a, const IParticleEmitter& b) {
             const auto& x = static_cast<const IParticleRingEmitter&>(a);
             const auto& y = static_cast<const IParticleRingEmitter&>(b);
             EXPECT_EQ(x.getCenter(), y.getCenter());
             EXPECT_EQ(x.getRadius(), y.getRadius());
             EXPECT_EQ(x.getRingThickness(), y.getRingThickness());
             EXPECT_EQ(x.getMaxLifeTime(), y.getMaxLifeTime());
         }},
        {"mesh",
         [&] {
             // No mesh is given, so cloning has to cope with a null one. The node is never stepped
             // in this test, so nothing is emitted from it.
             return node->createMeshEmitter(nullptr, true, d, 2.5f, 4, true, 3, 6, RED, BLUE, 11,
                                            22, 33);
         },
         [](const IParticleEmitter& a, const IParticleEmitter& b) {
             const auto& x = static_cast<const IParticleMeshEmitter&>(a);
             const auto& y = static_cast<const IParticleMeshEmitter&>(b);
             EXPECT_EQ(x.getUseNormalDirection(), y.getUseNormalDirection());
             EXPECT_EQ(x.getNormalDirectionModifier(), y.getNormalDirectionModifier());
             EXPECT_EQ(x.getMBNumber(), y.getMBNumber());
             EXPECT_EQ(x.getEveryMeshVertex(), y.getEveryMeshVertex());
         }},
        {"animated mesh",
         [&] {
             // The null here stands in the place of the animated mesh node, and as with the mesh
             // case only the settings are compared.
             return node->createAnimatedMeshSceneNodeEmitter(nullptr, true, d, 2.5f, 4, true, 3, 6,
                                                             RED, BLUE, 11, 22, 33);
         },
         [](const IParticleEmitter& a, const IParticleEmitter& b) {
             const auto& x = static_cast<const IParticleAnimatedMeshSceneNodeEmitter&>(a);
             const auto& y = static_cast<const IParticleAnimatedMeshSceneNodeEmitter&>(b);
             EXPECT_EQ(x.getUseNormalDirection(), y.getUseNormalDirection());
             EXPECT_EQ(x.getNormalDirectionModifier(), y.getNormalDirectionModifier());
             EXPECT_EQ(x.getMBNumber(), y.getMBNumber());
             EXPECT_EQ(x.getMaxAngleDegrees(), y.getMaxAngleDegrees());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The false tells intrusive_ptr not to add a reference, as make already hands over the one
        // from creation. Passing true would leak the emitter.
        const intrusive_ptr<IParticleEmitter> emitter(c.make(), false);
        node->setEmitter(emitter.get());
        const auto copy = adopt(node->clone());
        // A raw pointer owned by the clone, valid only while copy is in scope.
        auto* copied = static_cast<CParticleSystemSceneNode*>(copy.get())->getEmitter();
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, emitter.get());
        expectSameCommonSettings(*copied, *emitter);
        c.same(*copied, *emitter);
    }

    // A kind past the names, and no emitter at all.
    const auto other = adopt(new CBatchEmitter);
    // Both entries need the cast so that the braced list has a single element type. The null comes
    // second, when the node still holds the batch emitter, so it also shows that setting null
    // removes an emitter.
    for (IParticleEmitter* emitter :
         {static_cast<IParticleEmitter*>(other.get()), static_cast<IParticleEmitter*>(nullptr)}) {
        node->setEmitter(emitter);
        const auto copy = adopt(node->clone());
        EXPECT_EQ(static_cast<CParticleSystemSceneNode*>(copy.get())->getEmitter(), nullptr);
    }
}

// Creates two nodes by type name, saves the scene, has xmllint check the file and loads it into
// another manager, where both nodes must match their originals.
TEST_F(ParticleNodeAttributes, FactoryRowMakesANodeThatSurvivesASceneXmlRoundTrip)
{
    // The manager keeps the node, so the plain pointer isn't adopted. Adopting it would release a
    // reference that belongs to the manager.
    auto* node = static_cast<CParticleSystemSceneNode*>(manager->addSceneNode("particleSystem"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), ESNT_PARTICLE_SYSTEM);
    // These checks must come before equip, which changes the values a node from the factory starts
    // with.
    EXPECT_EQ(node->getEmitter(), nullptr);
    EXPECT_EQ(node->getParticleSize(), core::dimension2d<float>(5, 5));
    EXPECT_TRUE(node->getParticlesAreGlobal());
    EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    equip(*node);
    auto* second = static_cast<CParticleSystemSceneNode*>(manager->addSceneNode("particleSystem"));
    second->setName("smoke");
    const auto point = adopt(second->createPointEmitter(V3(0, 1, 0), 2, 3, RED, BLUE, 10, 20, 0));
    second->setEmitter(point.get());
    // Size and spin complement the gravity and fade-out of the first node, so the two nodes
    // together take four affector kinds through the file.
    const auto size = adopt(second->createSizeAffector(2, 10, 100, 50));
    second->addAffector(size.get());
    const auto spin = adopt(second->createSpinAffector(800, 5));
    second->addAffector(spin.get());

    const testsupport::TempDir dir;
    const std::string path = dir.file("particles.xml");
    ASSERT_TRUE(manager->saveScene(path.c_str(), nullptr));
    scenexml::expectXmllintAccepts(path);
    // A separate manager, so that a node found by name in it can have come only from the file.
    const auto loaded =
        adopt(new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(scenexml::load(*loaded, testsupport::readFile(path)));
    for (const char* name : {"sparks", "smoke"}) {
        SCOPED_TRACE(name);
        ISceneNode* original = manager->getSceneNodeFromName(name);
        ISceneNode* copy = loaded->getSceneNodeFromName(name);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getType(), ESNT_PARTICLE_SYSTEM);
        EXPECT_EQ(scenexml::describe(copy), scenexml::describe(original));
    }
    // The descriptions above only show that copy and original agree. This pins down the actual
    // kinds and their order as well.
    EXPECT_EQ(kinds(*static_cast<CParticleSystemSceneNode*>(loaded->getSceneNodeFromName("smoke"))),
              (Lines{"Point", "Size", "Spin"}));
}

// Runs every pairing of three shapes with four sets of emitter values, 12 scenes in all, each with
// the same bad affector values. Particle counts must stay within MAX_PARTICLES throughout.
TEST_F(ParticleNodeAttributes, HostileAttributeXmlStepsWithinTheCap)
{
    // Each affector gets values that could upset its arithmetic: times too large for 32 bits, zero
    // or negative, numbers that aren't finite, and a colour that can't be parsed.
    const std::string common = "<enum name=\"Affector\" value=\"Spin\"/>"
                               "<float name=\"SpinTime\" value=\"1e20\"/>"
                               "<float name=\"Variation\" value=\"nan\"/>"
                               "<enum name=\"Affector\" value=\"Size\"/>"
                               "<float name=\"TargetSize\" value=\"inf\"/>"
                               "<float name=\"Variation\" value=\"-1e30\"/>"
                               "<enum name=\"Affector\" value=\"Gravity\"/>"
                               "<vector3d name=\"Gravity\" value=\"nan, inf, -inf\"/>"
                               "<float name=\"TimeForceLost\" value=\"0\"/>"
                               "<enum name=\"Affector\" value=\"FadeOut\"/>"
                               "<color name=\"TargetColor\" value=\"zz\"/>"
                               "<float name=\"FadeOutTime\" value=\"-5\"/>";
    // The third row is the one without live particles. Its MinLifeTime of -1 becomes 4294967295 as
    // an unsigned number, so a particle born at 1000 would end at 1000 + 4294967295, which wraps
    // to 999.
    const struct {
        const char* xml;
        // False: a life of 2^32 - 1 ms ends, in 32-bit time, just before the birth.
        bool lives;
    } emitters[] = {
        {"<int name=\"MaxParticlesPerSecond\" value=\"99999999999\"/>"
         "<int name=\"MinParticlesPerSecond\" value=\"-5\"/>"
         "<int name=\"MaxAngleDegrees\" value=\"2147483647\"/>",
         true},
        {"<int name=\"MaxParticlesPerSecond\" value=\"nan\"/>"
         "<int name=\"MaxAngleDegrees\" value=\"-2147483648\"/>",
         true},
        {"<int name=\"MaxParticlesPerSecond\" value=\"-1\"/>"
         "<int name=\"MinLifeTime\" value=\"-1\"/><int name=\"MaxLifeTime\" value=\"0\"/>"
         "<vector3d name=\"Direction\" value=\"inf, nan, 1e38\"/>"
         "<int name=\"MaxAngleDegrees\" value=\"-2147483647\"/>",
         false},
        {"<vector3d name=\"Box\" value=\"nan, -inf, 3e38\"/>"
         "<int name=\"MaxParticlesPerSecond\" value=\"200\"/>"
         "<int name=\"MaxLifeTime\" value=\"100000\"/>"
         "<int name=\"MaxAngleDegrees\" value=\"180\"/>",
         true},
    };
    // Every shape also brings one bad attribute of the node itself. Bogus makes no emitter, so its
    // scenes exercise the affectors and the node with nothing to emit.
    const struct {
        const char* kind;
        const char* node;
    } shapes[] = {
        {"Box", "<float name=\"ParticleWidth\" value=\"nan\"/>"},
        {"Point", "<float name=\"ParticleHeight\" value=\"-3e38\"/>"},
        {"Bogus", "<bool name=\"GlobalParticles\" value=\"maybe\"/>"},
    };
    for (const auto& shape : shapes) {
        for (const auto& emitter : emitters) {
            SCOPED_TRACE(std::string(shape.kind) + " " + emitter.xml);
            const auto scene = adopt(
                new CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
            // The pieces follow the order of a saved node: node settings, emitter kind, emitter
            // values, affectors. Putting the affectors earlier would keep them from being read
            // where they are expected.
            const std::string text =
                std::string("<talvek_scene><node type=\"particleSystem\"><attributes>") +
                shape.node + "<enum name=\"Emitter\" value=\"" + shape.kind + "\"/>" + emitter.xml +
                common + "</attributes></node></talvek_scene>";
            ASSERT_TRUE(scenexml::load(*scene, scenexml::wide(text)));
            auto* node = static_cast<CParticleSystemSceneNode*>(
                scene->getSceneNodeFromType(ESNT_PARTICLE_SYSTEM));
            ASSERT_NE(node, nullptr);
            std::uint32_t now = 1000;
            std::uint32_t most = 0;
            for (int i = 0; i < 50; ++i) {
                // Gaps run from 16 ms to 16 + 977 * 6 = 5878 ms and repeat every seven steps,
                // mixing ordinary frames with long stalls. After 50 steps the clock stands at
                // 145419.
                node->step(now += 16 + 977 * (i % 7));
                ASSERT_LE(node->getNumberOfParticles(), CParticleSystemSceneNode::MAX_PARTICLES);
                // Keeps the highest count and not the last, since particles may have died again by
                // the final step.
                most = std::max(most, node->getNumberOfParticles());
            }
            // The reader brings every rate into 1 to 200: the known kinds emit.
            EXPECT_EQ(most > 0, emitter.lives && std::string(shape.kind) != "Bogus") << most;
            // Time goes back to 105419 and then to 85419. In unsigned 32-bit arithmetic the first
            // difference is 4294927296 ms, almost 50 days, and the cap has to hold for that as
            // well.
            node->step(now - 40000);
            node->step(now - 60000);
            EXPECT_LE(node->getNumberOfParticles(), CParticleSystemSceneNode::MAX_PARTICLES);
            // Drawing has no expectation of its own. It has to get through whatever positions,
            // sizes and colours the bad values left behind.
            scene->drawAll();
        }
    }
}

}  // namespace
