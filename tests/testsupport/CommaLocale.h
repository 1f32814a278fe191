// The comma-decimal locale under which the number tests prove that parsing and printing ignore
// the process locale. REQUIRE_COMMA_LOCALE switches the process to de_DE.UTF-8 for the rest of
// the test (the previous locale comes back when the test ends, also when it ends early). Where
// the machine lacks the locale the test skips, except where no test may skip (glRequired(), set
// by the test script): there it fails, so that a run never passes without these tests.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "testsupport/Tools.h"

namespace testsupport {

constexpr const char* kCommaLocale = "de_DE.UTF-8";

class ScopedCommaLocale {
public:
    ScopedCommaLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_active = std::setlocale(LC_ALL, kCommaLocale) != nullptr;
    }
    ~ScopedCommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

}  // namespace testsupport

#define REQUIRE_COMMA_LOCALE(var)                                                                  \
    testsupport::ScopedCommaLocale var;                                                            \
    if (!var.active()) {                                                                           \
        if (testsupport::glRequired())                                                             \
            FAIL() << "the " << testsupport::kCommaLocale << " locale is required but missing";    \
        GTEST_SKIP() << "the " << testsupport::kCommaLocale << " locale is not installed";         \
    }
