#include "shell/core/ShellSettings.h"

#include "platform/Text.h"
#include "project/PhpProject.h"

void CShellSettings::ReadCommandLine(const std::vector<wxString>& args)
{
    for (const wxString& arg : args) {
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/'))
            continue;
        const wxString rest = arg.Mid(1);
        const int colon = rest.Find(':');
        if (colon == wxNOT_FOUND)
            continue; // the key is the whole rest, which cannot be "cfg:"
        if (platform::EqualsNoCase(rest.Left(colon + 1), "cfg:"))
            m_strConfigFile = rest.Mid(colon + 1);
    }
}

void CShellSettings::ReadArchivePassword(const StringTableReader& strings)
{
    wxString text;
    if (!strings(IDS_ARCHIVE_PASSWORD, text))
        return;
    std::string password = platform::ToAnsi(text);
    const char* blanks = " \t\r\n\v\f";
    const size_t last = password.find_last_not_of(blanks);
    password.erase(last == std::string::npos ? 0 : last + 1);
    password.erase(0, password.find_first_not_of(blanks));
    m_strArchivePasswordText = password;
}

bool CShellSettings::IsTrueText(const wxString& text)
{
    return platform::EqualsNoCase(text, "True");
}

void CShellSettings::LoadSettings(const StringTableReader& strings)
{
    if (!m_strConfigFile.empty())
        LoadFromProjectFile();
    else
        LoadFromStringTable(strings);
}

void CShellSettings::LoadFromProjectFile()
{
    CPhpProject project;
    if (!project.LoadProjectFile(m_strConfigFile))
        return;
    m_strWebRoot = project.m_strFolder;
    m_strStartPage = project.m_strDefault;
    // The size text is taken even when the project sizes its window
    // automatically; auto size comes from the project's own flag.
    m_strWindowSize = wxString::Format("%d,%d", project.m_cx, project.m_cy);
    m_bFullScreen = project.m_bFullScreen;
    m_bAutoSize = project.m_bAutoSize;
    m_bCapture = project.m_bCapture;
    m_bStatus = project.m_bStatus;
    m_bMaxBox = project.m_bMaxBox;
    m_bMinBox = project.m_bMinBox;
    m_bResize = project.m_bResize;
    m_bUseIEFrame = project.m_bUseIEFrame;
    m_strIconFile = project.m_strIcon;
}

namespace {

// An entry that is missing or empty leaves the target's text as it was.
void LoadEntry(const StringTableReader& strings, unsigned id, wxString& target)
{
    wxString text;
    if (strings(id, text))
        target = text;
}

} // namespace

void CShellSettings::LoadFromStringTable(const StringTableReader& strings)
{
    LoadEntry(strings, IDS_WINDOW_SIZE, m_strWindowSize);
    m_bAutoSize = platform::EqualsNoCase(m_strWindowSize, "0,0");

    // A flag whose entry is missing or empty keeps its value: the build
    // writes every one of them, so only a damaged table lacks one, and the
    // defaults are the safer reading then.
    const struct
    {
        unsigned id;
        bool CShellSettings::*flag;
    } flags[] = {
        {IDS_FULLSCREEN, &CShellSettings::m_bFullScreen},   {IDS_SHOW_STATUSBAR, &CShellSettings::m_bStatus},
        {IDS_SHOW_CAPTION, &CShellSettings::m_bCapture},    {IDS_RESIZABLE, &CShellSettings::m_bResize},
        {IDS_SHOW_MAXBOX, &CShellSettings::m_bMaxBox},      {IDS_SHOW_MINBOX, &CShellSettings::m_bMinBox},
        {IDS_USE_IE_FRAME, &CShellSettings::m_bUseIEFrame},
    };
    for (const auto& entry : flags) {
        wxString text;
        if (strings(entry.id, text))
            this->*entry.flag = IsTrueText(text);
    }

    LoadEntry(strings, IDS_START_PAGE, m_strStartPage);
}
