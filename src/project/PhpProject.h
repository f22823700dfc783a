// The project record: everything one site build needs, and its project file
// (.phf, an XML text of one element a line).
//
// korvane's application object owns the one current project for the whole
// session; panes, forms, dialogs and the build read and write its fields
// directly. lumbrex makes a short-lived one to read the project file named on
// its command line, and only ever reads.
#pragma once

#include <string>
#include <wx/string.h>

#include "platform/PathRules.h"
#include "project/IgnoreFolder.h"

class CPhpProject
{
public:
    CPhpProject();
    virtual ~CPhpProject();

    CPhpProject(const CPhpProject&) = delete;
    CPhpProject& operator=(const CPhpProject&) = delete;

    // Gives the output settings their defaults and empties the excluded-files
    // list. Keeps the file path, filter, site folder, title, splash image and
    // base folder.
    void ResetToDefaults();

    // Writes the whole project file; asks for a path first when the project
    // was never saved. False when the site folder is empty, the dialog is
    // cancelled, a value holds a character that XML cannot carry (said in a
    // message box; nothing is written) or the file cannot be written; a
    // failed write leaves any earlier file as it was and gives the system's
    // error code in nError (0 for the other cases).
    bool SaveProjectFile(int& nError);
    bool SaveProjectFile()
    {
        int nError = 0;
        return SaveProjectFile(nError);
    }

    // Replaces the settings by those of the file. False when the file cannot
    // be opened (project unchanged), or holds no XML document or a name kept
    // by its bytes that no save could write again (the file path and base
    // folder already name the file).
    bool LoadProjectFile(const wxString& path);
    // The same, with the bytes that the file held when it was read; they are
    // left empty when it could not be read.
    bool LoadProjectFile(const wxString& path, std::string& bytesRead);

    // The folder given in the form the project operations use (the site
    // folder, or a parent's path, a separator and a sub-folder's name), and a
    // file name in it. False for a folder outside the site folder; adding is
    // also refused, with a message, for a name that a project file cannot
    // carry (control characters, which Linux file names may hold).
    bool AddExcludedFile(const wxString& folderPath, const wxString& fileName);
    bool RemoveExcludedFile(const wxString& folderPath, const wxString& fileName);
    bool IsExcludedFile(const wxString& folderPath, const wxString& fileName) const;

    // The text that SaveProjectFile writes, as the project stands now; the
    // IDE compares it with the text last read or written to know whether
    // the project has changes.
    std::string FormatProjectFile() const;

    wxString m_strFilePath;
    wxString m_strFilter;
    CIgnoreFolderList m_lstIgnoreFolders;
    wxString m_strFolder;
    wxString m_strTitle;
    wxString m_strDefault;
    bool m_bUseIEFrame;
    wxString m_strExeFileName;
    wxString m_strProductName;
    wxString m_strVersion;
    wxString m_strComments;
    wxString m_strCompanyName;
    wxString m_strCopyright;
    wxString m_strIcon;
    wxString m_strSplashImage;
    wxString m_strDesFolder;
    bool m_bFullScreen;
    bool m_bAutoSize;
    int m_cx;
    int m_cy;
    bool m_bCapture;
    bool m_bStatus;
    bool m_bMaxBox;
    bool m_bMinBox;
    bool m_bResize;
    wxString m_strBaseFolder;

private:
    // The record name of a folder path, or false when it lies outside the
    // site folder.
    bool RecordNameOf(const wxString& folderPath, wxString& recordName) const;
};

// Wide text to ANSI with the XML entities escaped: "&" first, then ">", "<"
// and the double quote. The apostrophe stays as it is.
std::string EscapeXmlText(const wxString& text);

// True when every character of the text can stand in an XML document (tab,
// line feed and carriage return included; other control characters not).
bool IsXmlText(const wxString& text);

// The Folder value written for a site folder: relative to the base folder
// when the folder begins with it (compared as the file system compares
// names: exactly here, ignoring case in the Windows style), else the folder
// whole.
wxString FolderValueToWrite(const wxString& folder, const wxString& baseFolder,
                            platform::PathStyle style = platform::kNativePathStyle);

// The site folder read from a Folder value: the base folder put in front of a
// value without a drive part (not absolute, here), as it stands.
wxString FolderValueToRead(const wxString& value, const wxString& baseFolder,
                           platform::PathStyle style = platform::kNativePathStyle);

// "True" or "False".
const char* BoolText(bool value);

// True exactly when the text equals "True" ignoring case.
bool IsTrueText(const wxString& text);

// Decimal with optional leading blanks and sign, read up to the first other
// character; 0 without a digit. Clamped to the int range.
int ParseIntText(const wxString& text);
