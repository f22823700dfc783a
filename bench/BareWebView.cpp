// The reference that lumbrex_bench measures an output program against: the
// least a program does to show a site's start page from PHP's built-in server
// in a wxWidgets window with a WebKitGTK view. It starts `php -S` on the site
// folder (the IDE folder's PHP with its php.ini, as an output program runs
// it) and shows its window with the web view at once, so that WebKit starts
// while PHP does; it loads the start page once PHP says that it listens, and
// each page's title becomes the caption. Closing the window ends PHP.
//
//   bare_webview <php program> <site folder> <start page>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/webview.h>

extern char** environ;

namespace {

// A port on 127.0.0.1 that was free a moment ago.
int FreePort()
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

class CBareApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc != 4)
            return false;
        const std::string php = argv[1].ToStdString(), site = argv[2].ToStdString();
        const int port = FreePort();
        const std::string folder = php.substr(0, php.rfind('/'));
        setenv("PHPRC", folder.c_str(), 1);
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        const std::string address = "127.0.0.1:" + std::to_string(port);
        const char* args[] = {php.c_str(), "-S", address.c_str(), "-t", site.c_str(), nullptr};
        const int err =
            posix_spawn(&m_php, php.c_str(), &actions, nullptr, const_cast<char* const*>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        if (err != 0) {
            close(output[0]);
            return false;
        }

        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare web view", wxDefaultPosition, wxSize(960, 720));
        wxWebView* view = wxWebView::New(frame, wxID_ANY);
        view->Bind(wxEVT_WEBVIEW_TITLE_CHANGED,
                   [frame](wxWebViewEvent& event) { frame->SetLabel(event.GetString()); });
        frame->Show();

        const std::string url = "http://" + address + "/" + argv[3].ToStdString();
        // PHP's line that says it listens comes on its output.
        m_reader = std::thread([this, fd = output[0], url, view] {
            std::string text;
            char buffer[1024];
            for (ssize_t n;
                 text.find(") started") == std::string::npos && (n = read(fd, buffer, sizeof buffer)) != 0;)
                if (n > 0)
                    text.append(buffer, static_cast<size_t>(n));
                else if (errno != EINTR)
                    break;
            // Drained from here on, so that PHP never blocks on its output.
            CallAfter([view, url] { view->LoadURL(url); });
            for (;;) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EINTR))
                    break;
            }
            close(fd);
        });
        return true;
    }

    int OnExit() override
    {
        if (m_php > 0) {
            kill(m_php, SIGTERM);
            waitpid(m_php, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        return wxApp::OnExit();
    }

private:
    pid_t m_php = -1;
    std::thread m_reader;
};

} // namespace

wxIMPLEMENT_APP(CBareApp);
