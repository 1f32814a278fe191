#include "decoders/VorbisCommentCheck.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "streams/StreamCursorInterface.h"

// Ogg framing as stb_vorbis reads it: pages of "OggS", a version byte (0), flags (1 = continues
// a packet, 2 = first page, 4 = last page), 20 bytes of positions, serial, sequence and CRC
// (not checked), a segment count and that many lacing values, then the segments; a packet is
// the segments up to one shorter than 255 bytes, across pages. A Vorbis stream starts with a
// page holding only the 30-byte identification packet; the comment packet (type 3, "vorbis",
// vendor length and vendor, comment count, then per comment a length and the text, lengths as
// 32-bit little-endian) starts the next page. Every step below mirrors the library's, quirks
// included, so that the packet ends here exactly where it ends for the library.

namespace sonvel {
namespace {

constexpr int kEndOfPacket = -1;
constexpr unsigned kFlagContinued = 1;
constexpr unsigned kFlagFirst = 2;
constexpr unsigned kFlagLast = 4;
constexpr int kIdentificationPacketSize = 30;
// The largest length the library's rounding of allocation sizes does not overflow.
constexpr uint32_t kLargestLength = INT_MAX - 8;

class StbPacketWalk {
public:
    explicit StbPacketWalk(StreamCursorInterface* stream) : m_stream(stream) {}

    // The library's get8: a byte, 0 at the end of the data.
    int Get8()
    {
        unsigned char byte;
        return m_stream->Read(&byte, 1) == 1 ? byte : 0;
    }

    // The library's start_page.
    bool StartPage()
    {
        if (Get8() != 'O' || Get8() != 'g' || Get8() != 'g' || Get8() != 'S')
            return false;
        if (Get8() != 0)
            return false;
        m_flags = static_cast<unsigned>(Get8());
        for (int i = 0; i < 20; ++i)
            Get8();
        m_segmentCount = Get8();
        // Its whole-element read of zero lacing values fails too.
        if (m_segmentCount == 0 || m_stream->Read(m_segments, m_segmentCount) != m_segmentCount)
            return false;
        m_nextSegment = 0;
        return true;
    }

    // The library's start_packet.
    bool StartPacket()
    {
        while (m_nextSegment == -1) {
            if (!StartPage() || (m_flags & kFlagContinued))
                return false;
        }
        m_lastSegment = false;
        m_bytesInSegment = 0;
        return true;
    }

    // The library's next_segment: the next segment's length, 0 at the packet's end or a failed
    // page.
    int NextSegment()
    {
        if (m_lastSegment)
            return 0;
        if (m_nextSegment == -1) {
            if (!StartPage()) {
                m_lastSegment = true;
                return 0;
            }
            // The library reports the error and leaves its state as it is.
            if (!(m_flags & kFlagContinued))
                return 0;
        }
        const int length = m_segments[m_nextSegment++];
        if (length < 255)
            m_lastSegment = true;
        if (m_nextSegment >= m_segmentCount)
            m_nextSegment = -1;
        m_bytesInSegment = length;
        return length;
    }

    // The library's get8_packet: a byte of the packet, kEndOfPacket past its end.
    int Get8Packet()
    {
        if (m_bytesInSegment == 0) {
            if (m_lastSegment || NextSegment() == 0)
                return kEndOfPacket;
        }
        --m_bytesInSegment;
        return Get8();
    }

    // Four packet bytes, little-endian; false when the packet ends among them.
    bool Get32Packet(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int byte = Get8Packet();
            if (byte == kEndOfPacket)
                return false;
            value |= static_cast<uint32_t>(byte) << (8 * i);
        }
        return true;
    }

    // Skips `count` packet bytes; false when the packet ends first.
    bool SkipPacket(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            if (Get8Packet() == kEndOfPacket)
                return false;
        }
        return true;
    }

    unsigned Flags() const { return m_flags; }
    int SegmentCount() const { return m_segmentCount; }
    int Segment(int index) const { return m_segments[index]; }

private:
    StreamCursorInterface* m_stream;
    unsigned char m_segments[255] = {};
    unsigned m_flags = 0;
    int m_segmentCount = 0;
    int m_nextSegment = -1;
    int m_bytesInSegment = 0;
    bool m_lastSegment = false;
};

long long rounded(long long bytes)
{
    return (bytes + 7) & ~7LL;
}

}  // namespace

long long VorbisCommentHeaderBytes(StreamCursorInterface* stream)
{
    if (!stream)
        return 0;
    StbPacketWalk walk(stream);
    if (!walk.StartPage() || !(walk.Flags() & kFlagFirst) || (walk.Flags() & kFlagLast) ||
        (walk.Flags() & kFlagContinued) || walk.SegmentCount() != 1 ||
        walk.Segment(0) != kIdentificationPacketSize)
        return 0;
    // The identification packet is read byte by byte, outside the packet logic.
    for (int i = 0; i < kIdentificationPacketSize; ++i)
        walk.Get8();
    if (!walk.StartPage() || !walk.StartPacket() || walk.NextSegment() == 0)
        return 0;
    unsigned char kind[7];
    for (unsigned char& byte : kind) {
        const int value = walk.Get8Packet();
        if (value == kEndOfPacket)
            return 0;
        byte = static_cast<unsigned char>(value);
    }
    if (kind[0] != 3 || std::memcmp(kind + 1, "vorbis", 6) != 0)
        return 0;

    uint32_t vendor = 0;
    if (!walk.Get32Packet(vendor) || vendor > kLargestLength || !walk.SkipPacket(vendor))
        return -1;
    uint32_t count = 0;
    if (!walk.Get32Packet(count) || count > kLargestLength / sizeof(char*))
        return -1;
    long long bytes =
        rounded(vendor + 1LL) + rounded(static_cast<long long>(count) * sizeof(char*));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!walk.Get32Packet(length) || length > kLargestLength || !walk.SkipPacket(length))
            return -1;
        bytes += rounded(length + 1LL);
    }
    return bytes;
}

}  // namespace sonvel
