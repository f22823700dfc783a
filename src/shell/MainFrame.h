// The shell's top-level window. In window mode the document template's view
// creates it and fills it with the hosted browser; in browser mode it is the
// hidden main window that owns the launcher. Its decorations, status bar and
// full-screen placement follow the application's window settings; the
// application owns the frame once it is its top window.
#pragma once

#include <wx/docview.h>
#include <wx/string.h>

class CSwitchObjectEx;

class CMainFrame : public wxDocParentFrame
{
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window (hidden). False when the window or its status bar
    // could not be made.
    bool Create(wxDocManager* manager);

    // Width and height from the settings' size text: that size, centred on
    // the screen; with auto size, three quarters of the work area of the
    // frame's screen, centred. A frame larger than the work area keeps its
    // caption in it. Nothing changes in full screen, or when the text names
    // no positive width and height. Applied before the frame is shown, so
    // that it never shows at the toolkit's own size and place, and again
    // once it is shown, when the window manager's decorations make the size
    // the outer size.
    void ApplyWindowSize();

    // The status bar's message pane; an empty text shows the idle text.
    void SetMessageText(const wxString& text);

    // A page's title becomes the caption; the last one received stays.
    void ShowPageTitle(const wxString& title);
    // The start-up's caption step: the product name, unless a page has
    // already named itself (its first page can load while the start-up still
    // waits for the window's decorations).
    void ShowStartCaption(const wxString& productName);

    // Browser mode, with this frame hidden: opens url in the user's web
    // browser and ends the shell when that browser ends. When no browser
    // process stays to be watched, a window naming the address keeps the
    // program (and its server) running until the user closes it.
    void StartBrowserMode(const wxString& url);

    CSwitchObjectEx* m_pSwitchObject; // browser mode only; see the destructor

    wxString m_strStylesFolder; // ends in a separator
    bool m_bFullScreen;
    bool m_bCaption;
    wxStatusBar* m_wndStatusBar; // null when the settings want none

private:
    long PreCreateWindow(long style) const;
    bool OnCreate();
    bool LoadSkin();
    void WaitForDecorations();
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    // A message that the launcher's watch thread posted to the UI thread.
    void OnThreadMessage(unsigned int message);

    wxString m_strIdleText;
    bool m_bPlacedFullScreen;
    bool m_bPageTitled = false;
    wxString m_strPageTitle;
};
