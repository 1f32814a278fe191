/*
 * Matches shader uniform names against a sorted table of known names and reads the numbers
 * embedded in them. One path strips brackets and digits from a name and looks the rest up by
 * binary search in a dictionary that is built on the first lookup and only read after that. The
 * other path keeps the digits: it lower-cases the name, finds a keyword and takes the digits
 * behind it, either as a byte-sized sub-ID or as text for a light group name. Each path works on a
 * scratch copy of the name and gives its no-match result when that copy cannot be had.
 */
#include "talvek/video/ShaderParameterUtil.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "talvek/core/CScratchText.h"

namespace talvek {
namespace video {

namespace {

// One dictionary entry. Key is a borrowed pointer, to a string literal for the rows below or to a
// row of CDictionary::m_lowerTypeNames for a type name, so sorting entries moves pointers and
// leaves the text where it is. A key can be reached only if it has the form
// guessShaderParameterType produces: lower case, without digits or brackets. A new row written as
// "Fog2" would never match.
struct SAlias {
    const char* Key;
    E_SHADER_PARAMETER_TYPE Type;
};

// The names shader authors use, in the order they are entered: a key met again keeps its first
// type.
const SAlias Aliases[] = {
    {"constant", ESPT_CONSTANT},
    {"texture", ESPT_TEXTURE},
    {"sampler", ESPT_TEXTURE},
    {"mattexcoord", ESPT_TEXTURE_MATRIX},
    {"texture_matrix", ESPT_TEXTURE_MATRIX},
    {"texturematrix", ESPT_TEXTURE_MATRIX},
    {"textureenvcolor", ESPT_TEXTURE_ENV_COLOR},
    {"ambientcolormaterial", ESPT_AMBIENT_COLOR},
    {"ambientcolor", ESPT_AMBIENT_COLOR},
    {"diffusecolormaterial", ESPT_DIFFUSE_COLOR},
    {"diffusecolor", ESPT_DIFFUSE_COLOR},
    {"specularcolormaterial", ESPT_SPECULAR_COLOR},
    {"specularcolor", ESPT_SPECULAR_COLOR},
    {"emissioncolormaterial", ESPT_EMISSION_COLOR},
    {"emissioncolor", ESPT_EMISSION_COLOR},
    {"shininesscolormaterial", ESPT_SHININESS},
    {"shininess", ESPT_SHININESS},
    {"specularpower", ESPT_SHININESS},
    {"alpharef", ESPT_ALPHA_REF},
    {"alpha_ref", ESPT_ALPHA_REF},
    {"bone_matrices", ESPT_BONE_MATRICES},
    {"bonematrices", ESPT_BONE_MATRICES},
    {"bone_texture", ESPT_BONE_TEXTURE},
    {"bonetexture", ESPT_BONE_TEXTURE},
    {"bone_texture_params", ESPT_BONE_TEXTURE_PARAMS},
    {"bonetextureparams", ESPT_BONE_TEXTURE_PARAMS},
    {"bone_quat", ESPT_BONE_QUATERNIONS},
    {"bonequat", ESPT_BONE_QUATERNIONS},
    {"weightmask", ESPT_WEIGHT_MASK},
    {"weight_mask", ESPT_WEIGHT_MASK},
    {"lightpos", ESPT_LIGHT_POSITION},
    {"light.position", ESPT_LIGHT_POSITION},
    {"lightposition", ESPT_LIGHT_POSITION},
    {"light_position", ESPT_LIGHT_POSITION},
    {"lightpos", ESPT_LIGHT_POSITION},
    {"lightdir", ESPT_LIGHT_DIRECTION},
    {"light.direction", ESPT_LIGHT_DIRECTION},
    {"lightdirection", ESPT_LIGHT_DIRECTION},
    {"light_direction", ESPT_LIGHT_DIRECTION},
    {"lightdir", ESPT_LIGHT_DIRECTION},
    {"light.attenuation", ESPT_LIGHT_ATTENUATION},
    {"lightattenuation", ESPT_LIGHT_ATTENUATION},
    {"light_attenuation", ESPT_LIGHT_ATTENUATION},
    {"light.ambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light.ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightambientcolor", ESPT_LIGHT_AMBIENT_COLOR},
    {"light_ambient_color", ESPT_LIGHT_AMBIENT_COLOR},
    {"lightcolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"lightdiffusecolor", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light_diffuse_color", ESPT_LIGHT_DIFFUSE_COLOR},
    {"light.specularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"lightspecularcolor", ESPT_LIGHT_SPECULAR_COLOR},
    {"light_specular_color", ESPT_LIGHT_SPECULAR_COLOR},
    {"light.spotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"lightspotexponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light_spot_exponent", ESPT_LIGHT_SPOT_EXPONENT},
    {"light.spotcutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"light.spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"lightspotcutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"light_spot_cutoff", ESPT_LIGHT_SPOT_CUTOFF},
    {"sceneambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient_light", ESPT_SCENE_AMBIENT_LIGHT},
    {"sceneambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"scene_ambient", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlightmodel", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light_model", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambientlight", ESPT_SCENE_AMBIENT_LIGHT},
    {"ambient_light", ESPT_SCENE_AMBIENT_LIGHT},
    {"fogdensity", ESPT_FOG_DENSITY},
    {"fog_density", ESPT_FOG_DENSITY},
    {"fog.density", ESPT_FOG_DENSITY},
    {"fogstartend", ESPT_FOG_START_END},
    {"fog_startend", ESPT_FOG_START_END},
    {"fog_start_end", ESPT_FOG_START_END},
    {"fog.startend", ESPT_FOG_START_END},
    {"fog.start_end", ESPT_FOG_START_END},
    {"fogcolor", ESPT_FOG_COLOR},
    {"fog_color", ESPT_FOG_COLOR},
    {"fog.color", ESPT_FOG_COLOR},
    {"clipplane", ESPT_CLIP_PLANE},
    {"clip_plane", ESPT_CLIP_PLANE},
    {"pointsize", ESPT_POINT_SIZE},
    {"worldmatrix", ESPT_MODEL_MATRIX},
    {"world", ESPT_MODEL_MATRIX},
    {"matmodel", ESPT_MODEL_MATRIX},
    {"matworld", ESPT_MODEL_MATRIX},
    {"viewmatrix", ESPT_VIEW_MATRIX},
    {"matview", ESPT_VIEW_MATRIX},
    {"view", ESPT_VIEW_MATRIX},
    {"projectionmatrix", ESPT_PROJECTION_MATRIX},
    {"matprojection", ESPT_PROJECTION_MATRIX},
    {"projection", ESPT_PROJECTION_MATRIX},
    {"worldviewmatrix", ESPT_MODEL_VIEW_MATRIX},
    {"worldview", ESPT_MODEL_VIEW_MATRIX},
    {"matmodelview", ESPT_MODEL_VIEW_MATRIX},
    {"matworldview", ESPT_MODEL_VIEW_MATRIX},
    {"modelview", ESPT_MODEL_VIEW_MATRIX},
    {"worldview", ESPT_MODEL_VIEW_MATRIX},
    {"worldviewprojectionmatrix", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matwvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matmodelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matworldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"modelviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"worldviewprojection", ESPT_MODEL_VIEW_PROJECTION_MATRIX},
    {"matmodeli", ESPT_MODEL_MATRIX_INVERSE},
    {"matmodelinv", ESPT_MODEL_MATRIX_INVERSE},
    {"matworldi", ESPT_MODEL_MATRIX_INVERSE},
    {"matworldinv", ESPT_MODEL_MATRIX_INVERSE},
    {"worldi", ESPT_MODEL_MATRIX_INVERSE},
    {"worldinverse", ESPT_MODEL_MATRIX_INVERSE},
    {"matviewi", ESPT_VIEW_MATRIX_INVERSE},
    {"matviewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewi", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinv", ESPT_VIEW_MATRIX_INVERSE},
    {"viewinverse", ESPT_VIEW_MATRIX_INVERSE},
    {"matmodelviewi", ESPT_MODEL_VIEW_INVERSE},
    {"matmodelviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"matworldviewi", ESPT_MODEL_VIEW_INVERSE},
    {"matworldviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewi", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"modelviewinverse", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewi", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewinv", ESPT_MODEL_VIEW_INVERSE},
    {"worldviewinverse", ESPT_MODEL_VIEW_INVERSE},
    {"matmodelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matmodelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matworldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matworldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"modelviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioni", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioninv", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"worldviewprojectioninverse", ESPT_MODEL_VIEW_PROJECTION_INVERSE},
    {"matmodelit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matworldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"modelinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldinversetransposed", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"worldit", ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE},
    {"matviewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewit", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"viewinversetransposed", ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matworldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"modelviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewit", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"worldviewinversetransposed", ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE},
    {"matmodelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"matworldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"modelviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"modelviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"worldviewprojectionit", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"worldviewprojectioninversetransposed", ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE},
    {"matmodelt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matmodeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modelt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"modeltransposed", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matworldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldt", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtrans", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"worldtransposed", ESPT_MODEL_MATRIX_TRANSPOSE},
    {"matviewt", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"matviewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewt", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"viewtrans", ESPT_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matmodelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"matworldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"modelviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewt", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtrans", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"worldviewtransposed", ESPT_MODEL_VIEW_MATRIX_TRANSPOSE},
    {"wvpt", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matmodelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matworldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"modelviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiont", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontrans", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"worldviewprojectiontransposed", ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioni", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninv", ESPT_PROJECTION_MATRIX_INVERSE},
    {"projectioninverse", ESPT_PROJECTION_MATRIX_INVERSE},
    {"matprojectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiont", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontrans", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"projectiontransposed", ESPT_PROJECTION_MATRIX_TRANSPOSE},
    {"matprojectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectionit", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"projectioninversetransposed", ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE},
    {"texture_bias", ESPT_TEXTURE_BIAS},
    {"sampler_bias", ESPT_TEXTURE_BIAS},
    {"camnearandfar", ESPT_CAMERA_NEAR_FAR},
    {"viewport", ESPT_VIEWPORT},
    {"viewportdimension", ESPT_VIEWPORT_DIMENSIONS},
    {"viewportsize", ESPT_VIEWPORT_DIMENSIONS},
    {"viewportdimensioni", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"viewportdimensioninv", ESPT_VIEWPORT_DIMENSIONS_INVERSE},
    {"time", ESPT_TIME},
    {"systemtime", ESPT_TIME},
};

// Stands for "no number found". The type overload of guessSubIdFromName tests for it to decide
// whether to try a second spelling of the keyword or fall back to slot 0.
constexpr std::uint8_t NoSubId = 255;
// Counts the rows as written, repeated keys such as "lightpos" included, because the dictionary
// holds them all until its duplicates are dropped. Adding a row resizes the dictionary without
// another edit.
constexpr std::size_t AliasCount = sizeof(Aliases) / sizeof(Aliases[0]);
// Room for the longest type name ("Model View Projection Inverse Transpose") and its end.
constexpr std::size_t TypeNameCapacity = 48;

// Takes any char value, negative ones included, and ignores the locale; std::isdigit would need a
// cast to unsigned char first.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Orders by key alone, so two entries with the same key compare as equal whatever their types, and
// the order of entry decides between them. Sorting and lookup must both use this function, since a
// binary search is valid only in the order the array was sorted by.
bool keyLess(const SAlias& a, const SAlias& b)
{
    return std::strcmp(a.Key, b.Key) < 0;
}

// The aliases followed by the lower-cased type names, sorted by strcmp; of equal keys only the
// first entered is kept. The lower-cased names live here rather than in shared strings, whose
// heap an engine shutdown clears while the dictionary lives on.
class CDictionary {
public:
    // Fills m_entries completely, then sorts it, then drops repeated keys. The steps cannot be
    // swapped: unique compares neighbours only, so equal keys must already lie side by side.
    CDictionary()
    {
        // The null pointer is there for its type alone: it selects the name list that belongs to
        // this enum. The list is indexed by enum value below, so it must hold a string for each
        // value under ESPT_COUNT.
        const char* const* typeNames = getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(0));
        // Aliases go in ahead of the type names, so where a lower-cased type name equals an alias,
        // the alias decides the type.
        std::copy(Aliases, Aliases + AliasCount, m_entries);
        std::size_t count = AliasCount;
        for (unsigned type = 0; type < ESPT_COUNT; ++type) {
            const std::size_t length = std::strlen(typeNames[type]);
            // The terminator needs a place too, hence "less than" and not "at most". The longest
            // name has 39 characters and takes 40 of the 48 bytes; a longer type name added later
            // has to raise TypeNameCapacity.
            assert(length < TypeNameCapacity);
            // Running up to and including length copies the terminator along with the text, which
            // strcmp depends on later.
            for (std::size_t i = 0; i <= length; ++i)
                m_lowerTypeNames[type][i] = core::lowerAscii(typeNames[type][i]);
            // The key points into this object's own array, so the text lives exactly as long as
            // the entry that refers to it.
            m_entries[count++] = {m_lowerTypeNames[type], E_SHADER_PARAMETER_TYPE(type)};
        }
        // A stable sort keeps equal keys in the order entered, so unique keeps the first.
        std::stable_sort(m_entries, m_entries + count, keyLess);
        // Entries from m_end onwards are leftovers of the compaction with unspecified order and
        // must not be read; find therefore stops at m_end and not at the end of the array.
        m_end = std::unique(m_entries, m_entries + count, [](const SAlias& a, const SAlias& b) {
            return std::strcmp(a.Key, b.Key) == 0;
        });
    }

    // Expects a key that is already normalised, as the comparison is exact: "fogcolor" is found,
    // "FogColor" is not. The key is only read during the call and is not kept.
    E_SHADER_PARAMETER_TYPE find(const char* key) const
    {
        // The type in the probe is a filler, because keyLess looks at the key only.
        const SAlias probe{key, ESPT_UNKNOWN};
        const SAlias* found = std::lower_bound(m_entries, m_end, probe, keyLess);
        // lower_bound gives the first entry not less than the key, which may be a mere neighbour
        // or m_end. Looking for "fogcolors", for example, lands on some entry behind "fogcolor",
        // so equality has to be checked, and m_end has to be ruled out before the entry is read.
        return found != m_end && std::strcmp(found->Key, key) == 0 ? found->Type : ESPT_UNKNOWN;
    }

private:
    // Backing text for the keys of the type names, one row per enum value. It must not change once
    // the entries are sorted, or the binary search loses its order.
    char m_lowerTypeNames[ESPT_COUNT][TypeNameCapacity];
    // Sized for the worst case, in which no key is repeated.
    SAlias m_entries[AliasCount + ESPT_COUNT];
    // Points into m_entries of the same object, as do the type-name keys into m_lowerTypeNames. A
    // copied dictionary would still refer to the original's arrays, so use it by reference.
    const SAlias* m_end;
};

// Builds the dictionary on the first call and hands out the same object afterwards, so the cost of
// sorting is paid once and programs that never guess a type do not pay it.
const CDictionary& getDictionary()
{
    static const CDictionary dictionary;
    return dictionary;
}

constexpr const char* ScratchFailure = "Shader parameter names: no scratch memory for";

// The first digit at or after `from`, or null.
const char* findDigit(const char* from)
{
    // The terminator is tested first, which ends the walk at the end of the text when there is no
    // digit.
    while (*from && !isDigit(*from))
        ++from;
    return *from ? from : nullptr;
}

}  // namespace

// Writes the normalised name into scratch memory and looks it up there. "Light[3].Position"
// becomes "light.position" and gives ESPT_LIGHT_POSITION; "Fog_Color1" becomes "fog_color" and
// gives ESPT_FOG_COLOR. Dots and underscores survive, which is why the alias table lists such
// spellings separately.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name)
{
    if (!name)
        return ESPT_UNKNOWN;
    const core::CScratchText scratch(name, ScratchFailure);
    char* out = scratch.get();
    if (!out)
        return ESPT_UNKNOWN;
    // Write position in the scratch buffer. Each input character adds at most one output
    // character, so the result with its terminator never needs more room than the name itself.
    char* end = out;
    // Counts open brackets, so text inside nested ones is dropped as well: "view[a[1]]" becomes
    // "view".
    int depth = 0;
    for (const char* p = name; *p; ++p) {
        if (*p == '[')
            ++depth;
        else if (*p == ']')
            --depth;
        else if (depth == 0 && !isDigit(*p))
            *end++ = core::lowerAscii(*p);
    }
    *end = '\0';
    return getDictionary().find(out);
}

// Searches a lower-cased copy, so keyword itself must be given in lower case or it cannot match.
// The digits need not touch the keyword: with "light", both "Light[3].Position" and
// "lightPosition3" give 3, while "texture2_light" gives 255 because its digit comes before the
// keyword.
std::uint8_t guessSubIdFromName(const char* name, const char* keyword)
{
    if (!name || !keyword)
        return NoSubId;
    const core::CScratchText scratch(name, ScratchFailure);
    const char* lower = scratch.lowerCopy();
    const char* found = lower ? std::strstr(lower, keyword) : nullptr;
    // Starting behind the keyword keeps digits in front of it, or within it, from being taken for
    // the number.
    const char* digit = found ? findDigit(found + std::strlen(keyword)) : nullptr;
    if (!digit)
        return NoSubId;
    // Accumulates in a byte, so larger numbers wrap at each step: "light300" runs through 3 and 30
    // to 300, which is stored as 44. getLightParameterName keeps the digits as text and has no
    // such limit.
    std::uint8_t number = 0;
    for (; isDigit(*digit); ++digit)
        number = static_cast<std::uint8_t>(number * 10 + (*digit - '0'));
    return number;
}

// Chooses the keyword from the type and leaves the parsing to the keyword overload. A null name
// takes the same route as a name without a number, so it gives 0 for types that default to slot 0
// and 255 for the others.
std::uint8_t guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type)
{
    // Types whose names may leave the number out address slot 0.
    const auto orZero = [](std::uint8_t subId) { return subId == NoSubId ? 0 : subId; };
    switch (type) {
    case ESPT_LIGHT_POSITION:
    case ESPT_LIGHT_DIRECTION:
    case ESPT_LIGHT_ATTENUATION:
    case ESPT_LIGHT_AMBIENT_COLOR:
    case ESPT_LIGHT_DIFFUSE_COLOR:
    case ESPT_LIGHT_SPECULAR_COLOR:
    case ESPT_LIGHT_SPOT_EXPONENT:
    case ESPT_LIGHT_SPOT_CUTOFF:
    case ESPT_LIGHT_CONE_ANGLES:
        // The light properties share one keyword, so the parameters of one light get the same
        // sub-ID whatever the property is called: "light2_color" and "lightDir2" both give 2.
        return orZero(guessSubIdFromName(name, "light"));
    case ESPT_CLIP_PLANE: {
        // Two spellings are tried in turn, and only when both give no number does slot 0 apply.
        // "clip_plane3" fails here and gets its 3 from the second call. Applying orZero to this
        // first call would hide that failure and turn the 3 into 0.
        const std::uint8_t subId = guessSubIdFromName(name, "clipplane");
        return subId != NoSubId ? subId : orZero(guessSubIdFromName(name, "clip_plane"));
    }
    case ESPT_BONE_QUATERNIONS: {
        const std::uint8_t subId = guessSubIdFromName(name, "bonequat");
        // No orZero here: a bone quaternion name without a number must stay distinguishable from
        // set 0.
        return subId != NoSubId ? subId : guessSubIdFromName(name, "bone_quat");
    }
    case ESPT_FOG_DENSITY:
    case ESPT_FOG_START_END:
    case ESPT_FOG_COLOR:
        return orZero(guessSubIdFromName(name, "fog"));
    case ESPT_TEXTURE:
    case ESPT_TEXTURE_BIAS: {
        // "sampler" goes first, so its number wins when a name holds both words:
        // "texture1_sampler2" gives 2. "texture1_sampler" has no digit behind "sampler" and falls
        // through to "texture", which gives 1.
        const std::uint8_t subId = guessSubIdFromName(name, "sampler");
        return subId != NoSubId ? subId : orZero(guessSubIdFromName(name, "texture"));
    }
    default:
        return NoSubId;
    }
}

// Maps the properties of one light to one group name: "myLight12Pos" and "light[12].color" both
// give "light12". The digits are copied as written, so leading zeros stay and "light01" and
// "light1" are different groups.
core::SSharedString getLightParameterName(const char* name)
{
    if (!name)
        return core::SSharedString();
    const core::CScratchText scratch(name, ScratchFailure);
    char* lower = scratch.lowerCopy();
    // The copy is searched in lower case but is also the buffer the result is built in, so the
    // pointers found here refer to text that is about to be overwritten.
    char* found = lower ? std::strstr(lower, "light") : nullptr;
    if (!found)
        return core::SSharedString();
    // The result is never longer than the name, so it is built in the copy: "light" at its
    // start, the digits (which lie after the keyword, hence at offset 5 or later) moved behind.
    const char* digits = findDigit(found + 5);
    // Has to be counted before the buffer is changed, and stays 0 when no digit follows, which
    // leaves plain "light" as the result.
    std::size_t digitCount = 0;
    if (digits)
        while (isDigit(digits[digitCount]))
            ++digitCount;
    // Touches offsets 0 to 4 only, so the digits are still intact for the move below. In
    // "mylight12pos" they sit at offset 7 and move to offset 5.
    std::memcpy(lower, "light", 5);
    if (digits)
        std::memmove(lower + 5, digits, digitCount);
    // Cuts off what remains of the old name. memmove is used above because source and target may
    // overlap, as with "mylight1234", where four digits move by two places.
    lower[5 + digitCount] = '\0';
    return core::SSharedString(lower);
}

}  // namespace video
}  // namespace talvek
