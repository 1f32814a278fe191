#include "porting/AuxExports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "porting/PellamLog.h"
#include "porting/ProcessMaps.h"

using pellam::logDebug;

extern "C" {

unsigned int my_glGetError()
{
    return 0;
}

const unsigned char* my_glGetString(unsigned int name)
{
    static const char* const kStrings[] = {
        "Qualcomm",
        "Adreno (TM) 320",
        "OpenGL ES 2.0 V@6.0 AU@04.02.02.60.051 (CL@2997615)",
        "GL_OES_compressed_ETC1_RGB8_texture GL_AMD_compressed_ATC_texture GL_AMD_program_binary",
    };
    if (name < 0x1F00 || name > 0x1F03)
        return nullptr;
    return reinterpret_cast<const unsigned char*>(kStrings[name - 0x1F00]);
}

int find_libbase(int pid, const char* libraryName, unsigned long* base)
{
    pellam::ProcessMaps maps;
    if (!maps.read(pid)) {
        logDebug("cannot read memory map\n");
        return -1;
    }
    const pellam::SMapping* library = maps.findLibrary(libraryName);
    if (!library) {
        logDebug("cannot find lib\n");
        return -1;
    }
    *base = library->start;
    return 0;
}

int start_coms(int* fd, char* name)
{
    if (!fd) {
        logDebug("coms == null!\n");
        return 0;
    }
    // Only a negative descriptor is a failure: without standard input the terminal may get 0.
    *fd = open("/dev/ptmx", O_RDWR | O_NOCTTY);
    if (*fd < 0) {
        logDebug("posix_openpt failed\n");
        return 0;
    }
    if (unlockpt(*fd) != 0) {
        logDebug("unlockpt failed\n");
        close(*fd);
        *fd = -1;
        return 0;
    }
    if (name) {
        char slave[64] = "";
        ptsname_r(*fd, slave, sizeof slave);
        std::strcpy(name, slave);
    }
    termios attributes;
    if (tcgetattr(*fd, &attributes) == 0) {
        attributes.c_lflag = 0;
        tcsetattr(*fd, TCSANOW, &attributes);
    }
    return 1;
}

int find_file_path_from_fd(int uid, int pid, int fd, char* out)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%d", pid, fd);
    char path[120];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) {
        logDebug("Error finding path for uid:%d, pid:%d, fd:%d, errormsg:%s", uid, pid, fd,
                 std::strerror(errno));
        return 0;
    }
    to_hex(path, out, int(length));
    return 1;
}

long get_id()
{
    return static_cast<long>(std::time(nullptr));
}

void to_hex(const char* data, char* out, int length)
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        out[2 * i] = kDigits[byte >> 4];
        out[2 * i + 1] = kDigits[byte & 15];
    }
    out[2 * (length > 0 ? length : 0)] = '\0';
}

char* array_to_string(int count, const char** strings)
{
    (void)count;
    if (!strings)
        return nullptr;
    // Each element takes its length and 5 (\"...\" and a comma); one more holds the end of an
    // empty array's string.
    size_t bytes = 1;
    for (const char** s = strings; *s; ++s)
        bytes += std::strlen(*s) + 5;
    char* result = static_cast<char*>(std::malloc(bytes));
    if (!result) {
        logDebug("Malloc in array_to_string fail");
        return nullptr;
    }
    char* p = result;
    for (const char** s = strings; *s; ++s) {
        if (s != strings)
            *p++ = ',';
        const size_t length = std::strlen(*s);
        std::memcpy(p, "\\\"", 2);
        std::memcpy(p + 2, *s, length);
        std::memcpy(p + 2 + length, "\\\"", 2);
        p += length + 4;
    }
    *p = '\0';
    return result;
}
}
