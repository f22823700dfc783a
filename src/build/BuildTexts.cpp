#include "build/BuildTexts.h"

#include <ScrambleKey.h>

#include "platform/ResourceModule.h"
#include "platform/Text.h"

wxString LoadBuildString(unsigned id)
{
    wxString text;
    if (platform::OwnResources().LoadString(id, text) > 0)
        return text;
    if (id != IDS_COMPILE_START && id != IDS_COMPILE_DONE)
        return wxString();
    return id == IDS_COMPILE_START ? "Start to compile PHP project." : "PHP project Compiled";
}

std::string FormatArchivePassword(const wxString& strTitle, std::uint32_t tickCount)
{
    return platform::ToAnsi(strTitle) + "_" + std::to_string(static_cast<std::int32_t>(tickCount));
}

std::string ScrambleArchivePassword(const std::string& strPassword)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The password is C text: its bytes end at the first terminator.
    const std::string plain = strPassword.substr(0, strPassword.find('\0'));
    std::string bytes(plain.size(), '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        bytes[i] = static_cast<char>(plain[i] ^ korv::kScrambleKey[i % korv::kScrambleKeySize]);

    std::string out;
    size_t i = 0;
    size_t lineLength = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
        lineLength += 4;
        if (lineLength == 76) {
            out += "\r\n";
            lineLength = 0;
        }
    }
    const size_t left = bytes.size() - i;
    if (left > 0) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           (left == 2 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += left == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

wxString EscapeXmlName(const wxString& strName)
{
    wxString text(strName);
    text.Replace("&", "&amp;");
    text.Replace(">", "&gt;");
    text.Replace("<", "&lt;");
    text.Replace("\"", "&quot;");
    return text;
}

wxString ValueTooLongText(const wxString& strField, size_t nLength, size_t nLimit, bool bVersionResource)
{
    return wxString::Format(
        "The %s is too long to be built into the program: it has %zu characters, and the "
        "program's %s holds at most %zu for it.\n\nShorten it and build again.",
        strField, nLength,
        bVersionResource ? "version resource, with the other product information as it is," : "string table",
        nLimit);
}

wxString FileNatureText(const platform::FileNature& nature)
{
    wxString what;
    switch (nature.kind) {
    case platform::FileNature::Missing:
        return nature.link ? "a link to nothing" : "missing";
    case platform::FileNature::Regular:
        what = "a regular file";
        break;
    case platform::FileNature::Folder:
        what = "a folder";
        break;
    case platform::FileNature::NamedPipe:
        what = "a named pipe";
        break;
    case platform::FileNature::Socket:
        what = "a socket";
        break;
    case platform::FileNature::CharacterDevice:
        what = "a character device";
        break;
    case platform::FileNature::BlockDevice:
        what = "a block device";
        break;
    }
    return nature.link ? "a link to " + what : what;
}

wxString NotPackedLineText(const wxString& strPath, const platform::FileNature& nature)
{
    return wxString::Format("\"%s\" is %s and was not packed.", strPath, FileNatureText(nature));
}

wxString NotRegularFileText(const wxString& strPath, const platform::FileNature& nature, bool bExcluded)
{
    if (bExcluded)
        return wxString::Format("The excluded file \"%s\" is %s, not a regular file, so the build cannot "
                                "copy it.\n\nRemove it from the excluded files, or put a regular file in its "
                                "place.",
                                strPath, FileNatureText(nature));
    return wxString::Format("The site file \"%s\" is %s, not a regular file, so the build cannot pack it.",
                            strPath, FileNatureText(nature));
}

wxString NotRegularPictureText(const wxString& strRole, const wxString& strPath,
                               const platform::FileNature& nature)
{
    return wxString::Format("The %s \"%s\" is %s, not a regular file, so the build cannot read it.\n\nChoose "
                            "another file in the project's properties.",
                            strRole, strPath, FileNatureText(nature));
}

wxString NotExcludableText(const wxString& strPath, const platform::FileNature& nature)
{
    return wxString::Format("\"%s\" is %s, not a regular file. A build copies only regular files into the "
                            "output, so it cannot be excluded from the build.",
                            strPath, FileNatureText(nature));
}

wxString ZipErrorText(int code, const wxString& strPath)
{
    switch (code) {
    case 1:
        return wxString::Format("Cannot create or open the file \"%s\".", strPath);
    case 2:
        return "Not enough memory to write the site archive.";
    case 3:
        return "Cannot write to the site archive; the disk may be full.";
    case 7:
        return wxString::Format("Cannot read the file \"%s\".", strPath);
    case 9:
        return wxString::Format("The name of \"%s\" cannot be stored in the site archive.", strPath);
    case 16:
        return "Cannot seek in the site archive.";
    case 17:
        return wxString::Format("The file \"%s\" changed its length while it was packed.", strPath);
    case 18:
        return wxString::Format("The file \"%s\" is too large for the site archive (4 GB or more).", strPath);
    case 19:
        return wxString::Format("The site holds too many files for the site archive, which holds at most "
                                "65,535 entries: one for the file list and one for each folder and file. "
                                "\"%s\" would be one more.",
                                strPath);
    }
    return wxString::Format("The site archive could not be written (error %d).", code);
}
