// What the fuzz targets over ".bdae" documents share: a null-driver device whose resource-file
// manager loads the bytes, once read into separate blocks and once used in place.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/CMemoryReadFile.h"
#include "testsupport/talvek/QuietNullDevice.h"

#include "FuzzCheck.h"

namespace fuzzsupport {

inline testsupport::CQuietNullDevice& documentDevice()
{
    static testsupport::CQuietNullDevice* made = [] {
        if (!talvek::init())
            std::abort();
        return new testsupport::CQuietNullDevice;
    }();
    return *made;
}

// Hands `use` a handle on the document of the bytes whenever it loads. Afterwards no file may
// stay loaded: what kept one would keep an image in place over bytes freed then.
template <typename Use>
void forEachLoadedDocument(const std::uint8_t* data, std::size_t size, Use use)
{
    talvek::collada::CResFileManager* manager = documentDevice().getResFileManager();
    for (bool useMemory : {false, true}) {
        std::vector<std::uint8_t> bytes(data, data + size);
        talvek::io::CMemoryReadFile* file = new talvek::io::CMemoryReadFile(
            bytes.data(), static_cast<long>(bytes.size()), "fuzz.bdae", false);
        {
            const talvek::collada::CColladaDatabase database(file, useMemory, nullptr);
            if (database.hasData())
                use(database);
        }
        manager->unloadAll();
        check(manager->getLoadedFiles().empty());
        file->drop();
    }
}

}  // namespace fuzzsupport
