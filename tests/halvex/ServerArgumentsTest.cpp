/*
 * Checks that CServerArguments::Parse reads the port, web root, archive and scrambled password
 * from a list of strings. It treats an empty archive as a test run and throws CHalvexError for a
 * malformed list.
 */
#include "halvex/ServerArguments.h"
#include "halvex/HalvexError.h"

#include <gtest/gtest.h>

using halvex::CHalvexError;
using halvex::CServerArguments;

TEST(ServerArguments, TakesPortWebRootArchiveAndPassword)
{
    const CServerArguments a =
        CServerArguments::Parse({"8080", "/out/Resource/Data", "/out/Resource/Velloc.dll", "c2Vj"});
    EXPECT_EQ(a.m_nPort, 8080);
    EXPECT_EQ(a.m_strWebRoot, "/out/Resource/Data");
    EXPECT_EQ(a.m_strArchive, "/out/Resource/Velloc.dll");
    EXPECT_EQ(a.m_strScrambledPassword, "c2Vj");
    EXPECT_FALSE(a.IsTestRun());
}

TEST(ServerArguments, EmptyArchiveIsATestRunAndTrailingBlankIsTolerated)
{
    const CServerArguments a = CServerArguments::Parse({"65535", "/site", "", "x", ""});
    EXPECT_TRUE(a.IsTestRun());
    EXPECT_EQ(a.m_nPort, 65535);
    // Four arguments with an empty archive and an empty password also parse, and port 1 is
    // accepted while 0 is refused below.
    EXPECT_EQ(CServerArguments::Parse({"1", "/site", "", ""}).m_nPort, 1);
}

TEST(ServerArguments, RefusesMalformedCommandLines)
{
    // Each case breaks one rule: too few arguments, a port that is outside 1..65535 or is not
    // plain digits, an empty web root, or a non-blank fifth argument.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"8080", "/site", ""},
        {"0", "/site", "", ""},
        {"65536", "/site", "", ""},
        {"-1", "/site", "", ""},
        {"+80", "/site", "", ""},
        {"80a", "/site", "", ""},
        {"", "/site", "", ""},
        {" 80", "/site", "", ""},
        {"999999999999", "/site", "", ""},
        {"8080", "", "", ""},
        {"8080", "/site", "", "", "extra"},
    };
    for (const auto& args : cases) {
        // Brackets make empty and space-led arguments visible in the failure message.
        std::string joined;
        for (const auto& arg : args)
            joined += "[" + arg + "]";
        EXPECT_THROW(CServerArguments::Parse(args), CHalvexError) << joined;
    }
}
