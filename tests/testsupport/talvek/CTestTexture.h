// A texture with no driver behind it, for code that only holds textures (attributes, material
// parameters): it keeps nothing and answers with empty values.
#pragma once

#include "talvek/video/ITexture.h"

namespace testsupport {

class CTestTexture : public talvek::video::ITexture {
public:
    explicit CTestTexture(const char* name = "") : ITexture(name, nullptr) {}

    void* lock(bool) override { return nullptr; }
    void unlock() override {}
    talvek::core::dimension2d<int> getOriginalSize() const override { return {}; }
    talvek::core::dimension2d<int> getSize() const override { return {}; }
    talvek::video::E_DRIVER_TYPE getDriverType() const override { return talvek::video::EDT_NULL; }
    talvek::video::E_COLOR_FORMAT getColorFormat() const override
    {
        return talvek::video::ECF_UNKNOWN;
    }
    unsigned getPitch() const override { return 0; }
    void regenerateMipMapLevels() override {}
    void unload() override {}
    void releaseDriverSpecificResources() override {}
};

}  // namespace testsupport
