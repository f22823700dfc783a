// Little-endian numbers in byte buffers, the order of every resource format.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Byte 0 is the low byte: the bytes 0x34, 0x12 give 0x1234. At least two bytes must be readable at
// p.
inline std::uint16_t ReadLE16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, so byte 3 lands in bits 24 to 31 without passing through
// a signed int.
inline std::uint32_t ReadLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline void AppendLE16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// Low half first, so 0x12345678 appends the bytes 78 56 34 12.
inline void AppendLE32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    AppendLE16(out, std::uint16_t(v));
    AppendLE16(out, std::uint16_t(v >> 16));
}

} // namespace platform
