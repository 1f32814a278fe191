// Counts the GL calls that go through the engine's entry-point table. While a counter lives,
// every entry points at a trampoline that counts and calls the function it replaced; the
// destructor puts the table back. One counter at a time; renderer thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace testsupport {

namespace detail {

struct SGLCallLog {
    talvek::video::detail::SGLEntryPoints Saved;
    std::array<std::uint64_t, talvek::video::detail::kGLEntryPointCount> Counts{};
    std::vector<talvek::video::detail::E_GL_ENTRY_POINT> Order;
};

inline SGLCallLog& glCallLog()
{
    static SGLCallLog log;
    return log;
}

#define TESTSUPPORT_GL_COUNTING_TRAMPOLINE(ret, name, params, args)                                \
    inline ret GL_APIENTRY counting_##name params                                                  \
    {                                                                                              \
        SGLCallLog& log = glCallLog();                                                             \
        ++log.Counts[static_cast<std::size_t>(talvek::video::detail::E_GL_ENTRY_POINT::name)];     \
        log.Order.push_back(talvek::video::detail::E_GL_ENTRY_POINT::name);                        \
        return log.Saved.name args;                                                                \
    }
TALVEK_GL_ENTRY_POINTS(TESTSUPPORT_GL_COUNTING_TRAMPOLINE)
#undef TESTSUPPORT_GL_COUNTING_TRAMPOLINE

}  // namespace detail

class GLCallCounter {
public:
    // Resolves the table first, so that counting starts from the real functions.
    GLCallCounter()
    {
        talvek::video::detail::loadGLEntryPoints();
        talvek::video::detail::SGLEntryPoints& table = talvek::video::detail::gl();
        detail::glCallLog().Saved = table;
        reset();
#define TESTSUPPORT_GL_INSTALL_TRAMPOLINE(ret, name, params, args)                                 \
    if (table.name)                                                                                \
        table.name = detail::counting_##name;
        TALVEK_GL_ENTRY_POINTS(TESTSUPPORT_GL_INSTALL_TRAMPOLINE)
#undef TESTSUPPORT_GL_INSTALL_TRAMPOLINE
    }
    ~GLCallCounter()
    {
        talvek::video::detail::gl() = detail::glCallLog().Saved;
    }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    // Calls of one function by name ("glBindTexture"); 0 for names not in the table.
    std::uint64_t count(const char* name) const
    {
        for (std::size_t i = 0; i < talvek::video::detail::kGLEntryPointCount; ++i)
            if (std::strcmp(talvek::video::detail::kGLEntryPointNames[i], name) == 0)
                return detail::glCallLog().Counts[i];
        return 0;
    }
    std::uint64_t total() const
    {
        std::uint64_t sum = 0;
        for (std::uint64_t n : detail::glCallLog().Counts)
            sum += n;
        return sum;
    }
    // The names of the calls since the last reset, in call order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> names;
        for (talvek::video::detail::E_GL_ENTRY_POINT e : detail::glCallLog().Order)
            names.emplace_back(
                talvek::video::detail::kGLEntryPointNames[static_cast<std::size_t>(e)]);
        return names;
    }
    void reset()
    {
        detail::glCallLog().Counts.fill(0);
        detail::glCallLog().Order.clear();
    }
};

// Replaces one entry of the table while it lives, e.g. to feed another GL_VERSION text:
//   GLEntryOverride version(gl().glGetString, fakeGetString);
// A replacement can reach the function it replaced through original().
template <class Function> class GLEntryOverride {
public:
    GLEntryOverride(Function& slot, Function replacement)
        : m_slot(slot), m_original(resolved(slot)), m_outer(current())
    {
        slot = replacement;
        current() = m_original;
    }
    ~GLEntryOverride()
    {
        m_slot = m_original;
        current() = m_outer;
    }
    GLEntryOverride(const GLEntryOverride&) = delete;
    GLEntryOverride& operator=(const GLEntryOverride&) = delete;

    // The replaced function of the innermost live override of this type.
    static Function original() { return current(); }

private:
    static Function resolved(Function& slot)
    {
        talvek::video::detail::loadGLEntryPoints();
        return slot;
    }
    static Function& current()
    {
        static Function function = nullptr;
        return function;
    }

    Function& m_slot;
    Function m_original;
    Function m_outer;
};

}  // namespace testsupport
