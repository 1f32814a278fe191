// Runs the operation lines of timeline_model.py on a real CTimelineController and answers each as
// the model does, so that a script can be checked against the model or against expected answers
// written by hand. Clip libraries come from kit documents loaded into a manager of the fixture's,
// by the path of their read_data.py JSON. Also the clip documents the tests share.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CTimelineController.h"
#include "talvek/collada/SCollada.h"

namespace timeline {

using Lines = std::vector<std::string>;

// The model's spelling of a float: 8 hex digits of its bits.
inline std::string bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", bits);
    return digits;
}

inline std::string scaleLine(float value)
{
    return "scale " + bitsOf(value);
}

// "update T" for each device time.
inline Lines updates(const std::vector<int>& deviceTimes)
{
    Lines out;
    for (int t : deviceTimes)
        out.push_back("update " + std::to_string(t));
    return out;
}

inline Lines join(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Clips of every shape the library can hold: plain ones, one ending before it starts, ones at
// the 32-bit limits, an empty one, and two names that differ only in letter case (the first
// wins a search).
inline databuild::bdae::Document clipsDocument()
{
    databuild::bdae::Document document;
    document.clips = {{"Walk", 0, 1000},
                      {"run", 500, 1500},
                      {"back", 2000, 1000},
                      {"low", INT_MIN, INT_MIN + 1500},
                      {"high", INT_MAX - 1500, INT_MAX},
                      {"full", INT_MIN, INT_MAX},
                      {"reverse", INT_MAX, INT_MIN},
                      {"still", 700, 700},
                      {"WALK", 3000, 4000}};
    return document;
}

inline databuild::bdae::Document singleClipDocument()
{
    databuild::bdae::Document document;
    document.clips = {{"only", 100, 600}};
    return document;
}

class ScriptedTimeline {
public:
    using Library =
        std::function<const talvek::collada::SLibraryAnimationClips*(const std::string& path)>;

    explicit ScriptedTimeline(Library library) : m_library(std::move(library)) {}

    talvek::collada::CTimelineController& controller() { return m_controller; }
    int calls() const { return m_calls; }

    // The answer to one line; "" for "scenario", which the runner handles.
    std::string run(const std::string& line)
    {
        std::istringstream in(line);
        std::string op;
        in >> op;
        auto& c = m_controller;
        if (op == "clips") {
            std::string path;
            in >> path;
            c.setClipLibrary(m_library(path));
        } else if (op == "callback") {
            std::getline(in >> std::ws, m_action);
            c.OnEnd = m_action == "none" ? nullptr : &ScriptedTimeline::onEnd;
            c.OnEndUserData = this;
        } else if (op == "update") {
            c.update(number(in));
        } else if (op == "jump") {
            c.jumpTo(number(in));
        } else if (op == "clip") {
            c.setClip(number(in));
        } else if (op == "clipname") {
            std::string name;
            in >> name;
            const int index = c.setClip(name.c_str());
            return state() + " ret=" + std::to_string(index);
        } else if (op == "range") {
            const int start = number(in), end = number(in);
            c.setRange(start, end, number(in) != 0);
        } else if (op == "init") {
            const int start = number(in);
            c.init(start, number(in));
        } else if (op == "loop") {
            c.setLoop(number(in) != 0);
        } else if (op == "scale") {
            std::string bits;
            in >> bits;
            const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(bits, nullptr, 16));
            float scale;
            std::memcpy(&scale, &value, sizeof scale);
            c.setScale(scale);
        } else if (op == "query") {
            return query(number(in));
        } else if (op == "find") {
            std::string name;
            in >> name;
            return "index=" + std::to_string(c.getClipIndex(name.c_str()));
        } else {
            ADD_FAILURE() << "unknown operation: " << line;
        }
        return state();
    }

    std::string state() const
    {
        const auto& c = m_controller;
        std::ostringstream out;
        out << "time=" << c.CurrentTime << " calls=" << m_calls
            << " end=" << (c.isEndReached() ? 1 : 0) << " range=" << c.RangeStart << ","
            << c.RangeEnd << " clip=" << c.getCurrentClipIndex();
        return out.str();
    }

private:
    static int number(std::istringstream& in)
    {
        long long value = 0;
        in >> value;
        return static_cast<int>(value);
    }

    std::string query(int index) const
    {
        const auto& c = m_controller;
        const char* name = c.getClipName(index);
        std::ostringstream out;
        out << "count=" << c.getClipCount() << " start=" << c.getClipStart(index)
            << " end=" << c.getClipEnd(index) << " length=" << c.getClipLength(index)
            << " name=" << (name ? name : "-") << " current=" << c.getCurrentClipStart() << ","
            << c.getCurrentClipEnd() << "," << c.getCurrentClipLength() << ","
            << c.getCurrentClipIndex();
        return out.str();
    }

    // Counts, then does what the script asked of the callback: it may move the time.
    static void onEnd(talvek::scene::ITimelineController* controller, void* user)
    {
        auto* self = static_cast<ScriptedTimeline*>(user);
        EXPECT_EQ(controller, &self->m_controller);
        ++self->m_calls;
        std::istringstream in(self->m_action);
        std::string kind;
        in >> kind;
        if (kind == "jump")
            controller->jumpTo(number(in));
        else if (kind == "clip")
            controller->setClip(number(in));
        else if (kind == "loop")
            controller->setLoop(number(in) != 0);
    }

    Library m_library;
    talvek::collada::CTimelineController m_controller;
    std::string m_action;
    int m_calls = 0;
};

}  // namespace timeline
