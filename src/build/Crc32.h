// CRC_32: the table-driven CRC-32 of ZIP and IEEE 802.3 (reflected polynomial
// 0xEDB88320, start value all ones, final complement). Owned by whoever needs a
// checksum; the archive trailer (CMyExeFileCRC) derives from it, and the web
// server program uses it to check that trailer.
#pragma once

#include <cstddef>
#include <cstdint>

class CRC_32
{
public:
    CRC_32() { InitCrcTable(); }

    // crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF] for each byte; a count of 0
    // leaves crc untouched.
    static void UpdateCrc(std::size_t count, const std::uint8_t* bytes, const std::uint32_t* table,
                          std::uint32_t& crc);

    // CRC-32 of a buffer; a missing pointer or a count of 0 gives 0, which is
    // also the CRC-32 of no bytes.
    static std::uint32_t ComputeBufferCrc(const std::uint32_t* table, const void* bytes, std::size_t count);

    const std::uint32_t* GetCrcTable() const { return m_crcTable; }

private:
    void InitCrcTable();

    std::uint32_t m_crcTable[256];
};
