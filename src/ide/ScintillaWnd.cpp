/*
 * Drives a wxStyledTextCtrl almost entirely through SendMsg with Scintilla messages. Text moves in
 * and out as byte buffers from AllocateText, with a closing NUL. LoadFile picks the lexer before
 * loading the file, and SetLexer applies the fold properties again after each lexer change. The
 * find and replace methods share m_nSearchFlags, which SetSearchFlags sets. The line-number
 * margin's width follows m_nMarginDigits, which TryBefore checks on every modification. Init sends
 * messages to the window, so it follows Create.
 */
#include "ide/ScintillaWnd.h"

#include "ide/ScintillaMessages.h"
#include "ide/core/LexerTable.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <wx/file.h>
#include <wx/log.h>

namespace {

// The layout of Scintilla's Sci_TextToFind for the component that wx 3.2
// carries, whose character ranges are longs.
struct TextToFind
{
    struct Range
    {
        long cpMin;
        long cpMax;
    };
    // The range to search; a minimum above the maximum searches backwards.
    Range chrg;
    const char* lpstrText;
    // Filled in by SCI_FINDTEXT with the start and end of the text it found.
    Range chrgText;
};

// Every lexer folds, and the HTML lexer takes PHP as the default script.
const char* const kLexerProperties[] = {
    "fold",
    "fold.html",
    "fold.html.preprocessor",
    "fold.comment",
    "fold.at.else",
    "fold.flags",
    "fold.preprocessor",
    "styling.within.preprocessor",
    "asp.default.language",
    "php.default.language",
};

// SendMsg takes pointers as integer arguments; this casts them.
wxIntPtr Ptr(const void* p)
{
    return reinterpret_cast<wxIntPtr>(p);
}

// Null for a size that is not positive, or when memory runs out, because the nothrow new returns
// null instead of throwing. The first byte is a NUL, so a buffer the component never fills reads
// as empty.
std::unique_ptr<char[]> AllocateText(long size)
{
    if (size <= 0)
        return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (buffer)
        buffer[0] = '\0';
    return buffer;
}

} // namespace

CScintillaWnd::CScintillaWnd() = default;

CScintillaWnd::~CScintillaWnd() = default;

void CScintillaWnd::SetSearchFlags(int nFlags)
{
    m_nSearchFlags = nFlags;
}

bool CScintillaWnd::Create(const wxString& name, long style, const wxRect& rect, wxWindow* parent,
                           wxWindowID id)
{
    return wxStyledTextCtrl::Create(parent, id, rect.GetPosition(), rect.GetSize(), style | wxBORDER_SUNKEN,
                                    name.empty() ? wxString(wxSTCNameStr) : name);
}

void CScintillaWnd::SetText(const char* text)
{
    if (text != nullptr)
        SendMsg(SCI_SETTEXT, 0, Ptr(text));
    GotoPos(0);
    SetFocus();
}

void CScintillaWnd::SetText(const char* bytes, size_t length)
{
    // SCI_SETTEXT stops at the first NUL; appending with a length does not.
    SendMsg(SCI_CLEARALL);
    if (bytes != nullptr && length > 0)
        SendMsg(SCI_APPENDTEXT, static_cast<wxIntPtr>(length), Ptr(bytes));
    GotoPos(0);
    SetFocus();
}

std::unique_ptr<char[]> CScintillaWnd::GetRawText(size_t* pLength)
{
    const long length = static_cast<long>(SendMsg(SCI_GETLENGTH));
    // SCI_GETTEXT writes length bytes and then a NUL, so the buffer is length + 1. An empty text
    // gives a one-byte buffer holding only the NUL, with a length of 0.
    std::unique_ptr<char[]> buffer = AllocateText(length + 1);
    if (buffer)
        SendMsg(SCI_GETTEXT, length + 1, Ptr(buffer.get()));
    if (pLength)
        *pLength = buffer ? static_cast<size_t>(length) : 0;
    return buffer;
}

void CScintillaWnd::GetText(wxString& out)
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = GetRawText(&length);
    // The length, not the first NUL, bounds the conversion, so NULs inside the text are kept.
    if (text)
        out = platform::FromAnsi(text.get(), length);
}

bool CScintillaWnd::HoldsText(const std::string& bytes) const
{
    const size_t length = static_cast<size_t>(GetLength());
    if (length != bytes.size())
        return false;
    // The component keeps its text in two runs, before and after its gap;
    // asking for each run where it lies does not move the gap.
    const size_t gap = std::min(static_cast<size_t>(std::max(GetGapPosition(), 0)), length);
    // Example: 10 bytes with the gap at 4 compare bytes 0 to 3 here and bytes 4 to 9 below. A gap
    // at 0 or at the end leaves a single comparison.
    if (gap > 0 && std::memcmp(GetRangePointer(0, static_cast<int>(gap)), bytes.data(), gap) != 0)
        return false;
    const size_t rest = length - gap;
    return rest == 0 || std::memcmp(GetRangePointer(static_cast<int>(gap), static_cast<int>(rest)),
                                    bytes.data() + gap, rest) == 0;
}

bool CScintillaWnd::LoadFile(const wxString& path)
{
    if (path.empty())
        return true;
    // The extension is what follows the last dot: index.php gives php. A path without a dot passes
    // the whole path to the lexer lookup.
    const int dot = path.Find('.', true);
    SetLexer(GetLexerForExtension(dot == wxNOT_FOUND ? path : path.Mid(dot + 1)));

    // By its exact name, which need not be UTF-8; a file that cannot be read
    // is the caller's to report.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    // wxFile takes over the descriptor; the Close below releases it.
    wxFile file(fd);
    bool result = true;
    const wxFileOffset size = file.Length();
    // An empty file brings no text: the editor keeps what it shows.
    std::unique_ptr<char[]> buffer;
    size_t read = 0;
    // A negative length means the size could not be measured: the load fails and nothing is read.
    if (size < 0) {
        result = false;
    } else if (size > 0) {
        // One byte more than the file holds, for the closing NUL written after the loop.
        buffer = AllocateText(static_cast<long>(size) + 1);
        if (buffer) {
            // Read may return fewer bytes than asked for, so it is called again until size bytes
            // are in. An error clears result, and an error or the end of the file stops early,
            // keeping what was read.
            while (read < static_cast<size_t>(size)) {
                const ssize_t got = file.Read(buffer.get() + read, static_cast<size_t>(size) - read);
                if (got == wxInvalidOffset)
                    result = false;
                if (got <= 0)
                    break;
                read += static_cast<size_t>(got);
            }
            // read never exceeds size, so this NUL lies inside the size + 1 buffer.
            buffer[read] = '\0';
        } else {
            result = false;
        }
    }
    file.Close();
    if (buffer)
        SetText(buffer.get(), read);
    // The save point makes the component count the loaded text as unmodified.
    SendMsg(SCI_SETSAVEPOINT);
    // Repeated here because an empty file, or one that failed, skips SetText, which would
    // otherwise move the caret to 0.
    GotoPos(0);
    return result;
}

bool CScintillaWnd::SaveFile(const wxString& path)
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = GetRawText(&length);
    // errno is set on both paths so that callers report either failure the same way. It holds
    // ENOMEM when the text cannot be copied; otherwise it holds the writer's error code, which is
    // 0 on success.
    if (!text) {
        errno = ENOMEM;
        return false;
    }
    const int error = platform::WriteFileAtomically(platform::ToPathBytes(path), text.get(), length);
    errno = error;
    return error == 0;
}

int CScintillaWnd::GetLexerForExtension(const wxString& extension)
{
    return LexerForExtension(extension);
}

int CScintillaWnd::GetLineNumberDigits()
{
    // Starts at 1 and adds one for each decimal digit of the line count. So 999 lines give 4 and
    // 1000 lines give 5, one more than the count's digits.
    int digits = 1;
    for (long n = static_cast<long>(SendMsg(SCI_GETLINECOUNT)); n > 0; n /= 10)
        ++digits;
    return digits;
}

int CScintillaWnd::GetLineNumberMarginWidth()
{
    // The width of "9" in the line-number style is the width of one digit.
    const int nine = static_cast<int>(SendMsg(SCI_TEXTWIDTH, STYLE_LINENUMBER, Ptr("9")));
    // Example: 999 lines give (4 + 1) widths of "9"; SetLineNumberMarginWidth adds 4 more pixels.
    return (GetLineNumberDigits() + 1) * nine;
}

void CScintillaWnd::ShowLineNumbers(bool show)
{
    if (show == m_bLineNumbers)
        return;
    m_bLineNumbers = show;
    if (show)
        SetLineNumberMarginWidth();
    else
        SendMsg(SCI_SETMARGINWIDTHN, 0, 0);
}

void CScintillaWnd::SetLineNumberMarginWidth()
{
    // Recording the digits lets TryBefore tell when the line count crosses a power of ten.
    m_nMarginDigits = GetLineNumberDigits();
    SendMsg(SCI_SETMARGINWIDTHN, 0, GetLineNumberMarginWidth() + 4);
}

bool CScintillaWnd::TryBefore(wxEvent& event)
{
    // A text that grows from 999 to 1000 lines (or shrinks back) needs
    // another width, or the numbers are cut off.
    if (event.GetEventType() == wxEVT_STC_MODIFIED && m_bLineNumbers &&
        GetLineNumberDigits() != m_nMarginDigits)
        SetLineNumberMarginWidth();
    return wxStyledTextCtrl::TryBefore(event);
}

void CScintillaWnd::ShowSelectionMargin(bool show)
{
    m_bSelectionMargin = show;
    // Margin 1 is 16 pixels wide or hidden; the flag only records the choice.
    SendMsg(SCI_SETMARGINWIDTHN, 1, show ? 16 : 0);
}

void CScintillaWnd::ShowFoldMargin(bool show)
{
    m_bFoldMargin = show;
    // Margin 2 carries the folder markers, as Init's mask sets up.
    SendMsg(SCI_SETMARGINWIDTHN, 2, show ? 16 : 0);
}

void CScintillaWnd::Cut()
{
    SendMsg(SCI_CUT);
}

void CScintillaWnd::Copy()
{
    SendMsg(SCI_COPY);
}

void CScintillaWnd::Paste()
{
    SendMsg(SCI_PASTE);
}

void CScintillaWnd::Clear()
{
    SendMsg(SCI_CLEAR);
}

void CScintillaWnd::Undo()
{
    SendMsg(SCI_UNDO);
}

void CScintillaWnd::Redo()
{
    SendMsg(SCI_REDO);
}

bool CScintillaWnd::CanUndo() const
{
    return SendMsg(SCI_CANUNDO) != 0;
}

bool CScintillaWnd::CanRedo() const
{
    return SendMsg(SCI_CANREDO) != 0;
}

bool CScintillaWnd::CanPaste() const
{
    return SendMsg(SCI_CANPASTE) != 0;
}

void CScintillaWnd::SelectAll()
{
    SendMsg(SCI_SELECTALL);
}

int CScintillaWnd::GetCaretLine()
{
    // Scintilla's lines are 0-based; adding 1 gives the 1-based line number.
    return static_cast<int>(SendMsg(SCI_LINEFROMPOSITION, GetCaretPos())) + 1;
}

int CScintillaWnd::GetCaretColumn()
{
    // SCI_GETCOLUMN counts from 0, so 1 is added here too.
    return static_cast<int>(SendMsg(SCI_GETCOLUMN, GetCaretPos())) + 1;
}

int CScintillaWnd::GetCaretPos()
{
    return static_cast<int>(SendMsg(SCI_GETCURRENTPOS));
}

int CScintillaWnd::GetStyleAtCaret()
{
    return static_cast<int>(SendMsg(SCI_GETSTYLEAT, GetCaretPos()));
}

int CScintillaWnd::GetFoldLevelAtCaret()
{
    const int level = static_cast<int>(SendMsg(SCI_GETFOLDLEVEL, GetCaretLine() - 1));
    return (level & SC_FOLDLEVELNUMBERMASK) - SC_FOLDLEVELBASE;
}

void CScintillaWnd::SetStyleFont(int nStyle, const char* font)
{
    SendMsg(SCI_STYLESETFONT, nStyle, Ptr(font));
}

void CScintillaWnd::SetStyleSize(int nStyle, int nSize)
{
    SendMsg(SCI_STYLESETSIZE, nStyle, nSize);
}

void CScintillaWnd::SetStyleFore(int nStyle, int colour)
{
    SendMsg(SCI_STYLESETFORE, nStyle, colour);
}

void CScintillaWnd::SetStyleBack(int nStyle, int colour)
{
    SendMsg(SCI_STYLESETBACK, nStyle, colour);
}

void CScintillaWnd::SetStyleBold(int nStyle, bool bold)
{
    SendMsg(SCI_STYLESETBOLD, nStyle, bold);
}

void CScintillaWnd::SetStyleItalic(int nStyle, bool italic)
{
    SendMsg(SCI_STYLESETITALIC, nStyle, italic);
}

void CScintillaWnd::SetStyleUnderline(int nStyle, bool underline)
{
    SendMsg(SCI_STYLESETUNDERLINE, nStyle, underline);
}

bool CScintillaWnd::GetOvertype()
{
    return SendMsg(SCI_GETOVERTYPE) != 0;
}

void CScintillaWnd::SetOvertype(bool overtype)
{
    SendMsg(SCI_SETOVERTYPE, overtype);
}

void CScintillaWnd::Init()
{
    // Clears the document's styling and fold state so that the lexer styles the text again.
    SendMsg(SCI_CLEARDOCUMENTSTYLE);
    SendMsg(SCI_SETSTYLEBITS, 7);
    SendMsg(SCI_SETINDENTATIONGUIDES, 1);
    SendMsg(SCI_SETTABWIDTH, 3);
    SendMsg(SCI_SETINDENT, 3);
    SendMsg(SCI_SETCARETPERIOD, 400);

    SetLexerProperties();
    SendMsg(SCI_SETFOLDFLAGS, SC_FOLDFLAG_LINEAFTER_CONTRACTED);
    // Only margin 2 shows the folder markers, which makes it the fold margin that
    // ToggleFoldOnMarginClick checks for.
    SendMsg(SCI_SETMARGINMASKN, 2, static_cast<wxIntPtr>(SC_MASK_FOLDERS));
    // Only insertions and deletions are worth a notification: each one
    // refreshes the caption of the text document.
    SendMsg(SCI_SETMODEVENTMASK, SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    // A sensitive margin sends click notifications instead of selecting lines; margins 1 and 2 are
    // made sensitive.
    SendMsg(SCI_SETMARGINSENSITIVEN, 1, 1);
    SendMsg(SCI_SETMARGINSENSITIVEN, 2, 1);

    // A minus box at an expanded header and a plus box at a folded one, no
    // tree lines.
    SendMsg(SCI_MARKERDEFINE, SC_MARKNUM_FOLDEROPEN, SC_MARK_MINUS);
    SendMsg(SCI_MARKERDEFINE, SC_MARKNUM_FOLDER, SC_MARK_PLUS);
    for (int marker : {SC_MARKNUM_FOLDERSUB, SC_MARKNUM_FOLDERTAIL, SC_MARKNUM_FOLDEREND,
                       SC_MARKNUM_FOLDEROPENMID, SC_MARKNUM_FOLDERMIDTAIL})
        SendMsg(SCI_MARKERDEFINE, marker, SC_MARK_EMPTY);

    static const struct
    {
        int style;
        int colour;
    } kForeColours[] = {
        {0, 0x000000}, {2, 0x004000},  {5, 0xFF0000},  {6, 0x0014C8},
        {9, 0xFF0000}, {10, 0x4000FF}, {11, 0x000000},
    };
    // Each pair sets one style's text colour as a 0x00BBGGRR value.
    for (const auto& c : kForeColours)
        SendMsg(SCI_STYLESETFORE, c.style, c.colour);
    // The braces that HighlightBraces marks get this background.
    SendMsg(SCI_STYLESETBACK, STYLE_BRACELIGHT, 0x00FF00);

    // Lines typed end in LF; a file loaded later keeps its own line ends.
    SendMsg(SCI_CONVERTEOLS, SC_EOL_LF);
    SendMsg(SCI_SETEOLMODE, SC_EOL_LF);
    // Marker 0 is drawn as a circle; the marker methods below take marker numbers such as this
    // one.
    SendMsg(SCI_MARKERDEFINE, 0, SC_MARK_CIRCLE);

    // ShowLineNumbers does nothing when the value is unchanged; m_bLineNumbers starts false, so
    // this first call does set the margin.
    ShowLineNumbers(true);
    ShowFoldMargin(true);
    ShowSelectionMargin(true);
}

void CScintillaWnd::HighlightBraces()
{
    const long caret = static_cast<long>(SendMsg(SCI_GETCURRENTPOS));
    // Only the character just before the caret is checked, so a caret at 0 clears the highlight.
    // SCI_BRACEMATCH returns -1 when that character is not a brace or has no match.
    const long match = caret > 0 ? static_cast<long>(SendMsg(SCI_BRACEMATCH, caret - 1)) : -1;
    if (match >= 0)
        SendMsg(SCI_BRACEHIGHLIGHT, caret - 1, match);
    else
        SendMsg(SCI_BRACEHIGHLIGHT, static_cast<wxUIntPtr>(-1), -1);
}

void CScintillaWnd::ToggleFoldOnMarginClick(int nMargin, int nPosition)
{
    // The clicked position is turned into its line for SCI_TOGGLEFOLD.
    if (nMargin == 2)
        SendMsg(SCI_TOGGLEFOLD, SendMsg(SCI_LINEFROMPOSITION, nPosition));
}

void CScintillaWnd::ColouriseAll()
{
    // An end of -1 styles the text up to its end.
    SendMsg(SCI_COLOURISE, 0, -1);
}

void CScintillaWnd::AddLineMarker(int nLine, int nMarker)
{
    // nLine is 1-based; Scintilla's marker lines are 0-based.
    SendMsg(SCI_MARKERADD, nLine - 1, nMarker);
}

void CScintillaWnd::RemoveLineMarker(int nLine, int nMarker)
{
    if (HasLineMarker(nLine, nMarker))
        SendMsg(SCI_MARKERDELETE, nLine - 1, nMarker);
}

bool CScintillaWnd::HasLineMarker(int nLine, int nMarker)
{
    // SCI_MARKERGET returns one bit for each marker number, so marker 3 is bit 1 << 3.
    return (SendMsg(SCI_MARKERGET, nLine - 1) & (1 << nMarker)) != 0;
}

int CScintillaWnd::GotoNextMarker(int nMarker)
{
    const long line = static_cast<long>(SendMsg(SCI_MARKERNEXT, GetCaretLine(), 1 << nMarker));
    if (line >= 0)
        SendMsg(SCI_GOTOLINE, line);
    return line < 0 ? -1 : 0;
}

int CScintillaWnd::GotoPreviousMarker(int nMarker)
{
    // A caret on the first line has no line before it to search from.
    const int start = GetCaretLine() - 2;
    const long line = start >= 0 ? static_cast<long>(SendMsg(SCI_MARKERPREVIOUS, start, 1 << nMarker)) : -1;
    if (line >= 0)
        SendMsg(SCI_GOTOLINE, line);
    return line < 0 ? -1 : 0;
}

void CScintillaWnd::GotoLine(int nLine)
{
    SendMsg(SCI_GOTOLINE, nLine - 1);
}

void CScintillaWnd::GotoPos(int nPos)
{
    SendMsg(SCI_GOTOPOS, nPos);
}

bool CScintillaWnd::FindInRange(const char* text, int start, int end)
{
    TextToFind find = {{start, end}, text, {0, 0}};
    // The search uses m_nSearchFlags as SetSearchFlags left them; a negative result means no hit.
    if (SendMsg(SCI_FINDTEXT, m_nSearchFlags, Ptr(&find)) < 0)
        return false;
    SetFocus();
    GotoPos(find.chrgText.cpMin);
    // SETSEL puts the anchor at the hit's start and the caret at its end.
    SendMsg(SCI_SETSEL, find.chrgText.cpMin, find.chrgText.cpMax);
    return true;
}

bool CScintillaWnd::FindForward(const char* text)
{
    if (text == nullptr)
        return false;
    // Searches from the caret plus one to the end of the text, without wrapping to the start.
    return FindInRange(text, GetCaretPos() + 1, static_cast<int>(SendMsg(SCI_GETLENGTH)));
}

bool CScintillaWnd::FindBackward(const char* text)
{
    if (text == nullptr)
        return false;
    int start = GetSelectionStart();
    if (start < 0)
        start = GetCaretPos();
    // A start above the end makes SCI_FINDTEXT search backwards, from just before the selection
    // down to 0.
    return FindInRange(text, start - 1, 0);
}

int CScintillaWnd::ReplaceTarget(const char* text)
{
    // With regular expressions, SCI_REPLACETARGETRE expands the match's groups in the replacement.
    // Both messages return the length that was inserted.
    const int message = (m_nSearchFlags & SCFIND_REGEXP) ? SCI_REPLACETARGETRE : SCI_REPLACETARGET;
    return static_cast<int>(SendMsg(message, std::strlen(text), Ptr(text)));
}

void CScintillaWnd::ReplaceSelection(const char* text)
{
    if (text == nullptr)
        return;
    SendMsg(SCI_TARGETFROMSELECTION);
    ReplaceTarget(text);
}

void CScintillaWnd::SetLexer(int nLexer)
{
    SendMsg(SCI_SETLEXER, nLexer);
    // This component gives a new lexer none of the properties set before it
    // (older ones kept them with the document), so they are set again.
    SetLexerProperties();
}

void CScintillaWnd::SetLexerProperties()
{
    // Every key gets the value "1"; this runs in Init and after each lexer change.
    for (const char* key : kLexerProperties)
        SendMsg(SCI_SETPROPERTY, reinterpret_cast<wxUIntPtr>(key), Ptr("1"));
}

int CScintillaWnd::GetSelectionStart()
{
    return static_cast<int>(SendMsg(SCI_GETSELECTIONSTART));
}

int CScintillaWnd::GetSelectionEnd()
{
    return static_cast<int>(SendMsg(SCI_GETSELECTIONEND));
}

wxString CScintillaWnd::GetSelectedText(wxString& out)
{
    out.clear();
    const std::unique_ptr<char[]> text = GetSelectedRawText();
    if (text) {
        const size_t length = std::strlen(text.get());
        // The conversion ends at the first NUL; the code page decides between UTF-8 and ANSI.
        out = SendMsg(SCI_GETCODEPAGE) == SC_CP_UTF8 ? wxString::FromUTF8(text.get(), length)
                                                     : platform::FromAnsi(text.get(), length);
    }
    return out;
}

int CScintillaWnd::ReplaceAll(const char* find, const char* replacement, bool inSelection)
{
    // An empty find text would match everywhere without ever moving on.
    if (find == nullptr || *find == '\0' || replacement == nullptr)
        return 0;
    const size_t findLength = std::strlen(find);
    // The searches use the same flags as the replacements, so that a regular
    // expression is searched as one before its match is replaced as one.
    SendMsg(SCI_SETSEARCHFLAGS, m_nSearchFlags);
    int count = 0;
    // The target range [a, b) is the selection or the whole text.
    long a = inSelection ? GetSelectionStart() : 0;
    long b = inSelection ? GetSelectionEnd() : static_cast<long>(SendMsg(SCI_GETTEXTLENGTH));
    for (;;) {
        SendMsg(SCI_SETTARGETSTART, a);
        SendMsg(SCI_SETTARGETEND, b);
        // SCI_SEARCHINTARGET sets the target to the match that ReplaceTarget then replaces; p is
        // the match's start, or negative.
        const long p = static_cast<long>(SendMsg(SCI_SEARCHINTARGET, findLength, Ptr(find)));
        if (p < 0 || p >= b)
            break;
        // Read before replacing, because the replacement moves the target's end.
        const bool emptyMatch = SendMsg(SCI_GETTARGETEND) == p;
        const int r = ReplaceTarget(replacement);
        // b is read again because the replacement changed the text's length.
        b = inSelection ? GetSelectionEnd() : static_cast<long>(SendMsg(SCI_GETTEXTLENGTH));
        // Searching again after the inserted text keeps a replacement that contains the find text
        // from matching. Example: "a" replaced by "bb" in "aXa": the match at 0 leaves "bbXa" with
        // a = 2, the match at 3 leaves "bbXbb" with a = 5, and the search in [5, 5) ends with a
        // count of 2.
        a = p + r;
        // An empty regular-expression match replaced by nothing would be
        // found again at the same place.
        if (emptyMatch && r == 0)
            ++a;
        ++count;
    }
    return count;
}

std::unique_ptr<char[]> CScintillaWnd::GetSelectedRawText()
{
    const long n = GetSelectionEnd() - GetSelectionStart() + 1;
    // Null when the size taken from the selection's ends is not positive.
    if (n <= 0)
        return nullptr;
    std::unique_ptr<char[]> buffer = AllocateText(n + 1);
    if (buffer)
        SendMsg(SCI_GETSELTEXT, 0, Ptr(buffer.get()));
    return buffer;
}
