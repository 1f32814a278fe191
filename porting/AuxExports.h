// Exports of the porting layer that nothing installs or calls: GL replacements reporting a fixed
// GPU, a memory-map lookup of a library's base, and diagnostics utilities. Each logs its failures
// at the debug level and returns 0, -1 or null; any thread may call them.
#pragma once

#include "porting/PellamExport.h"

extern "C" {

PELLAM_EXPORT unsigned int my_glGetError();
// Vendor, renderer, version and extensions (0x1F00 to 0x1F03) of an Adreno 320; null otherwise.
PELLAM_EXPORT const unsigned char* my_glGetString(unsigned int name);

// The load address of the first mapping of the named library in the process; 0, or -1.
PELLAM_EXPORT int find_libbase(int pid, const char* libraryName, unsigned long* base);

// Opens a pseudo-terminal master in raw mode (no echo, no canonical input, no signals), storing
// its descriptor and, when `name` is not null, the slave's path (at most 64 bytes with its end).
// 1 on success, 0 after a line (nothing stays open).
PELLAM_EXPORT int start_coms(int* fd, char* name);
// The path behind /proc/<pid>/fd/<fd> (at most 119 characters) as lower-case hex digit pairs
// with a terminating zero: `out` holds 239 bytes. 1, or 0 after a line.
PELLAM_EXPORT int find_file_path_from_fd(int uid, int pid, int fd, char* out);
// The current time in whole seconds.
PELLAM_EXPORT long get_id();
// `length` bytes as lower-case hex digit pairs and a terminating zero (2 x length + 1 bytes).
PELLAM_EXPORT void to_hex(const char* data, char* out, int length);
// The strings of a null-terminated array, each as \"string\", joined by commas, in a new string
// the caller frees; null for a null array or after a line when memory runs out. The count is not
// read (the array's null ends it).
PELLAM_EXPORT char* array_to_string(int count, const char** strings);
}
