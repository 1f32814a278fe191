// The audio file system's zip reader on any bytes, served from memory through its replaceable
// callbacks: the scan, the lookups and the member windows must stay inside the data and end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SonvelFuzzSupport.h"
#include "streams/CZipReader.h"
#include "streams/FileInterface.h"
#include "streams/FileSystemInterface.h"

namespace {

// One archive in memory; every open returns a new position on it.
const uint8_t* g_data = nullptr;
long g_size = 0;

struct MemoryHandle {
    long position;
};
MemoryHandle g_handles[4];
int g_open = 0;

int memoryRead(void* buffer, int size, int count, void* handle)
{
    MemoryHandle* file = static_cast<MemoryHandle*>(handle);
    if (size < 1 || count < 1 || file->position >= g_size)
        return 0;
    const long whole = std::min<long>(count, (g_size - file->position) / size);
    std::memcpy(buffer, g_data + file->position, static_cast<size_t>(whole * size));
    file->position += whole * size;
    return static_cast<int>(whole);
}

int memoryWrite(const void*, int, int, void*)
{
    return 0;
}

int memorySeek(void* handle, int offset, int origin)
{
    MemoryHandle* file = static_cast<MemoryHandle*>(handle);
    const long base = origin == 1 ? file->position : origin == 2 ? g_size : 0;
    if (base + offset < 0)
        return -1;
    file->position = base + offset;  // beyond the end is allowed, as with stdio
    return 0;
}

int memoryTell(void* handle)
{
    return static_cast<int>(static_cast<MemoryHandle*>(handle)->position);
}

void* memoryOpen(const char*, int)
{
    if (g_open == 4)
        return nullptr;
    g_handles[g_open].position = 0;
    return &g_handles[g_open++];
}

void memoryClose(void*)
{
    --g_open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceLog();
    sonvel::FileSystemInterface* fileSystem = sonvel::FileSystemInterface::GetInstance();
    sonvel::FileSystemInterface::m_IOFunc = {memoryRead, memoryWrite, memorySeek,
                                             memoryTell, memoryOpen,  memoryClose};
    g_data = data;
    g_size = static_cast<long>(size);

    const bool flags = size > 0 && (data[size - 1] & 1);
    if (fileSystem->SetArchive("fuzz.zip", flags, !flags, true) == 0) {
        // Look up names taken from the data itself, and read whatever opens.
        for (size_t at = 0; at + 2 < size && at < 4096; at += 97) {
            char name[40];
            const size_t length = std::min<size_t>(data[at] % 32, size - at - 1);
            std::memcpy(name, data + at + 1, length);
            name[length] = 0;
            sonvel::FileInterface* member =
                fileSystem->OpenFile(name, sonvel::SONVEL_FILE_READ_BINARY);
            if (!member)
                continue;
            char buffer[256];
            while (member->Read(buffer, 1 + at % 7, sizeof(buffer) / 8) > 0) {
            }
            member->Seek(-3, sonvel::SONVEL_SEEK_END);
            member->Read(buffer, 1, sizeof(buffer));
            fileSystem->CloseFile(member);
        }
    }
    sonvel::FileSystemInterface::DestroyInstance();
    return 0;
}
