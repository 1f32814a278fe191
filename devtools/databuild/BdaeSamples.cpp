#include "databuild/BdaeSamples.h"

namespace databuild {
namespace bdae {
namespace samples {

namespace L = layout::bdae;

Geometry separateTriangle()
{
    Geometry g;
    g.id = "triangle";
    g.streams = {{L::Float, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {L::S16, 2, {0, 0, 4096, 0, 0, 4096}}};
    MeshBuffer b;
    b.sources[0] = 0;
    b.sources[1] = 1;
    b.lastVertex = 2;
    b.indices = {0, 1, 2};
    g.buffers = {b};
    g.box = {0, 0, 0, 1, 1, 0};
    return g;
}

Geometry interleavedLine()
{
    Geometry g;
    g.id = "line";
    g.interleaved = true;
    g.vertexCount = 2;
    g.stride = 12;
    Attribute position;
    position.type = L::S16;
    position.dequantisation = std::array<float, 6>{0.5f, 0.5f, 0.5f, 1, 2, 3};
    Attribute colour;
    colour.attribute = 6;
    colour.offset = 8;
    colour.type = L::U8;
    colour.components = 4;
    g.attributes = {position, colour};
    g.vertices = {1, 0,    2, 0, 0xFF, 0xFF, 0, 0, 10, 20, 30, 40,
                  0, 0x80, 3, 0, 4,    0,    0, 0, 50, 60, 70, 80};
    MeshBuffer b;
    b.primitive = 2;
    b.sources[0] = 0;
    b.sources[6] = 0;
    b.lastVertex = 1;
    b.indices = {0, 1};
    g.buffers = {b};
    g.box = {-1, -1, -1, 1, 1, 1};
    return g;
}

}  // namespace samples
}  // namespace bdae
}  // namespace databuild
