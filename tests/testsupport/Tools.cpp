/*
 * Helpers for tests that run shell commands, compare results with a Python model, and convert or
 * compare bytes and pixels. Commands go through the shell, so arguments that come from outside the
 * command text pass through shellQuote first. modelAnswers ties these together: it writes the
 * cases to a temporary file, runs the script on it and splits the output into words.
 */
#include "testsupport/Tools.h"

#include "testsupport/TempDir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace testsupport {

std::string shellQuote(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A command ended by a signal has no exit code, so it gives -1 as well.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string commandOutput(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("commandOutput: cannot run " + command);
    std::string output;
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("commandOutput: failed: " + command);
    return output;
}

bool haveTool(const std::string& name)
{
    // "command" is built into the shell, so this needs no other program.
    return runCommand("command -v " + shellQuote(name) + " >/dev/null 2>&1") == 0;
}

std::string testSourceDir()
{
    return TEST_SOURCE_DIR;
}

std::vector<std::vector<std::string>> modelAnswers(const std::string& script,
                                                   const std::vector<std::string>& cases)
{
    TempDir dir;
    std::string text;
    for (const std::string& line : cases)
        text += line + '\n';
    std::istringstream lines(commandOutput(std::string(kPython) + " " +
                                           shellQuote(testSourceDir() + "/" + script) + " " +
                                           shellQuote(dir.write("cases.txt", text))));
    std::vector<std::vector<std::string>> answers;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // A blank output line still adds an empty answer, which keeps answers in step with the
        // script's lines.
        answers.emplace_back();
        for (std::string word; words >> word;)
            answers.back().push_back(word);
    }
    return answers;
}

bool glRequired()
{
    const char* value = std::getenv("TALVEK_REQUIRE_GL");
    return value && *value && std::strcmp(value, "0") != 0;
}

std::string hexOf(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

bool pixelsNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // Channels are compared one by one as signed numbers: 0x20 against 0x22 gives -2, which
        // passes with tolerance 2 but not with 1.
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

std::string hexOf(const std::vector<unsigned char>& bytes)
{
    std::string hex;
    for (unsigned char b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

std::vector<unsigned char> bytesOfHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    // Two digits make a byte, and an odd last digit is left out: "3A0" gives only 0x3A.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace testsupport
