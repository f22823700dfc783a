// A check's answer before a build writes anything: go on, or refused with
// the text that says why. Whether the build is refused is a state of its
// own, never read from the text: a text that the program cannot load (a
// program without korvane's string table gives an empty one) still refuses.
#pragma once

#include <wx/string.h>

class CBuildRefusal
{
public:
    // Go on.
    CBuildRefusal() = default;
    // Refused, for the reason the text gives.
    static CBuildRefusal Because(const wxString& strText)
    {
        CBuildRefusal refusal;
        refusal.m_bRefused = true;
        refusal.m_strText = strText;
        return refusal;
    }

    bool IsRefused() const { return m_bRefused; }
    explicit operator bool() const { return m_bRefused; }
    // The reason; never empty for a refusal, empty when the build goes on.
    wxString Text() const
    {
        if (m_bRefused && m_strText.empty())
            return "The build cannot go on, and this program has no text that says why.";
        return m_strText;
    }

private:
    bool m_bRefused = false;
    wxString m_strText;
};
