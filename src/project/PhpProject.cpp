#include "project/PhpProject.h"

#include <climits>

#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "project/XmlElement.h"

namespace {

const char* const kDefaultProductName = "Please input your product name";
const char* const kDefaultVersion = " 1, 0, 0, 1";
const char* const kDefaultComments = "Please input your comments for exe file";
const char* const kDefaultCompanyName = "Please input your company name";
const char* const kDefaultCopyright = "Please input your copyright";

// The values that name files and folders, which need not be UTF-8.
const char* const kPathElements[] = {"Default", "Folder", "Icon", "DesFolder", "SplashImage"};

void AppendLine(std::string& text, const std::string& line)
{
    text += line;
    text += "\r\n";
}

std::string Element(const char* name, const wxString& value)
{
    return std::string("<") + name + ">" + EscapeXmlText(value) + "</" + name + ">";
}

bool ReadText(const XmlElement& root, const char* name, wxString& field)
{
    const XmlElement* element = root.FindChild(name);
    if (!element)
        return false;
    field = wxString::FromUTF8(element->text);
    return true;
}

// A file named for the user: its folder and name, with control characters
// shown as "?" so that the message itself stays readable.
wxString JoinForMessage(const wxString& folder, const wxString& name)
{
    wxString text = folder + "/" + name;
    for (auto it = text.begin(); it != text.end(); ++it)
        if (*it < 0x20)
            *it = '?';
    return text;
}

wxString AttributeText(const XmlElement& element, const char* name)
{
    return wxString::FromUTF8(element.Attribute(name));
}

// An excluded name that is not UTF-8 cannot stand in the file's text as it
// is: the text shows it with replacement characters, and its exact bytes go
// with it as hexadecimal digits in a "bytes" attribute, which the reader
// takes first. Empty for a name that is UTF-8.
std::string BytesAttribute(const wxString& name)
{
    if (!platform::HoldsRawBytes(name))
        return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string attribute = " bytes=\"";
    for (const unsigned char c : platform::ToPathBytes(name)) {
        attribute += kDigits[c >> 4];
        attribute += kDigits[c & 0xF];
    }
    return attribute + "\"";
}

// A path element: a path that is not UTF-8 keeps its bytes as excluded
// names do.
std::string PathElement(const char* name, const wxString& value)
{
    return std::string("<") + name + BytesAttribute(value) + ">" +
           EscapeXmlText(platform::DisplayText(value)) + "</" + name + ">";
}

// The name from an element's "bytes" attribute; false when it has none, or
// none that is whole pairs of hexadecimal digits.
bool NameFromBytesAttribute(const XmlElement& element, wxString& name)
{
    const std::string digits = element.Attribute("bytes");
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    const auto value = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = value(digits[i]), low = value(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high * 16 + low);
    }
    name = platform::FromPathBytes(bytes);
    return true;
}

// Whether a name can be written to a project file: its kept bytes go into
// the "bytes" attribute, everything else must be XML text.
bool IsStorableName(const wxString& name)
{
    return IsXmlText(platform::DisplayText(name));
}

// A file or folder path: by its kept bytes when the element carries them.
bool ReadPathText(const XmlElement& root, const char* name, wxString& field)
{
    const XmlElement* element = root.FindChild(name);
    if (!element)
        return false;
    if (!NameFromBytesAttribute(*element, field))
        field = wxString::FromUTF8(element->text);
    return true;
}

// Kept bytes that a save could not write again (control characters) make
// the file as unreadable as the same characters in its text would: the
// path elements and the excluded names are looked at.
bool HoldsUnstorableBytes(const XmlElement& root)
{
    const auto unstorable = [](const XmlElement* element) {
        wxString name;
        return element && NameFromBytesAttribute(*element, name) && !IsStorableName(name);
    };
    for (const char* name : kPathElements)
        if (unstorable(root.FindChild(name)))
            return true;
    if (const XmlElement* folders = root.FindChild("Folders"))
        for (const auto& folder : folders->children) {
            if (folder->name != "Folder")
                continue;
            if (unstorable(folder.get()))
                return true;
            for (const auto& file : folder->children)
                if (file->name == "File" && unstorable(file.get()))
                    return true;
        }
    return false;
}

} // namespace

CPhpProject::CPhpProject()
{
    ResetToDefaults();
}

CPhpProject::~CPhpProject()
{
    ResetToDefaults();
}

void CPhpProject::ResetToDefaults()
{
    m_strDefault.clear();
    m_bUseIEFrame = false;
    m_strExeFileName.clear();
    m_strProductName = kDefaultProductName;
    m_strVersion = kDefaultVersion;
    m_strComments = kDefaultComments;
    m_strCompanyName = kDefaultCompanyName;
    m_strCopyright = kDefaultCopyright;
    m_strIcon.clear();
    m_strDesFolder.clear();
    m_bFullScreen = false;
    m_bAutoSize = true;
    m_cx = 640;
    m_cy = 480;
    m_bCapture = true;
    m_bStatus = true;
    m_bMaxBox = true;
    m_bMinBox = true;
    m_bResize = true;
    m_lstIgnoreFolders.RemoveAll();
}

std::string CPhpProject::FormatProjectFile() const
{
    std::string text;
    AppendLine(text, "<?xml version=\"1.0\" ?>");
    AppendLine(text, "<Root>");
    AppendLine(text, Element("Title", m_strTitle));
    AppendLine(text, PathElement("Default", m_strDefault));
    AppendLine(text, PathElement("Folder", FolderValueToWrite(m_strFolder, m_strBaseFolder)));
    AppendLine(text, std::string("<UseIEFrame>") + BoolText(m_bUseIEFrame) + "</UseIEFrame>");
    AppendLine(text, Element("ExeFileName", m_strExeFileName));
    AppendLine(text, Element("ProductName", m_strProductName));
    AppendLine(text, Element("Version", m_strVersion));
    AppendLine(text, Element("Comments", m_strComments));
    AppendLine(text, Element("CompanyName", m_strCompanyName));
    AppendLine(text, Element("Copyright", m_strCopyright));
    AppendLine(text, PathElement("Icon", m_strIcon));
    AppendLine(text, PathElement("DesFolder", m_strDesFolder));
    AppendLine(text, PathElement("SplashImage", m_strSplashImage));
    AppendLine(text, wxString::Format("<Style FullScreen=\"%s\" AutoSize=\"%s\" cx=\"%d\" cy=\"%d\" "
                                      "Capture=\"%s\" Status=\"%s\" MaxBox=\"%s\" MinBox=\"%s\" "
                                      "Resize=\"%s\" />",
                                      BoolText(m_bFullScreen), BoolText(m_bAutoSize), m_cx, m_cy,
                                      BoolText(m_bCapture), BoolText(m_bStatus), BoolText(m_bMaxBox),
                                      BoolText(m_bMinBox), BoolText(m_bResize))
                         .ToStdString());
    AppendLine(text, "<Folders>");
    for (const auto& record : m_lstIgnoreFolders) {
        AppendLine(text, "<Folder name=\"" + EscapeXmlText(platform::DisplayText(record->m_strName)) + "\"" +
                             BytesAttribute(record->m_strName) + ">");
        for (const wxString& file : record->m_lstFiles)
            AppendLine(text, "<File" + BytesAttribute(file) + ">" +
                                 EscapeXmlText(platform::DisplayText(file)) + "</File>");
        AppendLine(text, "</Folder>");
    }
    AppendLine(text, "</Folders>");
    AppendLine(text, "</Root>");
    return text;
}

bool CPhpProject::SaveProjectFile(int& nError)
{
    nError = 0;
    if (m_strFolder.empty())
        return false;
    if (m_strFilePath.empty()) {
        platform::SaveFileRequest request;
        request.defaultExtension = "phf";
        request.defaultFileName = wxString::Format("%s.phf", m_strTitle);
        request.filter = m_strFilter;
        request.overwritePrompt = true;
        wxString chosen;
        if (!platform::AskSaveFileName(request, chosen))
            return false;
        m_strFilePath = chosen;
    }
    m_strBaseFolder = platform::BaseFolder(m_strFilePath);

    // A file that the reader would refuse is never written. What is looked
    // at is what is written: the Folder value relative to the project
    // file's folder, and paths without the bytes that they keep apart.
    const wxString folderValue = FolderValueToWrite(m_strFolder, m_strBaseFolder);
    const struct
    {
        const char* name;
        const wxString& value;
        bool isPath;
    } values[] = {
        {"Title", m_strTitle, false},
        {"Default", m_strDefault, true},
        {"Folder", folderValue, true},
        {"ExeFileName", m_strExeFileName, false},
        {"ProductName", m_strProductName, false},
        {"Version", m_strVersion, false},
        {"Comments", m_strComments, false},
        {"CompanyName", m_strCompanyName, false},
        {"Copyright", m_strCopyright, false},
        {"Icon", m_strIcon, true},
        {"DesFolder", m_strDesFolder, true},
        {"SplashImage", m_strSplashImage, true},
    };
    for (const auto& [name, value, isPath] : values) {
        if (!(isPath ? IsStorableName(value) : IsXmlText(value))) {
            platform::MessageBox(
                wxString::Format("The project cannot be saved: its %s holds control characters, "
                                 "which a project file cannot store.",
                                 name));
            return false;
        }
    }
    for (const auto& record : m_lstIgnoreFolders) {
        bool writable = IsStorableName(record->m_strName);
        for (const wxString& file : record->m_lstFiles)
            writable = writable && IsStorableName(file);
        if (!writable) {
            platform::MessageBox(
                wxString::Format("The project cannot be saved: an excluded file in \"%s\" has a "
                                 "name with control characters, which a project file cannot store.",
                                 record->m_strName));
            return false;
        }
    }

    // A failed write never leaves a half-written project file, and a project
    // file that is a link stays one.
    const std::string text = FormatProjectFile();
    nError = platform::WriteFileAtomically(platform::ToPathBytes(m_strFilePath), text);
    return nError == 0;
}

bool CPhpProject::LoadProjectFile(const wxString& path)
{
    std::string bytes;
    return LoadProjectFile(path, bytes);
}

bool CPhpProject::LoadProjectFile(const wxString& path, std::string& bytes)
{
    bytes.clear();
    if (!platform::ReadWholeFile(path, bytes))
        return false;
    m_strFilePath = path;
    m_strBaseFolder = platform::BaseFolder(path);
    if (bytes.empty())
        return false;

    // The bytes are ANSI text whatever the declaration says.
    const std::unique_ptr<XmlElement> document =
        ParseXmlDocument(platform::ToAnsi(platform::FromAnsi(bytes)));
    if (!document)
        return false;
    const XmlElement& root = *document;
    if (HoldsUnstorableBytes(root))
        return false;

    ResetToDefaults();
    ReadText(root, "Title", m_strTitle);
    ReadPathText(root, "Default", m_strDefault);
    wxString value;
    if (ReadPathText(root, "Folder", value))
        m_strFolder = FolderValueToRead(value, m_strBaseFolder);
    if (ReadText(root, "UseIEFrame", value))
        m_bUseIEFrame = IsTrueText(value);
    ReadText(root, "ExeFileName", m_strExeFileName);
    ReadText(root, "ProductName", m_strProductName);
    ReadText(root, "Version", m_strVersion);
    ReadText(root, "Comments", m_strComments);
    ReadText(root, "CompanyName", m_strCompanyName);
    ReadText(root, "Copyright", m_strCopyright);
    ReadPathText(root, "Icon", m_strIcon);
    ReadPathText(root, "DesFolder", m_strDesFolder);
    ReadPathText(root, "SplashImage", m_strSplashImage);

    if (const XmlElement* style = root.FindChild("Style")) {
        m_bFullScreen = IsTrueText(AttributeText(*style, "FullScreen"));
        m_bAutoSize = IsTrueText(AttributeText(*style, "AutoSize"));
        m_cx = ParseIntText(AttributeText(*style, "cx"));
        m_cy = ParseIntText(AttributeText(*style, "cy"));
        m_bCapture = IsTrueText(AttributeText(*style, "Capture"));
        m_bStatus = IsTrueText(AttributeText(*style, "Status"));
        m_bMaxBox = IsTrueText(AttributeText(*style, "MaxBox"));
        m_bMinBox = IsTrueText(AttributeText(*style, "MinBox"));
        m_bResize = IsTrueText(AttributeText(*style, "Resize"));
    }

    if (const XmlElement* folders = root.FindChild("Folders")) {
        for (const auto& folder : folders->children) {
            if (folder->name != "Folder")
                continue;
            wxString name;
            if (!NameFromBytesAttribute(*folder, name))
                name = AttributeText(*folder, "name");
            auto record = std::make_unique<CIgnoreFolder>(name);
            for (const auto& file : folder->children) {
                if (file->name != "File")
                    continue;
                if (!NameFromBytesAttribute(*file, name))
                    name = wxString::FromUTF8(file->text);
                record->m_lstFiles.push_back(name);
            }
            m_lstIgnoreFolders.AddTail(std::move(record));
        }
    }
    return true;
}

bool CPhpProject::RecordNameOf(const wxString& folderPath, wxString& recordName) const
{
    // A project file may write the site folder with a trailing "/", "//" or
    // "/./"; the panes and the build form the folder paths from it as it
    // stands. Both sides in one spelling give every folder one record name.
    const wxString folder = platform::NormalFolderPath(folderPath);
    const wxString site = platform::NormalFolderPath(m_strFolder);
    if (!platform::StartsWithFileName(folder, site))
        return false;
    recordName = folder.Mid(site.length());
    return true;
}

bool CPhpProject::AddExcludedFile(const wxString& folderPath, const wxString& fileName)
{
    wxString name;
    if (!RecordNameOf(folderPath, name))
        return false;
    if (!IsStorableName(name) || !IsStorableName(fileName)) {
        platform::MessageBox(
            wxString::Format("\"%s\" cannot be excluded from the build: its name holds control "
                             "characters, which a project file cannot store.",
                             JoinForMessage(folderPath, fileName)));
        return false;
    }
    return m_lstIgnoreFolders.AddFolderFile(name, fileName);
}

bool CPhpProject::RemoveExcludedFile(const wxString& folderPath, const wxString& fileName)
{
    wxString name;
    if (!RecordNameOf(folderPath, name))
        return false;
    return m_lstIgnoreFolders.RemoveFolderFile(name, fileName);
}

bool CPhpProject::IsExcludedFile(const wxString& folderPath, const wxString& fileName) const
{
    wxString name;
    if (!RecordNameOf(folderPath, name))
        return false;
    const CIgnoreFolder* record = m_lstIgnoreFolders.LookupFolder(name);
    return record && record->LookupFile(fileName) >= 0;
}

std::string EscapeXmlText(const wxString& text)
{
    std::string ansi = platform::ToAnsi(text);
    std::string escaped;
    escaped.reserve(ansi.size());
    // One pass gives the same result as the four replacements in their order:
    // "&" is escaped first, so the entities made for the others stay intact.
    for (char c : ansi) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        // As references, these come back as they were: the reader turns a
        // literal CR LF into LF, and tabs and line breaks in attribute values
        // into spaces.
        case '\r':
            escaped += "&#13;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

bool IsXmlText(const wxString& text)
{
    for (wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

wxString FolderValueToWrite(const wxString& folder, const wxString& baseFolder, platform::PathStyle style)
{
    if (!baseFolder.empty() && platform::StartsWithFileName(folder, baseFolder, style))
        return folder.Mid(baseFolder.length());
    return folder;
}

wxString FolderValueToRead(const wxString& value, const wxString& baseFolder, platform::PathStyle style)
{
    if (platform::HasDrivePart(value, style))
        return value;
    return wxString::Format("%s%s", baseFolder, value);
}

const char* BoolText(bool value)
{
    return value ? "True" : "False";
}

bool IsTrueText(const wxString& text)
{
    return platform::EqualsNoCase(text, "True");
}

int ParseIntText(const wxString& text)
{
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}
