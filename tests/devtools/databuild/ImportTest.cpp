// Real COLLADA models converted by `databuild import`, read back by the kit's Python reader and
// compared with the same models as pycollada reads them (collada_model.py beside this file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
// transformed nodes, written with decimal commas; one geometry instanced again through an
// instanced node; a point light, a sun, a spot, an ambient light and an area light (a point
// light in COLLADA); two perspective cameras and an orthographic one, whose projection assimp
// loses: the converter writes it perspective. The strip model's two cameras come out of assimp
// with its defaults (a quarter turn, no aspect, near 0.1) instead of the model's values. The
// mismatch lines say what is lost until that changes.
INSTANTIATE_TEST_SUITE_P(
    Collada, ImportedModel,
    ::testing::Values(
        ModelCase{"duck.dae", "geometries 1 triangles 4212 texcoord sets 1 colour sets 0 nodes 3 "
                              "images 1 lights 1 cameras 1"},
        ModelCase{"cube_tristrips.dae",
                  "geometries 1 triangles 12 texcoord sets 0 colour sets 0 "
                  "nodes 7 images 0 lights 2 cameras 2"
                  "\nmismatch: Camera: fov_mag 0.7853981852531433, expected 37.84929999999999"
                  "\nmismatch: Camera: aspect 0.0, expected 1.0"
                  "\nmismatch: Camera: near 0.10000000149011612, expected 1.0"
                  "\nmismatch: testCamera: fov_mag 0.7853981852531433, expected 37.85009999999999"
                  "\nmismatch: testCamera: aspect 0.0, expected 1.0"
                  "\nmismatch: testCamera: near 0.10000000149011612, expected 1.0"},
        ModelCase{"cube_with_2UVs.DAE", "geometries 1 triangles 12 texcoord sets 2 colour sets 0 "
                                        "nodes 2 images 0 lights 0 cameras 0"},
        ModelCase{"kwxport_test_vcolors.dae", "geometries 3 triangles 12 texcoord sets 3 colour "
                                              "sets 3 nodes 1 images 3 lights 0 cameras 0"},
        ModelCase{"teapots.DAE", "geometries 3 triangles 2976 texcoord sets 2 colour sets 0 nodes "
                                 "3 images 1 lights 0 cameras 0"},
        ModelCase{"teapot_instancenodes.DAE", "geometries 1 triangles 1024 texcoord sets 1 colour "
                                              "sets 0 nodes 3 images 0 lights 0 cameras 0"},
        ModelCase{"lights.dae", "geometries 0 triangles 0 texcoord sets 0 colour sets 0 nodes 5 "
                                "images 0 lights 5 cameras 0"},
        ModelCase{"cameras.dae", "geometries 0 triangles 0 texcoord sets 0 colour sets 0 nodes 3 "
                                 "images 0 lights 0 cameras 3\nmismatch: Camera_002: "
                                 "orthographic 0, expected 1"}),
    [](const ::testing::TestParamInfo<ModelCase>& info) {
        std::string name;
        for (const char* c = info.param.file; *c && *c != '.'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ImportTest, TheDuckNamesItsTextureFileAndUsesItFromItsMaterial)
{
    SKIP_WITHOUT_MODELS();
    testsupport::TempDir dir;
    const std::string json = convert(dir, model("duck.dae"));
    EXPECT_NE(json.find("\"images\":[{\"id\":\"duckCM\",\"file\":\"duckCM.tga\",\"list\":0"),
              std::string::npos)
        << json.substr(0, 400);
    EXPECT_NE(json.find("\"materials\":[{\"id\":\"blinn3\",\"effect_file\":null,\"effect_url\":"
                        "\"#blinn3-fx\",\"effect\":0,\"settings\":[],\"images\":[0,-1]}]"),
              std::string::npos);
    EXPECT_NE(json.find("{\"kind\":3,\"url\":\"#LOD3spShape-lib\",\"file\":null,\"materials\":[{"
                        "\"file\":null,\"url\":\"#blinn3\",\"index\":0}]}"),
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
