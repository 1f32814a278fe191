// What the audio fuzz targets share: a log that drops every line (bad input logs on nearly every
// run, which would bury the fuzzer's own output) and a decoder set up over the input bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/SonvelAlloc.h"
#include "decoders/DecoderInterface.h"
#include "platform/AndroidLogSink.h"
#include "streams/StreamMemoryBuffer.h"

namespace fuzzsupport {

inline void dropLogLine(int, const char*, const char*, void*) {}

inline void silenceLog()
{
    platform::setAndroidLogSink(dropLogLine, nullptr);
}

// A memory stream over the input, which it neither copies nor owns, and a decoder made by
// `factory`; both are deleted with the holder, so cursors made on them are destroyed first.
class DecoderOverBytes {
public:
    DecoderOverBytes(const uint8_t* data, size_t size,
                     sonvel::DecoderInterface* (*factory)(void* argument))
    {
        sonvel::StreamMemoryBufferParams params = {const_cast<uint8_t*>(data),
                                                   static_cast<int>(size), false, false};
        stream = sonvel::StreamMemoryBufferFactory(&params);
        decoder = factory(nullptr);
    }
    ~DecoderOverBytes()
    {
        sonvel::Delete(decoder);
        sonvel::Delete(stream);
    }
    DecoderOverBytes(const DecoderOverBytes&) = delete;
    DecoderOverBytes& operator=(const DecoderOverBytes&) = delete;

    sonvel::StreamInterface* stream;
    sonvel::DecoderInterface* decoder;
};

}  // namespace fuzzsupport
