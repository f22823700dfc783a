#include "platform/gui/WebKitView.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/webview.h>

#include "platform/Dialogs.h"
#include "platform/Text.h"

namespace platform {

namespace {

// One download of the view, from its start until WebKit lets it go.
struct Download
{
    wxString name;         // as the user knows it: the chosen or the suggested name
    std::string target;    // the chosen file, bytes
    std::string temporary; // beside it, where the data goes until complete
    bool cancelled = false;
    bool failed = false;

    void RemoveTemporary()
    {
        if (!temporary.empty())
            unlink(temporary.c_str());
        temporary.clear();
    }
};

void ReportFailure(const wxString& name, const wxString& reason)
{
    const wxString text = wxString::Format("The download of \"%s\" failed: %s", name, reason);
    // After the signal has returned: WebKit goes on with its own clean-up
    // while the user reads the message.
    if (wxTheApp)
        wxTheApp->CallAfter([text] { MessageBox(text, wxTheApp->GetAppName(), wxOK | wxICON_ERROR); });
}

wxString DownloadFolder()
{
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!folder)
        folder = g_get_home_dir();
    return folder ? FromPathBytes(folder, std::strlen(folder)) : wxString();
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, Download* state)
{
    SaveFileRequest request;
    request.defaultFolder = DownloadFolder();
    request.defaultFileName = wxString::FromUTF8(suggested ? suggested : "");
    request.overwritePrompt = true;
    state->name = request.defaultFileName;
    wxString chosen;
    if (!AskSaveFileName(request, chosen)) {
        state->cancelled = true;
        webkit_download_cancel(download);
        return TRUE;
    }
    state->target = ToPathBytes(chosen);
    state->name = chosen.AfterLast('/');

    // A name of our own beside the chosen file, so that the chosen one (the
    // user's own file, if it was there) stays untouched until the data is
    // complete, and the rename that puts it in place stays on one file
    // system.
    const size_t slash = state->target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : state->target.substr(0, slash);
    const std::string base = slash == std::string::npos ? state->target : state->target.substr(slash + 1);
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        state->failed = true;
        ReportFailure(state->name, wxString::FromUTF8(std::strerror(errno)));
        webkit_download_cancel(download);
        return TRUE;
    }
    close(fd);
    state->temporary = name.data();
    gchar* uri = g_filename_to_uri(state->temporary.c_str(), nullptr, nullptr);
    if (!uri) {
        state->failed = true;
        state->RemoveTemporary();
        ReportFailure(state->name, "the folder cannot be named to the browser");
        webkit_download_cancel(download);
        return TRUE;
    }
    // The temporary file is ours: WebKit writes over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void OnDownloadFailed(WebKitDownload*, GError* error, Download* state)
{
    const bool alreadyReported = state->failed;
    state->failed = true;
    state->RemoveTemporary();
    if (state->cancelled || alreadyReported)
        return;
    ReportFailure(state->name, error ? wxString::FromUTF8(error->message) : wxString());
}

// What arrived of a download that the server broke off, when it said how
// much to expect: WebKit calls such a download finished. The length counts
// the bytes as sent, so it says nothing of data that came compressed.
bool EndedShort(WebKitDownload* download, guint64& received, guint64& expected)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response)
        return false;
    expected = webkit_uri_response_get_content_length(response);
    received = webkit_download_get_received_data_length(download);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* coding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (coding && g_ascii_strcasecmp(coding, "identity") != 0)
        return false;
    return expected != 0 && received < expected;
}

void OnDownloadFinished(WebKitDownload* download, Download* state)
{
    // "finished" follows "failed" too.
    if (state->failed || state->cancelled || state->temporary.empty())
        return;
    guint64 received = 0;
    guint64 expected = 0;
    if (EndedShort(download, received, expected)) {
        state->failed = true;
        state->RemoveTemporary();
        ReportFailure(state->name, wxString::Format("the server sent %llu of the %llu bytes it announced",
                                                    static_cast<unsigned long long>(received),
                                                    static_cast<unsigned long long>(expected)));
        return;
    }
    if (rename(state->temporary.c_str(), state->target.c_str()) != 0) {
        const int error = errno;
        state->failed = true;
        state->RemoveTemporary();
        ReportFailure(state->name, wxString::FromUTF8(std::strerror(error)));
        return;
    }
    state->temporary.clear();
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, WebKitWebView* view)
{
    // The context is shared by every view of the process.
    if (webkit_download_get_web_view(download) != view)
        return;
    auto* state = new Download;
    if (WebKitURIRequest* request = webkit_download_get_request(download))
        state->name = wxString::FromUTF8(webkit_uri_request_get_uri(request));
    g_object_set_data_full(G_OBJECT(download), "korv-download", state,
                           [](gpointer data) { delete static_cast<Download*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), state);
    g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), state);
    g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), state);
}

using OpenFunction = std::function<void(const wxString& url)>;

constexpr const char* kOpenKey = "korv-open-new-window";

void OpenIfStartedByUser(WebKitWebView* view, WebKitNavigationAction* action)
{
    auto* open = static_cast<OpenFunction*>(g_object_get_data(G_OBJECT(view), kOpenKey));
    if (!open || !action || !webkit_navigation_action_is_user_gesture(action))
        return;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri)
        (*open)(wxString::FromUTF8(uri));
}

// A new window (a link with a target of its own): wx takes the decision
// first and turns it down, telling only the address, so the user's part is
// read before any handler runs.
gboolean OnDecidePolicyEmitted(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    if (count < 3)
        return TRUE;
    auto* view = static_cast<WebKitWebView*>(g_value_get_object(&values[0]));
    auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
    if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !view || !decision)
        return TRUE;
    OpenIfStartedByUser(view, webkit_navigation_policy_decision_get_navigation_action(
                                  WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    return TRUE; // stays for the next emission
}

// The context menu's entries that open something in a new window: the
// engine here aborts the program whenever a new window is asked of it, so
// they go. The page script keeps window.open away from it the same way.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            webkit_context_menu_remove(menu, entry);
            break;
        default:
            break;
        }
    }
    g_list_free(items);
    return FALSE; // the menu shows
}

} // namespace

void AskWhereToSaveDownloads(wxWebView* view)
{
    auto* native = static_cast<WebKitWebView*>(view ? view->GetNativeBackend() : nullptr);
    if (!native)
        return;
    // Disconnected when the view goes; the context stays.
    g_signal_connect_object(webkit_web_view_get_context(native), "download-started",
                            G_CALLBACK(OnDownloadStarted), native, GConnectFlags(0));
}

void OnNewWindowsStartedByUser(wxWebView* view, std::function<void(const wxString& url)> open)
{
    auto* native = static_cast<WebKitWebView*>(view ? view->GetNativeBackend() : nullptr);
    if (!native)
        return;
    g_object_set_data_full(G_OBJECT(native), kOpenKey, new OpenFunction(std::move(open)),
                           [](gpointer data) { delete static_cast<OpenFunction*>(data); });
    g_signal_connect(native, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
    // One hook for every view of the process; it finds each view's own.
    static const gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, OnDecidePolicyEmitted, nullptr, nullptr);
    (void)hook;
}

} // namespace platform
