// `databuild defaulteffects`: the effects file read back by the kit's independent reader, each
// effect's passes checked against what its name says (blending and its factors, depth, culling,
// textures and their alpha), and the shader files its programmable passes name.
#include <gtest/gtest.h>

#include <string>

#include "KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::commandOutput;
using testsupport::shellQuote;

// Reads the reader's JSON on stdin; prints one line per effect that does not do what its name
// says, and nothing when all do.
constexpr const char* kCheck = R"(
import json, sys
names = ["Unlit Non Textured", "Unlit Non Textured Blend",
         "Unlit Non Textured Blend Material Color", "Unlit Non Textured No Depth",
         "Unlit Non Textured Blend No Depth", "Unlit Textured Blend",
         "Unlit Textured Blend No Depth", "Unlit Textured Additive Blend No Depth No Culling",
         "Unlit Textured Blend Texture Alpha No Culling",
         "Unlit Textured Blend Texture Alpha No Culling No Depth", "Unlit Textured No Depth",
         "Unlit Textured Blend Color Filter", "Unlit Multi Textured Blend"]
effects = json.load(sys.stdin)["effects"]
if [e["id"] for e in effects] != names:
    print("ids", [e["id"] for e in effects])
def only_pass(profile):
    techniques = profile["techniques"]
    if len(techniques) != 1 or len(techniques[0]["passes"]) != 1:
        return None
    return techniques[0]["passes"][0]
for e in effects:
    name = e["id"]
    fixed, programmable = only_pass(e["profiles"][0]), only_pass(e["profiles"][1])
    if fixed is None or programmable is None or e["profiles"][2]["techniques"] or \
            e["profiles"][3]["techniques"]:
        print(name, "techniques")
        continue
    units = 2 if "Multi Textured" in name else 0 if "Non Textured" in name else 1
    blend = "Blend" in name
    factors = 0x14 if "Additive" in name else 0x06 if "Color Filter" in name else 0x54
    for kind, p in (("fixed", fixed), ("programmable", programmable)):
        state = p["render_state"]
        flags = state[3]
        want = {19: blend, 20: "No Culling" not in name, 22: "No Depth" not in name,
                23: "No Depth" not in name}
        for bit, on in want.items():
            if bool(flags >> bit & 1) != on:
                print(name, kind, "flag bit", bit)
        if blend and state[0] & 0xFF != factors:
            print(name, kind, "factors", hex(state[0] & 0xFF))
    if fixed["fragment_state"][16] >> 4 & 7 != units:
        print(name, "fixed units")
    if fixed["vertex_state"] >> 2 & 1 != 1:
        print(name, "fixed shading")
    if (programmable["vertex_file"], programmable["fragment_file"]) != \
            ("DefaultEffects.vsh", "DefaultEffects.fsh"):
        print(name, "shader files")
    text = programmable["fragment_text"] or ""
    defines = {d for d in ("TEXTURED", "MULTI_TEXTURED", "TEXTURE_ALPHA", "MATERIAL_COLOR")
               if "#define " + d + "\n" in text}
    want = set()
    if units: want.add("TEXTURED")
    if units > 1: want.add("MULTI_TEXTURED")
    if units and ("Texture Alpha" in name or "Additive" in name or "Filter" in name or
                  units > 1): want.add("TEXTURE_ALPHA")
    if "Material Color" in name: want.add("MATERIAL_COLOR")
    if defines != want:
        print(name, "fragment defines", sorted(defines))
    params = e["profiles"][1]["params"]
    if "Material Color" in name:
        if [(q["name"], q["kind"], q["shader_type"], q["value"]) for q in params] != \
                [("DiffuseColor", 15, 6, [255, 255, 255, 255])] or \
                [(b["symbol"], b["parameter"]) for b in programmable["bindings"]] != \
                [("DiffuseColor", 0)]:
            print(name, "material colour")
    elif params or e["profiles"][0]["params"]:
        print(name, "parameters")
)";

// The script derives what it expects from words in each name. For "Unlit Textured Additive Blend
// No Depth No Culling" it wants one texture unit, flag bit 19 set, bits 20, 22 and 23 clear, the
// factors 0x14, and the defines TEXTURED and TEXTURE_ALPHA. The list of names must match in order
// too, so a new or renamed effect needs a change in the script, and its name must use the same
// words.
TEST(DefaultEffects, EveryEffectDoesWhatItsNameSays)
{
    const testsupport::TempDir folder;
    // The tool prints nothing on success. The assertion ends the test here on any output, since
    // the later steps read the files it writes.
    ASSERT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " defaulteffects " +
                            shellQuote(folder.path()) + " 2>&1"),
              "");
    const std::string script = folder.write("check.py", std::string(kCheck));
    // The profiles are taken by position: the first must hold the fixed pass, the second the
    // programmable one, each as a single technique with a single pass, and the other two must have
    // no techniques.
    const std::string json = kitsupport::readBack("bdae", folder.file("DefaultEffects.bdae"));
    // The JSON goes through a file so that the shell can feed it to the script on standard input.
    const std::string input = folder.write("effects.json", json);
    // Empty output is the pass condition. Errors are merged into it, so a script that stops on
    // malformed JSON or a missing key fails the test instead of looking like a success.
    EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " + shellQuote(script) + " < " +
                            shellQuote(input) + " 2>&1"),
              "");
    // The shaders hold every switch the passes' header texts set.
    const std::string vertex = testsupport::readFile(folder.file("DefaultEffects.vsh"));
    const std::string fragment = testsupport::readFile(folder.file("DefaultEffects.fsh"));
    // The script looks at defines in the fragment text only. This search makes sure that both
    // shader sources test the switches, as a define that no #ifdef reads would have no effect. The
    // space after #ifdef keeps MULTI_TEXTURED from being taken for TEXTURED.
    for (const char* define : {"TEXTURED", "MULTI_TEXTURED"})
        EXPECT_NE(vertex.find(std::string("#ifdef ") + define), std::string::npos) << define;
    // These are the same four names that the script looks for in the fragment text, so a switch
    // added there belongs here as well.
    for (const char* define : {"TEXTURED", "MULTI_TEXTURED", "TEXTURE_ALPHA", "MATERIAL_COLOR"})
        EXPECT_NE(fragment.find(std::string("#ifdef ") + define), std::string::npos) << define;
}

// Reads the reader's JSON of CustomEffect.bdae on stdin; prints one line per effect that does not
// do what the game asks of it, and nothing when all do.
constexpr const char* kCustomCheck = R"(
import json, sys
want = {"WaterDisturbEffect": (False, ""), "AlphaWaterDisturbEffect": (True, ""),
        "MagmaFluidEffect": (False, ""), "AlphaTestEffect": (False, "#define ALPHA_TEST\n"),
        "FadeOutEffect": (True, "#define MATERIAL_COLOR\n")}
effects = json.load(sys.stdin)["effects"]
if [e["id"] for e in effects] != list(want):
    print("ids", [e["id"] for e in effects])
for e in effects:
    name = e["id"]
    blend, text = want.get(name, (None, None))
    texture = {"FadeOutEffect": "myTexture", "AlphaTestEffect": "texture"}.get(name, "texBase")
    params = [(q["name"], q["kind"], q["shader_type"]) for q in e["profiles"][1]["params"]]
    expected = [(texture, 12, 2)] + ([("alphaColor", 15, 0)] if name == "FadeOutEffect" else [])
    if params != expected or [(q["name"], q["kind"]) for q in e["profiles"][0]["params"]] != \
            [(n, k) for n, k, _ in expected]:
        print(name, "parameters", params)
    fixed = e["profiles"][0]["techniques"][0]["passes"][0]
    programmable = e["profiles"][1]["techniques"][0]["passes"][0]
    for kind, p in (("fixed", fixed), ("programmable", programmable)):
        flags = p["render_state"][3]
        if bool(flags >> 19 & 1) != blend or (blend and p["render_state"][0] & 0xFF != 0x54):
            print(name, kind, "blending")
        if not flags >> 22 & 1 or not flags >> 23 & 1:
            print(name, kind, "depth")
    if fixed["fragment_state"][16] >> 4 & 7 != 1:
        print(name, "fixed units")
    if (programmable["vertex_file"], programmable["fragment_file"]) != \
            ("CustomEffect.vsh", "CustomEffect.fsh"):
        print(name, "shader files")
    if (programmable["fragment_text"] or "") != text:
        print(name, "fragment text", programmable["fragment_text"])
    bindings = [(b["symbol"], b["parameter"]) for b in programmable["bindings"]]
    if bindings != [("texture0", 0)] + ([("alphaColor", 1)] if name == "FadeOutEffect" else []):
        print(name, "bindings", bindings)
)";

// Here the expectations come from a table by effect name, not from words in the name. For
// FadeOutEffect the script wants blending with the factors 0x54, the parameters myTexture and
// alphaColor in that order, and bindings of texture0 to parameter 0 and alphaColor to parameter 1.
// All five effects must keep both depth bits, 22 and 23, set and use one texture unit.
TEST(DefaultEffects, TheCustomEffectsAreTheGamesFiveSpecialEffects)
{
    const testsupport::TempDir folder;
    // A separate verb writes this set, under file names of its own, into a fresh folder.
    ASSERT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " customeffects " +
                            shellQuote(folder.path()) + " 2>&1"),
              "");
    // This script compares the fragment text as a whole, so an extra define or a missing newline
    // is reported, where the other script only searches for known defines.
    const std::string script = folder.write("check.py", std::string(kCustomCheck));
    const std::string json = kitsupport::readBack("bdae", folder.file("CustomEffect.bdae"));
    const std::string input = folder.write("effects.json", json);
    // As above, any line printed, be it a mismatch or a Python error, fails the comparison with
    // the empty string.
    EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " + shellQuote(script) + " < " +
                            shellQuote(input) + " 2>&1"),
              "");
    const std::string fragment = testsupport::readFile(folder.file("CustomEffect.fsh"));
    // FadeOutEffect sets the first switch and AlphaTestEffect the second; the other three effects
    // have an empty fragment text.
    for (const char* define : {"MATERIAL_COLOR", "ALPHA_TEST"})
        EXPECT_NE(fragment.find(std::string("#ifdef ") + define), std::string::npos) << define;
    // This is a plain text search: it shows that the name occurs in the vertex shader, not how it
    // is used.
    EXPECT_NE(testsupport::readFile(folder.file("CustomEffect.vsh")).find("texcoord0"),
              std::string::npos);
}

// Both verbs must report the failure and exit with status 1. The output is compared whole, so one
// message is expected, about the .bdae file, and none about the shader files.
TEST(DefaultEffects, AFolderThatCannotBeWrittenFails)
{
    const testsupport::TempDir folder;
    // Neither folder of this path exists under the new temporary folder, so opening a file there
    // fails whatever the user's rights, and the tool is expected not to create the folders.
    const std::string missing = folder.file("missing/deeper");
    // Taking each verb as a std::string makes the comparison below one of text and not of
    // pointers.
    for (const std::string verb : {"defaulteffects", "customeffects"}) {
        const std::string file =
            verb == "defaulteffects" ? "/DefaultEffects.bdae" : "/CustomEffect.bdae";
        // The status is echoed after the tool's own output, so one comparison covers both the
        // message and the exit code.
        EXPECT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " " + verb + " " +
                                shellQuote(missing) + " 2>&1; echo status $?"),
                  "databuild: cannot write " + missing + file + "\nstatus 1\n");
    }
}

}  // namespace
