// A stream over a stdio file. When a file cannot be opened, the packed resource store takes over
// (see PackedFile.h): the stream then serves the unpacked bytes from memory, read-only, and
// reads there are all or nothing. Blocks of Load and of the memory content come from the C heap.
// The read window is the whole content after the position in memory, and a block of up to
// kWindowSize bytes read ahead from a plain file.
#pragma once

#include <cstdio>

#include "generic/io/Stream.h"

class FileStream : public Stream {
public:
    // Open modes: 0 or 1 read ("rb"), 2 or 3 update ("r+b"), 8 or 10 append ("ab"), any value
    // with 0x10 or 0x20 create or truncate ("wb+"); other values are refused.
    static constexpr int kModeRead = 1;
    static constexpr int kModeUpdate = 2;
    static constexpr int kModeCreate = 0x20;
    static constexpr int kWindowSize = 4096;

    FileStream();
    FileStream(const char* path, int mode);
    ~FileStream() override;

    // True only when the plain file opened: after the packed store supplied the content it is
    // false, while the stream is readable (IsValid).
    bool Open(const char* path, int mode);
    void Close() override;

    using Stream::Read;
    using Stream::Write;
    int Read(void* buffer, int count) override;
    // 0 in memory.
    int Write(const void* data, int count) override;
    // In memory the position may be set outside the content; reads there give nothing.
    void Seek(int offset, int whence) override;
    int Tell() const override;
    int Size() override;
    bool IsValid() const;
    bool IsInMemory() const { return m_inMemory; }

    // A whole file as one block (free with Unload) and its size; null (size 0) when it can be
    // opened neither as a plain file nor from the packed store, or cannot be read whole.
    static void* Load(const char* path, int* size);
    static void Unload(void* block);
    // Removes "./" followed by the name; false when it fails or the name is too long.
    static bool Delete(const char* name);
    // Creates or truncates the file; true when it opened.
    static bool Create(const char* name);
    static unsigned fletcher32(const unsigned char* bytes, int count);

protected:
    int FillWindow() override;

private:
    // Moves the position back to the first unread byte of the window and drops the window.
    void settleWindow();
    // Moves within the window of a plain file when the target lies in it; false otherwise.
    bool seekInWindow(int offset, int whence);
    // Makes a plain file ready to read after a write.
    void afterWrite();
    bool openPacked(const char* path);
    // Unpacks the packed file open in m_file into the memory content; closes the file.
    bool decodeLzma();
    void takeCopy(const unsigned char* data, int size);

    FILE* m_file = nullptr;
    char m_packedPath[255] = "";
    bool m_inMemory = false;
    unsigned char* m_data = nullptr;
    int m_size = 0;
    int m_position = 0;
    bool m_keep = false;
    // A plain file was written since it was last read.
    bool m_wrote = false;
    unsigned char m_window[kWindowSize];
};
