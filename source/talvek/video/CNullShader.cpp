/*
 * Keeps a cached hash and size for a shader without code: the getters fill them on first use while
 * the outdated flag is set, and deserializing refreshes them at once.
 */
#include "talvek/video/CNullShader.h"

namespace talvek {
namespace video {

void CNullShader::deserializeAttributes(io::IAttributes* in)
{
    IShader::deserializeAttributes(in);
    updateHash();
}

std::uint32_t CNullShader::getHashValue() const
{
    if (m_hashOutdated)
        updateHash();
    return m_hashValue;
}

std::uint32_t CNullShader::getShaderSize() const
{
    if (m_hashOutdated)
        updateHash();
    return m_size;
}

void CNullShader::updateHash() const
{
    m_hashValue = m_id;
    m_size = 0;
    m_hashOutdated = false;
}

}  // namespace video
}  // namespace talvek
