/*
 * Tests CShellSettings: how ReadCommandLine picks the config file argument, how LoadSettings fills
 * the window, start page, folder, icon and flag fields, and how ReadArchivePassword takes the
 * password entry. LoadSettings reads either a string table, handed in as a reader function, or a
 * project file named by an earlier ReadCommandLine, and never both. TableOf turns a map into such
 * a reader; the cases start from ShellTable and change, add or erase entries. ProjectFile writes a
 * project file into a fresh temporary folder. Flags and ExpectFlags check the seven window flags
 * together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <wx/filename.h>

#include "platform/Text.h"
#include "shell/core/ShellSettings.h"

namespace {

// The cases give the rules: the sign is "/" or "-", "cfg" in any case, and the value must follow
// the colon in the same argument. A later argument replaces an earlier one even when its value is
// empty, so "/cfg:a.phf" followed by "/cfg:" yields "".
TEST(ReadCommandLine, TakesTheLastCfgArgument)
{
    const struct
    {
        std::vector<wxString> args;
        wxString expected;
    } cases[] = {
        {{"/cfg:/home/u/demo.phf", "/Start"}, "/home/u/demo.phf"},
        {{"-CFG:x.phf"}, "x.phf"},
        {{"/Cfg:x.phf"}, "x.phf"},
        {{"/cfg", "x.phf"}, ""},
        {{"/cfgx:y"}, ""},
        {{"cfg:x"}, ""},
        {{"/cfg:a.phf", "/cfg:b.phf"}, "b.phf"},
        {{"/cfg:a.phf", "/cfg:"}, ""},
        {{"/cfg:C:\\Site\\demo.phf"}, "C:\\Site\\demo.phf"},
        {{"/Start"}, ""},
        {{""}, ""},
    };
    for (const auto& c : cases) {
        CShellSettings settings;
        settings.ReadCommandLine(c.args);
        // Every case has at least one argument (the last holds an empty string), so front() is
        // valid.
        EXPECT_EQ(settings.m_strConfigFile, c.expected) << c.args.front();
    }
}

// A string table as the resource layer gives it: an entry counts only when
// it holds at least one character.
StringTableReader TableOf(std::map<unsigned, wxString> entries)
{
    // The map is captured by copy, so the reader still works after TableOf returns.
    return [entries](unsigned id, wxString& text) {
        const auto it = entries.find(id);
        // An empty text answers false like a missing id; both leave the setting as it was.
        if (it == entries.end() || it->second.empty())
            return false;
        text = it->second;
        return true;
    };
}

// The shell's own table, which every output program starts from.
std::map<unsigned, wxString> ShellTable()
{
    // A window size of "0,0" turns auto size on, as the first LoadSettings case expects.
    return {
        {AFX_IDS_APP_TITLE, "Lumbrex"},   {IDS_WINDOW_SIZE, "0,0"},      {IDS_SHOW_STATUSBAR, "True"},
        {IDS_SHOW_CAPTION, "True"},       {IDS_SHOW_MINBOX, "True"},     {IDS_SHOW_MAXBOX, "True"},
        {IDS_FULLSCREEN, "False"},        {IDS_RESIZABLE, "True"},       {IDS_USE_IE_FRAME, "False"},
        {IDS_ARCHIVE_PASSWORD, "B0Qfuy"}, {IDS_START_PAGE, "index.php"},
    };
}

// The field order is the order of the braced lists in the cases. caption is read from m_bCapture.
struct Flags
{
    bool fullScreen, status, caption, resize, maxBox, minBox, ieFrame;
};

Flags FlagsOf(const CShellSettings& s)
{
    return {s.m_bFullScreen, s.m_bStatus, s.m_bCapture,   s.m_bResize,
            s.m_bMaxBox,     s.m_bMinBox, s.m_bUseIEFrame};
}

void ExpectFlags(const CShellSettings& s, const Flags& f, const std::string& label)
{
    const Flags got = FlagsOf(s);
    EXPECT_EQ(got.fullScreen, f.fullScreen) << label;
    EXPECT_EQ(got.status, f.status) << label;
    EXPECT_EQ(got.caption, f.caption) << label;
    EXPECT_EQ(got.resize, f.resize) << label;
    EXPECT_EQ(got.maxBox, f.maxBox) << label;
    EXPECT_EQ(got.minBox, f.minBox) << label;
    EXPECT_EQ(got.ieFrame, f.ieFrame) << label;
}

TEST(LoadSettings, ReadsABuiltProgramsStringTable)
{
    // The flags that ShellTable gives: only full screen and the IE frame are off.
    const Flags defaults{false, true, true, true, true, true, false};
    const struct
    {
        std::string label;
        // Changes are applied first, then the missing ids are erased.
        std::map<unsigned, wxString> changes; // over the shell's own table
        std::vector<unsigned> missing;
        wxString windowSize;
        bool autoSize;
        wxString startPage;
        // Only a case-insensitive "true" sets a flag: "yes" and "1" give false. An empty entry
        // keeps the earlier value, which is why minBox stays true in "every flag flipped".
        Flags flags;
    } cases[] = {
        {"shell's own table", {}, {}, "0,0", true, "index.php", defaults},
        {"fixed size", {{IDS_WINDOW_SIZE, "800,600"}}, {}, "800,600", false, "index.php", defaults},
        {"empty size", {{IDS_WINDOW_SIZE, ""}}, {}, "", false, "index.php", defaults},
        {"missing size", {}, {IDS_WINDOW_SIZE}, "", false, "index.php", defaults},
        {"TRUE",
         {{IDS_FULLSCREEN, "TRUE"}},
         {},
         "0,0",
         true,
         "index.php",
         {true, true, true, true, true, true, false}},
        {"yes and 1",
         {{IDS_FULLSCREEN, "yes"}, {IDS_SHOW_CAPTION, "1"}},
         {},
         "0,0",
         true,
         "index.php",
         {false, true, false, true, true, true, false}},
        {"every flag flipped",
         {{IDS_FULLSCREEN, "true"},
          {IDS_SHOW_STATUSBAR, "False"},
          {IDS_SHOW_CAPTION, "false"},
          {IDS_RESIZABLE, "FALSE"},
          {IDS_SHOW_MAXBOX, "no"},
          {IDS_SHOW_MINBOX, ""},
          {IDS_USE_IE_FRAME, "True"}},
         {},
         "0,0",
         true,
         "index.php",
         {true, false, false, false, false, true, true}},
        {"missing flags after a True one keep their values",
         {{IDS_FULLSCREEN, "True"}},
         {IDS_SHOW_STATUSBAR, IDS_SHOW_CAPTION, IDS_RESIZABLE, IDS_SHOW_MAXBOX, IDS_SHOW_MINBOX,
          IDS_USE_IE_FRAME},
         "0,0",
         true,
         "index.php",
         {true, true, true, true, true, true, false}},
        {"other start page", {{IDS_START_PAGE, "app/start.php"}}, {}, "0,0", true, "app/start.php", defaults},
        {"empty start page", {{IDS_START_PAGE, ""}}, {}, "0,0", true, "", defaults},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the shell's table.
        auto table = ShellTable();
        for (const auto& [id, text] : c.changes)
            table[id] = text;
        for (unsigned id : c.missing)
            table.erase(id);
        CShellSettings settings;
        settings.LoadSettings(TableOf(table));
        EXPECT_EQ(settings.m_strWindowSize, c.windowSize) << c.label;
        EXPECT_EQ(settings.m_bAutoSize, c.autoSize) << c.label;
        EXPECT_EQ(settings.m_strStartPage, c.startPage) << c.label;
        // A string table never sets a web root or an icon; only a project file does.
        EXPECT_TRUE(settings.m_strWebRoot.empty()) << c.label;
        EXPECT_TRUE(settings.m_strIconFile.empty()) << c.label;
        ExpectFlags(settings, c.flags, c.label);
    }
}

TEST(LoadSettings, EmptyOrMissingEntriesKeepEarlierTexts)
{
    CShellSettings settings;
    settings.m_strStartPage = "kept.php";
    settings.m_strWindowSize = "1,2";
    // Only an empty window size is present, so every text keeps its preset value, but auto size
    // still ends up false because "1,2" is not "0,0".
    settings.LoadSettings(TableOf({{IDS_WINDOW_SIZE, ""}}));
    EXPECT_EQ(settings.m_strStartPage, "kept.php");
    EXPECT_EQ(settings.m_strWindowSize, "1,2");
    EXPECT_FALSE(settings.m_bAutoSize);
}

TEST(ReadArchivePassword, TrimsTheEntryAndKeepsEmptyWhenMissing)
{
    // The case list shows that the entry is trimmed of spaces, tabs, CR and LF, that all-blank
    // text gives "", and that non-ASCII text compares as its UTF-8 bytes.
    const struct
    {
        std::map<unsigned, wxString> table;
        std::string expected;
    } cases[] = {
        {{{IDS_ARCHIVE_PASSWORD, "B0Qfuyxp3q4I"}}, "B0Qfuyxp3q4I"},
        {{{IDS_ARCHIVE_PASSWORD, " \t B0Q fu\r\n"}}, "B0Q fu"},
        {{{IDS_ARCHIVE_PASSWORD, "   "}}, ""},
        {{{IDS_ARCHIVE_PASSWORD, wxString::FromUTF8("p\xC3\xA4ss")}}, "p\xC3\xA4ss"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        CShellSettings settings;
        settings.ReadArchivePassword(TableOf(c.table));
        EXPECT_EQ(settings.m_strArchivePasswordText, c.expected);
    }
}

} // namespace

namespace {

// A project file in a fresh temporary folder.
class ProjectFile
{
public:
    explicit ProjectFile(const std::string& text)
    {
        // mkdtemp fills in the XXXXXX of the array in place, so the array must stay writable;
        // m_folder keeps a copy of the result.
        char pattern[] = "/tmp/lumbrex-settings-XXXXXX";
        m_folder = mkdtemp(pattern);
        // Binary mode keeps the CRLF line ends exactly as given.
        std::ofstream(Path(), std::ios::binary) << text;
    }
    // Removes the folder together with the project file in it.
    ~ProjectFile() { wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE); }
    std::string Folder() const { return m_folder; }
    std::string Path() const { return m_folder + "/site.phf"; }

private:
    std::string m_folder;
};

// Every value differs from the defaults, so each check shows that the file was read. <Folder> is
// relative and ends up under the project file's folder.
const char kProjectText[] =
    "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<Title>Shop</Title>\r\n"
    "<Default>pages/start.php</Default>\r\n<Folder>site</Folder>\r\n"
    "<UseIEFrame>TRUE</UseIEFrame>\r\n<Icon>/icons/shop.ico</Icon>\r\n"
    "<Style FullScreen=\"True\" AutoSize=\"True\" cx=\"800\" cy=\"600\" Capture=\"False\" "
    "Status=\"False\" MaxBox=\"False\" MinBox=\"True\" Resize=\"False\" />\r\n"
    "<Folders>\r\n</Folders>\r\n</Root>\r\n";

TEST(LoadSettings, ATestRunReadsTheProjectFileAndNotTheStringTable)
{
    ProjectFile file(kProjectText);
    CShellSettings settings;
    settings.ReadCommandLine({"/cfg:" + file.Path(), "/Start"});
    bool tableRead = false;
    // The reader records any call at all; since a project file was named, it must never be called.
    settings.LoadSettings([&](unsigned, wxString&) { return tableRead = true; });

    EXPECT_FALSE(tableRead);
    EXPECT_EQ(settings.m_strWebRoot, file.Folder() + "/site");
    EXPECT_EQ(settings.m_strStartPage, "pages/start.php");
    // The size text comes from the project even with its auto size on.
    EXPECT_EQ(settings.m_strWindowSize, "800,600");
    EXPECT_TRUE(settings.m_bAutoSize);
    EXPECT_EQ(settings.m_strIconFile, "/icons/shop.ico");
    // Project attributes map onto the flags: Capture="False" gives caption false and UseIEFrame
    // TRUE gives ieFrame true.
    ExpectFlags(settings, {true, false, false, false, false, true, true}, "project");
}

// UTF-8 forms that stand for no character (above U+10FFFF, an encoded
// surrogate) in a value: the project still loads, like one with any other
// byte that is not UTF-8.
TEST(LoadSettings, ATestRunReadsAProjectFileHoldingUtfEightOfNoCharacter)
{
    for (const std::string bytes : {"\xF4\x90\x80\x80", "\xED\xA0\x80"}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::string text = kProjectText;
        // Appends the bytes to the title; the checks below only confirm that the rest of the file
        // still loaded.
        text.replace(text.find("Shop"), 4, "Shop " + bytes);
        ProjectFile file(text);
        CShellSettings settings;
        settings.ReadCommandLine({"/cfg:" + file.Path(), "/Start"});
        settings.LoadSettings(TableOf(ShellTable()));
        EXPECT_EQ(settings.m_strWebRoot, file.Folder() + "/site");
        EXPECT_EQ(settings.m_strStartPage, "pages/start.php");
        EXPECT_TRUE(settings.m_bFullScreen);
    }
}

// Paths that are not UTF-8 stand in the project file by their bytes; a
// test run serves the site folder and shows the icon that they name.
TEST(LoadSettings, ATestRunReadsPathsKeptByTheirBytes)
{
    std::string text = kProjectText;
    // 21 and 28 are the lengths of the two elements being replaced. Where a bytes attribute is
    // present, it decides the path, not the element text with its replacement character, as the
    // ToPathBytes checks show.
    text.replace(text.find("<Folder>site</Folder>"), 21,
                 "<Folder bytes=\"73697465ff\">site\xEF\xBF\xBD</Folder>");
    text.replace(text.find("<Icon>/icons/shop.ico</Icon>"), 28,
                 "<Icon bytes=\"2f69636f6e732fe92e69636f\">/icons/\xEF\xBF\xBD.ico</Icon>");
    ProjectFile file(text);
    CShellSettings settings;
    settings.ReadCommandLine({"/cfg:" + file.Path(), "/Start"});
    settings.LoadSettings(TableOf(ShellTable()));
    EXPECT_EQ(platform::ToPathBytes(settings.m_strWebRoot), file.Folder() + "/site\xff");
    EXPECT_EQ(platform::ToPathBytes(settings.m_strIconFile), "/icons/\xe9.ico");
    EXPECT_EQ(settings.m_strStartPage, "pages/start.php");
}

TEST(LoadSettings, AProjectFileThatCannotBeReadChangesNothing)
{
    ProjectFile notXml("this is not a project");
    // Nested far beyond any project file: refused like any other bad file,
    // not a crash of the shell.
    std::string nested = "<?xml version=\"1.0\" ?><Root><Folder>site</Folder>";
    // 300000 levels of nesting, far more than any real project file has.
    for (int i = 0; i < 300000; ++i)
        nested += "<a>";
    for (int i = 0; i < 300000; ++i)
        nested += "</a>";
    ProjectFile deep(nested + "</Root>");
    // A file that is not XML, a path that does not exist, and a file nested too deeply.
    for (const std::string& path : {notXml.Path(), notXml.Folder() + "/missing.phf", deep.Path()}) {
        CShellSettings settings;
        // This sets the path directly instead of going through ReadCommandLine, to the same
        // effect.
        settings.m_strConfigFile = path;
        settings.LoadSettings(TableOf(ShellTable()));
        EXPECT_TRUE(settings.m_strWebRoot.empty()) << path;
        // The start page stays empty even though the table has "index.php": once a project file is
        // named, the table is not used as a fallback.
        EXPECT_TRUE(settings.m_strStartPage.empty()) << path;
        EXPECT_TRUE(settings.m_strWindowSize.empty()) << path;
        EXPECT_TRUE(settings.m_bAutoSize) << path;
        EXPECT_TRUE(settings.m_strIconFile.empty()) << path;
        // The same values as a fresh CShellSettings, so nothing was half loaded.
        ExpectFlags(settings, {false, true, true, true, true, true, false}, path);
    }
}

} // namespace
