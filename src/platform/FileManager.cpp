#include "platform/FileManager.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>

#include "platform/Text.h"

extern char** environ;

namespace platform {

namespace {

std::mutex g_handlerLock;
FileManagerHandler g_handler;

// Runs a program found on PATH with its output discarded and waits for it;
// true when it ended with status 0.
bool RunQuietly(const std::vector<wxString>& argv)
{
    std::vector<std::string> args;
    for (const wxString& arg : argv)
        args.push_back(ToAnsi(arg));
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// gdbus waits for the file manager's answer, which can take a while when
// D-Bus has to start it; the wait and the fallback run on a thread of their
// own so that the caller's window stays responsive.
void AskDesktop(wxString uri, wxString folder)
{
    const std::vector<wxString> showItems = {"gdbus",
                                             "call",
                                             "--session",
                                             "--dest",
                                             "org.freedesktop.FileManager1",
                                             "--object-path",
                                             "/org/freedesktop/FileManager1",
                                             "--method",
                                             "org.freedesktop.FileManager1.ShowItems",
                                             "['" + uri + "']",
                                             "''"};
    if (!RunQuietly(showItems))
        RunQuietly({"xdg-open", folder});
}

} // namespace

bool ShowInFileManager(const wxString& path)
{
    FileManagerHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerLock);
        handler = g_handler;
    }
    if (handler)
        return handler(path);

    wxFileName name(path);
    name.MakeAbsolute();
    wxString uri = wxFileName::FileNameToURL(name);
    // The URI goes into a GVariant text: an apostrophe would end the string.
    uri.Replace("'", "%27");
    std::thread(AskDesktop, uri, name.GetPath()).detach();
    return true;
}

FileManagerHandler SetFileManagerHandler(FileManagerHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerLock);
    std::swap(g_handler, handler);
    return handler;
}

} // namespace platform
