/*
 * Implements a byte stream cipher whose state is three 32-bit keys. Start seeds the keys from the
 * password, and StartEntry reseeds them and encrypts an entry's header. Encrypt then turns each
 * byte into ciphertext and steps the keys, so output depends on every byte before it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "build/ZipFormat.h"

namespace zipwriter {

// The traditional PKWARE stream cipher (APPNOTE 6.1).
class PkwareCipher
{
public:
    // The table is kept by pointer and must outlive the cipher; CrcByte indexes it with values 0
    // to 255.
    explicit PkwareCipher(const std::uint32_t* crcTable) : m_table(crcTable) {}

    void Start(const std::string& password)
    {
        m_keys[0] = 0x12345678u;
        m_keys[1] = 0x23456789u;
        m_keys[2] = 0x34567890u;
        for (unsigned char c : password)
            Advance(c);
    }

    // Each entry starts the cipher anew: the keys from the password, then its
    // encryption header, encrypted into out.
    void StartEntry(const std::string& password, const std::uint8_t (&header)[kEncryptionHeaderLength],
                    std::uint8_t (&out)[kEncryptionHeaderLength])
    {
        Start(password);
        Encrypt(header, out, kEncryptionHeaderLength);
    }

    void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            // The keystream byte comes only from the low 16 bits of key 2, with bit 1 forced on.
            const std::uint32_t t = (m_keys[2] & 0xFFFFu) | 2u;
            const std::uint8_t plain = in[i];
            out[i] = static_cast<std::uint8_t>(plain ^ ((t * (t ^ 1u)) >> 8));
            // The keys step with the plaintext byte, not the ciphertext.
            Advance(plain);
        }
    }

private:
    std::uint32_t CrcByte(std::uint32_t crc, std::uint8_t b) const
    {
        return m_table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    }

    void Advance(std::uint8_t plain)
    {
        m_keys[0] = CrcByte(m_keys[0], plain);
        // Unsigned arithmetic wraps modulo 2^32; key 1's top byte then feeds key 2.
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFFu)) * 134775813u + 1u;
        m_keys[2] = CrcByte(m_keys[2], static_cast<std::uint8_t>(m_keys[1] >> 24));
    }

    const std::uint32_t* m_table;
    std::uint32_t m_keys[3] = {};
};

} // namespace zipwriter
