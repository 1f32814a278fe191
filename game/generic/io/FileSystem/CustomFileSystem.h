// The engine's file system as the game uses it: a file the engine opens by name is first looked
// up by its short name (the name after its last folder, "." as "_", in lower case) in the
// resource index and read as that resource (CustomReadFile); other names go to the engine's
// archives and disk. Resources have no folders as far as the engine is concerned. Held by the
// device (see CustomEngineFactory); renderer thread only.
#pragma once

#include "talvek/io/CFileSystem.h"

class CustomFileSystem : public talvek::io::CFileSystem {
public:
    static constexpr int kNameSize = 256;

    // One reference to the caller, or null: a name neither a resource nor found by the engine
    // ("ERROR: Missing file: <short name>"), a resource whose bytes open neither plainly nor
    // packed (after the stream's line), or a name too long for the short-name buffer (logged).
    talvek::io::IReadFile* createAndOpenFile(const char* name) override;
    // The file name with its extension, without its folders.
    talvek::core::stringc getAbsolutePath(const talvek::core::stringc& path) const override;
    // Always empty.
    talvek::core::stringc getFileDir(const talvek::core::stringc& path) const override;
};
