// The shader manager of the OpenGL ES 2.0 driver: builds a CGLSLShader from a vertex and a
// fragment GLSL text, each preceded by the configuration text ("glsl.config" through the driver's
// file system, '^' standing for a newline), a per-stage header and the TALVEK_OPENGLES_* defines.
// Compiled stages are shared through a cache keyed by the hash of their whole text; a hash shared
// by another text compiles that text apart, outside the cache.
//
// Failures: a stage that does not compile gives a null shader, nothing registered (both stages
// are tried, so both are reported); a program that does not link is registered all the same,
// with program 0 and no records. Owned by its driver, which outlives it. Needs a current GL
// context; renderer thread only.
#pragma once

#include <functional>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"
#include "talvek/video/IShaderManager.h"
#include "talvek/video/gl/CGLSLShaderCode.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {

class CGLSLShaderManager : public IShaderManager {
public:
    using CodeCache = std::map<
        std::uint32_t, boost::intrusive_ptr<CGLSLShaderCode>, std::less<std::uint32_t>,
        core::SAllocator<std::pair<const std::uint32_t, boost::intrusive_ptr<CGLSLShaderCode>>>>;
    static constexpr const char* CONFIG_FILE_NAME = "glsl.config";

    CGLSLShaderManager() = default;

    // The shader registered under the name, without reading the files; otherwise one built from
    // the whole texts of both files (they stay the caller's). Null on failure.
    boost::intrusive_ptr<IShader> createShader(const char* name, io::IReadFile* vertexFile,
                                               const char* vertexHeader,
                                               io::IReadFile* fragmentFile,
                                               const char* fragmentHeader);
    // The same from texts.
    boost::intrusive_ptr<IShader> createShader(const char* name, const char* vertexSource,
                                               const char* vertexHeader, const char* fragmentSource,
                                               const char* fragmentHeader);
    // The common body, without the registry test: both codes, then a shader registered under a
    // copy of the name with the next free id.
    boost::intrusive_ptr<IShader> createShaderImpl(const char* name, const char* vertexSource,
                                                   const char* vertexHeader,
                                                   const char* fragmentSource,
                                                   const char* fragmentHeader);
    // The cached code of equal text, or a new compiled one (cached when its hash is free); null
    // when it does not compile.
    boost::intrusive_ptr<CGLSLShaderCode> createShaderCode(const char* source, E_SHADER_TYPE type,
                                                           const char* header);
    // Reads "glsl.config" once it exists; until then every shader creation looks for it again.
    void initAdditionalConfig();

    // A new CGLSLShader with id 0, no name, no codes and no program; the name is not used.
    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
    // The base's removal, then every cached code nothing else uses goes (with its GL object).
    std::uint16_t removeUnusedShaders() override;

    const CodeCache& getCodeCache() const { return m_codeCache; }
    // Null until the configuration file has been read.
    const char* getConfiguration() const
    {
        return m_configRead ? m_configuration.c_str() : nullptr;
    }

private:
    // True when the name alone answers a creation: null for no name (logged), or the shader
    // registered under it.
    bool answeredByName(const char* name, boost::intrusive_ptr<IShader>& answer) const;

    CodeCache m_codeCache;
    core::stringc m_configuration;
    bool m_configRead = false;
};

}  // namespace video
}  // namespace talvek
