/*
 * Turns the build's facts into user text: string-table lookups, the archive password and its
 * scrambled base64 form, XML escaping for file-list names, and sentences for odd file kinds and
 * archive writer codes. Every message maker formats a text from LoadBuildString, so a program
 * without korvane's string table gets empty formats and empty messages, except for the two
 * progress texts, which have English fallbacks.
 */
#include "build/BuildTexts.h"

#include <cerrno>
#include <wx/log.h>

#include "korvane_ids.h"

#include <ScrambleKey.h>

#include "platform/ResourceModule.h"
#include "platform/Text.h"

wxString LoadBuildString(unsigned id)
{
    wxString text;
    // A lookup that reports nothing above zero falls through to the fallbacks below, so an id
    // whose table text is empty counts as missing.
    if (platform::OwnResources().LoadString(id, text) > 0)
        return text;
    // Only the two progress ids get built-in English; every other missing id yields an empty
    // string.
    if (id != IDS_COMPILE_START && id != IDS_COMPILE_DONE)
        return wxString();
    return id == IDS_COMPILE_START ? "Start to compile PHP project." : "PHP project Compiled";
}

wxString SystemText(int error)
{
    return wxSysErrorMsgStr(error != 0 ? error : EIO);
}

std::string FormatArchivePassword(const wxString& strTitle, std::uint32_t tickCount)
{
    // The signed cast makes tick counts from 2^31 on negative: title "Site" with tick count
    // 2147483648 gives "Site_-2147483648".
    return platform::ToAnsi(strTitle) + "_" + std::to_string(static_cast<std::int32_t>(tickCount));
}

std::string ScrambleArchivePassword(const std::string& strPassword)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The password is C text: its bytes end at the first terminator.
    const std::string plain = strPassword.substr(0, strPassword.find('\0'));
    // bytes is sized from plain rather than read as C text, because a byte equal to its key byte
    // XORs to zero and must still be encoded.
    std::string bytes(plain.size(), '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        bytes[i] = static_cast<char>(plain[i] ^ korv::kScrambleKey[i % korv::kScrambleKeySize]);

    std::string out;
    size_t i = 0;
    size_t lineLength = 0;
    // Each full group of three bytes yields four characters, and 19 groups fill the 76-character
    // line, so every 57 input bytes end with CR LF. An input of exactly 57 bytes therefore ends on
    // that break.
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
    // One or two leftover bytes become a padded group: one byte gives two characters and "==", two
    // bytes give three and "=". For example, 4 bytes encode to 8 characters.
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
    // The ampersand goes first so that the entities added after it are not escaped again: "a<b"
    // becomes "a&lt;b", not "a&amp;lt;b".
    text.Replace("&", "&amp;");
    text.Replace(">", "&gt;");
    text.Replace("<", "&lt;");
    text.Replace("\"", "&quot;");
    return text;
}

wxString ValueTooLongText(const wxString& strField, size_t nLength, size_t nLimit, bool bVersionResource)
{
    return wxString::Format(
        LoadBuildString(bVersionResource ? IDS_BUILD_VALUE_TOO_LONG_VERSION : IDS_BUILD_VALUE_TOO_LONG_TABLE),
        strField, nLength, nLimit);
}

wxString FileNatureText(const platform::FileNature& nature)
{
    // This starting id is what any kind that the switch does not name ends up with.
    unsigned id = IDS_FILE_KIND_MISSING;
    switch (nature.kind) {
    case platform::FileNature::Missing:
        // A missing target behind a link reads as a link to nothing, a missing path without one as
        // missing; neither goes into the link-to format.
        return LoadBuildString(nature.link ? IDS_FILE_KIND_NOTHING : IDS_FILE_KIND_MISSING);
    case platform::FileNature::Regular:
        id = IDS_FILE_KIND_REGULAR;
        break;
    case platform::FileNature::Folder:
        id = IDS_FILE_KIND_FOLDER;
        break;
    case platform::FileNature::NamedPipe:
        id = IDS_FILE_KIND_PIPE;
        break;
    case platform::FileNature::Socket:
        id = IDS_FILE_KIND_SOCKET;
        break;
    case platform::FileNature::CharacterDevice:
        id = IDS_FILE_KIND_CHARACTER_DEVICE;
        break;
    case platform::FileNature::BlockDevice:
        id = IDS_FILE_KIND_BLOCK_DEVICE;
        break;
    }
    const wxString what = LoadBuildString(id);
    // For a link, the kind's text is set into the link-to format, so a link to a folder is built
    // from both strings.
    return nature.link ? wxString::Format(LoadBuildString(IDS_FILE_KIND_LINK_TO), what) : what;
}

wxString NotPackedLineText(const wxString& strPath, const platform::FileNature& nature)
{
    return wxString::Format(LoadBuildString(IDS_BUILD_NOT_PACKED), strPath, FileNatureText(nature));
}

wxString NotRegularFileText(const wxString& strPath, const platform::FileNature& nature, bool bExcluded)
{
    return wxString::Format(
        LoadBuildString(bExcluded ? IDS_BUILD_EXCLUDED_NOT_REGULAR : IDS_BUILD_SITE_FILE_NOT_REGULAR),
        strPath, FileNatureText(nature));
}

wxString NotRegularPictureText(bool bIcon, const wxString& strPath, const platform::FileNature& nature)
{
    return wxString::Format(
        LoadBuildString(bIcon ? IDS_BUILD_ICON_NOT_REGULAR : IDS_BUILD_SPLASH_NOT_REGULAR), strPath,
        FileNatureText(nature));
}

wxString NotExcludableText(const wxString& strPath, const platform::FileNature& nature)
{
    return wxString::Format(LoadBuildString(IDS_EXCLUSION_NOT_REGULAR), strPath, FileNatureText(nature));
}

wxString ZipErrorText(int code, const wxString& strPath)
{
    // Each known writer code gets its own sentence, naming the path where the failing call had
    // one. Any other code, 0 included, falls to the numbered text at the end.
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
