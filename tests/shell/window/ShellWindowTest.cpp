// The shell's own window as a user sees it: the output program of a fixture
// project, built by the build pipeline and started without arguments (with
// the real Halvex and PHP), on a display of the test's own with a window
// manager, read back through X: the page shown and
// named in the caption, the window's place, size and decorations, the page's
// window calls, Esc, the splash window and the end of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sched.h>
#include <set>
#include <sstream>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "PrivateDisplay.h"
#include "ProcessTree.h"
#include "TopLevelWatch.h"
#include "build/ProjectBuilder.h"
#include "common/HttpGet.h"
#include "common/ProcessExit.h"
#include "common/ScopedEnv.h"
#include "common/ServedRunTurn.h"
#include "platform/Process.h"
#include "project/PhpProject.h"
#include "shell/StubServerFolder.h"

namespace {

using privatedisplay::PrivateDisplay;
using privatedisplay::Rect;
using privatedisplay::Rgb;
using privatedisplay::WaitUntil;
using processtree::DescendantsOf;
using stubserver::WriteFile;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kTimeoutMs = 30000;
const Rgb kPageGreen{0, 192, 0};
const Rgb kSplashRed{200, 0, 0};

std::string Page(const std::string& title, const std::string& script = std::string())
{
    return "<html><head><title>" + title +
           "</title></head><body style=\"margin:0;background:#00c000\">"
           "<h1>Fixture</h1><script>" +
           script + "</script></body></html>";
}

// A project over a fixture site in a folder of the test's own, and the
// Lumbrex run on it. Runs that start the real server take turns with every
// other such test program: two shells that start together may both find the
// same port pair free.
class ShellRun
{
public:
    using Style = std::map<std::string, std::string>;

    explicit ShellRun(const Style& style = Style(), const std::string& startPage = "index.html",
                      bool browserMode = false)
    {
        char folder[] = "/tmp/lumbrex-window-XXXXXX";
        m_folder = mkdtemp(folder);
        mkdir((m_folder + "/site").c_str(), 0755);
        WriteFile(m_folder + "/site/index.html", Page("Fixture Page"));
        WriteFile(m_folder + "/site/links.html",
                  "<html><head><title>Links Page</title></head><body style=\"margin:0\">"
                  "<a href=\"other.html\" style=\"display:block;height:150px;background:#00c000\">Other</a>"
                  "<div style=\"height:150px\">No link here</div></body></html>");
        WriteFile(m_folder + "/site/move.html",
                  Page("Move Page", "window.onload = function () { window.resizeTo(800, 600); "
                                    "window.moveTo(0, 0); document.title = 'Moved Page'; };"));
        WriteFile(m_folder + "/site/close.html",
                  Page("Close Page", "window.onload = function () { setTimeout(window.close, 200); };"));
        WriteFile(m_folder + "/site/slow.php", "<?php usleep(1500000); ?>" + Page("Fixture Page"));
        WriteFile(m_folder + "/site/newwindow.html",
                  "<html><head><title>New Window Page</title></head><body style=\"margin:0\">"
                  "<a href=\"other.html?a=1&amp;b=2\" target=\"_blank\" "
                  "style=\"display:block;height:150px;background:#00c000\">Link</a>"
                  "<div onclick=\"window.open('popup.html')\" "
                  "style=\"height:150px;background:#0000c0\">Script</div></body></html>");

        std::map<std::string, std::string> all{
            {"FullScreen", "False"}, {"AutoSize", "True"}, {"cx", "0"},        {"cy", "0"},
            {"Capture", "True"},     {"Status", "True"},   {"MaxBox", "True"}, {"MinBox", "True"},
            {"Resize", "True"}};
        for (const auto& [key, value] : style)
            all[key] = value;
        std::string attributes;
        for (const auto& [key, value] : all)
            attributes += " " + key + "=\"" + value + "\"";
        WriteFile(m_folder + "/fixture.phf",
                  "<?xml version=\"1.0\" "
                  "?>\n<Root>\n<Title>Fixture</Title>\n<ProductName>Fixture</ProductName>\n<Default>" +
                      startPage + "</Default>\n<Folder>site</Folder>\n<UseIEFrame>" +
                      std::string(browserMode ? "True" : "False") +
                      "</UseIEFrame>\n"
                      "<Style" +
                      attributes + " />\n</Root>\n");
        // The server unpacks the site into a private folder under TMPDIR;
        // one of the run's own shows whether it is left behind.
        m_tempFolder = m_folder + "/tmp";
        mkdir(m_tempFolder.c_str(), 0700);
        setenv("TMPDIR", m_tempFolder.c_str(), 1);
    }

    ~ShellRun()
    {
        const auto left = DescendantsOf(m_process.Id());
        // A program that ended while the test looked elsewhere must not have
        // crashed either.
        if (m_process.IsValid() && !m_checked && m_process.HasEnded())
            EXPECT_TRUE(korvtest::ExitedWith(m_process.ExitStatus()));
        else if (m_process.IsValid() && !m_process.HasEnded())
            m_process.Terminate();
        for (const platform::ProcessId id : left)
            kill(id, SIGKILL);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        unsetenv("BROWSER");
        unsetenv("TMPDIR");
    }

    // The output folder's server answers with something other than "OK".
    void UseFailingServer() { m_failingServer = true; }

    // A skin file (GTK CSS) in the Styles folder beside the output program.
    void UseSkin(const std::string& css) { m_skin = css; }

    // The project names an icon file (its bytes).
    void UseIcon(const std::string& ico) { m_icon = ico; }

    // The project names picture (file bytes) as its splash image.
    void UseSplash(const std::string& picture) { m_splashPicture = picture; }

    // The user's web browser becomes a script that records the address it
    // was given and its process id, then stays (until killed) or ends at once.
    void UseBrowserStub(bool stays)
    {
        const std::string stub = m_folder + "/browser";
        WriteFile(stub, "#!/bin/sh\necho \"$1\" > \"" + m_folder + "/browser-url.part\"\necho $$ > \"" +
                            m_folder + "/browser-pid\"\nmv \"" + m_folder + "/browser-url.part\" \"" +
                            m_folder + "/browser-url\"\n" + (stays ? "exec sleep 300\n" : "exit 0\n"));
        chmod(stub.c_str(), 0755);
        setenv("BROWSER", stub.c_str(), 1);
    }

    // Builds the project into an output folder and starts its program as a
    // user does, without arguments.
    void Start()
    {
        CPhpProject project;
        ASSERT_TRUE(project.LoadProjectFile(m_folder + "/fixture.phf"));
        project.m_strDesFolder = m_folder + "/out";
        if (!m_icon.empty()) {
            WriteFile(m_folder + "/program.ico", m_icon);
            project.m_strIcon = m_folder + "/program.ico";
        }
        if (!m_splashPicture.empty()) {
            WriteFile(m_folder + "/splash.bmp", m_splashPicture);
            project.m_strSplashImage = m_folder + "/splash.bmp";
        }
        CProjectBuilder builder(&project, KORV_IDE_DIR);
        for (std::uint16_t& part : builder.m_wVersion)
            part = 1;
        ASSERT_TRUE(builder.BuildProgram());
        if (m_failingServer) {
            const std::string server =
                (wxFileName(builder.m_strOutputProgram).GetPath() + "/Resource/Halvex").ToStdString();
            WriteFile(server, "#!/bin/sh\necho no\ncat > /dev/null\n");
            chmod(server.c_str(), 0755);
        }
        if (!m_skin.empty()) {
            const wxString styles = wxFileName(builder.m_strOutputProgram).GetPath() + "/Styles";
            ASSERT_TRUE(wxFileName::Mkdir(styles, 0755));
            WriteFile((styles + "/Office2007.cjstyles").ToStdString(), m_skin);
        }
        m_process = platform::SpawnProcess({builder.m_strOutputProgram});
        ASSERT_TRUE(m_process.IsValid());
    }

    // Whatever the server left in the temporary folder.
    bool TempFolderIsEmpty() const
    {
        wxDir dir(m_tempFolder);
        wxString name;
        return dir.IsOpened() && !dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    }

    // The main window once it shows the page titled title.
    unsigned long WaitForPage(const PrivateDisplay& display, const std::string& title) const
    {
        unsigned long found = 0;
        WaitUntil(
            [&] {
                for (const unsigned long window : display.WindowsOf(m_process.Id()))
                    if (display.Title(window) == title)
                        found = window;
                return found != 0;
            },
            kTimeoutMs);
        return found;
    }

    // The program ends by itself within timeoutMs, with that status and no
    // signal.
    ::testing::AssertionResult Ends(int timeoutMs = kTimeoutMs, int status = 0)
    {
        m_checked = true;
        return korvtest::EndsWithStatus(m_process, timeoutMs, status);
    }
    bool StillRunsAfter(int timeoutMs) { return m_process.Wait(timeoutMs) == platform::WaitResult::TimedOut; }
    platform::ProcessId Id() const { return m_process.Id(); }
    const std::string& Folder() const { return m_folder; }

private:
    korvtest::ServedRunTurn m_turn;
    std::string m_folder;
    std::string m_tempFolder;
    std::string m_splashPicture;
    std::string m_skin;
    std::string m_icon;
    bool m_failingServer = false;
    platform::ProcessHandle m_process;
    bool m_checked = false;
};

// Screens are kept in the build tree for a person to look at.
std::string ScreenPath(const std::string& name)
{
    const std::string folder = KORV_BINARY_DIR "/Testing/screens";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    return folder + "/lumbrex-window-" + name + ".png";
}

bool ShowsColour(const PrivateDisplay& display, int x, int y, const Rgb& colour)
{
    return WaitUntil([&] { return display.Pixel(x, y).Near(colour); }, kTimeoutMs);
}

// Halvex and the PHP server below it, once the shell has started them.
std::vector<platform::ProcessId> WaitForServer(platform::ProcessId shell)
{
    std::vector<platform::ProcessId> server;
    WaitUntil(
        [&] {
            server = DescendantsOf(shell);
            return std::any_of(server.begin(), server.end(), [](platform::ProcessId id) {
                return platform::ProcessImagePath(id).EndsWith("/Resource/Halvex");
            });
        },
        kTimeoutMs);
    return server;
}

bool AllEnd(const std::vector<platform::ProcessId>& processes)
{
    return WaitUntil([&] { return processtree::AllGone(processes); }, kTimeoutMs);
}

TEST(ShellWindow, ShowsTheStartPageUnderItsTitleWithTheStatusBarAsSet)
{
    for (const bool status : {true, false}) {
        PrivateDisplay display(kScreenWidth, kScreenHeight, true);
        ASSERT_TRUE(display.IsReady());
        ShellRun run(ShellRun::Style{{"Status", status ? "True" : "False"}});
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u) << status;
        const Rect client = display.ClientRect(window);
        EXPECT_TRUE(
            ShowsColour(display, client.x + client.width / 2, client.y + client.height / 2, kPageGreen))
            << status;
        // The status bar takes the bottom of the window; without it the page
        // reaches the bottom edge.
        const Rgb bottom = display.Pixel(client.x + client.width / 2, client.y + client.height - 3);
        EXPECT_EQ(bottom.Near(kPageGreen), !status) << status;
        display.SaveScreen(ScreenPath(status ? "start-status" : "start-nostatus"));
    }
}

TEST(ShellWindow, TheSkinFileBesideTheProgramStylesItsWindows)
{
    const Rgb magenta{255, 0, 255};
    for (const bool skin : {true, false}) {
        PrivateDisplay display(kScreenWidth, kScreenHeight, true);
        ASSERT_TRUE(display.IsReady());
        ShellRun run;
        if (skin)
            run.UseSkin("* { background-color: #ff00ff; }\n");
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u) << skin;
        const Rect client = display.ClientRect(window);
        // The status bar, right of its text.
        const int x = client.x + client.width * 3 / 4, y = client.y + client.height - 5;
        ASSERT_TRUE(
            ShowsColour(display, client.x + client.width / 2, client.y + client.height / 2, kPageGreen));
        EXPECT_EQ(display.Pixel(x, y).Near(magenta), skin) << skin;
        if (skin)
            display.SaveScreen(ScreenPath("skin"));
    }
}

TEST(ShellWindow, TheLinkUnderTheMouseShowsInTheStatusBar)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "links.html");
    run.Start();
    const unsigned long window = run.WaitForPage(display, "Links Page");
    ASSERT_NE(window, 0u);
    const Rect client = display.ClientRect(window);
    ASSERT_TRUE(ShowsColour(display, client.x + 50, client.y + 50, kPageGreen));
    // The status bar's text, at its left end.
    const Rect status{client.x, client.y + client.height - 18, client.width / 2, 14};
    display.MoveMouse(client.x + 10, client.y + 200);
    const unsigned long long idle = display.Digest(status);
    display.MoveMouse(client.x + 50, client.y + 50);
    EXPECT_TRUE(WaitUntil([&] { return display.Digest(status) != idle; }, kTimeoutMs));
    display.SaveScreen(ScreenPath("status-link"));
    // Off the link the idle text is back.
    display.MoveMouse(client.x + 10, client.y + 200);
    EXPECT_TRUE(WaitUntil([&] { return display.Digest(status) == idle; }, kTimeoutMs));
}

// An .ico file of square images in one colour each (32-bit pixels with an
// all-clear mask), as an icon editor writes them.
std::string IconFile(const std::vector<std::pair<int, Rgb>>& images)
{
    std::string ico;
    auto put16 = [&](std::string& out, unsigned v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    auto put32 = [&](std::string& out, unsigned v) {
        put16(out, v & 0xffff);
        put16(out, v >> 16);
    };
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, unsigned(images.size()));
    std::string data;
    for (const auto& [size, colour] : images) {
        std::string image;
        put32(image, 40);
        put32(image, unsigned(size));
        put32(image, unsigned(size * 2));
        put16(image, 1);
        put16(image, 32);
        for (int i = 0; i < 6; ++i)
            put32(image, 0);
        for (int i = 0; i < size * size; ++i) {
            image += char(colour.b);
            image += char(colour.g);
            image += char(colour.r);
            image += char(0xff);
        }
        image += std::string(size_t(((size + 31) / 32) * 4 * size), '\0');
        ico += char(size);
        ico += char(size);
        ico += char(0);
        ico += char(0);
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, unsigned(image.size()));
        put32(ico, unsigned(6 + 16 * images.size() + data.size()));
        data += image;
    }
    return ico + data;
}

// The window's icons as the window manager gets them: width and the colour
// of the first pixel of each image in _NET_WM_ICON.
std::map<int, Rgb> WindowIcons(const PrivateDisplay& display, unsigned long window)
{
    std::map<int, Rgb> icons;
    const std::vector<unsigned long> data = display.Property(window, "_NET_WM_ICON");
    for (size_t at = 0; at + 2 < data.size();) {
        const size_t width = data[at], height = data[at + 1];
        if (width == 0 || at + 2 + width * height > data.size())
            break;
        const unsigned long argb = data[at + 2];
        icons[int(width)] = Rgb{int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
        at += 2 + width * height;
    }
    return icons;
}

TEST(ShellWindow, TheWindowShowsTheProgramsOwnIcons)
{
    const Rgb red{220, 0, 0}, blue{0, 0, 220};
    for (const bool projectIcon : {true, false}) {
        PrivateDisplay display(kScreenWidth, kScreenHeight, true);
        ASSERT_TRUE(display.IsReady());
        ShellRun run;
        if (projectIcon)
            run.UseIcon(IconFile({{16, red}, {32, blue}}));
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u) << projectIcon;
        const std::map<int, Rgb> icons = WindowIcons(display, window);
        if (projectIcon) {
            // The build put the project's icon into the program: both images.
            ASSERT_EQ(icons.size(), 2u);
            EXPECT_TRUE(icons.at(16).Near(red));
            EXPECT_TRUE(icons.at(32).Near(blue));
        } else {
            // lumbrex's own icon group: every image of it.
            std::vector<int> sizes;
            for (const auto& icon : icons)
                sizes.push_back(icon.first);
            EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48}));
        }
    }
}

struct StyleCase
{
    const char* name;
    std::map<std::string, std::string> style;
    bool escCloses;
};

TEST(ShellWindow, PlacesAndDecoratesTheWindowAsTheSettingsSay)
{
    const std::vector<StyleCase> cases{
        {"full screen", {{"FullScreen", "True"}, {"AutoSize", "False"}, {"cx", "800"}, {"cy", "600"}}, true},
        {"fixed size", {{"AutoSize", "False"}, {"cx", "800"}, {"cy", "600"}}, false},
        {"auto size", {{"AutoSize", "True"}, {"cx", "800"}, {"cy", "600"}}, false},
        {"no caption", {{"Capture", "False"}}, true},
        {"no sizing border or boxes", {{"Resize", "False"}, {"MaxBox", "False"}, {"MinBox", "False"}}, false},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display(kScreenWidth, kScreenHeight, true);
        ASSERT_TRUE(display.IsReady());
        ShellRun run(c.style);
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u);
        const Rect outer = display.OuterRect(window);
        const Rect client = display.ClientRect(window);
        const std::vector<unsigned long> extents = display.Property(window, "_NET_FRAME_EXTENTS");
        const bool decorated =
            std::any_of(extents.begin(), extents.end(), [](unsigned long e) { return e > 0; });
        const std::vector<std::string> actions = display.AllowedActions(window);
        const auto allows = [&](const char* action) {
            return std::find(actions.begin(), actions.end(), action) != actions.end();
        };
        if (c.style.count("FullScreen")) {
            // Covers the screen with a pixel to spare on every side, no frame,
            // no status bar.
            WaitUntil([&] { return display.OuterRect(window).x == -1; }, kTimeoutMs);
            const Rect placed = display.OuterRect(window);
            EXPECT_EQ(placed.x, -1);
            EXPECT_EQ(placed.y, -1);
            EXPECT_EQ(placed.width, kScreenWidth + 2);
            EXPECT_EQ(placed.height, kScreenHeight + 2);
            EXPECT_FALSE(decorated);
            EXPECT_TRUE(ShowsColour(display, kScreenWidth / 2, kScreenHeight - 2, kPageGreen));
        } else if (c.style.count("AutoSize") && c.style.at("AutoSize") == "True") {
            // Three quarters of the screen (the window manager keeps no part
            // of it for itself), centred; the stored size is not used.
            EXPECT_EQ(outer.width, kScreenWidth * 3 / 4);
            EXPECT_EQ(outer.height, kScreenHeight * 3 / 4);
            EXPECT_NEAR(outer.x, kScreenWidth / 8, 1);
            EXPECT_NEAR(outer.y, kScreenHeight / 8, 1);
            EXPECT_TRUE(decorated);
        } else if (c.style.count("cx")) {
            EXPECT_EQ(outer.width, 800);
            EXPECT_EQ(outer.height, 600);
            EXPECT_NEAR(outer.x, (kScreenWidth - 800) / 2, 1);
            EXPECT_NEAR(outer.y, (kScreenHeight - 600) / 2, 1);
            EXPECT_TRUE(decorated);
        } else if (c.style.count("Capture")) {
            EXPECT_FALSE(decorated);
            EXPECT_EQ(outer.width, client.width);
        } else {
            EXPECT_TRUE(decorated);
            EXPECT_FALSE(allows("_NET_WM_ACTION_RESIZE"));
            EXPECT_FALSE(allows("_NET_WM_ACTION_MAXIMIZE_HORZ"));
            EXPECT_FALSE(allows("_NET_WM_ACTION_MAXIMIZE_VERT"));
            // The minimize function is gone from the window's hints (the
            // window manager keeps its own minimize action).
            const std::vector<unsigned long> hints = display.Property(window, "_MOTIF_WM_HINTS");
            ASSERT_GE(hints.size(), 2u);
            EXPECT_EQ(hints[1] & 0x08, 0u);
        }
        display.PressKey(window, "Escape");
        if (c.escCloses) {
            EXPECT_TRUE(run.Ends());
        } else {
            // Nothing to wait for but the key having had no effect.
            EXPECT_TRUE(run.StillRunsAfter(1500));
        }
    }
}

TEST(ShellWindow, APageMovesAndSizesTheWindow)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "move.html");
    run.Start();
    const unsigned long window = run.WaitForPage(display, "Moved Page");
    ASSERT_NE(window, 0u);
    const bool placed = WaitUntil(
        [&] {
            const Rect outer = display.OuterRect(window);
            return outer.x == 0 && outer.y == 0 && outer.width == 800 && outer.height == 600;
        },
        kTimeoutMs);
    const Rect outer = display.OuterRect(window);
    EXPECT_TRUE(placed) << outer.x << "," << outer.y << " " << outer.width << "x" << outer.height;
}

TEST(ShellWindow, APageThatClosesTheWindowEndsTheShellAndItsServer)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "close.html");
    run.Start();
    ASSERT_NE(run.WaitForPage(display, "Close Page"), 0u);
    const std::vector<platform::ProcessId> server = DescendantsOf(run.Id());
    ASSERT_FALSE(server.empty()); // Halvex and its PHP server
    ASSERT_TRUE(run.Ends());
    // Told to quit, the server ends, takes PHP with it and removes the
    // folder it unpacked the site into.
    EXPECT_TRUE(AllEnd(server));
    EXPECT_TRUE(WaitUntil([&] { return run.TempFolderIsEmpty(); }, kTimeoutMs));
}

TEST(ShellWindow, TheServerEndingEndsTheShell)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run;
    run.Start();
    ASSERT_NE(run.WaitForPage(display, "Fixture Page"), 0u);
    std::vector<platform::ProcessId> server = DescendantsOf(run.Id());
    ASSERT_FALSE(server.empty());
    // The shell's own child is Halvex; killing it is the server ending.
    for (const platform::ProcessId id : server)
        if (platform::ParentProcessId(id) == run.Id())
            kill(id, SIGKILL);
    EXPECT_TRUE(run.Ends());
    // Halvex's guardian ends its PHP server soon after; whatever of the
    // server still runs when the test ends is ended here.
    for (const platform::ProcessId id : server)
        kill(id, SIGKILL);
}

// A 300 x 200 picture in one colour, as a BMP file: the shell decodes any
// picture format, whatever the resource's name says.
std::string SplashPicture()
{
    const int width = 300, height = 200;
    const int rowBytes = width * 3;
    std::string bmp(54 + rowBytes * height, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, uint32_t(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    for (size_t at = 54; at + 2 < bmp.size(); at += 3) {
        bmp[at] = char(kSplashRed.b);
        bmp[at + 1] = char(kSplashRed.g);
        bmp[at + 2] = char(kSplashRed.r);
    }
    return bmp;
}

TEST(ShellWindow, TheSplashShowsUntilTheFirstPageHasLoaded)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "slow.php");
    run.UseSplash(SplashPicture());
    run.Start();
    // The splash: a window of the picture's size, centred, showing it,
    // before the page has arrived.
    unsigned long splash = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const unsigned long window : display.WindowsOf(run.Id())) {
                const Rect rect = display.ClientRect(window);
                if (rect.width == 300 && rect.height == 200)
                    splash = window;
            }
            return splash != 0;
        },
        kTimeoutMs));
    const Rect rect = display.OuterRect(splash);
    EXPECT_NEAR(rect.x, (kScreenWidth - 300) / 2, 1);
    EXPECT_TRUE(ShowsColour(display, rect.x + 150, rect.y + 100, kSplashRed));
    display.SaveScreen(ScreenPath("splash"));

    ASSERT_NE(run.WaitForPage(display, "Fixture Page"), 0u);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto windows = display.WindowsOf(run.Id());
            return std::find(windows.begin(), windows.end(), splash) == windows.end();
        },
        kTimeoutMs));
}

TEST(ShellWindow, AServerThatFailsToStartIsReportedWithTheSplashGone)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run;
    run.UseSplash(SplashPicture());
    run.UseFailingServer();
    run.Start();
    // The message box, captioned with the program's name, is the only
    // window left: the splash does not cover it.
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitUntil(
        [&] {
            windows = display.WindowsOf(run.Id());
            return std::any_of(windows.begin(), windows.end(),
                               [&](unsigned long window) { return display.Title(window) == "Fixture"; });
        },
        kTimeoutMs));
    EXPECT_TRUE(WaitUntil([&] { return display.WindowsOf(run.Id()).size() == 1; }, kTimeoutMs));
    display.SaveScreen(ScreenPath("server-failed"));
    display.CloseWindow(display.WindowsOf(run.Id()).front());
    // A start-up that failed ends the program with status 255.
    EXPECT_TRUE(run.Ends(kTimeoutMs, 255));
}

TEST(ShellWindow, WithoutASplashPictureOnlyTheMainWindowShows)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "slow.php");
    run.Start();
    std::set<unsigned long> seen;
    WaitUntil(
        [&] {
            for (const unsigned long window : display.WindowsOf(run.Id()))
                seen.insert(window);
            for (const unsigned long window : seen)
                if (display.Title(window) == "Fixture Page")
                    return true;
            return false;
        },
        kTimeoutMs);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(ShellBrowserMode, TheBrowserGetsTheStartUrlAndItsEndEndsTheShellAndTheServer)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "index.html", true);
    run.UseBrowserStub(true);
    run.Start();
    ASSERT_TRUE(stubserver::WaitForFile(run.Folder() + "/browser-url"));
    const std::string url = stubserver::ReadFile(run.Folder() + "/browser-url");
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    EXPECT_NE(url.find("/index.html\n"), std::string::npos) << url;
    const std::vector<platform::ProcessId> server = WaitForServer(run.Id());
    // The shell shows no window of its own.
    EXPECT_TRUE(display.WindowsOf(run.Id()).empty());

    // The launcher watches a browser that still runs 1.5 s after its start;
    // one that ends before counts as not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    const int browser = std::stoi(stubserver::ReadFile(run.Folder() + "/browser-pid"));
    kill(browser, SIGTERM);
    EXPECT_TRUE(run.Ends());
    EXPECT_TRUE(AllEnd(server));
}

TEST(ShellBrowserMode, ABrowserThatHandsThePageOnLeavesAWindowThatEndsTheProgram)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "index.html", true);
    run.UseBrowserStub(false);
    run.Start();
    ASSERT_TRUE(stubserver::WaitForFile(run.Folder() + "/browser-url"));
    std::vector<unsigned long> windows;
    ASSERT_TRUE(WaitUntil([&] { return !(windows = display.WindowsOf(run.Id())).empty(); }, kTimeoutMs));
    ASSERT_EQ(windows.size(), 1u);
    // Captioned with the program's name, the product name of the project.
    EXPECT_EQ(display.Title(windows.front()), "Fixture");
    display.SaveScreen(ScreenPath("site-running"));
    // The server stays while the window shows.
    const std::vector<platform::ProcessId> server = WaitForServer(run.Id());
    EXPECT_TRUE(run.StillRunsAfter(200));
    display.CloseWindow(windows.front());
    EXPECT_TRUE(run.Ends());
    EXPECT_TRUE(AllEnd(server));
}

// The main window of a run that shows no splash, as soon as it is mapped.
unsigned long WaitForMainWindow(const PrivateDisplay& display, const ShellRun& run)
{
    unsigned long found = 0;
    WaitUntil(
        [&] {
            const auto windows = display.WindowsOf(run.Id());
            found = windows.empty() ? 0 : windows.front();
            return found != 0;
        },
        kTimeoutMs);
    return found;
}

TEST(ShellStartUp, ClosingTheSplashWhileTheFirstPageLoadsEndsNothing)
{
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "window manager" : "no window manager");
        PrivateDisplay display(kScreenWidth, kScreenHeight, windowManager);
        ASSERT_TRUE(display.IsReady());
        ShellRun run(ShellRun::Style(), "slow.php");
        run.UseSplash(SplashPicture());
        run.Start();
        unsigned long splash = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const unsigned long window : display.WindowsOf(run.Id()))
                    if (display.ClientRect(window).width == 300 && display.ClientRect(window).height == 200)
                        splash = window;
                return splash != 0;
            },
            kTimeoutMs));
        // Alt+F4 or the window manager's close, before the page has come.
        display.CloseWindow(splash);
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(WaitUntil(
            [&] {
                const auto windows = display.WindowsOf(run.Id());
                return std::find(windows.begin(), windows.end(), splash) == windows.end();
            },
            kTimeoutMs));
        EXPECT_TRUE(run.StillRunsAfter(500)) << "the program goes on after its splash has gone";
        display.CloseWindow(window);
        ASSERT_TRUE(run.Ends());
    }
}

TEST(ShellStartUp, ClosingTheWindowWhileItWaitsForItsDecorationsEndsTheProgramNormally)
{
    // A fixed size is applied after the frame is shown, once the window
    // manager has framed it; without one that wait runs its full time.
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "window manager" : "no window manager");
        PrivateDisplay display(kScreenWidth, kScreenHeight, windowManager);
        ASSERT_TRUE(display.IsReady());
        ShellRun run(ShellRun::Style{{"AutoSize", "False"}, {"cx", "800"}, {"cy", "600"}});
        run.Start();
        const unsigned long window = WaitForMainWindow(display, run);
        ASSERT_NE(window, 0u);
        display.CloseWindow(window);
        const std::vector<platform::ProcessId> server = DescendantsOf(run.Id());
        ASSERT_TRUE(run.Ends());
        // The exit steps told the server to quit: it ends and leaves nothing.
        EXPECT_TRUE(AllEnd(server));
        EXPECT_TRUE(WaitUntil([&] { return run.TempFolderIsEmpty(); }, kTimeoutMs));
    }
}

TEST(ShellStartUp, TheCaptionIsTheLastPageTitleAlsoWhenThePageCameDuringTheSizeStep)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, false);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style{{"AutoSize", "False"}, {"cx", "800"}, {"cy", "600"}});
    run.Start();
    ASSERT_NE(run.WaitForPage(display, "Fixture Page"), 0u);
    // And it stays so.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto windows = display.WindowsOf(run.Id());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(display.Title(windows.front()), "Fixture Page");
    display.CloseWindow(windows.front());
    ASSERT_TRUE(run.Ends());
}

// A stand-in for the user's browser: a program that adds a line to a log
// for each time it is started, formed from its arguments by line ("$1",
// "$2 $1", "$# $1").
class BrowserLog
{
public:
    BrowserLog(const std::string& folder, const std::string& line)
        : m_strLog(folder + "/opened"), m_strProgram(folder + "/browser")
    {
        WriteFile(m_strProgram, "#!/bin/sh\nprintf '%s\\n' \"" + line + "\" >> \"" + m_strLog + "\"\n");
        chmod(m_strProgram.c_str(), 0755);
    }

    const std::string& Program() const { return m_strProgram; }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(stubserver::ReadFile(m_strLog));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string m_strLog;
    std::string m_strProgram;
};

TEST(ShellWindow, ALinkOrScriptThatOpensANewWindowOpensTheUsersBrowser)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, true);
    ASSERT_TRUE(display.IsReady());
    ShellRun run(ShellRun::Style(), "newwindow.html");
    // The browser lookup of browser mode: a list whose first entry does not
    // start, then a stub that logs each address it is given.
    const BrowserLog browser(run.Folder(), "$2 $1");
    setenv("BROWSER", ("/no/such/browser %s:" + browser.Program() + " %s --new").c_str(), 1);
    run.Start();
    const unsigned long window = run.WaitForPage(display, "New Window Page");
    ASSERT_NE(window, 0u);
    const Rect client = display.ClientRect(window);
    ASSERT_TRUE(ShowsColour(display, client.x + 50, client.y + 50, kPageGreen));

    display.Click(client.x + 50, client.y + 50);
    ASSERT_TRUE(WaitUntil([&] { return browser.Lines().size() == 1; }, kTimeoutMs));
    display.Click(client.x + 50, client.y + 225);
    ASSERT_TRUE(WaitUntil([&] { return browser.Lines().size() == 2; }, kTimeoutMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<std::string> lines = browser.Lines();
    ASSERT_EQ(lines.size(), 2u) << "each request opens one window";
    const std::string origin = "http://127.0.0.1:";
    EXPECT_EQ(lines[0].rfind("--new " + origin, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("/other.html?a=1&b=2"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("--new " + origin, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("/popup.html"), std::string::npos) << lines[1];

    // The shell's own window keeps its page.
    EXPECT_EQ(display.Title(window), "New Window Page");
    display.CloseWindow(window);
    ASSERT_TRUE(run.Ends());
}

// A second web site, of another origin (127.0.0.1 on a port of its own),
// served from a folder by PHP's built-in server: the pages there reach the
// shell only as frames in the site's pages.
class OtherOrigin
{
public:
    OtherOrigin(const std::string& folder) : m_folder(folder)
    {
        mkdir(m_folder.c_str(), 0755);
        platform::SpawnOptions options;
        m_null = open("/dev/null", O_RDWR | O_CLOEXEC);
        options.stdinFd = options.stdoutFd = options.stderrFd = m_null;
        options.endWithParent = true;
        // A port that was free a moment ago; another one when PHP cannot
        // have it after all.
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
            const int port = FreePort();
            m_server = platform::SpawnProcess(
                {"php", "-S", "127.0.0.1:" + std::to_string(port), "-t", m_folder}, options);
            WriteFile(m_folder + "/ready.txt", "ready");
            if (WaitUntil(
                    [&] {
                        return korvtest::HttpGet(port, "/ready.txt").find("ready") != std::string::npos ||
                               m_server.HasEnded();
                    },
                    10000) &&
                !m_server.HasEnded())
                m_port = port;
        }
    }
    ~OtherOrigin()
    {
        if (m_server.IsValid() && !m_server.HasEnded()) {
            m_server.Terminate();
            m_server.Wait(10000);
        }
        if (m_null >= 0)
            close(m_null);
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& page) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + page;
    }
    void Serve(const std::string& page, const std::string& text) const
    {
        WriteFile(m_folder + "/" + page, text);
    }

private:
    static int FreePort()
    {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(s);
        return port;
    }

    std::string m_folder;
    int m_null = -1;
    int m_port = 0;
    platform::ProcessHandle m_server;
};

// A run of the shell on startPage, on a display of its own with a window
// manager, with a site of another origin beside its own.
struct TwoOriginRun
{
    explicit TwoOriginRun(const std::string& startPage)
        : run(ShellRun::Style(), startPage), other(run.Folder() + "/other")
    {
    }
    bool IsReady() const { return display.IsReady() && other.Port() != 0; }

    PrivateDisplay display{kScreenWidth, kScreenHeight, true};
    ShellRun run;
    OtherOrigin other;
};

// What a page or a frame can do to open windows without the user: a hundred
// posts of the shell's former open message, a hundred window.open calls.
std::string OpenAttempts(const std::string& from)
{
    return "var handler = window.webkit && window.webkit.messageHandlers && "
           "window.webkit.messageHandlers.lumbrex;"
           "for (var i = 0; i < 100; ++i) {"
           " if (handler) handler.postMessage('open https://example.com/posted-" +
           from +
           "-' + i);"
           " try { window.open('https://example.com/opened-" +
           from +
           "-' + i); } catch (e) {}"
           "}"
           "document.title = document.title + ' Tried';";
}

// A full-size block that opens url in a new window when clicked.
std::string OpenOnClick(const std::string& url, const std::string& colour)
{
    return "<div onclick=\"window.open('" + url + "')\" style=\"height:150px;background:" + colour +
           "\">Open</div>";
}

TEST(ShellPageReach, OnlyANewWindowThatTheUserAskedForReachesTheUsersBrowser)
{
    TwoOriginRun two("open.html");
    ASSERT_TRUE(two.IsReady());
    auto& [display, run, other] = two;
    other.Serve("frame.html", "<html><head><title>Frame</title></head><body style=\"margin:0\">" +
                                  OpenOnClick("relative-frame.html", "#0000c0") + "<script>" +
                                  OpenAttempts("frame") +
                                  "parent.postMessage('tried', '*');</script></body></html>");
    // The page names itself once both have tried.
    WriteFile(run.Folder() + "/site/open.html",
              "<html><head><title>Open Page</title></head><body style=\"margin:0\">" +
                  OpenOnClick("--gpu-launcher=/bin/touch", "#00c000") + "<iframe src=\"" +
                  other.Url("frame.html") +
                  "\" style=\"border:0;width:300px;height:150px\"></iframe><script>"
                  "window.addEventListener('message', function () {" +
                  OpenAttempts("top") + "});</script></body></html>");
    // The browser notes how many arguments it got, and the first.
    const BrowserLog browser(run.Folder(), "$# $1");
    setenv("BROWSER", browser.Program().c_str(), 1);
    run.Start();
    const unsigned long window = run.WaitForPage(display, "Open Page Tried");
    ASSERT_NE(window, 0u);

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(browser.Lines(), std::vector<std::string>()) << "nothing without the user";

    // A click on the page: its address, resolved against the page, as one
    // web address. A click in the frame: the frame's.
    const Rect client = display.ClientRect(window);
    display.Click(client.x + 50, client.y + 50);
    ASSERT_TRUE(WaitUntil([&] { return browser.Lines().size() == 1; }, kTimeoutMs));
    display.Click(client.x + 50, client.y + 150 + 50);
    ASSERT_TRUE(WaitUntil([&] { return browser.Lines().size() == 2; }, kTimeoutMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<std::string> lines = browser.Lines();
    ASSERT_EQ(lines.size(), 2u) << "one window for each click";
    EXPECT_EQ(lines[0].rfind("1 http://127.0.0.1:", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("/--gpu-launcher=/bin/touch"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(":" + std::to_string(other.Port()) + "/"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "1 " + other.Url("relative-frame.html"));
    EXPECT_EQ(display.Title(window), "Open Page Tried");
    display.CloseWindow(window);
    ASSERT_TRUE(run.Ends());
}

// A frame's page: a block that fills the frame and, when clicked, opens url
// in a new window by the frame's own code (by open of window, or of
// another window that the frame's code finds).
std::string FrameOpeningOnClick(const std::string& url, const std::string& window = "window",
                                const std::string& more = std::string())
{
    return "<html><body style=\"margin:0\">" + more + "<div onclick=\"" + window + ".open('" + url +
           "')\" style=\"height:80px;background:#0000c0\">Open</div></body></html>";
}

// text as a script's string literal in single quotes.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return quoted + "'";
}

TEST(ShellPageReach, ANewWindowThatAnyFrameOpensOnTheUsersClickEndsNothing)
{
    TwoOriginRun two("frames.html");
    ASSERT_TRUE(two.IsReady());
    auto& [display, run, other] = two;
    // One frame of each kind, 80 pixels high, one below the other, that
    // opens a window when the user clicks in it: of another origin, of the
    // site's own, inline, sandboxed, written by the page into an empty one,
    // one that opens through an empty frame made on the click or through a
    // sandboxed one that runs no scripts; and a link in a frame of another
    // origin that the user tries to open in a new window from the context
    // menu.
    struct FrameCase
    {
        const char* kind;
        std::string frame;
        bool contextMenu;
    };
    other.Serve("cross.html", FrameOpeningOnClick("https://example.com/cross"));
    other.Serve("link.html", "<html><body style=\"margin:0\"><a href=\"https://example.com/menu\" "
                             "style=\"display:block;height:80px;background:#0000c0\">Link</a></body></html>");
    WriteFile(run.Folder() + "/site/same.html", FrameOpeningOnClick("https://example.com/same"));
    WriteFile(run.Folder() + "/site/sandboxed.html", FrameOpeningOnClick("https://example.com/sandboxed"));
    WriteFile(
        run.Folder() + "/site/fresh.html",
        FrameOpeningOnClick("https://example.com/fresh",
                            "document.body.appendChild(document.createElement('iframe')).contentWindow"));
    WriteFile(run.Folder() + "/site/scriptless.html",
              FrameOpeningOnClick("https://example.com/scriptless",
                                  "document.getElementById('inner').contentWindow",
                                  "<iframe id=\"inner\" sandbox=\"allow-same-origin allow-popups\" "
                                  "style=\"display:none\"></iframe>"));
    const std::vector<FrameCase> cases{
        {"cross", "src=\"" + other.Url("cross.html") + "\"", false},
        {"same", "src=\"same.html\"", false},
        {"srcdoc", "id=\"srcdoc\"", false},
        {"sandboxed", "sandbox=\"allow-scripts allow-popups\" src=\"sandboxed.html\"", false},
        {"written", "id=\"written\"", false},
        {"fresh", "src=\"fresh.html\"", false},
        {"scriptless", "src=\"scriptless.html\"", false},
        {"menu", "src=\"" + other.Url("link.html") + "\"", true},
    };
    std::string frames;
    for (const FrameCase& test : cases)
        frames +=
            "<iframe " + test.frame + " style=\"display:block;border:0;width:400px;height:80px\"></iframe>";
    WriteFile(run.Folder() + "/site/frames.html",
              "<html><head><title>Frames Page</title></head><body style=\"margin:0\">" + frames +
                  "<script>document.getElementById('srcdoc').srcdoc = " +
                  Quoted(FrameOpeningOnClick("https://example.com/srcdoc")) +
                  ";"
                  "var written = document.getElementById('written').contentDocument;"
                  "written.open(); written.write(" +
                  Quoted(FrameOpeningOnClick("https://example.com/written")) +
                  "); written.close();"
                  "window.onload = function () { document.title = 'Frames Ready'; };</script></body></html>");
    const BrowserLog browser(run.Folder(), "$1");
    setenv("BROWSER", browser.Program().c_str(), 1);
    run.Start();
    const unsigned long window = run.WaitForPage(display, "Frames Ready");
    ASSERT_NE(window, 0u);
    const Rect client = display.ClientRect(window);
    std::vector<std::string> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int x = client.x + 50, y = client.y + 40 + 80 * static_cast<int>(i);
        if (cases[i].contextMenu) {
            // "Open Link in New _Window", where the menu offers it; the menu
            // stays without it, and Escape closes it.
            display.Click(x, y, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            display.SaveScreen(ScreenPath("context-menu"));
            display.PressKey(window, "w");
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            display.PressKey(window, "Escape");
        } else {
            display.Click(x, y);
            expected.push_back(std::string("https://example.com/") + cases[i].kind);
        }
        WaitUntil([&] { return browser.Lines().size() >= expected.size() || !run.StillRunsAfter(0); },
                  kTimeoutMs);
        ASSERT_TRUE(run.StillRunsAfter(500))
            << "opening a window from the " << cases[i].kind << " frame ended the program";
    }
    // One window for each click, with the address that its frame named; none
    // from the menu.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(browser.Lines(), expected);
    EXPECT_EQ(display.Title(window), "Frames Ready");
    display.CloseWindow(window);
    ASSERT_TRUE(run.Ends());
}

TEST(ShellPageReach, AFrameCannotCloseMoveOrSizeTheWindowButThePageCan)
{
    TwoOriginRun two("frame.html");
    ASSERT_TRUE(two.IsReady());
    auto& [display, run, other] = two;
    // The frame tries every way: the window calls (its own and, where a
    // frame may reach them, the top window's) and the shell's messages
    // posted directly, with and without a made-up key. Then it tells the
    // page, which names the outcome in its title after a while.
    other.Serve("closer.html",
                "<html><body><script>window.onload = function () {"
                "var attempt = function (f) { try { f(); } catch (e) {} };"
                "attempt(function () { window.moveTo(0, 0); });"
                "attempt(function () { window.moveBy(-100, -100); });"
                "attempt(function () { window.resizeTo(300, 200); });"
                "attempt(function () { window.resizeBy(-300, -300); });"
                "attempt(function () { window.close(); });"
                "attempt(function () { top.close(); });"
                "attempt(function () { top.moveTo(0, 0); });"
                "var handler = window.webkit && window.webkit.messageHandlers && "
                "window.webkit.messageHandlers.lumbrex;"
                "if (handler) ['close', 'moveTo 0 0', 'resizeTo 300 200', 'close 0 0 0', 'moveTo 0 0 0',"
                " 'resizeTo 0 300 200', 'close undefined 0 0'].forEach(function (m) {"
                " attempt(function () { handler.postMessage(m); }); });"
                "parent.postMessage(handler ? 'tried' : 'no handler', '*');"
                "};</script></body></html>");
    WriteFile(
        run.Folder() + "/site/frame.html",
        "<html><head><title>Frame Page</title></head>"
        "<body style=\"margin:0;background:#00c000;height:100%\">"
        "<iframe src=\"" +
            other.Url("closer.html") +
            "\" style=\"width:200px;height:100px\"></iframe>"
            "<script>window.addEventListener('message', function (e) {"
            " setTimeout(function () { document.title = e.data === 'tried' ? 'Frame Tried' : 'No Handler'; },"
            " 1500); });"
            "document.body.onclick = function () { window.close(); };</script></body></html>");
    run.Start();
    const unsigned long window = run.WaitForPage(display, "Frame Tried");
    ASSERT_NE(window, 0u) << display.Title(run.WaitForPage(display, "No Handler"));
    EXPECT_TRUE(run.StillRunsAfter(0));
    // Where and as large as the start-up placed it (auto size: three
    // quarters of the screen, centred).
    const Rect outer = display.OuterRect(window);
    EXPECT_EQ(outer.width, kScreenWidth * 3 / 4);
    EXPECT_EQ(outer.height, kScreenHeight * 3 / 4);
    EXPECT_NEAR(outer.x, kScreenWidth / 8, 1);
    EXPECT_NEAR(outer.y, kScreenHeight / 8, 1);
    display.SaveScreen(ScreenPath("frame-tried"));
    // The page itself still closes the window.
    const Rect client = display.ClientRect(window);
    display.Click(client.x + client.width / 2, client.y + client.height / 2);
    EXPECT_TRUE(run.Ends());
}

TEST(ShellPageReach, APageOfAnotherSiteCannotRunTheSitesPages)
{
    // A page on another port of this address (the same site to the browser,
    // as the page of any other local program is) tries what a page the user
    // visits could: an image and a form that name a page of the site. The
    // site's own image and form, and its start page, run.
    TwoOriginRun two("reach.php");
    ASSERT_TRUE(two.IsReady());
    auto& [display, run, other] = two;
    const std::string hits = run.Folder() + "/hits";
    const std::string log = "file_put_contents('" + hits + "', ";
    WriteFile(run.Folder() + "/site/add.php",
              "<?php " + log +
                  "$_SERVER['REQUEST_METHOD'] . ' ' . ($_GET['from'] ?? '') . \"\\n\", FILE_APPEND);");
    // Each part counts once done: an image when it loaded or failed, a form
    // when its answer came into its frame.
    const std::string tries = "var step = function () { if (--left === 0) done(); };"
                              "var image = new Image(); image.onload = image.onerror = step;"
                              "image.src = site + 'image';"
                              "setTimeout(function () {"
                              " var sink = document.getElementsByName('sink')[0]; sink.onload = step;"
                              " var form = document.createElement('form'); form.method = 'post';"
                              " form.action = site + 'form'; form.target = 'sink';"
                              " var input = document.createElement('input'); input.name = 'a';"
                              " input.value = '1'; form.appendChild(input);"
                              " document.body.appendChild(form); form.submit(); }, 100);";
    other.Serve("attack.html", "<html><body><iframe name=\"sink\"></iframe><script>var left = 2;"
                               "var site = 'http://127.0.0.1:' + location.hash.substring(1) + "
                               "'/add.php?from=foreign-';"
                               "var done = function () { parent.postMessage('foreign done', '*'); };" +
                                   tries + "</script></body></html>");
    WriteFile(
        run.Folder() + "/site/reach.php",
        "<?php " + log +
            "\"GET start\\n\", FILE_APPEND); ?>"
            "<html><head><title>Reach Page</title></head><body><iframe name=\"sink\"></iframe>"
            "<iframe id=\"foreign\"></iframe><script>var left = 3;"
            "var site = 'add.php?from=own-';"
            "var done = function () { document.title = 'Reach Done'; };"
            "window.addEventListener('message', function (e) { if (e.data === 'foreign done') step(); });"
            "document.getElementById('foreign').src = '" +
            other.Url("attack.html") + "#' + location.port;" + tries + "</script></body></html>");
    run.Start();
    const unsigned long window = run.WaitForPage(display, "Reach Done");
    ASSERT_NE(window, 0u) << display.Title(run.WaitForPage(display, "Reach Page"));
    // Whatever ran has written its line before it answered.
    std::vector<std::string> lines;
    std::istringstream in(stubserver::ReadFile(hits));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET own-image", "GET start", "POST own-form"}));
    display.CloseWindow(window);
    ASSERT_TRUE(run.Ends());
}

TEST(ShellWindowPlacement, WithoutAWindowManagerTheCaptionStaysOnTheScreen)
{
    PrivateDisplay display(kScreenWidth, kScreenHeight, false);
    ASSERT_TRUE(display.IsReady());
    {
        // Larger than the screen: its top-left corner at the screen's.
        ShellRun run(ShellRun::Style{{"AutoSize", "False"}, {"cx", "5000"}, {"cy", "4000"}});
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(WaitUntil([&] { return display.OuterRect(window).width == 5000; }, kTimeoutMs));
        const Rect outer = display.OuterRect(window);
        EXPECT_EQ(outer.height, 4000);
        EXPECT_EQ(outer.x, 0);
        EXPECT_EQ(outer.y, 0);
        display.CloseWindow(window);
        ASSERT_TRUE(run.Ends());
    }
    {
        // A page's moves far beyond what X coordinates hold, up and left,
        // then down and right: the window's top edge stays on the screen and
        // part of the window with it.
        ShellRun run(ShellRun::Style(), "far.html");
        WriteFile(
            run.Folder() + "/site/far.html",
            Page("Far Page",
                 "var steps = [[-100000, -100000, 'Moved Up Left'], [100000, 100000, 'Moved Down Right']];"
                 "document.onclick = function () { var s = steps.shift();"
                 " if (s) { window.moveTo(s[0], s[1]); document.title = s[2]; } };"));
        run.Start();
        unsigned long window = run.WaitForPage(display, "Far Page");
        ASSERT_NE(window, 0u);
        const auto onScreen = [&](const Rect& r) {
            return r.y >= 0 && r.y < kScreenHeight && r.x < kScreenWidth && r.x + r.width > 0;
        };
        for (const char* title : {"Moved Up Left", "Moved Down Right"}) {
            SCOPED_TRACE(title);
            // A click on the part of the window that is on the screen.
            const Rect before = display.ClientRect(window);
            const int x = std::clamp(before.x + before.width / 2, std::max(0, before.x) + 8,
                                     std::min(kScreenWidth, before.x + before.width) - 8);
            const int y = std::clamp(before.y + before.height / 2, std::max(0, before.y) + 8,
                                     std::min(kScreenHeight, before.y + before.height) - 8);
            display.Click(x, y);
            ASSERT_NE(run.WaitForPage(display, title), 0u);
            const bool up = std::string(title) == "Moved Up Left";
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const Rect r = display.OuterRect(window);
                    return up ? r.x < 0 && r.y == 0 : r.x > kScreenWidth / 2 && r.y > kScreenHeight / 2;
                },
                kTimeoutMs));
            const Rect outer = display.OuterRect(window);
            EXPECT_TRUE(onScreen(outer))
                << outer.x << "," << outer.y << " " << outer.width << "x" << outer.height;
        }
        display.SaveScreen(ScreenPath("moved-far"));
        display.CloseWindow(window);
        ASSERT_TRUE(run.Ends());
    }
}

TEST(ShellWindowPlacement, WithoutAWindowManagerTheWindowAppearsAtItsSizeAndPlace)
{
    for (const bool splash : {false, true}) {
        SCOPED_TRACE(splash ? "splash" : "no splash");
        PrivateDisplay display(kScreenWidth, kScreenHeight, false);
        ASSERT_TRUE(display.IsReady());
        // What the server saw, not what a poll happened to catch: a window
        // mapped at the toolkit's own size and resized a moment later can
        // look right to a poll that comes late.
        privatedisplay::TopLevelWatch watch(display.Name());
        ASSERT_TRUE(watch.IsReady());
        // Auto size: three quarters of the screen, centred, from the moment
        // it is mapped, and there it stays while the page loads.
        ShellRun run;
        if (splash)
            run.UseSplash(SplashPicture());
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Fixture Page");
        ASSERT_NE(window, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<Rect> geometries = watch.GeometriesSinceMapped(window);
        ASSERT_FALSE(geometries.empty());
        for (const Rect& r : geometries) {
            SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                         "x" + std::to_string(r.height));
            EXPECT_EQ(r.width, kScreenWidth * 3 / 4);
            EXPECT_EQ(r.height, kScreenHeight * 3 / 4);
            EXPECT_EQ(r.x, kScreenWidth / 8);
            EXPECT_EQ(r.y, kScreenHeight / 8);
        }
        EXPECT_EQ(geometries.size(), 1u);
        display.CloseWindow(window);
        ASSERT_TRUE(run.Ends());
    }
}

// The run's project file names its start page as the project keeps a name
// that is not UTF-8: by its bytes in hexadecimal digits.
void KeepStartPageBytes(const ShellRun& run, const std::string& page)
{
    const std::string file = run.Folder() + "/fixture.phf";
    std::string text = stubserver::ReadFile(file);
    std::string digits;
    for (const unsigned char c : page) {
        digits += "0123456789abcdef"[c >> 4];
        digits += "0123456789abcdef"[c & 0xF];
    }
    const std::string element = "<Default>" + page + "</Default>";
    const size_t at = text.find(element);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, element.size(), "<Default bytes=\"" + digits + "\">page</Default>");
    WriteFile(file, text);
}

// A start page named by bytes that are not UTF-8 (Latin-1 "cafe" with an
// acute e): the project keeps its name, and both the shell's own window and
// the user's browser ask the server for that file.
TEST(ShellStartPage, AStartPageNamedInLatin1OpensInBothModes)
{
    const std::string page = "caf\xE9.php";
    {
        PrivateDisplay display(kScreenWidth, kScreenHeight, true);
        ASSERT_TRUE(display.IsReady());
        ShellRun run(ShellRun::Style(), page);
        KeepStartPageBytes(run, page);
        WriteFile(run.Folder() + "/site/" + page, Page("Latin Page"));
        run.Start();
        const unsigned long window = run.WaitForPage(display, "Latin Page");
        ASSERT_NE(window, 0u) << "the page did not show";
        display.CloseWindow(window);
        ASSERT_TRUE(run.Ends());
        // A name that wx cannot convert, which its folder removal skips.
        unlink((run.Folder() + "/site/" + page).c_str());
    }
    {
        PrivateDisplay display(kScreenWidth, kScreenHeight, true);
        ASSERT_TRUE(display.IsReady());
        ShellRun run(ShellRun::Style(), page, true);
        KeepStartPageBytes(run, page);
        WriteFile(run.Folder() + "/site/" + page, Page("Latin Page"));
        run.UseBrowserStub(true);
        run.Start();
        ASSERT_TRUE(stubserver::WaitForFile(run.Folder() + "/browser-url"));
        std::string url = stubserver::ReadFile(run.Folder() + "/browser-url");
        url = url.substr(0, url.find('\n'));
        const std::string origin = "http://127.0.0.1:";
        ASSERT_EQ(url.rfind(origin, 0), 0u) << url;
        const size_t slash = url.find('/', origin.size());
        ASSERT_NE(slash, std::string::npos) << url;
        EXPECT_EQ(url.substr(slash), "/caf%E9.php");
        // What the browser gets there is the page.
        const int port = std::stoi(url.substr(origin.size(), slash - origin.size()));
        EXPECT_NE(korvtest::HttpGet(port, url.substr(slash)).find("<title>Latin Page</title>"),
                  std::string::npos);
        // Watched once it has run for 1.5 s; its end ends the program.
        std::this_thread::sleep_for(std::chrono::milliseconds(1700));
        const int browser = std::stoi(stubserver::ReadFile(run.Folder() + "/browser-pid"));
        kill(browser, SIGTERM);
        EXPECT_TRUE(run.Ends());
        unlink((run.Folder() + "/site/" + page).c_str());
    }
}

// A site whose "Export CSV" sends an attachment, downloaded over the user's
// own file of that name in the download folder: the save dialog asks where,
// and about replacing the file; Cancel, No and a download that breaks off
// leave the user's file as it was, and nothing else in the folder.
class ShellDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_display.IsReady());
        const std::string home = m_run.Folder() + "/home";
        m_downloads = home + "/Downloads";
        ASSERT_TRUE(wxFileName::Mkdir(m_downloads, 0755, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(home + "/.config", 0755, wxPATH_MKDIR_FULL));
        WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        m_home = std::make_unique<korvtest::ScopedEnv>("HOME", home);
        m_config = std::make_unique<korvtest::ScopedEnv>("XDG_CONFIG_HOME", home + "/.config");
        const std::string attachment = "header('Content-Type: text/csv');"
                                       "header('Content-Disposition: attachment; filename=report.csv');";
        WriteFile(m_run.Folder() + "/site/export.php", "<?php " + attachment + " echo \"fresh,export\\n\";");
        // More than the download folder of the failing download holds.
        WriteFile(m_run.Folder() + "/site/large.php",
                  "<?php " + attachment + " echo str_repeat('x', 4000000);");
        // An export that dies half-way: the length it promised, then part of
        // the data and the end of the connection.
        WriteFile(m_run.Folder() + "/site/short.php",
                  "<?php " + attachment + " header('Content-Length: 100000'); echo \"half,exp\"; flush();");
        WriteFile(
            m_run.Folder() + "/site/export.html",
            "<html><head><title>Export Page</title></head><body style=\"margin:0\">"
            "<a href=\"export.php\" style=\"display:block;height:150px;background:#00c000\">Export CSV</a>"
            "<a href=\"large.php\" style=\"display:block;height:150px;background:#0000c0\">Large</a>"
            "<a href=\"short.php\" style=\"display:block;height:150px;background:#c00000\">Short</a>"
            "</body></html>");
    }

    // The download folder's own file system, where a test mounted one.
    void TearDown() override { umount2(m_downloads.c_str(), MNT_DETACH); }

    void Start()
    {
        WriteFile(m_downloads + "/report.csv", kUsersOwn);
        m_run.Start();
        m_window = m_run.WaitForPage(m_display, "Export Page");
        ASSERT_NE(m_window, 0u);
    }

    // Clicks the first (Export), second (Large) or third (Short) link; the
    // save dialog that it brings.
    unsigned long Download(int link)
    {
        const Rect client = m_display.ClientRect(m_window);
        m_display.Click(client.x + 50, client.y + 75 + 150 * link);
        return m_run.WaitForPage(m_display, kFileChooser);
    }

    // Saves the download of link over the user's file (Return in the save
    // dialog, Yes to the question) where the download fails: a message
    // captioned with the program's name says so (its screen is kept as
    // screen), and the user's file stays as it was. The program then ends.
    void ReplaceTheUsersFileByADownloadThatFails(int link, const std::string& screen)
    {
        const unsigned long chooser = Download(link);
        ASSERT_NE(chooser, 0u);
        m_display.PressKey(chooser, "Return");
        const unsigned long question = m_run.WaitForPage(m_display, kReplaceQuestion);
        ASSERT_NE(question, 0u);
        m_display.PressKey(question, "alt+y");
        const unsigned long message = m_run.WaitForPage(m_display, "Fixture");
        ASSERT_NE(message, 0u) << "no message";
        m_display.SaveScreen(ScreenPath(screen));
        m_display.PressKey(message, "Return");
        EXPECT_TRUE(FolderHolds(kUsersOwn));
        m_display.CloseWindow(m_window);
        ASSERT_TRUE(m_run.Ends());
    }

    // Everything in the download folder, hidden files too, with contents.
    std::map<std::string, std::string> DownloadFolder() const
    {
        std::map<std::string, std::string> files;
        wxDir dir(m_downloads);
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name))
            files[name.ToStdString()] = stubserver::ReadFile(m_downloads + "/" + name.ToStdString());
        return files;
    }

    bool FolderHolds(const std::string& contents) const
    {
        return WaitUntil(
            [&] {
                return DownloadFolder() == std::map<std::string, std::string>{{"report.csv", contents}};
            },
            kTimeoutMs);
    }

    static constexpr const char* kUsersOwn = "the user's own\n";
    static constexpr const char* kFileChooser = "Select a file";
    static constexpr const char* kReplaceQuestion = "Confirm Save As";

    PrivateDisplay m_display{kScreenWidth, kScreenHeight, true};
    ShellRun m_run{ShellRun::Style(), "export.html"};
    std::string m_downloads;
    std::unique_ptr<korvtest::ScopedEnv> m_home;
    std::unique_ptr<korvtest::ScopedEnv> m_config;
    unsigned long m_window = 0;
};

TEST_F(ShellDownload, TheUsersFileIsReplacedOnlyWhenTheUserSaysSo)
{
    Start();
    // The dialog opens on the download folder with the server's name: Enter
    // saves there, over the user's file, and so asks first. No (the
    // default) goes back to the dialog, and Escape there cancels.
    unsigned long chooser = Download(0);
    ASSERT_NE(chooser, 0u);
    m_display.PressKey(chooser, "Return");
    unsigned long question = m_run.WaitForPage(m_display, kReplaceQuestion);
    ASSERT_NE(question, 0u) << "no question before replacing the user's file";
    m_display.PressKey(question, "Return");
    chooser = m_run.WaitForPage(m_display, kFileChooser);
    ASSERT_NE(chooser, 0u);
    m_display.PressKey(chooser, "Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(FolderHolds(kUsersOwn));

    // The second export, and Yes: the download takes the file's place.
    chooser = Download(0);
    ASSERT_NE(chooser, 0u);
    m_display.PressKey(chooser, "Return");
    question = m_run.WaitForPage(m_display, kReplaceQuestion);
    ASSERT_NE(question, 0u);
    m_display.PressKey(question, "alt+y");
    EXPECT_TRUE(FolderHolds("fresh,export\n"));
    EXPECT_EQ(m_display.Title(m_window), "Export Page");
    m_display.CloseWindow(m_window);
    ASSERT_TRUE(m_run.Ends());
}

TEST_F(ShellDownload, AFailedDownloadLeavesTheUsersFileAndSaysWhatFailed)
{
    // The download folder is a file system of its own, too small for the
    // large export, in a mount namespace of this test and the program.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", m_downloads.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "no file system of its own here";
    Start();
    ASSERT_NO_FATAL_FAILURE(ReplaceTheUsersFileByADownloadThatFails(1, "download-failed"));
}

TEST_F(ShellDownload, ADownloadThatEndsShortOfItsLengthLeavesTheUsersFileAndSaysWhatFailed)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(ReplaceTheUsersFileByADownloadThatFails(2, "download-short"));
}

} // namespace
