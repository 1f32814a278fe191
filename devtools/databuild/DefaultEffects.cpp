/*
 * Builds three effect documents from small tables and writes each one next to the two GLSL files
 * that its passes name. A table row becomes a render state, and that state goes into both a
 * fixed-function pass and a programmable pass, so the two forms agree on blending, culling and
 * depth. The programmable passes of a document share one shader pair, and short define texts
 * switch parts of it on for each pass. Parameters are bound by their position in the parameter
 * list, so the lists and the bindings must change together.
 */
#include "databuild/DefaultEffects.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "databuild/Bytes.h"
#include "databuild/layout.h"

namespace databuild {

namespace {

namespace E = layout::bdae::effect;

// Blend factors as the render state's first byte holds them: source in the low nibble,
// destination in the high one (1 one, 4 source alpha, 5 one minus source alpha, 6 destination
// colour, 0 zero).
constexpr uint8_t kAlphaBlend = 0x54;
// Source times its alpha, plus the whole destination: the picture can only get brighter.
constexpr uint8_t kAdditive = 0x14;
// Source times destination colour, with the destination's own share zero. The result is the
// product of both, so white leaves the picture as it is and black darkens it fully.
constexpr uint8_t kColorFilter = 0x06;

// One row of the built-in table. Rows are filled by position, so a new field belongs at the end or
// needs a change in every row, including the two rows built by hand further down.
struct SEffectKind {
    const char* name;
    uint8_t blend;  // 0: no blending
    // Drives the depth test and the depth writes together; no row can have one without the other.
    bool depth;
    bool culling;
    // 0 to 2 in the table. It becomes the active unit count of the fixed-function pass and selects
    // the TEXTURED and MULTI_TEXTURED parts of the shaders.
    unsigned textures;
    bool textureAlpha;  // the texture's alpha multiplies the vertex alpha
    // Affects the programmable pass only, where it adds the DiffuseColor uniform, its binding and
    // its parameter.
    bool materialColor;
};

// Every built-in type but "**** TODO ****", which has no effect.
const SEffectKind kKinds[] = {
    {"Unlit Non Textured", 0, true, true, 0, false, false},
    {"Unlit Non Textured Blend", kAlphaBlend, true, true, 0, false, false},
    {"Unlit Non Textured Blend Material Color", kAlphaBlend, true, true, 0, false, true},
    {"Unlit Non Textured No Depth", 0, false, true, 0, false, false},
    {"Unlit Non Textured Blend No Depth", kAlphaBlend, false, true, 0, false, false},
    {"Unlit Textured Blend", kAlphaBlend, true, true, 1, false, false},
    {"Unlit Textured Blend No Depth", kAlphaBlend, false, true, 1, false, false},
    {"Unlit Textured Additive Blend No Depth No Culling", kAdditive, false, false, 1, true, false},
    {"Unlit Textured Blend Texture Alpha No Culling", kAlphaBlend, true, false, 1, true, false},
    {"Unlit Textured Blend Texture Alpha No Culling No Depth", kAlphaBlend, false, false, 1, true,
     false},
    {"Unlit Textured No Depth", 0, false, true, 1, false, false},
    {"Unlit Textured Blend Color Filter", kColorFilter, true, true, 1, true, false},
    {"Unlit Multi Textured Blend", kAlphaBlend, true, true, 2, true, false},
};

// The programmable passes' shaders; the header texts of a pass select what they do.
constexpr const char* kVertexShader = "attribute highp vec4 Vertex;\n"
                                      "attribute lowp vec4 color;\n"
                                      "uniform highp mat4 WorldViewProjectionMatrix;\n"
                                      "varying lowp vec4 vColor;\n"
                                      "#ifdef TEXTURED\n"
                                      "attribute mediump vec2 texcoord0;\n"
                                      "varying mediump vec2 vCoord0;\n"
                                      "#endif\n"
                                      "#ifdef MULTI_TEXTURED\n"
                                      "attribute mediump vec2 texcoord1;\n"
                                      "varying mediump vec2 vCoord1;\n"
                                      "#endif\n"
                                      "void main()\n"
                                      "{\n"
                                      "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
                                      "    vColor = color;\n"
                                      "#ifdef TEXTURED\n"
                                      "    vCoord0 = texcoord0;\n"
                                      "#endif\n"
                                      "#ifdef MULTI_TEXTURED\n"
                                      "    vCoord1 = texcoord1;\n"
                                      "#endif\n"
                                      "}\n";
// Starts from the vertex colour and multiplies in whatever the defines enable. TEXTURE_ALPHA is
// nested in TEXTURED and has no effect without it; when it is missing, only the colour channels
// are multiplied and the vertex alpha survives. The second texture multiplies all four channels in
// either case.
constexpr const char* kFragmentShader = "precision mediump float;\n"
                                        "varying lowp vec4 vColor;\n"
                                        "#ifdef MATERIAL_COLOR\n"
                                        "uniform lowp vec4 DiffuseColor;\n"
                                        "#endif\n"
                                        "#ifdef TEXTURED\n"
                                        "uniform sampler2D texture0;\n"
                                        "varying mediump vec2 vCoord0;\n"
                                        "#endif\n"
                                        "#ifdef MULTI_TEXTURED\n"
                                        "uniform sampler2D texture1;\n"
                                        "varying mediump vec2 vCoord1;\n"
                                        "#endif\n"
                                        "void main()\n"
                                        "{\n"
                                        "    vec4 c = vColor;\n"
                                        "#ifdef MATERIAL_COLOR\n"
                                        "    c *= DiffuseColor;\n"
                                        "#endif\n"
                                        "#ifdef TEXTURED\n"
                                        "    vec4 t = texture2D(texture0, vCoord0);\n"
                                        "#ifdef TEXTURE_ALPHA\n"
                                        "    c *= t;\n"
                                        "#else\n"
                                        "    c.rgb *= t.rgb;\n"
                                        "#endif\n"
                                        "#endif\n"
                                        "#ifdef MULTI_TEXTURED\n"
                                        "    c *= texture2D(texture1, vCoord1);\n"
                                        "#endif\n"
                                        "    gl_FragColor = c;\n"
                                        "}\n";

// The fixed-function words (the engine's texture environment and vertex-state layouts).
constexpr uint32_t kSmoothShading = 1u << 2;  // vertex state: shade model
// Texture environment modes of a unit. fixedPass picks the combine mode just where alpha must come
// from a different source than colour.
constexpr uint32_t kEnvModulate = 0, kEnvCombine = 5;
// Modulate of (texture, previous) for colour and alpha, reading the texture.
constexpr uint32_t kDefaultCombiner = 0x5862A000u;
// The same for colour; alpha replaced by the previous (the vertex) alpha: alpha mode 1 at bit 3,
// alpha source 0 = previous (2) at bit 24.
constexpr uint32_t kVertexAlphaCombiner =
    (kDefaultCombiner & ~(7u << 3 | 3u << 24)) | 1u << 3 | 2u << 24;
// The fragment state is made of integer words, so the float is given as its bit pattern.
constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
constexpr unsigned kUnitShift = 4;      // the active unit count in the control word

// Builds the fixed-function counterpart of programmablePass. The state words come in four groups
// of four, one group for each texture unit, followed by the control word at index 16. The caller
// passes the render state separately, so only the texture fields of the kind are read here.
bdae::Pass fixedPass(const SEffectKind& kind, const bdae::RenderState& state)
{
    bdae::Pass pass;
    pass.renderState = state;
    pass.vertexState = kSmoothShading;
    for (unsigned unit = 0; unit < 4; ++unit) {
        // Only the first unit can need the vertex alpha, and only when a texture is used whose
        // alpha must not count. This mirrors the shader branch that multiplies just the colour
        // channels. The combiner word is then 0x5862A000 with bit 3 set and 2 placed at bit 24,
        // which gives 0x5A62A008.
        const bool vertexAlpha = unit == 0 && kind.textures > 0 && !kind.textureAlpha;
        pass.fragmentState[4 * unit] = vertexAlpha ? kEnvCombine : kEnvModulate;
        pass.fragmentState[4 * unit + 1] = vertexAlpha ? kVertexAlphaCombiner : kDefaultCombiner;
        pass.fragmentState[4 * unit + 2] = kOne;
        pass.fragmentState[4 * unit + 3] = kOne;
    }
    // Units beyond this count still carry default words but are not active. Two textures give 2 <<
    // 4 = 0x20, and an untextured kind gives 0.
    pass.fragmentState[16] = kind.textures << kUnitShift;
    return pass;
}

// Names the shared shader pair and selects its parts through define texts. A define that adds a
// varying must go into both texts, because the vertex shader has to write what the fragment shader
// reads.
bdae::Pass programmablePass(const SEffectKind& kind, const bdae::RenderState& state)
{
    bdae::Pass pass;
    pass.renderState = state;
    pass.vertexFile = kDefaultEffectsVertexShader;
    pass.fragmentFile = kDefaultEffectsFragmentShader;
    std::string vertex, fragment;
    if (kind.textures > 0) {
        vertex += "#define TEXTURED\n";
        fragment += "#define TEXTURED\n";
    }
    // Comes on top of TEXTURED, not instead of it: with two textures both defines are set, since
    // the second texture only multiplies the result of the first.
    if (kind.textures > 1) {
        vertex += "#define MULTI_TEXTURED\n";
        fragment += "#define MULTI_TEXTURED\n";
    }
    if (kind.textureAlpha)
        fragment += "#define TEXTURE_ALPHA\n";
    if (kind.materialColor) {
        fragment += "#define MATERIAL_COLOR\n";
        // The first number is the position in the profile's parameter list. defaultEffects
        // declares the colour as the only parameter, so it is 0.
        pass.shaderBindings.push_back({"DiffuseColor", 0, 0});
    }
    // Each text is set only when it has content. The material colour kind, for example, has no
    // textures and so gets a fragment text but no vertex text.
    if (!vertex.empty())
        pass.vertexText = vertex;
    if (!fragment.empty())
        pass.fragmentText = fragment;
    return pass;
}

// Starts from the default state and changes only the blend factors and the four flags, so the
// remaining bits keep their defaults.
bdae::RenderState renderState(const SEffectKind& kind)
{
    bdae::RenderState state;
    if (kind.blend) {
        // Replaces the low byte alone, which holds both factors; the upper bytes of the word carry
        // other fields, such as the stencil reference. Without blending the default factors stay.
        state.words[0] = (state.words[0] & ~0xFFu) | kind.blend;
        state.flag(E::kBlendBit, true);
    }
    state.flag(E::kCullFaceBit, kind.culling);
    state.flag(E::kDepthTestBit, kind.depth);
    state.flag(E::kDepthMaskBit, kind.depth);
    return state;
}

}  // namespace

// Makes one effect for each row of kKinds, in table order, with the row's name as its id. Both
// profiles get a technique called "default" with a single pass, and both passes use the same
// render state.
bdae::Document defaultEffects()
{
    bdae::Document document;
    for (const SEffectKind& kind : kKinds) {
        bdae::Effect effect;
        effect.id = kind.name;
        const bdae::RenderState state = renderState(kind);
        effect.profiles[E::kFixedProfile].techniques.push_back(
            bdae::Technique("default", {fixedPass(kind, state)}));
        bdae::Profile& programmable = effect.profiles[E::kProgrammableProfile];
        programmable.techniques.push_back(
            bdae::Technique("default", {programmablePass(kind, state)}));
        // Without parameters every shader parameter is bound automatically; the material colour
        // is declared so that it starts white.
        if (kind.materialColor) {
            bdae::Parameter color;
            color.name = "DiffuseColor";
            color.kind = 15;       // colour
            color.shaderType = 6;  // diffuse colour
            // White is neutral in the shader's multiplication, so the vertex colour comes through
            // unchanged while this value stands.
            color.value = {0xFF, 0xFF, 0xFF, 0xFF};
            programmable.params.push_back(color);
        }
        document.effects.push_back(effect);
    }
    return document;
}

namespace {

// Takes no vertex colour, unlike the built-in shader; in this family the vertex colour counts only
// in the fixed-function passes. It has no conditional parts either, so its passes need no vertex
// text.
constexpr const char* kCustomVertexShader =
    "attribute highp vec4 Vertex;\n"
    "attribute mediump vec2 texcoord0;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "varying mediump vec2 vCoord0;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "    vCoord0 = texcoord0;\n"
    "}\n";
// The colour is multiplied in before the alpha test, so its alpha would count towards the
// threshold if a row asked for both. With an 8-bit alpha, 127 (about 0.498) is dropped and 128
// (about 0.502) is kept.
constexpr const char* kCustomFragmentShader = "precision mediump float;\n"
                                              "uniform sampler2D texture0;\n"
                                              "varying mediump vec2 vCoord0;\n"
                                              "#ifdef MATERIAL_COLOR\n"
                                              "uniform lowp vec4 alphaColor;\n"
                                              "#endif\n"
                                              "void main()\n"
                                              "{\n"
                                              "    vec4 c = texture2D(texture0, vCoord0);\n"
                                              "#ifdef MATERIAL_COLOR\n"
                                              "    c *= alphaColor;\n"
                                              "#endif\n"
                                              "#ifdef ALPHA_TEST\n"
                                              "    if (c.a < 0.5)\n"
                                              "        discard;\n"
                                              "#endif\n"
                                              "    gl_FragColor = c;\n"
                                              "}\n";

// The texture and diffuse numbers are used in two places, as a parameter's shader type and as the
// type of a fixed-function binding.
constexpr uint16_t kConstantType = 0, kTextureType = 2, kDiffuseType = 6;
constexpr uint32_t kColourKind = 15;

// One row of the custom table. The texture name is required, while a null colour leaves out the
// colour parameter, both of its bindings and the MATERIAL_COLOR define at once.
struct SCustomKind {
    const char* name;
    const char* texture;  // the texture parameter's name
    bool blend;
    bool alphaTest;
    const char* colour;  // the colour parameter's name, or null
};

// Water and lava take the texture of the material they replace under the name "texBase".
const SCustomKind kCustomKinds[] = {
    {"WaterDisturbEffect", "texBase", false, false, nullptr},
    {"AlphaWaterDisturbEffect", "texBase", true, false, nullptr},
    {"MagmaFluidEffect", "texBase", false, false, nullptr},
    {"AlphaTestEffect", "texture", false, true, nullptr},
    {kFadeOutEffect, kFadeOutTexture, true, false, kFadeOutColour},
};

// The order is fixed: the texture is parameter 0 and the colour, if there is one, is parameter 1.
// The bindings in customEffect use these positions, so a new parameter must go at the end.
std::vector<bdae::Parameter> customParameters(const SCustomKind& kind)
{
    bdae::Parameter texture;
    texture.name = kind.texture;
    texture.kind = E::kImageKind;
    texture.shaderType = kTextureType;
    texture.images = {-1};  // the material names the picture
    std::vector<bdae::Parameter> out = {texture};
    if (kind.colour) {
        bdae::Parameter colour;
        colour.name = kind.colour;
        colour.kind = kColourKind;
        colour.shaderType = kConstantType;
        // White with full alpha leaves the texture unchanged until the colour is set to something
        // else.
        colour.value = {0xFF, 0xFF, 0xFF, 0xFF};
        out.push_back(colour);
    }
    return out;
}

// Builds both profiles of one custom row. The fixed-function pass reuses the helpers of the
// built-in kinds through a temporary row, while the programmable pass is put together here because
// its shaders and parameter names differ.
bdae::Effect customEffect(const SCustomKind& kind)
{
    // The fixed-function technique draws as the textured built-in types do.
    const SEffectKind look = {kind.name, uint8_t(kind.blend ? kAlphaBlend : 0), true, true, 1, true,
                              false};
    const bdae::RenderState state = renderState(look);
    bdae::Effect effect;
    effect.id = kind.name;
    bdae::Pass fixed = fixedPass(look, state);
    // The third number is the parameter's position, 0 for the texture here and 1 for the colour
    // below, the same as in the programmable bindings.
    fixed.fixedBindings = {{kTextureType, 0, 0, 0}};
    // Without shaders the colour is the material's diffuse colour.
    if (kind.colour)
        fixed.fixedBindings.push_back({kDiffuseType, 0, 1, 0});
    effect.profiles[E::kFixedProfile].techniques = {bdae::Technique("default", {fixed})};
    effect.profiles[E::kFixedProfile].params = customParameters(kind);
    bdae::Pass programmable;
    programmable.renderState = state;
    programmable.vertexFile = kCustomEffectsVertexShader;
    programmable.fragmentFile = kCustomEffectsFragmentShader;
    // The uniform is called texture0 in every custom effect, whatever the row calls its parameter.
    // The binding joins the two, so "texBase", "texture" and "myTexture" all reach the same
    // sampler.
    programmable.shaderBindings = {{"texture0", 0, 0}};
    std::string defines;
    if (kind.colour) {
        defines += "#define MATERIAL_COLOR\n";
        // Here the uniform and the parameter share one name. The shader spells the uniform
        // "alphaColor", so the name in the row must match that text exactly.
        programmable.shaderBindings.push_back({kind.colour, 1, 0});
    }
    if (kind.alphaTest)
        defines += "#define ALPHA_TEST\n";
    if (!defines.empty())
        programmable.fragmentText = defines;
    effect.profiles[E::kProgrammableProfile].techniques = {
        bdae::Technique("default", {programmable})};
    // Both profiles declare the same list, which keeps a parameter's position equal in either
    // form.
    effect.profiles[E::kProgrammableProfile].params = customParameters(kind);
    return effect;
}

}  // namespace

bdae::Document customEffects()
{
    bdae::Document document;
    for (const SCustomKind& kind : kCustomKinds)
        document.effects.push_back(customEffect(kind));
    return document;
}

// Writes the effects file first and then the two shaders, and stops at the first failure with the
// error set by that write. Files written before the failure stay in the folder. The shader lengths
// come from strlen, so no closing zero byte ends up in the GLSL files.
bool writeCustomEffects(const std::string& folder, std::string& error)
{
    const std::vector<uint8_t> bytes = bdae::write(customEffects());
    return writeFileBytes(folder + "/" + kCustomEffectsFile, bytes.data(), bytes.size(), error) &&
           writeFileBytes(folder + "/" + kCustomEffectsVertexShader, kCustomVertexShader,
                          std::strlen(kCustomVertexShader), error) &&
           writeFileBytes(folder + "/" + kCustomEffectsFragmentShader, kCustomFragmentShader,
                          std::strlen(kCustomFragmentShader), error);
}

// The passes name the shaders without a folder, so all three files have to lie side by side. A
// failed write skips the ones after it.
bool writeDefaultEffects(const std::string& folder, std::string& error)
{
    const std::vector<uint8_t> bytes = bdae::write(defaultEffects());
    return writeFileBytes(folder + "/" + kDefaultEffectsFile, bytes.data(), bytes.size(), error) &&
           writeFileBytes(folder + "/" + kDefaultEffectsVertexShader, kVertexShader,
                          std::strlen(kVertexShader), error) &&
           writeFileBytes(folder + "/" + kDefaultEffectsFragmentShader, kFragmentShader,
                          std::strlen(kFragmentShader), error);
}

namespace {

// The colour attribute exists only under ZONE, so the volume meshes of the four stencil passes
// need positions and nothing else.
constexpr const char* kShadowVertexShader =
    "attribute highp vec4 Vertex;\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "#ifdef ZONE\n"
    "attribute lowp vec4 color;\n"
    "varying lowp vec4 vColor;\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "    gl_Position = WorldViewProjectionMatrix * Vertex;\n"
    "#ifdef ZONE\n"
    "    vColor = color;\n"
    "#endif\n"
    "}\n";
// ZONE must be defined for both shaders or for neither, because vColor is declared under it on
// each side.
constexpr const char* kShadowFragmentShader = "precision mediump float;\n"
                                              "#ifdef ZONE\n"
                                              "varying lowp vec4 vColor;\n"
                                              "#endif\n"
                                              "void main()\n"
                                              "{\n"
                                              "#ifdef ZONE\n"
                                              "    gl_FragColor = vColor;\n"
                                              "#else\n"
                                              "    gl_FragColor = vec4(0.0);\n"
                                              "#endif\n"
                                              "}\n";

// Fields of the render-state record's words (the engine's full record): the stencil reference in
// byte 2 of word 0; the stencil function and operations, and the culled side, in word 2; the
// depth function in word 3; the stencil test in word 4.
constexpr unsigned kStencilRefShift = 16;
// The fields of word 2 lie next to each other: four of three bits at 18, 21, 24 and 27, then two
// bits at 30 that end the word. A width that is wrong by one would reach into the neighbour.
constexpr unsigned kStencilFuncShift = 18, kStencilFailShift = 21, kStencilZFailShift = 24,
                   kStencilZPassShift = 27, kCullSideShift = 30;
constexpr unsigned kDepthFuncShift = 12;
constexpr uint32_t kCompareLess = 1, kCompareAlways = 7;
// The wrapping operations are essential for the counting: 0 decremented becomes 255 in 8 bits, and
// a later increment brings it back to 0. Operations that stop at 0 would lose that step.
constexpr uint32_t kKeep = 0, kIncrementWrap = 4, kDecrementWrap = 6;
constexpr uint32_t kCullBack = 0, kCullFront = 1;

// Replaces one bit field and leaves the rest of the word alone; a value too wide for the field is
// cut off. Shift 16, width 8 and value 127 clear 0x00FF0000 and then set 0x007F0000. The width
// must stay below 32 for the shift to be defined.
void setBits(uint32_t& word, unsigned shift, unsigned width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}

// Common part of all shadow passes: the reference, the comparison and the operations. What happens
// on a failed stencil test is fixed to keep, so only the two depth outcomes differ between passes.
bdae::RenderState stencilState(uint32_t compare, uint32_t zfail, uint32_t zpass)
{
    bdae::RenderState state;
    setBits(state.words[0], kStencilRefShift, 8, kShadowVolumeStencilReference);
    setBits(state.words[2], kStencilFuncShift, 3, compare);
    setBits(state.words[2], kStencilFailShift, 3, kKeep);
    setBits(state.words[2], kStencilZFailShift, 3, zfail);
    setBits(state.words[2], kStencilZPassShift, 3, zpass);
    state.words[4] |= 1u;  // stencil test
    return state;
}

// One stencil pass: the other side culled, depth tested Less without writes.
bdae::RenderState volumeState(uint32_t culled, uint32_t zfail, uint32_t zpass)
{
    // With Always the reference plays no part in the counting, and each fragment reaches the depth
    // test that decides between zfail and zpass.
    bdae::RenderState state = stencilState(kCompareAlways, zfail, zpass);
    setBits(state.words[2], kCullSideShift, 2, culled);
    setBits(state.words[3], kDepthFuncShift, 3, kCompareLess);
    state.flag(E::kCullFaceBit, true);
    state.flag(E::kDepthTestBit, true);
    // The volume faces must be compared with the scene's depth. If they wrote their own, the
    // second pass would be tested against the first one's faces and the count would be wrong.
    state.flag(E::kDepthMaskBit, false);
    return state;
}

// Keeps the stencil in both outcomes, so drawing the zone does not disturb the counts it is tested
// against. Starting from 0, a point in two volumes holds 254, and 127 < 254 lets it be drawn; a
// point outside holds 0 and is skipped.
bdae::RenderState zoneState()
{
    bdae::RenderState state = stencilState(kCompareLess, kKeep, kKeep);
    state.words[0] = (state.words[0] & ~0xFFu) | kAlphaBlend;
    state.flag(E::kBlendBit, true);
    state.flag(E::kCullFaceBit, false);
    state.flag(E::kDepthTestBit, false);
    state.flag(E::kDepthMaskBit, false);
    return state;
}

}  // namespace

// Builds one effect with up to five techniques, each present in both profiles. A null or unknown
// name keeps all five; an exact match drops that technique from both profiles, so their lists stay
// parallel.
bdae::Document shadowVolumeEffects(const char* without)
{
    // Suppose the eye is outside a volume and a point inside it. Depth pass: the front face is
    // nearer and decrements 0 to 255, the back face fails the test and changes nothing. Depth
    // fail: the back face lies behind the point and decrements to 255, the front face passes and
    // changes nothing. For a point behind the whole volume, depth pass gives 255 and then 0 again,
    // and depth fail never leaves 0.
    const struct {
        const char* name;
        bdae::RenderState state;
        bool zone;
    } techniques[] = {
        {"DepthPassFirstPass", volumeState(kCullBack, kKeep, kDecrementWrap), false},
        {"DepthPassSecondPass", volumeState(kCullFront, kKeep, kIncrementWrap), false},
        {"DepthFailFirstPass", volumeState(kCullFront, kDecrementWrap, kKeep), false},
        {"DepthFailSecondPass", volumeState(kCullBack, kIncrementWrap, kKeep), false},
        {"DrawShadowZone", zoneState(), true},
    };
    bdae::Effect effect;
    effect.id = kShadowVolumeEffect;
    // Only the texture fields matter here, because fixedPass receives the finished state of each
    // technique and ignores the blend, depth and culling values of this row.
    const SEffectKind untextured = {kShadowVolumeEffect, 0, true, true, 0, false, false};
    for (const auto& t : techniques) {
        if (without && std::strcmp(without, t.name) == 0)
            continue;
        effect.profiles[E::kFixedProfile].techniques.push_back(
            bdae::Technique(t.name, {fixedPass(untextured, t.state)}));
        bdae::Pass programmable;
        programmable.renderState = t.state;
        programmable.vertexFile = kShadowVolumeVertexShader;
        programmable.fragmentFile = kShadowVolumeFragmentShader;
        if (t.zone) {
            programmable.vertexText = std::string("#define ZONE\n");
            programmable.fragmentText = std::string("#define ZONE\n");
        }
        effect.profiles[E::kProgrammableProfile].techniques.push_back(
            bdae::Technique(t.name, {programmable}));
    }
    bdae::Document document;
    document.effects.push_back(effect);
    return document;
}

// The omitted technique affects the effects file alone; both shader files are written in full. The
// first failing write ends the sequence.
bool writeShadowVolumeEffects(const std::string& folder, std::string& error, const char* without)
{
    const std::vector<uint8_t> bytes = bdae::write(shadowVolumeEffects(without));
    return writeFileBytes(folder + "/" + kShadowVolumeFile, bytes.data(), bytes.size(), error) &&
           writeFileBytes(folder + "/" + kShadowVolumeVertexShader, kShadowVertexShader,
                          std::strlen(kShadowVertexShader), error) &&
           writeFileBytes(folder + "/" + kShadowVolumeFragmentShader, kShadowFragmentShader,
                          std::strlen(kShadowFragmentShader), error);
}

}  // namespace databuild
