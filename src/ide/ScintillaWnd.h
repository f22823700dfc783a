// CScintillaWnd: the editor window of the text view and of the php.ini
// dialog. It is a Scintilla component (wxStyledTextCtrl) that korvane drives
// with Scintilla messages: loading and saving a file as bytes, the lexer
// chosen by the file's extension, margins, folding, markers, brace
// highlighting and find and replace. Its creator makes it with new, calls
// Create and Init, and owns it; the window goes with its parent window.
//
// Texts exchanged with the component are NUL-terminated byte strings in the
// component's code page. Line numbers and columns are 1-based; positions are
// byte offsets. Colours are 0x00BBGGRR values.
#pragma once

#include <memory>
#include <string>
#include <wx/stc/stc.h>

class CScintillaWnd : public wxStyledTextCtrl
{
public:
    CScintillaWnd();
    virtual ~CScintillaWnd();

    virtual void SetSearchFlags(int nFlags);
    // Creates the window with a sunken edge; an empty name takes the
    // component's default.
    virtual bool Create(const wxString& name, long style, const wxRect& rect, wxWindow* parent,
                        wxWindowID id);
    // Replaces the text (unless text is null), puts the caret at 0 and
    // takes the keyboard focus.
    virtual void SetText(const char* text);
    // As SetText, with exactly length bytes, NULs included.
    virtual void SetText(const char* bytes, size_t length);
    // The whole text with a closing NUL; null when it cannot be allocated.
    // The text may hold NULs of its own: *pLength (when given) receives its
    // length without the closing NUL.
    virtual std::unique_ptr<char[]> GetRawText(size_t* pLength = nullptr);
    // The whole text converted from the ANSI code page; out stays as it was
    // when the text cannot be fetched.
    virtual void GetText(wxString& out);
    // Whether the text is exactly these bytes. The lengths are compared
    // first, and the text is read where the component keeps it: nothing is
    // copied or converted, so a large file costs little.
    virtual bool HoldsText(const std::string& bytes) const;
    // Sets the lexer for the path's extension, then the file's bytes (all of
    // them, NULs included) as the text with the save point and the caret at
    // 0. An empty path does nothing and succeeds.
    virtual bool LoadFile(const wxString& path);
    // Replaces the file with the text's bytes, NULs included, through a
    // temporary file, so that a failed save leaves the file as it was. False
    // (with errno set) when the file could not be written.
    virtual bool SaveFile(const wxString& path);
    virtual int GetLexerForExtension(const wxString& extension);
    virtual int GetLineNumberDigits();
    virtual int GetLineNumberMarginWidth();
    virtual void ShowLineNumbers(bool show);
    virtual void ShowSelectionMargin(bool show);
    virtual void ShowFoldMargin(bool show);
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void Clear() override;
    void Undo() override;
    void Redo() override;
    bool CanUndo() const override;
    bool CanRedo() const override;
    bool CanPaste() const override;
    void SelectAll() override;
    virtual int GetCaretLine();
    virtual int GetCaretColumn();
    virtual int GetCaretPos();
    virtual int GetStyleAtCaret();
    // 0 for a top-level line.
    virtual int GetFoldLevelAtCaret();
    virtual void SetStyleFont(int nStyle, const char* font);
    virtual void SetStyleSize(int nStyle, int nSize);
    virtual void SetStyleFore(int nStyle, int colour);
    virtual void SetStyleBack(int nStyle, int colour);
    virtual void SetStyleBold(int nStyle, bool bold);
    virtual void SetStyleItalic(int nStyle, bool italic);
    virtual void SetStyleUnderline(int nStyle, bool underline);
    virtual bool GetOvertype();
    virtual void SetOvertype(bool overtype);
    // The editor's standard set-up: folding, margins, markers, colours, LF
    // for new lines.
    virtual void Init();
    // Highlights the brace before the caret and its match, or clears the
    // highlight.
    virtual void HighlightBraces();
    // Only margin 2, the fold margin, toggles the fold of the clicked line.
    virtual void ToggleFoldOnMarginClick(int nMargin, int nPosition);
    virtual void ColouriseAll();
    virtual void AddLineMarker(int nLine, int nMarker);
    virtual void RemoveLineMarker(int nLine, int nMarker);
    virtual bool HasLineMarker(int nLine, int nMarker);
    // Negative when no line after (before) the caret's line carries the
    // marker; otherwise the caret goes there and the result is 0.
    virtual int GotoNextMarker(int nMarker);
    virtual int GotoPreviousMarker(int nMarker);
    virtual void GotoLine(int nLine);
    virtual void GotoPos(int nPos);
    // Search from one byte after the caret (before the selection) without
    // wrapping around; a hit is selected with the caret at its end.
    virtual bool FindForward(const char* text);
    virtual bool FindBackward(const char* text);
    virtual void ReplaceSelection(const char* text);
    virtual void SetLexer(int nLexer);
    virtual int GetSelectionStart();
    virtual int GetSelectionEnd();
    // The selection converted with the component's code page.
    virtual wxString GetSelectedText(wxString& out);
    // The number of replacements; the search goes on after each inserted
    // replacement.
    virtual int ReplaceAll(const char* find, const char* replacement, bool inSelection);
    // The selected bytes with a closing NUL; null when it cannot be
    // allocated.
    virtual std::unique_ptr<char[]> GetSelectedRawText();

protected:
    // Keeps the line-number margin as wide as the line count's digits need,
    // before the editor's own handlers see a change of the text.
    bool TryBefore(wxEvent& event) override;

private:
    // Sets margin 0's width for the present line count.
    void SetLineNumberMarginWidth();

    // Searches [start, end) (backwards when start lies above end) and selects
    // the hit.
    bool FindInRange(const char* text, int start, int end);
    int ReplaceTarget(const char* text);
    void SetLexerProperties();

    bool m_bLineNumbers = false;
    // GetLineNumberDigits when the line-number margin's width was last set.
    int m_nMarginDigits = 0;
    bool m_bSelectionMargin = true;
    bool m_bFoldMargin = false;
    int m_nSearchFlags = 0;
};
