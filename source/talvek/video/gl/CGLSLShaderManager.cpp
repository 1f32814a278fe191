/*
 * Creates named shaders from files or texts and shares compiled stages between them. A request is
 * first answered from the registered names; otherwise each stage gets the configuration text and
 * its own header, goes through a cache keyed by hash, and the two codes are linked into a shader
 * that is then registered. The configuration is loaded at the first creation that finds its file.
 * Cached codes stay until a cleanup finds that no shader uses them.
 */
#include "talvek/video/gl/CGLSLShaderManager.h"

#include <algorithm>
#include <climits>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/gl/CGLSLShader.h"

namespace talvek {
namespace video {

namespace {

constexpr const char* CREATE_WHERE = "CGLSLShaderManager::createShader";

// A zero-terminated copy of a whole file in a process buffer, released with the holder.
class CFileText {
public:
    explicit CFileText(io::IReadFile* file)
    {
        const long size = file->getSize();
        // The upper limit leaves room for the terminating zero: size + 1 still fits an int.
        if (size < 0 || size >= long(INT_MAX)) {
            os::logFailure(CREATE_WHERE, "unsupported file size: %s", file->getFileName());
            return;
        }
        m_text = static_cast<char*>(core::allocProcessBuffer(int(size) + 1));
        if (!m_text) {
            os::logFailure(CREATE_WHERE, "out of memory: %s", file->getFileName());
            return;
        }
        const int got = file->read(m_text, unsigned(size));
        // The text ends after the bytes really read. A failed read gives an empty text, so get()
        // is null only for an unsupported size or a failed allocation.
        m_text[got > 0 ? got : 0] = '\0';
    }
    ~CFileText() { core::releaseProcessBuffer(m_text); }
    CFileText(const CFileText&) = delete;
    CFileText& operator=(const CFileText&) = delete;
    const char* get() const { return m_text; }

private:
    char* m_text = nullptr;
};

}  // namespace

// True means that the request is settled, not that a shader was found: a null name returns true
// and leaves the answer null. False means the name is free and creation may go on.
bool CGLSLShaderManager::answeredByName(const char* name,
                                        boost::intrusive_ptr<IShader>& answer) const
{
    if (!name) {
        os::logFailure(CREATE_WHERE, "no name");
        return true;
    }
    const std::uint16_t existing = m_shaders.getId(name);
    if (existing == INVALID_ID)
        return false;
    answer = m_shaders.get(existing);
    return true;
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* name,
                                                               io::IReadFile* vertexFile,
                                                               const char* vertexHeader,
                                                               io::IReadFile* fragmentFile,
                                                               const char* fragmentHeader)
{
    boost::intrusive_ptr<IShader> answer;
    // The name is looked up before the files are checked, so a registered name returns its shader
    // without reading them, even when they are null.
    if (answeredByName(name, answer))
        return answer;
    if (!vertexFile || !fragmentFile) {
        os::logFailure(CREATE_WHERE, "no source file: %s", name);
        return nullptr;
    }
    // Shader texts may be larger than the process-buffer heap.
    const core::SScopedEnableProcessBufferHeapExcess excess;
    // Both texts are declared after the heap excess and so are destroyed before it, releasing
    // their buffers while it is still in force.
    const CFileText vertexText(vertexFile);
    const CFileText fragmentText(fragmentFile);
    if (!vertexText.get() || !fragmentText.get())
        return nullptr;
    // The shader codes copy the texts, so the buffers may go when this call returns.
    return createShaderImpl(name, vertexText.get(), vertexHeader, fragmentText.get(),
                            fragmentHeader);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* name,
                                                               const char* vertexSource,
                                                               const char* vertexHeader,
                                                               const char* fragmentSource,
                                                               const char* fragmentHeader)
{
    boost::intrusive_ptr<IShader> answer;
    if (answeredByName(name, answer))
        return answer;
    return createShaderImpl(name, vertexSource, vertexHeader, fragmentSource, fragmentHeader);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShaderImpl(const char* name,
                                                                   const char* vertexSource,
                                                                   const char* vertexHeader,
                                                                   const char* fragmentSource,
                                                                   const char* fragmentHeader)
{
    if (!name || !vertexSource || !fragmentSource) {
        os::logFailure(CREATE_WHERE, "no name or source");
        return nullptr;
    }
    // The flag is set only after the file was opened, so while the file is missing each new shader
    // tries again.
    if (!m_configRead)
        initAdditionalConfig();
    // The configuration comes first and ends in a newline unless empty, so the stage header starts
    // on its own line; the code object then adds the defines. The fragment stage starts again from
    // the bare configuration, free of the vertex header.
    core::stringc header = m_configuration;
    header += vertexHeader ? vertexHeader : "";
    const boost::intrusive_ptr<CGLSLShaderCode> vertexCode =
        createShaderCode(vertexSource, EST_VERTEX_SHADER, header.c_str());
    header = m_configuration;
    header += fragmentHeader ? fragmentHeader : "";
    const boost::intrusive_ptr<CGLSLShaderCode> fragmentCode =
        createShaderCode(fragmentSource, EST_FRAGMENT_SHADER, header.c_str());
    if (!vertexCode || !fragmentCode)
        return nullptr;
    const std::uint16_t id = m_shaders.getNextId();
    if (id == INVALID_ID)
        return nullptr;
    // The false makes the pointer take over the object's first reference instead of adding one.
    // Both codes are already compiled, so the constructor can link at once. A failed link does not
    // give null: the shader is still registered, with program 0.
    const boost::intrusive_ptr<IShader> shader(
        new CGLSLShader(id, name, vertexCode, fragmentCode, m_driver, true), false);
    if (!addShader(name, shader))
        return nullptr;
    return shader;
}

// The code is made uncompiled because its constructor computes the hash and completes the header
// that the lookup compares. On a hit this new object is dropped and the cached one, already
// compiled, is shared.
boost::intrusive_ptr<CGLSLShaderCode>
CGLSLShaderManager::createShaderCode(const char* source, E_SHADER_TYPE type, const char* header)
{
    const boost::intrusive_ptr<CGLSLShaderCode> code(
        new CGLSLShaderCode(source, type, header, m_driver, false), false);
    const CodeCache::const_iterator cached = m_codeCache.find(code->getHashValue());
    // A hash says little on its own: only the same text may share the compiled object.
    if (cached != m_codeCache.end() && cached->second->getType() == code->getType() &&
        cached->second->getHeader() == code->getHeader() &&
        cached->second->getSource() == code->getSource())
        return cached->second;
    // A code that fails is not cached, so the next request with the same text compiles and logs
    // again.
    if (!code->compileShader())
        return nullptr;
    // When another text already holds this hash, it keeps its entry; the new code works but is not
    // shared, and a later request for it compiles again.
    if (cached == m_codeCache.end())
        m_codeCache.emplace(code->getHashValue(), code);
    return code;
}

void CGLSLShaderManager::initAdditionalConfig()
{
    if (m_configRead)
        return;
    const boost::intrusive_ptr<io::IFileSystem> fileSystem(getFileSystem());
    // The opened file comes with a reference that this method must drop.
    io::IReadFile* file = fileSystem ? fileSystem->createAndOpenFile(CONFIG_FILE_NAME) : nullptr;
    if (!file)
        return;
    const long size = file->getSize();
    core::stringc text(std::size_t(size > 0 ? size : 0), '\0');
    const int got = size > 0 ? file->read(&text[0], unsigned(size)) : 0;
    file->drop();
    // A short read is cut to what arrived: 60 of 100 bytes leave 60. Zeros left at the end would
    // stop the header's c_str() early and hide the stage header and defines behind them.
    text.resize(std::size_t(got > 0 ? got : 0));
    // One text line may hold several GLSL lines, '^' between them.
    std::replace(text.begin(), text.end(), '^', '\n');
    // The stage header follows: without its last newline the file's last line would run into it.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    // A file holding "#define A^#define B" is kept as two lines, each ending in a newline.
    m_configuration = text;
    m_configRead = true;
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createEmptyShader(const char*)
{
    return boost::intrusive_ptr<IShader>(new CGLSLShader(m_driver), false);
}

// The base goes first, since the shaders it lets go give up their codes. A count of 1 then means
// that only the cache holds a code: one shared by two shaders has 3, and 2 after one of them is
// gone, so it stays. The result counts shaders, not codes.
std::uint16_t CGLSLShaderManager::removeUnusedShaders()
{
    const std::uint16_t removed = IShaderManager::removeUnusedShaders();
    for (CodeCache::iterator entry = m_codeCache.begin(); entry != m_codeCache.end();) {
        if (entry->second->getReferenceCount() == 1)
            entry = m_codeCache.erase(entry);
        else
            ++entry;
    }
    return removed;
}

}  // namespace video
}  // namespace talvek
