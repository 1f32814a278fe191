// What the shader-file fuzz targets share: the engine started once, a data root in a fresh
// temporary folder (removed when the process ends) with the device's logger quiet, a null driver
// over it, and the input written there as a file for a shader manager to load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/video/CNullDriver.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace fuzzsupport {

inline const testsupport::TempDir& shaderDataRoot()
{
    static const testsupport::TempDir folder;
    return folder;
}

// The engine and a null driver over the data root, for the whole process (shaders call into the
// driver when they go).
inline talvek::video::CNullDriver& shaderFuzzDriver()
{
    static talvek::video::CNullDriver* driver = [] {
        talvek::init();
        std::snprintf(m_gAppPath, sizeof(m_gAppPath), "%s/", shaderDataRoot().path().c_str());
        auto* device = new testsupport::CQuietNullDevice;
        return new talvek::video::CNullDriver(static_cast<talvek::IDevice*>(device));
    }();
    return *driver;
}

// Writes the bytes to `name` in the data root; a write that fails stops the run.
inline void writeShaderFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = shaderDataRoot().file(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size != 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        std::abort();
}

}  // namespace fuzzsupport

// The registry frees the names it copied from the engine's hinted operator new[] with a plain
// delete[]. Inside libmirethalon both end in the game's hooks; these programs keep the
// sanitizer's own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
