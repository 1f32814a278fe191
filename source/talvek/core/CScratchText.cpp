/*
 * Borrows process-buffer heap room for one text and can fill it with a lower-cased copy.
 */
#include "talvek/core/CScratchText.h"

#include <cstring>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace core {

CScratchText::CScratchText(const char* text, const char* failure)
    : m_previousExcess(isProcessBufferHeapExcessEnabled()), m_text(text)
{
    // Switched on before the allocation so that this request already falls under it.
    setProcessBufferHeapExcessEnabled(true);
    m_room = static_cast<char*>(allocProcessBuffer(static_cast<int>(std::strlen(text) + 1)));
    if (!m_room)
        os::Printer::log(failure, text, ELL_ERROR);
}

CScratchText::~CScratchText()
{
    releaseProcessBuffer(m_room);
    setProcessBufferHeapExcessEnabled(m_previousExcess);
}

char* CScratchText::lowerCopy() const
{
    if (!m_room)
        return nullptr;
    const char* in = m_text;
    char* out = m_room;
    // The terminator is stored before the test ends the loop, so "Ab" writes three bytes, exactly
    // the room reserved.
    while ((*out++ = lowerAscii(*in++)) != '\0') {
    }
    return m_room;
}

}  // namespace core
}  // namespace talvek
