/*
 * Keeps two process-wide handlers under one mutex. Each call copies its handler while holding the
 * lock and calls it after the lock is released, so a handler may show a modal dialog or replace
 * handlers without blocking or deadlocking.
 */
#include "platform/Dialogs.h"

#include <cstdio>
#include <mutex>

#include "platform/Text.h"

namespace platform {

namespace {

std::mutex g_handlerLock;
MessageBoxHandler g_messageBox;
SaveFileHandler g_saveFile;

int DefaultMessageBox(const wxString& text, const wxString& caption, long style)
{
    std::fprintf(stderr, "%s: %s\n", ToAnsi(caption).c_str(), ToAnsi(text).c_str());
    if (style & wxYES_NO)
        return (style & wxNO_DEFAULT) ? wxNO : wxYES;
    return wxOK;
}

} // namespace

int MessageBox(const wxString& text, const wxString& caption, long style)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerLock);
        handler = g_messageBox;
    }
    return handler ? handler(text, caption, style) : DefaultMessageBox(text, caption, style);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerLock);
    // The swap leaves the previous handler in the parameter, which is returned.
    std::swap(g_messageBox, handler);
    return handler;
}

bool AskSaveFileName(const SaveFileRequest& request, wxString& path)
{
    SaveFileHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerLock);
        handler = g_saveFile;
    }
    return handler ? handler(request, path) : false;
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerLock);
    std::swap(g_saveFile, handler);
    return handler;
}

} // namespace platform
