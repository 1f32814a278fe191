// Room for a short-lived copy of a text on the process-buffer heap, with excess allocation
// enabled for the copy's life (the previous setting comes back afterwards), so that long names
// still get their copy. Renderer thread only.
#pragma once

namespace talvek {
namespace core {

// ASCII capitals become small letters; every other byte stays.
inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

class CScratchText {
public:
    // Room for the text and its end; when there is none, logs `failure` with the text as an
    // error and get() is null.
    CScratchText(const char* text, const char* failure);
    ~CScratchText();
    CScratchText(const CScratchText&) = delete;
    CScratchText& operator=(const CScratchText&) = delete;

    // The room (uninitialised), or null.
    char* get() const { return m_room; }
    // Fills the room with the text lower-cased; null when there is no room.
    char* lowerCopy() const;

private:
    bool m_previousExcess;
    const char* m_text;
    char* m_room;
};

}  // namespace core
}  // namespace talvek
