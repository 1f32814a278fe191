/*
 * Collects numbers, floats and strings in a growing byte vector, writes byte blocks to disk and
 * runs child programs. The numeric appends first grow the vector and then store through put, which
 * the patch methods share, so a single loop fixes the byte order. Strings go in as a length
 * followed by their bytes.
 */
#include "databuild/Bytes.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cassert>
#include <cstring>
#include <fstream>

extern char** environ;

namespace databuild {

bool writeFileBytes(const std::string& path, const void* bytes, size_t size, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    if (out.good())
        return true;
    error = "cannot write " + path;
    return false;
}

bool runProgram(const std::string& folder, std::vector<std::string> arguments, std::string& error)
{
    // The pointers refer to the strings in this function's own copy of the arguments, so that
    // vector must stay unchanged until the spawn. It needs at least the program name.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: the child is waited for only after a successful spawn, and its exit code
    // is read only after a normal exit. An end by signal counts as failure.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        error = arguments[0] + " failed in " + folder;
        return false;
    }
    return true;
}

// Stores the low byte first and never grows the buffer: 0x1234 with size 2 becomes 34 12.
void Bytes::put(size_t offset, uint32_t value, int size)
{
    assert(offset + static_cast<size_t>(size) <= m_data.size());
    for (int i = 0; i < size; ++i)
        m_data[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void Bytes::i16(int32_t value)
{
    m_data.resize(m_data.size() + 2);
    put(m_data.size() - 2, static_cast<uint32_t>(value), 2);
}

void Bytes::i32(int32_t value)
{
    m_data.resize(m_data.size() + 4);
    put(m_data.size() - 4, static_cast<uint32_t>(value), 4);
}

void Bytes::f32(float value)
{
    uint32_t bits;
    // Keeps the bit pattern instead of converting the number: 1.0f becomes 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    i32(static_cast<int32_t>(bits));
}

void Bytes::raw(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), bytes, bytes + size);
}

void Bytes::string32(const std::string& text)
{
    i32(static_cast<int32_t>(text.size()));
    raw(text);
}

void Bytes::string16(const std::string& text)
{
    i16(static_cast<int32_t>(text.size()));
    raw(text);
}

void Bytes::patchI16(size_t offset, int32_t value)
{
    put(offset, static_cast<uint32_t>(value), 2);
}

void Bytes::patchI32(size_t offset, int32_t value)
{
    put(offset, static_cast<uint32_t>(value), 4);
}

void Bytes::align(size_t alignment, uint8_t fill)
{
    // Testing the alignment first keeps 0 away from the modulo. Five bytes aligned to 4 get three
    // fill bytes.
    while (alignment > 1 && m_data.size() % alignment != 0)
        m_data.push_back(fill);
}

}  // namespace databuild
