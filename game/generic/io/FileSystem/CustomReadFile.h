// An engine file over a resource of the game's resource index: reads go through a ResStream on
// the resource id, so the engine reads plain and packed resources alike. Reference counted (one
// reference to its creator); the stream is opened once, by the constructor, and lives as long as
// the file. Renderer thread only.
#pragma once

#include <memory>

#include "generic/res/ResStream.h"
#include "talvek/io/IReadFile.h"

class CustomReadFile : public talvek::io::IReadFile {
public:
    explicit CustomReadFile(int id);
    ~CustomReadFile() override;
    CustomReadFile(const CustomReadFile&) = delete;
    CustomReadFile& operator=(const CustomReadFile&) = delete;

    int read(void* buffer, unsigned int sizeToRead) override;
    // True while open, whatever position the stream then takes; false for an offset beyond the
    // stream's 32-bit positions.
    bool seek(long finalPos, bool relativeMovement) override;
    // A new file on the same resource at this file's position.
    talvek::io::IReadFile* clone() const override;
    long getSize() const override;
    long getPos() const override;
    // The resource's path below the data root, as the index names it.
    const char* getFileName() const override;
    // The data root joined with the file name, in the application's one path buffer (overwritten
    // by its next path); "" without an application.
    const char* getFullPath() const override;

    bool isOpen() const { return m_stream != nullptr; }
    // The stream found the resource's bytes, plain or packed.
    bool hasData() const { return m_stream && m_stream->IsValid(); }
    int getId() const { return m_id; }

private:
    int m_id;
    std::unique_ptr<ResStream> m_stream;
};
