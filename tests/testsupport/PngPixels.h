// Reading PNG files back into pixels (libpng's simplified interface), for tests that check the
// frames a program saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Rows of RGB bytes, top row first; empty when the file is no PNG.
std::vector<std::uint8_t> readPngRgb(const std::string& path, int& width, int& height);

}  // namespace testsupport
