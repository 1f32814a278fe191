// What the connectivity tests share: the engine with a null device (whose driver makes the shape
// buffers), hand-made buffers from positions and indices, a connectivity written as the text form
// of connectivity_file.py (one record a line, floats as their bits), and a comparison of two such
// texts that takes face normals within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "talvek/core/vector3d.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CMeshConnectivity.h"
#include "talvek/scene/GeometryCreatorTestSupport.h"
#include "talvek/scene/collision/SelectorTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CMemoryWriteFile.h"

namespace connectivitytest {

using talvek::scene::CMeshConnectivity;
using talvek::scene::SEdge;
using talvek::scene::SFace;
using Position = talvek::core::vector3d<float>;
using BufferPtr = boost::intrusive_ptr<talvek::scene::CMeshBuffer>;
using Lines = std::vector<std::string>;

constexpr const char* kEdgeWarning =
    "Edge Warning : An edge have more than 2 faces, it might gives unexpected results.";
constexpr const char* kCountMismatch =
    "Mesh Connectivity load : The vertex or index count in the file does not match the current "
    "mesh";
constexpr const char* kLoadError = "Mesh Connectivity load : error loading the file...";

inline std::vector<std::uint8_t> bytesOf(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(p, p + size);
}

// A 16-bit triangle list over float positions (the layout may change any of that).
inline BufferPtr bufferOf(const std::vector<Position>& positions,
                          const std::vector<std::uint16_t>& indices,
                          selectortest::SLayout layout = selectortest::SLayout())
{
    if (layout.Count == 0)
        layout.Count = static_cast<unsigned>(indices.size());
    return selectortest::meshBuffer(
        streamtest::bufferOf(bytesOf(positions.data(), positions.size() * sizeof(Position))),
        streamtest::bufferOf(bytesOf(indices.data(), indices.size() * 2), talvek::video::EBT_INDEX),
        layout);
}

inline std::string bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

inline float floatOf(const std::string& bits)
{
    const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(bits, nullptr, 16));
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

inline std::string edgeLine(const SEdge& e)
{
    return "edge " + std::to_string(e.Vertex[0]) + " " + std::to_string(e.Vertex[1]) + " " +
           std::to_string(e.Face[0]) + " " + std::to_string(e.Face[1]) + " " +
           std::to_string(e.FaceCount) + " " + std::to_string(e.Padding);
}

inline std::string faceLine(const SFace& f)
{
    return "face " + std::to_string(f.Index[0]) + " " + std::to_string(f.Index[1]) + " " +
           std::to_string(f.Index[2]) + " " + std::to_string(f.Padding) + " " + bitsOf(f.Normal.X) +
           " " + bitsOf(f.Normal.Y) + " " + bitsOf(f.Normal.Z);
}

// The connectivity as the text form, with the counts and tag a file of it would carry.
inline Lines textOf(const CMeshConnectivity& c, unsigned vertexCount, unsigned indexCount,
                    std::uint32_t tag = CMeshConnectivity::CLOSING_TAG)
{
    Lines lines{"counts " + std::to_string(vertexCount) + " " + std::to_string(indexCount)};
    for (std::uint32_t i = 0; i < c.getEdgeCount(); ++i)
        lines.push_back(edgeLine(c.getEdges()[i]));
    for (std::uint32_t i = 0; i < c.getFaceCount(); ++i)
        lines.push_back(faceLine(c.getFaces()[i]));
    char text[16];
    std::snprintf(text, sizeof text, "tag %08x", tag);
    lines.push_back(text);
    return lines;
}

inline std::vector<std::string> wordsOf(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Equal line for line, except that face normals may differ by `tolerance` x max(1, |expected|)
// (fused multiply-adds may round the cross products differently) and any NaN equals any other.
inline ::testing::AssertionResult sameText(const Lines& actual, const Lines& expected,
                                           float tolerance = 1e-5f)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " lines, expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i])
            continue;
        const std::vector<std::string> a = wordsOf(actual[i]), e = wordsOf(expected[i]);
        bool close = a.size() == 8 && e.size() == 8 && a[0] == "face" && e[0] == "face";
        for (std::size_t w = 1; close && w < 5; ++w)
            close = a[w] == e[w];
        for (std::size_t w = 5; close && w < 8; ++w) {
            const float x = floatOf(a[w]), y = floatOf(e[w]);
            close = (std::isnan(x) && std::isnan(y)) ||
                    std::fabs(x - y) <= tolerance * std::fmax(1.f, std::fabs(y));
        }
        if (!close)
            return ::testing::AssertionFailure() << "line " << i << " is \"" << actual[i]
                                                 << "\", expected \"" << expected[i] << "\"";
    }
    return ::testing::AssertionSuccess();
}

// What save writes, and its result.
inline std::vector<std::uint8_t> savedBytes(CMeshConnectivity& c, long* result = nullptr)
{
    testsupport::CMemoryWriteFile file;
    const long written = c.save(&file);
    if (result)
        *result = written;
    return file.bytes();
}

// Loads the bytes (the file reads them in place); returns what load returns.
inline long loadBytes(CMeshConnectivity& c, std::vector<std::uint8_t> bytes)
{
    const boost::intrusive_ptr<talvek::io::IReadFile> file =
        testsupport::adopt(talvek::io::createMemoryReadFile(
            bytes.data(), static_cast<long>(bytes.size()), "mesh.connectivity", false));
    return c.load(file.get());
}

// How many times the log holds the text.
inline std::size_t countOf(const testsupport::LogCapture& log, const std::string& text)
{
    std::size_t n = 0;
    for (const std::string& t : log.texts())
        n += t == text;
    return n;
}

}  // namespace connectivitytest
