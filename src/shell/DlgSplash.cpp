#include "shell/DlgSplash.h"

#include "platform/ResourceModule.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/time.h>

CDlgSplash::CDlgSplash() : m_nWidth(0), m_nHeight(0), m_bPainted(false)
{
}

wxBitmap CDlgSplash::LoadBitmapFromMemory(const void* bytes, long count)
{
    if (count <= 0 || !bytes)
        return wxBitmap();
    wxInitAllImageHandlers();
    wxMemoryInputStream stream(bytes, static_cast<size_t>(count));
    wxLogNull quiet; // a picture that does not decode means no splash, not a message
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY))
        return wxBitmap();
    return wxBitmap(image);
}

bool CDlgSplash::Create()
{
    const std::vector<std::uint8_t>* picture =
        platform::OwnResources().Find(platform::ResId("DATA"), platform::ResId("splash.jpg"));
    if (!picture || picture->empty())
        return false;
    return CreateFromPicture(picture->data(), static_cast<long>(picture->size()));
}

bool CDlgSplash::CreateFromPicture(const void* bytes, long count)
{
    m_pBitmap = LoadBitmapFromMemory(bytes, count);
    if (!m_pBitmap.IsOk())
        return false;
    m_nWidth = m_pBitmap.GetWidth();
    m_nHeight = m_pBitmap.GetHeight();
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return false;

    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxPoint pos(area.x + (area.width - m_nWidth) / 2, area.y + (area.height - m_nHeight) / 2);
    if (!wxFrame::Create(nullptr, wxID_ANY, wxString(), pos, wxSize(m_nWidth, m_nHeight),
                         wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CDlgSplash::OnPaint, this);
    Show();
    return true;
}

void CDlgSplash::PaintNow()
{
    // The start-up steps run before the main loop, so the window's map and
    // expose are handled here; an X server that never exposes it (no
    // compositor, a minimised session) must not hold start-up for long.
    const wxLongLong deadline = wxGetLocalTimeMillis() + 1000;
    Update();
    while (!m_bPainted && IsShown() && wxGetLocalTimeMillis() < deadline) {
        wxTheApp->Yield(true);
        if (!m_bPainted)
            wxMilliSleep(1);
    }
}

void CDlgSplash::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_pBitmap.IsOk())
        dc.DrawBitmap(m_pBitmap, 0, 0);
    m_bPainted = true;
}
