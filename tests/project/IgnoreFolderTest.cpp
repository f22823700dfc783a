#include <gtest/gtest.h>

#include "project/PhpProject.h"

namespace {

// The records as "name:file,file;" in list order.
std::string Describe(const CIgnoreFolderList& list)
{
    std::string text;
    for (const auto& record : list) {
        text += record->m_strName.ToStdString() + ":";
        for (size_t i = 0; i < record->m_lstFiles.size(); ++i)
            text += (i ? "," : "") + record->m_lstFiles[i].ToStdString();
        text += ";";
    }
    return text;
}

// Names stand for files and folders on a case-sensitive file system: names
// that differ only in case are different entries.
TEST(ExcludedFiles, FoldersAndNamesAreComparedExactly)
{
    CPhpProject project;
    project.m_strFolder = "/web/site";
    EXPECT_TRUE(project.AddExcludedFile("/web/site", "index.php"));
    EXPECT_TRUE(project.AddExcludedFile("/web/site/img", "a.gif"));
    EXPECT_TRUE(project.AddExcludedFile("/web/site/img", "a.gif")); // present already
    EXPECT_TRUE(project.AddExcludedFile("/web/site/img", "A.gif")); // another file
    EXPECT_TRUE(project.AddExcludedFile("/web/site/IMG", "a.gif")); // another folder
    EXPECT_TRUE(project.AddExcludedFile("/web/site2/x", "y"));      // plain prefix test
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), ":index.php;/img:a.gif,A.gif;/IMG:a.gif;2/x:y;");

    EXPECT_FALSE(project.AddExcludedFile("/other", "a"));
    EXPECT_FALSE(project.RemoveExcludedFile("/other", "a"));
    EXPECT_FALSE(project.IsExcludedFile("/other", "a"));
    EXPECT_FALSE(project.AddExcludedFile("/web", "a")); // shorter than the site folder
    // Another folder, not the site folder written otherwise.
    EXPECT_FALSE(project.AddExcludedFile("/Web/site/img", "a.gif"));
    EXPECT_FALSE(project.IsExcludedFile("/WEB/SITE/img", "a.gif"));

    EXPECT_TRUE(project.IsExcludedFile("/web/site/img", "A.gif"));
    EXPECT_FALSE(project.IsExcludedFile("/web/site/img", "A.GIF"));
    EXPECT_FALSE(project.IsExcludedFile("/web/site/img", "b.gif"));
    EXPECT_FALSE(project.IsExcludedFile("/web/site/css", "a.gif"));

    project.RemoveExcludedFile("/web/site/img", "A.gif");
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), ":index.php;/img:a.gif;/IMG:a.gif;2/x:y;");
}

TEST(ExcludedFiles, RemovingTheLastNameDeletesTheRecord)
{
    CPhpProject project;
    project.m_strFolder = "/web/site";
    project.AddExcludedFile("/web/site/img", "a.gif");
    project.AddExcludedFile("/web/site/img", "b.gif");
    project.AddExcludedFile("/web/site", "c.txt");
    EXPECT_TRUE(project.RemoveExcludedFile("/web/site/img", "a.gif"));
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), "/img:b.gif;:c.txt;");
    EXPECT_TRUE(project.RemoveExcludedFile("/web/site/img", "b.gif"));
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), ":c.txt;");
    // Nothing to remove: true, nothing changed.
    EXPECT_TRUE(project.RemoveExcludedFile("/web/site/none", "c.txt"));
    EXPECT_TRUE(project.RemoveExcludedFile("/web/site", "zzz"));
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), ":c.txt;");
}

TEST(ExcludedFiles, EmptySiteFolderTakesEveryPathAsItsOwnName)
{
    CPhpProject project;
    EXPECT_TRUE(project.AddExcludedFile("/anything/here", "f"));
    EXPECT_TRUE(project.IsExcludedFile("/anything/here", "f"));
    EXPECT_FALSE(project.IsExcludedFile("/ANYTHING/here", "f"));
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), "/anything/here:f;");
}

// A site folder written with a trailing separator, a doubled one or a "."
// step names the same folders: the folder paths formed from it, and from its
// plain spelling, give the record names that the plain spelling gives.
TEST(ExcludedFiles, TheSiteFolderCountsInOneSpelling)
{
    for (const char* site : {"/srv/site/", "/srv/site//", "/srv/site/./", "/srv//site"}) {
        SCOPED_TRACE(site);
        CPhpProject project;
        project.m_strFolder = site;
        project.m_lstIgnoreFolders.AddFolderFile("/inc", "excl.dat");
        project.m_lstIgnoreFolders.AddFolderFile("", "top.dat");
        for (const wxString& folder : {wxString("/srv/site/inc"), wxString(site) + "/inc"})
            EXPECT_TRUE(project.IsExcludedFile(folder, "excl.dat")) << folder;
        EXPECT_TRUE(project.IsExcludedFile(site, "top.dat"));
        EXPECT_TRUE(project.IsExcludedFile("/srv/site", "top.dat"));
        EXPECT_FALSE(project.IsExcludedFile("/srv/site/inc", "top.dat"));
        EXPECT_TRUE(project.AddExcludedFile(wxString(site) + "/lib/", "a.php"));
        EXPECT_TRUE(project.RemoveExcludedFile("/srv/site/inc", "excl.dat"));
        EXPECT_EQ(Describe(project.m_lstIgnoreFolders), ":top.dat;/lib:a.php;");
    }
}

TEST(ExcludedFiles, OnlyTheFirstOfDuplicateRecordsIsVisited)
{
    CIgnoreFolderList list;
    auto first = std::make_unique<CIgnoreFolder>("/a");
    first->m_lstFiles = {"x"};
    auto second = std::make_unique<CIgnoreFolder>("/a");
    second->m_lstFiles = {"y"};
    list.AddTail(std::move(first));
    list.AddTail(std::move(second));
    EXPECT_TRUE(list.RemoveFolderFile("/a", "y")); // not in the first record
    EXPECT_EQ(Describe(list), "/a:x;/a:y;");
    EXPECT_EQ(list.LookupFolder("/a")->m_lstFiles[0], "x");
    EXPECT_TRUE(list.AddFolderFile("/a", "z"));
    EXPECT_EQ(Describe(list), "/a:x,z;/a:y;");
}

} // namespace
