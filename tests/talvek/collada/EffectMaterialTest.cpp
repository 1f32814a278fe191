// Materials of kit documents on the null driver: settings applied through the renderer's
// parameters (converted, refused with a line, identity matrices skipped), technique selection by
// name, one renderer for every material of an effect and one material per id and root, the
// file's textures with image-file-list bindings held by the root, and light URLs
// registered with the root and resolved there.
#include "EffectTestSupport.h"

#include "talvek/collada/CLightSceneNode.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/video/CLight.h"
#include "talvek/video/ITexture.h"
#include "testsupport/talvek/CTestTexture.h"

namespace effecttest {
namespace {

using Matrix = core::CMatrix4<float>;
using TexturePtr = boost::intrusive_ptr<video::ITexture>;

// Copies the sixteen floats behind pointer() as raw bytes, 64 in all, which is the form the kind
// 10 parameters of these tests are stored in.
std::vector<std::uint8_t> matrixBytes(const Matrix& m)
{
    return bytesOf(std::vector<float>(m.pointer(), m.pointer() + 16));
}

// Only the translation is set on a default matrix. The tests also store a plain Matrix() as the
// identity, so both rest on the default constructor giving the identity.
Matrix translation(float x, float y, float z)
{
    Matrix m;
    m.setTranslation(core::vector3d<float>(x, y, z));
    return m;
}

// A material of the effect `effect` (by id) with these settings.
bdae::Material materialOf(const std::string& id, std::vector<bdae::Parameter> settings)
{
    bdae::Material m;
    m.id = id;
    // The URL is the same for every material made here, so a document that uses this helper needs
    // an effect named "surface".
    m.effectUrl = "#surface";
    m.settings = std::move(settings);
    return m;
}

// A document whose effect "surface" (named only: the renderer of that name is made first)
// the materials use.
bdae::Document surfaceDocument(std::vector<bdae::Material> materials)
{
    // The effect has no techniques of its own. It works because a renderer already registered
    // under its name is handed out instead of a new one, so a test must call
    // onePassPerParameter("surface", ...) before it makes the first material. Loading the document
    // earlier is fine.
    bdae::Document d = effectDocument({fixedEffect("surface", {})});
    d.materials = std::move(materials);
    return d;
}

using Materials = EffectTest;

TEST_F(Materials, SettingsGoThroughTheRenderersParametersWhatDoesNotFitIsLogged)
{
    const Matrix moved = translation(5, 6, 7);
    // The value types in the last list pair up by position with the parameters: "count" is stored
    // as an integer and read by the shader as an integer, while "kept" and "set" both start from
    // the same moved matrix.
    const RendererPtr surface = onePassPerParameter(
        "surface",
        {parameter("scale", 4, video::ESPT_CONSTANT, bytesOf<float>({1})),
         parameter("offset", 6, video::ESPT_CONSTANT, bytesOf<float>({0, 0, 0})),
         parameter("count", 0, video::ESPT_CONSTANT, bytesOf<std::int32_t>({2})),
         parameter("kept", 10, video::ESPT_CONSTANT, matrixBytes(moved)),
         parameter("set", 10, video::ESPT_CONSTANT, matrixBytes(moved))},
        {video::ESPVT_FLOAT, video::ESPVT_FLOAT3, video::ESPVT_INT, video::ESPVT_FLOAT4X4,
         video::ESPVT_FLOAT4X4});
    ASSERT_TRUE(surface);
    const Matrix turned = translation(-1, 0, 2);
    // Settings apply in order, and a refused one leaves the earlier value. "count" takes the float
    // 9 as the integer 9, then refuses three floats. "offset" becomes (1, 2, 3), then refuses a
    // setting whose element count is 0. The identity for "kept" is skipped, so the renderer's
    // matrix stays, while "set" takes the new one.
    const CColladaDatabase database =
        load("settings.bdae",
             surfaceDocument(
                 {materialOf("painted", {parameter("scale", 4, 0, bytesOf<float>({3})),
                                         parameter("offset", 6, 0, bytesOf<float>({1, 2, 3})),
                                         parameter("count", 4, 0, bytesOf<float>({9})),
                                         parameter("count", 6, 0, bytesOf<float>({7, 7, 7})),
                                         parameter("offset", 6, 0, bytesOf<float>({8, 8, 8}), 0),
                                         parameter("kept", 10, 0, matrixBytes(Matrix())),
                                         parameter("set", 10, 0, matrixBytes(turned)),
                                         parameter("unknown", 4, 0, bytesOf<float>({5}))})}));
    const MaterialPtr painted = material(database, 0);
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->getMaterialRenderer(), surface);
    EXPECT_STREQ(painted->getName().c_str(), "painted");
    EXPECT_EQ(valueOf<float>(painted, "scale"), 3.0f);
    EXPECT_EQ(valueOf<core::vector3d<float>>(painted, "offset"), core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(valueOf<int>(painted, "count"), 9);
    EXPECT_EQ(valueOf<Matrix>(painted, "kept"), moved);
    EXPECT_EQ(valueOf<Matrix>(painted, "set"), turned);
    // The two lines come in the order of the settings that caused them. The setting "unknown"
    // matches no parameter and is dropped without a line.
    EXPECT_EQ(lines(),
              (std::vector<SLine>{{"parameter type mismatch: count", ELL_ERROR},
                                  {"Not enough elements in parameter array: offset", ELL_ERROR}}));
    // The renderer's defaults stay.
    EXPECT_EQ(defaultOf<float>(surface, "scale"), 1.0f);
}

TEST_F(Materials, ATechniqueSettingSelectsTheTechniqueOfThatName)
{
    bdae::Document d = effectDocument(
        {fixedEffect("surface", {{"day", {fixedPass()}}, {"night", {fixedPass()}}})});
    // A setting of kind 20 carries its value in the technique field, so the byte list stays empty.
    // The tests match it by that name and not by the parameter's own name "mood".
    const auto selecting = [](const std::string& technique) {
        bdae::Parameter p = parameter("mood", 20, 0, {});
        p.technique = technique;
        return p;
    };
    d.materials = {materialOf("night", {selecting("night")}),
                   materialOf("unknown", {selecting("dusk")}),
                   materialOf("twice", {selecting("night"), selecting("day")})};
    const CColladaDatabase database = load("moods.bdae", d);
    // "day" is technique 0 and "night" is 1. An unknown name leaves the default 0. For "twice" the
    // later setting wins: night selects 1, then day puts it back to 0.
    const struct {
        int material;
        std::uint8_t technique;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        const MaterialPtr made = material(database, c.material);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getBaseTechnique(), c.technique);
    }
    // A technique name the renderer does not have is passed over silently, so "dusk" adds no line
    // either.
    EXPECT_TRUE(lines().empty());
}

TEST_F(Materials, MaterialsOfOneEffectShareItsRendererAndARootKeepsOneMaterialPerId)
{
    bdae::Document d = effectDocument({fixedEffect("surface", {{"only", {fixedPass()}}})});
    d.materials = {materialOf("first", {}), materialOf("second", {})};
    const CColladaDatabase database = load("shared.bdae", d);
    const auto root = testsupport::adopt(database.factory().createScene(database));

    const MaterialPtr first = root->getMaterial("first", &driver);
    // Counted after the first material has caused the renderer to be made, so the later comparison
    // shows that the second material adds none.
    const std::uint16_t renderers = driver.getMaterialRendererManager()->getRendererCount();
    const MaterialPtr second = root->getMaterial("second", &driver);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getMaterialRenderer(), second->getMaterialRenderer());
    EXPECT_EQ(driver.getMaterialRendererManager()->getRendererCount(), renderers);
    // The factory hands out what the root already keeps under the id.
    EXPECT_EQ(material(database, 0, root.get()), first);
    // Without a root there is nothing to look the id up in, so the factory makes a separate
    // material.
    EXPECT_NE(material(database, 0), first);
    // Neither factory call added an entry: the root still holds just "first" and "second".
    EXPECT_EQ(root->getMaterialCount(), 2u);
}

// The null driver makes no textures: the file's slots get stand-ins (the GL tests load pictures).
TEST_F(Materials, SamplersTakeTheFilesTexturesAndImageListsBindThroughTheRoot)
{
    const RendererPtr surface =
        onePassPerParameter("surface", {images("diffuse", {-1})}, {video::ESPVT_SAMPLER2D});
    ASSERT_TRUE(surface);
    // The numbers index the document's images in the order they are pushed below: 0 is the picture
    // "wall", 1 is the list "flip", and -1 stands for no image.
    bdae::Document d = surfaceDocument({materialOf("wall", {images("diffuse", {0})}),
                                        materialOf("flipbook", {images("diffuse", {1})}),
                                        materialOf("bare", {images("diffuse", {-1})})});
    d.images.push_back({"wall", "wall.png", {}, {}});
    bdae::Image list;
    list.id = "flip";
    list.frameTimes.values = {0, 10};
    list.frames = {"f0.png", "f1.png"};
    d.images.push_back(list);
    const CColladaDatabase database = load("textured.bdae", d);
    collada::CResFile& file = *database.getResFile();
    // This points into the loaded file's own record, so it is valid only while the database keeps
    // the file. The same record serves as the key for the frame slots and, through its Animation
    // member, for the root's binding.
    const collada::SImageIFL* frames = database.getImage("flip")->List.get();
    const TexturePtr brick(new testsupport::CTestTexture("brick"));
    const TexturePtr first(new testsupport::CTestTexture("first"));
    const TexturePtr second(new testsupport::CTestTexture("second"));
    file.setTexture(database.getImage("wall"), brick);
    file.setTexture(frames, 0, first);
    file.setTexture(frames, 1, second);
    const auto root = testsupport::adopt(database.factory().createScene(database));

    // The renderer has a single parameter with one element, so index 0, element 0 is the sampler
    // "diffuse" in each of the materials.
    const auto texture = [](const MaterialPtr& made) {
        TexturePtr t;
        EXPECT_TRUE(made->getParameter(0, 0, t));
        return t;
    };
    const MaterialPtr wall = root->getMaterial("wall", &driver);
    const MaterialPtr flipbook = root->getMaterial("flipbook", &driver);
    const MaterialPtr bare = root->getMaterial("bare", &driver);
    ASSERT_TRUE(wall && flipbook && bare);
    EXPECT_EQ(texture(wall), brick);
    // A material bound to an image list starts with the list's frame 0.
    EXPECT_EQ(texture(flipbook), first);
    EXPECT_EQ(texture(bare), nullptr);

    // The new value is set on the root under the address of the list's animation, not on the
    // material. "flipbook" follows because it is bound to that list; "wall" has a plain image and
    // keeps it.
    root->setIFLAnimationValue(&frames->Animation, second);
    EXPECT_EQ(texture(flipbook), second);
    EXPECT_EQ(texture(wall), brick);
    EXPECT_TRUE(lines().empty());
}

TEST_F(Materials, LightURLsAreResolvedThroughTheRootUpToTheFirstEmptyOneOrAHash)
{
    // An empty URL or a lone "#" ends the list. So "dark" never reaches its "#Sun", while "far"
    // does, because a URL that merely fails to resolve does not stop the elements after it.
    bdae::Document d = surfaceDocument({materialOf("lit", {urls("lights", {"#Sun", ""})}),
                                        materialOf("dark", {urls("lights", {"#", "#Sun"})}),
                                        materialOf("far", {urls("lights", {"#Moon", "#Sun"})})});
    d.lights.push_back({"Sun", {255, 255, 255, 255}, 3, 255});
    const CColladaDatabase database = load("lights.bdae", d);
    const auto root = testsupport::adopt(database.factory().createScene(database));
    collada::CLightSceneNode* sun = database.factory().createLight(database, database.getLight(0));
    root->addChild(sun);
    // Gives up the reference from createLight. The root's child list keeps the node alive, so the
    // raw pointer stays usable below as long as the root does.
    sun->drop();
    // Adding the node as a child and registering it as a light are separate steps.
    root->addLight(sun);

    // The renderer is given the root as well, so its own default URLs are resolved there along
    // with those of the materials. The 2 is the number of elements.
    const RendererPtr surface = onePassPerParameter("surface", {urls("lights", {"#Sun", ""})},
                                                    {video::ESPVT_LIGHT}, 2, root.get());
    ASSERT_TRUE(surface);
    const MaterialPtr lit = material(database, 0, root.get());
    const MaterialPtr dark = material(database, 1, root.get());
    const MaterialPtr far = material(database, 2, root.get());
    ASSERT_TRUE(lit && dark && far);
    // Takes out what was logged so far, so that the comparison at the end sees only the lines of
    // the resolving step.
    lines();
    root->resolveURLs();

    // Generic over the owner because the renderer and the materials are read through the same
    // getParameter call.
    const auto light = [](const auto& owner, unsigned element) {
        boost::intrusive_ptr<video::CLight> l;
        EXPECT_TRUE(owner->getParameter(0, element, l));
        return l;
    };
    const boost::intrusive_ptr<video::CLight>& sunlight = sun->getLightData();
    EXPECT_EQ(light(surface, 0), sunlight);
    EXPECT_EQ(light(surface, 1), nullptr);
    EXPECT_EQ(light(lit, 0), sunlight);
    EXPECT_EQ(light(lit, 1), nullptr);
    EXPECT_EQ(light(dark, 0), nullptr);
    EXPECT_EQ(light(dark, 1), nullptr);
    EXPECT_EQ(light(far, 0), nullptr);
    EXPECT_EQ(light(far, 1), sunlight);
    // Only the name that was looked up and not found is reported; the empty URL and the lone "#"
    // give no line.
    EXPECT_EQ(lines(),
              (std::vector<SLine>{{"failed to resolve light parameter: #Moon", ELL_ERROR}}));
}

}  // namespace
}  // namespace effecttest
