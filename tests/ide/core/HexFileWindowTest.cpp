/*
 * Checks CHexFileWindow, which reads a file through a window whose size is given to the
 * constructor and answers reads at any offset. Each test writes Pattern bytes to a TempFolder
 * file, opens it, and compares every byte read with the written ones. It also covers empty,
 * missing and folder paths, and a file truncated after Open.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/ResourceFixture.h"
#include "ide/core/HexFileWindow.h"

namespace {

using korvtest::TempFolder;
using korvtest::WriteBytes;

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(HexFileWindow, ReadsAnyRangeAcrossWindowBorders)
{
    TempFolder temp;
    const auto bytes = Pattern(1000);
    WriteBytes(temp / "f.bin", bytes);

    CHexFileWindow window(64); // small, so that reads cross windows
    ASSERT_TRUE(window.Open(temp / "f.bin"));
    EXPECT_EQ(window.GetSize(), 1000u);

    const struct
    {
        uint64_t offset;
        size_t count;
        size_t expected;
    } cases[] = {
        {0, 16, 16},  {60, 16, 16},    {500, 300, 300}, {990, 16, 10}, {1000, 16, 0},
        {5000, 4, 0}, {0, 1000, 1000}, {128, 0, 0},     {63, 2, 2},
    };
    for (const auto& c : cases) {
        // One guard byte of 0xEE past the requested count catches a read that writes beyond what
        // it reports.
        std::vector<uint8_t> out(c.count + 1, 0xEE);
        ASSERT_EQ(window.Read(c.offset, out.data(), c.count), c.expected) << c.offset;
        for (size_t i = 0; i < c.expected; ++i)
            ASSERT_EQ(out[i], bytes[c.offset + i]) << c.offset << "+" << i;
        EXPECT_EQ(out[c.expected], 0xEE) << "wrote past what it returned";
    }
    // Going back to an earlier window reads it again.
    uint8_t first = 0;
    ASSERT_EQ(window.Read(1, &first, 1), 1u);
    EXPECT_EQ(first, bytes[1]);
}

TEST(HexFileWindow, EmptyMissingAndShrunkFiles)
{
    TempFolder temp;
    WriteBytes(temp / "empty", {});
    WriteBytes(temp / "f.bin", Pattern(300));
    uint8_t out[32];

    CHexFileWindow window(64);
    ASSERT_TRUE(window.Open(temp / "empty"));
    EXPECT_EQ(window.GetSize(), 0u);
    EXPECT_EQ(window.Read(0, out, 16), 0u);

    EXPECT_FALSE(window.Open(temp / "missing"));
    EXPECT_EQ(window.GetSize(), 0u);
    EXPECT_EQ(window.Read(0, out, 16), 0u);

    EXPECT_FALSE(window.Open(temp.Path())); // a folder

    // A file that shrinks while it is shown gives what is still there.
    ASSERT_TRUE(window.Open(temp / "f.bin"));
    ASSERT_EQ(truncate((temp / "f.bin").c_str(), 100), 0);
    // After truncation to 100 bytes, a read at 90 yields the 10 bytes that remain, while GetSize
    // still reports the 300 seen at Open.
    EXPECT_EQ(window.Read(90, out, 32), 10u);
    EXPECT_EQ(window.Read(200, out, 32), 0u);
    EXPECT_EQ(window.GetSize(), 300u);
}

} // namespace
