// The shader of the null driver: definitions only, nothing to bind. Its hash value is its id and
// its size 0. Made by CNullShaderManager with one reference. Renderer thread only.
#pragma once

#include "talvek/video/IShader.h"

namespace talvek {
namespace video {

class CNullShader : public IShader {
public:
    CNullShader(std::uint16_t id, const char* name, IVideoDriver* driver)
        : IShader(id, name, driver)
    {
    }

    // The base's reading, then the hash is brought up to date.
    void deserializeAttributes(io::IAttributes* in) override;
    void releaseDriverSpecificResources() override {}
    std::uint32_t getHashValue() const override;
    std::uint32_t getShaderSize() const override;

    void bindShader() const {}

private:
    void updateHash() const;

    mutable std::uint32_t m_hashValue = 0;
    mutable bool m_hashOutdated = true;
    mutable std::uint32_t m_size = 0;
};

}  // namespace video
}  // namespace talvek
