/*
 * Lays out a version block in a growing byte array: Append copies bytes after the current length,
 * AppendWord stores words low byte first, AlignToDword pads to four-byte boundaries, and SetWordAt
 * overwrites a word already appended.
 */
#include "build/VersionInfoBuffer.h"

#include <cstring>

namespace {
constexpr size_t kInitialCapacity = 1024;
}

CVersionInfoBuffer::CVersionInfoBuffer()
    : m_nLength(0), m_nCapacity(kInitialCapacity), m_pData(new std::uint8_t[kInitialCapacity])
{
}

CVersionInfoBuffer::~CVersionInfoBuffer() = default;

void CVersionInfoBuffer::Append(const void* pData, size_t nCount)
{
    if (nCount == 0)
        return;
    const size_t needed = m_nLength + nCount;
    if (needed > m_nCapacity) {
        // Rounds up with a spare kilobyte: needed 1500 gives 3547 with the low ten bits cleared,
        // 3072.
        const size_t capacity = (needed + 2047) & ~size_t(1023);
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[capacity]);
        std::memcpy(data.get(), m_pData.get(), m_nLength);
        m_pData = std::move(data);
        m_nCapacity = capacity;
    }
    std::memcpy(m_pData.get() + m_nLength, pData, nCount);
    m_nLength = needed;
}

void CVersionInfoBuffer::AppendWord(std::uint16_t wValue)
{
    const std::uint8_t bytes[2] = {std::uint8_t(wValue), std::uint8_t(wValue >> 8)};
    Append(bytes, 2);
}

void CVersionInfoBuffer::AlignToDword()
{
    static const std::uint8_t zeros[3] = {0, 0, 0};
    // The outer modulo turns a full pad of 4 into 0: length 6 adds 2 zeros, length 8 adds none.
    Append(zeros, (4 - m_nLength % 4) % 4);
}

// Leaves the length unchanged; the offset and the byte after it must lie within bytes already
// appended.
void CVersionInfoBuffer::SetWordAt(size_t nOffset, std::uint16_t wValue)
{
    m_pData[nOffset] = std::uint8_t(wValue);
    m_pData[nOffset + 1] = std::uint8_t(wValue >> 8);
}
