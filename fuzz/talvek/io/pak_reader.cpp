// The PACK reader over any bytes: it lists no more members than the file holds records for, and
// every member either opens as exactly its length or does not open.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "talvek/io/CPakReader.h"
#include "talvek/io/IReadFile.h"

namespace {

using talvek::io::CPakReader;
using talvek::io::IReadFile;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IReadFile* file = talvek::io::createMemoryReadFile(const_cast<uint8_t*>(data),
                                                       static_cast<long>(size), "fuzz.pak", false);
    for (bool ignore : {false, true}) {
        file->seek(0, false);
        CPakReader* reader = new CPakReader(file, ignore, ignore);
        check(static_cast<size_t>(reader->getFileCount()) <= size / CPakReader::RECORD_SIZE);
        for (int i = 0; i < reader->getFileCount(); ++i) {
            const talvek::io::SPakFileEntry& entry = reader->getFileInfo(i);
            check(entry.storedName.size() <= CPakReader::NAME_SIZE);
            // Stored names split at '/' only, requests at '\\' too.
            if (!(ignore && entry.simpleName.find('\\') != entry.simpleName.npos))
                check(reader->findFile(entry.simpleName.c_str()) != -1);
            IReadFile* member = reader->openFile(i);
            if (!member)
                continue;
            check(member->getSize() == static_cast<long>(entry.length));
            std::vector<unsigned char> content(entry.length + 1);
            check(member->read(content.data(), entry.length + 1) == static_cast<int>(entry.length));
            member->drop();
        }
        reader->drop();
    }
    file->drop();
    return 0;
}
