/*
 * Checks the build's text helpers on fixed cases: the base64 layout of the scrambled archive
 * password and its round trip through Unscramble, the password format of title and tick count, XML
 * escaping of names, and the zip error texts.
 */
#include "build/BuildTexts.h"

#include "BuildTestSupport.h"

#include <set>

#include <gtest/gtest.h>

namespace {

using buildtest::Unscramble;

TEST(ScrambleArchivePasswordTest, LineBreaksAndPadding)
{
    // Base64 of n bytes is 4*ceil(n/3) characters, with CR LF after each 76: 57 bytes give 76 + 2
    // = 78, ending in a break; 58 give 80 + 2 = 82; 114 give 152 + 4 = 156.
    struct Case
    {
        size_t length;
        size_t textLength;
        bool endsWithBreak;
        std::string tail; // padding at the end
    } cases[] = {
        {0, 0, false, ""},   {1, 4, false, "=="}, {2, 4, false, "="},    {13, 20, false, "=="},
        {15, 20, false, ""}, {57, 78, true, ""},  {58, 82, false, "=="}, {114, 156, true, ""},
    };
    for (const Case& c : cases) {
        std::string password;
        for (size_t i = 0; i < c.length; ++i)
            password += static_cast<char>('A' + i % 26);
        const std::string text = ScrambleArchivePassword(password);
        EXPECT_EQ(text.size(), c.textLength) << c.length;
        EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, c.endsWithBreak)
            << c.length;
        // Strips the trailing break so that the padding check sees the last base64 characters.
        const std::string noBreak = text.substr(0, text.find_last_not_of("\r\n") + 1);
        EXPECT_EQ(noBreak.substr(noBreak.size() - c.tail.size()), c.tail) << c.length;
        if (!noBreak.empty()) {
            // The character before the expected padding must not be '=', so there is no more
            // padding than listed.
            EXPECT_NE(noBreak[noBreak.size() - c.tail.size() - 1], '=') << c.length;
        }
        EXPECT_EQ(Unscramble(text), password) << c.length;
    }
}

TEST(ScrambleArchivePasswordTest, StopsAtTheTerminatorAndScramblesEveryByte)
{
    // The password ends at its first NUL, so the bytes after it change nothing.
    EXPECT_EQ(ScrambleArchivePassword(std::string("ab\0cd", 5)), ScrambleArchivePassword("ab"));
    const std::string password = "Shop_12345678";
    const std::string text = ScrambleArchivePassword(password);
    // Scrambling must hide the plain text of the title.
    EXPECT_EQ(text.find("Shop"), std::string::npos);
    EXPECT_EQ(Unscramble(text), password);
}

TEST(FormatArchivePasswordTest, TitleUnderscoreSignedTickCount)
{
    struct Case
    {
        const char* title;
        std::uint32_t tick;
        std::string expected;
    } cases[] = {
        {"Shop", 0, "Shop_0"},
        {"Shop", 2147483647u, "Shop_2147483647"},
        {"Shop", 2147483648u, "Shop_-2147483648"},
        {"Shop", 4294967295u, "Shop_-1"},
        {"", 7, "_7"},
        {"My Shop_2", 42, "My Shop_2_42"},
    };
    // The tick is printed as a signed 32-bit number: 2147483648 becomes -2147483648 and 4294967295
    // becomes -1.
    for (const Case& c : cases)
        EXPECT_EQ(FormatArchivePassword(c.title, c.tick), c.expected);
    // A non-ASCII title keeps its UTF-8 bytes.
    EXPECT_EQ(FormatArchivePassword(wxString::FromUTF8("Caf\xC3\xA9"), 1), "Caf\xC3\xA9_1");
}

TEST(EscapeXmlNameTest, AmpersandFirstApostropheKept)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&b's.txt", "a&amp;b's.txt"}, {"R&D", "R&amp;D"},         {"<x>\"y\"", "&lt;x&gt;&quot;y&quot;"},
        {"&amp;", "&amp;amp;"},         {"plain.php", "plain.php"},
    };
    // '&' is escaped before the others, so the entities it adds are not escaped again, but an
    // entity already in a name is: "&amp;" becomes "&amp;amp;". Apostrophes stay.
    for (const Case& c : cases)
        EXPECT_EQ(EscapeXmlName(c.in), c.out);
}

TEST(ZipErrorTextTest, EachCodeHasItsOwnTextNamingTheFile)
{
    const int codes[] = {1, 2, 3, 7, 9, 16, 17, 18, 19, 99};
    std::set<wxString> texts;
    for (int code : codes) {
        const wxString text = ZipErrorText(code, "/site/x.php");
        EXPECT_FALSE(text.empty());
        texts.insert(text);
    }
    // All ten codes, including the unknown 99, must give different texts.
    EXPECT_EQ(texts.size(), std::size(codes));
    for (int code : {1, 7, 17, 18, 19})
        EXPECT_NE(ZipErrorText(code, "/site/x.php").Find("/site/x.php"), wxNOT_FOUND) << code;
    EXPECT_NE(ZipErrorText(42, "").Find("42"), wxNOT_FOUND);
    // Code 18 gets a worded text about size instead of the numbered form that the unknown 42 gets.
    EXPECT_EQ(ZipErrorText(18, "/site/x.php").Find("error 18"), wxNOT_FOUND);
    EXPECT_NE(ZipErrorText(18, "/site/x.php").Find("4 GB or more"), wxNOT_FOUND);
    // Too many entries is not a file that is too large.
    EXPECT_EQ(ZipErrorText(19, "/site/65533.txt").Find("too large"), wxNOT_FOUND);
    EXPECT_NE(ZipErrorText(19, "/site/65533.txt").Find("too many files"), wxNOT_FOUND);
    EXPECT_NE(ZipErrorText(19, "/site/65533.txt").Find("65,535"), wxNOT_FOUND);
}

} // namespace
