// Textures with no driver behind them. CTestTexture is for code that only holds textures
// (attributes, material parameters): it keeps nothing and answers with empty values.
// CImageTexture keeps an image in its own format and counts unlocks, for code that works on a
// texture's pixels.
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

class CImageTexture : public talvek::video::ITexture {
public:
    explicit CImageTexture(const boost::intrusive_ptr<talvek::video::CImage>& image)
        : ITexture("image", image)
    {
    }

    void* lock(bool) override { return m_image->getData(); }
    void unlock() override { ++unlocks; }
    talvek::core::dimension2d<int> getOriginalSize() const override
    {
        return m_image->getDimension();
    }
    talvek::core::dimension2d<int> getSize() const override { return m_image->getDimension(); }
    talvek::video::E_DRIVER_TYPE getDriverType() const override { return talvek::video::EDT_NULL; }
    talvek::video::E_COLOR_FORMAT getColorFormat() const override
    {
        return m_image->getColorFormat();
    }
    unsigned getPitch() const override { return m_image->getPitch(); }
    void regenerateMipMapLevels() override { ++regenerations; }
    void unload() override {}
    void releaseDriverSpecificResources() override {}

    int unlocks = 0;
    int regenerations = 0;
};

}  // namespace testsupport
