// An open file of the audio file system, and a window of one (a stored zip member). Every
// operation goes through the file system's callback table (FileSystemInterface::m_IOFunc).
// Made and closed by the file system; used on the thread that drives the engine.
#pragma once

namespace sonvel {

// Access modes of the open callback (fopen modes "r", "w", "a", "r+", "w+", "a+", then the same
// with "b"). Every reader of the engine opens with SONVEL_FILE_READ_BINARY.
enum SonvelFileAccessMode {
    SONVEL_FILE_READ = 0,
    SONVEL_FILE_WRITE = 1,
    SONVEL_FILE_APPEND = 2,
    SONVEL_FILE_READ_UPDATE = 3,
    SONVEL_FILE_WRITE_UPDATE = 4,
    SONVEL_FILE_APPEND_UPDATE = 5,
    SONVEL_FILE_READ_BINARY = 6,
    SONVEL_FILE_WRITE_BINARY = 7,
    SONVEL_FILE_APPEND_BINARY = 8,
    SONVEL_FILE_READ_UPDATE_BINARY = 9,
    SONVEL_FILE_WRITE_UPDATE_BINARY = 10,
    SONVEL_FILE_APPEND_UPDATE_BINARY = 11
};

// Plain stdio meaning at this level.
enum SonvelFileSeekOrigin { SONVEL_SEEK_SET = 0, SONVEL_SEEK_CUR = 1, SONVEL_SEEK_END = 2 };

class FileInterface {
public:
    // handle: what the open callback returned (owned: the file system closes it).
    explicit FileInterface(void* handle, bool limited = false)
        : m_handle(handle), m_limited(limited)
    {
    }
    virtual ~FileInterface() = default;
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    // Elements read; 0 without handle, buffer or callback.
    virtual int Read(void* buf, int size, int count);
    // 0 on success; -1 without handle or callback.
    virtual int Seek(int offset, SonvelFileSeekOrigin origin);
    // The position; -1 without handle or callback.
    virtual int Tell();
    // Elements written; 0 without handle, data or callback.
    virtual int Write(const void* data, int size, int count);
    virtual void* GetFilePtr() { return m_handle; }

    bool IsLimited() const { return m_limited; }

protected:
    void* m_handle;
    bool m_limited;
};

// A window [start, start + size) of another file. Positions are relative to the window; the
// handle is expected to stand at start + position.
class FileLimited : public FileInterface {
public:
    // Seeks the handle to window position 0 at once.
    FileLimited(void* handle, int start, int size);

    // Reads only whole elements that lie inside the window.
    int Read(void* buf, int size, int count) override;
    // Origins 0 and 1 fail beyond the window (position = window size) or before it (position =
    // -1); origin 2 takes offsets from -size to 0.
    int Seek(int offset, SonvelFileSeekOrigin origin) override;
    int Tell() override { return m_position; }
    int Write(const void*, int, int) override { return 0; }

private:
    int m_start;
    int m_size;
    int m_position = 0;
};

}  // namespace sonvel
