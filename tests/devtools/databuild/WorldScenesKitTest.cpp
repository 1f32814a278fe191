// The world's floors and map read back by the kit's independent reader: the floors' nodes, boxes
// and corners, every floor triangle wound so that the selector's reversed corners face up (the
// ramp up and towards -z, steeper than 70 degrees), the second floor overlapping the first; the
// map's nodes and its three materials, two of them of one effect.
#include <gtest/gtest.h>

#include "SceneFilesCheck.h"
#include "databuild/GameScenes.h"

namespace {

// Reads the reader's JSON on stdin and the scene's name as argument; prints one line per
// property that does not hold, nothing when all do.
constexpr const char* kCheck = R"(
import json, math, sys
name = sys.argv[1]
d = json.load(sys.stdin)
nodes = [n for n in d["visual_scenes"][0]["nodes"]]
geometries = {g["id"]: g["mesh"] for g in d["geometries"]}

def cross(u, v):
    return (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])

def faces(mesh):
    p = mesh["streams"][0]["data"]
    points = [tuple(p[i:i + 3]) for i in range(0, len(p), 3)]
    out = []
    i = mesh["buffers"][0]["indices"]
    for t in range(0, len(i), 3):
        # The selector's triangle: the stored corners in reverse order.
        a, b, c = points[i[t + 2]], points[i[t + 1]], points[i[t]]
        n = cross([b[k] - a[k] for k in range(3)], [c[k] - a[k] for k in range(3)])
        length = math.sqrt(sum(x * x for x in n))
        out.append(tuple(x / length for x in n))
    return points, out

if name in ("floor", "floor2"):
    if [n["name"] for n in nodes] != [name] or nodes[0]["children"]:
        print("nodes", [n["name"] for n in nodes])
    instances = nodes[0]["instances"]
    if len(instances) != 1 or instances[0]["materials"]:
        print("instances")
    mesh = geometries[instances[0]["url"][1:]]
    points, normals = faces(mesh)
    if name == "floor":
        if mesh["box"] != [-2000, 0, -2000, 2000, 600, 2000]:
            print("box", mesh["box"])
        if normals[:2] != [(0, 1, 0)] * 2:
            print("ground normals", normals[:2])
        slope = math.degrees(math.acos(normals[2][1]))
        if len(normals) != 4 or normals[2] != normals[3] or not 70 < slope < 75 or \
                normals[2][2] >= 0 or normals[2][0] != 0:
            print("ramp normals", normals[2:])
        if {p[0] for p in points[4:]} != {-1400, -1000}:
            print("ramp corners", points[4:])
    else:
        if mesh["box"] != [1500, -50, -1000, 3500, -50, 1000]:
            print("box", mesh["box"])
        if normals != [(0, 1, 0)] * 2:
            print("normals", normals)
else:
    names = [n["name"] for n in nodes]
    if names != ["ground", "path", "pillar", "water"]:
        print("nodes", names)
    used = {}
    for n in nodes:
        m = n["instances"][0]["materials"][0]
        used[n["name"]] = m["index"]
    materials = d["materials"]
    effect = {n: materials[i]["effect"] for n, i in used.items()}
    if len(materials) != 3 or sorted(set(used.values())) != [0, 1, 2]:
        print("materials", used)
    if effect["ground"] != effect["path"] or used["ground"] == used["path"] or \
            effect["pillar"] == effect["ground"] or used["water"] != used["ground"]:
        print("effects", effect, used)
    ground = geometries[nodes[0]["instances"][0]["url"][1:]]
    top = max(p for i, p in enumerate(ground["streams"][0]["data"]) if i % 3 == 1)
    if top + nodes[0]["position"][1] != 0:
        print("ground top", top)
)";

TEST(WorldScenesKit, TheReaderFindsTheFloorsAndTheMap)
{
    kitsupport::expectScenesPassCheck(databuild::worldSceneFiles(), kCheck);
}

}  // namespace
