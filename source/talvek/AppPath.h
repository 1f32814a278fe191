// The data root, supplied by the game: a zero-terminated text holding the root folder followed by
// "/". The application fills it before the device is created; the file system opens every disk
// file at this path joined with the file name.
#pragma once

#include <cstddef>

namespace talvek {
constexpr std::size_t APP_PATH_SIZE = 512;
}

extern char m_gAppPath[talvek::APP_PATH_SIZE];
