#pragma once

#include <cstddef>
#include <cstdint>

// Reads little-endian fields from the front of a fuzz input; past its end every
// field reads as 0, so short inputs still make a complete (quiet) case.
class ByteReader
{
public:
    ByteReader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    uint32_t u8() { return pos < size ? data[pos++] : 0u; }
    uint32_t u16() { return u8() | (u8() << 8); }
    uint32_t u24() { return u16() | (u8() << 16); }
    size_t remaining() const { return size - pos; }
    const uint8_t* current() const { return data + pos; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};
