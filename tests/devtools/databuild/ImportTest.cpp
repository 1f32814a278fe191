// Real COLLADA models converted by `databuild import`, read back by the kit's Python reader and
// compared with the same models as pycollada reads them (collada_model.py beside this file); the
// skins and morph targets of glTF models compared with the models as a json and struct reader
// reads them (gltf_model.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <ostream>
#include <string>

#include "devtools/databuild/KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::commandOutput;
using testsupport::shellQuote;

// The importer needs assimp and the models, which native builds have and fetch; a cross build
// has neither.
#ifdef TEST_MODELS_DIR
constexpr const char* kModelsDir = TEST_MODELS_DIR;
#else
constexpr const char* kModelsDir = nullptr;
#endif

#define SKIP_WITHOUT_MODELS()                                                                      \
    do {                                                                                           \
        if (!kModelsDir)                                                                           \
            GTEST_SKIP() << "the importer and its test models are native only (cross build)";      \
    } while (0)

std::string model(const std::string& file)
{
    return std::string(kModelsDir) + "/Collada/" + file;
}

// The converted model's JSON as the kit's reader prints it, written to `json`.
std::string convert(const testsupport::TempDir& dir, const std::string& model)
{
    const std::string bdae = dir.file("model.bdae");
    EXPECT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " import " + shellQuote(model) + " " +
                            shellQuote(bdae) + " 2>&1; echo $?"),
              "0\n");
    return kitsupport::readBack("bdae", bdae);
}

struct ModelCase {
    const char* file;
    const char* compared;  // the checker's summary: what both readers agree on
};

void PrintTo(const ModelCase& c, std::ostream* out)
{
    *out << c.file;
}

class ImportedModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ImportedModel, MatchesTheModelAsPyColladaReadsIt)
{
    SKIP_WITHOUT_MODELS();
    testsupport::TempDir dir;
    const std::string json = dir.write("model.json", convert(dir, model(GetParam().file)));
    const std::string check = testsupport::testSourceDir() + "/devtools/databuild/collada_model.py";
    EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " + shellQuote(check) + " " +
                            shellQuote(model(GetParam().file)) + " " + shellQuote(json)),
              std::string("compared: ") + GetParam().compared + "\n");
}

// Polygons with quads and pentagons and a texture; a triangle strip; two texture coordinate
// sets; vertex colours over three materials of one geometry; three geometries under
// transformed nodes, written with decimal commas, textured and coloured materials; one geometry
// instanced again through an instanced node; a point light, a sun, a spot, an ambient light and
// an area light (a point light in COLLADA); two perspective cameras and an orthographic one;
// cameras of a vertical field of view and an aspect (whose values assimp loses); 64 nested
// nodes each turned about z by a whole turn between two keys, which assimp splits into quarter
// turns at times between the model's keys; a bone under a skin animated by matrices, in an
// animation nested in another.
INSTANTIATE_TEST_SUITE_P(
    Collada, ImportedModel,
    ::testing::Values(
        ModelCase{"duck.dae", "geometries 1 triangles 4212 texcoord sets 1 colour sets 0 nodes 3 "
                              "images 1 lights 1 cameras 1 materials 1 animations 0 keys 0"},
        ModelCase{"cube_tristrips.dae",
                  "geometries 1 triangles 12 texcoord sets 0 colour sets 0 "
                  "nodes 7 images 0 lights 2 cameras 2 materials 1 animations 0 keys 0"},
        ModelCase{"cube_with_2UVs.DAE",
                  "geometries 1 triangles 12 texcoord sets 2 colour sets 0 "
                  "nodes 2 images 0 lights 0 cameras 0 materials 2 animations 0 keys 0"},
        ModelCase{"kwxport_test_vcolors.dae", "geometries 3 triangles 12 texcoord sets 3 colour "
                                              "sets 3 nodes 1 images 3 lights 0 cameras 0 "
                                              "materials 3 animations 0 keys 0"},
        ModelCase{"teapots.DAE", "geometries 3 triangles 2976 texcoord sets 2 colour sets 0 nodes "
                                 "3 images 1 lights 0 cameras 0 materials 3 animations 0 keys 0"},
        ModelCase{"teapot_instancenodes.DAE", "geometries 1 triangles 1024 texcoord sets 1 colour "
                                              "sets 0 nodes 3 images 0 lights 0 cameras 0 "
                                              "materials 1 animations 0 keys 0"},
        ModelCase{"lights.dae", "geometries 0 triangles 0 texcoord sets 0 colour sets 0 nodes 5 "
                                "images 0 lights 5 cameras 0 materials 0 animations 0 keys 0"},
        ModelCase{"cameras.dae", "geometries 0 triangles 0 texcoord sets 0 colour sets 0 nodes 3 "
                                 "images 0 lights 0 cameras 3 materials 0 animations 0 keys 0"},
        ModelCase{"anims_with_full_rotations_between_keys.DAE",
                  "geometries 64 triangles 768 texcoord sets 64 colour sets 0 nodes 128 images 0 "
                  "lights 0 cameras 0 materials 0 animations 192 keys 960"},
        ModelCase{"box_nested_animation.dae", "geometries 1 triangles 12 texcoord sets 1 colour "
                                              "sets 0 nodes 3 images 0 lights 0 cameras 0 "
                                              "materials 1 animations 3 keys 120"}),
    [](const ::testing::TestParamInfo<ModelCase>& info) {
        std::string name;
        for (const char* c = info.param.file; *c && *c != '.'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Every form of optics COLLADA allows (the horizontal value, the vertical one with an aspect,
// both without an aspect), and lights of a colour over one and of one under it, in a model
// written here, converted and compared with pycollada's reading.
TEST(ImportTest, CamerasOfEachFormOfOpticsAndColouredLightsMatchPyCollada)
{
    SKIP_WITHOUT_MODELS();
    const char* const optics[] = {
        "<perspective><xfov>60</xfov><znear>0.5</znear><zfar>200</zfar></perspective>",
        "<perspective><xfov>35</xfov><aspect_ratio>1.25</aspect_ratio><znear>2</znear>"
        "<zfar>80</zfar></perspective>",
        "<perspective><yfov>40</yfov><aspect_ratio>2</aspect_ratio><znear>1</znear>"
        "<zfar>50</zfar></perspective>",
        "<perspective><xfov>70</xfov><yfov>50</yfov><znear>1</znear><zfar>50</zfar>"
        "</perspective>",
        "<orthographic><xmag>3</xmag><aspect_ratio>0.75</aspect_ratio><znear>0.25</znear>"
        "<zfar>9</zfar></orthographic>",
        "<orthographic><ymag>2.5</ymag><aspect_ratio>1.5</aspect_ratio><znear>0.1</znear>"
        "<zfar>10</zfar></orthographic>",
        "<orthographic><xmag>4</xmag><ymag>2</ymag><znear>0.1</znear><zfar>10</zfar>"
        "</orthographic>",
    };
    const char* const lights[] = {
        "<point><color>2 1 0.5</color><constant_attenuation>1</constant_attenuation>"
        "<linear_attenuation>0.5</linear_attenuation><quadratic_attenuation>0.25"
        "</quadratic_attenuation></point>",
        "<directional><color>0.2 0.4 0.6</color></directional>",
        "<ambient><color>0 3 0</color></ambient>",
    };
    std::string cameras, lightLibrary, nodes;
    for (size_t i = 0; i < std::size(optics); ++i) {
        const std::string n = std::to_string(i);
        cameras += "<camera id=\"c" + n + "\"><optics><technique_common>" + optics[i] +
                   "</technique_common></optics></camera>";
        // A node's id names its camera, whatever its name.
        nodes += "<node id=\"camera" + n + "\"" + (i % 2 ? " name=\"view" + n + "\"" : "") +
                 "><instance_camera url=\"#c" + n + "\"/></node>";
    }
    for (size_t i = 0; i < std::size(lights); ++i) {
        const std::string n = std::to_string(i);
        lightLibrary += "<light id=\"l" + n + "\"><technique_common>" + std::string(lights[i]) +
                        "</technique_common></light>";
        nodes += "<node id=\"light" + n + "\"><instance_light url=\"#l" + n + "\"/></node>";
    }
    testsupport::TempDir dir;
    const std::string file = dir.write(
        "views.dae", "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
                     "COLLADASchema\" version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset>"
                     "<library_cameras>" +
                         cameras + "</library_cameras><library_lights>" + lightLibrary +
                         "</library_lights><library_visual_scenes><visual_scene id=\"scene\">" +
                         nodes +
                         "</visual_scene></library_visual_scenes><scene><instance_visual_scene "
                         "url=\"#scene\"/></scene></COLLADA>\n");
    const std::string json = dir.write("model.json", convert(dir, file));
    const std::string check = testsupport::testSourceDir() + "/devtools/databuild/collada_model.py";
    EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " + shellQuote(check) + " " +
                            shellQuote(file) + " " + shellQuote(json)),
              "compared: geometries 0 triangles 0 texcoord sets 0 colour sets 0 nodes 10 images 0 "
              "lights 3 cameras 7 materials 0 animations 0 keys 0\n");
}

// A model written here: one node moved by `transforms`, carrying a light (a model without
// meshes needs one to convert), one channel of `target` keyed at `times` (seconds) to `values`
// of `stride` numbers a key.
struct AnimatedCase {
    const char* what;
    const char* transforms;
    const char* target;
    const char* times;
    const char* values;
    int stride;
    const char* expected;  // the checker's summary, or the converter's error after the model
};

std::string animatedModel(const AnimatedCase& c)
{
    auto floats = [](const std::string& id, const std::string& numbers, int stride) {
        const long count = std::count(numbers.begin(), numbers.end(), ' ') + 1;
        std::string params;  // one a number of the key: a reader binds those it names
        for (int k = 0; k < stride; ++k)
            params += "<param type=\"float\"/>";
        return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\" count=\"" +
               std::to_string(count) + "\">" + numbers +
               "</float_array><technique_common><accessor source=\"#" + id + "-a\" count=\"" +
               std::to_string(count / stride) + "\" stride=\"" + std::to_string(stride) + "\">" +
               params + "</accessor></technique_common></source>";
    };
    return std::string("<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
                       "COLLADASchema\" version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset>"
                       "<library_animations><animation id=\"a\">") +
           floats("in", c.times, 1) + floats("out", c.values, c.stride) +
           "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" "
           "source=\"#out\"/></sampler><channel source=\"#s\" target=\"" +
           c.target +
           "\"/></animation></library_animations><library_lights><light id=\"l\">"
           "<technique_common><directional><color>1 1 1</color></directional></technique_common>"
           "</light></library_lights><library_visual_scenes><visual_scene id=\"scene\"><node "
           "id=\"moved\">" +
           c.transforms +
           "<instance_light url=\"#l\"/></node></visual_scene></library_visual_scenes><scene>"
           "<instance_visual_scene url=\"#scene\"/></scene></COLLADA>\n";
}

// Channels on one member of an element and on a whole element, after other elements; key times
// between milliseconds; and a key time past the s32 milliseconds, which fails the model with one
// line naming the animation.
TEST(ImportTest, AnimatedTransformElementsMatchPyColladaOrFailWithOneLine)
{
    SKIP_WITHOUT_MODELS();
    const char* const summary = "compared: geometries 0 triangles 0 texcoord sets 0 colour sets 0 "
                                "nodes 1 images 0 lights 1 cameras 0 materials 0 animations 3 ";
    const AnimatedCase cases[] = {
        {"a translation's x", "<translate sid=\"t\">0 2 0</translate>", "moved/t.X", "0 0.5", "1 2",
         1, "keys 6"},
        {"an angle about an axis after a translation",
         "<translate sid=\"t\">1 2 3</translate><rotate sid=\"r\">0 1 0 10</rotate>",
         "moved/r.ANGLE", "0.0004 0.25 1.0006", "0 90 45", 1, "keys 9"},
        {"a whole scale between a rotation and a translation",
         "<rotate sid=\"r\">1 0 0 30</rotate><scale sid=\"s\">1 1 1</scale>"
         "<translate sid=\"t\">0 1 0</translate>",
         "moved/s", "0 0.1 0.3", "1 1 1 2 0.5 1 3 3 0.25", 3, "keys 9"},
        {"a key past the s32 milliseconds", "<translate sid=\"t\">0 0 0</translate>", "moved/t.X",
         "0 3e6", "1 2", 1,
         "databuild: animation moved-translation: key 1 (tick 3000000000.000000) lies outside "
         "the s32 milliseconds or before the key ahead of it\n1\n"},
    };
    const std::string check = testsupport::testSourceDir() + "/devtools/databuild/collada_model.py";
    for (const AnimatedCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string file = dir.write("animated.dae", animatedModel(c));
        const std::string bdae = dir.file("model.bdae");
        const std::string out =
            commandOutput(std::string(DATABUILD_TOOL) + " import " + shellQuote(file) + " " +
                          shellQuote(bdae) + " 2>&1; echo $?");
        if (out != "0\n") {
            EXPECT_EQ(out, c.expected);
            continue;
        }
        const std::string json = dir.write("model.json", kitsupport::readBack("bdae", bdae));
        EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " + shellQuote(check) + " " +
                                shellQuote(file) + " " + shellQuote(json)),
                  std::string(summary) + c.expected + "\n");
    }
}

// A glTF model: one of the test models, or one that gltf_fixtures.py writes.
struct GltfCase {
    const char* model;  // under glTF2/, or a fixture's name
    bool fixture;
    const char* compared;  // the checker's summary
};

void PrintTo(const GltfCase& c, std::ostream* out)
{
    *out << c.model;
}

class ImportedGltf : public ::testing::TestWithParam<GltfCase> {};

TEST_P(ImportedGltf, SkinsAndMorphTargetsMatchTheModelAsAJsonReaderReadsIt)
{
    SKIP_WITHOUT_MODELS();
    testsupport::TempDir dir;
    const std::string scripts = testsupport::testSourceDir() + "/devtools/databuild/";
    std::string file = std::string(kModelsDir) + "/glTF2/" + GetParam().model;
    if (GetParam().fixture) {
        file = dir.file("model.gltf");
        ASSERT_EQ(commandOutput(std::string(testsupport::kPython) + " " +
                                shellQuote(scripts + "gltf_fixtures.py") + " " + GetParam().model +
                                " " + shellQuote(file) + " 2>&1; echo $?"),
                  "0\n");
    }
    const std::string json = dir.write("model.json", convert(dir, file));
    EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " +
                            shellQuote(scripts + "gltf_model.py") + " " + shellQuote(file) + " " +
                            shellQuote(json)),
              std::string("compared: ") + GetParam().compared + "\n");
}

// A mesh skinned by a chain of two joints, two influences at most; a cube with two morph targets
// moving positions and normals (the targets are displacements in glTF, whole shapes in the
// document) and its weights animated over 127 keys; a skinned morph with animated weights: two root
// nodes, six joints (one unnamed), vertices of six and five influences (the four largest kept, in
// weight order), one of none and one of a single weight, a target without normals.
INSTANTIATE_TEST_SUITE_P(
    Gltf, ImportedGltf,
    ::testing::Values(
        GltfCase{"simple_skin/simple_skin.gltf", false,
                 "geometries 1 vertices 10 morphs 0 targets 0 skins 1 joints 2 influences 16 "
                 "nodes 3 weights 0"},
        GltfCase{"glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", false,
                 "geometries 1 vertices 24 morphs 1 targets 2 skins 0 joints 0 influences 0 "
                 "nodes 1 weights 254"},
        GltfCase{"skinned-morph", true,
                 "geometries 1 vertices 4 morphs 1 targets 2 skins 1 joints 6 influences 9 "
                 "nodes 7 weights 6"}),
    [](const ::testing::TestParamInfo<GltfCase>& info) {
        std::string name;
        for (const char* c = info.param.model; *c && *c != '.'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The skinned glTF as the engine reads it: the mesh node instantiates the skin controller, whose
// joints are the scope ids the joint nodes carry.
TEST(ImportTest, TheSkinnedGltfInstantiatesItsSkinAndNamesItsJointsByScopeId)
{
    SKIP_WITHOUT_MODELS();
    testsupport::TempDir dir;
    const std::string json =
        convert(dir, std::string(kModelsDir) + "/glTF2/simple_skin/simple_skin.gltf");
    EXPECT_NE(json.find("\"instances\":[{\"kind\":2,\"url\":\"#meshes[0]-skin\""),
              std::string::npos)
        << json.substr(0, 400);
    EXPECT_NE(json.find("\"source\":\"#meshes[0]\",\"joints\":[\"nodes[1]\",\"nodes[2]\"]"),
              std::string::npos);
    EXPECT_NE(json.find("\"id\":\"nodes[2]\",\"name\":\"nodes[2]\",\"scope_id\":\"nodes[2]\""),
              std::string::npos);
}

// Joint indices are bytes: a COLLADA skin of 257 joints fails the model with one line (every
// joint weights the first vertex, as assimp drops the bones that weight nothing).
TEST(ImportTest, ASkinOfMoreJointsThanAByteAddressesFailsWithOneLine)
{
    SKIP_WITHOUT_MODELS();
    constexpr int kJoints = 257;
    std::string names, matrices, nodes, influences;
    for (int j = 0; j < kJoints; ++j) {
        influences += std::to_string(j) + " 0 ";
        names += " j" + std::to_string(j);
        matrices += " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
        nodes += "<node id=\"j" + std::to_string(j) + "\" sid=\"j" + std::to_string(j) +
                 "\" type=\"JOINT\"/>";
    }
    const std::string count = std::to_string(kJoints);
    testsupport::TempDir dir;
    const std::string file = dir.write(
        "joints.dae",
        "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
        "COLLADASchema\" version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset>"
        "<library_geometries><geometry id=\"tri\"><mesh><source id=\"p\"><float_array id=\"pa\" "
        "count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" "
        "count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
        "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
        "</source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 "
        "2</p></triangles></mesh></geometry></library_geometries><library_controllers>"
        "<controller id=\"skin\"><skin source=\"#tri\"><source id=\"n\"><Name_array id=\"na\" "
        "count=\"" +
            count + "\">" + names +
            "</Name_array><technique_common><accessor source=\"#na\" count=\"" + count +
            "\" stride=\"1\"><param name=\"JOINT\" type=\"name\"/></accessor>"
            "</technique_common></source><source id=\"b\"><float_array id=\"ba\" count=\"" +
            std::to_string(16 * kJoints) + "\">" + matrices +
            "</float_array><technique_common><accessor source=\"#ba\" count=\"" + count +
            "\" stride=\"16\"><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor>"
            "</technique_common></source><source id=\"w\"><float_array id=\"wa\" count=\"1\">1"
            "</float_array><technique_common><accessor source=\"#wa\" count=\"1\" stride=\"1\">"
            "<param name=\"WEIGHT\" type=\"float\"/></accessor></technique_common></source>"
            "<joints><input semantic=\"JOINT\" source=\"#n\"/><input "
            "semantic=\"INV_BIND_MATRIX\" source=\"#b\"/></joints><vertex_weights count=\"3\">"
            "<input semantic=\"JOINT\" source=\"#n\" offset=\"0\"/><input semantic=\"WEIGHT\" "
            "source=\"#w\" offset=\"1\"/><vcount>" +
            count + " 1 1</vcount><v>" + influences +
            "0 0 0 0</v></vertex_weights></skin></controller></library_controllers>"
            "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"root\">" +
            nodes +
            "</node><node id=\"body\"><instance_controller url=\"#skin\"><skeleton>#root"
            "</skeleton></instance_controller></node></visual_scene></library_visual_scenes>"
            "<scene><instance_visual_scene url=\"#scene\"/></scene></COLLADA>\n");
    EXPECT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " import " + shellQuote(file) + " " +
                            shellQuote(dir.file("out.bdae")) + " 2>&1; echo $?"),
              "databuild: mesh tri: 257 joints, a skin holds at most 256\n1\n");
}

TEST(ImportTest, TheDuckNamesItsTextureFileAndUsesItFromItsMaterial)
{
    SKIP_WITHOUT_MODELS();
    testsupport::TempDir dir;
    const std::string json = convert(dir, model("duck.dae"));
    EXPECT_NE(json.find("\"images\":[{\"id\":\"duckCM\",\"file\":\"duckCM.tga\",\"list\":0"),
              std::string::npos)
        << json.substr(0, 400);
    // The texture sets no colour: assimp's white stands for it.
    EXPECT_NE(
        json.find(
            "\"materials\":[{\"id\":\"blinn3\",\"effect_file\":null,\"effect_url\":"
            "\"#blinn3-fx\",\"effect\":0,\"settings\":[{\"name\":\"diffuseColor\",\"kind\":16,"
            "\"elements\":1,\"value\":[0,0,128,63,0,0,128,63,0,0,128,63,0,0,128,63]},{"
            "\"name\":\"diffuse\",\"kind\":12,\"elements\":1,\"value\":[0]}],\"images\":"
            "[0,-1]}]"),
        std::string::npos);
    EXPECT_NE(json.find("{\"kind\":3,\"url\":\"#LOD3spShape-lib\",\"file\":null,\"materials\":[{"
                        "\"file\":null,\"url\":\"#blinn3\",\"index\":0,\"inputs\":[[],[],[],[]]}],"
                        "\"layer\":0}"),
              std::string::npos);
}

TEST(ImportTest, AFileAssimpCannotReadFailsWithOneLine)
{
    SKIP_WITHOUT_MODELS();
    testsupport::TempDir dir;
    const std::string bad = dir.write("broken.dae", std::string("<COLLADA><library_geometries"));
    const std::string out =
        commandOutput(std::string(DATABUILD_TOOL) + " import " + shellQuote(bad) + " " +
                      shellQuote(dir.file("out.bdae")) + " 2>&1; echo $?");
    EXPECT_EQ(out.rfind("databuild: cannot read " + bad + ": ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "1\n");
}

}  // namespace
