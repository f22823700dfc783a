// The runtime shell's settings and where they come from.
//
// In a test run the IDE names a project file on the command line ("/cfg:");
// a built program has no arguments and reads the string-table entries that
// the build wrote into it. The application object (CLumbrexApp) derives from
// this record, so the frame and the server start read the values as the
// application's own members. The string table reaches it as a reader
// function, so a test can hand it any table.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

#include "lumbrex_ids.h"

// Reads one entry of a string table: true with its text when the table holds
// the entry with at least one character.
using StringTableReader = std::function<bool(unsigned id, wxString& text)>;

class CShellSettings
{
public:
    // Project file named on the command line; empty in a built program.
    wxString m_strConfigFile;
    // Folder of the running program file, ending in "/".
    wxString m_strProgramFolder;
    // Archive password text for the server, as the build stored it (scrambled).
    std::string m_strArchivePasswordText;
    // Folder that the server serves; empty until a test run names one.
    wxString m_strWebRoot;
    // Page opened first, relative to the web root.
    wxString m_strStartPage;
    bool m_bUseIEFrame = false;
    bool m_bFullScreen = false;
    bool m_bAutoSize = true;
    bool m_bCapture = true;
    bool m_bStatus = true;
    bool m_bMaxBox = true;
    bool m_bMinBox = true;
    bool m_bResize = true;
    // Window size text "width,height"; "0,0" lets the system choose.
    wxString m_strWindowSize;
    // Icon file of a test run's project; the application loads the window
    // icons from it. Empty in a built program, which shows its own icon.
    wxString m_strIconFile;

    // Takes the project file from the arguments after the program name: the
    // last "-cfg:" or "/cfg:" (key without regard to case) wins, everything
    // else is passed over.
    void ReadCommandLine(const std::vector<wxString>& args);

    // The archive password text from the program's own string table, trimmed.
    void ReadArchivePassword(const StringTableReader& strings);

    // Reads the settings from the project file when one was named, else from
    // the string table. A project file that cannot be read leaves every value
    // as it was.
    void LoadSettings(const StringTableReader& strings);

    // "True" in any case is true; every other text is false.
    static bool IsTrueText(const wxString& text);

private:
    void LoadFromProjectFile();
    void LoadFromStringTable(const StringTableReader& strings);
};
