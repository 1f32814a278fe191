// What the morphing-mesh tests share: kit geometries of float positions (and normals) in
// separate sources, a morph controller over them, the output of a buffer read back, and the
// numpy model of the blend (morph_model.py) asked about cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/EProcessBuffer.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace morphtest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

// Attributes as the kit's mesh buffers name them.
constexpr std::size_t kPosition = 0, kNormal = 5;

// One buffer of a geometry: the vertices [first, last] and its triangles.
struct SBufferRange {
    std::uint32_t First;
    std::uint32_t Last;
    std::vector<std::uint32_t> Indices;
};

// A geometry of float positions and, when given, normals (three floats a vertex each), with one
// buffer per range.
inline bdae::Geometry vectorGeometry(const std::string& id, const std::vector<float>& positions,
                                     const std::optional<std::vector<float>>& normals,
                                     const std::vector<SBufferRange>& ranges)
{
    bdae::Geometry g;
    g.id = id;
    g.streams.push_back({L::Float, 3, {positions.begin(), positions.end()}});
    if (normals)
        g.streams.push_back({L::Float, 3, {normals->begin(), normals->end()}});
    for (const SBufferRange& range : ranges) {
        bdae::MeshBuffer buffer;
        buffer.sources[kPosition] = 0;
        if (normals)
            buffer.sources[kNormal] = 1;
        buffer.firstVertex = range.First;
        buffer.lastVertex = range.Last;
        buffer.indices = range.Indices;
        g.buffers.push_back(buffer);
    }
    g.box = {-1, -1, -1, 1, 1, 1};
    return g;
}

inline bdae::Controller morphController(const std::string& id, const std::string& source,
                                        std::uint32_t method, std::vector<std::int32_t> targets,
                                        std::vector<float> weights)
{
    bdae::Controller c;
    c.kind = L::controller::kMorph;
    c.id = id;
    c.morph.source = source;
    c.morph.method = method;
    c.morph.targets = std::move(targets);
    c.morph.weights = std::move(weights);
    return c;
}

// The output's values of `attribute` over the buffer's vertex range, flat; empty when the
// stream has no buffer.
inline std::vector<float> outputValues(const scene::CMeshBuffer& buffer, unsigned attribute)
{
    const video::CVertexStreams& streams = *buffer.getVertexStreams();
    const video::SVertexStream* stream = streams.getStream(attribute);
    if (stream == streams.end() || !stream->Buffer)
        return {};
    const video::SVertexStream::SMapBuffer<const core::vector3d<float>> values(*stream,
                                                                               video::EBRMA_CLIENT);
    std::vector<float> out;
    const video::CPrimitiveStream& range = buffer.getPrimitiveStream();
    for (unsigned v = range.VertexStart; v < range.VertexEnd; ++v) {
        out.push_back(values[v].X);
        out.push_back(values[v].Y);
        out.push_back(values[v].Z);
    }
    return out;
}

inline std::string bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", bits);
    return hex;
}

// One question to the model: the method, the vertex range [First, End), whether the output has
// normals, and per entry (the base first) its weight and values (none: the entry has no mesh).
struct SModelCase {
    struct SEntry {
        float Weight;
        std::optional<std::vector<float>> Positions;
        std::optional<std::vector<float>> Normals;
    };
    std::uint32_t Method;
    unsigned First;
    unsigned End;
    bool Normals;
    std::vector<SEntry> Entries;
};

// Nine significant digits give the float back exactly.
inline std::string jsonFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

inline std::string jsonFloats(const std::optional<std::vector<float>>& values)
{
    if (!values)
        return "null";
    std::string out = "[";
    for (std::size_t i = 0; i < values->size(); ++i)
        out += (i ? ", " : "") + jsonFloat((*values)[i]);
    return out + "]";
}

// The model's answer lines, one per case: the base weight, then the positions and the normals of
// the range, as float bits.
inline std::vector<std::string> modelAnswers(const std::vector<SModelCase>& cases)
{
    std::string json = "[";
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const SModelCase& m = cases[c];
        json += std::string(c ? ",\n" : "") + "{\"method\": " + std::to_string(m.Method) +
                ", \"first\": " + std::to_string(m.First) + ", \"end\": " + std::to_string(m.End) +
                ", \"normals\": " + (m.Normals ? "true" : "false") + ", \"entries\": [";
        for (std::size_t e = 0; e < m.Entries.size(); ++e) {
            json += std::string(e ? ", " : "") + "{\"weight\": " + jsonFloat(m.Entries[e].Weight) +
                    ", \"positions\": " + jsonFloats(m.Entries[e].Positions) +
                    ", \"normals\": " + jsonFloats(m.Entries[e].Normals) + "}";
        }
        json += "]}";
    }
    json += "]\n";
    testsupport::TempDir dir;
    const std::string script =
        testsupport::testSourceDir() + "/talvek/collada/deform/morph/morph_model.py";
    std::istringstream lines(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
        testsupport::shellQuote(dir.write("cases.json", json))));
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line);
    return answers;
}

// The floats of an answer line, in order (the base weight first).
inline std::vector<float> floatsOf(const std::string& answer)
{
    std::istringstream words(answer);
    std::vector<float> out;
    for (std::string word; words >> word;) {
        const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
        float v;
        std::memcpy(&v, &bits, sizeof v);
        out.push_back(v);
    }
    return out;
}

// What the mesh shows for buffer j, in the model's form.
inline std::string answerOf(const collada::CMorphingMesh& mesh, unsigned buffer)
{
    std::string out = bitsOf(mesh.getTargets()[0].Weight);
    const boost::intrusive_ptr<scene::CMeshBuffer> output = mesh.getMeshBuffer(buffer);
    for (unsigned attribute : {video::EVA_POSITION, video::EVA_NORMAL})
        for (float v : outputValues(*output, attribute))
            out += " " + bitsOf(v);
    return out;
}

}  // namespace morphtest
