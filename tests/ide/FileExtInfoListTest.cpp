// The file-type icon cache with a stand-in icon source (the desktop's
// file-type database differs between machines), and once with the real one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ide/FileExtInfoList.h"

namespace {

// An icon source that counts its calls per path and gives a picture only
// for the extensions it is told to.
struct CountingSource
{
    std::map<wxString, int> calls;
    std::vector<wxString> withIcons;

    CFileExtInfoList::IconSource Source()
    {
        return [this](const wxString& path) {
            ++calls[path];
            for (const wxString& ext : withIcons)
                if (path.Lower().EndsWith(ext))
                    return wxImage(16, 16);
            return wxImage();
        };
    }
};

TEST(FileExtInfoList, OneEntryPerLowerCasedExtension)
{
    CountingSource source;
    source.withIcons = {".php", "readme"};
    CFileExtInfoList cache(source.Source());
    cache.CreateImageList(0);

    CFileExtInfo* upper = cache.LookupExtensionIcon("/site/A.PHP");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(cache.LookupExtensionIcon("/other/b.php"), upper);
    EXPECT_EQ(upper->m_strExt, ".php");
    EXPECT_EQ(upper->m_strPath, "/site/A.PHP"); // the first one asked for decides
    EXPECT_TRUE(upper->m_hIcon.IsOk());
    EXPECT_EQ(source.calls.size(), 1u);

    // Names without extension share the entry with the empty key, also
    // when their folder's name has a dot.
    CFileExtInfo* plain = cache.LookupExtensionIcon("/site/readme");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_strExt, "");
    EXPECT_EQ(cache.LookupExtensionIcon("/a.b/readme"), plain);
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST(FileExtInfoList, TypesWithoutAnIconAreAskedForEveryTime)
{
    CountingSource source;
    CFileExtInfoList cache(source.Source());
    cache.CreateImageList(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.LookupExtensionIcon("/site/x.unknown"), nullptr);
    EXPECT_EQ(source.calls["/site/x.unknown"], 3);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.m_imageList.GetImageCount(), 0);
}

TEST(FileExtInfoList, ImageIndexesFollowTheOrderOfFirstLookup)
{
    CountingSource source;
    source.withIcons = {".css", ".js", ".png"};
    CFileExtInfoList cache(source.Source());
    cache.CreateImageList(0);
    const char* paths[] = {"a.css", "b.nothing", "c.js", "d.CSS", "e.png"};
    std::vector<int> indexes;
    for (const char* path : paths) {
        CFileExtInfo* entry = cache.LookupExtensionIcon(path);
        indexes.push_back(entry ? entry->m_nImage : -2);
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, -2, 1, 0, 2}));
    EXPECT_EQ(cache.m_imageList.GetImageCount(), 3);
}

TEST(FileExtInfoList, WithoutAnImageListEntriesAreCachedWithoutIndex)
{
    CountingSource source;
    source.withIcons = {".css"};
    CFileExtInfoList cache(source.Source()); // CreateImageList never called
    CFileExtInfo* entry = cache.LookupExtensionIcon("a.css");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_nImage, -1);
    EXPECT_EQ(cache.LookupExtensionIcon("b.css"), entry);
    EXPECT_EQ(source.calls.size(), 1u);
}

TEST(FileExtInfoList, TheDesktopDatabaseGivesSmallIconsForCommonTypes)
{
    wxInitAllImageHandlers();
    CFileExtInfoList cache;
    cache.CreateImageList(0);
    CFileExtInfo* html = cache.LookupExtensionIcon("/site/index.html");
    if (!html)
        GTEST_SKIP() << "this desktop has no icon for HTML files";
    EXPECT_TRUE(html->m_hIcon.IsOk());
    EXPECT_EQ(html->m_hIcon.GetWidth(), 16);
    EXPECT_EQ(html->m_hIcon.GetHeight(), 16);
    EXPECT_EQ(html->m_nImage, 0);
}

TEST(FileExtInfoList, TypesWithoutAnIconOfTheirOwnGetTheGenericFileIcon)
{
    wxInitAllImageHandlers();
    const wxImage generic = CFileExtInfoList::GenericFileIcon();
    ASSERT_TRUE(generic.IsOk());
    EXPECT_EQ(generic.GetSize(), wxSize(16, 16));
    int drawn = 0; // pixels that are not fully transparent
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            drawn += !generic.HasAlpha() || generic.GetAlpha(x, y) > 0;
    EXPECT_GT(drawn, 16);

    CFileExtInfoList cache;
    cache.CreateImageList(0);
    // A type nobody knows, and a name without extension: both drawn with
    // the generic icon, never with whatever type was looked up first.
    ASSERT_NE(cache.LookupExtensionIcon("/site/index.php"), nullptr);
    for (const char* path : {"/site/notes.zzqqunknown", "/site/Makefile"}) {
        SCOPED_TRACE(path);
        const CFileExtInfo* entry = cache.LookupExtensionIcon(path);
        ASSERT_NE(entry, nullptr);
        EXPECT_GT(entry->m_nImage, 0);
        const wxImage shown = cache.m_imageList.GetBitmap(entry->m_nImage).ConvertToImage();
        ASSERT_EQ(shown.GetSize(), generic.GetSize());
        EXPECT_EQ(memcmp(shown.GetData(), generic.GetData(), 16 * 16 * 3), 0);
    }
}

} // namespace
