// Running the real tools that make fixtures and check results (zip, sox, ImageMagick, xmllint,
// Debian's python3 with numpy and Pillow, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Debian's interpreter, which has numpy and Pillow (a python3 earlier on PATH may not).
constexpr const char* kPython = "/usr/bin/python3";

// Quotes one argument for the shell.
std::string shellQuote(const std::string& argument);

// Runs a shell command; returns its exit status (-1 when it could not run).
int runCommand(const std::string& command);

// Runs a shell command and returns what it wrote to standard output; throws when it fails.
std::string commandOutput(const std::string& command);

// True when an executable of that name is on PATH (or is that path).
bool haveTool(const std::string& name);

// The source folder of the tests (for scripts and committed fixtures).
std::string testSourceDir();

// Runs a Python model (a script under the tests' source folder) on the case lines, one case a
// line in a file it is given, and returns its answer to each case split into words; throws when
// the model fails.
std::vector<std::vector<std::string>> modelAnswers(const std::string& script,
                                                   const std::vector<std::string>& cases);

// Bytes as lower-case hex digits, two a byte, and back (as the models read and write them); an
// odd last digit is left out.
std::string hexOf(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> bytesOfHex(const std::string& hex);
// A 32-bit value (a pixel) as eight upper-case hex digits, for failure messages.
std::string hexOf(std::uint32_t value);
// Two packed pixels (one channel a byte) whose every channel differs by at most `tolerance`.
bool pixelsNear(std::uint32_t a, std::uint32_t b, int tolerance);

// True when no test may skip for want of something the machine lacks (GL, the comma-decimal
// locale): TALVEK_REQUIRE_GL is set and not "0", as the test script (and so CI) sets it.
bool glRequired();

}  // namespace testsupport
