/*
 * Shows the document's picture on a scrolled canvas: OnUpdate decodes the file into a bitmap and
 * records its size, TotalSize grows the client area to that size for the virtual area, and OnPaint
 * clears to the background and draws the bitmap centred and shifted by the scroll offset. OnSize
 * keeps the virtual area in step with the window.
 */
#include "ide/ImageView.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include "ide/ImageFrame.h"
#include "platform/WholeFile.h"

wxIMPLEMENT_DYNAMIC_CLASS(CImageView, wxView);

const wxColour CImageView::kBackground(238, 243, 250);

bool CImageView::OnCreate(wxDocument* doc, long flags)
{
    wxAuiMDIParentFrame* mainFrame = CChildFrame::MainFrame();
    if (!mainFrame || !wxView::OnCreate(doc, flags))
        return false;
    auto* frame = new CImageFrame(doc, this, mainFrame);
    m_pCanvas = new wxScrolledCanvas(frame, wxID_ANY);
    m_pCanvas->SetBackgroundStyle(wxBG_STYLE_PAINT); // painting covers the view
    m_pCanvas->SetScrollRate(1, 1);
    m_pCanvas->Bind(wxEVT_PAINT, &CImageView::OnPaint, this);
    m_pCanvas->Bind(wxEVT_SIZE, &CImageView::OnSize, this);
    frame->ShowViewWindow(m_pCanvas);
    return true;
}

void CImageView::OnUpdate(wxView*, wxObject*)
{
    wxDocument* doc = GetDocument();
    if (!doc || !m_pCanvas)
        return;
    wxImage image;
    {
        wxLogNull quiet; // a picture that does not decode shows as 0 x 0
        // Read by the file's exact name, which need not be UTF-8.
        const int fd = platform::OpenRegularFile(doc->GetFilename());
        if (fd >= 0) {
            wxFileInputStream stream(fd); // the stream closes it
            if (!image.LoadFile(stream) || !image.IsOk())
                image = wxImage();
        }
    }
    // A failed decode leaves an empty bitmap and a 0 x 0 size, so the virtual area is just the
    // client area and only the background is painted.
    m_pBitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
    m_nImageWidth = m_pBitmap.IsOk() ? m_pBitmap.GetWidth() : 0;
    m_nImageHeight = m_pBitmap.IsOk() ? m_pBitmap.GetHeight() : 0;
    m_pCanvas->SetVirtualSize(TotalSize());
    m_pCanvas->Refresh();
}

wxSize CImageView::TotalSize() const
{
    const wxSize client = m_pCanvas ? m_pCanvas->GetClientSize() : wxSize();
    return wxSize(std::max(client.x, m_nImageWidth), std::max(client.y, m_nImageHeight));
}

wxPoint CImageView::PictureOrigin(const wxSize& total) const
{
    // Example: a 300 x 200 picture in an 800 x 600 total starts at (250, 200); when the picture is
    // wider than the client, the total equals its width and x is 0.
    return wxPoint(total.x > m_nImageWidth ? (total.x - m_nImageWidth) / 2 : 0,
                   total.y > m_nImageHeight ? (total.y - m_nImageHeight) / 2 : 0);
}

void CImageView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Scroll bars appear exactly when the picture is larger than the view.
    if (m_pCanvas)
        m_pCanvas->SetVirtualSize(TotalSize());
}

void CImageView::DrawPicture(wxDC& dc, const wxSize& total, const wxPoint& scroll) const
{
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    if (m_pBitmap.IsOk())
        dc.DrawBitmap(m_pBitmap, PictureOrigin(total) - scroll, true);
}

void CImageView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(m_pCanvas);
    wxPoint scroll;
    // The logical point at the visible top-left is how far the canvas has scrolled; scrolled 40 px
    // right, the picture draws 40 px further left.
    m_pCanvas->CalcUnscrolledPosition(0, 0, &scroll.x, &scroll.y);
    DrawPicture(dc, TotalSize(), scroll);
}
