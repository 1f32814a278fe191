// The XML reader's byte source over an engine file. Holds one reference to the file for its
// lifetime; reads from the file's current position.
#pragma once

#include "talvek/io/IFileReadCallBack.h"

namespace talvek {
namespace io {

class IReadFile;

class CXMLFileReadCallBack : public IFileReadCallBack {
public:
    explicit CXMLFileReadCallBack(IReadFile* file);
    ~CXMLFileReadCallBack() override;
    CXMLFileReadCallBack(const CXMLFileReadCallBack&) = delete;
    CXMLFileReadCallBack& operator=(const CXMLFileReadCallBack&) = delete;

    int read(void* buffer, int sizeToRead) override;
    // The file's size; -1 when it does not fit an int.
    int getSize() override;

private:
    IReadFile* m_file;
};

}  // namespace io
}  // namespace talvek
