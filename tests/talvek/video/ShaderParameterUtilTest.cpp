// Name guessing for shader parameters: types, sub-IDs and light group names from uniform names.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/SSharedString.h"
#include "talvek/video/ShaderParameterUtil.h"

namespace {

using namespace talvek::video;

class ShaderParameterNames : public shadertest::EngineTest {
protected:
    // Looks the text up with the flag set to false and takes null as "not in the table". The
    // interning test depends on the check itself not adding the text.
    static bool isInterned(const char* text)
    {
        return talvek::core::SSharedString::SData::get(text, false) != nullptr;
    }
};

struct STypeCase {
    const char* name;
    unsigned type;
};

// Each row gives a raw uniform name and the type expected after normalising. "LightPosition[2]"
// loses its bracketed part and becomes "lightposition", while "Light0.Position" loses the digit
// and becomes "light.position", a key of its own. Other characters such as dots, underscores and
// blanks stay significant: "Texture Bias" and "sampler_bias" are known, but "TextureBias" is not.
// The whole name has to match, so "uDiffuse" finds nothing.
TEST_F(ShaderParameterNames, GuessesTypesFromNormalisedNames)
{
    const std::vector<STypeCase> cases = {
        // No prefix is stripped.
        {"gl_ModelViewProjectionMatrix", ESPT_UNKNOWN},
        {"ModelViewProjection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
        {"u_fog.color", ESPT_UNKNOWN},
        {"Fog.Color", ESPT_FOG_COLOR},
        // Brackets and digits go; capitals are lowered.
        {"texture[3]", ESPT_TEXTURE},
        {"Texture7", ESPT_TEXTURE},
        {"LightPosition[2]", ESPT_LIGHT_POSITION},
        {"lightPosition2", ESPT_LIGHT_POSITION},
        {"LIGHTPOSITION", ESPT_LIGHT_POSITION},
        {"light[0].position", ESPT_LIGHT_POSITION},
        {"Light0.Position", ESPT_LIGHT_POSITION},
        {"bones[a[1]]Matrices", ESPT_UNKNOWN},
        {"bone_matrices[64]", ESPT_BONE_MATRICES},
        // Lower-cased type names are keys too, blanks kept.
        {"Texture Bias", ESPT_TEXTURE_BIAS},
        {"Color", ESPT_COLOR},
        {"light", ESPT_LIGHT},
        {"Light Cone Angles", ESPT_LIGHT_CONE_ANGLES},
        {"Emsission Color", ESPT_EMISSION_COLOR},
        {"Camera Near and Far", ESPT_CAMERA_NEAR_FAR},
        {"viewinversetransposed", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
        {"WorldViewProjectionInverseTransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
        {"sampler_bias", ESPT_TEXTURE_BIAS},
        {"SystemTime", ESPT_TIME},
        // Nothing left, or nothing known.
        {"1234", ESPT_UNKNOWN},
        {"[diffuse]", ESPT_UNKNOWN},
        {"", ESPT_UNKNOWN},
        {"TextureBias", ESPT_UNKNOWN},
        {"uDiffuse", ESPT_UNKNOWN},
        // Bytes above 0x7F stay as they are and match nothing.
        {"light\xC3\xA9", ESPT_UNKNOWN},
    };
    for (const STypeCase& c : cases)
        EXPECT_EQ(unsigned(guessShaderParameterType(c.name)), c.type) << c.name;
    // A null name is accepted and gives the same answer as an unknown one.
    EXPECT_EQ(guessShaderParameterType(nullptr), ESPT_UNKNOWN);
}

TEST_F(ShaderParameterNames, EveryTypeNameFindsItsOwnType)
{
    // No alias shadows a type name with another type.
    const char* const* names = getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
    // The index is the enum value, so the name at position 57, "Time", must come back as type 57
    // once lowered to "time". An alias added with the same spelling but another type would break
    // this round trip.
    for (unsigned type = 0; type < ESPT_COUNT; ++type) {
        std::string lower = names[type];
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(unsigned(guessShaderParameterType(lower.c_str())), type) << lower;
    }
}

// These aliases must keep resolving to the types given here, whatever entries are added later
// under the same key. "lightDir3" also loses its digit first, so it is looked up as "lightdir".
TEST_F(ShaderParameterNames, RepeatedAliasesKeepTheirFirstType)
{
    EXPECT_EQ(guessShaderParameterType("worldIT"), ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE);
    EXPECT_EQ(guessShaderParameterType("worldView"), ESPT_MODEL_VIEW_MATRIX);
    EXPECT_EQ(guessShaderParameterType("lightPos"), ESPT_LIGHT_POSITION);
    EXPECT_EQ(guessShaderParameterType("lightDir3"), ESPT_LIGHT_DIRECTION);
}

TEST_F(ShaderParameterNames, ALookupInternsNoString)
{
    // Checked first, since the later checks would prove nothing if the string were already
    // interned.
    ASSERT_FALSE(isInterned("novelname"));
    // Normalises to "novelname", so both the raw and the normalised spelling are checked below.
    // "Texture Matrix" covers a lookup that succeeds, and "NovelName3" the path for sub-IDs.
    EXPECT_EQ(guessShaderParameterType("NovelName[4]"), ESPT_UNKNOWN);
    EXPECT_EQ(guessShaderParameterType("Texture Matrix"), ESPT_TEXTURE_MATRIX);
    EXPECT_EQ(guessSubIdFromName("NovelName3", "name"), 3);
    EXPECT_FALSE(isInterned("novelname"));
    EXPECT_FALSE(isInterned("NovelName[4]"));
    EXPECT_FALSE(isInterned("texture matrix"));
    EXPECT_FALSE(isInterned("novelname3"));
}

TEST_F(ShaderParameterNames, ScratchMemoryIsGivenBackAndTheExcessSettingRestored)
{
    // Excess starts switched off so that the test can tell restoring the old value from simply
    // leaving it on.
    talvek::core::setProcessBufferHeapExcessEnabled(false);
    // Longer than the whole process-buffer heap: served only because excess is on for the call.
    const std::string longName(70000, 'x');
    // The name ends in "Time" but is compared as a whole, so it stays unknown. The next two calls
    // search for "light" inside the name and find it after the 70000 filler characters.
    EXPECT_EQ(guessShaderParameterType((longName + "Time").c_str()), ESPT_UNKNOWN);
    EXPECT_EQ(guessSubIdFromName((longName + "light5").c_str(), ESPT_LIGHT_POSITION), 5);
    EXPECT_EQ(getLightParameterName((longName + "Light2").c_str()).c_str(), std::string("light2"));
    EXPECT_FALSE(talvek::core::isProcessBufferHeapExcessEnabled());
    // No scratch buffer may be left allocated after the three calls, and none of them may have
    // logged anything.
    EXPECT_EQ(talvek::core::dumpProcessBufferAllocations(nullptr, talvek::ELL_INFORMATION), 0);
    EXPECT_EQ(log.count(), 0u);
    // The setting outlives this test, so it is switched on again for the tests that follow. The
    // checks above don't abort on failure, so this line is still reached.
    talvek::core::setProcessBufferHeapExcessEnabled(true);
}

struct SKeywordCase {
    const char* name;
    const char* keyword;
    unsigned subId;
};

// The number is searched for only after the keyword, skipping characters in between:
// "uLight_3_pos" gives 3, but "4light" gives 255, the result for a missing keyword or number.
// Because only 8 bits are kept, "light300" gives 300 - 256 = 44 and "light256" gives 0. A long run
// of leading zeros does not change the value.
TEST_F(ShaderParameterNames, NumbersAfterAKeyword)
{
    const std::vector<SKeywordCase> cases = {
        {"lightdir12", "light", 12},
        {"abc", "light", 255},
        {"LIGHT", "light", 255},
        {"uLight_3_pos", "light", 3},
        {"light", "light", 255},
        // The first occurrence of the keyword counts, and the first run of digits after it.
        {"light2light5", "light", 2},
        {"4light", "light", 255},
        {"clipplane 7 9", "clipplane", 7},
        // The number is kept in 8 bits.
        {"light300", "light", 44},
        {"light256", "light", 0},
        {"light00000000000000000000000000000001", "light", 1},
    };
    for (const SKeywordCase& c : cases)
        EXPECT_EQ(unsigned(guessSubIdFromName(c.name, c.keyword)), c.subId)
            << c.name << " / " << c.keyword;
}

struct SSubIdCase {
    const char* name;
    E_SHADER_PARAMETER_TYPE type;
    unsigned subId;
};

// The type decides which keywords are tried and what a missing number means. Light position, clip
// plane, fog and texture rows fall back to 0, as "plane" and "diffuseMap" show, while "quats"
// gives 255 for bone quaternions. Types without a numbered form ignore digits altogether: "light7"
// as ESPT_LIGHT and "time1" as ESPT_TIME both give 255.
TEST_F(ShaderParameterNames, SubIdsByParameterType)
{
    const std::vector<SSubIdCase> cases = {
        {"uLight3Position", ESPT_LIGHT_POSITION, 3},
        {"light", ESPT_LIGHT_POSITION, 0},
        {"light", ESPT_LIGHT, 255},
        {"light7", ESPT_LIGHT, 255},
        {"lightcone2", ESPT_LIGHT_CONE_ANGLES, 2},
        {"spotCutoff", ESPT_LIGHT_SPOT_CUTOFF, 0},
        {"ClipPlane4", ESPT_CLIP_PLANE, 4},
        {"clip_plane5", ESPT_CLIP_PLANE, 5},
        {"plane", ESPT_CLIP_PLANE, 0},
        {"boneQuat2", ESPT_BONE_QUATERNIONS, 2},
        {"bone_quat1", ESPT_BONE_QUATERNIONS, 1},
        {"quats", ESPT_BONE_QUATERNIONS, 255},
        {"fogColor", ESPT_FOG_COLOR, 0},
        {"fog2.density", ESPT_FOG_DENSITY, 2},
        {"uFogStartEnd1", ESPT_FOG_START_END, 1},
        {"sampler1", ESPT_TEXTURE, 1},
        {"texture[3]", ESPT_TEXTURE, 3},
        {"diffuseMap", ESPT_TEXTURE, 0},
        {"sampler_bias2", ESPT_TEXTURE_BIAS, 2},
        {"color3", ESPT_COLOR, 255},
        {"time1", ESPT_TIME, 255},
    };
    for (const SSubIdCase& c : cases)
        EXPECT_EQ(unsigned(guessSubIdFromName(c.name, c.type)), c.subId) << c.name;
}

struct SLightNameCase {
    const char* name;
    const char* group;  // null for the empty string
};

// The group name is the lowered keyword "light" plus the number after it, if there is one.
// "u_Light2Dir" drops its prefix and suffix to become "light2", and "Light[12].color" becomes
// "light12" because digits inside brackets count here, unlike in type guessing. Names without the
// keyword give an empty string, even with a number, as "lamp1" shows.
TEST_F(ShaderParameterNames, LightGroupNames)
{
    const std::vector<SLightNameCase> cases = {
        {"u_Light2Dir", "light2"},
        {"lightDirection", "light"},
        {"LIGHT", "light"},
        {"Light[12].color", "light12"},
        {"sun", nullptr},
        {"lamp1", nullptr},
        {"", nullptr},
    };
    for (const SLightNameCase& c : cases) {
        const talvek::core::SSharedString group = getLightParameterName(c.name);
        // Null marks the rows that expect an empty result, so no shared string is built from a
        // null pointer.
        if (c.group)
            EXPECT_TRUE(group == talvek::core::SSharedString(c.group)) << c.name;
        else
            EXPECT_TRUE(group.empty()) << c.name;
    }
}

}  // namespace
