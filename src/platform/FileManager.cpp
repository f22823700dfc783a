#include "platform/FileManager.h"

#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/PathRules.h"
#include "platform/Pipe.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace platform {

namespace {

std::mutex g_handlerLock;
FileManagerHandler g_handler;

// Runs a program found on PATH, its standard error discarded, and waits for
// it; what it wrote to its standard output.
std::string RunForOutput(const std::vector<wxString>& argv)
{
    int outRead = -1;
    int outWrite = -1;
    if (!CreatePipe(outRead, outWrite))
        return std::string();
    int errRead = -1;
    int errWrite = -1;
    CreatePipe(errRead, errWrite);
    ClosePipeEnd(errRead);
    SpawnOptions options;
    options.stdoutFd = outWrite;
    options.stderrFd = errWrite;
    ProcessHandle process = SpawnProcess(argv, options);
    ClosePipeEnd(outWrite);
    ClosePipeEnd(errWrite);
    std::string output;
    char buffer[4096];
    for (long count; process.IsValid() && (count = ReadPipeOnce(outRead, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(count));
    ClosePipeEnd(outRead);
    if (process.IsValid())
        process.Wait(-1);
    return output;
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
    // gdbus prints the method's (empty) result on success, "()", and only
    // an error text, on its standard error, when no file manager answers.
    if (RunForOutput(showItems).rfind("(", 0) == 0)
        return;
    // The folder's handler may stay running; it gets none of our pipes.
    ProcessHandle open = SpawnProcess({"xdg-open", folder});
    if (open.IsValid())
        open.Wait(-1);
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

    std::string bytes = ToPathBytes(path);
    if (bytes.empty() || bytes[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            bytes = std::string(cwd) + "/" + bytes;
    }
    // Every byte of the name as it is on disk, escaped: the URI stays ASCII
    // whatever the name holds, and an apostrophe cannot end the GVariant
    // text that it goes into.
    wxString uri = "file://";
    for (const unsigned char c : bytes) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
            uri += wxUniChar(c);
        else
            uri += wxString::Format("%%%02X", c);
    }
    std::thread(AskDesktop, uri, BaseFolder(FromPathBytes(bytes))).detach();
    return true;
}

FileManagerHandler SetFileManagerHandler(FileManagerHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerLock);
    std::swap(g_handler, handler);
    return handler;
}

} // namespace platform
