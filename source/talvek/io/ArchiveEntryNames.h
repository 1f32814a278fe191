// How the ZIP and PACK readers turn member names into lookup keys, and the order in which they keep
// them. Both readers sort their members by key and find a requested name by binary search, so the
// key rules and the order live here, once.
//
// Names inside archives are data: they are only compared here, never opened as paths.
#pragma once

#include "talvek/core/stringc.h"

namespace talvek {
namespace io {

// The ASCII letters 'A' to 'Z' become lower case; other bytes stay as they are.
void lowerAscii(core::stringc& text);

// Splits a member's stored name at its last '/': `path` is the text up to and including it,
// `simpleName` the text after it. Without a '/', or when the only one is the first character, the
// name is not split (empty path). Without ignorePaths the simple name is the whole stored name.
void splitStoredName(const core::stringc& storedName, bool ignorePaths, core::stringc& simpleName,
                     core::stringc& path);

// Keeps the text after the last '/' or '\' unless that separator is the first character.
void deletePathFromFilename(core::stringc& name);

// The key under which an archive keeps a requested name: lowered with ignoreCase, without its
// folders with ignorePaths.
core::stringc archiveLookupKey(const char* name, bool ignoreCase, bool ignorePaths);

// Member order: byte by byte, each byte a signed 8-bit value; a prefix orders first.
bool archiveNameLess(const core::stringc& a, const core::stringc& b);

}  // namespace io
}  // namespace talvek
