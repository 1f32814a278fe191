// What the game object tests share: records written by the kit and read back by the game's
// readers (as an object list entry gives them), a sound manager that writes down what it is asked
// to play, and a video driver that writes down the debug drawing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "databuild/GameRecords.h"
#include "gameplay/Structs.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "talvek/video/CNullDriver.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace objecttest {

// A record of the kit's bytes read by the game's reader; the reader must take it whole.
template <class Record, class Kit> Record readRecord(const Kit& kit)
{
    std::vector<uint8_t> bytes = databuild::records::write(kit);
    BufferStream buffer(1, int(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    Record record;
    EXPECT_TRUE(record.Read(stream, int(bytes.size())));
    EXPECT_EQ(stream.Tell(), int(bytes.size()));
    return record;
}

// A basic record of a type and id with the kit's other defaults.
inline databuild::records::Basic basic(int type, int id, const char* name = "")
{
    databuild::records::Basic record;
    record.header.type = type;
    record.header.id = id;
    record.header.name = name;
    return record;
}

inline std::string format(const char* pattern, double a, double b, double c)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// Writes down each sound request as one line: "2D <id>", "3D <id> at <x> <y> <z>",
// "loop <id>", "stop <id> <fade>"; installs itself as the game's sound manager while it lives.
class SoundRecorder : public SoundManager {
public:
    SoundRecorder() : m_previous(s_instance) { s_instance = this; }
    ~SoundRecorder() override { s_instance = m_previous; }

    int PlayEx(int id, const talvek::core::vector3d<float>* position, bool loop, float, float, int,
               bool) override
    {
        if (position)
            calls.push_back("3D " + std::to_string(id) +
                            format(" at %g %g %g", position->X, position->Y, position->Z));
        else
            calls.push_back((loop ? "loop " : "2D ") + std::to_string(id));
        return 1;
    }
    void Stop(int id, float fade) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "stop %d %g", id, double(fade));
        calls.push_back(text);
    }

    std::vector<std::string> calls;

private:
    SoundManager* m_previous;
};

// A null driver that writes down the debug drawing: "world <m12> <m13> <m14> <m0> <m2>" for a
// world transform (translation and the yaw's cosine and minus sine), "box <r,g,b,a> <min> <max>",
// "line <r,g,b,a> <from> <to>".
class DrawRecorder : public testsupport::scene::detail::SDeviceFirst,
                     public talvek::video::CNullDriver {
public:
    DrawRecorder() : CNullDriver(static_cast<talvek::IDevice*>(&device)) {}

    void setTransform(talvek::video::E_TRANSFORMATION_STATE state,
                      const talvek::core::CMatrix4<float>& m) override
    {
        CNullDriver::setTransform(state, m);
        if (state == talvek::video::ETS_WORLD) {
            char text[160];
            std::snprintf(text, sizeof text, "world %g %g %g %g %g", double(m[12]), double(m[13]),
                          double(m[14]), double(m[0]), double(m[2]));
            calls.push_back(text);
        }
    }
    void draw3DBox(const talvek::core::aabbox3d<float>& box, talvek::video::SColor color) override
    {
        calls.push_back(colour("box", color) + point(box.MinEdge) + point(box.MaxEdge));
    }
    void draw3DLine(const talvek::core::vector3d<float>& from,
                    const talvek::core::vector3d<float>& to, talvek::video::SColor color) override
    {
        calls.push_back(colour("line", color) + point(from) + point(to));
    }

    std::vector<std::string> calls;

private:
    static std::string colour(const char* what, talvek::video::SColor color)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%s %u,%u,%u,%u", what, unsigned(color.getRed()),
                      unsigned(color.getGreen()), unsigned(color.getBlue()),
                      unsigned(color.getAlpha()));
        return text;
    }
    static std::string point(const talvek::core::vector3d<float>& p)
    {
        return format(" %g %g %g", p.X, p.Y, p.Z);
    }
};

}  // namespace objecttest
