/*
 * Tests for how CPhpProject saves and loads its XML project file and keeps its exclusion list.
 * SaveProjectFile writes CRLF lines with the site folder relative to the project file's folder,
 * asks for a path through the platform save-file seam only when none is set, and replaces the file
 * without leaving a temporary copy. It writes in place where no copy can be created, writes
 * through links, and keeps the file's mode. LoadProjectFile resets most fields, reads elements as
 * they stand, falls back to one byte a character when the file is not valid UTF-8, and refuses
 * malformed files, control characters and nesting deeper than kMaxXmlDepth while keeping the
 * current values. Names that are not UTF-8 travel as hex "bytes" attributes. Control characters
 * are refused through the message-box seam, which MessageRecorder captures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include "common/OtherUser.h"
#include "common/PartWrittenCopies.h"
#include "common/TempFolder.h"

using korvtest::TempFolder;
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "project/PhpProject.h"
#include "project/XmlElement.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

using platform::PathStyle;

namespace {

// Reads the whole file in binary. An empty file skips Read, so &bytes[0] is never taken on an
// empty string.
std::string ReadBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes(size_t(file.Length()), '\0');
    if (!bytes.empty())
        file.Read(&bytes[0], bytes.size());
    return bytes;
}

// "wb" truncates, so the file holds exactly the given bytes afterwards.
void WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
}

// The exact bytes a save writes when only the file path and a site folder "site" beside it are
// set. Every line ends in CRLF, Folder is relative, the other values are the defaults, and Style
// holds a 640 by 480 window.
const char kNewProjectText[] =
    "<?xml version=\"1.0\" ?>\r\n"
    "<Root>\r\n"
    "<Title></Title>\r\n"
    "<Default></Default>\r\n"
    "<Folder>site</Folder>\r\n"
    "<UseIEFrame>False</UseIEFrame>\r\n"
    "<ExeFileName></ExeFileName>\r\n"
    "<ProductName>Please input your product name</ProductName>\r\n"
    "<Version> 1, 0, 0, 1</Version>\r\n"
    "<Comments>Please input your comments for exe file</Comments>\r\n"
    "<CompanyName>Please input your company name</CompanyName>\r\n"
    "<Copyright>Please input your copyright</Copyright>\r\n"
    "<Icon></Icon>\r\n"
    "<DesFolder></DesFolder>\r\n"
    "<SplashImage></SplashImage>\r\n"
    "<Style FullScreen=\"False\" AutoSize=\"True\" cx=\"640\" cy=\"480\" Capture=\"True\" Status=\"True\" "
    "MaxBox=\"True\" MinBox=\"True\" Resize=\"True\" />\r\n"
    "<Folders>\r\n"
    "</Folders>\r\n"
    "</Root>\r\n";

// The project file is placed beside its site folder, which is why the expected text writes Folder
// as "site".
TEST(PhpProject, NewProjectWritesDefaultsLineByLine)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    project.m_strFolder = dir / "site";
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_EQ(ReadBytes(dir / "proj.phf"), kNewProjectText);
    // The base folder is the project file's folder with a trailing separator. Only the written
    // value is relative.
    EXPECT_EQ(project.m_strBaseFolder, dir.Path() + "/");
    EXPECT_EQ(project.m_strFolder, dir / "site"); // stays absolute in memory
}

// Without a site folder, the save refuses before it creates any file.
TEST(PhpProject, SaveWithoutSiteFolderWritesNothing)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    EXPECT_FALSE(project.SaveProjectFile());
    EXPECT_FALSE(wxFileExists(dir / "proj.phf"));
}

// The save dialog is reached only through the platform seam, so the test answers for the user.
TEST(PhpProject, SaveAsksForAPathOnlyWhenThereIsNone)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFolder = dir / "site";
    project.m_strTitle = "Shop";
    project.m_strFilter = "PHP Project Files (*.phf)|*.phf";

    platform::SaveFileRequest asked;
    int calls = 0;
    bool answer = false;
    // The handler records the request and the number of calls, and sets a path even when it
    // cancels. This shows that a cancelled answer's path is ignored.
    platform::SetSaveFileHandler([&](const platform::SaveFileRequest& request, wxString& path) {
        asked = request;
        ++calls;
        path = dir / "chosen.phf";
        return answer;
    });
    // Cancelled: false, and m_strFilePath stays empty although the handler wrote a path.
    EXPECT_FALSE(project.SaveProjectFile()); // cancelled
    EXPECT_TRUE(project.m_strFilePath.empty());
    // The suggested name is the title plus ".phf". The extension is given without its dot, and the
    // filter is passed on unchanged.
    EXPECT_EQ(asked.defaultFileName, "Shop.phf");
    EXPECT_EQ(asked.defaultExtension, "phf");
    EXPECT_EQ(asked.filter, project.m_strFilter);

    answer = true;
    EXPECT_TRUE(project.SaveProjectFile());
    EXPECT_EQ(project.m_strFilePath, dir / "chosen.phf");
    // Two calls in all: the third save already had a path and asked nothing.
    EXPECT_TRUE(project.SaveProjectFile()); // has a path now: no second question
    EXPECT_EQ(calls, 2);
    // An empty handler restores the default, under which asking for a file name cancels.
    platform::SetSaveFileHandler({});
}

// A save into a folder that does not exist fails and does not create the folder.
TEST(PhpProject, SaveThatCannotCreateTheFileFails)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFolder = dir / "site";
    project.m_strFilePath = dir / "missing/proj.phf";
    EXPECT_FALSE(project.SaveProjectFile());
    EXPECT_FALSE(wxDirExists(dir / "missing"));
}

// A long old file is replaced whole, so no tail of the 5000 bytes survives after the shorter new
// text.
TEST(PhpProject, SaveReplacesAnExistingFileWhole)
{
    TempFolder dir;
    WriteBytes(dir / "proj.phf", std::string(5000, 'x'));
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    project.m_strFolder = dir / "site";
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_EQ(ReadBytes(dir / "proj.phf"), kNewProjectText);
    wxArrayString left;
    // Exactly one file remains in the folder: any temporary copy the save made was renamed or
    // removed.
    EXPECT_EQ(wxDir::GetAllFiles(dir.Path(), &left), 1u); // no temporary file stays behind
}

// A project file that its owner alone may read (it may name the site's
// secrets) is never readable by others while a save writes its copy, and
// keeps its mode.
TEST(PhpProject, ASaveBeingWrittenIsReadableByTheOwnerAlone)
{
    TempFolder dir;
    // With umask 022 a new file would be readable by all (0644), so a copy that gets only the
    // umask's mode would be caught.
    const mode_t oldMask = umask(022);
    WriteBytes(dir / "proj.phf", "old");
    chmod((dir / "proj.phf").c_str(), 0600);
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    project.m_strFolder = dir / "site";
    std::vector<mode_t> seen;
    {
        // With this watch in place the test expects the save to stop with EFBIG, and the watch
        // reports the mode of the one part-written copy it saw.
        korvtest::PartWrittenCopies watch(dir.Path(), 64);
        int error = 0;
        EXPECT_FALSE(project.SaveProjectFile(error));
        EXPECT_EQ(error, EFBIG);
        seen = watch.Modes();
    }
    ASSERT_EQ(seen.size(), 1u);
    // The group and other bits of the copy must be clear while it is being written.
    EXPECT_EQ(seen[0] & 077, 0u) << std::oct << seen[0];
    ASSERT_TRUE(project.SaveProjectFile());
    struct stat st;
    ASSERT_EQ(stat((dir / "proj.phf").c_str(), &st), 0);
    // After a successful save the file keeps 0600 and does not take the umask's 0644.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    umask(oldMask);
}

// A writable project file in a folder that its user may not write is saved,
// as that user: no temporary file can stand beside it, so it is written in
// place.
TEST(PhpProject, AWritableProjectFileInAReadOnlyFolderIsSaved)
{
    TempFolder dir;
    // 0755 lets another user reach the shared folder.
    chmod(dir.Path().c_str(), 0755);
    const std::string folder = dir / "shared";
    mkdir(folder.c_str(), 0755);
    WriteBytes(folder + "/proj.phf", std::string(5000, 'x'));
    chmod((folder + "/proj.phf").c_str(), 0666);
    // Folder 0555: nobody but root can create a temporary file beside the project. The file itself
    // is 0666, so it can still be written in place.
    chmod(folder.c_str(), 0555);
    // Root ignores permissions, so the save runs as another user. An empty string means success,
    // and other text describes the failure.
    const std::string result = korvtest::RunWithoutRoot([&]() -> std::string {
        CPhpProject project;
        project.m_strFilePath = folder + "/proj.phf";
        project.m_strFolder = folder + "/site";
        int error = 0;
        if (!project.SaveProjectFile(error))
            return "the save failed with error " + std::to_string(error);
        return ReadBytes(folder + "/proj.phf") == kNewProjectText ? "" : "the file holds other text";
    });
    // Write permission is given back so the TempFolder can remove its contents.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, "");
}

// A project file kept elsewhere and linked into the site's folder: saving
// writes the linked file and leaves the link a link.
TEST(PhpProject, SaveThroughALinkWritesTheLinkedFile)
{
    TempFolder dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir / "store"));
    WriteBytes(dir / "store/proj.phf", "old");
    // A relative link target is resolved against the link's own folder, so it names
    // dir/store/proj.phf.
    ASSERT_EQ(symlink("store/proj.phf", (dir / "proj.phf").c_str()), 0);
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    project.m_strFolder = dir / "site";
    ASSERT_TRUE(project.SaveProjectFile());
    struct stat st;
    ASSERT_EQ(lstat((dir / "proj.phf").c_str(), &st), 0);
    // lstat does not follow the link, so this checks that the link itself was not replaced by a
    // regular file.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir / "store/proj.phf"), kNewProjectText);
}

// &, <, > and " become entities, and the apostrophe stays. Text that already holds "&amp;" is
// escaped again, so it reads back unchanged. Text beyond ASCII is not touched.
TEST(EscapeXmlText, EntitiesInOrder)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&b", "a&amp;b"}, {"<tag>", "&lt;tag&gt;"}, {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's"},   {"&amp;", "&amp;amp;"},   {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeXmlText(c.in), c.out) << c.in;
    EXPECT_EQ(EscapeXmlText(wxString::FromUTF8("Caf\xC3\xA9 \xE6\x97\xA5")), "Caf\xC3\xA9 \xE6\x97\xA5");
}

// The folder is written relative only when it starts with the base. Windows compares without case
// and Posix compares exactly. "C:\Web\site" under base "C:\Web\" gives "site"; "C:\Web" is shorter
// than its base and stays absolute, as does any folder when the base is empty.
TEST(FolderValue, WrittenRelativeToTheProjectFileFolder)
{
    struct Case
    {
        const char* folder;
        const char* base;
        PathStyle style;
        const char* written;
    } cases[] = {
        {"C:\\Web\\site", "C:\\Web\\", PathStyle::Windows, "site"},
        {"D:\\site", "C:\\Web\\", PathStyle::Windows, "D:\\site"},
        {"c:\\web\\site", "C:\\Web\\", PathStyle::Windows, "site"},
        {"C:\\Web", "C:\\Web\\", PathStyle::Windows, "C:\\Web"}, // shorter than the base
        {"C:\\Web\\site", "", PathStyle::Windows, "C:\\Web\\site"},
        {"/home/u/web/site", "/home/u/web/", PathStyle::Posix, "site"},
        {"/srv/site", "/home/u/web/", PathStyle::Posix, "/srv/site"},
        // Another folder here, not the same one written otherwise.
        {"/Home/U/Web/site", "/home/u/web/", PathStyle::Posix, "/Home/U/Web/site"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderValueToWrite(c.folder, c.base, c.style), c.written) << c.folder;
}

// A site folder /srv/Web/site saved beside /srv/web/p.phf (a different
// folder here) reloads as the same folder, not as /srv/web/site.
TEST(FolderValue, AFolderThatDiffersOnlyInCaseStaysAbsolute)
{
    // Both "web" and "Web" exist here: on a case-sensitive file system they are two folders.
    TempFolder dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir / "web"));
    ASSERT_TRUE(wxFileName::Mkdir(dir / "Web/site", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    CPhpProject saved;
    saved.m_strFilePath = dir / "web/p.phf";
    saved.m_strFolder = dir / "Web/site";
    ASSERT_TRUE(saved.SaveProjectFile());
    // The site folder does not start with "…/web/" exactly, so it is written absolute.
    EXPECT_NE(ReadBytes(dir / "web/p.phf").find("<Folder>" + (dir / "Web/site") + "</Folder>"),
              std::string::npos);
    CPhpProject loaded;
    ASSERT_TRUE(loaded.LoadProjectFile(dir / "web/p.phf"));
    // Reloaded, it is the same folder and not dir/web/site.
    EXPECT_EQ(loaded.m_strFolder, dir / "Web/site");
}

// A relative value is appended to the base, and an absolute one stands alone. "\site" under
// Windows counts as relative, giving "C:\Other\\site", and an empty value gives the base itself.
TEST(FolderValue, ReadAgainstTheProjectFileFolder)
{
    struct Case
    {
        const char* value;
        const char* base;
        PathStyle style;
        const char* read;
    } cases[] = {
        {"site", "C:\\Other\\", PathStyle::Windows, "C:\\Other\\site"},
        {"\\site", "C:\\Other\\", PathStyle::Windows, "C:\\Other\\\\site"},
        {"E:\\site", "C:\\Other\\", PathStyle::Windows, "E:\\site"},
        {"site", "/home/u/other/", PathStyle::Posix, "/home/u/other/site"},
        {"/srv/site", "/home/u/other/", PathStyle::Posix, "/srv/site"},
        {"", "/home/u/other/", PathStyle::Posix, "/home/u/other/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderValueToRead(c.value, c.base, c.style), c.read) << c.value;
}

// Every field is saved and read back, including text with XML special characters, a negative cx,
// blanks around a value and exclusion names holding & and '.
TEST(PhpProject, RoundTripKeepsEveryField)
{
    TempFolder dir;
    CPhpProject saved;
    saved.m_strFilePath = dir / "proj.phf";
    saved.m_strFolder = dir / "my site";
    saved.m_strTitle = wxString::FromUTF8("Caf\xC3\xA9 & \"Bar\" <1>");
    saved.m_strDefault = "pages/start.php";
    saved.m_bUseIEFrame = true;
    saved.m_strExeFileName = "shop";
    saved.m_strProductName = "Shop";
    saved.m_strVersion = "2, 3, 4, 5";
    saved.m_strComments = "  padded  ";
    saved.m_strCompanyName = "R&D";
    saved.m_strCopyright = "it's (c)";
    saved.m_strIcon = "/icons/app.ico";
    saved.m_strSplashImage = "/img/splash.jpg";
    saved.m_strDesFolder = "/out";
    saved.m_bFullScreen = true;
    saved.m_bAutoSize = false;
    saved.m_cx = -800;
    saved.m_cy = 600;
    saved.m_bCapture = false;
    saved.m_bStatus = false;
    saved.m_bMaxBox = false;
    saved.m_bMinBox = true;
    saved.m_bResize = false;
    // The site folder itself is kept as the record named "".
    ASSERT_TRUE(saved.AddExcludedFile(saved.m_strFolder, "config.ini"));
    ASSERT_TRUE(saved.AddExcludedFile(saved.m_strFolder + "/R&D", "a&b's.txt"));
    ASSERT_TRUE(saved.AddExcludedFile(saved.m_strFolder + "/R&D", "data.db"));
    ASSERT_TRUE(saved.SaveProjectFile());

    CPhpProject loaded;
    ASSERT_TRUE(loaded.LoadProjectFile(dir / "proj.phf"));
    EXPECT_EQ(loaded.m_strFilePath, dir / "proj.phf");
    EXPECT_EQ(loaded.m_strBaseFolder, dir.Path() + "/");
    EXPECT_EQ(loaded.m_strFolder, saved.m_strFolder);
    EXPECT_EQ(loaded.m_strTitle, saved.m_strTitle);
    EXPECT_EQ(loaded.m_strDefault, saved.m_strDefault);
    EXPECT_EQ(loaded.m_bUseIEFrame, true);
    EXPECT_EQ(loaded.m_strExeFileName, saved.m_strExeFileName);
    EXPECT_EQ(loaded.m_strProductName, saved.m_strProductName);
    EXPECT_EQ(loaded.m_strVersion, saved.m_strVersion);
    EXPECT_EQ(loaded.m_strComments, saved.m_strComments);
    EXPECT_EQ(loaded.m_strCompanyName, saved.m_strCompanyName);
    EXPECT_EQ(loaded.m_strCopyright, saved.m_strCopyright);
    EXPECT_EQ(loaded.m_strIcon, saved.m_strIcon);
    EXPECT_EQ(loaded.m_strSplashImage, saved.m_strSplashImage);
    EXPECT_EQ(loaded.m_strDesFolder, saved.m_strDesFolder);
    EXPECT_EQ(loaded.m_bFullScreen, true);
    EXPECT_EQ(loaded.m_bAutoSize, false);
    EXPECT_EQ(loaded.m_cx, -800);
    EXPECT_EQ(loaded.m_cy, 600);
    EXPECT_EQ(loaded.m_bCapture, false);
    EXPECT_EQ(loaded.m_bStatus, false);
    EXPECT_EQ(loaded.m_bMaxBox, false);
    EXPECT_EQ(loaded.m_bMinBox, true);
    EXPECT_EQ(loaded.m_bResize, false);
    // Two records: "" and "/R&D", the second holding two names.
    ASSERT_EQ(loaded.m_lstIgnoreFolders.size(), 2u);
    EXPECT_TRUE(loaded.IsExcludedFile(loaded.m_strFolder, "config.ini"));
    EXPECT_FALSE(loaded.IsExcludedFile(loaded.m_strFolder, "CONFIG.INI"));
    EXPECT_TRUE(loaded.IsExcludedFile(loaded.m_strFolder + "/R&D", "a&b's.txt"));
    EXPECT_TRUE(loaded.IsExcludedFile(loaded.m_strFolder + "/R&D", "data.db"));

    // Saved again unchanged, the file is the same byte for byte.
    const std::string first = ReadBytes(dir / "proj.phf");
    // A load followed by a save is stable: the second file equals the first byte for byte.
    ASSERT_TRUE(loaded.SaveProjectFile());
    EXPECT_EQ(ReadBytes(dir / "proj.phf"), first);
}

// The relative Folder is worked out again against each new base: "site" beside the first file and
// "b/site" one level up. Both resolve to the same folder.
TEST(PhpProject, SaveAsElsewhereKeepsTheSameSiteFolder)
{
    TempFolder dir;
    wxMkdir(dir / "a");
    wxMkdir(dir / "a/b");
    CPhpProject project;
    project.m_strFilePath = dir / "a/b/proj.phf";
    project.m_strFolder = dir / "a/b/site";
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_NE(ReadBytes(dir / "a/b/proj.phf").find("<Folder>site</Folder>"), std::string::npos);

    project.m_strFilePath = dir / "a/proj.phf"; // Save As one level up
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_NE(ReadBytes(dir / "a/proj.phf").find("<Folder>b/site</Folder>"), std::string::npos);

    CPhpProject loaded;
    ASSERT_TRUE(loaded.LoadProjectFile(dir / "a/proj.phf"));
    EXPECT_EQ(loaded.m_strFolder, dir / "a/b/site");
}

// Writes a project file whose Root holds the given lines.
wxString WriteProject(const TempFolder& dir, const std::string& body, const char* root = "Root")
{
    // The root element's name is a parameter. MissingElementsKeepTheCurrentProjectsValues uses
    // "Project" and still loads, so the reader does not require "Root".
    const wxString path = dir / "in.phf";
    WriteBytes(path,
               std::string("<?xml version=\"1.0\" ?>\r\n<") + root + ">\r\n" + body + "</" + root + ">\r\n");
    return path;
}

// A missing Style keeps the defaults, while a Style without attributes reads booleans false and
// sizes 0. Booleans match "true" in any case but with no blanks, so " True", "yes" and "1" are
// false. Sizes take leading blanks and a sign and stop at the first non-digit ("-12px" gives -12).
// "abc" gives 0 and an overflow is clamped to 2147483647.
TEST(PhpProject, StyleAttributesAndBooleans)
{
    TempFolder dir;
    struct Case
    {
        const char* body;
        bool fullScreen, autoSize, capture;
        int cx, cy;
    } cases[] = {
        // No Style element: the defaults stay.
        {"<Title>x</Title>", false, true, true, 640, 480},
        // A Style element without attributes: booleans FALSE, sizes 0.
        {"<Style />", false, false, false, 0, 0},
        {"<Style FullScreen=\"tRUE\" AutoSize=\"TRUE\" Capture=\"true\" cx=\"  -12px\" cy=\"+7\" />", true,
         true, true, -12, 7},
        {"<Style FullScreen=\" True\" AutoSize=\"yes\" Capture=\"1\" cx=\"abc\" cy=\"99999999999\" />", false,
         false, false, 0, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CPhpProject project;
        ASSERT_TRUE(project.LoadProjectFile(WriteProject(dir, c.body)));
        EXPECT_EQ(project.m_bFullScreen, c.fullScreen);
        EXPECT_EQ(project.m_bAutoSize, c.autoSize);
        EXPECT_EQ(project.m_bCapture, c.capture);
        EXPECT_EQ(project.m_cx, c.cx);
        EXPECT_EQ(project.m_cy, c.cy);
    }
}

// Loading resets the project first, but title, site folder and splash image survive that reset. A
// file without those elements therefore leaves their current values.
TEST(PhpProject, MissingElementsKeepTheCurrentProjectsValues)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strTitle = "Old title";
    project.m_strFolder = "/old/site";
    project.m_strSplashImage = "/old/splash.jpg";
    project.m_strProductName = "Old product";
    project.m_bUseIEFrame = true;
    project.AddExcludedFile("/old/site", "x.txt");
    // Only Default is present, under a root named "Project".
    ASSERT_TRUE(project.LoadProjectFile(WriteProject(dir, "<Default>start.php</Default>\r\n", "Project")));
    EXPECT_EQ(project.m_strTitle, "Old title");
    EXPECT_EQ(project.m_strFolder, "/old/site");
    EXPECT_EQ(project.m_strSplashImage, "/old/splash.jpg");
    EXPECT_EQ(project.m_strDefault, "start.php");
    // The rest was reset before reading.
    EXPECT_EQ(project.m_strProductName, "Please input your product name");
    EXPECT_FALSE(project.m_bUseIEFrame);
    EXPECT_TRUE(project.m_lstIgnoreFolders.empty());
}

// The first Title wins, with entities decoded and blanks kept. The root's Folder is the site
// folder, not the Folder records under Folders. Duplicate records and names are kept as read, and
// a record without a name attribute gets "".
TEST(PhpProject, ReaderTakesElementsAsTheyStand)
{
    TempFolder dir;
    CPhpProject project;
    const wxString path =
        WriteProject(dir, "<Folders>\r\n<Folder name=\"/img\">\r\n<File>a.gif</File>\r\n"
                          "<File>a.gif</File>\r\n</Folder>\r\n<Folder name=\"/img\">\r\n"
                          "</Folder>\r\n<Folder>\r\n<File>x</File>\r\n</Folder>\r\n</Folders>\r\n"
                          "<Title>  first &amp; only  </Title>\r\n<Title>second</Title>\r\n"
                          "<UseIEFrame>TRUE</UseIEFrame>\r\n<Folder>site</Folder>\r\n");
    ASSERT_TRUE(project.LoadProjectFile(path));
    EXPECT_EQ(project.m_strTitle, "  first & only  ");
    EXPECT_TRUE(project.m_bUseIEFrame);
    EXPECT_EQ(project.m_strFolder, dir / "site"); // the root's Folder, not those under Folders
    ASSERT_EQ(project.m_lstIgnoreFolders.size(), 3u);
    auto it = project.m_lstIgnoreFolders.begin();
    EXPECT_EQ((*it)->m_lstFiles.size(), 2u); // duplicates kept as read
    ++it;
    EXPECT_TRUE((*it)->m_lstFiles.empty());
    ++it;
    EXPECT_EQ((*it)->m_strName, "");
}

// The declared encoding is ignored: valid UTF-8 is read as UTF-8 even when the declaration says
// otherwise.
TEST(PhpProject, DeclaredEncodingDoesNotChangeHowTheTextIsRead)
{
    TempFolder dir;
    const wxString path = dir / "enc.phf";
    WriteBytes(path,
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<Root><Title>Caf\xC3\xA9</Title></Root>");
    CPhpProject project;
    ASSERT_TRUE(project.LoadProjectFile(path));
    EXPECT_EQ(project.m_strTitle, wxString::FromUTF8("Caf\xC3\xA9"));
}

// When any byte sequence is not valid UTF-8, the whole file is read one byte a character. The
// valid "\xC3\xA4" before it then also reads as two characters, as the expected title built with
// wxConvISO8859_1 shows.
TEST(PhpProject, UtfEightThatEncodesNoCharacterFallsBackLikeAnyInvalidByte)
{
    // Forms that follow the UTF-8 pattern but stand for no character, beside
    // a byte that is not UTF-8 at all: each makes the file fall back to one
    // byte a character, and the rest of the file still reads.
    const std::string cases[] = {
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xED\xA0\x80",     // an encoded surrogate
        "\xFF",
    };
    int assertions = 0;
    // A captureless lambda is needed for the assert handler's function pointer, so the counter is
    // reached through a static pointer.
    static int* counter = nullptr;
    counter = &assertions;
    const wxAssertHandler_t oldHandler = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++*counter; });
    TempFolder dir;
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const wxString path = dir / "odd.phf";
        const std::string title = "K\xC3\xA4se " + bytes;
        WriteBytes(path, "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<Title>" + title +
                             "</Title>\r\n<Default>start.php</Default>\r\n</Root>\r\n");
        CPhpProject project;
        ASSERT_TRUE(project.LoadProjectFile(path));
        EXPECT_EQ(project.m_strTitle, wxString(title.data(), wxConvISO8859_1, title.size()));
        EXPECT_EQ(project.m_strDefault, "start.php");
    }
    // The old handler goes back before the check, so a failure cannot leave this one installed.
    wxSetAssertHandler(oldHandler);
    // The fallback must decode without raising any wx assertion.
    EXPECT_EQ(assertions, 0);
}

// Each malformed case fails to load, keeps the title and leaves the file as it was. The path and
// base folder are still set, so they are taken before parsing begins.
TEST(PhpProject, MalformedFilesFailWithoutHarm)
{
    TempFolder dir;
    std::string large = "<Root><Title>";
    // About 20 MiB with no closing tags.
    large += std::string(20 * 1024 * 1024, 'a');
    const std::string cases[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<Title>cut",
        std::string("\x00\x01\x02\xff\xfe<Root/>", 10),
        "<?xml version=\"1.0\" ?>",
        "<Root><Title>x</Root>",
        large,
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        const wxString path = dir / "bad.phf";
        WriteBytes(path, bytes);
        CPhpProject project;
        project.m_strTitle = "Kept";
        EXPECT_FALSE(project.LoadProjectFile(path));
        EXPECT_EQ(project.m_strTitle, "Kept");
        EXPECT_EQ(project.m_strFilePath, path);
        EXPECT_EQ(project.m_strBaseFolder, dir.Path() + "/");
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

// A missing file, or a folder, changes nothing: neither the path nor the base is set, unlike a
// file that opens but does not parse.
TEST(PhpProject, MissingFileLeavesTheProjectUnchanged)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFilePath = "/before.phf";
    EXPECT_FALSE(project.LoadProjectFile(dir / "none.phf"));
    EXPECT_FALSE(project.LoadProjectFile(dir.Path())); // a folder
    EXPECT_EQ(project.m_strFilePath, "/before.phf");
    EXPECT_TRUE(project.m_strBaseFolder.empty());
}

// The reset keeps path, filter, site folder, title, splash image and base folder. It clears the
// icon and exclusions and sets cx back to 640.
TEST(PhpProject, ResetKeepsPathFilterFolderTitleSplashAndBase)
{
    CPhpProject project;
    project.m_strFilePath = "/p.phf";
    project.m_strFilter = "f";
    project.m_strFolder = "/site";
    project.m_strTitle = "t";
    project.m_strSplashImage = "s.jpg";
    project.m_strBaseFolder = "/";
    project.m_strIcon = "i.ico";
    project.m_cx = 1;
    project.AddExcludedFile("/site", "a");
    project.ResetToDefaults();
    EXPECT_EQ(project.m_strFilePath, "/p.phf");
    EXPECT_EQ(project.m_strFilter, "f");
    EXPECT_EQ(project.m_strFolder, "/site");
    EXPECT_EQ(project.m_strTitle, "t");
    EXPECT_EQ(project.m_strSplashImage, "s.jpg");
    EXPECT_EQ(project.m_strBaseFolder, "/");
    EXPECT_TRUE(project.m_strIcon.empty());
    EXPECT_EQ(project.m_cx, 640);
    EXPECT_TRUE(project.m_lstIgnoreFolders.empty());
}

} // namespace

namespace {

// Records the message boxes shown while it lives.
class MessageRecorder
{
public:
    // Installs a handler that records each text and answers OK, and keeps the previous handler so
    // the destructor restores it when the recorder's scope ends.
    MessageRecorder()
    {
        m_previous = platform::SetMessageBoxHandler([this](const wxString& text, const wxString&, long) {
            texts.push_back(text);
            return wxOK;
        });
    }
    ~MessageRecorder() { platform::SetMessageBoxHandler(m_previous); }
    std::vector<wxString> texts;

private:
    platform::MessageBoxHandler m_previous;
};

// Line breaks and tabs in values (possible in Linux file names too) come
// back from the file exactly as they were saved.
TEST(PhpProject, LineBreaksAndTabsInValuesComeBackAsTheyWere)
{
    // XML reading turns CRLF and lone CR into LF, so these values survive only if the save writes
    // them in a form the reader restores. Only the round trip is checked here.
    TempFolder dir;
    CPhpProject saved;
    saved.m_strFilePath = dir / "proj.phf";
    saved.m_strFolder = dir / "site";
    saved.m_strComments = "first\r\nsecond\nthird\rfourth\tend";
    saved.m_strTitle = "\tpadded\t";
    ASSERT_TRUE(saved.AddExcludedFile(saved.m_strFolder + "/a\tb", "line\r\nbreak.txt"));
    ASSERT_TRUE(saved.AddExcludedFile(saved.m_strFolder, "tab\there"));
    ASSERT_TRUE(saved.SaveProjectFile());

    CPhpProject loaded;
    ASSERT_TRUE(loaded.LoadProjectFile(dir / "proj.phf"));
    EXPECT_EQ(loaded.m_strComments, saved.m_strComments);
    EXPECT_EQ(loaded.m_strTitle, saved.m_strTitle);
    EXPECT_TRUE(loaded.IsExcludedFile(loaded.m_strFolder + "/a\tb", "line\r\nbreak.txt"));
    EXPECT_TRUE(loaded.IsExcludedFile(loaded.m_strFolder, "tab\there"));
}

// Other control characters cannot stand in XML at all: they are refused
// where they enter the project, and a save never writes a file that then
// does not load.
TEST(PhpProject, ControlCharactersNeverMakeAFileThatDoesNotLoad)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    project.m_strFolder = dir / "site";
    project.m_strTitle = "Shop";
    ASSERT_TRUE(project.SaveProjectFile());
    const std::string good = ReadBytes(dir / "proj.phf");

    // Refusals are shown as message boxes, so the recorder counts them.
    MessageRecorder boxes;
    // A control character in a name or in a folder is refused: false, one box each, and no record
    // added.
    EXPECT_FALSE(project.AddExcludedFile(project.m_strFolder, wxString("bell\x07.txt")));
    EXPECT_FALSE(project.AddExcludedFile(project.m_strFolder + wxString("/esc\x1b"), "x.txt"));
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(project.m_lstIgnoreFolders.begin() == project.m_lstIgnoreFolders.end());

    // Each case puts a control character straight into a loaded project, past AddExcludedFile. The
    // save must refuse with one box, leave the good file untouched and keep it loadable.
    struct Case
    {
        const char* what;
        std::function<void(CPhpProject&)> spoil;
    } cases[] = {
        {"title", [](CPhpProject& p) { p.m_strTitle = wxString("Sh\x01op"); }},
        {"comments",
         [](CPhpProject& p) {
             p.m_strComments = wxString("form\x0c"
                                        "feed");
         }},
        {"a listed name", [](CPhpProject& p) { p.m_lstIgnoreFolders.AddFolderFile("", wxString("a\x02")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPhpProject spoiled;
        ASSERT_TRUE(spoiled.LoadProjectFile(dir / "proj.phf"));
        c.spoil(spoiled);
        boxes.texts.clear();
        EXPECT_FALSE(spoiled.SaveProjectFile());
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(ReadBytes(dir / "proj.phf"), good);
        CPhpProject reloaded;
        EXPECT_TRUE(reloaded.LoadProjectFile(dir / "proj.phf"));
    }
}

// Names are bytes and need not be UTF-8: such an excluded file is kept by
// its exact name through a save and a load, beside names that are UTF-8,
// and the file still loads in any XML reader.
TEST(PhpProject, ExcludedNamesThatAreNotUtf8KeepTheirBytes)
{
    TempFolder dir;
    CPhpProject project;
    project.m_strFilePath = dir / "proj.phf";
    project.m_strFolder = dir / "site";
    // A name whose bytes are not UTF-8.
    const wxString cafe = platform::FromPathBytes(std::string("caf\xe9.php"));
    const wxString folder = platform::FromPathBytes(std::string("/d\xff\xfe"));
    MessageRecorder boxes;
    EXPECT_TRUE(project.AddExcludedFile(project.m_strFolder, cafe));
    EXPECT_TRUE(project.AddExcludedFile(project.m_strFolder + folder, "a&b.dat"));
    EXPECT_TRUE(project.AddExcludedFile(project.m_strFolder, wxString::FromUTF8("k\xC3\xA4se.txt")));
    EXPECT_TRUE(boxes.texts.empty());
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_TRUE(boxes.texts.empty());
    // The name is written twice: as the lower-case hex of its bytes in "bytes", and as readable
    // text in which the invalid byte is U+FFFD.
    EXPECT_NE(ReadBytes(dir / "proj.phf").find("<File bytes=\"636166e92e706870\">caf\xEF\xBF\xBD.php</File>"),
              std::string::npos);

    CPhpProject reloaded;
    ASSERT_TRUE(reloaded.LoadProjectFile(dir / "proj.phf"));
    EXPECT_TRUE(reloaded.IsExcludedFile(reloaded.m_strFolder, cafe));
    // Reloaded, the name is its original bytes, not the replacement text shown beside them.
    EXPECT_FALSE(reloaded.IsExcludedFile(reloaded.m_strFolder, wxString::FromUTF8("caf\xEF\xBF\xBD.php")));
    EXPECT_TRUE(reloaded.IsExcludedFile(reloaded.m_strFolder + folder, "a&b.dat"));
    EXPECT_TRUE(reloaded.IsExcludedFile(reloaded.m_strFolder, wxString::FromUTF8("k\xC3\xA4se.txt")));

    // Digits that do not make bytes leave the text as the name.
    WriteBytes(dir / "odd.phf", "<Root><Folder>site</Folder><Folders><Folder name=\"\">"
                                "<File bytes=\"6x\">plain.txt</File></Folder></Folders></Root>");
    // "6x" is not hex pairs, so the element's text "plain.txt" is the name.
    ASSERT_TRUE(reloaded.LoadProjectFile(dir / "odd.phf"));
    EXPECT_TRUE(reloaded.IsExcludedFile(reloaded.m_strFolder, "plain.txt"));
}

// The file's bytes at a path that need not be UTF-8.
std::string ReadPathBytes(const wxString& path)
{
    // Opened by its raw bytes, so a path that is not UTF-8 reaches the file system unchanged.
    std::ifstream in(platform::ToPathBytes(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A project file in a folder whose name is not UTF-8 loads, and saves again
// with its relative Folder as plain text; paths that are not UTF-8 (an
// absolute site folder, the destination folder, the icon, the splash image,
// the start page) keep their bytes through a save and a load.
TEST(PhpProject, PathsThatAreNotUtf8AreSavedByTheirBytes)
{
    TempFolder dir;
    // A folder name with a byte that is not UTF-8.
    const wxString folder = platform::FromPathBytes(dir / "bad\xff dir");
    ASSERT_EQ(mkdir(platform::ToPathBytes(folder).c_str(), 0755), 0);
    const wxString path = folder + "/proj.phf";
    {
        std::ofstream(platform::ToPathBytes(path), std::ios::binary)
            << "<?xml version=\"1.0\" "
               "?>\r\n<Root>\r\n<Title>Shop</Title>\r\n<Folder>site</Folder>\r\n</Root>\r\n";
    }
    MessageRecorder boxes;
    CPhpProject project;
    ASSERT_TRUE(project.LoadProjectFile(path));
    // The relative "site" resolves against that folder, bytes included.
    EXPECT_EQ(project.m_strFolder, folder + "/site");
    ASSERT_TRUE(project.SaveProjectFile());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    // Relative to the project file's folder the value is plain "site" and needs no bytes
    // attribute.
    EXPECT_NE(ReadPathBytes(path).find("\r\n<Folder>site</Folder>\r\n"), std::string::npos);

    struct Case
    {
        const char* element;
        // A pointer to the member, so each case changes a different path field of the same
        // project.
        wxString CPhpProject::*field;
        std::string bytes;
    } cases[] = {
        {"Folder", &CPhpProject::m_strFolder, dir / "other \xe9lsewhere"},
        {"DesFolder", &CPhpProject::m_strDesFolder, "/out/\xfe"},
        {"Icon", &CPhpProject::m_strIcon, "/icons/caf\xe9.ico"},
        {"SplashImage", &CPhpProject::m_strSplashImage, "/img/\xff\xfe.jpg"},
        {"Default", &CPhpProject::m_strDefault, "caf\xe9.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CPhpProject changed;
        ASSERT_TRUE(changed.LoadProjectFile(path));
        // Only the one field changes. The rest comes from the loaded file.
        changed.*c.field = platform::FromPathBytes(c.bytes);
        ASSERT_TRUE(changed.SaveProjectFile());
        EXPECT_TRUE(boxes.texts.empty());
        std::string hex;
        // Two lower-case hex digits a byte, as the writer forms the attribute.
        for (unsigned char b : c.bytes)
            hex += wxString::Format("%02x", b).ToStdString();
        EXPECT_NE(ReadPathBytes(path).find(std::string("<") + c.element + " bytes=\"" + hex + "\">"),
                  std::string::npos)
            << ReadPathBytes(path);
        CPhpProject reloaded;
        ASSERT_TRUE(reloaded.LoadProjectFile(path));
        // The field reads back with exactly the bytes that were set.
        EXPECT_EQ(platform::ToPathBytes(reloaded.*c.field), c.bytes);
        EXPECT_EQ(reloaded.m_strTitle, "Shop");
    }
}

// A name kept by its bytes that holds a control character could never be
// saved again: such a file is refused when it is read, as the same
// character in the text is, and the project keeps its values.
TEST(PhpProject, KeptBytesWithControlCharactersAreRefusedWhenRead)
{
    // A bytes attribute that decodes to a control character would make a file that cannot be saved
    // again, so the whole load fails and the current title stays.
    TempFolder dir;
    const std::string cases[] = {
        "<Folder bytes=\"7369746507\">site</Folder>",
        "<Default bytes=\"611b\">a</Default>",
        "<Icon bytes=\"00\">x</Icon>",
        "<DesFolder bytes=\"2f6f75740a0c\">/out</DesFolder>",
        "<SplashImage bytes=\"01\">s</SplashImage>",
        "<Folders><Folder name=\"d\" bytes=\"6401\"></Folder></Folders>",
        "<Folders><Folder name=\"\"><File>ok</File><File bytes=\"61ff02\">a</File></Folder></Folders>",
    };
    for (const std::string& element : cases) {
        SCOPED_TRACE(element);
        WriteBytes(dir / "p.phf", "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<Title>Read</Title>\r\n" + element +
                                      "\r\n</Root>\r\n");
        CPhpProject project;
        project.m_strTitle = "Kept";
        EXPECT_FALSE(project.LoadProjectFile(dir / "p.phf"));
        EXPECT_EQ(project.m_strTitle, "Kept");
    }
    // Tabs and line breaks can be written again, so they load.
    WriteBytes(dir / "p.phf", "<Root><Folder>site</Folder><Folders><Folder name=\"\">"
                              "<File bytes=\"61090d0aff\">a</File></Folder></Folders></Root>");
    CPhpProject project;
    // Tab, CR and LF are allowed in kept bytes, since a save can write them again.
    ASSERT_TRUE(project.LoadProjectFile(dir / "p.phf"));
    EXPECT_TRUE(
        project.IsExcludedFile(project.m_strFolder, platform::FromPathBytes(std::string("a\t\r\n\xff"))));
}

// Root is level 1, so depth d adds d-1 nested "<a>" elements. For depth 3: Root, a, a, with Title
// a sibling at level 2.
std::string NestedProjectText(size_t depth)
{
    std::string text = "<?xml version=\"1.0\" ?>\r\n<Root><Title>Deep</Title>";
    for (size_t i = 1; i < depth; ++i)
        text += "<a>";
    for (size_t i = 1; i < depth; ++i)
        text += "</a>";
    return text + "</Root>\r\n";
}

// Hundreds of thousands of nested elements are refused with the reader's
// normal result instead of exhausting the stack; the limit lies far above
// any real project file.
TEST(PhpProject, DeeplyNestedFilesAreRefused)
{
    TempFolder dir;
    struct Case
    {
        size_t depth;
        bool loads;
    } cases[] = {{3, true}, {kMaxXmlDepth, true}, {kMaxXmlDepth + 1, false}, {400000, false}};
    // kMaxXmlDepth itself loads and one more fails. 400000 is refused as an ordinary failure
    // rather than a crash, and the path is set either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        WriteBytes(dir / "deep.phf", NestedProjectText(c.depth));
        CPhpProject project;
        project.m_strTitle = "Before";
        EXPECT_EQ(project.LoadProjectFile(dir / "deep.phf"), c.loads);
        EXPECT_EQ(project.m_strTitle, c.loads ? "Deep" : "Before");
        EXPECT_EQ(project.m_strFilePath, dir / "deep.phf");
    }
}

// A tree built deeper than the reader allows (by code, not by the reader)
// is still freed without recursion.
TEST(XmlElement, ADeepTreeIsFreedWithoutRecursion)
{
    // A chain of a million nested elements built by code. Destroying it must not recurse, and the
    // test passes if the process survives the reset.
    auto root = std::make_unique<XmlElement>();
    XmlElement* last = root.get();
    for (int i = 0; i < 1000000; ++i) {
        last->children.push_back(std::make_unique<XmlElement>());
        last = last->children.back().get();
    }
    root.reset();
    SUCCEED();
}

} // namespace
