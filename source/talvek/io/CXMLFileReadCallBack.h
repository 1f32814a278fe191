// The XML reader's byte source over an engine file. Holds one reference to the file for its
// lifetime; reads from the file's current position.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IFileReadCallBack.h"
#include "talvek/io/IReadFile.h"

namespace talvek {
namespace io {

class CXMLFileReadCallBack : public IFileReadCallBack {
public:
    explicit CXMLFileReadCallBack(IReadFile* file);
    CXMLFileReadCallBack(const CXMLFileReadCallBack&) = delete;
    CXMLFileReadCallBack& operator=(const CXMLFileReadCallBack&) = delete;

    int read(void* buffer, int sizeToRead) override;
    // The file's size; -1 when it does not fit an int.
    int getSize() override;

private:
    boost::intrusive_ptr<IReadFile> m_file;
};

}  // namespace io
}  // namespace talvek
