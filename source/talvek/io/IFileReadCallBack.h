// The byte source an XML reader takes its whole text from. Implementations decide where the bytes
// live (a file, memory); the reader asks once for the size and once for the bytes.
#pragma once

namespace talvek {
namespace io {

class IFileReadCallBack {
public:
    virtual ~IFileReadCallBack() = default;

    // Copies up to sizeToRead bytes into buffer; returns the number copied (0 at the end or on
    // failure).
    virtual int read(void* buffer, int sizeToRead) = 0;
    // The number of bytes the source holds, or a negative value when it cannot tell.
    virtual int getSize() = 0;
};

}  // namespace io
}  // namespace talvek
