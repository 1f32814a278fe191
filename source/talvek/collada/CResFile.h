// One loaded ".bdae" resource file: its relocated image (res::File), the name it is cached under
// (its absolute path) and what the runtime keeps for its records beside the image: the textures
// of its images and image-file-list frames, the track of each animation, the runtime mesh built
// once from each geometry, the effect each material found in another file, the vertex-attribute
// maps of instance materials, and the files its records point into (its dependency and the files
// of external effects and materials), which it holds loaded while it lives.
//
// The bytes come from a plain file, a ZIP archive holding the quantized or the not-quantized
// image (chosen by the video driver), or a file already wholly in memory, used in place.
// Reference counted (one reference for the creator); CResFileManager caches files and builds them.
// Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "ResFile/File.h"
#include "talvek/IReferenceCounted.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/SMeshRecords.h"
#include "talvek/core/SAllocator.h"
#include "talvek/core/stringc.h"

namespace talvek {
namespace io {
class IReadFile;
}
namespace video {
class CMaterialVertexAttributeMap;
class IBuffer;
class ITexture;
}  // namespace video

namespace collada {

class IAnimationTrackEx;
struct SSkin;

// What releaseRemovableBuffer frees: the vertex and index data of the tail.
enum E_REMOVABLE_BUFFER_TYPE { ERBT_VERTEX_AND_INDEX = 0 };

class CResFile : public IReferenceCounted {
public:
    // The image of `source` (not held unless the image is used in place), registered under
    // `name`. `dependencies` loads the file's dependency. isValid() tells whether it loaded.
    CResFile(const char* name, io::IReadFile* source, bool useMemory,
             res::File::DependencyLoader* dependencies);
    ~CResFile() override;
    CResFile(const CResFile&) = delete;
    CResFile& operator=(const CResFile&) = delete;

    bool isValid() const { return m_file.isValid() && getRoot(); }
    const core::stringc& getName() const { return m_name; }
    res::File& getFile() { return m_file; }
    const res::File& getFile() const { return m_file; }
    // The document; null when the file did not load.
    const SCollada* getRoot() const { return m_file.getRoot<SCollada>(); }

    // Texture slots; null for records of other files.
    boost::intrusive_ptr<video::ITexture> getTexture(const SImage* image) const;
    void setTexture(const SImage* image, const boost::intrusive_ptr<video::ITexture>& texture);
    boost::intrusive_ptr<video::ITexture> getTexture(const SImageIFL* list,
                                                     std::uint32_t frame) const;
    void setTexture(const SImageIFL* list, std::uint32_t frame,
                    const boost::intrusive_ptr<video::ITexture>& texture);

    // The track chosen for an animation at load; null for none.
    const IAnimationTrackEx* getTrack(const SAnimation* animation) const;
    void setTrack(const SAnimation* animation, const IAnimationTrackEx* track);

    // The runtime form of a geometry's mesh, read the first time it is asked for; its buffer
    // slots are shared by every mesh built from the geometry. Null for a geometry of another file,
    // one without a mesh, or a mesh whose records cannot be read (logged).
    SMesh* getMesh(const SGeometry* geometry);

    // The effect a material takes from another file; null when it has none.
    const SEffect* getExternalEffect(const SMaterial* material) const;
    void setExternalEffect(const SMaterial* material, const SEffect* effect);

    // The vertex-attribute map kept for an instance material (any record of the file), released
    // with the file's objects.
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getVertexAttributeMap(const void* instanceMaterial) const;
    void setVertexAttributeMap(const void* instanceMaterial,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map);

    // The driver buffer over a skin's influence records (any skin record of the file), shared by
    // every proxy and instance of the skin; it points at the records without owning them and is
    // released with the file's objects.
    boost::intrusive_ptr<video::IBuffer> getInfluenceBuffer(const SSkin* skin) const;
    void setInfluenceBuffer(const SSkin* skin, const boost::intrusive_ptr<video::IBuffer>& buffer);

    // Keeps another file loaded while this one lives (once each), unless that file holds this
    // one already, directly or through others.
    void holdFile(CResFile* file);
    // Whether this file holds `file`, directly or through the files it holds.
    bool holds(const CResFile* file) const;
    const std::vector<boost::intrusive_ptr<CResFile>,
                      core::SAllocator<boost::intrusive_ptr<CResFile>>>&
    getHeldFiles() const
    {
        return m_heldFiles;
    }

    // Releases the textures, the vertex-attribute maps and the buffers made from this file.
    void releaseObjects();
    // Frees the tail once its data is in video memory: buffers with a video-memory copy drop
    // their client data, the others take a private copy of it (logged).
    void releaseRemovableBuffer(E_REMOVABLE_BUFFER_TYPE type);
    static void releaseRemovableBuffer(video::IBuffer* buffer);
    // Lets go of a buffer made from this file; one that others still hold stops pointing into it.
    static void releaseBuffer(video::IBuffer* buffer);

private:
    template <typename T> using Vector = std::vector<T, core::SAllocator<T>>;
    struct SFrameTextures {
        Vector<boost::intrusive_ptr<video::ITexture>> Frames;
    };
    struct SAttributeMapSlot {
        const void* Record;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> Map;
    };
    struct SInfluenceBufferSlot {
        const SSkin* Skin;
        boost::intrusive_ptr<video::IBuffer> Buffer;
    };

    void loadFromArchive(io::IReadFile* source, res::File::DependencyLoader* dependencies);
    void sizeSideTables();
    // The index of a record in a library of this file's document, below `slots`; -1 when it is
    // not there or is not a record's own address.
    template <typename T>
    int indexOf(const res::vector<T>& library, const T* record, std::size_t slots) const;
    int imageIndexOf(const SImageIFL* list) const;
    // Calls visit on every buffer slot of the meshes read so far and of the skins' influences.
    template <typename Visit> void forEachBufferSlot(Visit visit);

    io::IReadFile* m_source = nullptr;
    core::stringc m_name;
    res::File m_file;
    Vector<boost::intrusive_ptr<video::ITexture>> m_textures;
    Vector<SFrameTextures> m_frameTextures;
    Vector<const IAnimationTrackEx*> m_tracks;
    Vector<SMesh> m_meshes;
    Vector<std::uint8_t> m_meshStates;
    Vector<const SEffect*> m_externalEffects;
    Vector<SAttributeMapSlot> m_attributeMaps;
    Vector<SInfluenceBufferSlot> m_influenceBuffers;
    Vector<boost::intrusive_ptr<CResFile>> m_heldFiles;
};

}  // namespace collada
}  // namespace talvek
