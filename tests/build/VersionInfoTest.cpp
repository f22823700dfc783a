#include <gtest/gtest.h>

#include "build/VersionInfo.h"
#include "common/ResourceFixture.h"
#include "platform/LittleEndian.h"
#include "platform/ResourceModule.h"
#include "platform/ResourceUpdate.h"

using korvtest::ReadBytes;
using korvtest::TempFolder;

namespace {

std::string CopyOfLumbrex(const TempFolder& dir)
{
    const std::string path = dir / "Shop";
    korvtest::CopyFile(KORV_RESOURCE_PROBE, path);
    return path;
}

std::vector<std::uint8_t> VersionBlock(const std::string& path, const platform::ResId& name = 1,
                                       std::uint16_t language = 1033)
{
    platform::ResourceModule module;
    EXPECT_TRUE(module.Load(wxString(path)));
    const auto* data = module.Find(platform::kResTypeVersion, name, language);
    return data ? *data : std::vector<std::uint8_t>();
}

} // namespace

TEST(VersionInfo, LumbrexBlockRoundTripsByteForByte)
{
    TempFolder dir;
    const std::string path = CopyOfLumbrex(dir);
    const std::vector<std::uint8_t> before = VersionBlock(path);
    ASSERT_FALSE(before.empty());

    CVersionInfo info(path);
    ASSERT_EQ(info.m_stringFileInfo.m_lstStringTables.size(), 1u);
    const CStringTable& table = *info.m_stringFileInfo.m_lstStringTables.front();
    EXPECT_EQ(table.m_strKey, "040904e4");
    EXPECT_EQ(table.m_lstStrings.size(), 8u);
    EXPECT_EQ(table.m_mapStrings.count("Comments"), 0u);
    EXPECT_TRUE(info.m_bStringFileInfoFirst);
    EXPECT_EQ(info.m_wLanguage, 1033);
    EXPECT_EQ(info.m_vsFixedFileInfo.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.m_vsFixedFileInfo.dwFileVersionMS, 0x00010000u);
    ASSERT_TRUE(info.WriteVersionResource());
    EXPECT_EQ(VersionBlock(path), before);
}
