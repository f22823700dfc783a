/*
 * Draws a read-only hex dump and fetches only the visible rows from the file window at paint time,
 * so the control holds no copy of the file. The row count comes from the window's size and the
 * bytes per row, and it is recomputed whenever either changes. Each row shows an eight-digit hex
 * offset, one hex pair per byte, and a column of printable characters. Keys scroll the rows but
 * change nothing.
 */
#include "ide/HexEditCtrl.h"

#include <vector>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "ide/core/HexFileWindow.h"

CHexEditCtrl::CHexEditCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style)
    : wxVScrolledWindow(parent, id, pos, size, style | wxWANTS_CHARS)
{
    SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // Two pixels of spacing above the font's character height; every row has this one height.
    m_nLineHeight = GetCharHeight() + 2;
    Bind(wxEVT_PAINT, &CHexEditCtrl::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &CHexEditCtrl::OnKeyDown, this);
    UpdateRowCount();
}

void CHexEditCtrl::SetBytesPerRow(int bytesPerRow)
{
    // A zero or negative width falls back to 16, which also keeps GetRowCount from dividing by
    // zero.
    m_nBytesPerRow = bytesPerRow > 0 ? bytesPerRow : 16;
    UpdateRowCount();
}

void CHexEditCtrl::SetData(CHexFileWindow* data)
{
    m_pData = data;
    UpdateRowCount();
}

size_t CHexEditCtrl::GetRowCount() const
{
    const uint64_t size = m_pData ? m_pData->GetSize() : 0;
    // Rounded up, so a partial last row counts: 33 bytes at 16 a row give (33+15)/16 = 3 rows.
    return static_cast<size_t>((size + m_nBytesPerRow - 1) / m_nBytesPerRow);
}

void CHexEditCtrl::UpdateRowCount()
{
    SetRowCount(GetRowCount());
    Refresh();
}

wxCoord CHexEditCtrl::OnGetRowHeight(size_t) const
{
    return m_nLineHeight;
}

wxString CHexEditCtrl::FormatRow(size_t row) const
{
    if (!m_pData || row >= GetRowCount())
        return wxString();
    std::vector<uint8_t> bytes(m_nBytesPerRow);
    const uint64_t offset = static_cast<uint64_t>(row) * m_nBytesPerRow;
    // The last row may return fewer bytes than asked for, and got bounds both columns.
    const size_t got = m_pData->Read(offset, bytes.data(), bytes.size());
    wxString text = wxString::Format("%08llX  ", static_cast<unsigned long long>(offset));
    for (int i = 0; i < m_nBytesPerRow; ++i)
        text += i < static_cast<int>(got) ? wxString::Format("%02X ", bytes[i]) : wxString("   ");
    text += " ";
    for (size_t i = 0; i < got; ++i)
        text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? wxUniChar(bytes[i]) : wxUniChar('.');
    return text;
}

void CHexEditCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(GetBackgroundColour());
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    const size_t first = GetVisibleRowsBegin();
    const size_t last = GetVisibleRowsEnd();
    for (size_t row = first; row < last; ++row)
        dc.DrawText(FormatRow(row), 4, static_cast<wxCoord>(row - first) * m_nLineHeight);
}

void CHexEditCtrl::OnKeyDown(wxKeyEvent& event)
{
    // Keys move through the rows; none edits.
    const size_t page = GetVisibleRowsEnd() - GetVisibleRowsBegin();
    const size_t first = GetVisibleRowsBegin();
    switch (event.GetKeyCode()) {
    case WXK_UP:
        ScrollRows(-1);
        break;
    case WXK_DOWN:
        ScrollRows(1);
        break;
    case WXK_PAGEUP:
        // Clamped at zero so that the unsigned subtraction cannot wrap.
        ScrollToRow(first > page ? first - page : 0);
        break;
    case WXK_PAGEDOWN:
        ScrollToRow(first + page);
        break;
    case WXK_HOME:
        ScrollToRow(0);
        break;
    case WXK_END:
        ScrollToRow(GetRowCount());
        break;
    default:
        event.Skip();
        break;
    }
}
