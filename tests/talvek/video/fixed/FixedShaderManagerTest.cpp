// Interning of fixed-function states, the hash, the texture/constant usage flags, ".shd" files
// and state words outside their enumerations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FixedShaderTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/Utf16.h"

namespace {

using namespace fixedtest;

// Drives the shader manager from state words to shared shaders, and on to saved files and back. A
// vertex and a fragment state are interned as byte-exact copies, and their hash and names lead to
// the shader built on them. File tests save through the fixture's manager and load through a
// second one, since a name already registered would stand in the way. The remaining tests cover
// the texture and constant flags, which must be brought up to date after a mode is written, and
// values that no enumeration lists.
class FixedShaderManagerTest : public FixedShaderTest {};

TEST_F(FixedShaderManagerTest, EqualStatesShareOneShaderUnderEveryName)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(1);
    const SFixedGLShaderFragmentState f = activeUnits(1);
    const boost::intrusive_ptr<CFixedGLShader> first = create(v, f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(create(v, f), first);
    // A new name for known states adds an alias to the existing shader; no second shader is made.
    EXPECT_EQ(create(v, f, "stone"), first);
    EXPECT_EQ(create(v, f, "wall"), first);
    EXPECT_EQ(manager->getShader("stone"), first);
    EXPECT_EQ(manager->getShader("wall"), first);
    // The internal name stays registered beside the aliases, which is why the count below is
    // three.
    EXPECT_EQ(manager->getShader(first->getName().c_str()), first);
    // One shader under three names.
    EXPECT_EQ(manager->getShaderCount(), 3);
    EXPECT_EQ(manager->getInternedVertexStateCount(), 1u);
    EXPECT_EQ(manager->getInternedFragmentStateCount(), 1u);
    // The internal name is the two interned copies' addresses.
    char expected[64];
    std::snprintf(
        expected, sizeof(expected), "%lx_%lx",
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&first->getVertexState())),
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&first->getFragmentState())));
    EXPECT_EQ(first->getName(), expected);
    // A registered name wins over the states.
    SFixedGLShaderVertexState other;
    // These states differ from the registered ones in their light count, yet the name is found
    // first and the states passed in do not matter.
    EXPECT_EQ(create(other, f, "stone"), first);
    EXPECT_EQ(log.count(), 0u);
}

// Guards the byte comparison behind the hash lookup: if a matching hash were taken as equality,
// the second state would be given the first one's shader.
TEST_F(FixedShaderManagerTest, EqualHashesOfDifferentStatesGiveTwoShaders)
{
    // Byte 64 (the control word's low byte) one up and byte 65 thirteen down fold to one hash.
    SFixedGLShaderFragmentState a, b;
    // Folding is h * 13 + byte. From the same h, the two low control bytes add 1 * 13 + 0 = 13
    // here and 0 * 13 + 13 = 13 for the other state, and the bytes after them are equal.
    a.Control = 0x0001;  // alpha test
    b.Control = 0x0D00;  // clip planes 1, 3 and 4
    ASSERT_NE(std::memcmp(&a, &b, sizeof(a)), 0);
    ASSERT_EQ(hashFragmentState(a), hashFragmentState(b));
    const SFixedGLShaderVertexState v;
    const boost::intrusive_ptr<CFixedGLShader> sa = create(v, a);
    const boost::intrusive_ptr<CFixedGLShader> sb = create(v, b);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(manager->getInternedFragmentStateCount(), 2u);
    // Each shader must keep the exact bytes it was created from, so that neither state has been
    // replaced by its hash twin.
    EXPECT_EQ(std::memcmp(&sa->getFragmentState(), &a, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(&sb->getFragmentState(), &b, sizeof(b)), 0);
}

// Recomputes the hash by hand from a literal byte image, so a change to field order, defaults or
// the folding shows up here. The vertex word comes first, then the fragment state.
TEST_F(FixedShaderManagerTest, HashFoldsSeventyTwoAndTheStateBytes)
{
    // The empty pair: a zero vertex word, four default environments (mode 0, combiner
    // 0x5862A000, scales 1.0, little-endian) and a zero control word.
    std::vector<unsigned char> bytes(4, 0);
    for (int unit = 0; unit < 4; ++unit)
        bytes.insert(bytes.end(),
                     {0, 0, 0, 0, 0x00, 0xA0, 0x62, 0x58, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F});
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    // 4 bytes of vertex word, 4 * 16 of environments and 4 of control word.
    ASSERT_EQ(bytes.size(), 72u);
    // The fold starts from the total size in bytes, not from zero, and wraps modulo 2^32.
    std::uint32_t h = 72;
    for (unsigned char byte : bytes)
        h = h * 13u + byte;

    const boost::intrusive_ptr<CFixedGLShader> shader =
        create(SFixedGLShaderVertexState(), SFixedGLShaderFragmentState());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->getHashValue(), h);
    EXPECT_EQ(shader->getShaderSize(), 72u);
    // An empty shader has no hash until it is brought up to date.
    const boost::intrusive_ptr<IShader> empty = manager->createEmptyShader("e");
    EXPECT_EQ(empty->getHashValue(), 0u);
    // The update is a member of the concrete class, hence the cast. With default states the result
    // must equal that of the interned shader above.
    static_cast<CFixedGLShader*>(empty.get())->updateHash();
    EXPECT_EQ(empty->getHashValue(), h);
    // The empty shader is not registered under "e"; the one name counted is that of the shader
    // created first.
    EXPECT_EQ(manager->getShaderCount(), 1);
}

// Checks which of texture and constant a unit reads for each environment mode. Outside combine
// mode the sources do not count: the first rows name none but the previous colour, yet they read
// the texture.
TEST_F(FixedShaderManagerTest, UsageFlagsFollowModesAndSources)
{
    const E_TEXTURE_COMBINE_SOURCE T = ETCS_TEXTURE, C = ETCS_CONSTANT, P = ETCS_PREVIOUS,
                                   Q = ETCS_PRIMARY_COLOR;
    struct SRow {
        E_TEXTURE_ENV_MODE env;
        // Plain numbers rather than the enumeration, so that a row can hold the unlisted mode 7.
        unsigned rgbMode;
        E_TEXTURE_COMBINE_SOURCE rgb[3];
        unsigned alphaMode;
        E_TEXTURE_COMBINE_SOURCE alpha[3];
        bool texture, constant;
    };
    const SRow rows[] = {
        {ETEM_MODULATE, 0, {P, P, P}, 0, {P, P, P}, true, false},
        {ETEM_REPLACE, 0, {P, P, P}, 0, {P, P, P}, true, false},
        {ETEM_DECAL, 0, {P, P, P}, 0, {P, P, P}, true, false},
        {ETEM_ADD, 0, {P, P, P}, 0, {P, P, P}, true, false},
        {ETEM_BLEND, 0, {P, P, P}, 0, {P, P, P}, true, true},
        // Two-argument modes look at arguments 0 and 1 only.
        {ETEM_COMBINE, ETCM_MODULATE, {P, Q, T}, ETCM_MODULATE, {P, Q, C}, false, false},
        {ETEM_COMBINE, ETCM_ADD, {T, P, P}, ETCM_REPLACE, {P, P, P}, true, false},
        {ETEM_COMBINE, ETCM_ADD_SIGNED, {P, C, P}, ETCM_REPLACE, {P, P, P}, false, true},
        {ETEM_COMBINE, ETCM_SUBTRACT, {P, T, P}, ETCM_REPLACE, {P, P, P}, true, false},
        {ETEM_COMBINE, ETCM_DOT3_RGB, {C, T, P}, ETCM_REPLACE, {P, P, P}, true, true},
        // Interpolate reads all three.
        {ETEM_COMBINE, ETCM_INTERPOLATE, {P, Q, C}, ETCM_INTERPOLATE, {P, Q, C}, false, true},
        {ETEM_COMBINE, ETCM_INTERPOLATE, {P, Q, T}, ETCM_REPLACE, {P, P, P}, true, false},
        // Replace reads argument 0 only.
        {ETEM_COMBINE, ETCM_REPLACE, {P, T, C}, ETCM_REPLACE, {C, T, T}, false, true},
        {ETEM_COMBINE, ETCM_REPLACE, {T, C, C}, ETCM_REPLACE, {P, P, P}, true, false},
        // The alpha combiner counts as much as the RGB one; an unlisted mode reads the texture.
        {ETEM_COMBINE, ETCM_REPLACE, {P, P, P}, ETCM_MODULATE, {C, P, P}, false, true},
        {ETEM_COMBINE, 7, {P, P, P}, ETCM_REPLACE, {P, P, P}, true, false},
    };
    for (const SRow& row : rows) {
        SFixedGLShaderTexEnv env;
        env.EnvMode = row.env;
        env.setRGBMode(E_TEXTURE_COMBINE_MODE(row.rgbMode));
        env.setAlphaMode(E_TEXTURE_COMBINE_MODE(row.alphaMode));
        for (unsigned k = 0; k < 3; ++k) {
            env.setRGBSource(k, row.rgb[k]);
            env.setAlphaSource(k, row.alpha[k]);
        }
        // The flags are derived from the modes and sources, so this comes after all of them are
        // set. In the first combine row both arguments 2, texture and constant, go unread because
        // modulate stops at argument 1, and both flags end up clear.
        env.updateTextureFlags();
        // The pointer difference prints the index of the failing row.
        EXPECT_EQ(env.readsTexture(), row.texture) << &row - rows;
        EXPECT_EQ(env.readsConstant(), row.constant) << &row - rows;
    }
}

// Pins down when the flags are refreshed: raising the count updates the units that become active,
// and lowering it updates none.
TEST_F(FixedShaderManagerTest, RaisingTheUnitCountUpdatesTheNewUnitsOnly)
{
    SFixedGLShaderFragmentState f;
    for (SFixedGLShaderTexEnv& env : f.TexEnv) {
        env.EnvMode = ETEM_BLEND;  // flags not yet brought up to date
    }
    f.setActiveUnitCount(2);
    EXPECT_TRUE(f.TexEnv[0].readsConstant());
    EXPECT_TRUE(f.TexEnv[1].readsConstant());
    // Unit 2 is still inactive, so its blend mode has not reached its flags.
    EXPECT_FALSE(f.TexEnv[2].readsConstant());
    // Modulate does not read the constant, so a refresh of unit 0 would clear the flag. Going from
    // two units to one makes none, and the flag from the blend mode is still set at the end.
    f.TexEnv[0].EnvMode = ETEM_MODULATE;
    f.setActiveUnitCount(1);
    EXPECT_EQ(f.getActiveUnitCount(), 1u);
    EXPECT_TRUE(f.TexEnv[0].readsConstant());
}

// Saves two shaders, checks the XML with the external xmllint tool, which must be on the path, and
// reads them back. The point-sprite bits are not stored, so the state that is saved and the state
// expected back differ in them.
TEST_F(FixedShaderManagerTest, ShdFilePassesXmllintAndReadsBackButForPointSprites)
{
    // Lit, and colour-generating.
    SFixedGLShaderVertexState lit;
    lit.setColorMaterialEnable(true);
    lit.setNormalizeEnable(true);
    lit.setShadeModel(ESM_SMOOTH);
    lit.setLightModelTwoSideEnable(true);
    lit.setLightCount(3);
    lit.setFogMode(EFM_EXP2);
    lit.setFogHint(ERH_NICEST);
    lit.setTexGen(1, ETGT_SPHERE_MAP);
    lit.setTexGen(3, ETGT_SIMPLE_SPHERE_MAP);
    // Uses the fog mode and hint that the lit state leaves out, next to a colour generator.
    SFixedGLShaderVertexState generating;
    generating.setColorGen(ECG_TANGENT_SPACE_POINT_LIGHT);
    generating.setFogMode(EFM_LINEAR);
    generating.setFogHint(ERH_DONT_CARE);

    SFixedGLShaderFragmentState f = activeUnits(3);
    f.setAlphaTestEnable(true);
    f.setAlphaFunc(ECFN_GREATER);
    f.setClipPlaneEnable(0, true);
    f.setClipPlaneEnable(5, true);
    SFixedGLShaderTexEnv& e = f.TexEnv[1];
    e.EnvMode = ETEM_COMBINE;
    e.setRGBMode(ETCM_DOT3_RGB);
    e.setAlphaMode(ETCM_ADD_SIGNED);
    e.setRGBOperand(2, ETCO_ONE_MINUS_SRC_ALPHA);
    e.setAlphaOperand(1, ETCO_ONE_MINUS_SRC_ALPHA);
    e.setRGBSource(0, ETCS_CONSTANT);
    e.setAlphaSource(2, ETCS_PRIMARY_COLOR);
    e.RGBScale = 2.0f;
    e.AlphaScale = 4.0f;
    e.updateTextureFlags();
    // Unit 3 lies beyond the three active units. Its environment must be stored all the same,
    // because the whole fragment state is compared after loading.
    f.TexEnv[3].EnvMode = ETEM_DECAL;
    f.TexEnv[3].updateTextureFlags();
    // This copy is what gets saved; f, without the sprite bit, is what must come back.
    SFixedGLShaderFragmentState withSprite = f;
    withSprite.setPointSpriteReplace(2, true);

    struct SCase {
        const char* file;
        SFixedGLShaderVertexState v;
        const char* expected;
    } cases[] = {
        {"lit", lit,
         "<group name=\"FixedGLShader\"><group name=\"VertexAttributes\">"
         "<bool name=\"ColorMaterialEnable\" value=\"true\"/>"
         "<bool name=\"NormalizeEnable\" value=\"true\"/>"
         "<enum name=\"ShadeModel\" value=\"Smooth\"/>"
         "<bool name=\"LightModelTwoSideEnable\" value=\"true\"/>"
         "<int name=\"LightCount\" value=\"3\"/><enum name=\"FogMode\" value=\"Exp2\"/>"
         "<enum name=\"FogHint\" value=\"Nicest\"/>"
         "<enum name=\"ColorGen\" value=\"None\"/>"
         "<group name=\"TexGen\"><enum name=\"TexCoord0\" value=\"None\"/>"
         "<enum name=\"TexCoord1\" value=\"Sphere Map\"/>"
         "<enum name=\"TexCoord2\" value=\"None\"/>"
         "<enum name=\"TexCoord3\" value=\"Simple Sphere Map\"/></group></group>"},
        {"generating", generating, "<enum name=\"ColorGen\" value=\"TangentSpace Point Light \"/>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        const boost::intrusive_ptr<CFixedGLShader> shader = create(c.v, withSprite, c.file);
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(manager->serializeShader(shader.get(), c.file));
        const std::string file = testsupport::shellQuote(root.file(std::string(c.file) + ".shd"));
        EXPECT_EQ(testsupport::runCommand("xmllint --noout " + file), 0);
        // Dropping the indentation and converting to UTF-8 lets the expected fragments be found as
        // plain substrings.
        const std::string tree =
            testsupport::commandOutput("xmllint --noblanks --encode UTF-8 " + file);
        EXPECT_NE(tree.find(c.expected), std::string::npos) << tree;
        // Combiner state 0 mixes set and default values: the RGB source was set to the constant,
        // while the alpha source is still the default texture.
        EXPECT_NE(tree.find("<group name=\"TexEnv1\"><enum name=\"EnvMode\" value=\"Combine\"/>"
                            "<float name=\"RGBScale\" value=\"2\"/>"
                            "<float name=\"AlphaScale\" value=\"4\"/>"
                            "<enum name=\"RGBMode\" value=\"DOT3 RGB\"/>"
                            "<enum name=\"AlphaMode\" value=\"Add Signed\"/>"
                            "<group name=\"CombinerState0\">"
                            "<enum name=\"RGBOperand\" value=\"Source Color\"/>"
                            "<enum name=\"AlphaOperand\" value=\"Source Alpha\"/>"
                            "<enum name=\"RGBSource\" value=\"Constant\"/>"
                            "<enum name=\"AlphaSource\" value=\"Texture\"/></group>"),
                  std::string::npos)
            << tree;

        // Read into a fresh manager, where the stored name is free.
        CFixedGLShaderManager reader;
        reader.init(&driver, true);
        ASSERT_TRUE(reader.loadShader((std::string(c.file) + ".shd").c_str()))
            << testing::PrintToString(log.texts());
        // The loaded shader is registered under the internal name stored in the file, which was
        // built from addresses in the first manager, and not under the file's name.
        const boost::intrusive_ptr<IShader> loaded = reader.getShader(shader->getName().c_str());
        ASSERT_NE(loaded, nullptr);
        const CFixedGLShader& back = static_cast<const CFixedGLShader&>(*loaded);
        EXPECT_EQ(back.getVertexState().Word, c.v.Word);
        // Compared with f, not withSprite. The byte comparison also covers unit 3 and the scales.
        EXPECT_EQ(std::memcmp(&back.getFragmentState(), &f, sizeof(f)), 0);
        // Creating a shader from the sprite-free states gives the hash that loading must have
        // computed.
        EXPECT_EQ(back.getHashValue(), create(c.v, f)->getHashValue());
    }
    EXPECT_EQ(log.count(), 0u);
}

// A ".shd" names each parameter's group after the parameter: a second parameter of one name
// would be written into the first one's group, and the file would hold fewer parameters than it
// counts.
TEST_F(FixedShaderManagerTest, ALitColourGeneratingShaderHasOneLightPositionAndItsFileReadsBack)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(2);
    v.setColorGen(ECG_TANGENT_SPACE_POINT_LIGHT);
    const boost::intrusive_ptr<CFixedGLShader> shader = create(v, activeUnits(1), "glowing");
    ASSERT_NE(shader, nullptr);
    // Group 0 is searched by name for the first match; the second lookup starts one place later
    // and must find nothing.
    const std::uint16_t first = shader->getParameterID("Light Position [0]", 0);
    ASSERT_NE(first, IShader::NO_PARAMETER);
    EXPECT_EQ(shader->getParameterID("Light Position [0]", 0, std::uint16_t(first + 1)),
              IShader::NO_PARAMETER);
    ASSERT_TRUE(manager->serializeShader(shader.get(), "glowing"));
    const std::string saved = testsupport::readFile(root.file("glowing.shd"));
    // Counts occurrences that do not overlap, in raw bytes, since the saved files are UTF-16.
    const auto count = [](const std::string& bytes, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = bytes.find(what); at != std::string::npos;
             at = bytes.find(what, at + what.size()))
            ++n;
        return n;
    };
    // The quotes are part of the pattern, so just a complete attribute value matches, not a longer
    // name that contains this one.
    EXPECT_EQ(count(saved, testsupport::utf16le(u"\"Light Position [0]\"")), 1u);

    // Read into a fresh manager, the states make the same shader there, which saves the same
    // bytes but for its name (the addresses of that manager's interned copies).
    CFixedGLShaderManager reader;
    reader.init(&driver, true);
    ASSERT_TRUE(reader.loadShader("glowing.shd")) << testing::PrintToString(log.texts());
    const boost::intrusive_ptr<IShader> loaded = reader.getShader(shader->getName().c_str());
    ASSERT_NE(loaded, nullptr);
    const CFixedGLShader& back = static_cast<const CFixedGLShader&>(*loaded);
    // Passing the loaded states with an empty name yields a shader interned by the reader, whose
    // name comes from the reader's own copies.
    const boost::intrusive_ptr<IShader> again =
        reader.createShader("", back.getVertexState(), back.getFragmentState());
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(reader.serializeShader(again.get(), "again"));
    std::string expected = saved;
    // Widens the name character by character; it is made of hexadecimal digits and an underscore,
    // so each character becomes one UTF-16 unit.
    const std::string name = testsupport::utf16le(std::u16string(
        shader->getName().c_str(), shader->getName().c_str() + shader->getName().size()));
    // A single occurrence means that the one replacement below accounts for the whole difference
    // in names.
    ASSERT_EQ(count(expected, name), 1u);
    expected.replace(
        expected.find(name), name.size(),
        testsupport::utf16le(std::u16string(again->getName().c_str(),
                                            again->getName().c_str() + again->getName().size())));
    // A byte comparison covers the parameter list as well as the states, so a lost or reordered
    // parameter would show.
    EXPECT_EQ(testsupport::readFile(root.file("again.shd")), expected);
    EXPECT_EQ(log.count(), 0u);
}

// The manager names the shader it reads a file into after the file. A stored name that does not
// narrow whole is no name: the file is refused, and nothing is registered, under the file's name
// or any other.
TEST_F(FixedShaderManagerTest, AShdFileWhoseNameDoesNotNarrowWholeRegistersNothing)
{
    // Saves a good file, patches the stored name in its bytes and loads the result, so the name is
    // the one thing wrong with it.
    const boost::intrusive_ptr<CFixedGLShader> shader =
        create(SFixedGLShaderVertexState(), activeUnits(1));
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(manager->serializeShader(shader.get(), "in"));
    std::string bytes = testsupport::readFile(root.file("in.shd"));
    const std::string name = testsupport::utf16le(std::u16string(
        shader->getName().c_str(), shader->getName().c_str() + shader->getName().size()));
    const std::size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    // The first unit, 0x6C00, does not fit a narrow character and its low byte is zero. Plain
    // truncation would give a name that begins with its terminator.
    bytes.replace(at, name.size(), testsupport::utf16le(u"\u6C00it"));
    root.write("in.shd", bytes);

    CFixedGLShaderManager reader;
    reader.init(&driver, true);
    EXPECT_FALSE(reader.loadShader("in.shd"));
    // The whole log is compared: one line, naming the file and the reason.
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"IShaderManager::loadShader: in.shd: no shader name"});
    // The count covers every name, so a shader registered under some fallback name would fail
    // here.
    EXPECT_EQ(reader.getShaderCount(), 0);
}

// Words outside their enumerations, as effect data or a hand-edited file may carry them.
struct SBadWord {
    const char* what;
    // A plain function pointer is enough because the setters capture nothing; the generic lambdas
    // take their parameter types from this signature.
    void (*set)(SFixedGLShaderVertexState&, SFixedGLShaderFragmentState&);
    // The complete log line, with the value in unsigned decimal: 0xFFFFFFFF appears as 4294967295.
    const char* line;
};

// The setters store these numbers without complaint, so createShader() is where they must be
// caught. The rows reach different units, which shows that the check is not confined to unit 0.
const SBadWord kBadWords[] = {
    {"fog hint 3", [](auto& v, auto&) { v.setFogHint(E_RENDER_HINT(3)); },
     "CFixedGLShaderManager::createShader: FogHint 3 is outside its enumeration"},
    {"tex-gen 3", [](auto& v, auto&) { v.setTexGen(0, E_TEX_GEN_TYPE(3)); },
     "CFixedGLShaderManager::createShader: TexGen 3 is outside its enumeration"},
    {"tex-gen 7 on unit 3", [](auto& v, auto&) { v.setTexGen(3, E_TEX_GEN_TYPE(7)); },
     "CFixedGLShaderManager::createShader: TexGen 7 is outside its enumeration"},
    {"colour generation 7", [](auto& v, auto&) { v.setColorGen(E_COLOR_GEN(7)); },
     "CFixedGLShaderManager::createShader: ColorGen 7 is outside its enumeration"},
    {"env mode 6", [](auto&, auto& f) { f.TexEnv[2].EnvMode = 6; },
     "CFixedGLShaderManager::createShader: EnvMode 6 is outside its enumeration"},
    {"env mode 0xFFFFFFFF", [](auto&, auto& f) { f.TexEnv[0].EnvMode = 0xFFFFFFFFu; },
     "CFixedGLShaderManager::createShader: EnvMode 4294967295 is outside its enumeration"},
    {"RGB combine mode 7",
     [](auto&, auto& f) { f.TexEnv[1].setRGBMode(E_TEXTURE_COMBINE_MODE(7)); },
     "CFixedGLShaderManager::createShader: RGBMode 7 is outside its enumeration"},
    {"alpha combine mode 7",
     [](auto&, auto& f) { f.TexEnv[3].setAlphaMode(E_TEXTURE_COMBINE_MODE(7)); },
     "CFixedGLShaderManager::createShader: AlphaMode 7 is outside its enumeration"},
};

TEST_F(FixedShaderManagerTest, StateWordsOutsideTheirEnumerationsAreRefused)
{
    for (const SBadWord& bad : kBadWords) {
        SCOPED_TRACE(bad.what);
        // Cleared for each row, so that the comparison below also proves a refusal logs exactly
        // one line.
        log.clear();
        SFixedGLShaderVertexState v;
        SFixedGLShaderFragmentState f = activeUnits(4);
        bad.set(v, f);
        EXPECT_EQ(manager->createShader("bad", v, f), nullptr);
        EXPECT_EQ(log.texts(), std::vector<std::string>{bad.line});
    }
    // Checked once after all rows: a refused state must leave neither a name nor an interned copy
    // behind, so validation has to come before interning.
    EXPECT_EQ(manager->getShaderCount(), 0);
    EXPECT_EQ(manager->getInternedVertexStateCount(), 0u);
    EXPECT_EQ(manager->getInternedFragmentStateCount(), 0u);
}

// Loading is lenient where creating is strict: a stored string that its enumeration does not list
// leaves the field at the value it had, and the fields around it are still read.
TEST_F(FixedShaderManagerTest, UnlistedStoredValuesKeepTheirFields)
{
    const boost::intrusive_ptr<talvek::io::IAttributes> attributes =
        testsupport::adopt(new talvek::io::CAttributes());
    SFixedGLShaderVertexState v;
    v.setFogHint(ERH_NICEST);
    v.setTexGen(2, ETGT_SPHERE_MAP);
    SFixedGLShaderFragmentState f = activeUnits(1);
    f.TexEnv[0].EnvMode = ETEM_DECAL;
    // Both states write into one attribute set, under separate groups and names.
    v.serializeAttributes(attributes.get());
    f.serializeAttributes(attributes.get());
    // Bad values replace good ones in the stored set.
    attributes->setAttribute("FogHint", "Sometimes", nullptr);
    // A push opens the group and must be matched by a pop, or the next change would land inside
    // it.
    attributes->push("TexGen");
    attributes->setAttribute("TexCoord2", "Cube Map", nullptr);
    attributes->pop();
    // The index is part of the group's name, so this opens TexEnv0.
    attributes->push("TexEnv", 0);
    attributes->setAttribute("EnvMode", "Multiply", nullptr);
    attributes->pop();
    attributes->setAttribute("LightCount", 0x1234);

    SFixedGLShaderVertexState readV;
    // The starting values differ from both the stored and the default ones, so a kept field can be
    // told from one that was read or reset.
    readV.setFogHint(ERH_FASTEST);
    readV.setTexGen(2, ETGT_SIMPLE_SPHERE_MAP);
    readV.deserializeAttributes(attributes.get());
    EXPECT_EQ(readV.getFogHint(), ERH_FASTEST);
    EXPECT_EQ(readV.getTexGen(2), ETGT_SIMPLE_SPHERE_MAP);
    // An integer field is masked to its bits.
    EXPECT_EQ(readV.getLightCount(), 0x34u);
    EXPECT_EQ(readV.getFogMode(), EFM_NONE);
    SFixedGLShaderFragmentState readF;
    readF.TexEnv[0].EnvMode = ETEM_ADD;
    readF.deserializeAttributes(attributes.get());
    EXPECT_EQ(readF.TexEnv[0].EnvMode, unsigned(ETEM_ADD));
    // The unit count is read normally although the environment mode next to it was rejected.
    EXPECT_EQ(readF.getActiveUnitCount(), 1u);
}

}  // namespace
