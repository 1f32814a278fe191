// Shared by the attribute tests: a one-line profile of everything an attribute answers, so that
// a table can state every getter of a kind at once, and a fixture that runs a test under the
// locale the environment names (the test script runs the tests again under a comma-decimal
// locale).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <string>

#include "talvek/io/IAttribute.h"

namespace attrtest {

// A number as a default output stream writes it under the C locale: the independent reference
// for the engine's float texts.
inline std::string streamText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

inline std::string narrow(const talvek::core::stringw& text)
{
    std::string out;
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

inline std::string list(std::initializer_list<double> values)
{
    std::string out;
    for (double value : values) {
        out += (out.empty() ? "" : ",") + streamText(value);
    }
    return out;
}

inline std::string matrixText(const talvek::core::CMatrix4<float>& m)
{
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += (i ? "," : "") + streamText(m[i]);
    }
    return out + (m.getIdentityFlag() ? " I" : "");
}

// Every getter, in a fixed order:
//   i f b | s w | c cf | v2 v3 v4 v2i v3i v4i | pos rect dim | q | m | box plane tri |
//   l2 l2i l3 l3i | e u t l a
// Colours: c is the SColor value in hex (red in the lowest byte). Matrices list their 16
// elements and end in " I" when the identity flag is set.
inline std::string profile(const talvek::io::IAttribute& a)
{
    const auto v2 = a.getVector2d();
    const auto v3 = a.getVector3d();
    const auto v4 = a.getVector4d();
    const auto v2i = a.getVector2di();
    const auto v3i = a.getVector3di();
    const auto v4i = a.getVector4di();
    const auto pos = a.getPosition();
    const auto rect = a.getRect();
    const auto dim = a.getDimension2d();
    const auto q = a.getQuaternion();
    const auto box = a.getBBox();
    const auto plane = a.getPlane();
    const auto tri = a.getTriangle();
    const auto l2 = a.getLine2d();
    const auto l2i = a.getLine2di();
    const auto l3 = a.getLine3d();
    const auto l3i = a.getLine3di();
    const auto cf = a.getColorf();
    char color[16];
    std::snprintf(color, sizeof color, "%08x", a.getColor().color);
    std::string out;
    out += "i=" + std::to_string(a.getInt()) + " f=" + streamText(a.getFloat()) +
           " b=" + (a.getBool() ? "1" : "0");
    out += " | s=" + std::string(a.getString().c_str()) + " w=" + narrow(a.getStringW());
    out += " | c=" + std::string(color) + " cf=" + list({cf.r, cf.g, cf.b, cf.a});
    out += " | v2=" + list({v2.X, v2.Y}) + " v3=" + list({v3.X, v3.Y, v3.Z}) +
           " v4=" + list({v4.X, v4.Y, v4.Z, v4.W}) +
           " v2i=" + list({double(v2i.X), double(v2i.Y)}) +
           " v3i=" + list({double(v3i.X), double(v3i.Y), double(v3i.Z)}) +
           " v4i=" + list({double(v4i.X), double(v4i.Y), double(v4i.Z), double(v4i.W)});
    out += " | pos=" + list({double(pos.X), double(pos.Y)}) + " rect=" +
           list({double(rect.UpperLeftCorner.X), double(rect.UpperLeftCorner.Y),
                 double(rect.LowerRightCorner.X), double(rect.LowerRightCorner.Y)}) +
           " dim=" + list({double(dim.Width), double(dim.Height)});
    out += " | q=" + list({q.X, q.Y, q.Z, q.W});
    out += " | m=" + matrixText(a.getMatrix());
    out += " | box=" +
           list({box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y,
                 box.MaxEdge.Z}) +
           " plane=" + list({plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D}) + " tri=" +
           list({tri.pointA.X, tri.pointA.Y, tri.pointA.Z, tri.pointB.X, tri.pointB.Y, tri.pointB.Z,
                 tri.pointC.X, tri.pointC.Y, tri.pointC.Z});
    out += " | l2=" + list({l2.start.X, l2.start.Y, l2.end.X, l2.end.Y}) + " l2i=" +
           list({double(l2i.start.X), double(l2i.start.Y), double(l2i.end.X), double(l2i.end.Y)}) +
           " l3=" + list({l3.start.X, l3.start.Y, l3.start.Z, l3.end.X, l3.end.Y, l3.end.Z}) +
           " l3i=" +
           list({double(l3i.start.X), double(l3i.start.Y), double(l3i.start.Z), double(l3i.end.X),
                 double(l3i.end.Y), double(l3i.end.Z)});
    out += std::string(" | e=") + (a.getEnum() ? a.getEnum() : "null") +
           " u=" + (a.getUserPointer() ? "set" : "null") + " t=" + (a.getTexture() ? "1" : "0") +
           " l=" + (a.getLight() ? "1" : "0") + " a=" + std::to_string(a.getArray().size());
    return out;
}

// Runs each test under the locale the environment names (LC_ALL and friends), as a host
// process that calls setlocale would, and restores the previous one afterwards.
class EnvironmentLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "");
    }
    void TearDown() override { std::setlocale(LC_ALL, m_previous.c_str()); }

private:
    std::string m_previous;
};

}  // namespace attrtest
