// Materials: the allocation forms, the sort hash against a Python model of its fold, the dirty
// masks, equality and order (and std::sort over many materials), reset, clone, the driver's
// notice, and the attribute form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "MaterialTestSupport.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/CAttributes.h"
#include "talvek/video/MaterialParameterTestSupport.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/KitDocuments.h"

namespace {

using namespace materialtest;
using Matrix = core::CMatrix4<float>;
using paramtest::makeTexture;
using paramtest::TexturePtr;

// Turns raw bytes into lower-case hex, two digits a byte in memory order, so the byte 0x0A becomes
// "0a". The sort hash test passes parameter bytes to the Python model in this form.
std::string hex(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    // Two hex digits and the terminating NUL that snprintf writes. The bytes are unsigned, so 0xFF
    // prints as "ff" and is not sign-extended first.
    char digits[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// Each test starts from one renderer, effect, whose two techniques differ in pass count: technique
// 0 has a single pass with flat, technique 1 has two passes with flat and then other. The tests
// switch the base technique to move between a computed sort hash and the all-ones hash of several
// passes.
class Materials : public MaterialEngineTest {
protected:
    Materials()
    {
        flat = addShader("flat",
                         {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4),
                          parameter("uMatrix", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4),
                          parameter("uModel", ESPT_MODEL_MATRIX, ESPVT_FLOAT4X4)},
                         {parameter("uTexture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0),
                          parameter("uScale", ESPT_CONSTANT, ESPVT_FLOAT),
                          parameter("FogColor", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0)});
        // Declares uColor alone, so a renderer built only from this shader has neither uTexture
        // nor uScale.
        other = addShader("other", {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
        effect = renderer(build("effect", {{flat}, {flat, other}}));
    }

    // Looks the name up in effect. For a material of another renderer the id has to come from that
    // renderer, as the sorting test does.
    std::uint16_t id(const char* name) const { return effect->getParameterID(name); }

    // These pointers belong to the derived fixture, so they are released before the base's driver
    // and engine scope are destroyed. The engine scope expects no leaked blocks at its end, and a
    // reference that outlived it would break that.
    ShaderPtr flat;
    ShaderPtr other;
    RendererPtr effect;
};

TEST_F(Materials, AllocationFormsStartFromTheRenderersDefaults)
{
    ASSERT_TRUE(effect);
    // Set on the renderer before any material exists: the material allocated next must start with
    // 2.5, not 0.
    ASSERT_TRUE(effect->setParameter(id("uScale"), 0, 2.5f));
    const MaterialPtr plain = CMaterial::allocate(effect, "plain", 5);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getBaseTechnique(), 0);
    // All eight bits are set at the start, so every technique index counts as changed and its hash
    // as not yet computed.
    EXPECT_EQ(plain->getState().ParametersDirty, 0xFF);
    EXPECT_EQ(plain->getState().HashDirty, 0xFF);
    EXPECT_EQ(plain->getTechniqueMapGroup(), 0);
    EXPECT_STREQ(plain->getName().c_str(), "plain");
    float scale = 0;
    ASSERT_TRUE(plain->getParameter(id("uScale"), 0, scale));
    EXPECT_EQ(scale, 2.5f);
    EXPECT_EQ(effect->getReferenceCount(), 3);  // the manager, ours, the material

    CMaterial::SStateWithoutRenderState state;
    state.BaseTechnique = 1;
    state.TechniqueMapGroup = 3;
    // Here the state and the parameter values are handed in, the values from the block of the
    // first material, and a null name gives an empty one.
    const MaterialPtr given =
        CMaterial::allocate(effect, nullptr, state, plain->getParameterBlock());
    EXPECT_EQ(given->getBaseTechnique(), 1);
    EXPECT_EQ(given->getTechniqueMapGroup(), 3);
    EXPECT_TRUE(given->getName().empty());

    // The heap form goes back to the process-buffer heap it came from.
    const int available = core::getProcessBufferHeapAvailableMemory();
    // This form returns a raw pointer with a reference count of 0. No intrusive pointer may take
    // it, since releasing the last reference is not how it is freed: each such material, clones
    // included, goes through destroyProcessBufferHeap.
    CMaterial* scratch = CMaterial::allocateProcessBufferHeap(effect, "scratch", state, nullptr);
    ASSERT_NE(scratch, nullptr);
    EXPECT_LT(core::getProcessBufferHeapAvailableMemory(), available);
    EXPECT_EQ(scratch->getReferenceCount(), 0);
    CMaterial* copy = scratch->cloneHeap(nullptr);
    EXPECT_STREQ(copy->getName().c_str(), "scratch");
    CMaterial::destroyProcessBufferHeap(copy);
    CMaterial::destroyProcessBufferHeap(scratch);
    // The same figure as before the two allocations shows that both the material and its clone
    // gave back all they took.
    EXPECT_EQ(core::getProcessBufferHeapAvailableMemory(), available);
}

// Rebuilds the hash outside the engine: the parameter bytes are read from the material's block,
// passed to a Python script with the shader id and the blend factor, and the number it prints is
// compared with getHashCode.
TEST_F(Materials, SortHashMatchesAModelOfTheFoldOverTheBoundBytes)
{
    const MaterialPtr material = CMaterial::allocate(effect);
    const TexturePtr texture = makeTexture();
    Matrix matrix;
    // These values are exact in six decimals, which matters below where the matrix is passed as
    // decimal text: 1.5f becomes "1.500000" and reads back unchanged.
    matrix.setTranslation(core::vector3d<float>(1.5f, -2.0f, 8.0f));
    ASSERT_TRUE(material->setParameter(id("uColor"), 0, core::vector4d<float>(0.1f, 2, -3, 4)));
    ASSERT_TRUE(material->setParameter(id("uMatrix"), matrix));
    ASSERT_TRUE(material->setParameter(id("uTexture"), 0, texture));
    ASSERT_TRUE(material->setParameter(id("uScale"), 0, 0.75f));
    detail::renderpass::SRenderState blend;
    blend.setBlendFactorSrc(EBF_SRC_ALPHA);
    // Changes technique 0, pass 0, the one pass the material hashes while its base technique is 0.
    effect->setRenderState(0, 0, blend);

    // The segments in binding order: the vertex stage's colour and matrix (the model matrix is
    // the driver's), then the texture and the scale (the fog colour is global).
    const unsigned char* block = material->getParameterBlock();
    // Reads a value straight from the block, from the definition's Index for the size of its value
    // type. Colour, texture and scale go over as exact bytes, so a value such as 0.1f suffers no
    // rounding.
    const auto bytesOf = [&](const char* name) {
        const SShaderParameterDef& def = *effect->getParameterDef(id(name));
        return hex(block + def.Index,
                   detail::SShaderParameterTypeInspection::ValueTypeSize[def.ValueType]);
    };
    // The matrix is read back through getParameter instead of from raw bytes, and goes to the
    // model as 16 floats and a final 1 or 0 for the identity flag.
    Matrix stored;
    ASSERT_TRUE(material->getParameter(id("uMatrix"), stored));
    std::string floats;
    for (int k = 0; k < 16; ++k)
        floats += std::to_string(stored.pointer()[k]) + ",";
    floats += stored.getIdentityFlag() ? "1" : "0";
    // The arguments are the shader id, the source blend factor and then the segments, tagged v for
    // plain values, m for the matrix and t for the texture. Their order is the binding order, and
    // a fold that depends on order would give another number if two were swapped.
    const std::string command =
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(testsupport::testSourceDir() + "/talvek/video/sort_hash_model.py") +
        " " + std::to_string(flat->getID()) + " " + std::to_string(int(EBF_SRC_ALPHA)) +
        " v:" + bytesOf("uColor") + " m:" + floats + " t:" + bytesOf("uTexture") +
        " v:" + bytesOf("uScale");
    // Throws if the script printed no number, so a script that failed to run fails the test too.
    const unsigned long expected = std::stoul(testsupport::commandOutput(command));
    EXPECT_EQ(material->getHashCode(), expected);
    // The top byte comes from the shader id alone: its low byte xor its high byte.
    EXPECT_EQ(material->getHashCode() >> 24,
              unsigned((flat->getID() & 0xFF) ^ (flat->getID() >> 8)));

    // Several passes: all ones.
    material->setBaseTechnique(1);
    EXPECT_EQ(material->getHashCode(), 0xFFFFFFFFu);
}

TEST_F(Materials, TheShaderByteIsTheLowXorHighByteOfTheFirstPassShaderId)
{
    // Fill the shader registry up to id 0x1234.
    while (driver.shaders().getShaders().getNextId() < 0x1234) {
        // Room for "s", the digits and the NUL: the largest number used here is 4659, one below
        // 0x1234. The number also keeps the names distinct.
        char name[16];
        std::snprintf(name, sizeof(name), "s%u",
                      unsigned(driver.shaders().getShaders().getNextId()));
        // A failed creation leaves the test here, so the loop cannot spin on an id that no longer
        // advances.
        ASSERT_TRUE(driver.shaders().createShader(name));
    }
    const ShaderPtr high = addShader("high", {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4)});
    ASSERT_EQ(high->getID(), 0x1234);
    const MaterialPtr material = CMaterial::allocate(renderer(build("high", {{high}})));
    // 0x12 ^ 0x34 is 0x26, placed in the top byte. It is already there in the stored word right
    // after allocation, with the lower 24 bits still zero.
    EXPECT_EQ(material->getStoredHashCode(0), 0x26000000u);
    // Computing the full hash fills in the lower bits and must leave the shader byte as it was.
    EXPECT_EQ(material->getHashCode() >> 24, 0x26u);
}

// Both masks hold one bit per technique index. The test walks them through a commit, a hash
// computation, a write that changes nothing, a real change, and commits under two base techniques.
TEST_F(Materials, DirtyMasksFollowChangesAndCommits)
{
    const MaterialPtr material = CMaterial::allocate(effect);
    // Clears only the bit of the current base technique: 0xFF without bit 0 is 0xFE. The hash mask
    // has its own life and stays full until the hash is computed.
    material->unsetParametersDirty();
    EXPECT_EQ(material->getState().ParametersDirty, 0xFE);
    EXPECT_EQ(material->getState().HashDirty, 0xFF);
    // Computing the hash clears bit 0 of HashDirty. The value is kept to compare with the one
    // after the change of scale.
    const std::uint32_t hash = material->getHashCode();
    EXPECT_EQ(material->getState().HashDirty, 0xFE);

    ASSERT_TRUE(material->setParameter(id("uScale"), 0, 0.0f));  // what it holds already
    EXPECT_EQ(material->getState().ParametersDirty, 0xFE);
    EXPECT_EQ(material->getState().HashDirty, 0xFE);
    // A real change concerns every technique, so both masks go from 0xFE back to 0xFF.
    ASSERT_TRUE(material->setParameter(id("uScale"), 0, 9.0f));
    EXPECT_EQ(material->getState().ParametersDirty, 0xFF);
    EXPECT_EQ(material->getState().HashDirty, 0xFF);

    // The commit refreshes the value bits before the bit that asks for them goes.
    material->setBaseTechnique(1);
    // With base technique 1 it is bit 1 that goes: 0xFF becomes 0xFD. The second commit, under
    // technique 0, then clears bit 0 and leaves 0xFC.
    material->unsetParametersDirty();
    EXPECT_EQ(material->getState().ParametersDirty, 0xFD);
    material->setBaseTechnique(0);
    material->unsetParametersDirty();
    EXPECT_EQ(material->getState().ParametersDirty, 0xFC);
    EXPECT_EQ(material->getState().HashDirty, 0xFF);
    // The stored word has a new low byte although getHashCode has not been called since the
    // change, while HashDirty is still 0xFF. The commit alone refreshed it.
    EXPECT_NE(material->getStoredHashCode(0) & 0xFF, hash & 0xFF);
    EXPECT_EQ(material->getHashCode(), material->getStoredHashCode(0));
}

// Gives two materials differences one at a time, so that each assertion shows which criterion
// decides: texture, then scale, then shader.
TEST_F(Materials, EqualityAndOrderFollowShaderTexturesAndValues)
{
    const MaterialPtr a = CMaterial::allocate(effect);
    const MaterialPtr b = CMaterial::allocate(effect);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a < *b);
    EXPECT_FALSE(*b < *a);

    // Textures decide by address before any other value.
    TexturePtr first = makeTexture();
    TexturePtr second = makeTexture();
    // The built-in < on pointers to unrelated objects has no specified result, while std::less
    // gives a total order. After the swap, first has the lower address.
    if (std::less<ITexture*>()(second.get(), first.get()))
        std::swap(first, second);
    ASSERT_TRUE(a->setParameter(id("uTexture"), 0, second));
    ASSERT_TRUE(b->setParameter(id("uTexture"), 0, first));
    ASSERT_TRUE(a->setParameter(id("uScale"), 0, 1.0f));
    ASSERT_TRUE(b->setParameter(id("uScale"), 0, 2.0f));
    EXPECT_FALSE(*a == *b);
    // Equal hashes would leave it to the full comparison; make them equal by sharing the
    // texture hash through multi-pass techniques, where every hash is all ones.
    a->setBaseTechnique(1);
    // Technique 1 has two passes, so both hashes are 0xFFFFFFFF and cannot decide.
    b->setBaseTechnique(1);
    EXPECT_TRUE(*b < *a);
    EXPECT_FALSE(*a < *b);
    // The first two bytes of the scales are equal and the third decides: 0x00 for 2.0f against
    // 0x80 for 1.0f. So b stays in front although its scale is the larger number.
    ASSERT_TRUE(b->setParameter(id("uTexture"), 0, second));
    // Same texture: the scale decides, byte by byte in memory order (2.0f is 00 00 00 40 there,
    // 1.0f 00 00 80 3f).
    EXPECT_TRUE(*b < *a);
    EXPECT_FALSE(*a < *b);
    ASSERT_TRUE(b->setParameter(id("uScale"), 0, 1.0f));
    EXPECT_TRUE(*a == *b);

    // Another renderer whose first pass uses another shader: unequal, ordered by shader id.
    const RendererPtr second_effect = renderer(build("second", {{other, flat}}));
    const MaterialPtr c = CMaterial::allocate(second_effect);
    // This renderer's technique also has two passes, so the hashes agree and the comparison must
    // go on to the shaders.
    EXPECT_EQ(c->getHashCode(), a->getHashCode());
    EXPECT_FALSE(*a == *c);
    EXPECT_EQ(*a < *c, flat->getID() < other->getID());
    // For unequal materials exactly one direction holds. If both or neither did, sorting them
    // would be inconsistent.
    EXPECT_NE(*a < *c, *c < *a);
}

TEST_F(Materials, SortingManyMaterialsGivesAConsistentOrder)
{
    // The mix covers computed and all-ones hashes: effect can take either, the second renderer has
    // one pass, and the third has two passes of the same shader.
    const RendererPtr renderers[] = {effect, renderer(build("b", {{other}})),
                                     renderer(build("c", {{flat, flat}}))};
    const TexturePtr textures[] = {makeTexture(), makeTexture(), makeTexture()};
    // The fixed seed and plain remainders give the same choices on every run. Only the texture
    // addresses, and so the order among textures, may vary.
    std::mt19937 random(7);
    std::vector<MaterialPtr> materials;
    // At most 57 different materials can arise: 36 for effect (3 colours, 3 textures, 2 scales, 2
    // techniques), 3 for the renderer with uColor alone and 18 for the last. Among 600 there are
    // bound to be many equal ones, which the check of neighbours needs.
    for (int i = 0; i < 600; ++i) {
        const RendererPtr& r = renderers[random() % 3];
        MaterialPtr m = CMaterial::allocate(r);
        m->setParameter(r->getParameterID("uColor"), 0,
                        core::vector4d<float>(float(random() % 3), 0, 0, 1));
        m->setParameter(r->getParameterID("uTexture"), 0, textures[random() % 3]);
        m->setParameter(r->getParameterID("uScale"), 0, float(random() % 2));
        // The other two renderers have a single technique, so index 1 exists only for effect.
        if (r == effect)
            m->setBaseTechnique(std::uint8_t(random() % 2));
        materials.push_back(m);
    }
    std::sort(materials.begin(), materials.end(),
              [](const MaterialPtr& x, const MaterialPtr& y) { return *x < *y; });
    for (std::size_t i = 0; i + 1 < materials.size(); ++i) {
        const CMaterial& x = *materials[i];
        const CMaterial& y = *materials[i + 1];
        ASSERT_FALSE(y < x) << i;
        // Neighbours that are not strictly ordered must be equal, and equal ones must not be
        // ordered. This ties operator< to operator==.
        EXPECT_EQ(!(x < y), x == y) << i;
    }
    for (std::size_t i = 0; i < materials.size(); i += 37) {
        const CMaterial& x = *materials[i];
        // Pairs distant elements, for example 37 with 262 and 111 with 180. An element never meets
        // itself, because 6i + 3 is odd and so no multiple of 600.
        const CMaterial& y = *materials[(i * 7 + 3) % materials.size()];
        // std::sort relies on a strict order: nothing comes before itself, and no two elements
        // each come before the other.
        EXPECT_FALSE(x < x);
        EXPECT_FALSE(x < y && y < x);
    }
}

TEST_F(Materials, ResetRestoresTheDefaultsAndDropsTextures)
{
    const MaterialPtr material = CMaterial::allocate(effect);
    int deleted = 0;
    {
        // The local pointer ends with this block, which leaves the material as the only owner. The
        // counter therefore stays 0 until the reset and must be 1 after it.
        const TexturePtr texture = makeTexture(&deleted);
        ASSERT_TRUE(material->setParameter(id("uTexture"), 0, texture));
        ASSERT_TRUE(material->setParameter(id("uScale"), 0, 4.0f));
        material->setBaseTechnique(1);
        material->setTechniqueMapGroup(2);
        material->unsetParametersDirty();
    }
    EXPECT_EQ(deleted, 0);
    // The arrow calls the material's own reset. With a dot it would be the smart pointer's, which
    // drops the material instead.
    material->reset();
    EXPECT_EQ(deleted, 1);
    // Starts at a value other than the default, so that the 0 below must have been written by
    // getParameter.
    float scale = 1;
    ASSERT_TRUE(material->getParameter(id("uScale"), 0, scale));
    EXPECT_EQ(scale, 0.0f);
    EXPECT_EQ(material->getBaseTechnique(), 0);
    EXPECT_EQ(material->getTechniqueMapGroup(), 0);
    EXPECT_EQ(material->getState().ParametersDirty, 0xFF);
}

TEST_F(Materials, ClonesKeepTheNameStateHashAndTakeTheirOwnReferences)
{
    const MaterialPtr material = CMaterial::allocate(effect, "original");
    const TexturePtr texture = makeTexture();
    ASSERT_TRUE(material->setParameter(id("uTexture"), 0, texture));
    material->unsetParametersDirty();
    // With the commit above, this clears bit 0 in both masks, so the source is clean when it is
    // cloned.
    material->getHashCode();
    const int references = texture->getReferenceCount();
    const MaterialPtr same = material->clone();
    const MaterialPtr renamed = material->clone("renamed");
    EXPECT_STREQ(same->getName().c_str(), "original");
    EXPECT_STREQ(renamed->getName().c_str(), "renamed");
    // One more reference for each clone. A clone that copied the pointer without taking a
    // reference would release the texture once too often.
    EXPECT_EQ(texture->getReferenceCount(), references + 2);
    // A clean clone is believed: its hash words are the source's.
    EXPECT_EQ(same->getState().HashDirty, material->getState().HashDirty);
    // Read before getHashCode is called on the clone, so the word must have come from the source
    // and not from a new computation.
    EXPECT_EQ(same->getStoredHashCode(0), material->getStoredHashCode(0));
    EXPECT_EQ(same->getHashCode(), material->getHashCode());
}

TEST_F(Materials, DestructionTellsTheDriver)
{
    MaterialPtr material = CMaterial::allocate(effect);
    // The driver keeps plain pointers, for the current and the committed material, and these hold
    // no reference.
    driver.setCurrentMaterial(material.get(), 0);
    // The smart pointer's reset drops the last reference and destroys the material. The driver has
    // to forget both pointers at that moment, or they would dangle.
    material.reset();
    EXPECT_EQ(driver.getCurrentMaterial(), nullptr);
    EXPECT_EQ(driver.getCommittedMaterial(), nullptr);
}

TEST_F(Materials, AttributesNameTheRendererItsFileAndTheBaseTechnique)
{
    // Three documents are loaded in order: the first lacks the effect and the other two both have
    // it. The file name written must be b.bdae, the first that contains it.
    collada::CResFileManager files(nullptr);
    ASSERT_TRUE(
        testsupport::loadDocument(files, "a.bdae", testsupport::effectsDocument({"unrelated"})));
    ASSERT_TRUE(
        testsupport::loadDocument(files, "b.bdae", testsupport::effectsDocument({"effect"})));
    ASSERT_TRUE(
        testsupport::loadDocument(files, "c.bdae", testsupport::effectsDocument({"effect"})));

    const MaterialPtr material = CMaterial::allocate(effect, "shiny");
    material->setBaseTechnique(1);
    ASSERT_TRUE(material->setParameter(id("uScale"), 0, 3.0f));
    const auto out = testsupport::adopt(new io::CAttributes);
    material->serializeAttributes(out.get());
    EXPECT_EQ(out->getString("Name"), "shiny");
    EXPECT_EQ(out->getString("Material Renderer"), "effect");
    EXPECT_EQ(out->getString("BDAE File"), "b.bdae");
    EXPECT_EQ(out->getAttributeType("BaseTechnique"), io::EAK_ENUM);
    EXPECT_EQ(out->getString("BaseTechnique"), effect->getTechnique(1).Name.c_str());

    // Starts with base technique 0 and scale 0, so the 1 and 3.0 found afterwards can only come
    // from the attributes.
    const MaterialPtr copy = CMaterial::allocate(effect);
    copy->deserializeAttributes(out.get());
    EXPECT_EQ(copy->getBaseTechnique(), 1);
    float scale = 0;
    ASSERT_TRUE(copy->getParameter(id("uScale"), 0, scale));
    EXPECT_EQ(scale, 3.0f);

    // A name of no technique keeps the base technique.
    out->setAttribute("BaseTechnique", "no such technique");
    // Emptied before each call that is meant to complain, so the messages checked belong to that
    // call alone.
    log.clear();
    copy->deserializeAttributes(out.get());
    EXPECT_EQ(copy->getBaseTechnique(), 1);
    EXPECT_TRUE(log.contains("CMaterial::deserializeAttributes: no such technique, base technique "
                             "kept: no such technique"));

    // A wide name that narrows to text with a NUL byte is refused, not cut short: "TechniqueA"
    // followed by U+0100 would otherwise name technique 1.
    copy->setBaseTechnique(0);
    const auto wide = testsupport::adopt(new io::CAttributes);
    // U+0100 is the single UTF-16 unit 0x0100, whose low byte is 00; cut to eight bits it becomes
    // the NUL. The base technique was set to 0 first, so a false match with technique 1 would
    // show.
    wide->addString("BaseTechnique", u"TechniqueA\u0100", false);
    log.clear();
    copy->deserializeAttributes(wide.get());
    EXPECT_EQ(copy->getBaseTechnique(), 0);
    EXPECT_EQ(log.count(), 1u);
}

}  // namespace
