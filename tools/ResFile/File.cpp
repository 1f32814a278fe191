/*
 * Loads a BRES file through a reader or from an image in memory and rewrites the stored offsets it
 * lists into references that can be followed in place. Both ways take the header fields, get a
 * named dependency loaded, enter the file's memory in a process-wide sorted block list and then
 * relocate. Relocation registers the file in its slot before it resolves anything, so a file it
 * links to must already be registered and valid. Afterwards a reference is followed from its own
 * address: the block list gives the file that holds it, and that file turns the value into a
 * bounds-checked address. Slots, block list and last hit are shared by all files without a lock.
 */
#include "ResFile/File.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace res {

namespace {

constexpr const char* WHERE = "res::File::Init";

constexpr std::size_t MAGIC = 0;
constexpr std::size_t FLAGS = 6;
constexpr std::size_t HEADER_SIZE_FIELD = 8;
constexpr std::size_t FILE_SIZE = 12;
constexpr std::size_t OFFSET_COUNT = 16;
constexpr std::size_t ORIGIN = 20;
constexpr std::size_t DEPENDENCY = 36;
constexpr std::size_t TAIL_SIZE = 44;
// Header places lie in [24, 36): the others would overwrite fields that opening the image again
// reads.
constexpr std::uint32_t FIRST_HEADER_PLACE = 24;
constexpr std::uint32_t END_OF_HEADER_PLACES = 36;
constexpr std::uint16_t FLAG_LINKS_SLOT0 = 1;
constexpr std::uint32_t TAG_SHIFT = 30;
// The top two bits of a resolved value: 0 is a position in the same file, 2 and 3 are links to
// slots 0 and 1, and 1 is refused when followed.
constexpr std::uint32_t TAG_LINK = 2;

// Built from single bytes, so it works at any alignment and on a host of either byte order.
std::uint32_t read32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void write32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t read16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

void write16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Indexed by bit 31 of the origin. The slots do not own their files; a file takes itself out when
// it is destroyed.
File* registered[2] = {nullptr, nullptr};

// The memory blocks of every live file, by address, so that a reference field finds its file.
struct SBlock {
    const std::uint8_t* Begin;
    const std::uint8_t* End;
    const File* Owner;
};
using BlockList = std::vector<SBlock, core::SAllocator<SBlock>>;

// Sorted by Begin, which the binary search in owning() depends on. Being a local static, the list
// is constructed on the first call.
BlockList& blocks()
{
    static BlockList list;
    return list;
}

// Reference walks stay in one file for long runs.
const SBlock* lastHit = nullptr;

// A size of 0 succeeds without touching the reader or the buffer, so a file without a tail may
// pass a null buffer here.
bool readExactly(FileReader* reader, void* buffer, std::uint32_t size, const char* what)
{
    if (size == 0)
        return true;
    const int got = reader->read(buffer, size);
    if (got == static_cast<int>(size))
        return true;
    return os::logFailure(WHERE, "short read of the %s (%d of %u bytes)", what, got < 0 ? 0 : got,
                          size);
}

}  // namespace

File::~File()
{
    removeBlocks();
    // A later file may have taken the slot over, so it is cleared only while it still names this
    // file.
    for (File*& slot : registered)
        if (slot == this)
            slot = nullptr;
    delete[] m_data;
    // m_tail may point a few bytes into this allocation, so the block's own start is what gets
    // freed. An image in memory belongs to the caller and is left alone.
    delete[] m_tailBlock;
}

File* File::getRegistered(unsigned slot)
{
    return slot < 2 ? registered[slot] : nullptr;
}

void File::registerInSlot()
{
    registered[getSlot()] = this;
}

std::uint16_t File::getFlags() const
{
    const std::uint8_t* h = header();
    return h ? read16(h + FLAGS) : 0;
}

// The fields are stored before they are checked, so after a failure they hold unchecked values
// while m_valid stays false. Success guarantees tableEnd() <= mainEnd() <= m_fileSize, which the
// unsigned subtractions elsewhere rely on.
bool File::readHeader(const std::uint8_t* h, std::uint64_t size)
{
    const std::uint32_t headerSize = read32(h + HEADER_SIZE_FIELD);
    m_fileSize = read32(h + FILE_SIZE);
    m_offsetCount = read32(h + OFFSET_COUNT);
    m_origin = read32(h + ORIGIN);
    m_tailSize = read32(h + TAIL_SIZE);
    if (headerSize != HEADER_SIZE)
        return os::logFailure(WHERE, "header size %u, expected %u", headerSize, HEADER_SIZE);
    if (m_fileSize != size)
        return os::logFailure(WHERE, "header says %u bytes, the file has %llu", m_fileSize,
                              static_cast<unsigned long long>(size));
    if (size >= MAX_FILE_SIZE)
        return os::logFailure(WHERE, "%u bytes is too large a file", m_fileSize);
    // Summed in 64 bits: 0x40000000 offsets take 2^32 bytes, which would wrap to 0 in 32 bits and
    // pass.
    if (HEADER_SIZE + 4 * std::uint64_t{m_offsetCount} + m_tailSize > size)
        return os::logFailure(WHERE, "%u offsets and a %u-byte tail pass the end of %u bytes",
                              m_offsetCount, m_tailSize, m_fileSize);
    return true;
}

bool File::loadDependency(const std::uint8_t* record, std::uint64_t available,
                          DependencyLoader* dependencies)
{
    // A record that cannot be read means there is none.
    if (available < 4)
        return true;
    const std::uint32_t length = read32(record);
    if (length <= 1)
        return true;
    // Rounded up to a multiple of 4, so a length of 5 takes 8 bytes. In 64 bits a length near 2^32
    // cannot wrap to a small size.
    const std::uint64_t padded = (std::uint64_t{length} + 3) & ~std::uint64_t{3};
    if (padded > MAX_DEPENDENCY_RECORD)
        return os::logFailure(WHERE, "dependency name of %u bytes", length);
    if (padded > available - 4)
        return os::logFailure(WHERE, "dependency name passes the end of the file");
    const char* name = reinterpret_cast<const char*>(record + 4);
    // The search stops at the stated length, so the name handed to the loader is known to end
    // inside the record.
    if (!std::memchr(name, 0, length))
        return os::logFailure(WHERE, "dependency name without terminator");
    if (!dependencies)
        return os::logFailure(WHERE, "no loader for the dependency \"%s\"", name);
    if (!dependencies->loadDependency(name))
        return os::logFailure(WHERE, "dependency \"%s\" not loaded", name);
    return true;
}

// Returns true on failure, while the overload for images returns 0 or -1. Failures reported by
// logFailure are negated here because its result serves as false.
bool File::Init(FileReader* reader, DependencyLoader* dependencies)
{
    m_valid = false;
    const long size = reader ? reader->getSize() : -1;
    std::uint8_t h[HEADER_SIZE];
    // The cast keeps the comparison signed, so the -1 that stands for a null reader is refused
    // here, before the reader is used.
    if (size < static_cast<long>(HEADER_SIZE))
        return !os::logFailure(WHERE, "%ld bytes hold no header", size);
    if (!reader->seek(0, false) || !readExactly(reader, h, HEADER_SIZE, "header") ||
        !readHeader(h, static_cast<std::uint64_t>(size)))
        return true;
    // Relocation would take the values of such a file as already resolved and skip checking them.
    if (read16(h + FLAGS) & FLAG_RELOCATED)
        return !os::logFailure(WHERE, "a file on disk marked as relocated");

    // The dependency comes first because relocation looks up links in the slots as they are at
    // that moment.
    if (m_origin == 0) {
        const std::uint32_t at = read32(h + DEPENDENCY);
        std::uint8_t record[4 + MAX_DEPENDENCY_RECORD];
        const std::uint64_t available = at < m_fileSize ? m_fileSize - at : 0;
        const std::uint32_t wanted =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(available, sizeof record));
        // With fewer than 4 bytes left the record stays unfilled; loadDependency then returns
        // before it looks at it.
        if (available >= 4) {
            if (!reader->seek(at, false) || !readExactly(reader, record, wanted, "dependency"))
                return true;
        }
        if (!loadDependency(record, available, dependencies))
            return true;
    }

    const std::uint32_t mainSize = mainEnd() - tableEnd();
    std::vector<std::uint32_t, core::SAllocator<std::uint32_t>> table;
    delete[] m_data;
    delete[] m_tailBlock;
    m_data = new (std::nothrow) std::uint8_t[HEADER_SIZE + mainSize];
    // The tail's bytes keep the alignment their file positions have (as in an image in memory),
    // also when the main data does not end on a multiple of 4: both ways then reach the same
    // records.
    const std::uint32_t lead = mainEnd() % 4;
    // If the main data ends at 102, lead is 2: position 104 is byte 2 of the tail and lands at
    // index 4 of the block, again a multiple of 4.
    m_tailBlock = m_tailSize ? new (std::nothrow) std::uint8_t[lead + m_tailSize] : nullptr;
    m_tail = m_tailBlock ? m_tailBlock + lead : nullptr;
    table.resize(m_offsetCount);
    if (!m_data || (m_tailSize && !m_tail))
        return !os::logFailure(WHERE, "no memory for %u bytes", m_fileSize);
    // The main data follows the header directly in this block, without the table between them, so
    // locate() has to map positions differently here than in an image.
    std::memcpy(m_data, h, HEADER_SIZE);
    // One seek is enough: the table, the main data and the tail follow each other in the file and
    // are read in that order.
    if (!reader->seek(HEADER_SIZE, false) ||
        !readExactly(reader, table.data(), 4 * m_offsetCount, "offset table") ||
        !readExactly(reader, m_data + HEADER_SIZE, mainSize, "main data") ||
        !readExactly(reader, m_tail, m_tailSize, "tail"))
        return true;
    addBlocks();
    // The table was read as bytes: its entries are little-endian.
    m_valid = relocate(reinterpret_cast<const std::uint8_t*>(table.data()));
    // Only the registry entries go now; the buffers stay until the destructor or another load
    // frees them.
    if (!m_valid)
        removeBlocks();
    return !m_valid;
}

int File::Init(void* image, std::uint32_t size, DependencyLoader* dependencies)
{
    m_valid = false;
    m_image = static_cast<std::uint8_t*>(image);
    // The pointer is cleared again so that header() does not hand out memory too short for a
    // header.
    if (!m_image || size < HEADER_SIZE) {
        m_image = nullptr;
        os::logFailure(WHERE, "%u bytes in memory hold no header", size);
        return -1;
    }
    if (!readHeader(m_image, size))
        return -1;
    // This also runs for an image relocated earlier, so that the file its links need can be
    // registered before they are bound again.
    if (m_origin == 0) {
        const std::uint32_t at = read32(m_image + DEPENDENCY);
        if (at < size && !loadDependency(m_image + at, size - at, dependencies))
            return -1;
    }
    addBlocks();
    // An image relocated before keeps its resolved references; it only binds its links again.
    m_valid = relocate(m_image + HEADER_SIZE);
    // After a failure the caller may free the image, so the registry must not keep its address
    // range.
    if (!m_valid)
        removeBlocks();
    return m_valid ? 0 : -1;
}

// The general check for a listed place, tail included. With origin 0x80000000, the entry
// 0x80000020 is position 32, the root reference, and is accepted; position 36 is refused, and so
// is the offset table.
std::uint8_t* File::placeAddress(std::uint32_t stored)
{
    const std::uint32_t position = stored - m_origin;
    if (position % 4 != 0 || position < FIRST_HEADER_PLACE ||
        (position >= END_OF_HEADER_PLACES && position < HEADER_SIZE))
        return nullptr;
    const std::uint8_t* end = nullptr;
    const std::uint8_t* at = locate(position, true, &end);
    // All four bytes must lie in one block, since write32 will store there.
    if (!at || end - at < 4)
        return nullptr;
    return const_cast<std::uint8_t*>(at);
}

bool File::resolveStored(std::uint32_t stored, std::uint32_t& resolved)
{
    const std::uint32_t position = stored - m_origin;
    // Values in this file may point into the main data or the tail, not into the header or table.
    // A listed 0 in a file of origin 0 is therefore refused. The file size itself counts as this
    // file's and fails, instead of being tried as a link.
    if (position <= m_fileSize) {
        if (position % 4 != 0 || position < tableEnd() || position >= m_fileSize)
            return false;
        resolved = position;
        return true;
    }
    // In a file of origin 0 and size 0x1000, the value 0x80000100 lies past the end: slot 1,
    // position 0x100, resolved to 0xC0000100.
    const unsigned slot = stored >> 31;
    const std::uint32_t other = stored & 0x7FFFFFFFu;
    const File* file = registered[slot];
    // This file already holds its own slot by now, so a value past its end with its own slot bit
    // finds itself and fails. A file whose loading failed can still sit in a slot, hence the test
    // of m_valid.
    if (!file || file == this || !file->m_valid)
        return false;
    // The range ends at the other file's main data: a tail can be released, so links may not reach
    // into one.
    if (other % 4 != 0 || other < file->tableEnd() || other >= file->mainEnd())
        return false;
    m_links[slot] = file;
    resolved = (TAG_LINK + slot) << TAG_SHIFT | other;
    return true;
}

bool File::relocate(const std::uint8_t* table)
{
    // Done before any check, so the slot changes hands even when relocation then fails.
    registerInSlot();
    std::uint8_t* h = m_image ? m_image : m_data;
    if (std::memcmp(h + MAGIC, "BRES", 4) != 0)
        return os::logFailure(WHERE, "not a BRES file");
    const std::uint16_t flags = read16(h + FLAGS);
    // The places already hold resolved values, and resolving them again would corrupt them. The
    // links are pointers that an image cannot carry, so they are taken from the slots that flag
    // bits 0 and 1 name.
    if (flags & FLAG_RELOCATED) {
        for (unsigned slot = 0; slot < 2; ++slot) {
            if (!(flags & (FLAG_LINKS_SLOT0 << slot)))
                continue;
            m_links[slot] = registered[slot];
            if (!m_links[slot] || m_links[slot] == this || !m_links[slot]->m_valid)
                return os::logFailure(WHERE, "no file registered in slot %u", slot);
        }
        return true;
    }

    // Nearly every place and value is a position in the main data: those take the short way
    // (one subtraction and one comparison each), the others the general one. The fields are
    // copied: the writes go through bytes, which could alias them.
    const std::uint32_t count = m_offsetCount;
    const std::uint32_t origin = m_origin;
    const std::uint32_t first = tableEnd();
    const std::uint32_t mainSize = mainEnd() - first;
    // A place in the main data lies below this offset from its start.
    const std::uint32_t placeLimit = mainSize >= 4 ? mainSize - 3 : 0;
    std::uint8_t* const mainStart = h + (m_image ? first : HEADER_SIZE);
    // Covers the main data and the tail, as a value may point into either.
    const std::uint32_t valueLimit = m_fileSize - first;
    const auto entryAt = [table](std::uint32_t j) { return read32(table + 4 * j); };
    // The place of an entry; null outside the file.
    const auto placeOf = [&](std::uint32_t entry) {
        // An entry before the main data wraps to a huge offset, so one comparison covers both
        // ends. With 8 bytes of main data the limit is 5, which admits offsets 0 and 4.
        const std::uint32_t offset = entry - origin - first;
        return offset % 4 == 0 && offset < placeLimit ? mainStart + offset : placeAddress(entry);
    };
    const auto resolveAt = [&](const std::uint8_t* at, std::uint32_t& resolved) {
        // Read before any write to the place; once it is overwritten, the stored value can only be
        // had back through storedForm.
        const std::uint32_t stored = read32(at);
        const std::uint32_t position = stored - origin;
        if (position % 4 == 0 && position - first < valueLimit) {
            resolved = position;
            return true;
        }
        return resolveStored(stored, resolved);
    };
    // The stored form of a resolved value: what the place held before.
    const auto storedForm = [origin](std::uint32_t resolved) {
        // Undoes both resolved forms: 0xC0000100 has tag 3 and gives 0x80000100 again, while a
        // position in this file just gets the origin added back.
        const std::uint32_t tag = resolved >> TAG_SHIFT;
        const std::uint32_t position = resolved & Ref<char>::POSITION_MASK;
        return tag >= TAG_LINK ? (tag - TAG_LINK) << 31 | position : position + origin;
    };

    // One pass resolves each value and writes it while the places increase (each is then written
    // once). At the first bad entry or place that does not increase, what was written is put
    // back, so that a bad image in memory is left as it was, and the general way below takes over.
    // (Entry 1 need not follow the dummy; an entry 1 of 0 takes the general way.)
    std::uint32_t j = count > 0 && placeOf(entryAt(0)) ? 1 : 0;
    for (std::uint32_t previous = count > 1 ? entryAt(1) - 1 : 0; j > 0 && j < count; ++j) {
        const std::uint32_t entry = entryAt(j);
        std::uint8_t* at = placeOf(entry);
        std::uint32_t resolved = 0;
        // Rising entries guarantee that no place is met twice. A second visit would read the
        // resolved value and resolve it as if it were a stored one.
        if (!at || entry <= previous || !resolveAt(at, resolved))
            break;
        previous = entry;
        write32(at, resolved);
    }
    if (j < count) {
        // Runs from j - 1 down to 1, the entries already written; with j at 0 or 1 there are none.
        // The table can be read again because no place may lie inside it.
        for (std::uint32_t k = j; k-- > 1;) {
            std::uint8_t* at = placeOf(entryAt(k));
            write32(at, storedForm(read32(at)));
        }
        // Every place and value is checked before the first is written; a place listed twice
        // gets the form of the value it held.
        std::unique_ptr<std::uint32_t[]> values(new (std::nothrow) std::uint32_t[count]);
        if (!values)
            return os::logFailure(WHERE, "no memory for %u offsets", count);
        // Nothing is written in this loop, so a failure leaves the places as they were, and a
        // place listed twice yields the same value both times.
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint8_t* at = placeOf(entryAt(k));
            if (!at)
                return os::logFailure(WHERE, "offset %u lists place 0x%x outside the file", k,
                                      entryAt(k));
            // Entry 0 gets only the place check, so values[0] stays unset and the writing loop
            // starts at 1.
            if (k > 0 && !resolveAt(at, values[k]))
                return os::logFailure(WHERE, "offset %u: value 0x%x at 0x%x reaches no block", k,
                                      read32(at), entryAt(k));
        }
        for (std::uint32_t k = 1; k < count; ++k)
            write32(placeOf(entryAt(k)), values[k]);
    }
    std::uint16_t linked = FLAG_RELOCATED;
    for (unsigned slot = 0; slot < 2; ++slot)
        if (m_links[slot])
            linked |= static_cast<std::uint16_t>(FLAG_LINKS_SLOT0 << slot);
    // Written last, so an image is marked relocated only once every place is done. Link bits found
    // in the file are replaced: flags of 1 with a link to slot 1 alone become 0x8002.
    write16(h + FLAGS, static_cast<std::uint16_t>((flags & ~(FLAG_LINKS_SLOT0 * 3)) | linked));
    return true;
}

void File::releaseTail()
{
    if (!hasTail())
        return;
    // The entries go before the memory does, so owning() cannot match a freed range. Adding them
    // again skips the null tail; an image keeps its single block, and locate() refuses the tail
    // through m_tailReleased.
    removeBlocks();
    m_tailReleased = true;
    delete[] m_tailBlock;
    m_tailBlock = nullptr;
    m_tail = nullptr;
    addBlocks();
}

// Maps a file position to memory for both layouts. The block end is set only when an address is
// returned, and callers need it to check their sizes.
const std::uint8_t* File::locate(std::uint32_t position, bool tailAllowed,
                                 const std::uint8_t** blockEnd) const
{
    const std::uint8_t* base = m_image ? m_image : m_data;
    if (position < HEADER_SIZE) {
        *blockEnd = base + HEADER_SIZE;
        return base + position;
    }
    if (position < tableEnd() || position >= m_fileSize)
        return nullptr;
    if (position < mainEnd()) {
        // With two offsets the table ends at 56: position 60 is byte 60 of an image but byte 52 of
        // the separate block.
        const std::uint32_t mainStart = m_image ? tableEnd() : HEADER_SIZE;
        *blockEnd = base + mainStart + (mainEnd() - tableEnd());
        return base + mainStart + (position - tableEnd());
    }
    if (!tailAllowed || m_tailReleased)
        return nullptr;
    const std::uint8_t* tail = m_image ? m_image + mainEnd() : m_tail;
    *blockEnd = tail + m_tailSize;
    return tail + (position - mainEnd());
}

const void* File::resolve(std::uint32_t value, std::uint64_t size, std::size_t alignment) const
{
    // 0 is the null reference. It cannot be mistaken for a record, because position 0 is in the
    // header.
    if (value == 0 || !m_valid)
        return nullptr;
    const std::uint32_t tag = value >> TAG_SHIFT;
    const std::uint32_t position = value & Ref<char>::POSITION_MASK;
    const File* file = this;
    // Null when this file has no link into that slot, which the check below catches.
    if (tag >= TAG_LINK)
        file = m_links[tag - TAG_LINK];
    else if (tag != 0)
        return nullptr;
    // References reach records, never the header: nothing written through one can change the
    // fields the file is read by.
    if (!file || position < file->tableEnd())
        return nullptr;
    const std::uint8_t* end = nullptr;
    // The tail is open only to references within the same file, matching what resolveStored
    // accepts for links.
    const std::uint8_t* at = file->locate(position, tag == 0, &end);
    // Alignments are powers of two (alignof), so the test needs no division on this hot path.
    assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
    // The size is compared with what is left of the block, so no sum can overflow, and a record
    // running from the main data into the tail is refused.
    if (!at || size > static_cast<std::uint64_t>(end - at) ||
        (reinterpret_cast<std::uintptr_t>(at) & (alignment - 1)) != 0)
        return nullptr;
    return at;
}

void File::addBlocks()
{
    BlockList& list = blocks();
    auto add = [&list, this](const std::uint8_t* begin, std::uint32_t size) {
        // Covers a file without a tail and one whose tail has been released.
        if (!begin || size == 0)
            return;
        const SBlock block{begin, begin + size, this};
        list.insert(
            std::upper_bound(list.begin(), list.end(), block,
                             [](const SBlock& a, const SBlock& b) { return a.Begin < b.Begin; }),
            block);
    };
    if (m_image) {
        // One block spans the whole image, header, table and tail included.
        add(m_image, m_fileSize);
    } else {
        add(m_data, HEADER_SIZE + (mainEnd() - tableEnd()));
        add(m_tail, m_tailSize);
    }
    // Inserting may move the elements, and lastHit points at one of them.
    lastHit = nullptr;
}

// Harmless for a file with no blocks, which lets the destructor call it after a load that failed
// or never happened.
void File::removeBlocks()
{
    BlockList& list = blocks();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const SBlock& block) { return block.Owner == this; }),
               list.end());
    // The registry holds no memory while no file is loaded.
    if (list.empty())
        BlockList().swap(list);
    lastHit = nullptr;
}

const File* File::owning(const void* address)
{
    const std::uint8_t* at = static_cast<const std::uint8_t*>(address);
    // A file's blocks are listed before its relocation ends, so validity is checked on each call
    // and not when the hit is stored.
    if (lastHit && at >= lastHit->Begin && at < lastHit->End)
        return lastHit->Owner->m_valid ? lastHit->Owner : nullptr;
    const BlockList& list = blocks();
    auto next =
        std::upper_bound(list.begin(), list.end(), at,
                         [](const std::uint8_t* a, const SBlock& b) { return a < b.Begin; });
    if (next == list.begin())
        return nullptr;
    // The last block that begins at or before the address. With blocks starting at 100 and 300,
    // address 250 picks the first, and the end check decides whether it lies inside.
    const SBlock& block = *(next - 1);
    if (at >= block.End)
        return nullptr;
    lastHit = &block;
    return block.Owner->m_valid ? block.Owner : nullptr;
}

namespace detail {

// The field's address selects the file, so a reference copied out of the file's memory, say to the
// stack, gives null.
const void* resolve(const void* field, std::uint32_t value, std::uint64_t size,
                    std::size_t alignment)
{
    if (value == 0)
        return nullptr;
    const File* file = File::owning(field);
    return file ? file->resolve(value, size, alignment) : nullptr;
}

const char* resolveString(const void* field, std::uint32_t value, std::uint32_t* length)
{
    // Below 4, subtracting the prefix would borrow from the tag: 0x80000002 - 4 is 0x7FFFFFFE,
    // with tag 1 instead of 2.
    if (value == 0 || (value & Ref<char>::POSITION_MASK) < 4)
        return nullptr;
    const File* file = File::owning(field);
    if (!file)
        return nullptr;
    // The value points at the characters, with their u32 count in the 4 bytes before. Asking for
    // alignment 4 means the text starts on a multiple of 4.
    const void* prefix = file->resolve(value - 4, 4, 4);
    if (!prefix)
        return nullptr;
    const std::uint32_t count = read32(static_cast<const std::uint8_t*>(prefix));
    // The second call checks prefix, text and terminator as one range. For "abc" that is 8 bytes
    // with the terminator at index 7; the 64-bit sum keeps a huge count from wrapping.
    const char* chars =
        static_cast<const char*>(file->resolve(value - 4, 4 + std::uint64_t{count} + 1, 1));
    if (!chars || chars[4 + count] != 0)
        return nullptr;
    // Set only on success; after a null result the caller's variable is unchanged.
    if (length)
        *length = count;
    return chars + 4;
}

}  // namespace detail

}  // namespace res
}  // namespace talvek
