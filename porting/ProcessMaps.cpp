/*
 * Turns the text of a maps file into two lists and answers address and library lookups from them.
 * read() loads the file and calls parse(), which has addLine() build m_lines and then merges
 * neighbours into m_ranges. findLibrary() searches the merged ranges, lineHolding() the single
 * lines, because only those carry exact permissions. The pointers both return go into the lists
 * and end with the next parse().
 */
#include "porting/ProcessMaps.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace pellam {
namespace {

bool parseHex(const char*& p, const char* end, uintptr_t* value)
{
    const char* first = p;
    uintptr_t result = 0;
    for (; p < end; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        // One more shift would push a set top digit out of the value.
        if (result > (UINTPTR_MAX >> 4))
            return false;
        result = (result << 4) | uintptr_t(digit);
    }
    *value = result;
    return p > first;
}

// Skips one whitespace-separated field and the blanks after it; false when nothing was there.
bool skipField(const char*& p, const char* end)
{
    const char* first = p;
    while (p < end && *p != ' ' && *p != '\t')
        ++p;
    const bool any = p > first;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return any;
}

const char* lastComponent(const String& path)
{
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == String::npos ? 0 : slash + 1);
}

}  // namespace

bool ProcessMaps::read(int pid)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/maps", pid);
    std::FILE* file = std::fopen(name, "r");
    // Returning before parse() leaves the lists of an earlier read in place.
    if (!file) {
        std::printf("Can't open %s for reading\n", name);
        return false;
    }
    String text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    parse(text.data(), text.size());
    return true;
}

void ProcessMaps::parse(const char* text, size_t size)
{
    m_lines.clear();
    m_ranges.clear();
    const char* end = text + size;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* lineEnd = newline ? newline : end;
        addLine(text, size_t(lineEnd - text));
        text = newline ? newline + 1 : end;
    }
    // Only neighbours merge: paths A, A, B, A give three ranges. A range keeps the permissions of
    // its first line.
    for (const SMapping& line : m_lines) {
        if (!m_ranges.empty() && m_ranges.back().path == line.path) {
            SMapping& range = m_ranges.back();
            range.start = line.start < range.start ? line.start : range.start;
            range.end = line.end > range.end ? line.end : range.end;
            continue;
        }
        m_ranges.push_back(line);
    }
}

void ProcessMaps::addLine(const char* line, size_t length)
{
    const char* p = line;
    const char* end = line + length;
    SMapping mapping{};
    // The order of the tests matters: p == end is checked before each dereference, and *p++ steps
    // over the dash.
    if (!parseHex(p, end, &mapping.start) || p == end || *p++ != '-' ||
        !parseHex(p, end, &mapping.end) || p == end || (*p != ' ' && *p != '\t'))
        return;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // p[0] to p[2] are read next; the field itself is skipped as the first of four below.
    if (end - p < 4)
        return;
    mapping.readable = p[0] == 'r';
    mapping.writable = p[1] == 'w';
    mapping.executable = p[2] == 'x';
    // Permissions, offset, device and inode.
    for (int field = 0; field < 4; ++field) {
        if (!skipField(p, end))
            return;
    }
    if (p == end)
        mapping.path = "[memory]";
    else
        mapping.path.assign(p, end);
    m_lines.push_back(mapping);
}

const SMapping* ProcessMaps::findLibrary(const char* name) const
{
    const size_t length = std::strlen(name);
    for (const SMapping& range : m_ranges) {
        // A prefix match, so "libgame.so" also finds "libgame.so.1", and an empty name matches the
        // first range.
        if (std::strncmp(lastComponent(range.path), name, length) == 0)
            return &range;
    }
    return nullptr;
}

const SMapping* ProcessMaps::lineHolding(uintptr_t address, size_t bytes) const
{
    for (const SMapping& line : m_lines) {
        if (address >= line.start && address < line.end && bytes <= line.end - address)
            return &line;
    }
    return nullptr;
}

}  // namespace pellam
