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

TEST(ExcludedFiles, WindowsStyleFolders)
{
    CPhpProject project;
    project.m_strFolder = "C:\\Web\\site";
    EXPECT_TRUE(project.AddExcludedFile("C:\\Web\\site", "index.php"));
    EXPECT_TRUE(project.AddExcludedFile("C:\\Web\\site\\img", "a.gif"));
    EXPECT_TRUE(project.AddExcludedFile("c:\\web\\site\\IMG", "A.GIF")); // present already
    EXPECT_TRUE(project.AddExcludedFile("C:\\Web\\site2\\x", "y"));      // plain prefix test
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), ":index.php;\\img:a.gif;2\\x:y;");

    EXPECT_FALSE(project.AddExcludedFile("D:\\Other", "a"));
    EXPECT_FALSE(project.RemoveExcludedFile("D:\\Other", "a"));
    EXPECT_FALSE(project.IsExcludedFile("D:\\Other", "a"));
    EXPECT_FALSE(project.AddExcludedFile("C:\\Web", "a")); // shorter than the site folder

    EXPECT_TRUE(project.IsExcludedFile("C:\\WEB\\SITE\\img", "a.GIF"));
    EXPECT_FALSE(project.IsExcludedFile("C:\\Web\\site\\img", "b.gif"));
    EXPECT_FALSE(project.IsExcludedFile("C:\\Web\\site\\css", "a.gif"));
}

TEST(ExcludedFiles, RemovingTheLastNameDeletesTheRecord)
{
    CPhpProject project;
    project.m_strFolder = "/web/site";
    project.AddExcludedFile("/web/site/img", "a.gif");
    project.AddExcludedFile("/web/site/img", "b.gif");
    project.AddExcludedFile("/web/site", "c.txt");
    EXPECT_TRUE(project.RemoveExcludedFile("/web/site/IMG", "A.gif"));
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
    EXPECT_TRUE(project.IsExcludedFile("/ANYTHING/here", "F"));
    EXPECT_EQ(Describe(project.m_lstIgnoreFolders), "/anything/here:f;");
}

TEST(ExcludedFiles, OnlyTheFirstOfDuplicateRecordsIsVisited)
{
    CIgnoreFolderList list;
    auto first = std::make_unique<CIgnoreFolder>("/a");
    first->m_lstFiles = {"x"};
    auto second = std::make_unique<CIgnoreFolder>("/A");
    second->m_lstFiles = {"y"};
    list.AddTail(std::move(first));
    list.AddTail(std::move(second));
    EXPECT_TRUE(list.RemoveFolderFile("/a", "y")); // not in the first record
    EXPECT_EQ(Describe(list), "/a:x;/A:y;");
    EXPECT_EQ(list.LookupFolder("/a")->m_lstFiles[0], "x");
    EXPECT_TRUE(list.AddFolderFile("/a", "z"));
    EXPECT_EQ(Describe(list), "/a:x,z;/A:y;");
}

} // namespace
