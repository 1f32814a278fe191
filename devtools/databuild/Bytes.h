// A little-endian byte buffer that the kit's writers fill: appends, patches of earlier fields,
// alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace databuild {

// Writes the bytes as the whole file at the path; false with the reason in `error`.
bool writeFileBytes(const std::string& path, const void* bytes, size_t size, std::string& error);

// Runs a program found on the path (arguments[0]) in the folder, without a shell; false with the
// reason in `error` when it cannot start or does not exit with 0.
bool runProgram(const std::string& folder, std::vector<std::string> arguments, std::string& error);

class Bytes {
public:
    void u8(uint8_t value) { m_data.push_back(value); }
    void i16(int32_t value);
    void i32(int32_t value);
    void f32(float value);
    void raw(const void* data, size_t size);
    void raw(const std::string& text) { raw(text.data(), text.size()); }
    // An int32 length, then the bytes.
    void string32(const std::string& text);
    // An int16 length, then the bytes.
    void string16(const std::string& text);
    // Overwrites a field written before.
    void patchI16(size_t offset, int32_t value);
    void patchI32(size_t offset, int32_t value);
    // Pads with the fill byte up to a multiple of `alignment`.
    void align(size_t alignment, uint8_t fill = 0);

    size_t size() const { return m_data.size(); }
    const std::vector<uint8_t>& data() const { return m_data; }
    std::vector<uint8_t>& data() { return m_data; }

private:
    void put(size_t offset, uint32_t value, int size);

    std::vector<uint8_t> m_data;
};

}  // namespace databuild
