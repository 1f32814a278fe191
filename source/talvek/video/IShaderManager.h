// The base of every driver's shader manager: registers shaders by 16-bit id and by name, saves a
// shader to and loads one from a ".shd" file (the attribute XML form of the shader's attributes),
// and lets every shader free its driver resources when the driver clears its API data.
//
// Paths are "<directory>/<name>", built in a 250-byte buffer and opened through the driver's file
// system, which places them under the data root; a directory that is the data root itself is
// left out of the name handed to it. Names that would leave the data root (absolute, or with a
// ".." component) are refused. Every failure is logged and returns false or null.
//
// The driver owns its manager and deletes it. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/detail/SIDedCollection.h"
#include "talvek/core/stringc.h"
#include "talvek/video/IShader.h"

namespace talvek {
namespace io {
class IFileSystem;
}

namespace video {

class IVideoDriver;

class IShaderManager {
public:
    using ShaderCollection = core::detail::SIDedCollection<boost::intrusive_ptr<IShader>>;
    using DirectoryList = std::vector<core::stringc, core::SAllocator<core::stringc>>;
    static constexpr std::uint16_t INVALID_ID = ShaderCollection::InvalidId;
    static constexpr std::size_t PATH_SIZE = 250;

    IShaderManager() = default;
    virtual ~IShaderManager() = default;
    IShaderManager(const IShaderManager&) = delete;
    IShaderManager& operator=(const IShaderManager&) = delete;

    // Stores the driver (not owned) and makes the file system's working directory the shader
    // directory; with addToSearchDirectories it becomes a search directory too (once).
    virtual void init(IVideoDriver* driver, bool addToSearchDirectories);
    // Removes every shader held by nothing but the registry; returns how many went.
    virtual std::uint16_t removeUnusedShaders();
    // releaseDriverSpecificResources on every registered shader, in name order.
    virtual void clearDriverSpecificResources();
    // A new, unregistered shader of the manager's kind, for reading a ".shd" file into.
    virtual boost::intrusive_ptr<IShader> createEmptyShader(const char* name) = 0;

    // Registers the shader under a copy of the name with the lowest free id; one shader may be
    // registered under several names. False (logged) for a null shader or name, a name already
    // registered, or a full registry.
    bool addShader(const char* name, const boost::intrusive_ptr<IShader>& shader);

    // Reads "<search directory>/<name>" from the last search directory that has it into a new
    // empty shader and registers that shader under the name the file holds. The name must end
    // in ".shd". False (logged) for a refused name, a missing file, a file that is no well-formed
    // shader description, or a shader name already registered.
    bool loadShader(const char* name);
    // Writes the shader's attributes to "<shader directory>/<name>", ".shd" appended unless the
    // name ends in it. False (logged) for a refused name or a file that cannot be created.
    bool serializeShader(const IShader* shader, const char* name);

    // Null when no shader has that id (logged) or name.
    const boost::intrusive_ptr<IShader>& getShader(std::uint16_t id) const;
    const boost::intrusive_ptr<IShader>& getShader(const char* name) const;
    // INVALID_ID when the name is not registered.
    std::uint16_t getId(const char* name) const { return m_shaders.getId(name); }
    std::uint16_t getShaderCount() const { return m_shaders.size(); }
    const ShaderCollection& getShaders() const { return m_shaders; }

    IVideoDriver* getDriver() const { return m_driver; }
    const core::stringc& getShaderDirectory() const { return m_shaderDirectory; }
    const DirectoryList& getSearchDirectories() const { return m_searchDirectories; }

protected:
    // The driver's file system (through its device), or null.
    io::IFileSystem* getFileSystem() const;

    ShaderCollection m_shaders;
    IVideoDriver* m_driver = nullptr;
    DirectoryList m_searchDirectories;
    core::stringc m_shaderDirectory = ".";
};

}  // namespace video
}  // namespace talvek
