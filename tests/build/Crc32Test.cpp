/*
 * Checks the CRC-32 code against zlib and against the tool that stamps an archive with a trailer.
 * The table and results must match zlib's, pieces must combine to one pass, and AppendFileCrc must
 * append the mixed CRC of the file as it was, returning 0 when there is no file to stamp.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

#include "ZipTestSupport.h"
#include "build/ArchiveTrailerKey.h"
#include "build/Crc32.h"
#include "build/MyExeFileCRC.h"

using namespace ziptest;

TEST(Crc32, TableIsTheStandardReflectedTable)
{
    CRC_32 crc;
    const z_crc_t* reference = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(crc.GetCrcTable()[i], reference[i]) << "entry " << i;
}

TEST(Crc32, ComputesKnownValuesAndZeroForNoBytes)
{
    CRC_32 crc;
    const char* check = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for "123456789"; a zero length or a null
    // buffer gives 0.
    EXPECT_EQ(CRC_32::ComputeBufferCrc(crc.GetCrcTable(), check, 9), 0xCBF43926u);
    EXPECT_EQ(CRC_32::ComputeBufferCrc(crc.GetCrcTable(), check, 0), 0u);
    EXPECT_EQ(CRC_32::ComputeBufferCrc(crc.GetCrcTable(), nullptr, 9), 0u);

    const std::string data = RandomBytes(100000, 3);
    EXPECT_EQ(CRC_32::ComputeBufferCrc(crc.GetCrcTable(), data.data(), data.size()),
              crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(Crc32, UpdateInPiecesEqualsOnePass)
{
    CRC_32 crc;
    const std::string data = TextBytes(5000, 1);
    // UpdateCrc works on the uncomplemented register: start at all ones and complement at the end,
    // which ComputeBufferCrc does internally.
    std::uint32_t running = 0xFFFFFFFFu;
    // A zero-length update with a null pointer must leave the register as it is.
    CRC_32::UpdateCrc(0, nullptr, crc.GetCrcTable(), running);
    EXPECT_EQ(running, 0xFFFFFFFFu);
    CRC_32::UpdateCrc(1234, reinterpret_cast<const std::uint8_t*>(data.data()), crc.GetCrcTable(), running);
    CRC_32::UpdateCrc(data.size() - 1234, reinterpret_cast<const std::uint8_t*>(data.data()) + 1234,
                      crc.GetCrcTable(), running);
    EXPECT_EQ(~running, CRC_32::ComputeBufferCrc(crc.GetCrcTable(), data.data(), data.size()));
}

namespace {

std::uint32_t TrailerValue(const std::string& bytes)
{
    // Undoes the mixing: the little-endian last 4 bytes XOR the mix constant give the CRC back.
    return Le32(bytes, bytes.size() - 4) ^ korv::kArchiveTrailerMix;
}

} // namespace

TEST(MyExeFileCRC, AppendsMixedCrcOfTheWholeFile)
{
    TempFolder tmp;
    CRC_32 crc;
    // Sizes around the block size of the reader, and an empty file.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(200001)}) {
        SCOPED_TRACE(size);
        // The size doubles as the seed, so each size gets different content.
        const std::string content = RandomBytes(size, static_cast<std::uint32_t>(size));
        const std::string path = tmp / "archive.dll";
        WriteBytes(path, content);

        CMyExeFileCRC stamp;
        const std::uint32_t result = stamp.AppendFileCrc(wxString::FromUTF8(path));

        const std::string after = ReadBytes(path);
        // The original bytes stay and exactly 4 are added.
        ASSERT_EQ(after.size(), size + 4);
        EXPECT_EQ(after.substr(0, size), content);
        const std::uint32_t expected = CRC_32::ComputeBufferCrc(crc.GetCrcTable(), content.data(), size);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(TrailerValue(after), expected);
    }
}

TEST(MyExeFileCRC, SecondCallCoversTheFirstTrailer)
{
    TempFolder tmp;
    const std::string path = tmp / "archive.dll";
    WriteBytes(path, "PK");
    CMyExeFileCRC stamp;
    stamp.AppendFileCrc(wxString::FromUTF8(path));
    const std::string once = ReadBytes(path);
    const std::uint32_t second = stamp.AppendFileCrc(wxString::FromUTF8(path));
    const std::string twice = ReadBytes(path);
    ASSERT_EQ(twice.size(), 10u);
    // The file grows from 2 to 6 to 10 bytes, and the second CRC covers the first trailer too.
    EXPECT_EQ(second, CRC_32::ComputeBufferCrc(stamp.GetCrcTable(), once.data(), once.size()));
    EXPECT_EQ(TrailerValue(twice), second);
}

TEST(MyExeFileCRC, MissingFileOrFolderGivesZeroAndCreatesNothing)
{
    TempFolder tmp;
    CMyExeFileCRC stamp;
    const std::string missing = tmp / "missing.dll";
    EXPECT_EQ(stamp.AppendFileCrc(wxString::FromUTF8(missing)), 0u);
    // A failed stamp must not create the file.
    EXPECT_FALSE(fs::exists(missing));
    // A folder, or a path whose folder is missing, also gives 0.
    EXPECT_EQ(stamp.AppendFileCrc(wxString::FromUTF8(tmp.Path())), 0u);
    EXPECT_EQ(stamp.AppendFileCrc(wxString::FromUTF8(tmp / "no/such/folder/a.dll")), 0u);
}
