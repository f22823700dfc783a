// CVersionInfoBuffer: the growing byte buffer in which CVersionInfo lays out
// a version block before writing it. Lives for one write only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CVersionInfoBuffer
{
public:
    CVersionInfoBuffer();
    virtual ~CVersionInfoBuffer();

    CVersionInfoBuffer(const CVersionInfoBuffer&) = delete;
    CVersionInfoBuffer& operator=(const CVersionInfoBuffer&) = delete;

    // Grows to (needed + 2047) with the low ten bits cleared when the bytes
    // do not fit: a multiple of 1024 with at least 1024 bytes to spare.
    void Append(const void* pData, size_t nCount);

    void AppendWord(std::uint16_t wValue);
    // Zero bytes up to the next multiple of 4 of the length.
    void AlignToDword();
    void SetWordAt(size_t nOffset, std::uint16_t wValue);

    size_t m_nLength;
    size_t m_nCapacity;
    std::unique_ptr<std::uint8_t[]> m_pData;
};
