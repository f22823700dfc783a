#include "ide/core/FileKindRules.h"

#include <cstring>
#include <vector>
#include <wx/file.h>

#include "platform/PathRules.h"
#include "platform/WholeFile.h"

namespace {

// ";" + mask + ";", lower-cased, commas as semicolons: a pattern ";*.ext;"
// is then found by a plain substring search.
wxString MaskList(const wxString& mask)
{
    wxString list = ";" + mask + ";";
    list.MakeLower();
    list.Replace(",", ";");
    return list;
}

} // namespace

const wxChar* const CFileKindRules::kDefaultHtmlMask = wxT("*.php;*.htm;*.html;*.shtml;*.htd;*.tmpl");
const wxChar* const CFileKindRules::kDefaultTxtMask = wxT("*.txt;*.inc;*.asa;*.ini;*.url;*.xsl;*.xml");
const wxChar* const CFileKindRules::kDefaultImageMask =
    wxT("*.bmp;*.jpg;*.gif;*.jpeg;*.art;*.ico;*.wmf;*.xbm");

DocumentRoute RouteOfKind(int kind)
{
    switch (kind) {
    case kFileHtml:
    case kFileJs:
    case kFileVbs:
    case kFileCss:
    case kFileXml:
    case kFileText:
        return DocumentRoute::Text;
    case kFileImage:
        return DocumentRoute::Image;
    default:
        return DocumentRoute::Hex;
    }
}

wxString FileExtensionKey(const wxString& path)
{
    const wxString name = platform::FileNamePart(path);
    const size_t dot = name.rfind('.');
    if (dot == wxString::npos)
        return wxString();
    return name.substr(dot).Lower();
}

wxString DocumentPathOf(const wxString& path)
{
    return platform::FoldSeparators(path);
}

bool SameDocumentPath(const wxString& a, const wxString& b)
{
    return a == b;
}

CFileKindRules::CFileKindRules(const wxString& htmlMask, const wxString& txtMask, const wxString& imageMask)
    : m_strHtmlList(MaskList(htmlMask)), m_strTxtList(MaskList(txtMask)), m_strImageList(MaskList(imageMask))
{
}

int CFileKindRules::ClassifyFile(const wxString& path) const
{
    const wxString ext = FileExtensionKey(path);
    const wxString pattern = ";*" + ext + ";";
    if (m_strHtmlList.Contains(pattern))
        return kFileHtml;
    if (ext == ".js")
        return kFileJs;
    if (ext == ".vbs")
        return kFileVbs;
    if (ext == ".css")
        return kFileCss;
    if (ext == ".xml")
        return kFileXml;
    if (m_strTxtList.Contains(pattern))
        return kFileText;
    if (ext == ".mdb")
        return kFileMdb;
    if (ext == ".wav" || ext == ".asf" || ext == ".mid")
        return kFileSound;
    if (m_strImageList.Contains(pattern))
        return kFileImage;
    return ClassifyContents(path);
}

int CFileKindRules::ClassifyContents(const wxString& path)
{
    // Opened for reading only; nothing here bars others from the file.
    // By its exact name; an unreadable file is a kind, not an error, and a
    // named pipe is not waited for.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return kFileOther;
    wxFile file(fd);
    // Read in pieces so that a large file never sits in memory whole.
    std::vector<char> buffer(64 * 1024);
    bool sawAny = false;
    for (;;) {
        const ssize_t got = file.Read(buffer.data(), buffer.size());
        if (got == wxInvalidOffset)
            return kFileOther;
        if (got == 0)
            break;
        sawAny = true;
        if (std::memchr(buffer.data(), 0, static_cast<size_t>(got)))
            return kFileOther;
    }
    return sawAny ? kFileText : kFileOther;
}
