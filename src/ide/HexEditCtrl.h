// A read-only hex viewer control: rows of 16 bytes as offset, hex digits and
// printable characters. It holds no copy of the bytes; it reads the rows it
// paints through the file window it is given, so a file of any size scrolls
// without being loaded. The hex view creates and owns it; the file window
// belongs to the document and must outlive the control's use of it.
#pragma once

#include <cstdint>
#include <wx/vscroll.h>

class CHexFileWindow;

class CHexEditCtrl : public wxVScrolledWindow
{
public:
    CHexEditCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxVSCROLL);

    // 16 in the viewer.
    void SetBytesPerRow(int bytesPerRow);
    int GetBytesPerRow() const { return m_nBytesPerRow; }

    // The bytes to show; null shows nothing.
    void SetData(CHexFileWindow* data);

    // Nothing the user types changes the bytes; there is no other mode.
    bool IsReadOnly() const { return true; }

    size_t GetRowCount() const;
    // The text of one row as it is painted.
    wxString FormatRow(size_t row) const;

private:
    wxCoord OnGetRowHeight(size_t row) const override;
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void UpdateRowCount();

    CHexFileWindow* m_pData = nullptr;
    int m_nBytesPerRow = 16;
    wxCoord m_nLineHeight = 16;
};
