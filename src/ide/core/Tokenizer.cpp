/*
 * Splits the text at single-character delimiters, with a position that each Next call moves
 * forward. Tokens are read as numbers through local helpers that take off blanks and sign by hand
 * and then call std::from_chars, which accepts neither, so parsing does not depend on the C
 * locale. A failed read leaves the caller's default in place.
 */
#include "ide/core/Tokenizer.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <string>

namespace {

// The token's ASCII prefix after leading blanks and an optional sign, in the
// form the number parsers take; a character beyond ASCII ends it, since no
// number continues with one.
std::string NumberText(const wxString& token, bool& negative)
{
    size_t i = 0;
    while (i < token.length() && token[i].IsAscii() && std::isspace(static_cast<int>(token[i].GetValue())))
        ++i;
    negative = false;
    // from_chars rejects a leading '+' always and a '-' for unsigned values, so the sign is taken
    // off here and applied by the caller.
    if (i < token.length() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    std::string text;
    for (; i < token.length() && token[i].IsAscii(); ++i)
        text += static_cast<char>(token[i].GetValue());
    return text;
}

// "%ld": a value that does not fit saturates, as strtol does.
bool ReadLong(const wxString& token, long& value)
{
    bool negative = false;
    const std::string text = NumberText(token, negative);
    unsigned long magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (end == text.data())
        return false;
    // A negative value may reach one further than LONG_MAX: "-9999999999999999999" overflows,
    // magnitude becomes LONG_MAX + 1, and 0 - magnitude, computed unsigned, casts to LONG_MIN.
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    if (error == std::errc::result_out_of_range || magnitude > limit)
        magnitude = limit;
    value = negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
    return true;
}

bool ReadInt(const wxString& token, int& value)
{
    long wide = 0;
    if (!ReadLong(token, wide))
        return false;
    // Clamps where long is wider than int: "3000000000" gives INT_MAX.
    value = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);
    return true;
}

// "%lg" after every comma became a point. Independent of the C locale, so a
// point is the decimal separator whatever locale the program runs in.
bool ReadDouble(wxString token, double& value)
{
    // "3,5" reads as 3.5; only this copy of the token is changed.
    token.Replace(",", ".");
    bool negative = false;
    const std::string text = NumberText(token, negative);
    double magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // A value beyond the range of a double counts as no number.
    if (end == text.data() || error != std::errc())
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

CTokenizer::CTokenizer(const wxString& text, const wxString& delimiters)
    : m_strText(text), m_strDelimiters(delimiters)
{
}

CTokenizer::~CTokenizer() = default;

bool CTokenizer::IsDelimiter(wxUniChar c) const
{
    // An empty delimiter set makes the whole remaining text one token.
    return m_strDelimiters.Find(c) != wxNOT_FOUND;
}

wxString CTokenizer::NextToken()
{
    wxString token;
    const int length = static_cast<int>(m_strText.length());
    // Once m_nPos reaches the end, every call returns an empty token.
    while (m_nPos < length) {
        const wxUniChar c = m_strText[m_nPos++];
        if (IsDelimiter(c))
            return token;
        token += c;
    }
    return token;
}

wxString CTokenizer::NextQuotedToken(bool quoted, const wxString& def)
{
    const int length = static_cast<int>(m_strText.length());
    if (m_nPos >= length)
        return def;
    if (!quoted)
        return NextToken();

    // With no opening quote left, the position ends at the end of the text and an empty string,
    // not def, is returned.
    while (m_nPos < length && m_strText[m_nPos] != '"')
        ++m_nPos;
    if (m_nPos >= length)
        return wxString();
    ++m_nPos;

    wxString token;
    while (m_nPos < length && m_strText[m_nPos] != '"')
        token += m_strText[m_nPos++];
    // An unclosed quote yields the rest of the text.
    if (m_nPos >= length)
        return token;
    ++m_nPos;

    // With delimiter "|", the text "a|b"x|c (quotes included) yields a|b and leaves the position
    // at c.
    while (m_nPos < length && !IsDelimiter(m_strText[m_nPos]))
        ++m_nPos;
    if (m_nPos < length)
        ++m_nPos;
    return token;
}

int CTokenizer::NextInt(int def)
{
    int value = def;
    ReadInt(NextToken(), value);
    return value;
}

long CTokenizer::NextLong(long def)
{
    long value = def;
    ReadLong(NextToken(), value);
    return value;
}

float CTokenizer::NextFloat(float def)
{
    double value = 0;
    // Unlike the other readers, this one returns def itself, because value is a double scratch
    // variable rather than the default.
    if (!ReadDouble(NextToken(), value))
        return def;
    return static_cast<float>(value);
}

double CTokenizer::NextDouble(double def)
{
    double value = def;
    ReadDouble(NextToken(), value);
    return value;
}

bool CTokenizer::NextBool(bool def)
{
    const wxString token = NextToken();
    int value = 0;
    // The number is tried first: "2" is true, "0" is false, and "yes" falls through to def.
    if (ReadInt(token, value))
        return value != 0;
    if (token.CmpNoCase("true") == 0)
        return true;
    if (token.CmpNoCase("false") == 0)
        return false;
    return def;
}

bool CTokenizer::HasMoreTokens()
{
    return m_nPos < static_cast<int>(m_strText.length());
}

void CTokenizer::SetDelimiters(const wxString& delimiters)
{
    m_strDelimiters = delimiters;
}

void CTokenizer::SetText(const wxString& text)
{
    m_strText = text;
    m_nPos = 0;
}
