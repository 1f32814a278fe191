// Stream type 1: a file opened through the audio file system. The stream measures the file once;
// each cursor opens its own handle, so cursors never disturb each other.
#pragma once

#include "core/Text.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamInterface.h"

namespace sonvel {

class FileInterface;
class FileSystemInterface;

class StreamCFile : public StreamInterface {
public:
    // With a path, runs Init at once.
    explicit StreamCFile(const char* path);

    // Measures the file (size 0 and an error line when it cannot be opened).
    void Init() override;
    // Null while the size is not above 0.
    StreamCursorInterface* CreateNewCursor() override;
    void DestroyCursor(StreamCursorInterface* cursor) override;
    int GetType() override { return SONVEL_STREAM_CFILE; }

    const Text& GetPath() const { return m_path; }
    FileSystemInterface* GetFileSystem() const { return m_fileSystem; }

private:
    Text m_path;
    FileSystemInterface* m_fileSystem = nullptr;
};

class StreamCFileCursor : public StreamCursorInterface {
public:
    explicit StreamCFileCursor(StreamCFile* stream) : m_stream(stream) {}
    ~StreamCFileCursor() override;

    // Opens the stream's file (a warning line when that fails; the cursor then reads nothing).
    void Init() override;
    // Closes the file.
    void Shutdown() override;
    // A target outside 0 to the size forgets the cached position and fails.
    int Seek(int offset, int origin) override;
    bool IsSeekable() override { return true; }
    int Tell() override;
    int Read(unsigned char* dst, int len) override;
    // True without a file, and from the last byte on (position >= size - 1).
    bool EndOfStream() override;

private:
    // The cached position, asked from the file when not known.
    int Position();

    StreamCFile* m_stream;
    FileInterface* m_file = nullptr;
    int m_position = -1;
};

// path: the file's path (zero-terminated). Null when out of memory.
StreamInterface* StreamCFileFactory(void* path);

}  // namespace sonvel
