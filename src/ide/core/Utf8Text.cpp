/*
 * Checks the lead and continuation pattern of UTF-8 byte by byte, counting the continuation bytes
 * each lead byte still owes.
 */
#include "ide/core/Utf8Text.h"

bool IsUtf8Text(const char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    int expected = 0;
    bool allAscii = true;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80)
            allAscii = false;
        if (expected > 0) {
            if (c < 0x80 || c > 0xBF)
                return false;
            --expected;
            continue;
        }
        if (c < 0x80)
            continue;
        // A byte in 0x80–0xBF with no lead byte pending is a stray continuation.
        if (c <= 0xBF)
            return false;
        // A lead byte announces one continuation byte fewer than its
        // leading one bits.
        for (unsigned char bit = 0x40; c & bit; bit >>= 1)
            ++expected;
    }
    // A text that ends in the middle of a sequence fails.
    return expected == 0 && !allAscii;
}
