// The rules that give a site file its FileKind: the three file-type masks of
// the profile, a handful of fixed extensions and, as a last resort, the
// file's contents. The application object owns one, filled from the profile
// at start-up; the document routing and the text editor's lexer choice ask it.
#pragma once

#include <wx/string.h>

// The kinds ClassifyFile gives. 2 and 10 are never produced; every kind but
// the text kinds and kImage goes to the hex viewer.
enum FileKind : int {
    kFileOther = 0,
    kFileHtml = 1,
    kFileJs = 3,
    kFileVbs = 4,
    kFileCss = 5,
    kFileXml = 6,
    kFileText = 7,
    kFileSound = 8,
    kFileImage = 9,
    kFileMdb = 11,
};

// The document type that shows a file of a kind.
enum class DocumentRoute { Text, Image, Hex };

DocumentRoute RouteOfKind(int kind);

// The extension of a path, from the last "." of its last component, dot
// included, lower-cased; empty when the name has no dot. A dot in a folder
// name does not count. This is also the icon cache's key.
wxString FileExtensionKey(const wxString& path);

// The path under which a document is looked for and opened: separators
// folded to the platform's, each doubled separator made one.
wxString DocumentPathOf(const wxString& path);

// Whether two document paths (already made by DocumentPathOf) name the same
// file. The file system is case sensitive here, so case counts.
bool SameDocumentPath(const wxString& a, const wxString& b);

class CFileKindRules
{
public:
    // Masks: star-dot-extension patterns separated by ";" or ",".
    CFileKindRules(const wxString& htmlMask, const wxString& txtMask, const wxString& imageMask);

    int ClassifyFile(const wxString& path) const;

    // What the profile holds when nothing was written there.
    static const wxChar* const kDefaultHtmlMask;
    static const wxChar* const kDefaultTxtMask;
    static const wxChar* const kDefaultImageMask;

private:
    // Whole files are never held: the contents are scanned for a zero byte.
    static int ClassifyContents(const wxString& path);

    wxString m_strHtmlList;
    wxString m_strTxtList;
    wxString m_strImageList;
};
