/*
 * Supplies the parts of a stream that can be built from Read, Write, Seek and Tell, with neutral
 * defaults for the rest.
 */
#include "generic/io/Stream.h"

#include <algorithm>

Stream::~Stream() = default;

void Stream::Close()
{
    m_isOpen = false;
}

int Stream::Write(Stream& source, int count)
{
    char buffer[1024];
    int copied = 0;
    while (count > 0) {
        const int chunk = std::min(count, static_cast<int>(sizeof buffer));
        const int got = source.Read(buffer, chunk);
        const int written = got > 0 ? Write(buffer, got) : 0;
        // Added before the check so that a short last chunk counts: asked for 1500 bytes with 1200
        // left, it copies 1024 and 176.
        copied += written;
        if (got != chunk || written != got)
            break;
        count -= chunk;
    }
    return copied;
}

int Stream::Peek(void* buffer, int count)
{
    const int position = Tell();
    const int got = Read(buffer, count);
    Seek(position, 0);
    return got;
}

int Stream::FillWindow()
{
    return 0;
}

int Stream::Size()
{
    return 0;
}

bool Stream::IsAtEnd()
{
    return Tell() == Size();
}

int Stream::Read()
{
    signed char byte = 0;
    return Read(&byte, 1) == 1 ? byte : 0;
}

void Stream::Write(char byte)
{
    Write(&byte, 1);
}
