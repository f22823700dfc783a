/*
 * Runs the real korvane executable as a child process on a private display and finds its windows
 * by title. The constructor creates the display and the home folder. Start sends standard error to
 * a file, sets HOME and DISPLAY, and, after RunAsOtherUser, launches through setpriv as uid 65534;
 * it then waits for the main window. RunAsOtherUser only prepares permissions and sets a flag, so
 * it must come before Start. The profile helpers open the home folder's .Korvane file afresh on
 * every call. The destructor terminates korvane if it is still running.
 */
#include "KorvaneOnDisplay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include "common/ProcessExit.h"
#include "platform/Text.h"

namespace {

// The display's size: room for korvane's window and its dialogs.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

} // namespace

// Returns an empty string when the file cannot be opened.
wxString ReadAll(const wxString& path)
{
    wxString text;
    wxFile file;
    if (file.Open(path))
        file.ReadAll(&text);
    return text;
}

KorvaneOnDisplay::KorvaneOnDisplay()
    : m_display(kScreenWidth, kScreenHeight, true), m_strHome(m_folder / "home"),
      m_strStderr(m_folder / "stderr.txt")
{
    wxFileName::Mkdir(m_strHome, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

KorvaneOnDisplay::~KorvaneOnDisplay()
{
    // Stops a korvane that a failed or early-returning test left running.
    if (m_process.IsValid() && !m_process.HasEnded())
        m_process.Terminate();
}

void KorvaneOnDisplay::RunAsOtherUser()
{
    constexpr uid_t kNobody = 65534;
    // Making the temporary folder traversable lets the other user reach the home folder inside it.
    chmod(m_folder.Path().c_str(), 0755);
    const std::string home = platform::ToPathBytes(m_strHome);
    // On any failure m_bOtherUser stays false, and Start then runs korvane as the current user.
    if (chown(home.c_str(), kNobody, kNobody) != 0 || chmod(home.c_str(), 0700) != 0)
        return;
    const std::string profile = home + "/.Korvane";
    // The profile is handed over only if it exists, so the other user can write it at exit.
    if (access(profile.c_str(), F_OK) == 0 && chown(profile.c_str(), kNobody, kNobody) != 0)
        return;
    m_bOtherUser = true;
}

wxString KorvaneOnDisplay::ProfileValue(const wxString& key) const
{
    // A fresh reader sees exactly what the file holds now, including what korvane wrote at exit.
    wxFileConfig profile("Korvane", "Tarnwell Applications", m_strHome + "/.Korvane", wxString(),
                         wxCONFIG_USE_LOCAL_FILE);
    return profile.Read(key, wxString());
}

void KorvaneOnDisplay::SetProfileValue(const wxString& key, const wxString& value)
{
    wxFileConfig profile("Korvane", "Tarnwell Applications", m_strHome + "/.Korvane", wxString(),
                         wxCONFIG_USE_LOCAL_FILE);
    // The value reaches the file when profile is destroyed at the end of this call, since
    // wxFileConfig flushes on destruction.
    profile.Write(key, value);
}

bool KorvaneOnDisplay::Start(int timeoutMs)
{
    const int err =
        open(platform::ToPathBytes(m_strStderr).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    platform::SpawnOptions options;
    options.stderrFd = err;
    options.endWithParent = true;
    std::vector<std::string> environment = platform::CurrentEnvironment();
    platform::SetEnvironmentValue(environment, "HOME", platform::ToPathBytes(m_strHome));
    platform::SetEnvironmentValue(environment, "DISPLAY", m_display.Name());
    // GTK's file chooser keeps its settings through GSettings, which without
    // a session bus warns at every change; the test's korvane keeps them in
    // memory.
    platform::SetEnvironmentValue(environment, "GSETTINGS_BACKEND", "memory");
    std::vector<wxString> command{KORV_IDE_DIR "/korvane"};
    if (m_bOtherUser) {
        // The user's own runtime folder: root's cannot be used.
        platform::SetEnvironmentValue(environment, "XDG_RUNTIME_DIR", platform::ToPathBytes(m_strHome));
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    options.environment = environment;
    m_process = platform::SpawnProcess(command, options);
    if (err >= 0)
        close(err);
    if (!m_process.IsValid())
        return false;
    // This title shows that start-up finished and the project property document is open.
    m_mainWindow = WaitForWindow("Korvane - Project property", timeoutMs);
    return m_mainWindow != 0;
}

unsigned long KorvaneOnDisplay::WaitForWindow(const std::string& title, int timeoutMs) const
{
    unsigned long found = 0;
    privatedisplay::WaitUntil(
        [&] {
            // Only windows of this process count, so another program's window with the same title
            // is ignored.
            for (unsigned long window : m_display.WindowsOf(m_process.Id()))
                if (m_display.Title(window) == title) {
                    found = window;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

bool KorvaneOnDisplay::StillShown(const std::string& title, int waitMs) const
{
    // Sleeps the full waitMs and then checks once, with no further waiting.
    usleep(useconds_t(waitMs) * 1000);
    return WaitForWindow(title, 0) != 0;
}

void KorvaneOnDisplay::CloseMainWindow() const
{
    m_display.CloseWindow(m_mainWindow);
}

bool KorvaneOnDisplay::EndsNormally(int timeoutMs)
{
    return korvtest::EndsNormally(m_process, timeoutMs);
}

std::string KorvaneOnDisplay::StandardError() const
{
    std::string text;
    const int fd = open(platform::ToPathBytes(m_strStderr).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t count;
    // Reads to end of file in 4096-byte chunks; a read error also ends the loop with the text read
    // so far.
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    close(fd);
    return text;
}
