// Packed resource files: one resource compressed with raw LZMA1 and named by a checksum of its
// path, "<data root>/data/<checksum>.obfs". Little-endian layout:
//   0  4  unpacked size in bytes
//   4  4  high half of the unpacked size, 0 in every valid file (logged otherwise, then ignored)
//   8  .  raw LZMA1 data without a properties block; the end marker is not written, a trailing
//         one is accepted
// Every file is decoded with the fixed properties lc 3, lp 0, pb 2 and an 8 MiB dictionary.
// Renderer thread only (the cache of unpacked files is a plain process-wide table).
#pragma once

#include <cstddef>

namespace packed {

// Size of the fixed header.
constexpr int kHeaderSize = 8;
// Distinct packed resources whose unpacked bytes are kept for the process.
constexpr int kCacheSlots = 50;

// The path checksum that names a packed file: Fletcher-32 over single bytes, 0xFFFFFFFF for none.
unsigned fletcher32(const unsigned char* bytes, int count);

// The part of a resource's path that the checksum covers: its name below the data root from the
// first "data/" on, or null when that name holds none. A path that starts with the data root
// `root` is searched only below it, so that a root whose own path holds "data/" (".../data/root/")
// names its packed files as any other root does; any other path is searched whole. The game and
// the data kit both name packed files through this.
const char* checksummedName(const char* path, const char* root);

// Unpacks a whole packed file held in memory into a new block of its unpacked size (freed with
// free(); a size of 0 still gives a block). On failure logs the reason ("ERROR: ..."), returns
// false and leaves *data null.
bool unpack(const unsigned char* file, size_t length, unsigned char** data, int* size);

// The cache: a copy of the unpacked bytes of the first kCacheSlots packed resources opened, kept
// until the process ends.
struct CachedFile {
    const unsigned char* data;
    int size;
};
// The slot of a checksum, or {null, 0} when it is not cached.
CachedFile findCached(unsigned checksum);
// Copies the bytes into the first free slot; nothing when every slot is taken.
void storeCached(unsigned checksum, const unsigned char* data, int size);
// Slots in use.
int cachedCount();

}  // namespace packed
