// Walks a text unit by unit: 8-bit texts byte by byte, and 16-bit texts (marked by the leading
// bytes 0xFF 0xFE, or forced) by little-endian units. A unit whose high byte is 2 stands for its
// low byte alone.
#pragma once

class StringIterator {
public:
    StringIterator(const char* text, bool forceUnicode);

    // The unit at the position: 0 to 255 for 8-bit texts; 0 for any other step.
    int operator*() const;
    StringIterator operator++(int);

    static bool IsUnicode(const char* text);
    // Units up to the first 0.
    static int Length(const char* text);
    // The text behind the marker bytes 0xFF 0xFE when present.
    static const char* Start(const char* text);
    // The first unit equal to the value, or null.
    static char* StrChr(char* text, int value);

    int GetStep() const { return m_step; }
    int GetPosition() const { return m_position; }

private:
    const unsigned char* m_text;
    int m_position = 0;
    int m_step = 1;
};
