#include "build/ProjectBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <csignal>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "BuildOutputReader.h"
#include "BuildTestSupport.h"
#include "build/BuildTexts.h"
#include "build/ResData.h"
#include "build/VersionInfo.h"
#include "common/ChildRun.h"
#include "common/NamedPipeTrap.h"
#include "common/OtherUser.h"
#include "common/ResourceFixture.h"
#include "common/ScopedEnv.h"
#include "common/SmallFileSystem.h"
#include "korvane_ids.h"
#include "lumbrex_ids.h"
#include "platform/Dialogs.h"
#include "platform/FolderRemoval.h"
#include "platform/FolderSearch.h"
#include "platform/ResourceModule.h"
#include "platform/ResourceSection.h"
#include "platform/ResourceUpdate.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

using namespace buildtest;
namespace fs = std::filesystem;

namespace {

const std::string kIdeDir = KORV_IDE_DIR;

// Ids of the output program's string entries, in table order.
const unsigned kEntryIds[] = {AFX_IDS_APP_TITLE, IDS_WINDOW_SIZE,      IDS_SHOW_STATUSBAR, IDS_SHOW_CAPTION,
                              IDS_SHOW_MINBOX,   IDS_SHOW_MAXBOX,      IDS_FULLSCREEN,     IDS_RESIZABLE,
                              IDS_USE_IE_FRAME,  IDS_ARCHIVE_PASSWORD, IDS_START_PAGE};

wxString ProgramString(const std::string& program, unsigned id)
{
    platform::ResourceModule module;
    EXPECT_TRUE(module.Load(program)) << program;
    wxString text;
    module.LoadString(id, text);
    return text;
}

std::string ResourceBytes(const std::string& program, const platform::ResId& type,
                          const platform::ResId& name)
{
    platform::ResourceModule module;
    EXPECT_TRUE(module.Load(program));
    const std::vector<std::uint8_t>* data = module.Find(type, name, platform::kLanguageEnglishUS);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// A builder whose progress hand-over can also act, as the UI thread could
// while the worker waits for it.
class TestBuilder : public CProjectBuilder
{
public:
    using CProjectBuilder::CProjectBuilder;
    std::vector<wxString> progress;
    std::function<void(const wxString&)> onProgress;
    std::function<void(const char*)> onStep;
    int exchangeError = 0; // what ExchangeFolders answers instead, when set

protected:
    void SendBuildProgress(const wxString& text) override
    {
        progress.push_back(text);
        if (onProgress)
            onProgress(text);
    }
    void OnBuildStep(const char* step) override
    {
        if (onStep)
            onStep(step);
    }
    int ExchangeFolders(const wxString& first, const wxString& second) override
    {
        return exchangeError != 0 ? exchangeError : CProjectBuilder::ExchangeFolders(first, second);
    }
};

class ProjectBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_oldHandler = platform::SetMessageBoxHandler([this](const wxString& text, const wxString&, long) {
            messages.push_back(text);
            return wxOK;
        });
        MakeSite();
        project.m_strFolder = tmp / "site";
        project.m_strTitle = "Shop";
        project.m_strDesFolder = tmp / "dest";
        project.m_strFilePath = tmp / "proj/shop.phf";
        project.m_strProductName = "Shop Deluxe";
        project.m_strDefault = "index.php";
        project.m_strComments = "For tests";
        project.m_strCompanyName = "Tarnwell & Co";
        project.m_strCopyright = "(c) 2026";
        project.AddExcludedFile(project.m_strFolder, "counter.txt");
        project.AddExcludedFile(project.m_strFolder + "/config", "secret.ini");
        builder.m_wVersion[0] = 1;
        builder.m_wVersion[1] = 2;
        builder.m_wVersion[2] = 3;
        builder.m_wVersion[3] = 4;
    }
    void TearDown() override { platform::SetMessageBoxHandler(m_oldHandler); }

    void MakeSite()
    {
        WriteFile(tmp / "site/index.php", "<?php echo 6 * 7; include 'lib/util.php';");
        WriteFile(tmp / "site/lib/util.php", "<?php function util() {}");
        WriteFile(tmp / "site/img/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16));
        WriteFile(tmp / "site/img/small/icon.gif", "GIF89a");
        WriteFile(tmp / "site/config/secret.ini", "password=1");
        WriteFile(tmp / "site/config/public.ini", "x=1");
        WriteFile(tmp / "site/counter.txt", "7");
        WriteFile(tmp / "site/a&b's.txt", "ampersand");
        WriteFile(tmp / "site/R&D/plan.txt", "plan");
        WriteFile(tmp / "site/archive.ZIP", "PK not really");
        WriteFile(tmp / "site/empty.txt", "");
        fs::create_directories(tmp / "site/empty");
    }

    // An IDE folder of our own: the real Lumbrex with every entry the build
    // may write set to a marker, a stand-in web server and a small runtime.
    std::string MakeIdeFolder()
    {
        const std::string ide = tmp / "ide";
        fs::create_directories(ide + "/Resource/bin/ext");
        fs::copy_file(kIdeDir + "/Lumbrex", ide + "/Lumbrex");
        for (unsigned id : kEntryIds) {
            CResData res;
            EXPECT_TRUE(res.BeginUpdate(ide + "/Lumbrex"));
            const wxString marker = wxString::Format("unset-%u", id);
            res.SetStringEntry(id, marker, marker.length());
            EXPECT_TRUE(res.EndUpdate());
        }
        WriteFile(ide + "/Resource/Halvex", "#!/bin/sh\n");
        chmod((ide + "/Resource/Halvex").c_str(), 0755);
        WriteFile(ide + "/Resource/bin/php", "#!/bin/sh\n");
        chmod((ide + "/Resource/bin/php").c_str(), 0755);
        WriteFile(ide + "/Resource/bin/php.ini", "memory_limit=64M\n");
        WriteFile(ide + "/Resource/bin/ext/x.so", "so");
        builder.SetBuildIdeFolder(ide);
        return ide;
    }

    // The same IDE folder with a Lumbrex of a few kilobytes: a script
    // carrying Lumbrex's resources, for tests that fill a disk.
    std::string MakeSmallIdeFolder()
    {
        platform::ResourceSection section;
        platform::ResourceError error;
        EXPECT_TRUE(platform::ReadProgramResources(kIdeDir + "/Lumbrex", section, error));
        const std::string ide = tmp / "ide";
        WriteFile(ide + "/Lumbrex", "#!/bin/sh\nexit 0\n");
        chmod((ide + "/Lumbrex").c_str(), 0755);
        EXPECT_TRUE(platform::WriteProgramResources(ide + "/Lumbrex", section, error));
        fs::create_directories(ide + "/Resource/bin/ext");
        WriteFile(ide + "/Resource/Halvex", "#!/bin/sh\n");
        chmod((ide + "/Resource/Halvex").c_str(), 0755);
        WriteFile(ide + "/Resource/bin/php", RandomBytes(96 * 1024, 1));
        chmod((ide + "/Resource/bin/php").c_str(), 0755);
        WriteFile(ide + "/Resource/bin/php.ini", "memory_limit=64M\n");
        builder.SetBuildIdeFolder(ide);
        return ide;
    }

    static std::string RandomBytes(size_t size, unsigned seed)
    {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = char(random());
        return bytes;
    }

    // The destination as a folder that every user writes in, sticky as
    // /tmp, below a test folder that other users may enter.
    void MakeSharedDestination()
    {
        chmod(tmp.Path().c_str(), 0755);
        fs::remove_all(tmp / "dest");
        fs::create_directories(tmp / "dest");
        chmod((tmp / "dest").c_str(), 01777);
    }

    // Once the build has made its staging folder with the marker, the user
    // "nobody" runs act; its outcome lands in outcome.
    void AsOtherUserOnceStaged(std::function<std::string()> act, std::string& outcome)
    {
        builder.onStep = [act, &outcome](const char* step) {
            if (std::string(step) == "marker")
                outcome = korvtest::RunWithoutRoot(act);
        };
    }

    std::string Out(const std::string& rel = std::string()) const
    {
        return tmp / ("dest/Shop" + (rel.empty() ? std::string() : "/" + rel));
    }

    // A build of the project with this destination and title that is
    // refused with one message before anything under tmp changed; the
    // message.
    wxString RefusedBeforeWriting(const std::string& destination, const wxString& title)
    {
        project.m_strDesFolder = destination;
        project.m_strTitle = title;
        messages.clear();
        builder.progress.clear();
        const auto before = Snapshot(tmp.Path());
        EXPECT_FALSE(builder.BuildProgram());
        EXPECT_EQ(Snapshot(tmp.Path()), before);
        EXPECT_TRUE(builder.progress.empty());
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? wxString() : messages.back();
    }

    TempFolder tmp;
    CPhpProject project;
    TestBuilder builder{&project, kIdeDir};
    std::vector<wxString> messages;

private:
    platform::MessageBoxHandler m_oldHandler;
};

// What the site's walk gives, found independently: readdir order, folders
// (and links to folders) walked where they are met, excluded files and
// non-files left out.
struct SiteWalk
{
    std::vector<std::string> folders; // "data/", "data/img/", ...
    std::vector<std::string> files;   // relative paths
    std::string fileList;
};

void WalkSite(const fs::path& folder, const std::string& rel, const std::set<std::string>& excluded,
              SiteWalk& walk)
{
    auto escape = [](std::string s) {
        std::string out;
        for (char c : s) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    };
    walk.folders.push_back("data/" + rel);
    walk.fileList += "<Folder name=\"" +
                     escape(rel.empty() ? "data" : fs::path(rel).parent_path().filename().string()) +
                     "\">\r\n";
    // The build packs each folder's entries in NTFS order: by name ignoring
    // case (the fixture's names are ASCII), then by exact name.
    std::vector<fs::directory_entry> listed(fs::directory_iterator(folder), fs::directory_iterator{});
    auto upper = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(listed.begin(), listed.end(), [&](const fs::directory_entry& a, const fs::directory_entry& b) {
        const std::string na = a.path().filename().string(), nb = b.path().filename().string();
        return std::make_pair(upper(na), na) < std::make_pair(upper(nb), nb);
    });
    for (const fs::directory_entry& e : listed) {
        const std::string name = e.path().filename().string();
        if (e.is_directory()) {
            WalkSite(e.path(), rel + name + "/", excluded, walk);
        } else if (e.is_regular_file() && !excluded.count(rel + name)) {
            walk.files.push_back(rel + name);
            walk.fileList += "<File name=\"" + escape(name) + "\" />\r\n";
        }
    }
    walk.fileList += "</Folder>\r\n";
}

SiteWalk ExpectedWalk(const std::string& site, const std::set<std::string>& excluded)
{
    SiteWalk walk;
    walk.fileList = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n";
    WalkSite(site, "", excluded, walk);
    walk.fileList += "</Root>\r\n";
    return walk;
}

// The archive's entry names, in the order it holds them.
std::vector<std::string> EntryNames(const std::vector<ArchiveEntry>& entries)
{
    std::vector<std::string> names;
    for (const ArchiveEntry& e : entries)
        names.push_back(e.name);
    return names;
}

// The entry names that a build writes for the walked site, in order: the
// file list, the folders, the files.
std::vector<std::string> EntryNamesOf(const SiteWalk& walk)
{
    std::vector<std::string> names = {"FileList.xml"};
    names.insert(names.end(), walk.folders.begin(), walk.folders.end());
    for (const std::string& f : walk.files)
        names.push_back("data/" + f);
    return names;
}

std::string FileNameOf(const std::string& rel)
{
    return fs::path(rel).filename().string();
}

TEST_F(ProjectBuilderTest, BuildsTheWholeOutputFolder)
{
    for (const char* target : {"/Lumbrex", "/Resource/Halvex"}) {
        if (!Exists(kIdeDir + target))
            GTEST_SKIP() << "the IDE folder has no " << target;
    }
    ASSERT_TRUE(builder.BuildProgram());
    EXPECT_TRUE(messages.empty()) << messages.front();

    // Layout.
    EXPECT_EQ(builder.m_strOutputProgram, Out("Shop"));
    auto namesIn = [](const std::string& folder) {
        std::set<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            found.insert(e.path().filename().string());
        return found;
    };
    EXPECT_EQ(namesIn(Out()), (std::set<std::string>{"Shop", "Resource"}));
    EXPECT_EQ(namesIn(Out("Resource")),
              (std::set<std::string>{"Halvex", "Velloc.dll", "Data", "bin", "BuildOutput.txt"}));
    EXPECT_EQ(ReadFile(Out("Resource/Halvex")), ReadFile(kIdeDir + "/Resource/Halvex"));
    EXPECT_EQ(access(Out("Shop").c_str(), X_OK), 0);
    EXPECT_EQ(access(Out("Resource/Halvex").c_str(), X_OK), 0);

    // Resource/Data holds exactly the excluded files and the folders without
    // a packed file; Resource/bin is the IDE's runtime.
    EXPECT_EQ(
        Snapshot(Out("Resource/Data")),
        (std::map<std::string, std::string>{
            {"counter.txt", "7"}, {"config/", ""}, {"config/secret.ini", "password=1"}, {"empty/", ""}}));
    EXPECT_EQ(Snapshot(Out("Resource/bin")), Snapshot(kIdeDir + "/Resource/bin"));

    // String entries, read back through the resource layer.
    const std::string program = Out("Shop");
    EXPECT_EQ(ProgramString(program, AFX_IDS_APP_TITLE), "Shop Deluxe");
    EXPECT_EQ(ProgramString(program, IDS_USE_IE_FRAME), "False");
    EXPECT_EQ(ProgramString(program, IDS_START_PAGE), "index.php");
    const std::string scrambled = ProgramString(program, IDS_ARCHIVE_PASSWORD).ToStdString();
    const std::string password = Unscramble(scrambled);
    EXPECT_EQ(password, builder.m_strArchivePassword);
    EXPECT_TRUE(wxString(password).Matches("Shop_*")) << password;
    EXPECT_NE(password.find_first_of("0123456789", 5), std::string::npos);

    // Version resource through the version classes.
    CVersionInfo version{wxString(program)};
    EXPECT_EQ(version.m_vsFixedFileInfo.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(version.m_vsFixedFileInfo.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(version.m_vsFixedFileInfo.dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(version.m_vsFixedFileInfo.dwProductVersionLS, 0x00030004u);

    // And the same through windres.
    const std::string rc = DecompileResources(program, tmp.Path());
    for (const std::string& expected :
         {std::string("57344, \"Shop Deluxe\""), std::string("57354, \"False\""),
          std::string("57356, \"index.php\""), std::string("\"ProductName\", \"Shop Deluxe\""),
          std::string("\"FileDescription\", \"Shop Deluxe\""), std::string("\"Comments\", \"For tests\""),
          std::string("\"InternalName\", \"Shop\""), std::string("\"OriginalFilename\", \"Shop\""),
          std::string("\"CompanyName\", \"Tarnwell & Co\""), std::string("\"LegalCopyright\", \"(c) 2026\""),
          std::string("\"FileVersion\", \"1, 2, 3, 4\""), std::string("\"ProductVersion\", \"1, 2, 3, 4\""),
          std::string("FILEVERSION 1, 2, 3, 4"), std::string("PRODUCTVERSION 1, 2, 3, 4")})
        EXPECT_NE(rc.find(expected), std::string::npos) << expected << "\n" << rc;

    // The archive, opened with libzip and the recovered password.
    const std::string archive = Out("Resource/Velloc.dll");
    EXPECT_TRUE(TrailerMatches(archive));
    const SiteWalk walk = ExpectedWalk(tmp / "site", {"counter.txt", "config/secret.ini"});
    const std::vector<ArchiveEntry> entries = ReadArchive(archive, password);
    const std::vector<std::string> expectedNames = EntryNamesOf(walk);
    EXPECT_EQ(EntryNames(entries), expectedNames);
    ASSERT_EQ(entries.size(), expectedNames.size());
    EXPECT_EQ(entries[0].data, walk.fileList);
    EXPECT_NE(walk.fileList.find("<File name=\"a&amp;b's.txt\" />"), std::string::npos);
    EXPECT_NE(walk.fileList.find("<Folder name=\"R&amp;D\">"), std::string::npos);
    for (size_t i = 1 + walk.folders.size(); i < entries.size(); ++i) {
        EXPECT_TRUE(entries[i].encrypted) << entries[i].name;
        EXPECT_EQ(entries[i].data, ReadFile(tmp / ("site/" + entries[i].name.substr(5)))) << entries[i].name;
    }

    // Progress: start, one line per packed file with its bare name, done.
    std::vector<wxString> expectedProgress = {"Start to compile PHP project."};
    for (const std::string& f : walk.files)
        expectedProgress.push_back("Compile file: " + FileNameOf(f));
    expectedProgress.push_back("PHP project Compiled");
    EXPECT_EQ(builder.progress, expectedProgress);
}

TEST_F(ProjectBuilderTest, WritesOnlyTheEntriesWhoseCaseApplies)
{
    MakeIdeFolder();
    struct Case
    {
        const char* what;
        std::function<void(CPhpProject&)> setup;
        std::map<unsigned, wxString> written; // the password entry is checked apart
    } cases[] = {
        {"default window settings",
         [](CPhpProject&) {},
         {{AFX_IDS_APP_TITLE, "Shop Deluxe"}, {IDS_USE_IE_FRAME, "False"}, {IDS_START_PAGE, "index.php"}}},
        {"800 by 600",
         [](CPhpProject& p) { p.m_bAutoSize = false, p.m_cx = 800, p.m_cy = 600; },
         {{AFX_IDS_APP_TITLE, "Shop Deluxe"},
          {IDS_WINDOW_SIZE, "800,600"},
          {IDS_USE_IE_FRAME, "False"},
          {IDS_START_PAGE, "index.php"}}},
        {"every style turned",
         [](CPhpProject& p) {
             p.m_bAutoSize = false, p.m_cx = -1, p.m_cy = 0, p.m_bStatus = false, p.m_bCapture = false;
             p.m_bMinBox = false, p.m_bMaxBox = false, p.m_bFullScreen = true, p.m_bResize = false;
             p.m_bUseIEFrame = true;
         },
         {{AFX_IDS_APP_TITLE, "Shop Deluxe"},
          {IDS_WINDOW_SIZE, "-1,0"},
          {IDS_SHOW_STATUSBAR, "False"},
          {IDS_SHOW_CAPTION, "False"},
          {IDS_SHOW_MINBOX, "False"},
          {IDS_SHOW_MAXBOX, "False"},
          {IDS_FULLSCREEN, "True"},
          {IDS_RESIZABLE, "False"},
          {IDS_USE_IE_FRAME, "True"},
          {IDS_START_PAGE, "index.php"}}},
        {"empty product name and start page",
         [](CPhpProject& p) { p.m_strProductName.clear(), p.m_strDefault.clear(); },
         {{AFX_IDS_APP_TITLE, ""}, {IDS_USE_IE_FRAME, "False"}, {IDS_START_PAGE, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.m_bAutoSize = project.m_bStatus = project.m_bCapture = true;
        project.m_bMinBox = project.m_bMaxBox = project.m_bResize = true;
        project.m_bFullScreen = project.m_bUseIEFrame = false;
        project.m_strProductName = "Shop Deluxe";
        project.m_strDefault = "index.php";
        c.setup(project);
        ASSERT_TRUE(builder.BuildProgram());
        for (unsigned id : kEntryIds) {
            const wxString text = ProgramString(Out("Shop"), id);
            if (id == IDS_ARCHIVE_PASSWORD)
                EXPECT_EQ(Unscramble(text.ToStdString()), builder.m_strArchivePassword);
            else if (c.written.count(id))
                EXPECT_EQ(text, c.written.at(id)) << id;
            else
                EXPECT_EQ(text, wxString::Format("unset-%u", id)) << id;
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProjectBuilderTest, IconAndSplashAreWrittenAndMissingOnesPassSilently)
{
    const std::string ide = MakeIdeFolder();
    const std::string lumbrexGroup = ResourceBytes(ide + "/Lumbrex", platform::kResTypeGroupIcon, 128);
    ASSERT_FALSE(lumbrexGroup.empty());

    // Missing icon and splash files, then empty ones: nothing changes, nothing is said.
    for (const char* state : {"missing", "empty"}) {
        SCOPED_TRACE(state);
        project.m_strIcon = tmp / "art/icon.ico";
        project.m_strSplashImage = tmp / "art/splash.jpg";
        if (std::string(state) == "empty") {
            WriteFile(tmp / "art/icon.ico", "");
            WriteFile(tmp / "art/splash.jpg", "");
        }
        ASSERT_TRUE(builder.BuildProgram());
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(ResourceBytes(Out("Shop"), platform::kResTypeGroupIcon, 128), lumbrexGroup);
        EXPECT_EQ(ResourceBytes(Out("Shop"), "DATA", "splash.jpg"), "");
    }

    // An icon file of one 1 × 1 image and a splash picture.
    std::string ico("\0\0\1\0\1\0", 6);
    const std::string image(40, '\x5a');
    ico += std::string("\1\1\0\0\1\0\x20\0", 8) + std::string("\x28\0\0\0\x16\0\0\0", 8) + image;
    WriteFile(tmp / "art/icon.ico", ico);
    WriteFile(tmp / "art/splash.jpg", "\xff\xd8 picture");
    ASSERT_TRUE(builder.BuildProgram());
    EXPECT_EQ(ResourceBytes(Out("Shop"), platform::kResTypeIcon, 1), image);
    const std::string group = ResourceBytes(Out("Shop"), platform::kResTypeGroupIcon, 128);
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(group[4], 1);
    EXPECT_EQ(ResourceBytes(Out("Shop"), "DATA", "splash.jpg"), "\xff\xd8 picture");
    EXPECT_TRUE(messages.empty());
}

// An icon file or splash image that is not a regular file (a link to
// /dev/zero, a named pipe) is never read: the build fails before anything
// is written, naming it and what it is.
TEST_F(ProjectBuilderTest, PicturesThatAreNotRegularFilesFailBeforeAnythingIsWritten)
{
    MakeIdeFolder();
    fs::create_directories(tmp / "art");
    fs::create_symlink("/dev/zero", tmp / "art/icon.ico");
    korvtest::NamedPipeTrap pipe(tmp / "art/splash.jpg", 3000);
    ASSERT_TRUE(pipe.Made());
    struct Case
    {
        const char* role;
        std::string icon, splash;
        const char* what;
    } cases[] = {
        {"icon file", tmp / "art/icon.ico", "", "a link to a character device"},
        {"splash image", "", tmp / "art/splash.jpg", "a named pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        project.m_strIcon = c.icon;
        project.m_strSplashImage = c.splash;
        messages.clear();
        // (A snapshot of the whole folder would read the pipe.)
        const auto before = Snapshot(tmp / "dest");
        EXPECT_FALSE(builder.BuildProgram());
        EXPECT_EQ(Snapshot(tmp / "dest"), before);
        EXPECT_TRUE(builder.progress.empty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].StartsWith(
            wxString::Format("The %s \"%s\" is %s, not a regular file", c.role, c.icon + c.splash, c.what)))
            << messages[0];
    }
    EXPECT_FALSE(pipe.Sprung());
}

TEST_F(ProjectBuilderTest, ProgramWithoutVersionBlockGainsNone)
{
    const std::string ide = MakeIdeFolder();
    {
        platform::ResourceModule module;
        ASSERT_TRUE(module.Load(ide + "/Lumbrex"));
        platform::ResourceUpdate update;
        ASSERT_TRUE(update.Begin(ide + "/Lumbrex"));
        for (const platform::ResId& name : module.EnumNames(platform::kResTypeVersion))
            for (std::uint16_t language : module.EnumLanguages(platform::kResTypeVersion, name))
                update.Delete(platform::kResTypeVersion, name, language);
        ASSERT_TRUE(update.Commit());
    }
    ASSERT_TRUE(builder.BuildProgram());
    EXPECT_TRUE(messages.empty());
    platform::ResourceModule output;
    ASSERT_TRUE(output.Load(Out("Shop")));
    EXPECT_TRUE(output.EnumNames(platform::kResTypeVersion).empty());
    EXPECT_EQ(ProgramString(Out("Shop"), AFX_IDS_APP_TITLE), "Shop Deluxe");
}

TEST_F(ProjectBuilderTest, SecondBuildRemovesWhatTheFirstWrote)
{
    MakeIdeFolder();
    ASSERT_TRUE(builder.BuildProgram());
    ASSERT_TRUE(Exists(Out("Resource/Data/counter.txt")));
    WriteFile(Out("Resource/stray.txt"), "left by hand");
    WriteFile(Out("Resource/bin/php.ini"), "edited");

    project.RemoveExcludedFile(project.m_strFolder, "counter.txt");
    ASSERT_TRUE(builder.BuildProgram());

    EXPECT_FALSE(Exists(Out("Resource/Data/counter.txt")));
    EXPECT_FALSE(Exists(Out("Resource/stray.txt")));
    EXPECT_EQ(ReadFile(Out("Resource/bin/php.ini")), "memory_limit=64M\n");
    const std::string password = builder.m_strArchivePassword;
    bool packed = false;
    for (const ArchiveEntry& e : ReadArchive(Out("Resource/Velloc.dll"), password))
        packed |= e.name == "data/counter.txt";
    EXPECT_TRUE(packed);
}

TEST_F(ProjectBuilderTest, ExcludedFilesReplaceWhatIsThere)
{
    MakeIdeFolder();
    // A Data folder that survives the delete cannot exist here, so replace
    // through the copy step alone.
    ASSERT_TRUE(builder.BuildProgram());
    WriteFile(Out("Resource/Data/config/secret.ini"), "stale");
    builder.CopyExcludedFiles();
    EXPECT_EQ(ReadFile(Out("Resource/Data/config/secret.ini")), "password=1");
}

TEST_F(ProjectBuilderTest, MakesEveryFolderWithoutAPackedFileInTheDataFolder)
{
    // The output program serves these from Resource/Data; an output folder
    // that its user cannot write must not need them made at run time.
    MakeIdeFolder();
    for (const char* folder : {"site/cache/views/compiled", "site/logs", "site/lib/empty/deeper"})
        fs::create_directories(tmp / folder);
    WriteFile(tmp / "site/uploads/old.txt", "old");
    project.AddExcludedFile(project.m_strFolder + "/uploads", "old.txt");
    ASSERT_TRUE(builder.BuildProgram());
    EXPECT_EQ(Snapshot(Out("Resource/Data")),
              (std::map<std::string, std::string>{{"counter.txt", "7"},
                                                  {"config/", ""},
                                                  {"config/secret.ini", "password=1"},
                                                  {"empty/", ""},
                                                  {"uploads/", ""},
                                                  {"uploads/old.txt", "old"},
                                                  {"cache/", ""},
                                                  {"cache/views/", ""},
                                                  {"cache/views/compiled/", ""},
                                                  {"logs/", ""},
                                                  {"lib/", ""},
                                                  {"lib/empty/", ""},
                                                  {"lib/empty/deeper/", ""}}));
}

TEST_F(ProjectBuilderTest, ExcludedNamesNeverLeadOutOfTheSiteOrTheDataFolder)
{
    MakeIdeFolder();
    WriteFile(tmp / "outside.txt", "outside");
    // As a hand-edited project file could list them; each would copy
    // tmp/outside.txt to Resource/outside.txt.
    project.m_lstIgnoreFolders.AddFolderFile("/..", "outside.txt");
    project.m_lstIgnoreFolders.AddFolderFile("/config", "../../outside.txt");
    project.m_lstIgnoreFolders.AddFolderFile("/config", "..");
    ASSERT_TRUE(builder.BuildProgram());
    EXPECT_EQ(
        Snapshot(Out("Resource/Data")),
        (std::map<std::string, std::string>{
            {"counter.txt", "7"}, {"config/", ""}, {"config/secret.ini", "password=1"}, {"empty/", ""}}));
    for (const auto& [path, content] : Snapshot(tmp / "dest"))
        EXPECT_NE(content, "outside") << path;
}

// A failed build leaves no output that could be taken for a whole one: what
// it wrote goes, and the output folder stays as it was (here: none).
TEST_F(ProjectBuilderTest, ArchiveThatCannotBeCreatedStopsBeforeDataAndRuntime)
{
    MakeIdeFolder();
    const std::string staging = builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString();
    const std::string archive = staging + "/Resource/Velloc.dll";
    bool dataOrRuntime = false;
    // Occupy the archive's name with a folder just before it is created.
    builder.onProgress = [&](const wxString& text) {
        if (text == LoadBuildString(IDS_COMPILE_START)) {
            EXPECT_EQ(ProgramString(staging + "/Shop", AFX_IDS_APP_TITLE), "Shop Deluxe");
            EXPECT_TRUE(Exists(staging + "/Resource/Halvex"));
            fs::create_directories(archive);
        }
    };
    builder.onStep = [&](const char*) {
        dataOrRuntime |= Exists(staging + "/Resource/Data") || Exists(staging + "/Resource/bin");
    };
    EXPECT_FALSE(builder.BuildProgram());

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], ZipErrorText(1, archive));
    EXPECT_EQ(builder.m_strBuildError, messages[0]);
    EXPECT_EQ(builder.progress, (std::vector<wxString>{"Start to compile PHP project.",
                                                       "The PHP project could not be compiled."}));
    EXPECT_FALSE(dataOrRuntime);
    EXPECT_FALSE(Exists(Out()));
    EXPECT_FALSE(Exists(staging));
}

TEST_F(ProjectBuilderTest, FailedCopiesOfTheProgramsStopTheBuild)
{
    struct Case
    {
        const char* missing;
        const char* message;
    } cases[] = {
        {"Lumbrex", "Error to copy exe file"},
        {"Resource/Halvex", "Error to copy dll file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        const std::string ide = MakeIdeFolder();
        fs::remove(ide + "/" + c.missing);
        messages.clear();
        builder.progress.clear();
        EXPECT_FALSE(builder.BuildProgram());
        // The build's text, then why (naming the file that is missing).
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].StartsWith(wxString(c.message) + "\n\n")) << messages[0];
        EXPECT_NE(messages[0].find(ide + "/" + c.missing), wxString::npos) << messages[0];
        EXPECT_FALSE(Exists(Out()));
        EXPECT_FALSE(Exists(builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString()));
        EXPECT_TRUE(builder.progress.empty());
        fs::remove_all(ide);
    }
}

TEST_F(ProjectBuilderTest, RefusesOutputFoldersThatHoldOtherData)
{
    const std::string ide = MakeIdeFolder();
    fs::create_directories(tmp / "home/user");
    fs::create_directories(tmp / "proj");
    fs::create_directories(tmp / "links");
    fs::create_directory_symlink("/", tmp / "links/root");
    fs::create_directory_symlink(tmp / "site", tmp / "links/site");
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (tmp / "home/user").c_str(), 1);

    struct Case
    {
        std::string destination, title;
    } cases[] = {
        {tmp / "dest", ""},
        {tmp / "dest", "."},
        {tmp / "dest", ".."},
        {tmp / "dest", "a/b"},
        {tmp / "dest", "a\\b"},
        {"dest", "Shop"},     // not a full path
        {tmp.Path(), "site"}, // the site folder itself
        {tmp.Path(), "."},
        {tmp / "site/..", "site"}, // the same, written otherwise
        {tmp / "links", "site"},   // a link to the site folder
        {tmp / "links", "root"},   // a link to "/"
        {tmp.Path(), "proj"},      // the project file's folder
        {tmp.Path(), "ide"},       // the IDE folder
        {tmp / "home", "user"},    // the home folder
        {tmp.Path(), "home"},      // above the home folder
        {fs::path(tmp.Path()).parent_path().string(), fs::path(tmp.Path()).filename().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination + " + " + c.title);
        EXPECT_FALSE(RefusedBeforeWriting(c.destination, c.title).empty());
    }
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");

    // A folder beside them all is accepted.
    project.m_strDesFolder = tmp / "dest";
    project.m_strTitle = "Shop";
    EXPECT_FALSE(builder.CheckOutputFolder()) << builder.CheckOutputFolder().Text();
}

TEST_F(ProjectBuilderTest, OutputFolderFromDestinationAndTitle)
{
    project.m_strTitle = "Shop";
    project.m_strExeFileName = "Other.exe";
    struct Case
    {
        const char* destination;
        const char* output;
    } cases[] = {
        {"/out", "/out/Shop"},
        {"/out/", "/out/Shop"},
        // A backslash is a character of a folder's name here.
        {"/out\\put", "/out\\put/Shop"},
        {"/out\\", "/out\\/Shop"},
    };
    for (const Case& c : cases) {
        project.m_strDesFolder = c.destination;
        EXPECT_EQ(builder.GetOutputFolder(), c.output) << c.destination;
    }
}

// Backslashes in the site folder's path, in an excluded file's folder and in
// the destination are characters of names: the site is packed from where it
// is, the excluded file is copied, and the output goes where it was asked.
TEST_F(ProjectBuilderTest, BackslashesAreCharactersOfFolderNames)
{
    MakeIdeFolder();
    const std::string site = tmp / "my\\site";
    fs::rename(tmp / "site", site);
    WriteFile(site + "/d\\e/excl.dat", "kept at run time");
    WriteFile(site + "/d\\e/page.php", "<?php");
    project.m_strFolder = site;
    project.m_lstIgnoreFolders.RemoveAll();
    ASSERT_TRUE(project.AddExcludedFile(site + "/d\\e", "excl.dat"));
    project.m_strDesFolder = tmp / "out\\put";

    ASSERT_TRUE(builder.BuildProgram()) << (messages.empty() ? wxString() : messages.front());
    EXPECT_TRUE(messages.empty());
    const std::string out = tmp / "out\\put/Shop";
    EXPECT_FALSE(Exists(tmp / "out"));
    EXPECT_EQ(builder.m_strOutputProgram, out + "/Shop");
    std::map<std::string, std::string> packed;
    for (const ArchiveEntry& e : ReadArchive(out + "/Resource/Velloc.dll", builder.m_strArchivePassword))
        packed[e.name] = e.data;
    EXPECT_EQ(packed["data/index.php"], ReadFile(site + "/index.php"));
    EXPECT_EQ(packed["data/d\\e/page.php"], "<?php");
    EXPECT_TRUE(packed.count("data/d\\e/"));
    EXPECT_FALSE(packed.count("data/d\\e/excl.dat"));
    EXPECT_EQ(ReadFile(out + "/Resource/Data/d\\e/excl.dat"), "kept at run time");
}

// However a project file writes the site folder (with a trailing "/", "//"
// or "/./"), the folder records name the same folders, so an excluded file
// in a sub-folder is copied and never packed.
TEST_F(ProjectBuilderTest, ExcludedFilesStayExcludedHoweverTheSiteFolderIsWritten)
{
    MakeIdeFolder();
    const std::string site = tmp / "site";
    for (const std::string& written : {site + "/", site + "//", site + "/./", tmp / ".//site/."}) {
        SCOPED_TRACE(written);
        // As the project file lists them, whatever the site folder's spelling.
        project.m_lstIgnoreFolders.RemoveAll();
        project.m_lstIgnoreFolders.AddFolderFile("", "counter.txt");
        project.m_lstIgnoreFolders.AddFolderFile("/config", "secret.ini");
        project.m_strFolder = written;
        messages.clear();
        ASSERT_TRUE(builder.BuildProgram());
        EXPECT_TRUE(messages.empty());
        std::set<std::string> names;
        std::string fileList;
        for (const ArchiveEntry& e : ReadArchive(Out("Resource/Velloc.dll"), builder.m_strArchivePassword)) {
            names.insert(e.name);
            if (e.name == "FileList.xml")
                fileList = e.data;
        }
        EXPECT_FALSE(names.count("data/config/secret.ini"));
        EXPECT_FALSE(names.count("data/counter.txt"));
        EXPECT_TRUE(names.count("data/config/public.ini"));
        EXPECT_EQ(fileList.find("secret.ini"), std::string::npos);
        EXPECT_EQ(
            Snapshot(Out("Resource/Data")),
            (std::map<std::string, std::string>{
                {"counter.txt", "7"}, {"config/", ""}, {"config/secret.ini", "password=1"}, {"empty/", ""}}));
    }
}

TEST_F(ProjectBuilderTest, PackingStopsAtAFileThatCannotBeRead)
{
    // Root opens any file of ours, so link to one that refuses even root.
    const std::string bad = tmp / "site/lib/zz-unreadable.php";
    if (geteuid() == 0) {
        fs::create_symlink("/proc/sys/vm/drop_caches", bad);
    } else {
        WriteFile(bad, "x");
        chmod(bad.c_str(), 0);
    }
    builder.m_strArchivePassword = "pw";
    const std::string archive = tmp / "Velloc.dll";
    EXPECT_FALSE(builder.PackSite(project.m_strFolder, archive));
    EXPECT_EQ(builder.m_strBuildError, ZipErrorText(1, bad));

    // The archive is finished with the entries before that file; the last
    // progress text says that the packing failed, not the success text. Files
    // are opened by the workers, so a few queued after it may have been named.
    ASSERT_GE(builder.progress.size(), 3u);
    EXPECT_EQ(builder.progress.back(), "The PHP project could not be compiled.");
    const auto failed =
        std::find(builder.progress.begin(), builder.progress.end(), "Compile file: zz-unreadable.php");
    ASSERT_NE(failed, builder.progress.end());
    const size_t filesBefore = static_cast<size_t>(failed - builder.progress.begin()) - 1;
    const SiteWalk walk = ExpectedWalk(tmp / "site", {"counter.txt", "config/secret.ini"});
    EXPECT_EQ(ReadArchive(archive, "pw", false).size(), 1 + walk.folders.size() + filesBefore);
}

// A library or plugin kept outside the site and reached through a link (as
// Composer's path repositories link packages into vendor/): a test run's web
// server serves it through the link, so the build packs it, lists it, copies
// its excluded files and makes its data folders like the site's own.
TEST_F(ProjectBuilderTest, LinksToFoldersAreBuiltAsTheFoldersTheyLeadTo)
{
    MakeIdeFolder();
    WriteFile(tmp / "shared/lib/helper.php", "<?php function helper() {}");
    WriteFile(tmp / "shared/lib/store/notes.txt", "notes");
    fs::create_directories(tmp / "shared/lib/cache");
    WriteFile(tmp / "plugin/x.php", "<?php // x");
    fs::create_directory_symlink(tmp / "shared/lib", tmp / "site/vendor");
    // A relative link inside the linked folder, and two links to one folder.
    fs::create_directory_symlink("../../plugin", tmp / "shared/lib/plugin");
    fs::create_directory_symlink(tmp / "plugin", tmp / "site/img/plugin");
    fs::create_symlink(tmp / "site/index.php", tmp / "site/alias.php");
    project.AddExcludedFile(project.m_strFolder + "/vendor/store", "notes.txt");

    ASSERT_TRUE(builder.BuildProgram()) << (messages.empty() ? wxString() : messages.front());
    EXPECT_TRUE(messages.empty());
    for (const wxString& line : builder.progress)
        EXPECT_FALSE(line.EndsWith("was not packed.")) << line;

    const SiteWalk walk =
        ExpectedWalk(tmp / "site", {"counter.txt", "config/secret.ini", "vendor/store/notes.txt"});
    for (const char* name : {"vendor/helper.php", "vendor/plugin/x.php", "img/plugin/x.php", "alias.php"})
        EXPECT_NE(std::find(walk.files.begin(), walk.files.end(), name), walk.files.end()) << name;
    const std::vector<ArchiveEntry> entries =
        ReadArchive(Out("Resource/Velloc.dll"), builder.m_strArchivePassword);
    EXPECT_EQ(EntryNames(entries), EntryNamesOf(walk));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].data, walk.fileList);

    EXPECT_EQ(Snapshot(Out("Resource/Data")), (std::map<std::string, std::string>{
                                                  {"counter.txt", "7"},
                                                  {"config/", ""},
                                                  {"config/secret.ini", "password=1"},
                                                  {"empty/", ""},
                                                  {"vendor/", ""},
                                                  {"vendor/cache/", ""},
                                                  {"vendor/store/", ""},
                                                  {"vendor/store/notes.txt", "notes"},
                                              }));
}

// A link that leads back to a folder it lies in would never let the walk
// end, and one to a folder that holds the destination would pack the output
// into itself: either fails the build, naming the link, and the earlier
// output stays as it was. A dangling link is no folder and only gets its line.
TEST_F(ProjectBuilderTest, ALinkThatLeadsBackIntoTheSiteOrToTheOutputFailsTheBuildNamingIt)
{
    MakeIdeFolder();
    fs::create_directories(tmp / "shared/lib");
    fs::create_directories(tmp / "outer");
    fs::create_directory_symlink(tmp / "shared", tmp / "site/shared");
    fs::create_symlink(tmp / "site/gone", tmp / "site/img/dangling");
    // The output goes into a folder that one of the links below leads to.
    project.m_strDesFolder = tmp / "outer/dest";
    ASSERT_TRUE(builder.BuildProgram()) << (messages.empty() ? wxString() : messages.front());
    const wxString dangling =
        wxString::Format("\"%s\" is a link to nothing and was not packed.", tmp / "site/img/dangling");
    EXPECT_EQ(std::count(builder.progress.begin(), builder.progress.end(), dangling), 1);
    const auto earlier = Snapshot(tmp / "outer/dest");

    const struct
    {
        const char* link; // below tmp
        std::string leadsTo;
        bool destination;
    } cases[] = {
        {"site/img/site", tmp / "site", false},
        {"site/img/self", tmp / "site/img", false},
        {"site/img/above", tmp.Path(), false},
        {"site/root", "/", false},
        // Through the real path of a linked folder.
        {"shared/lib/back", tmp / "shared", false},
        {"site/out", tmp / "outer", true},
        {"shared/lib/dest", tmp / "outer/dest", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = tmp / c.link;
        fs::create_directory_symlink(c.leadsTo, link);
        messages.clear();
        EXPECT_FALSE(builder.BuildProgram());
        const wxString named = wxString(tmp / "site") + wxString(c.link).Mid(4);
        const wxString shownLink = wxString(c.link).StartsWith("shared/")
                                       ? wxString(tmp / "site/shared") + wxString(c.link).Mid(6)
                                       : named;
        const std::string leadsTo = fs::canonical(c.leadsTo);
        const wxString expected =
            c.destination ? wxString::Format(LoadBuildString(IDS_BUILD_SITE_LINK_TO_DESTINATION), shownLink,
                                             leadsTo, tmp / "outer/dest")
                          : wxString::Format(LoadBuildString(IDS_BUILD_SITE_LINK_LOOP), shownLink, leadsTo);
        EXPECT_EQ(messages, std::vector<wxString>{expected});
        EXPECT_EQ(Snapshot(tmp / "outer/dest"), earlier);
        fs::remove(link);
    }
}

// Entries of the site that are neither regular files nor folders (links to
// folders are walked as folders) are never packed, and the build's list
// names each with what it is, so that a success hides nothing that the
// site's folders hold.
TEST_F(ProjectBuilderTest, EntriesThatAreNotRegularFilesAreNamedInTheList)
{
    korvtest::NamedPipeTrap pipe(tmp / "site/lib/pipe", 3000);
    ASSERT_TRUE(pipe.Made());
    fs::create_directory_symlink(tmp / "site/img", tmp / "site/gallery");
    fs::create_symlink("/dev/zero", tmp / "site/zero");
    fs::create_symlink(tmp / "site/gone", tmp / "site/dangling");
    builder.m_strArchivePassword = "pw";
    const std::string archive = tmp / "Velloc.dll";
    ASSERT_TRUE(builder.PackSite(project.m_strFolder, archive)) << builder.m_strBuildError;
    EXPECT_FALSE(pipe.Sprung());

    const std::vector<std::pair<std::string, const char*>> named = {
        {tmp / "site/dangling", "a link to nothing"},
        {tmp / "site/lib/pipe", "a named pipe"},
        {tmp / "site/zero", "a link to a character device"},
    };
    for (const auto& [path, what] : named) {
        const wxString line = wxString::Format("\"%s\" is %s and was not packed.", path, what);
        EXPECT_EQ(std::count(builder.progress.begin(), builder.progress.end(), line), 1) << line;
    }
    std::set<std::string> names;
    for (const ArchiveEntry& e : ReadArchive(archive, "pw", false))
        names.insert(e.name);
    for (const char* name : {"data/gallery", "data/lib/pipe", "data/zero", "data/dangling"})
        EXPECT_FALSE(names.count(name)) << name;
    for (const char* name : {"data/img/logo.png", "data/gallery/", "data/gallery/logo.png"})
        EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(std::count_if(builder.progress.begin(), builder.progress.end(),
                            [](const wxString& line) { return line.EndsWith("was not packed."); }),
              3);
}

// An excluded entry that is not a regular file is never opened for copying
// (a named pipe would hang the build, a link to /dev/zero fill the disk): the
// build fails with a message that names it and says what it is. Run in a
// child with a file size limit, so that a copy of /dev/zero ends.
TEST_F(ProjectBuilderTest, ExcludedEntriesThatAreNotRegularFilesFailTheBuild)
{
    MakeIdeFolder();
    struct Case
    {
        const char* name;
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"pipe", "a named pipe", [](const std::string&) {}},
        {"zero", "a link to a character device",
         [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"gallery", "a link to a folder",
         [&](const std::string& path) { fs::create_directory_symlink(tmp / "site/img", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp / ("site/config/" + std::string(c.name));
        const bool isPipe = std::string(c.name) == "pipe";
        if (!isPipe)
            c.make(path);
        project.AddExcludedFile(project.m_strFolder + "/config", c.name);
        const std::string outcome = korvtest::RunInChild([&]() -> std::string {
            // The pipe's trap and its thread are made in the child: a thread
            // that runs while the test forks may hold a lock of the memory
            // allocator, which the child would then wait for for good.
            std::unique_ptr<korvtest::NamedPipeTrap> pipe;
            if (isPipe)
                pipe = std::make_unique<korvtest::NamedPipeTrap>(path, 3000);
            signal(SIGXFSZ, SIG_IGN);
            // Above the largest program the build copies (a sanitizer
            // build's Lumbrex is some 17 MB).
            struct rlimit limit = {64 << 20, 64 << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
            messages.clear();
            const bool built = builder.BuildProgram();
            if (pipe && pipe->Sprung())
                return "the build opened the named pipe";
            if (built)
                return "the build succeeded";
            const wxString expected = wxString::Format("The excluded file \"%s\" is %s, not a regular file",
                                                       wxString(tmp / "site/config/") + c.name, c.what);
            if (messages.size() != 1 || !messages[0].StartsWith(expected))
                return "messages: " +
                       wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            return "";
        });
        EXPECT_EQ(outcome, "");
        project.RemoveExcludedFile(project.m_strFolder + "/config", c.name);
        fs::remove(path);
    }
}

// A site file that something else takes the place of after the walk has
// seen it is not opened as it now is: a named pipe there fails the packing
// with a message that says what it is, instead of blocking it.
TEST_F(ProjectBuilderTest, AFileReplacedByANamedPipeWhileItIsPackedFailsThePacking)
{
    const std::string file = tmp / "site/index.php";
    std::unique_ptr<korvtest::NamedPipeTrap> pipe;
    builder.onProgress = [&](const wxString& text) {
        // The first file packed comes before index.php.
        if (text.StartsWith("Compile file: ") && text != "Compile file: index.php" && !pipe) {
            fs::remove(file);
            pipe = std::make_unique<korvtest::NamedPipeTrap>(file, 3000);
        }
    };
    builder.m_strArchivePassword = "pw";
    EXPECT_FALSE(builder.PackSite(project.m_strFolder, tmp / "Velloc.dll"));
    ASSERT_TRUE(pipe && pipe->Made());
    EXPECT_FALSE(pipe->Sprung());
    EXPECT_EQ(
        builder.m_strBuildError,
        wxString::Format("The site file \"%s\" is a named pipe, not a regular file, so the build cannot "
                         "pack it.",
                         file));
}

// Where the output folder would go stands a folder the build did not write
// (a user's $HOME/Documents, say): the build refuses it, names it and
// leaves every file in it.
TEST_F(ProjectBuilderTest, AFolderThatIsNotAnEarlierOutputIsLeftWhole)
{
    MakeIdeFolder();
    fs::create_directories(tmp / "home");
    korvtest::ScopedEnv home("HOME", tmp / "home");
    project.m_strDesFolder = tmp / "home";
    project.m_strTitle = "Documents";
    const std::string folder = tmp / "home/Documents";
    WriteFile(tmp / "elsewhere/mine.txt", "mine");
    struct Case
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"the user's files",
         [&] {
             WriteFile(folder + "/letter.txt", "dear");
             WriteFile(folder + "/photos/a.jpg", "jpg");
         }},
        {"a hidden file only", [&] { WriteFile(folder + "/.settings", "x"); }},
        {"a look-alike without resources",
         [&] {
             WriteFile(folder + "/Documents", "#!/bin/sh\n");
             WriteFile(folder + "/Resource/Velloc.dll", "PK");
         }},
        {"a file", [&] { WriteFile(folder, "text"); }},
        {"a link to a folder", [&] { fs::create_directory_symlink(tmp / "elsewhere", folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        c.make();
        const auto before = Snapshot(tmp.Path());
        messages.clear();
        builder.progress.clear();
        EXPECT_FALSE(builder.BuildProgram());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(folder), wxString::npos) << messages[0];
        EXPECT_EQ(Snapshot(tmp.Path()), before);
        EXPECT_TRUE(builder.progress.empty());
    }
}

TEST_F(ProjectBuilderTest, EmptyFoldersAndEarlierOutputsAreReplaced)
{
    MakeIdeFolder();
    struct Case
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"an empty folder", [&] { fs::create_directories(Out()); }},
        {"an earlier output with a file added",
         [&] {
             ASSERT_TRUE(builder.BuildProgram());
             WriteFile(Out("stray.txt"), "stray");
         }},
        {"an output of a build that stopped half way",
         [&] {
             ASSERT_TRUE(builder.BuildProgram());
             fs::remove(Out("Shop"));
             fs::remove_all(Out("Resource/bin"));
             fs::remove(Out("Resource/Velloc.dll"));
             WriteFile(Out("stray.txt"), "stray");
         }},
        {"an output written before the marker existed",
         [&] {
             ASSERT_TRUE(builder.BuildProgram());
             fs::remove(Out(COutputPlacement::kOutputMarker));
             WriteFile(Out("stray.txt"), "stray");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Out());
        c.make();
        messages.clear();
        EXPECT_TRUE(builder.BuildProgram());
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_FALSE(Exists(Out("stray.txt")));
        EXPECT_TRUE(Exists(Out(COutputPlacement::kOutputMarker)));
        EXPECT_TRUE(TrailerMatches(Out("Resource/Velloc.dll")));
    }
}

// A site folder that is missing, not a folder, or cannot be read fails the
// build before anything is written, naming the folder.
TEST_F(ProjectBuilderTest, ASiteFolderThatCannotBeReadFailsTheBuild)
{
    MakeIdeFolder();
    WriteFile(tmp / "plain.txt", "not a folder");
    fs::create_directories(tmp / "locked/inside");
    chmod((tmp / "locked").c_str(), 0);
    // The unreadable case runs as a user that permissions bind.
    chmod(tmp.Path().c_str(), 0755);
    fs::create_directories(tmp / "dest");
    chmod((tmp / "dest").c_str(), 0777);
    for (const std::string& site : {tmp / "missing", tmp / "plain.txt", tmp / "locked"}) {
        SCOPED_TRACE(site);
        project.m_strFolder = site;
        const std::string outcome = korvtest::RunWithoutRoot([&]() -> std::string {
            messages.clear();
            builder.progress.clear();
            if (builder.BuildProgram())
                return "the build succeeded";
            if (messages.size() != 1 || messages[0].find(site) == wxString::npos)
                return "messages: " +
                       wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            if (!builder.progress.empty())
                return "the build began packing";
            return "";
        });
        EXPECT_EQ(outcome, "");
        EXPECT_FALSE(Exists(Out()));
    }
    chmod((tmp / "locked").c_str(), 0755);
}

// A sub-folder that cannot be read (no read permission, as a normal user)
// fails the build, naming the folder and the reason; the earlier output
// stays as it was.
TEST_F(ProjectBuilderTest, AnUnreadableSubFolderFailsTheBuild)
{
    MakeIdeFolder();
    chmod(tmp.Path().c_str(), 0755);
    fs::create_directories(tmp / "dest");
    chmod((tmp / "dest").c_str(), 0777);
    // The folder is the building user's own, so that it can take its rights.
    WriteFile(tmp / "site/private/key.txt", "k");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((tmp / "site/private").c_str(), 65534, 65534), 0);
    }
    const std::string outcome = korvtest::RunWithoutRoot([&]() -> std::string {
        if (!builder.BuildProgram())
            return "the first build failed";
        const auto earlier = Snapshot(Out());
        chmod((tmp / "site/private").c_str(), 0);
        messages.clear();
        const bool built = builder.BuildProgram();
        chmod((tmp / "site/private").c_str(), 0755);
        if (built)
            return "the build succeeded without the folder's files";
        const wxString expected = wxString::Format(LoadBuildString(IDS_BUILD_SITE_FOLDER_UNREADABLE),
                                                   tmp / "site/private", wxSysErrorMsgStr(EACCES));
        if (messages != std::vector<wxString>{expected})
            return "messages: " + wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
        if (Snapshot(Out()) != earlier)
            return "the earlier output changed";
        if (Exists(builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString()))
            return "the staging folder stayed";
        return "";
    });
    EXPECT_EQ(outcome, "");
}

// A destination on a disk that fills up: whatever size the disk has, the
// build either writes a complete output or fails with a message; no size
// gives a success with a broken output. The sizes step through every part
// of the build, so each step's failure is seen.
TEST_F(ProjectBuilderTest, AFullDiskFailsTheBuildAtEveryStep)
{
    MakeSmallIdeFolder();
    WriteFile(tmp / "site/media/big.bin", RandomBytes(160 * 1024, 2));
    WriteFile(tmp / "site/db/data.db", RandomBytes(64 * 1024, 3));
    project.AddExcludedFile(project.m_strFolder + "/db", "data.db");
    fs::create_directories(tmp / "mnt");
    fs::create_directories(tmp / "copies");
    const std::string mnt = tmp / "mnt";

    // The space a whole build takes, from a build on the normal disk.
    project.m_strDesFolder = tmp / "dest";
    ASSERT_TRUE(builder.BuildProgram());
    std::uintmax_t total = 0;
    for (const auto& [path, content] : Snapshot(Out()))
        total += (content.size() + 4095) / 4096 * 4096 + 4096;
    total += fs::file_size(Out("Shop")); // a resource commit holds two copies at once

    project.m_strDesFolder = mnt;
    std::set<std::string> failures;
    int successes = 0;
    for (std::uintmax_t size = 8 * 1024; size <= total + 64 * 1024; size += 8 * 1024) {
        SCOPED_TRACE(size);
        const std::string copy = tmp / ("copies/" + std::to_string(size));
        const std::string outcome = korvtest::RunOnSmallFileSystem(mnt, size, [&]() -> std::string {
            messages.clear();
            if (builder.BuildProgram())
                return std::system(("cp -a '" + mnt + "/Shop' '" + copy + "'").c_str()) == 0 ? "ok"
                                                                                             : "cp failed";
            if (messages.empty())
                return "failed without a message";
            return "failed: " + messages.back().ToStdString();
        });
        if (outcome == korvtest::kNoSmallFileSystem)
            GTEST_SKIP() << outcome;
        if (outcome == "ok") {
            ++successes;
            // Complete: the archive opens with the program's password and
            // holds every packed file; data and runtime are whole.
            const std::string password =
                Unscramble(ProgramString(copy + "/Shop", IDS_ARCHIVE_PASSWORD).ToStdString());
            EXPECT_TRUE(TrailerMatches(copy + "/Resource/Velloc.dll"));
            bool big = false;
            for (const ArchiveEntry& e : ReadArchive(copy + "/Resource/Velloc.dll", password))
                big |= e.name == "data/media/big.bin" && e.data == ReadFile(tmp / "site/media/big.bin");
            EXPECT_TRUE(big);
            EXPECT_EQ(Snapshot(copy + "/Resource/Data"), Snapshot(Out("Resource/Data")));
            EXPECT_EQ(ReadFile(copy + "/Resource/Data/db/data.db"), ReadFile(tmp / "site/db/data.db"));
            EXPECT_EQ(Snapshot(copy + "/Resource/bin"), Snapshot(tmp / "ide/Resource/bin"));
            continue;
        }
        ASSERT_EQ(outcome.rfind("failed: ", 0), 0u) << outcome;
        EXPECT_EQ(successes, 0) << "a smaller disk failed after a larger one held the build: " << outcome;
        const std::string text = outcome.substr(8);
        for (const char* step :
             {"Error to copy exe file", "Error to copy dll file", "failed with error 28",
              "Cannot write to the site archive", "db/data.db", "The PHP runtime could not be copied"})
            if (text.find(step) != std::string::npos)
                failures.insert(step);
    }
    EXPECT_GT(successes, 0);
    for (const char* step :
         {"Error to copy exe file", "failed with error 28", "Cannot write to the site archive", "db/data.db",
          "The PHP runtime could not be copied"})
        EXPECT_TRUE(failures.count(step)) << "no size failed at: " << step;
}

// The two last writes to the archive, under a file size limit: the central
// directory at its very end, and the 4-byte trailer.
TEST_F(ProjectBuilderTest, AFileSizeLimitAtTheArchivesEndFailsTheBuild)
{
    MakeSmallIdeFolder();
    WriteFile(tmp / "site/media/big.bin", RandomBytes(256 * 1024, 2));
    ASSERT_TRUE(builder.BuildProgram());
    const std::uintmax_t packed = fs::file_size(Out("Resource/Velloc.dll")) - 4;
    const auto earlier = Snapshot(Out());
    const std::string stagingArchive =
        builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString() + "/Resource/Velloc.dll";
    struct Case
    {
        std::uintmax_t limit;
        std::string message;
    } cases[] = {
        {packed - 10, ZipErrorText(3, stagingArchive).ToStdString()},
        {packed + 2, "Cannot add the check sum to the site archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string outcome = korvtest::RunInChild([&]() -> std::string {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {rlim_t(c.limit), rlim_t(c.limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            messages.clear();
            if (builder.BuildProgram())
                return "the build succeeded";
            if (messages.size() != 1)
                return "messages: " + std::to_string(messages.size());
            return messages[0].ToStdString();
        });
        EXPECT_EQ(outcome.rfind(c.message, 0), 0u) << outcome;
        // The failed build's archive went with its staging folder; the
        // earlier output stays whole.
        EXPECT_EQ(Snapshot(Out()), earlier);
        EXPECT_FALSE(Exists(stagingArchive));
    }
}

// Nothing thrown inside the build leaves it: the worker thread that runs it
// would take the IDE down with it.
TEST_F(ProjectBuilderTest, AnExceptionInsideTheBuildIsAFailedBuildWithAMessage)
{
    MakeIdeFolder();
    struct Case
    {
        std::function<void()> raise;
        const char* message;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "Not enough memory to build the project."},
        {[] { throw std::runtime_error("boom"); }, "The build stopped on an unexpected error: boom"},
        {[] { throw 7; }, "The build stopped on an unexpected error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        builder.onProgress = [&](const wxString&) { c.raise(); };
        messages.clear();
        bool built = true;
        EXPECT_NO_THROW(built = builder.BuildProgram());
        EXPECT_FALSE(built);
        EXPECT_EQ(messages, std::vector<wxString>{c.message});
    }
}

// A value that the output program's resources cannot hold fails the build
// before anything is written, with a message that names the field and the
// most it may have; a value of exactly that length builds.
TEST_F(ProjectBuilderTest, ValuesTooLongForTheirResourceFailBeforeAnythingIsWritten)
{
    MakeIdeFolder();
    struct Case
    {
        const char* field;
        wxString CPhpProject::*value;
        size_t length;
        bool versionResource;
    } cases[] = {
        {"ProductName", &CPhpProject::m_strProductName, 70000, false},
        {"Start page", &CPhpProject::m_strDefault, 65536, false},
        {"ProductName", &CPhpProject::m_strProductName, 40000, true},
        {"Comments", &CPhpProject::m_strComments, 40000, true},
        {"CompanyName", &CPhpProject::m_strCompanyName, 33000, true},
        {"CopyRight", &CPhpProject::m_strCopyright, 65536, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString::Format("%s of %zu", c.field, c.length).ToStdString());
        const wxString kept = project.*c.value;
        project.*c.value = wxString('x', c.length);
        messages.clear();
        builder.progress.clear();
        const auto before = Snapshot(tmp.Path());
        EXPECT_FALSE(builder.BuildProgram());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(Snapshot(tmp.Path()), before);
        EXPECT_TRUE(builder.progress.empty());
        const wxString& message = messages[0];
        EXPECT_TRUE(message.StartsWith(wxString::Format("The %s is too long", c.field))) << message;
        EXPECT_NE(message.Find(wxString::Format("it has %zu characters", c.length)), wxNOT_FOUND) << message;
        EXPECT_NE(message.Find(c.versionResource ? "version resource" : "string table"), wxNOT_FOUND)
            << message;

        // The limit that the message gives is the real one.
        size_t limit = 0;
        const int at = message.Find("holds at most ");
        ASSERT_NE(at, wxNOT_FOUND) << message;
        ASSERT_TRUE(message.Mid(at + 14).BeforeFirst(' ').ToULong(reinterpret_cast<unsigned long*>(&limit)));
        if (!c.versionResource) {
            EXPECT_EQ(limit, 65535u);
        }
        project.*c.value = wxString('x', limit + 1);
        EXPECT_TRUE(builder.CheckResourceValues());
        project.*c.value = wxString('x', limit);
        // (A product name that fits the string table may still be too long
        // for the version resource.)
        if (!c.versionResource)
            EXPECT_EQ(builder.CheckResourceValues().Text().Find("string table"), wxNOT_FOUND);
        else {
            EXPECT_FALSE(builder.CheckResourceValues());
            messages.clear();
            ASSERT_TRUE(builder.BuildProgram()) << (messages.empty() ? wxString() : messages[0]);
            CVersionInfo version{wxString(Out("Shop"))};
            ASSERT_FALSE(version.m_stringFileInfo.m_lstStringTables.empty());
            bool found = false;
            for (const auto& string : version.m_stringFileInfo.m_lstStringTables.front()->m_lstStrings)
                found |= string->m_strValue == project.*c.value;
            EXPECT_TRUE(found);
        }
        project.*c.value = kept;
    }
}

// Names that differ only in case are different files here: with one of
// each pair excluded, every file is either packed or in Resource/Data.
TEST_F(ProjectBuilderTest, NamesThatDifferOnlyInCaseAreAllShipped)
{
    MakeIdeFolder();
    WriteFile(tmp / "site/a.txt", "lower");
    WriteFile(tmp / "site/A.txt", "upper");
    WriteFile(tmp / "site/img/x.png", "lower folder");
    WriteFile(tmp / "site/IMG/x.png", "upper folder");
    project.AddExcludedFile(project.m_strFolder, "a.txt");
    project.AddExcludedFile(project.m_strFolder + "/img", "x.png");
    ASSERT_TRUE(builder.BuildProgram());

    std::map<std::string, std::string> packed;
    for (const ArchiveEntry& e : ReadArchive(Out("Resource/Velloc.dll"), builder.m_strArchivePassword))
        packed[e.name] = e.data;
    EXPECT_EQ(packed["data/A.txt"], "upper");
    EXPECT_EQ(packed["data/IMG/x.png"], "upper folder");
    EXPECT_FALSE(packed.count("data/a.txt"));
    EXPECT_FALSE(packed.count("data/img/x.png"));
    EXPECT_EQ(ReadFile(Out("Resource/Data/a.txt")), "lower");
    EXPECT_EQ(ReadFile(Out("Resource/Data/img/x.png")), "lower folder");
    EXPECT_FALSE(Exists(Out("Resource/Data/A.txt")));
    EXPECT_FALSE(Exists(Out("Resource/Data/IMG")));
}

} // namespace

namespace {

// What stands at the output folder: "absent", the product name of a whole
// output, or what makes it broken. Whole: the marker, the program, the
// server, an archive whose trailer matches and that opens with the
// program's own password and holds every packed file, every excluded file
// and the whole runtime.
std::string OutputState(const std::string& out, const std::string& site, const std::string& ide)
{
    if (!Exists(out))
        return "absent";
    for (const char* part :
         {COutputPlacement::kOutputMarker, "Shop", "Resource/Halvex", "Resource/Velloc.dll"})
        if (!Exists(out + "/" + part))
            return std::string("broken: no ") + part;
    platform::ResourceModule program;
    wxString product, scrambled;
    if (!program.Load(out + "/Shop") || program.LoadString(AFX_IDS_APP_TITLE, product) == 0 ||
        program.LoadString(IDS_ARCHIVE_PASSWORD, scrambled) == 0)
        return "broken: program resources";
    if (!TrailerMatches(out + "/Resource/Velloc.dll"))
        return "broken: archive trailer";
    std::set<std::string> packed;
    for (const ArchiveEntry& e :
         ReadArchive(out + "/Resource/Velloc.dll", Unscramble(scrambled.ToStdString())))
        packed.insert(e.name);
    for (const std::string& file : ExpectedWalk(site, {"counter.txt", "config/secret.ini"}).files)
        if (!packed.count("data/" + file))
            return "broken: archive lacks " + file;
    if (ReadFile(out + "/Resource/Data/counter.txt") != ReadFile(site + "/counter.txt") ||
        ReadFile(out + "/Resource/Data/config/secret.ini") != ReadFile(site + "/config/secret.ini"))
        return "broken: excluded files";
    if (Snapshot(out + "/Resource/bin") != Snapshot(ide + "/Resource/bin"))
        return "broken: runtime";
    return product.ToStdString();
}

} // namespace

// A build killed at any step (SIGKILL: nothing of the build runs after it)
// leaves the old output whole, the new one whole, or none, and the next
// build succeeds and leaves nothing of the killed one behind. Each way: a
// first build, and a rebuild by swapping folders or by moving the old one
// aside where the file system cannot swap.
TEST_F(ProjectBuilderTest, AKilledBuildLeavesAWholeOutputOrNone)
{
    const std::string ide = MakeSmallIdeFolder();
    const std::string site = tmp / "site";
    const std::string staging = builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString();
    const std::string aside = builder.GetWorkPath(COutputPlacement::kSetAsideSuffix).ToStdString();
    struct Case
    {
        const char* what;
        bool rebuild;
        int exchangeError;
    } cases[] = {
        {"first build", false, 0},
        {"rebuild, folders swapped", true, 0},
        {"rebuild, old output moved aside", true, EINVAL},
    };
    for (const Case& c : cases) {
        builder.exchangeError = c.exchangeError;
        bool ranToItsEnd = false;
        int step = 1;
        for (; !ranToItsEnd && step < 200; ++step) {
            SCOPED_TRACE(std::string(c.what) + ", killed after step " + std::to_string(step));
            fs::remove_all(tmp / "dest");
            if (c.rebuild) {
                project.m_strProductName = "Old";
                ASSERT_TRUE(builder.BuildProgram());
            }
            project.m_strProductName = "New";
            fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int steps = 0;
                builder.onStep = [&](const char*) {
                    if (++steps == step)
                        raise(SIGKILL);
                };
                _exit(builder.BuildProgram() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ranToItsEnd = WIFEXITED(status);
            if (ranToItsEnd)
                EXPECT_EQ(WEXITSTATUS(status), 0);
            else
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

            const std::string state = OutputState(Out(), site, ide);
            const std::set<std::string> allowed = ranToItsEnd ? std::set<std::string>{"New"}
                                                  : c.rebuild ? std::set<std::string>{"Old", "New", "absent"}
                                                              : std::set<std::string>{"New", "absent"};
            EXPECT_TRUE(allowed.count(state)) << state;
            if (c.rebuild && c.exchangeError == 0) {
                EXPECT_NE(state, "absent");
            }

            project.m_strProductName = "Next";
            messages.clear();
            EXPECT_TRUE(builder.BuildProgram()) << (messages.empty() ? wxString() : messages[0]);
            EXPECT_EQ(OutputState(Out(), site, ide), "Next");
            EXPECT_FALSE(Exists(staging));
            EXPECT_FALSE(Exists(aside));
        }
        EXPECT_TRUE(ranToItsEnd) << c.what;

        // The kills reached every step, the placing and the deletion of the
        // old output among them.
        fs::remove_all(tmp / "dest");
        if (c.rebuild) {
            ASSERT_TRUE(builder.BuildProgram());
        }
        std::vector<std::string> steps;
        builder.onStep = [&](const char* name) { steps.push_back(name); };
        ASSERT_TRUE(builder.BuildProgram());
        builder.onStep = nullptr;
        EXPECT_EQ(size_t(step - 2), steps.size()) << c.what;
        for (const char* name : {"marker", "runtime", "placed", "deleting"}) {
            if (std::string(name) == "deleting" && !c.rebuild)
                continue;
            if (std::string(name) == "placed" && c.rebuild && c.exchangeError == 0)
                name = "exchanged";
            EXPECT_NE(std::find(steps.begin(), steps.end(), name), steps.end()) << c.what << ": " << name;
        }
    }
}

// Two builds of one output started at once: one writes it, the other is
// refused with a message saying so (or runs after it); either way the
// output that stands is whole, its archive matching its program.
TEST_F(ProjectBuilderTest, TwoBuildsOfOneOutputAtOnceLeaveItWhole)
{
    const std::string ide = MakeSmallIdeFolder();
    const wxString busy = wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_BUSY), Out());
    ASSERT_FALSE(busy.empty());
    int refusals = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 0)
            fs::remove_all(tmp / "dest");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            fflush(nullptr);
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(start[1]);
                char c;
                while (read(start[0], &c, 1) < 0 && errno == EINTR) {
                }
                messages.clear();
                if (builder.BuildProgram())
                    _exit(0);
                if (messages.size() == 1 && messages[0] == busy)
                    _exit(1);
                for (const wxString& text : messages)
                    fprintf(stderr, "%s\n", text.utf8_str().data());
                _exit(2);
            }
        }
        close(start[0]);
        close(start[1]); // both start now
        int successes = 0;
        for (pid_t child : children) {
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status)) << status;
            EXPECT_NE(WEXITSTATUS(status), 2) << "a build failed otherwise than by being refused";
            successes += WEXITSTATUS(status) == 0;
            refusals += WEXITSTATUS(status) == 1;
        }
        EXPECT_GE(successes, 1);
        EXPECT_EQ(OutputState(Out(), tmp / "site", ide), "Shop Deluxe");
    }
    // Builds that never overlapped would show nothing.
    EXPECT_GT(refusals, 0);
}

// Titles that would give the output program the name of the output's own
// Resource folder, or make the output folder the working folder or lock
// file of another project's build, are refused before anything is written.
TEST_F(ProjectBuilderTest, TitlesThatNameTheBuildsOwnFoldersAreRefused)
{
    MakeIdeFolder();
    struct Case
    {
        const char* title;
        unsigned message;
    } cases[] = {
        {"Resource", IDS_BUILD_TITLE_IS_OWN_FOLDER},
        {".Shop.korvane-staging", IDS_BUILD_TITLE_IS_WORK_NAME},
        {".Shop.korvane-old", IDS_BUILD_TITLE_IS_WORK_NAME},
        {".Shop.korvane-lock", IDS_BUILD_TITLE_IS_WORK_NAME},
        {"Shop.korvane-staging", IDS_BUILD_TITLE_IS_WORK_NAME},
    };
    // A build of another project in the same destination has left its
    // working files there.
    ASSERT_TRUE(builder.BuildProgram());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const wxString message = RefusedBeforeWriting(tmp / "dest", c.title);
        const wxString format = LoadBuildString(c.message);
        ASSERT_FALSE(format.empty());
        EXPECT_TRUE(message.StartsWith(format.BeforeFirst('%'))) << message;
        EXPECT_NE(message.find(wxString("\"") + c.title + "\""), wxString::npos) << message;
    }
    // Lowercase is another name on this file system.
    project.m_strTitle = "resource";
    EXPECT_TRUE(builder.BuildProgram());
}

// An output inside a folder the build copies from would be copied into
// itself: refused before anything is written, naming that folder.
TEST_F(ProjectBuilderTest, OutputsInsideAFolderTheBuildCopiesFromAreRefused)
{
    const std::string ide = MakeIdeFolder();
    fs::create_directories(tmp / "links");
    fs::create_directory_symlink(ide + "/Resource/bin", tmp / "links/runtime");
    struct Case
    {
        std::string destination, title, source;
    } cases[] = {
        {ide + "/Resource/bin/out", "Shop", ide + "/Resource/bin"},
        {ide + "/Resource/bin", "Shop", ide + "/Resource/bin"},
        {ide + "/Resource", "bin", ide + "/Resource/bin"},
        {tmp / "links/runtime", "Shop", ide + "/Resource/bin"},
        {tmp / "site/deeper", "Shop", tmp / "site"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination + " + " + c.title);
        const wxString message = RefusedBeforeWriting(c.destination, c.title);
        EXPECT_EQ(message, wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_IN_SOURCE),
                                            platform::CanonicalPath(builder.GetOutputFolder()), c.source));
    }
    // Elsewhere in the IDE folder is no source.
    project.m_strDesFolder = ide + "/out";
    project.m_strTitle = "Shop";
    EXPECT_TRUE(builder.BuildProgram());
}

// Folders at the working names that no build left are never deleted: the
// build is refused, naming them.
TEST_F(ProjectBuilderTest, WorkingNamesHeldByOtherFoldersAreLeftAlone)
{
    MakeIdeFolder();
    for (const char* suffix : {COutputPlacement::kStagingSuffix, COutputPlacement::kSetAsideSuffix}) {
        SCOPED_TRACE(suffix);
        const std::string path = builder.GetWorkPath(suffix).ToStdString();
        fs::remove_all(tmp / "dest");
        WriteFile(path + "/mine.txt", "mine");
        messages.clear();
        EXPECT_FALSE(builder.BuildProgram());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], wxString::Format(LoadBuildString(IDS_BUILD_LEFTOVER_IN_WAY), path));
        EXPECT_EQ(ReadFile(path + "/mine.txt"), "mine");
        EXPECT_FALSE(Exists(Out()));
    }
}

// When the new output cannot be put in place, the build fails saying so, the
// earlier output stays whole and the new one does not stay beside it.
TEST_F(ProjectBuilderTest, AnOutputThatCannotBePutInPlaceLeavesTheEarlierOne)
{
    const std::string ide = MakeSmallIdeFolder();
    project.m_strProductName = "Old";
    ASSERT_TRUE(builder.BuildProgram());
    const auto earlier = Snapshot(Out());
    project.m_strProductName = "New";
    builder.exchangeError = EBUSY;
    messages.clear();
    EXPECT_FALSE(builder.BuildProgram());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              wxString::Format(LoadBuildString(IDS_BUILD_PLACE_FAILED), Out(), wxSysErrorMsgStr(EBUSY)));
    EXPECT_EQ(Snapshot(Out()), earlier);
    EXPECT_EQ(OutputState(Out(), tmp / "site", ide), "Old");
    EXPECT_FALSE(Exists(builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString()));
}

// Another user who can write in the destination plants a working folder
// holding links into another output of the builder (at the top, and one
// level further down). The build never deletes through them: it refuses a
// folder that is not its own, naming it, or removes only the folder's own
// entries; the other output stays whole.
TEST_F(ProjectBuilderTest, LeftoversWithLinksNeverLeadTheBuildToDeleteElsewhere)
{
    MakeIdeFolder();
    project.m_strDesFolder = tmp / "other";
    project.m_strTitle = "Other";
    ASSERT_TRUE(builder.BuildProgram());
    WriteFile(tmp / "other/Other/Resource/Data/saved.txt", "what the site saved");
    const std::string other = tmp / "other/Other";
    const auto whole = Snapshot(other);
    project.m_strDesFolder = tmp / "dest";
    project.m_strTitle = "Shop";

    struct Case
    {
        const char* what;
        std::function<void(const std::string& folder)> plant;
        unsigned refusal; // 0: the build removes the folder and succeeds
    } cases[] = {
        {"Resource is a link to the other output's",
         [&](const std::string& folder) {
             fs::create_directories(folder);
             fs::create_directory_symlink(other + "/Resource", folder + "/Resource");
         },
         IDS_BUILD_LEFTOVER_IN_WAY},
        {"the marker is a link to the other output's",
         [&](const std::string& folder) {
             fs::create_directories(folder + "/Resource");
             fs::create_symlink(other + "/" + COutputPlacement::kOutputMarker,
                                folder + "/" + COutputPlacement::kOutputMarker);
             fs::create_directory_symlink(other + "/Resource/Data", folder + "/Resource/Data");
         },
         IDS_BUILD_LEFTOVER_IN_WAY},
        {"a real marker, links one level down",
         [&](const std::string& folder) {
             WriteFile(folder + "/" + COutputPlacement::kOutputMarker, "marker");
             fs::create_directory_symlink(other + "/Resource/Data", folder + "/Resource/Data");
             fs::create_directories(folder + "/Resource/bin");
             fs::create_directory_symlink(other + "/Resource/bin", folder + "/Resource/bin/ext");
             fs::create_symlink(other + "/Other", folder + "/Shop");
         },
         0},
    };
    for (const char* suffix : {COutputPlacement::kStagingSuffix, COutputPlacement::kSetAsideSuffix}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(suffix) + ": " + c.what);
            fs::remove_all(tmp / "dest");
            const std::string folder = builder.GetWorkPath(suffix).ToStdString();
            c.plant(folder);
            messages.clear();
            const bool built = builder.BuildProgram();
            EXPECT_EQ(Snapshot(other), whole);
            if (c.refusal == 0) {
                EXPECT_TRUE(built) << (messages.empty() ? wxString() : messages[0]);
                EXPECT_FALSE(Exists(folder));
                EXPECT_FALSE(fs::is_symlink(folder + "/Resource"));
            } else {
                EXPECT_FALSE(built);
                EXPECT_EQ(messages,
                          std::vector<wxString>{wxString::Format(LoadBuildString(c.refusal), folder)});
                EXPECT_TRUE(fs::is_symlink(folder + "/Resource") ||
                            fs::is_symlink(folder + "/" + COutputPlacement::kOutputMarker));
            }
        }
    }

    // A leftover with a real marker that another user owns is refused, naming
    // its owner.
    if (geteuid() == 0) {
        fs::remove_all(tmp / "dest");
        const std::string folder = builder.GetWorkPath(COutputPlacement::kSetAsideSuffix).ToStdString();
        WriteFile(folder + "/" + COutputPlacement::kOutputMarker, "marker");
        fs::create_directory_symlink(other + "/Resource/Data", folder + "/Resource/Data");
        for (const std::string& path :
             {folder, folder + "/Resource", folder + "/" + COutputPlacement::kOutputMarker})
            ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
        messages.clear();
        EXPECT_FALSE(builder.BuildProgram());
        EXPECT_EQ(messages,
                  std::vector<wxString>{wxString::Format(LoadBuildString(IDS_BUILD_FOLDER_OF_OTHER_USER),
                                                         folder, platform::UserName(65534))});
        EXPECT_TRUE(fs::is_symlink(folder + "/Resource/Data"));
        EXPECT_EQ(Snapshot(other), whole);
    }

    // A link that the running site made inside the old output goes as a link
    // when the rebuild deletes the old output.
    fs::remove_all(tmp / "dest");
    ASSERT_TRUE(builder.BuildProgram());
    fs::create_directory_symlink(other + "/Resource", Out("Resource/Data/shared"));
    EXPECT_TRUE(builder.BuildProgram());
    EXPECT_EQ(Snapshot(other), whole);
}

// In a destination that other users write in (sticky, as /tmp), another
// user's link, file, named pipe or folder at any name the build uses is
// refused naming that user, and left as it stands.
TEST_F(ProjectBuilderTest, EntriesOfAnotherUserAtTheBuildsNamesAreRefusedNamingTheOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    const uid_t neighbour = 4242;
    MakeIdeFolder();
    WriteFile(tmp / "theirs/kept.txt", "the neighbour's");
    const struct
    {
        const char* what;
        std::function<void(const std::string& path)> plant;
    } kinds[] = {
        {"a link to a folder",
         [&](const std::string& path) { fs::create_directory_symlink(tmp / "theirs", path); }},
        {"a file", [&](const std::string& path) { WriteFile(path, "theirs"); }},
        {"a named pipe", [&](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
        {"a folder", [&](const std::string& path) { fs::create_directory(path); }},
    };
    const std::string lock = builder.GetWorkPath(COutputPlacement::kLockSuffix).ToStdString();
    const std::string staging = builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString();
    for (const std::string& path :
         {Out(), staging, builder.GetWorkPath(COutputPlacement::kSetAsideSuffix).ToStdString(), lock}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(path + ": " + kind.what);
            MakeSharedDestination();
            kind.plant(path);
            ASSERT_EQ(lchown(path.c_str(), neighbour, neighbour), 0);
            struct stat planted;
            ASSERT_EQ(lstat(path.c_str(), &planted), 0);
            const auto theirs = Snapshot(tmp / "theirs");
            const std::string outcome = korvtest::RunWithoutRoot([&]() -> std::string {
                messages.clear();
                if (builder.BuildProgram())
                    return "built";
                return messages.size() == 1 ? messages[0].ToStdString()
                                            : "messages: " + std::to_string(messages.size());
            });
            const wxString owner = platform::UserName(neighbour);
            const wxString expected =
                path == lock
                    ? wxString::Format(LoadBuildString(IDS_BUILD_LOCK_OF_OTHER_USER), lock, Out(), owner)
                    : wxString::Format(LoadBuildString(IDS_BUILD_FOLDER_OF_OTHER_USER), path, owner);
            EXPECT_EQ(wxString::FromUTF8(outcome), expected);
            EXPECT_EQ(Snapshot(tmp / "theirs"), theirs);
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, planted.st_ino);
            EXPECT_EQ(st.st_mode, planted.st_mode);
            // Nothing was written.
            for (const std::string& written : {Out(), staging}) {
                if (written != path) {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(written))) << written;
                }
            }
        }
    }
}

// A destination that other users write in, with a umask that opens new
// folders to them: while the staging folder is written, another user cannot
// plant links in it that the build would then write and delete through, and
// the output in place still has the mode the umask gives.
TEST_F(ProjectBuilderTest, AStagingFolderIsClosedToOtherUsersUntilItIsInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    MakeIdeFolder();
    MakeSharedDestination();
    WriteFile(tmp / "victim/counter.txt", "the victim's own");
    fs::create_directories(tmp / "victim/img");
    const auto whole = Snapshot(tmp / "victim");
    const std::string staging = builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString();
    std::string planted;
    AsOtherUserOnceStaged(
        [&]() -> std::string {
            std::error_code error;
            fs::create_directory_symlink(tmp / "victim", staging + "/Resource/Data", error);
            return error ? std::string() : "Resource/Data";
        },
        planted);
    for (mode_t mask : {mode_t(0), mode_t(027)}) {
        SCOPED_TRACE(mask);
        const mode_t old = umask(mask);
        fs::remove_all(Out());
        messages.clear();
        planted.clear();
        const bool built = builder.BuildProgram();
        umask(old);
        EXPECT_TRUE(built) << (messages.empty() ? wxString() : messages[0]);
        EXPECT_EQ(planted, "");
        EXPECT_EQ(Snapshot(tmp / "victim"), whole);
        EXPECT_EQ(ReadFile(Out("Resource/Data/counter.txt")), "7");
        struct stat st;
        ASSERT_EQ(lstat(Out().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
    }
}

// In a shared folder without the sticky bit another user may rename the
// staging folder while it is written and put a link in its place: the build
// goes on writing the folder it made, never through the link, and refuses to
// put in place what now stands at the staging name.
TEST_F(ProjectBuilderTest, AStagingFolderSwappedForALinkIsNeverWrittenThrough)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    MakeIdeFolder();
    MakeSharedDestination();
    chmod((tmp / "dest").c_str(), 0777);
    WriteFile(tmp / "victim/counter.txt", "the victim's own");
    const auto whole = Snapshot(tmp / "victim");
    const std::string staging = builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString();
    std::string swapped;
    AsOtherUserOnceStaged(
        [&]() -> std::string {
            std::error_code error;
            fs::rename(staging, staging + ".moved", error);
            if (!error)
                fs::create_directory_symlink(tmp / "victim", staging, error);
            return error ? error.message() : "swapped";
        },
        swapped);
    messages.clear();
    EXPECT_FALSE(builder.BuildProgram());
    ASSERT_EQ(swapped, "swapped");
    EXPECT_EQ(Snapshot(tmp / "victim"), whole);
    EXPECT_TRUE(fs::is_symlink(staging));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Out())));
    EXPECT_EQ(messages,
              std::vector<wxString>{wxString::Format(LoadBuildString(IDS_BUILD_FOLDER_OF_OTHER_USER), staging,
                                                     platform::UserName(65534))});
}

// The lock file is never taken through a link, and one that belongs to
// another user, or that another user's process holds, is refused naming
// that user rather than telling of another build.
TEST_F(ProjectBuilderTest, ALockFileOfAnotherUserIsRefusedNamingItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    MakeIdeFolder();
    chmod(tmp.Path().c_str(), 0755);
    fs::create_directories(tmp / "dest");
    const std::string lock = builder.GetWorkPath(COutputPlacement::kLockSuffix).ToStdString();

    // Made by the other user.
    WriteFile(lock, "");
    ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
    messages.clear();
    EXPECT_FALSE(builder.BuildProgram());
    EXPECT_EQ(messages, std::vector<wxString>{wxString::Format(LoadBuildString(IDS_BUILD_LOCK_OF_OTHER_USER),
                                                               lock, Out(), platform::UserName(65534))});
    EXPECT_FALSE(Exists(Out()));

    // The builder's own file, readable by others as older builds left it,
    // held by the other user's process.
    fs::remove(lock);
    WriteFile(lock, "");
    chmod(lock.c_str(), 0644);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    fflush(nullptr);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        char c = 0;
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        const int fd = open(lock.c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        ssize_t ignored = write(ready[1], "r", 1);
        ignored = read(release[0], &c, 1);
        (void)ignored;
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    messages.clear();
    EXPECT_FALSE(builder.BuildProgram());
    EXPECT_EQ(messages,
              std::vector<wxString>{wxString::Format(LoadBuildString(IDS_BUILD_LOCK_HELD_BY_OTHER_USER),
                                                     platform::UserName(65534), Out(), lock)});
    ASSERT_EQ(write(release[1], "g", 1), 1);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(release[1]);
    EXPECT_TRUE(builder.BuildProgram());

    // A link in its place is never followed.
    fs::remove(lock);
    WriteFile(tmp / "elsewhere.txt", "kept");
    fs::create_symlink(tmp / "elsewhere.txt", lock);
    messages.clear();
    EXPECT_FALSE(builder.BuildProgram());
    EXPECT_EQ(messages, std::vector<wxString>{wxString::Format(LoadBuildString(IDS_BUILD_LOCK_FAILED), lock,
                                                               wxSysErrorMsgStr(ELOOP))});
    EXPECT_EQ(ReadFile(tmp / "elsewhere.txt"), "kept");
}

// A folder of the user's own that the site made read-only in the old
// output's Resource/Data is emptied and deleted with the old output. An
// entry in another user's folder there cannot be deleted: the new output is
// in place all the same, the old one is kept and the entry named with the
// folder's owner, the next build is refused naming them, and once the
// entry is freed a build deletes it.
TEST_F(ProjectBuilderTest, AnOldOutputThatCannotBeDeletedWholeIsNamedAndRetried)
{
    const std::string ide = MakeSmallIdeFolder();
    chmod(tmp.Path().c_str(), 0755);
    fs::create_directories(tmp / "dest");
    chmod((tmp / "dest").c_str(), 0777);
    const bool asOtherUser = geteuid() == 0;
    for (int exchangeError : {0, EINVAL}) {
        builder.exchangeError = exchangeError;
        const std::string old = builder
                                    .GetWorkPath(exchangeError == 0 ? COutputPlacement::kStagingSuffix
                                                                    : COutputPlacement::kSetAsideSuffix)
                                    .ToStdString();
        const std::string theirs = Out("Resource/Data/theirs");
        std::string outcome = korvtest::RunWithoutRoot([&]() -> std::string {
            fs::remove_all(Out());
            project.m_strProductName = "Old";
            if (!builder.BuildProgram())
                return "the first build failed";
            WriteFile(Out("Resource/Data/ro/deep/file.txt"), "the site's");
            WriteFile(Out("Resource/Data/ro/file.txt"), "the site's");
            chmod(Out("Resource/Data/ro/deep").c_str(), 0500);
            chmod(Out("Resource/Data/ro").c_str(), 0555);

            project.m_strProductName = "New";
            messages.clear();
            if (!builder.BuildProgram())
                return "the rebuild over a read-only folder failed: " +
                       wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            if (Exists(old))
                return "the old output stayed";
            return OutputState(Out(), tmp / "site", ide) == "New" ? "" : "the new output is not whole";
        });
        ASSERT_EQ(outcome, "") << "exchange error " << exchangeError;
        if (!asOtherUser)
            continue;

        // Root's folder in the output of the user "nobody".
        WriteFile(theirs + "/file.txt", "root's");
        chmod(theirs.c_str(), 0755);
        outcome = korvtest::RunWithoutRoot([&]() -> std::string {
            project.m_strProductName = "Newer";
            messages.clear();
            if (builder.BuildProgram())
                return "the rebuild reported success";
            // The reason names the folder that stood in the way, and its owner.
            const wxString reason =
                wxString::Format(LoadBuildString(IDS_BUILD_IN_OTHER_USERS_FOLDER), wxSysErrorMsgStr(EACCES),
                                 old + "/Resource/Data/theirs", "root");
            const wxString stayed = wxString::Format(LoadBuildString(IDS_BUILD_OLD_OUTPUT_NOT_REMOVED), Out(),
                                                     old, old + "/Resource/Data/theirs/file.txt", reason);
            if (messages != std::vector<wxString>{stayed})
                return "rebuild: " +
                       wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            if (OutputState(Out(), tmp / "site", ide) != "Newer")
                return "the new output is not in place";
            if (!builder.m_bOldOutputKept || builder.m_strOutputProgram != Out("Shop"))
                return "the rebuild does not say that its output is in place";
            if (!Exists(old + "/" + COutputPlacement::kOutputMarker))
                return "the old output lost its marker";

            messages.clear();
            if (builder.BuildProgram())
                return "the next build went on";
            const wxString retried = wxString::Format(LoadBuildString(IDS_BUILD_LEFTOVER_NOT_REMOVED), old,
                                                      old + "/Resource/Data/theirs/file.txt", reason);
            if (messages != std::vector<wxString>{retried})
                return "next: " + wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            if (builder.m_bOldOutputKept)
                return "a refused build says that its output is in place";
            return "";
        });
        ASSERT_EQ(outcome, "") << "exchange error " << exchangeError;
        struct stat st;
        ASSERT_EQ(stat((old + "/Resource/Data/theirs").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "another user's folder changed its mode";

        chown((old + "/Resource/Data/theirs").c_str(), 65534, 65534);
        outcome = korvtest::RunWithoutRoot([&]() -> std::string {
            project.m_strProductName = "Next";
            messages.clear();
            if (!builder.BuildProgram())
                return "the build after the entry was freed failed";
            if (Exists(old))
                return "the old output stayed";
            return OutputState(Out(), tmp / "site", ide) == "Next" ? "" : "the last output is not whole";
        });
        EXPECT_EQ(outcome, "") << "exchange error " << exchangeError;
    }
}

// The soft limit on descriptors at which exactly free more can be opened.
rlim_t LimitLeavingFreeDescriptors(int free)
{
    std::set<int> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        open.insert(std::stoi(entry.path().filename().string()));
    // The listing's own descriptor was open while it was read.
    rlim_t limit = 0;
    for (int seen = 0; seen < free || open.count(int(limit)); ++limit)
        if (!open.count(int(limit)))
            ++seen;
    return limit;
}

// A rebuild under ever fewer free descriptors, as a normal user: each one
// that fails says what it could not do, never that the user's own output
// is not the output of an earlier build, and leaves the old output whole;
// with enough descriptors the rebuild succeeds.
TEST_F(ProjectBuilderTest, ARebuildShortOfDescriptorsSaysWhatFailed)
{
    const std::string ide = MakeSmallIdeFolder();
    chmod(tmp.Path().c_str(), 0755);
    fs::create_directories(tmp / "dest");
    chmod((tmp / "dest").c_str(), 0777);
    const std::string outcome = korvtest::RunWithoutRoot([&]() -> std::string {
        project.m_strProductName = "Old";
        if (!builder.BuildProgram())
            return "the first build failed";
        const wxString notEarlier = wxString::Format(LoadBuildString(IDS_BUILD_OUTPUT_NOT_EARLIER), Out());
        const wxString unreadable = LoadBuildString(IDS_BUILD_OUTPUT_UNREADABLE).BeforeFirst('%');
        bool examinationNamed = false;
        std::string expected = "Old";
        rlimit original;
        getrlimit(RLIMIT_NOFILE, &original);
        for (int free = 0; free < 64; ++free) {
            project.m_strProductName = wxString::Format("New%d", free);
            messages.clear();
            rlimit low = original;
            low.rlim_cur = LimitLeavingFreeDescriptors(free);
            setrlimit(RLIMIT_NOFILE, &low);
            const bool built = builder.BuildProgram();
            setrlimit(RLIMIT_NOFILE, &original);
            const std::string state = OutputState(Out(), tmp / "site", ide);
            if (built) {
                if (!examinationNamed)
                    return "no rebuild failed at the examination of the old output";
                return state == "New" + std::to_string(free) ? "" : "the rebuild's output: " + state;
            }
            const std::string shown =
                std::to_string(free) +
                " free: " + wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            if (messages.size() != 1)
                return shown;
            if (messages[0] == notEarlier)
                return "the own output taken for a stranger's, " + shown;
            if (messages[0].StartsWith(unreadable) && messages[0].EndsWith(SystemText(EMFILE)))
                examinationNamed = true;
            // A new output in place beside what stayed of the old one is
            // the output from then on.
            if (builder.m_bOldOutputKept)
                expected = "New" + std::to_string(free);
            if (state != expected)
                return "the output is " + state + ", " + shown;
        }
        return "no rebuild succeeded";
    });
    EXPECT_EQ(outcome, "");
}

// Titles near the limit of a file name, in characters of one to four bytes:
// a title whose working names fit builds; one byte more is refused before
// anything is written, saying how long a title may be.
TEST_F(ProjectBuilderTest, TitlesTooLongForTheWorkingNamesAreRefusedSayingTheLimit)
{
    MakeSmallIdeFolder();
    fs::create_directories(tmp / "dest");
    const size_t limit = 255 - std::string(".").size() - std::string(COutputPlacement::kStagingSuffix).size();
    auto repeat = [](const char* piece, size_t times, const char* tail = "") {
        std::string text;
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return wxString::FromUTF8(text + tail);
    };
    struct Case
    {
        wxString title;
        size_t bytes;
    } cases[] = {
        {repeat("a", limit), limit},
        {repeat("a", limit + 1), limit + 1},
        {repeat("\xc3\xa9", limit / 2), limit}, // é, two bytes
        {repeat("\xc3\xa9", limit / 2, "a"), limit + 1},
        {repeat("\xe6\x96\x87", limit / 3), limit / 3 * 3}, // 文, three bytes
        {repeat("\xe6\x96\x87", limit / 3 + 1), limit / 3 * 3 + 3},
        {repeat("\xf0\x9f\x98\x80", limit / 4, "ab"), limit}, // an emoji, four bytes
        {repeat("\xf0\x9f\x98\x80", 255 / 4), 255 / 4 * 4},   // fits a name alone, not the working names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_EQ(platform::ToPathBytes(c.title).size(), c.bytes);
        if (c.bytes <= limit) {
            fs::remove_all(tmp / "dest");
            fs::create_directories(tmp / "dest");
            project.m_strTitle = c.title;
            messages.clear();
            EXPECT_TRUE(builder.BuildProgram()) << (messages.empty() ? wxString() : messages[0]);
            continue;
        }
        const wxString message = RefusedBeforeWriting(tmp / "dest", c.title);
        EXPECT_EQ(message, wxString::Format(LoadBuildString(IDS_BUILD_TITLE_TOO_LONG), c.title, c.bytes,
                                            limit, COutputPlacement::kStagingSuffix, size_t(255)));
    }
}

// The string table's limit is in UTF-16 units, but the user is told
// characters: 40,000 emoji are 40,000 characters, of which 32,767 fit.
TEST_F(ProjectBuilderTest, TheStringTableLimitIsToldInCharacters)
{
    MakeIdeFolder();
    wxString emoji;
    for (int i = 0; i < 40000; ++i)
        emoji += wxString::FromUTF8("\xf0\x9f\x98\x80");
    project.m_strProductName = emoji;
    EXPECT_EQ(builder.CheckResourceValues().Text(), ValueTooLongText("ProductName", 40000, 32767, false));
}

// A rebuild on a disk with room for one output but not two fails, and the
// message says that a rebuild needs room for both at once; the old output
// stays whole.
TEST_F(ProjectBuilderTest, ARebuildWithoutRoomForTwoOutputsSaysSo)
{
    const std::string ide = MakeSmallIdeFolder();
    WriteFile(tmp / "site/media/big.bin", RandomBytes(400 * 1024, 2));
    ASSERT_TRUE(builder.BuildProgram());
    std::uintmax_t total = 0;
    for (const auto& [path, content] : Snapshot(Out()))
        total += (content.size() + 4095) / 4096 * 4096 + 4096;
    fs::create_directories(tmp / "mnt");
    const std::string mnt = tmp / "mnt";
    project.m_strDesFolder = mnt;
    const std::string outcome =
        korvtest::RunOnSmallFileSystem(mnt, (total * 3 / 2 + 4095) / 4096 * 4096, [&]() -> std::string {
            messages.clear();
            project.m_strProductName = "Old";
            if (!builder.BuildProgram())
                return "the first build failed: " +
                       (messages.empty() ? std::string() : messages[0].ToStdString());
            project.m_strProductName = "New";
            messages.clear();
            if (builder.BuildProgram())
                return "the rebuild succeeded";
            const wxString note = LoadBuildString(IDS_BUILD_REBUILD_NEEDS_ROOM).BeforeFirst('%');
            if (note.empty() || messages.size() != 1 || messages[0].find(note) == wxString::npos)
                return "messages: " +
                       wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            return OutputState(mnt + "/Shop", tmp / "site", ide) == "Old" ? ""
                                                                          : "the old output is not whole";
        });
    if (outcome == korvtest::kNoSmallFileSystem)
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

// A rebuild whose disk fills up while it writes the staging folder, at
// several steps: each failure is one message, its own text with the staging
// folder named as the user knows it, followed by the note that a rebuild
// needs room for two outputs; the old output stays whole.
TEST_F(ProjectBuilderTest, AFailureWhileTheStagingFolderIsWrittenIsOneMessage)
{
    const std::string ide = MakeSmallIdeFolder();
    fs::create_directories(tmp / "mnt");
    const std::string mnt = tmp / "mnt";
    project.m_strDesFolder = mnt;
    const std::string staging = builder.GetWorkPath(COutputPlacement::kStagingSuffix).ToStdString();
    const struct
    {
        const char* fillAfter; // the step after which the disk is full
        std::string failure;   // what the message says of the step that failed
    } cases[] = {
        {"server", "failed with error 28"},                   // a resource commit
        {"trailer", "\"" + staging + "/Resource/Data/"},      // an excluded file
        {"excluded files", "\"" + staging + "/Resource/bin"}, // the PHP runtime
    };
    const std::string outcome = korvtest::RunOnSmallFileSystem(mnt, 16 * 1024 * 1024, [&]() -> std::string {
        project.m_strProductName = "Old";
        if (!builder.BuildProgram())
            return "the first build failed";
        const wxString note = LoadBuildString(IDS_BUILD_REBUILD_NEEDS_ROOM).BeforeFirst('%');
        for (const auto& c : cases) {
            const std::string filler = mnt + "/filler";
            builder.onStep = [&](const char* step) {
                if (std::string(step) != c.fillAfter)
                    return;
                const std::string block(64 * 1024, 'x');
                std::FILE* file = std::fopen(filler.c_str(), "wb");
                while (file && std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
                       std::fflush(file) == 0) {
                }
                if (file)
                    std::fclose(file);
            };
            project.m_strProductName = "New";
            messages.clear();
            const bool built = builder.BuildProgram();
            builder.onStep = nullptr;
            std::remove(filler.c_str());
            const std::string shown =
                std::string(c.fillAfter) + ": " +
                wxJoin(wxArrayString(messages.size(), messages.data()), '|').ToStdString();
            if (built)
                return "the rebuild succeeded, " + shown;
            if (messages.size() != 1 || messages[0].find(c.failure) == wxString::npos ||
                messages[0].find(note) == wxString::npos || messages[0].find("/proc/") != wxString::npos)
                return shown;
            if (OutputState(mnt + "/Shop", tmp / "site", ide) != "Old")
                return "the old output is not whole, " + shown;
        }
        return "";
    });
    if (outcome == korvtest::kNoSmallFileSystem)
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

// A program without korvane's string table (build_bench) loads every
// refusal's text as an empty one: the build still refuses, with a text that
// says it has none, and writes nothing.
TEST_F(ProjectBuilderTest, ARefusalWhoseTextCannotBeLoadedStillRefuses)
{
    const std::string ide = MakeIdeFolder();
    fs::create_directories(tmp / "dest");
    for (const char* title : {"Resource", ".Other.korvane-staging", ".Other.korvane-lock"}) {
        SCOPED_TRACE(title);
        const auto before = Snapshot(tmp.Path());
        const std::string printed =
            korvtest::RunAndRead(std::string("'") + KORV_BUILD_WITHOUT_TEXTS + "' '" + (tmp / "site") +
                                 "' '" + (tmp / "dest") + "' '" + title + "' '" + ide + "'");
        EXPECT_EQ(printed, "failed\n" + CBuildRefusal::Because(wxString()).Text().ToStdString() + "\n");
        EXPECT_EQ(Snapshot(tmp.Path()), before);
    }
}
