// One relocatable resource container (BRES) loaded into memory and relocated: after loading, its
// records are read in place, walked through the reference fields of Ref.h.
//
// The file layout, in file order: a 48-byte header, an offset table (one u32 per listed place:
// the stored offset of a 4-byte place that holds a stored offset), the main data and a removable
// tail of bulk data. A stored offset minus the file's origin is a file position; one beyond the
// file size lies in the file registered in the slot of its bit 31 (bits 0-30: the position there,
// in that file's header or main data). Header fields (u32 unless stated): 0 "BRES"; 6 u16 flags
// (bit 15: relocated; bits 0 and 1, ours: the image links slot 0 or 1); 8 header size (48);
// 12 file size; 16 offset count; 20 origin (bit 31: the registration slot); 24 offset-table
// position; 32 root reference (listed); 36 dependency record position (read when the origin is
// 0); 44 tail size. The dependency record: u32 length with the terminator, the name of another
// file, zeros to a multiple of 4; a length of 0 or 1 means none. Entry 0 of the table is a
// dummy: its place is checked, its value left alone.
//
// Loading checks every size against what was read and every listed place and value against the
// blocks (and the linked file's blocks) once, and writes the resolved form of Ref.h into each
// place. Either source of bytes works: separate blocks read from a FileReader (the table is freed
// after relocation), or an image already in memory, relocated in place and left there; an image
// relocated once (flag bit 15) is taken as it is when it is opened again.
//
// Each file registers itself in its slot when it is relocated, and again on every cache hit; the
// files its references point into are the ones registered when it was loaded (its links), and
// whoever owns a file keeps its links loaded while it lives. Failures log one line. Renderer
// thread only: the registration and the block registry are process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ResFile/FileReader.h"
#include "ResFile/Ref.h"

namespace talvek {
namespace res {

class File {
public:
    // Loads a file's dependency by name before the file is relocated; true once that file is
    // loaded and registered in its slot.
    class DependencyLoader {
    public:
        virtual bool loadDependency(const char* name) = 0;

    protected:
        ~DependencyLoader() = default;
    };

    static constexpr std::uint32_t HEADER_SIZE = 48;
    static constexpr std::uint32_t MAX_DEPENDENCY_RECORD = 256;
    // Positions must fit the 30 bits of a resolved reference.
    static constexpr std::uint32_t MAX_FILE_SIZE = 0x40000000u;
    static constexpr std::uint16_t FLAG_RELOCATED = 0x8000;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads the file into separate blocks and relocates it. True when that failed. A file with a
    // dependency needs a loader.
    bool Init(FileReader* reader, DependencyLoader* dependencies);
    // Relocates `size` bytes in memory in place; the memory must outlive the file. 0 on success
    // or when the image is relocated already, -1 on failure.
    int Init(void* image, std::uint32_t size, DependencyLoader* dependencies);

    bool isValid() const { return m_valid; }
    // Registers this file in its slot again: later files link it there.
    void registerInSlot();
    unsigned getSlot() const { return m_origin >> 31; }
    // The file registered in a slot; null when none is.
    static File* getRegistered(unsigned slot);
    // The file whose main data this one's references into that slot reach; null when
    // it has none there.
    const File* getLink(unsigned slot) const { return slot < 2 ? m_links[slot] : nullptr; }

    // The root record; null when the file is not valid or the root does not fit.
    template <typename T> const T* getRoot() const
    {
        return m_valid ? reinterpret_cast<const Ref<T>*>(header() + ROOT_FIELD)->get() : nullptr;
    }
    // The header, as relocated (flag bit 15 set once valid).
    const std::uint8_t* header() const { return m_image ? m_image : m_data; }
    std::uint16_t getFlags() const;
    std::uint32_t getOrigin() const { return m_origin; }
    // The header's size of the whole file, which loading checked against the bytes read.
    std::uint32_t getFileSize() const { return m_fileSize; }
    std::uint32_t getTailSize() const { return m_tailSize; }
    bool isInMemory() const { return m_image != nullptr; }

    // Whether the tail is still there (a file without one has none).
    bool hasTail() const { return m_tailSize != 0 && !m_tailReleased; }
    // Frees the tail (an image in memory keeps its bytes); references into it give null from now.
    void releaseTail();

    // Who owns the file, for who follows a link to it.
    void* getOwner() const { return m_owner; }
    void setOwner(void* owner) { m_owner = owner; }

    // The address of `size` bytes at a resolved reference stored in this file; null when they do
    // not lie wholly in the main data, the tail or the linked file's main data, or are misaligned.
    const void* resolve(std::uint32_t value, std::uint64_t size, std::size_t alignment) const;
    // The valid file whose blocks hold the address; null when none does.
    static const File* owning(const void* address);

private:
    static constexpr std::size_t ROOT_FIELD = 32;

    // Checks the header of a file of `size` bytes and takes its fields.
    bool readHeader(const std::uint8_t* header, std::uint64_t size);
    // Loads the dependency named by the record at the header's position, if any.
    bool loadDependency(const std::uint8_t* record, std::uint64_t available,
                        DependencyLoader* dependencies);
    // `table`: the offset table's bytes.
    bool relocate(const std::uint8_t* table);
    // A listed place: its address, or null when it is not a place of this file.
    std::uint8_t* placeAddress(std::uint32_t stored);
    // The resolved form of a stored value; false when it reaches no block.
    bool resolveStored(std::uint32_t stored, std::uint32_t& resolved);
    // The address of a file position of this file and the end of its block; null outside.
    const std::uint8_t* locate(std::uint32_t position, bool tailAllowed,
                               const std::uint8_t** blockEnd) const;
    std::uint32_t tableEnd() const { return HEADER_SIZE + 4 * m_offsetCount; }
    std::uint32_t mainEnd() const { return m_fileSize - m_tailSize; }
    void addBlocks();
    void removeBlocks();

    // Separate blocks: the header and main data, and the tail. In memory: the whole image.
    std::uint8_t* m_data = nullptr;
    std::uint8_t* m_tail = nullptr;
    // The allocation that holds the separate tail, from a few bytes before it.
    std::uint8_t* m_tailBlock = nullptr;
    std::uint8_t* m_image = nullptr;
    std::uint32_t m_fileSize = 0;
    std::uint32_t m_offsetCount = 0;
    std::uint32_t m_origin = 0;
    std::uint32_t m_tailSize = 0;
    const File* m_links[2] = {nullptr, nullptr};
    void* m_owner = nullptr;
    bool m_valid = false;
    bool m_tailReleased = false;
};

}  // namespace res
}  // namespace talvek
