// Full paths of resources below the data root: the root, "/" and the path relative to it.
#pragma once

#include <cstddef>

// Writes the full path of a resource into the buffer. False (logged, buffer empty) for a null or
// empty name, one that leaves the data root (an absolute path or a ".." component) and one that
// does not fit the buffer.
bool ResourcePath(const char* relative, char* buffer, size_t size);
