// Shared helpers of the audio engine's tests: the fixture sounds made by make_fixtures.sh, byte
// builders for hand-made files, owners that tear streams and decoders down in the engine's
// order, and a test base that checks every allocation of the engine was freed.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"
#include "streams/FileSystemInterface.h"
#include "streams/StreamCFile.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamMemoryBuffer.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/sonvel/SonvelAllocCounter.h"

namespace sonveltest {

// The folder of fixture sounds (next to the test program), made on first use; concurrent test
// processes wait for one another.
inline const std::string& fixtureDir()
{
    static const std::string dir = [] {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        std::string base = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
        base = base.substr(0, base.rfind('/'));
        const std::string out = base + "/sonvel-fixtures";
        const std::string script = testsupport::testSourceDir() + "/sonvel/make_fixtures.sh";
        const int status = testsupport::runCommand(
            "flock " + testsupport::shellQuote(out + ".lock") + " bash " +
            testsupport::shellQuote(script) + " " + testsupport::shellQuote(out));
        if (status != 0)
            throw std::runtime_error("make_fixtures.sh failed");
        return out;
    }();
    return dir;
}

inline std::string fixture(const std::string& name)
{
    return fixtureDir() + "/" + name;
}

inline std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    return bytesOf(testsupport::readFile(path));
}

inline std::string le16(unsigned value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string le32(uint32_t value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

// One RIFF chunk: id, size (the body's length unless given) and body, padded to an even length.
inline std::string chunk(const std::string& id, const std::string& body, int64_t size = -1)
{
    std::string out =
        id + le32(size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size)) +
        body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

inline std::string riffWave(const std::string& chunks)
{
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// The 16-byte body of a "fmt " chunk.
inline std::string fmtBody(unsigned tag, unsigned channels, uint32_t rate, unsigned blockAlign,
                           unsigned bits)
{
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) +
           le16(bits);
}

// A stream over memory or a file, with one cursor, destroyed through its owner.
class StreamHolder {
public:
    // A copy of the bytes.
    explicit StreamHolder(const std::vector<uint8_t>& bytes)
    {
        sonvel::StreamMemoryBufferParams params = {const_cast<uint8_t*>(bytes.data()),
                                                   static_cast<int>(bytes.size()), true, false};
        stream = sonvel::StreamMemoryBufferFactory(&params);
        cursor = stream ? stream->CreateNewCursor() : nullptr;
    }
    // A C-file stream on the path.
    explicit StreamHolder(const std::string& path)
    {
        stream = sonvel::StreamCFileFactory(const_cast<char*>(path.c_str()));
        cursor = stream ? stream->CreateNewCursor() : nullptr;
    }
    ~StreamHolder()
    {
        if (stream) {
            stream->DestroyCursor(cursor);
            sonvel::Delete(stream);
        }
    }
    StreamHolder(const StreamHolder&) = delete;
    StreamHolder& operator=(const StreamHolder&) = delete;

    sonvel::StreamInterface* stream = nullptr;
    sonvel::StreamCursorInterface* cursor = nullptr;
};

// A decoder with one cursor on a stream of its own.
class DecoderHolder {
public:
    DecoderHolder(sonvel::DecoderFactory factory, void* argument, const std::vector<uint8_t>& bytes)
        : source(bytes)
    {
        open(factory, argument);
    }
    DecoderHolder(sonvel::DecoderFactory factory, void* argument, const std::string& path)
        : source(path)
    {
        open(factory, argument);
    }
    ~DecoderHolder()
    {
        if (decoder) {
            decoder->DestroyCursor(cursor);
            sonvel::Delete(decoder);
        }
    }
    DecoderHolder(const DecoderHolder&) = delete;
    DecoderHolder& operator=(const DecoderHolder&) = delete;

    const sonvel::TrackParams& params() const { return cursor->GetTrackParams(); }
    int frameBytes() const { return params().channels * params().bitsPerSample / 8; }

    // Decodes in requests of `chunkBytes` until a request gives nothing or `limit` bytes came.
    std::vector<uint8_t> decodeAll(int chunkBytes = 4096, size_t limit = 64u << 20)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buffer(static_cast<size_t>(chunkBytes));
        while (out.size() < limit) {
            const int got = cursor->Decode(buffer.data(), chunkBytes);
            if (got <= 0)
                break;
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        }
        return out;
    }

    StreamHolder source;
    sonvel::DecoderInterface* decoder = nullptr;
    sonvel::DecoderCursorInterface* cursor = nullptr;

private:
    void open(sonvel::DecoderFactory factory, void* argument)
    {
        decoder = factory(argument);
        if (decoder)
            cursor = decoder->CreateNewCursor(source.cursor);
    }
};

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Every test checks that what the engine allocated was freed, the file-system singleton
// included.
class SonvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sonvel::FileSystemInterface::DestroyInstance();
        m_check = new testsupport::SonvelAllocationCheck();
    }
    void TearDown() override
    {
        sonvel::FileSystemInterface::DestroyInstance();
        EXPECT_EQ(m_check->leaked(), 0) << "engine blocks not freed";
        delete m_check;
    }

private:
    testsupport::SonvelAllocationCheck* m_check = nullptr;
};

}  // namespace sonveltest
