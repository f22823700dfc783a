/*
 * Turns the argument list after the program path into a CServerArguments. It checks the count, the
 * port and the web root, and throws CHalvexError on anything that does not fit.
 */
#include "halvex/ServerArguments.h"

#include "halvex/HalvexError.h"

namespace halvex {

namespace {

// Example: "08080" gives 8080, while "70000" passes the length check but fails the range check.
int ParsePort(const std::string& text)
{
    // Plain decimal only: no sign, no blanks, no hex; leading zeros are harmless.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        throw CHalvexError("bad port \"" + text + "\" (expected a number from 1 to 65535)");
    // The text is at most five digits, so stoi cannot overflow here.
    const int port = std::stoi(text);
    if (port < 1 || port > 65535)
        throw CHalvexError("bad port \"" + text + "\" (expected a number from 1 to 65535)");
    return port;
}

} // namespace

CServerArguments CServerArguments::Parse(const std::vector<std::string>& args)
{
    if (args.size() < 4)
        throw CHalvexError("usage: Halvex <port> <web root> <archive> <scrambled password>");
    for (size_t i = 4; i < args.size(); ++i)
        if (!args[i].empty())
            throw CHalvexError("unexpected argument \"" + args[i] + "\"");

    CServerArguments parsed;
    parsed.m_nPort = ParsePort(args[0]);
    parsed.m_strWebRoot = args[1];
    parsed.m_strArchive = args[2];
    parsed.m_strScrambledPassword = args[3];
    // The archive may be empty, which marks a test run, but the web root may not.
    if (parsed.m_strWebRoot.empty())
        throw CHalvexError("the web root argument is empty");
    return parsed;
}

} // namespace halvex
