// `databuild shadowvolume`: "ShadowVolume.bdae" read back by the kit's independent reader, each
// technique's pass checked in both profiles against the counting it stands for (the side culled,
// the depth test, the stencil function, operations and reference, blending for the zone), and the
// shader files its programmable passes name.
#include <gtest/gtest.h>

#include <string>

#include "KitSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::commandOutput;
using testsupport::shellQuote;

// Reads the reader's JSON on stdin; prints one line per pass that does not do what its technique
// asks, and nothing when all do. Render-state words: byte 2 of word 0 the stencil reference, low
// byte the blend factors; word 2 the stencil function (bit 18), fail (21), depth-fail (24) and
// depth-pass (27) operations and the culled side (30); word 3 the depth function (bit 12) and the
// blend (19), cull (20), depth test (22) and depth write (23) flags; word 4 bit 0 the stencil test.
constexpr const char* kCheck = R"(
import json, sys
ALWAYS, LESS = 7, 1
KEEP, INCR_WRAP, DECR_WRAP = 0, 4, 6
BACK, FRONT = 0, 1
# name: (stencil function, depth-fail op, depth-pass op, culled side or None, zone)
want = {"DepthPassFirstPass": (ALWAYS, KEEP, DECR_WRAP, BACK, False),
        "DepthPassSecondPass": (ALWAYS, KEEP, INCR_WRAP, FRONT, False),
        "DepthFailFirstPass": (ALWAYS, DECR_WRAP, KEEP, FRONT, False),
        "DepthFailSecondPass": (ALWAYS, INCR_WRAP, KEEP, BACK, False),
        "DrawShadowZone": (LESS, KEEP, KEEP, None, True)}
effects = json.load(sys.stdin)["effects"]
if [e["id"] for e in effects] != ["ShadowVolume"]:
    print("ids", [e["id"] for e in effects])
e = effects[0]
for index, kind in ((0, "fixed"), (1, "programmable")):
    techniques = e["profiles"][index]["techniques"]
    if [t["name"] for t in techniques] != list(want):
        print(kind, "techniques", [t["name"] for t in techniques])
        continue
    for t in techniques:
        if len(t["passes"]) != 1:
            print(kind, t["name"], "passes")
            continue
        p = t["passes"][0]
        s = p["render_state"]
        func, zfail, zpass, culled, zone = want[t["name"]]
        got = (s[2] >> 18 & 7, s[2] >> 21 & 7, s[2] >> 24 & 7, s[2] >> 27 & 7)
        if got != (func, KEEP, zfail, zpass):
            print(kind, t["name"], "stencil", got)
        if s[0] >> 16 & 0xFF != 127 or s[0] >> 24 & 0xFF != 0xFF:
            print(kind, t["name"], "stencil reference or mask", hex(s[0]))
        if not s[4] & 1:
            print(kind, t["name"], "stencil test")
        if s[3] >> 23 & 1:
            print(kind, t["name"], "depth writes")
        if zone:
            if not s[3] >> 19 & 1 or s[0] & 0xFF != 0x54 or s[3] >> 20 & 1 or s[3] >> 22 & 1:
                print(kind, t["name"], "zone state", hex(s[0]), hex(s[3]))
        else:
            if s[3] >> 19 & 1 or not s[3] >> 20 & 1 or s[2] >> 30 & 3 != culled:
                print(kind, t["name"], "culling", hex(s[2]), hex(s[3]))
            if not s[3] >> 22 & 1 or s[3] >> 12 & 7 != LESS:
                print(kind, t["name"], "depth test", hex(s[3]))
        if kind == "fixed":
            if p["fragment_state"][16] >> 4 & 7 != 0:
                print(t["name"], "fixed units")
        else:
            if (p["vertex_file"], p["fragment_file"]) != ("ShadowVolume.vsh", "ShadowVolume.fsh"):
                print(t["name"], "shader files")
            text = "#define ZONE\n" if zone else None
            if p["vertex_text"] != text or p["fragment_text"] != text:
                print(t["name"], "shader texts")
if e["profiles"][2]["techniques"] or e["profiles"][3]["techniques"]:
    print("other profiles")
)";

TEST(ShadowVolumeEffects, EveryTechniqueCountsAsItsNameSays)
{
    const testsupport::TempDir folder;
    ASSERT_EQ(commandOutput(std::string(DATABUILD_TOOL) + " shadowvolume " +
                            shellQuote(folder.path()) + " 2>&1"),
              "");
    const std::string script = folder.write("check.py", std::string(kCheck));
    const std::string json = kitsupport::readBack("bdae", folder.file("ShadowVolume.bdae"));
    const std::string input = folder.write("effects.json", json);
    EXPECT_EQ(commandOutput(std::string(testsupport::kPython) + " " + shellQuote(script) + " < " +
                            shellQuote(input) + " 2>&1"),
              "");
    const std::string vertex = testsupport::readFile(folder.file("ShadowVolume.vsh"));
    const std::string fragment = testsupport::readFile(folder.file("ShadowVolume.fsh"));
    EXPECT_NE(vertex.find("#ifdef ZONE"), std::string::npos);
    EXPECT_NE(fragment.find("#ifdef ZONE"), std::string::npos);
}

}  // namespace
