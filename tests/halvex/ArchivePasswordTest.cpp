/*
 * Checks that UnscrambleArchivePassword undoes the build's ScrambleArchivePassword for passwords
 * of many lengths and for bytes outside ASCII, and that it throws CHalvexError on text that is not
 * well-formed base64.
 */
#include "halvex/ArchivePassword.h"
#include "halvex/HalvexError.h"

#include <build/BuildTexts.h>

#include <gtest/gtest.h>

using halvex::CHalvexError;
using halvex::UnscrambleArchivePassword;

TEST(ArchivePassword, UndoesTheBuildsScramblingAtEveryLineLayout)
{
    // 57 bytes fill one line exactly, 58 spill a padded group after its CR LF,
    // 200 give several lines.
    for (size_t length : {0u, 1u, 2u, 3u, 13u, 14u, 57u, 58u, 59u, 200u}) {
        std::string password;
        // Each character is 'A' plus (i * 7) % 60, which stays printable: i = 0 gives 'A', i = 1
        // gives 'H', i = 9 gives 63 % 60 = 3, so 'D'.
        for (size_t i = 0; i < length; ++i)
            password += static_cast<char>('A' + i * 7 % 60);
        const std::string scrambled = ScrambleArchivePassword(password);
        EXPECT_EQ(UnscrambleArchivePassword(scrambled), password) << length;
    }
}

TEST(ArchivePassword, KeepsBytesOutsideAscii)
{
    const std::string password = "Caf\xc3\xa9 \xe2\x82\xac_-2147483000";
    EXPECT_EQ(UnscrambleArchivePassword(ScrambleArchivePassword(password)), password);
}

TEST(ArchivePassword, RefusesTextThatIsNotBase64)
{
    // These inputs have a length that is not a multiple of four, padding too early or too long,
    // characters outside the alphabet, or a partial group after a line break.
    for (const char* text : {"abc", "ab=c", "a===", "@@@@", "AB==CDEF", "AAAA\r\nA", "A=AA"})
        EXPECT_THROW(UnscrambleArchivePassword(text), CHalvexError) << text;
}
