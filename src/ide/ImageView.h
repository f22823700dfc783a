// The image viewer's view: the document's picture, decoded once, drawn
// unscaled in the middle of a light blue-grey background, and scrollable
// when it is larger than the window. The document manager owns the view;
// the view's frame owns the canvas it paints on.
#pragma once

#include <wx/bitmap.h>
#include <wx/docview.h>
#include <wx/scrolwin.h>
#include <wx/weakref.h>

class CImageView : public wxView
{
public:
    // The margin around a picture smaller than the view.
    static const wxColour kBackground;

    CImageView() = default;

    // Makes the frame and the canvas.
    bool OnCreate(wxDocument* doc, long flags) override;
    // Once the document has opened: decodes the picture from its path.
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // Painting is done by OnPaint.
    void OnDraw(wxDC*) override {}

    // Paints the view: the picture, centred when it is smaller than the
    // total size, on the background colour; scroll is the scrolled-away
    // part.
    void DrawPicture(wxDC& dc, const wxSize& total, const wxPoint& scroll) const;

    // Where the picture's top-left corner is drawn in a view whose total
    // size is the given one, before scrolling: centred when it is smaller.
    wxPoint PictureOrigin(const wxSize& total) const;

    int m_nImageWidth = 0; // 0 when decoding failed
    int m_nImageHeight = 0;
    wxBitmap m_pBitmap;

    // Owned by the frame; cleared when the frame goes.
    wxWeakRef<wxScrolledCanvas> m_pCanvas;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // The view's total size: the client size, grown to the picture's.
    wxSize TotalSize() const;

    wxDECLARE_DYNAMIC_CLASS(CImageView);
};
