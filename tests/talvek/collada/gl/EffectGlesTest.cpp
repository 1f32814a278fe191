// Material renderers from kit effects on Mesa's GL ES drivers. ES 1.1: fixed-function shaders of
// the passes' stage states (equal states share one), bindings by occurrence from a search start
// kept per parameter type for the whole renderer. ES 2.0: GLSL programs from files next to the
// document (Mesa compiles them), named after their files and headers, bindings by symbol, missing
// or refused files logged, and a material's texture made from an ImageMagick picture.
#include <gtest/gtest.h>

#include "../EffectTestSupport.h"
#include "talvek/video/gl/SFixedGLShaderStates.h"
#include "testsupport/GlesContext.h"

namespace effecttest {
namespace {

using TexturePtr = boost::intrusive_ptr<video::ITexture>;

// Builds material renderers from small effect documents loaded through a root device on a GL ES
// context, then checks which shader a pass got, which renderer parameter its binding slots hold
// and what was logged. The log is the state these steps share: lines() hands over what recorder
// has gathered and empties it. A test that checks messages therefore calls it once to discard the
// loading noise, and again after the renderer is built.
class EffectsOnGles : public ::testing::Test {
protected:
    // The body runs after the members are constructed, so recorder is ready to receive. Tests that
    // compare messages set it again after creating their device.
    EffectsOnGles() { os::Printer::Logger->setReceiver(&recorder); }

    std::vector<SLine> lines()
    {
        // The swap leaves recorder empty, so two calls in a row never return the same line twice.
        std::vector<SLine> taken;
        taken.swap(recorder.lines);
        return taken;
    }

    dbtest::CLevelRecorder recorder;
    testsupport::ScopedEngineLogger logger{&recorder};
    testsupport::LogCapture log;
    colladatest::CDataFolder data;
};

// The kit's fixed-function words of a pass from the engine's stage states.
bdae::Pass statesPass(const video::SFixedGLShaderVertexState& vertex,
                      const video::SFixedGLShaderFragmentState& fragment,
                      std::vector<bdae::FixedBinding> bindings)
{
    bdae::Pass pass = fixedPass(std::move(bindings));
    pass.vertexState = vertex.Word;
    // Copies the state's raw bytes over the words fixedPass made, so fragmentState must have room
    // for sizeof fragment bytes; memcpy does not check it.
    std::memcpy(pass.fragmentState.data(), &fragment, sizeof fragment);
    return pass;
}

TEST_F(EffectsOnGles, FixedPassesBindByOccurrenceFromAStartKeptPerParameterType)
{
    testsupport::GlesContextOptions options;
    options.version = testsupport::GlesVersion::ES1;
    REQUIRE_GLES_CONTEXT(context, options);
    ASSERT_TRUE(context.makeCurrent());
    colladatest::CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_TRUE(device.getVideoDriver()) << testing::PrintToString(log.texts());
    video::IVideoDriver& driver = *device.getVideoDriver();
    ASSERT_EQ(driver.getDriverType(), video::EDT_OGLES1);
    os::Printer::Logger->setReceiver(&recorder);

    // Two textured units; the first pass also tests alpha, which puts its textures one later.
    const video::SFixedGLShaderVertexState vertex;
    video::SFixedGLShaderFragmentState twoUnits;
    twoUnits.setActiveUnitCount(2);
    // Copied after the unit count is set, so both states have two units and differ in the alpha
    // test alone.
    video::SFixedGLShaderFragmentState alphaTested = twoUnits;
    alphaTested.setAlphaTestEnable(true);
    const std::uint16_t TEXTURE = video::ESPT_TEXTURE;
    // In a binding the second number is the occurrence searched for and the third the effect
    // parameter: {TEXTURE, 1, 1, 0} ties the second texture found to parameter 1, "detail". The
    // last pass asks for occurrence 2, although its shader has just two textures.
    bdae::Effect effect =
        fixedEffect("fixed",
                    {{"t",
                      {statesPass(vertex, alphaTested, {{TEXTURE, 0, 0, 0}, {TEXTURE, 1, 1, 0}}),
                       statesPass(vertex, twoUnits, {{TEXTURE, 0, 0, 0}}),
                       statesPass(vertex, twoUnits, {{TEXTURE, 2, 1, 0}})}}},
                    {images("base", {-1}), images("detail", {-1})});
    const CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>(
        testsupport::loadDocument(device.files(), "fixed.bdae", effectDocument({effect})))};
    // Discards what loading logged, so the check at the end sees messages from building the
    // renderer only.
    lines();
    const RendererPtr made = database.factory().createMaterialRenderer(
        database, &driver, database.getEffect(0), nullptr);
    ASSERT_TRUE(made);
    const video::SRenderPass* passes = made->getTechnique(0).Passes;
    ASSERT_EQ(made->getTechnique(0).PassCount, 3);
    EXPECT_NE(passes[0].Shader, passes[1].Shader);
    // The last two passes have equal states and must share one shader object, although their
    // bindings differ.
    EXPECT_EQ(passes[1].Shader, passes[2].Shader);

    // The shader parameter of each texture unit in a pass.
    const auto units = [](const video::SRenderPass& pass) {
        const video::IShader& shader = *pass.Shader;
        const std::uint16_t first = shader.getParameterID(video::ESPT_TEXTURE, 0, 0);
        // Resuming at first + 1 steps over the texture just found, so the same search yields the
        // second unit.
        return std::make_pair(first, shader.getParameterID(video::ESPT_TEXTURE, 0, first + 1));
    };
    const auto [a0, a1] = units(passes[0]);
    const auto [b0, b1] = units(passes[1]);
    // These two checks fix the order b0 < a0 < b1, on which the rest depends: a search of the
    // second shader that starts at a0 has already passed b0, and the first texture it meets is b1.
    ASSERT_LT(b0, a0);
    ASSERT_GT(b1, a0);
    const std::uint16_t base = made->getParameterID("base");
    const std::uint16_t detail = made->getParameterID("detail");
    EXPECT_EQ(passes[0].Bindings[a0], base);
    EXPECT_EQ(passes[0].Bindings[a1], detail);
    // The search starts where the first pass found its first texture: past this shader's first.
    EXPECT_EQ(passes[1].Bindings[b1], base);
    // The slot before the search start is never reached, so the shader's first unit stays without
    // the picture the pass asked for.
    EXPECT_NE(passes[1].Bindings[b0], base);
    // Two further from the start leaves the shader.
    EXPECT_NE(passes[2].Bindings[b1], detail);
    std::vector<SLine> bindingLines;
    for (const SLine& line : lines())
        if (line.text.rfind("invalid bind symbol", 0) == 0)
            bindingLines.push_back(line);
    // Of the four bindings three find a texture, even the one that lands on b1, and log nothing.
    // Only occurrence 2 of the last pass runs out of parameters.
    EXPECT_EQ(bindingLines, (std::vector<SLine>{{"invalid bind symbol: Texture", ELL_ERROR}}));
}

// Defaults are matched to the renderer's parameters in one walk through the effect's parameters
// that never goes back: a first renderer parameter the effect does not declare (the fallback's
// colour, when a pass's states make no shader) takes the walk to the end.
TEST_F(EffectsOnGles, DefaultsAreMatchedInOneWalkThatNeverGoesBack)
{
    testsupport::GlesContextOptions options;
    options.version = testsupport::GlesVersion::ES1;
    REQUIRE_GLES_CONTEXT(context, options);
    ASSERT_TRUE(context.makeCurrent());
    colladatest::CDataRootDevice device(video::EDT_OGLES_BEST, log);
    ASSERT_TRUE(device.getVideoDriver());
    video::IVideoDriver& driver = *device.getVideoDriver();
    ASSERT_EQ(driver.getDriverType(), video::EDT_OGLES1);

    video::SFixedGLShaderVertexState unlisted;
    // The cast stores a value for which no shader can be made. That is what brings the fallback,
    // with its own parameter, into the second effect's renderer.
    unlisted.setTexGen(0, static_cast<video::E_TEX_GEN_TYPE>(7));
    const video::SFixedGLShaderFragmentState fragment;
    const bdae::Pass coloured =
        statesPass(video::SFixedGLShaderVertexState(), fragment,
                   {{static_cast<std::uint16_t>(video::ESPT_DIFFUSE_COLOR), 0, 0, 0}});
    // Blue is 1 in this default, so reading blue alone tells the cases apart: 1 when the default
    // was applied, 0 when it was not.
    const bdae::Parameter colour =
        parameter("colour", 7, video::ESPT_DIFFUSE_COLOR, bytesOf<float>({0.25f, 0.5f, 1, 1}));
    // Both effects declare the same colour and contain the same coloured pass. The second merely
    // puts the pass without a shader in front, so a difference in the result comes from that pass.
    const CColladaDatabase database{
        boost::intrusive_ptr<collada::CResFile>(testsupport::loadDocument(
            device.files(), "walk.bdae",
            effectDocument(
                {fixedEffect("direct", {{"t", {coloured}}}, {colour}),
                 fixedEffect("fallback", {{"t", {statesPass(unlisted, fragment, {}), coloured}}},
                             {colour})})))};
    const auto build = [&](int effect) {
        return database.factory().createMaterialRenderer(database, &driver,
                                                         database.getEffect(effect), nullptr);
    };
    const auto colourOf = [](const RendererPtr& made) {
        video::SColorf value;
        EXPECT_TRUE(made->getParameterCvt(made->getParameterID("colour"), 0, value));
        return value;
    };
    const RendererPtr direct = build(0);
    const RendererPtr fallback = build(1);
    ASSERT_TRUE(direct && fallback);
    EXPECT_EQ(colourOf(direct).b, 1.0f);
    // The order matters here: the fallback's parameter is number 0, so the walk looks for it
    // first, passes "colour" without a match and has nothing left when "colour" is looked for.
    ASSERT_STREQ(fallback->getParameterDef(0)->Name.c_str(),
                 video::CMaterialRendererManager::PinkStuffParameterName);
    // The parameter itself exists, so the 0 read below means a default that was not applied, not a
    // failed lookup.
    EXPECT_NE(fallback->getParameterID("colour"), video::CMaterialRenderer::NO_PARAMETER);
    EXPECT_EQ(colourOf(fallback).b, 0.0f);
}

// SCALE is not defined in this source. It comes from the header text programPass sets, so the
// shader compiles only if that text is put in front of the file's.
constexpr const char* VERTEX = "attribute vec3 position;\n"
                               "void main() { gl_Position = vec4(position * SCALE, 1.0); }\n";
// Both uniforms contribute to the output colour; a GLSL compiler may drop an unused one, and its
// symbol could then not be bound.
constexpr const char* FRAGMENT =
    "precision mediump float;\n"
    "uniform vec4 tint;\n"
    "uniform sampler2D picture;\n"
    "void main() { gl_FragColor = tint * texture2D(picture, vec2(0.5)); }\n";

bdae::Pass programPass(const char* vertexFile, const char* fragmentFile,
                       std::vector<bdae::ShaderBinding> bindings = {})
{
    bdae::Pass pass;
    // A null name leaves the field as bdae::Pass constructs it, which is how a test describes a
    // pass lacking a program file.
    if (vertexFile)
        pass.vertexFile = vertexFile;
    pass.vertexText = "#define SCALE 1.0\n";
    if (fragmentFile)
        pass.fragmentFile = fragmentFile;
    pass.shaderBindings = std::move(bindings);
    return pass;
}

colladatest::Bytes text(const char* source)
{
    // strlen leaves the terminating null out, so the file written holds the source text alone.
    return colladatest::Bytes(source, source + std::strlen(source));
}

class ProgramsOnGles2 : public EffectsOnGles {
protected:
    // A document in "level/" whose effect's passes name programs in "level/shaders/", and a
    // material "wall" of it showing "wall.png".
    bdae::Document programDocument(std::vector<bdae::Pass> passes)
    {
        data.write("level/shaders/tint.vsh", text(VERTEX));
        data.write("level/shaders/tint.fsh", text(FRAGMENT));
        data.write("outside.fsh", text(FRAGMENT));
        // Unequal sides, so a texture with width and height exchanged would not pass the size
        // check.
        data.png("level/wall.png", "#c04020", 4, 2);
        bdae::Effect effect;
        effect.id = "tinted";
        effect.profiles[L::effect::kProgrammableProfile].techniques = {{"t", std::move(passes)}};
        // The order counts, since shader bindings name these by index: 0 is "colour" and 1 is
        // "picture".
        effect.profiles[L::effect::kProgrammableProfile].params = {
            parameter("colour", 7, video::ESPT_CONSTANT, bytesOf<float>({1, 0.5f, 0.25f, 1})),
            images("picture", {-1})};
        bdae::Document d = effectDocument({effect});
        bdae::Material wall;
        wall.id = "wall";
        // The material's 0 picks the single entry of d.images, in place of the -1 the effect
        // itself gives for "picture".
        wall.settings = {images("picture", {0})};
        d.materials = {wall};
        d.images = {{"wall", "wall.png", {}, {}}};
        return d;
    }
};

TEST_F(ProgramsOnGles2, ProgramsComeFromFilesNextToTheDocumentAndBindBySymbol)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    colladatest::CDataRootDevice device(video::EDT_OGLES_BEST, log);
    video::IVideoDriver& driver = *device.getVideoDriver();
    ASSERT_EQ(driver.getDriverType(), video::EDT_OGLES2);
    os::Printer::Logger->setReceiver(&recorder);

    // Two bindings are good and two must fail: no uniform is called "gone", and {"tint", 0, 1}
    // looks for an existing uniform in the second stage, where none are listed.
    data.write("level/tinted.bdae",
               programDocument({programPass(
                   "shaders/tint.vsh", "shaders/tint.fsh",
                   {{"tint", 0, 0}, {"picture", 1, 0}, {"gone", 0, 0}, {"tint", 0, 1}})}));
    collada::CResFile* file = device.files().get("level/tinted.bdae", true);
    ASSERT_TRUE(file) << testing::PrintToString(log.texts());
    const CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>(file)};
    const auto root = testsupport::adopt(database.factory().createScene(database));
    lines();

    // Built for the material, with the document's folder as the working directory.
    const MaterialPtr wall = root->getMaterial("wall", &driver);
    ASSERT_TRUE(wall);
    const RendererPtr& made = wall->getMaterialRenderer();
    EXPECT_STREQ(made->getName(), "tinted");
    const video::SRenderPass& pass = made->getRenderPass(0, 0);
    // The name joins vertex file, vertex header, fragment file and an empty fragment header. The
    // line break belongs to the header. With the header in the name, the same files under another
    // SCALE get a different name.
    const std::string name = "shaders/tint.vsh#define SCALE 1.0\nshaders/tint.fsh";
    ASSERT_TRUE(pass.Shader);
    EXPECT_STREQ(pass.Shader->getName().c_str(), name.c_str());
    EXPECT_EQ(driver.getShaderManager()->getShader(name.c_str()).get(), pass.Shader);
    // The program's uniforms are all parameters of the first stage.
    const std::uint16_t tint = pass.Shader->getParameterID("tint", 0);
    const std::uint16_t picture = pass.Shader->getParameterID("picture", 0);
    // Checked with ASSERT because both ids index Bindings next, where NO_PARAMETER would be no
    // valid slot.
    ASSERT_NE(tint, video::IShader::NO_PARAMETER);
    ASSERT_NE(picture, video::IShader::NO_PARAMETER);
    EXPECT_EQ(pass.Bindings[tint], made->getParameterID("colour"));
    EXPECT_EQ(pass.Bindings[picture], made->getParameterID("picture"));
    // One message for each failing binding, in binding order; the two good ones log nothing.
    EXPECT_EQ(lines(), (std::vector<SLine>{{"invalid bind symbol: gone", ELL_ERROR},
                                           {"invalid bind symbol: tint", ELL_ERROR}}));

    video::SColorf colour;
    EXPECT_TRUE(wall->getParameterCvt(made->getParameterID("colour"), 0, colour));
    EXPECT_EQ(colour.g, 0.5f);
    TexturePtr texture;
    ASSERT_TRUE(wall->getParameter(made->getParameterID("picture"), 0, texture));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getOriginalSize(), core::dimension2d<int>(4, 2));
    // The same texture object, not a second one made from the picture: the material and the file
    // share it.
    EXPECT_EQ(texture, file->getTexture(database.getImage("wall")));
}

TEST_F(ProgramsOnGles2, PassesWhoseProgramsCannotBeOpenedHaveNoShader)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(context.makeCurrent());
    colladatest::CDataRootDevice device(video::EDT_OGLES_BEST, log);
    video::IVideoDriver& driver = *device.getVideoDriver();
    os::Printer::Logger->setReceiver(&recorder);

    // Three passes that must fail, each in its own way, come before a good one: a vertex file that
    // does not exist, a fragment path that climbs out of the folder, and no vertex file named at
    // all.
    data.write("level/broken.bdae",
               programDocument({programPass("shaders/none.vsh", "shaders/tint.fsh"),
                                programPass("shaders/tint.vsh", "../../outside.fsh"),
                                programPass(nullptr, "shaders/tint.fsh"),
                                programPass("shaders/tint.vsh", "shaders/tint.fsh")}));
    collada::CResFile* file = device.files().get("level/broken.bdae", true);
    ASSERT_TRUE(file) << testing::PrintToString(log.texts());
    const CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>(file)};
    const auto root = testsupport::adopt(database.factory().createScene(database));
    lines();
    const MaterialPtr wall = root->getMaterial("wall", &driver);
    ASSERT_TRUE(wall);
    const RendererPtr& made = wall->getMaterialRenderer();
    // A pass that fails still keeps its place, so the good one is found at index 3.
    ASSERT_EQ(made->getTechnique(0).PassCount, 4);
    const video::IShader* good = made->getRenderPass(0, 3).Shader;
    for (std::uint8_t p = 0; p < 3; ++p) {
        const video::IShader* shader = made->getRenderPass(0, p).Shader;
        EXPECT_TRUE(!shader || shader != good) << int(p);
        if (shader) {
            EXPECT_STREQ(shader->getName().c_str(),
                         video::CMaterialRendererManager::PinkShaderName);
        }
    }
    std::vector<std::string> ours;
    for (const SLine& line : lines())
        if (line.text.rfind("SProfileGLES2Traits", 0) == 0)
            ours.push_back(line.text);
    // One line per failed pass, in pass order, quoting the path as the document wrote it. The
    // third has no vertex path to quote and gets its own wording.
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "SProfileGLES2Traits::createShader: cannot open shaders/none.vsh",
                        "SProfileGLES2Traits::createShader: cannot open ../../outside.fsh",
                        "SProfileGLES2Traits::createShader: a pass without program files"}));
}

}  // namespace
}  // namespace effecttest
