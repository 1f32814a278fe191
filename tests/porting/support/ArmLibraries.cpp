/*
 * Compiles one C source into several ARM shared libraries, one per set of compiler flags, and
 * lists them by variant name. All the work happens in the constructor, which stops at the first
 * failure and keeps the reason in m_error, so callers check built() before they ask for a path.
 */
#include "porting/support/ArmLibraries.h"

#include <unistd.h>

#include "testsupport/Tools.h"

namespace portingtest {
namespace {

struct SVariant {
    const char* name;
    const char* flags;
};

const SVariant kVariants[] = {
    {"thumb", ""},  // the compiler's default: Thumb code, GNU hash only
    {"arm", "-marm"},      {"sysv", "-Wl,--hash-style=sysv"}, {"both", "-Wl,--hash-style=both"},
    {"now", "-Wl,-z,now"}, {"short", "-DSHORT_TOUCH"},
};

}  // namespace

ArmLibraries::ArmLibraries()
{
    const std::string source = testsupport::testSourceDir() + "/porting/fixtures/game_library.c";
    if (!testsupport::haveTool("arm-linux-gnueabihf-gcc")) {
        m_error = "arm-linux-gnueabihf-gcc is not installed";
        return;
    }
    for (const SVariant& variant : kVariants) {
        // Every variant has the same file name, so each needs a folder of its own.
        const std::string path = m_dir.makeDir(variant.name) + "/libmirethalon.so";
        // The flags go into the shell command unquoted, and an empty string adds nothing; only the
        // paths are quoted.
        const std::string command = std::string("arm-linux-gnueabihf-gcc -O1 -shared -fPIC ") +
                                    variant.flags + " -o " + testsupport::shellQuote(path) + " " +
                                    testsupport::shellQuote(source);
        if (testsupport::runCommand(command) != 0) {
            m_error = "cannot build: " + command;
            return;
        }
        m_libraries.push_back({variant.name, path});
    }
    // The C library is optional: when it cannot be read, no entry is added and m_error stays
    // empty.
    const std::string libc = "/usr/lib/arm-linux-gnueabihf/libc.so.6";
    if (access(libc.c_str(), R_OK) == 0)
        m_libraries.push_back({"libc.so.6", libc});
}

const std::string& ArmLibraries::path(const std::string& variant) const
{
    for (const SArmLibrary& library : m_libraries)
        if (library.variant == variant)
            return library.path;
    // The result is a reference, so the empty string for an unknown variant must outlive the call.
    static const std::string none;
    return none;
}

}  // namespace portingtest
