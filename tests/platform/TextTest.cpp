#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "platform/Text.h"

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
