// A file stream on a resource id of the resource index: the plain file below the data root, or
// its packed form. An id the index does not hold (or no index) gives an empty stream.
#pragma once

#include "generic/io/FileStream.h"

class ResStream : public FileStream {
public:
    explicit ResStream(int id);
    ~ResStream() override;
};
