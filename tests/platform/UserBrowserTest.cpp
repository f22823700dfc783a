// The user's web browser: the web addresses it may be given, the commands
// that open one, and the start of the first command that starts.
#include <gtest/gtest.h>

#include "platform/UserBrowser.h"

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ResourceFixture.h"
#include "common/ScopedEnv.h"
#include "platform/Text.h"

namespace {

using korvtest::ScopedEnv;
using korvtest::TempFolder;

using platform::ProcessHandle;
using platform::WaitResult;

TEST(NormaliseWebAddress, OnlyAbsoluteHttpAddressesEachAsOneArgumentThatStartsWithHttp)
{
    struct Case
    {
        std::string text;    // may hold a NUL
        const char* address; // null: refused
    };
    const Case cases[] = {
        {"https://example.com/a?b=1#c", "https://example.com/a?b=1#c"},
        {"HTTP://Example.com:8080/x", "http://Example.com:8080/x"},
        {"http://user:pw@127.0.0.1:81/", "http://user:pw@127.0.0.1:81/"},
        {"https://example.com", "https://example.com"},
        // As a browser reads an address: blanks and controls dropped at
        // either end, tabs and line breaks inside.
        {" \t https://example.com/ \n", "https://example.com/"},
        {"https://exam\tple.com/a\r\nb", "https://example.com/ab"},
        // Blanks and what no URL holds unescaped are escaped, so the
        // address stays one word wherever it goes.
        {"http://127.0.0.1:8080/a b.php?x=\"1\"&y=<2>|`{^}\\",
         "http://127.0.0.1:8080/a%20b.php?x=%221%22&y=%3C2%3E%7C%60%7B%5E%7D%5C"},
        {"http://127.0.0.1/caf\xC3\xA9?q=%41", "http://127.0.0.1/caf%C3%A9?q=%41"},
        // A Windows-style path, as a browser reads it; the query keeps its
        // backslash, escaped.
        {"http://127.0.0.1:8080/sub\\page.php?p=a\\b#x\\y",
         "http://127.0.0.1:8080/sub/page.php?p=a%5Cb#x%5Cy"},
        // Options, for the browser or for xdg-open.
        {"--gpu-launcher=/bin/touch /tmp/pwned", nullptr},
        {" -new-window https://example.com/", nullptr},
        {"-https://example.com/", nullptr},
        // Relative addresses: the page resolves its own before it asks.
        {"page.html", nullptr},
        {"/index.php", nullptr},
        {"//example.com/x", nullptr},
        {"", nullptr},
        // Other schemes.
        {"javascript:alert(1)", nullptr},
        {"JavaScript://example.com/%0aalert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"about:blank", nullptr},
        {"ftp://example.com/", nullptr},
        // No host, or one that is not a host.
        {"http:example.com", nullptr},
        {"http:/example.com", nullptr},
        {"http://", nullptr},
        {"http:///etc/passwd", nullptr},
        {"https://exa mple.com/", nullptr},
        {"https://ex\xC3\xA4mple.com/", nullptr},
        {"http://a\"b/", nullptr},
        // A host that is no host: only a port, only a user, empty brackets,
        // brackets around a name, a port that is not a number, a NUL that
        // would end the address where it becomes a C string.
        {"http://::80/x", nullptr},
        {"http://@/", nullptr},
        {"http://user:pw@/x", nullptr},
        {"http://user@:80/x", nullptr},
        {"http://[]/", nullptr},
        {"http://[example.com]/", nullptr},
        {"http://a[b]/", nullptr},
        {"http://example.com:8o/", nullptr},
        {std::string("http://127.0.0.1\0.example.com/x", 31), nullptr},
        {std::string("http://exa\0mple.com", 19), nullptr},
        // What a host may be.
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://a@b@example.com/", "http://a@b@example.com/"},
        {"http://example.com:/", "http://example.com:/"},
    };
    for (const Case& c : cases) {
        wxString address = "unchanged";
        const bool taken =
            platform::NormaliseWebAddress(wxString::FromUTF8(c.text.data(), c.text.size()), address);
        EXPECT_EQ(taken, c.address != nullptr) << c.text;
        EXPECT_EQ(address, c.address ? wxString::FromUTF8(c.address) : wxString("unchanged")) << c.text;
    }
}

TEST(UserBrowserCommands, BrowserListThenDebianAlternativeThenXdgOpen)
{
    TempFolder withAlternative, empty;
    const std::string alternative = withAlternative.Path() + "/x-www-browser";
    close(open(alternative.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0700));
    const wxString url = "http://127.0.0.1:8080/a b.php?x=1&y=%s";
    using Commands = std::vector<std::vector<wxString>>;
    const std::vector<wxString> xdgOpen{"xdg-open", url};

    struct Case
    {
        const char* browser; // null: unset
        Commands first;      // before xdg-open
    };
    const Case cases[] = {
        {"/opt/stub", {{"/opt/stub", url}}},
        // A list; %s stands for the URL inside a word; %% is a percent sign;
        // blanks separate words; empty commands are passed over.
        {"::firefox --new-window %s: lynx -dump :w3m 'x=%s' 100%%",
         {{"firefox", "--new-window", url}, {"lynx", "-dump", url}, {"w3m", "'x=" + url + "'", "100%"}}},
        {"", {}},
        {nullptr, {}},
    };
    ScopedEnv path("PATH", empty.Path().c_str());
    for (const Case& c : cases) {
        ScopedEnv browser("BROWSER", c.browser);
        Commands expected = c.first;
        expected.push_back(xdgOpen);
        EXPECT_EQ(platform::UserBrowserCommands(url), expected) << (c.browser ? c.browser : "(unset)");
    }
    {
        // A program named by bytes that are not UTF-8 is started by them.
        ScopedEnv browser("BROWSER", "/opt/caf\xE9/stub %s");
        EXPECT_EQ(platform::UserBrowserCommands(url).front(),
                  (std::vector<wxString>{platform::FromPathBytes("/opt/caf\xE9/stub"), url}));
    }
    ScopedEnv browser("BROWSER", "stub");
    ScopedEnv both("PATH", (empty.Path() + ":" + withAlternative.Path()).c_str());
    EXPECT_EQ(platform::UserBrowserCommands(url), (Commands{{"stub", url}, {"x-www-browser", url}, xdgOpen}));
}

// A browser that writes its arguments, one a line, to a file.
class RecordingBrowser
{
public:
    explicit RecordingBrowser(const TempFolder& temp)
        : m_program(temp.Path() + "/stub"), m_record(temp.Path() + "/record")
    {
        std::ofstream(m_program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_record << "'\n";
        chmod(m_program.c_str(), 0755);
    }
    const std::string& Program() const { return m_program; }
    bool Started() const { return access(m_record.c_str(), F_OK) == 0; }
    // What it was given; forgets it.
    std::string TakeRecord() const
    {
        std::ifstream in(m_record);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(m_record.c_str());
        return text;
    }

private:
    std::string m_program;
    std::string m_record;
};

TEST(StartUserBrowser, TheFirstCommandThatStartsGetsTheUrl)
{
    TempFolder temp;
    const RecordingBrowser stub(temp);
    ScopedEnv browser("BROWSER", ("/no/such/browser %s:" + stub.Program() + " --new %s").c_str());
    ProcessHandle started = platform::StartUserBrowser("http://127.0.0.1:8080/x?a=1;b=$(id)");
    ASSERT_TRUE(started.IsValid());
    EXPECT_EQ(started.Wait(10000), WaitResult::Ended);
    EXPECT_EQ(stub.TakeRecord(), "--new\nhttp://127.0.0.1:8080/x?a=1;b=$(id)\n");
}

TEST(StartUserBrowser, OnlyAWebAddressStartsTheBrowserAndItGetsItAsOneArgument)
{
    TempFolder temp;
    const RecordingBrowser stub(temp);
    // The address as the only argument, and inside a word.
    for (const char* browser : {"%s", "%s --new-tab=%s"}) {
        ScopedEnv env("BROWSER", (stub.Program() + " " + browser).c_str());
        for (const char* text :
             {"--gpu-launcher=/bin/touch /tmp/pwned", "-x", "page.html", "javascript:alert(1)"}) {
            EXPECT_FALSE(platform::StartUserBrowser(text).IsValid()) << text;
            EXPECT_FALSE(stub.Started()) << text;
        }
        ProcessHandle started = platform::StartUserBrowser(" https://example.com/a b");
        ASSERT_TRUE(started.IsValid());
        EXPECT_EQ(started.Wait(10000), WaitResult::Ended);
        EXPECT_EQ(stub.TakeRecord(),
                  std::string(browser) == "%s"
                      ? "https://example.com/a%20b\n"
                      : "https://example.com/a%20b\n--new-tab=https://example.com/a%20b\n");
    }
}

} // namespace
