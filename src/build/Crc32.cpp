/*
 * Builds the reflected CRC-32 lookup table and runs the byte-at-a-time update over it;
 * ComputeBufferCrc wraps UpdateCrc with the all-ones start and the final complement.
 */
#include "build/Crc32.h"

namespace {

// Reverses the low bits of value: Reflect(1, 8) is 0x80, and bits above the count are dropped.
std::uint32_t Reflect(std::uint32_t value, int bits)
{
    std::uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

} // namespace

void CRC_32::InitCrcTable()
{
    // The textbook construction: divide each reflected byte by the unreflected
    // polynomial, then reflect the remainder. It yields the usual reflected table.
    const std::uint32_t polynomial = 0x04C11DB7u;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value << 1) ^ ((value & 0x80000000u) ? polynomial : 0u);
        m_crcTable[i] = Reflect(value, 32);
    }
}

void CRC_32::UpdateCrc(std::size_t count, const std::uint8_t* bytes, const std::uint32_t* table,
                       std::uint32_t& crc)
{
    std::uint32_t value = crc;
    for (std::size_t i = 0; i < count; ++i)
        value = (value >> 8) ^ table[(value ^ bytes[i]) & 0xFFu];
    crc = value;
}

std::uint32_t CRC_32::ComputeBufferCrc(const std::uint32_t* table, const void* bytes, std::size_t count)
{
    // Returning 0 here matches what the full path would give for no bytes, since the complement of
    // the all-ones start is 0.
    if (bytes == nullptr || count == 0)
        return 0;
    std::uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc(count, static_cast<const std::uint8_t*>(bytes), table, crc);
    return ~crc;
}
