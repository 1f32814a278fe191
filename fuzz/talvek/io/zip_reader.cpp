// The ZIP reader over any bytes: every member it lists either opens as exactly its size (and, when
// deflated, its CRC-32) or does not open; a member that is itself a ZIP archive is read the same
// way, one level down.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "talvek/io/CZipReader.h"
#include "talvek/io/IReadFile.h"

namespace {

using talvek::io::CZipReader;
using talvek::io::IReadFile;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void readArchive(IReadFile* file, bool ignoreCase, bool ignorePaths, int depth)
{
    CZipReader* reader = new CZipReader(file, ignoreCase, ignorePaths);
    for (int i = 0; i < reader->getFileCount(); ++i) {
        const talvek::io::SZipFileEntry& entry = reader->getFileInfo(i);
        // Stored names split at '/' only, requests at '\\' too.
        if (!(ignorePaths && entry.simpleName.find('\\') != entry.simpleName.npos))
            check(reader->findFile(entry.simpleName.c_str()) != -1);
        IReadFile* member = reader->openFile(i);
        if (!member)
            continue;
        const uint32_t size = entry.header.uncompressedSize;
        check(member->getSize() == static_cast<long>(size));
        std::vector<unsigned char> content(size + 1);
        check(member->read(content.data(), size + 1) == static_cast<int>(size));
        if (entry.header.compressionMethod == 8)
            check(crc32(0, content.data(), size) == entry.header.crc32);
        check(member->seek(0, false));
        if (depth == 0 && CZipReader::isValid(member))
            readArchive(member, !ignoreCase, !ignorePaths, depth + 1);
        member->drop();
    }
    reader->drop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IReadFile* file = talvek::io::createMemoryReadFile(const_cast<uint8_t*>(data),
                                                       static_cast<long>(size), "fuzz.zip", false);
    check(CZipReader::isValid(file) ==
          (size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4));
    check(file->getPos() == 0);
    readArchive(file, false, false, 0);
    file->seek(0, false);
    readArchive(file, true, true, 0);
    file->drop();
    return 0;
}
