// The splash window: a borderless, topmost picture in the middle of the
// screen while the server starts and the first page loads. The picture is the
// program's resource "splash.jpg" of type "DATA", which a build stores when
// the project names one. The application owns the window (m_pSplash) and
// takes it down at the first completed page load or at exit.
#pragma once

#include <cstddef>
#include <wx/bitmap.h>
#include <wx/frame.h>

class CDlgSplash : public wxFrame
{
public:
    CDlgSplash();

    // Creates and shows the window with the program's own splash picture.
    // False, and no window, when the program holds no picture or it does not
    // decode.
    bool Create();

    // The same with the picture's file bytes instead of the program's.
    bool CreateFromPicture(const void* bytes, long count);

    // Returns once the window has painted its picture (bounded), so that it
    // shows before the slow start-up steps that follow.
    void PaintNow();

    // Any picture format wx decodes; an invalid bitmap when count is not above
    // zero or the bytes do not decode.
    static wxBitmap LoadBitmapFromMemory(const void* bytes, long count);

    int m_nWidth;
    int m_nHeight;
    wxBitmap m_pBitmap;

private:
    void OnPaint(wxPaintEvent& event);

    bool m_bPainted;
};
