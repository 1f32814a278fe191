// The gameplay's scene-object scenes read back by the kit's independent reader: the nodes each
// scene holds, the boxes' corners and colours, the faces' winding (outwards, the sky's inwards),
// the four techniques of every effect and the sky's culling, the animated scene's clips, events
// track and animation.
#include <gtest/gtest.h>

#include "SceneFilesCheck.h"
#include "databuild/GameScenes.h"

namespace {

// Reads the reader's JSON on stdin and the scene's name as argument; prints one line per
// property that does not hold, nothing when all do.
constexpr const char* kCheck = R"(
import json, sys
name = sys.argv[1]
d = json.load(sys.stdin)
expect = {
    "sky": ({"sky": (20000, 20000, 20000)}, [(70, 130, 220)], True),
    "block": ({"block": (100, 100, 100)}, [(200, 40, 40)], False),
    "hero": ({"hero": None, "hero-body": (40, 80, 40)}, [(40, 200, 60)], False),
    "lod": ({"lod0": (50, 50, 50), "lod1": (50, 50, 50), "lod2": (50, 50, 50),
             "highlight": None, "glow": (50, 50, 50)},
            [(250, 0, 0), (0, 250, 0), (0, 0, 250), (100, 100, 100)], False),
    "anim": ({"body": (50, 50, 50)}, [(250, 0, 0)], False),
}[name]
nodes = {}
def walk(node, parent):
    nodes[node["name"]] = (node, parent)
    for child in node["children"]:
        walk(child, node["name"])
for n in d["visual_scenes"][0]["nodes"]:
    walk(n, None)
if set(nodes) != set(expect[0]):
    print("nodes", sorted(nodes))
geometries = {g["id"]: g for g in d["geometries"]}
colours = set()
for node_name, half in expect[0].items():
    node, _ = nodes.get(node_name, ({"instances": []}, None))
    if half is None:
        if node["instances"]:
            print(node_name, "has an instance")
        continue
    if len(node["instances"]) != 1:
        print(node_name, "instances")
        continue
    g = geometries[node["instances"][0]["url"][1:]]["mesh"]
    if g["box"] != [-half[0], -half[1], -half[2], half[0], half[1], half[2]]:
        print(node_name, "box", g["box"])
    p = g["streams"][0]["data"]
    points = [tuple(p[i:i + 3]) for i in range(0, len(p), 3)]
    corners = {(sx * half[0], sy * half[1], sz * half[2])
               for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)}
    if set(points) != corners or len(points) != 24:
        print(node_name, "corners")
    c = g["streams"][1]["data"]
    colours |= {tuple(c[i:i + 3]) for i in range(0, len(c), 4)}
    indices = g["buffers"][0]["indices"]
    if len(indices) != 36:
        print(node_name, "indices")
    for t in range(0, len(indices), 3):
        a, b, e = (points[i] for i in indices[t:t + 3])
        u = [b[k] - a[k] for k in range(3)]
        v = [e[k] - a[k] for k in range(3)]
        normal = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        centre = [(a[k] + b[k] + e[k]) / 3 for k in range(3)]
        outward = sum(normal[k] * centre[k] for k in range(3)) > 0
        if outward == expect[2]:
            print(node_name, "winding of triangle", t // 3)
            break
if colours != set(expect[1]):
    print("colours", sorted(colours))
for e in d["effects"]:
    for profile in (0, 1):
        techniques = e["profiles"][profile]["techniques"]
        if [t["name"] for t in techniques] != ["default", "fog", "lit", "lit-fog"]:
            print(e["id"], "techniques", profile)
            continue
        for t in techniques:
            culling = t["passes"][0]["render_state"][3] >> 20 & 1
            if culling != (0 if name == "sky" else 1):
                print(e["id"], "culling")
    programmable = e["profiles"][1]["techniques"][0]["passes"][0]
    if (programmable["vertex_file"], programmable["fragment_file"]) != \
            ("DefaultEffects.vsh", "DefaultEffects.fsh"):
        print(e["id"], "shader files")
if name == "lod" and sorted(e["id"] for e in d["effects"]) != ["game-colour", "game-glow"]:
    print("lod effects")
if name == "anim":
    if [(c["id"], c["start"], c["end"]) for c in d["clips"]] != \
            [("AUTO_Current_Range", 0, 1000), ("walk", 1000, 2000)]:
        print("clips", d["clips"])
    track = d["events_track"]
    if (track["type"], track["keys"], track["lists"]) != (4, [500], [["sfx_1"]]):
        print("events", track)
    if [(c["target"], c["type"]) for a in d["animations"] for c in a["channels"]] != \
            [("body", 5)]:
        print("animation channels")
elif d["clips"] or d["animations"] or d["events_track"]:
    print("animation in a still scene")
)";

// The winding test takes each triangle's normal from the cross product of two edges and dots it
// with the triangle's centre, which tells outward from inward only because every box is centred on
// the origin. On the block's +x face the centre has x = 100; a normal of (40000, 0, 0) gives
// 4000000, above zero, so the triangle faces outwards, as all but the sky must. A box moved off
// the origin would break both this and the symmetric corner test. The 24 points are four for each
// of six faces, and the 36 indices are two triangles a face. Colours are read four components at a
// time and compared without the fourth.
TEST(GameScenesKit, TheReaderFindsWhatEachSceneHolds)
{
    // The check looks its expectations up by scene name, so a scene added to these files needs an
    // entry in the script's table; without one the lookup raises a KeyError before any property is
    // tested. Half sizes there are compared exactly: the hero's body of (40, 80, 40) must give the
    // box -40, -80, -40 to 40, 80, 40. A node listed with None must exist but carry no instance,
    // and any other node exactly one. Only the scene named anim may hold clips, animations or an
    // events track, and its one event key, 500, lies inside the first clip's 0 to 1000.
    kitsupport::expectScenesPassCheck(databuild::sceneObjectFiles(), kCheck);
}

}  // namespace
