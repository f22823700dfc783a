#include "ide/core/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8TextTest, NeedsWellFormedSequencesAndOneByteAboveAscii)
{
    struct Case
    {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", false},
        {"plain ascii\r\n", false},
        {"caf\xC3\xA9", true},
        {"\xEF\xBB\xBF<?php", true}, // byte-order mark
        {"ab\xE9"
         "cd",
         false},                    // a lone Latin-1 letter
        {"\xE2\x82\xAC", true},     // three bytes
        {"\xF0\x9F\x98\x80", true}, // four bytes
        {"\xE2\x82", false},        // cut short at the end
        {"\x80"
         "abc",
         false},                                 // continuation without a lead
        {"\xC3\xA9\xA9", false},                 // one continuation too many
        {"\xC0\x80", true},                      // overlong, not looked for
        {"\xFE\x80\x80\x80\x80\x80\x80", true},  // six continuation bytes
        {"\xFF\x80\x80\x80\x80\x80\x80", false}, // 0xFF wants seven
        {"\xFF\x80\x80\x80\x80\x80\x80\x80", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUtf8Text(c.bytes.data(), static_cast<int>(c.bytes.size())), c.utf8)
            << testing::PrintToString(c.bytes);
}

TEST(Utf8TextTest, LengthBoundsTheWalk)
{
    const char bytes[] = "caf\xC3\xA9";
    EXPECT_FALSE(IsUtf8Text(bytes, 0));
    EXPECT_FALSE(IsUtf8Text(bytes, -1));
    EXPECT_FALSE(IsUtf8Text(bytes, 4)); // cut inside the sequence
    EXPECT_FALSE(IsUtf8Text(nullptr, 3));
}
