// CTokenizer: cuts a wide string into tokens at a set of one-character
// delimiters and reads each token as text, quoted text, a number or a flag.
// The editor's extension table splits its "|" lists with it; whoever makes
// one owns it (as a rule on the stack).
#pragma once

#include <wx/string.h>

class CTokenizer
{
public:
    CTokenizer(const wxString& text, const wxString& delimiters);
    virtual ~CTokenizer();

    // The characters up to the next delimiter; the delimiter is passed over.
    // Two delimiters in a row give an empty token, a delimiter at the very
    // end gives no empty last token.
    virtual wxString NextToken();
    // With quoted set, the text between the next pair of double quotes
    // (delimiters included), then everything up to and including the next
    // delimiter is passed over. At the end of the text: the default.
    virtual wxString NextQuotedToken(bool quoted, const wxString& def);
    // The next token read as a number in the manner of "%d", "%ld", "%g",
    // "%lg": leading blanks skipped, the rest of the token ignored; the
    // default when the token does not begin with a number. A comma counts as
    // the decimal point for the floating-point readers.
    virtual int NextInt(int def);
    virtual long NextLong(long def);
    virtual float NextFloat(float def);
    virtual double NextDouble(double def);
    // A number (non-zero is true) or "true"/"false" in any letter case.
    virtual bool NextBool(bool def);
    virtual bool HasMoreTokens();
    // Replaces the delimiter set; the position stays.
    virtual void SetDelimiters(const wxString& delimiters);
    // Replaces the text and starts again at its beginning.
    virtual void SetText(const wxString& text);

private:
    bool IsDelimiter(wxUniChar c) const;

    wxString m_strText;
    wxString m_strDelimiters;
    int m_nPos = 0;
};
