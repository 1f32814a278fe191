// A process's memory map ("/proc/<pid>/maps") as the porting layer reads it: every line with its
// addresses, permissions and path, and the ranges of consecutive lines with the same path merged
// (lowest start, highest end). A line without a path is named "[memory]"; a path keeps everything
// after the inode, spaces and a " (deleted)" mark included.
//
// Malformed lines are skipped. Running out of memory ends the process (see OutOfMemory.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "porting/OutOfMemory.h"

namespace pellam {

struct SMapping {
    uintptr_t start;
    uintptr_t end;
    bool readable, writable, executable;
    String path;
};

class ProcessMaps {
public:
    // Reads /proc/<pid>/maps; false (after "Can't open %s for reading\n" on standard output) when
    // it cannot be opened.
    bool read(int pid);
    // Parses the text of a maps file.
    void parse(const char* text, size_t size);

    const Vector<SMapping>& lines() const { return m_lines; }
    const Vector<SMapping>& ranges() const { return m_ranges; }

    // The first merged range whose path's last component starts with `name`, or null.
    const SMapping* findLibrary(const char* name) const;
    // The line holding every byte of [address, address + bytes), or null.
    const SMapping* lineHolding(uintptr_t address, size_t bytes) const;

private:
    void addLine(const char* line, size_t length);

    Vector<SMapping> m_lines;
    Vector<SMapping> m_ranges;
};

}  // namespace pellam
