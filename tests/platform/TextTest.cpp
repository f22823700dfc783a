#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "platform/Utf16.h"

namespace {

TEST(Text, AnsiRoundTripKeepsEveryCharacter)
{
    const wxString text = wxString::FromUTF8("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 &<>\"'");
    const std::string ansi = platform::ToAnsi(text);
    EXPECT_EQ(ansi.find('?'), std::string::npos);
    EXPECT_EQ(platform::FromAnsi(ansi), text);
}

TEST(Text, InvalidUtf8IsReadAsLatin1)
{
    const char bytes[] = {'a', char(0xE9), 'b'};
    EXPECT_EQ(platform::FromAnsi(bytes, 3), wxString::FromUTF8("a\xC3\xA9"
                                                               "b"));
}

TEST(Text, CaseInsensitiveComparisons)
{
    EXPECT_TRUE(platform::EqualsNoCase("C:\\Web\\Site", "c:\\web\\SITE"));
    EXPECT_FALSE(platform::EqualsNoCase("site", "site2"));
    EXPECT_TRUE(platform::StartsWithNoCase("C:\\Web\\site2\\x", "c:\\web\\SITE"));
    EXPECT_FALSE(platform::StartsWithNoCase("C:\\Web", "C:\\Web\\site"));
    EXPECT_TRUE(platform::StartsWithNoCase("anything", ""));
}

// Names on disk are bytes: whatever they hold comes back byte for byte, and
// valid UTF-8 reads as the text it is.
TEST(Text, PathBytesRoundTripEveryName)
{
    const std::string cases[] = {
        "plain.txt",
        "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80",
        "latin1 caf\xE9",
        "\xFF\xFE\x80",
        "cut \xE2\x82",           // a sequence that ends too soon
        "overlong \xC0\xAF",      // "/" written the long way
        "surrogate \xED\xA0\x80", // a UTF-16 half
        "\xED\xB2\x80",           // the bytes of U+DC80 itself
        "beyond \xF4\x90\x80\x80",
        "back\\slash",
        "",
    };
    for (const std::string& bytes : cases) {
        const wxString text = platform::FromPathBytes(bytes);
        EXPECT_EQ(platform::ToPathBytes(text), bytes) << bytes;
    }
    EXPECT_EQ(platform::FromPathBytes("caf\xC3\xA9"), wxString::FromUTF8("caf\xC3\xA9"));
    EXPECT_FALSE(platform::HoldsRawBytes(platform::FromPathBytes("caf\xC3\xA9")));
    EXPECT_TRUE(platform::HoldsRawBytes(platform::FromPathBytes("caf\xE9")));
    EXPECT_EQ(platform::ToPathBytes(wxString::FromUTF8("\xE6\x97\xA5")), "\xE6\x97\xA5");
}

// A name kept by its bytes keeps them through a resource (UTF-16), as a
// start page does through the program's string table; any other lone half
// of a surrogate pair still reads as the replacement character.
TEST(Text, NamesKeptByTheirBytesPassThroughUtf16)
{
    for (const std::string& bytes : {std::string("latin1 caf\xE9.php"), std::string("\xFF\x80 \xC3\xA9")}) {
        const wxString name = platform::FromPathBytes(bytes);
        EXPECT_EQ(platform::ToPathBytes(platform::FromUtf16(platform::ToUtf16(name))), bytes) << bytes;
    }
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC7F, 0xDD00};
    EXPECT_EQ(platform::FromUtf16(units, 5),
              wxString("a") + wxUniChar(0xFFFD) + "b" + wxUniChar(0xFFFD) + wxUniChar(0xFFFD));
}

TEST(Dialogs, HandlersInterceptAndRestore)
{
    wxString seen;
    auto previous = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        seen = text;
        return int(wxNO);
    });
    EXPECT_EQ(platform::MessageBox("Overwrite?", "Caption", wxYES_NO), wxNO);
    EXPECT_EQ(seen, "Overwrite?");
    platform::SetMessageBoxHandler(previous);

    wxString path = "unchanged";
    EXPECT_FALSE(platform::AskSaveFileName({}, path)); // no handler: Cancel
    EXPECT_EQ(path, "unchanged");
    platform::SetSaveFileHandler([](const platform::SaveFileRequest& r, wxString& p) {
        p = "/tmp/" + r.defaultFileName;
        return true;
    });
    platform::SaveFileRequest request;
    request.defaultFileName = "demo.phf";
    EXPECT_TRUE(platform::AskSaveFileName(request, path));
    EXPECT_EQ(path, "/tmp/demo.phf");
    platform::SetSaveFileHandler({});
}

} // namespace
