/*
 * Turns the scrambled archive password back into its bytes. Line breaks are dropped, the rest is
 * decoded as standard base64, and each decoded byte is XORed with the key byte at its position
 * modulo the key size. Malformed text throws CHalvexError, so a partial password is never
 * returned.
 */
#include "halvex/ArchivePassword.h"

#include "halvex/HalvexError.h"

#include <ScrambleKey.h>

namespace halvex {

namespace {

// Maps a character of the standard base64 alphabet to its 6-bit value, 0 to 63. Any other
// character gives -1, which the decoder rejects.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string UnscrambleArchivePassword(const std::string& scrambled)
{
    const CHalvexError bad("the archive password is not valid scrambled text");

    // The line breaks carry nothing; everything else must form whole groups.
    std::string text;
    text.reserve(scrambled.size());
    for (char c : scrambled)
        if (c != '\r' && c != '\n')
            text += c;
    if (text.size() % 4 != 0)
        throw bad;

    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        int padding = 0;
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char c = text[group + i];
            int v = 0;
            if (c == '=') {
                // Padding only ends the last group, and never covers more than two characters.
                if (!last || i < 2)
                    throw bad;
                ++padding;
            } else {
                if (padding > 0 || (v = Base64Value(c)) < 0)
                    throw bad;
            }
            // Each group packs four 6-bit values into 24 bits, and '=' adds zero bits. For
            // example, "QQ==" gives 16<<18 | 16<<12 = 0x410000, and with two padding characters
            // only the top byte 0x41 is kept.
            value = value << 6 | static_cast<unsigned>(v);
        }
        bytes += static_cast<char>(value >> 16 & 0xFF);
        if (padding < 2)
            bytes += static_cast<char>(value >> 8 & 0xFF);
        if (padding < 1)
            bytes += static_cast<char>(value & 0xFF);
    }

    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^
                                     korv::kScrambleKey[i % korv::kScrambleKeySize]);
    return bytes;
}

} // namespace halvex
