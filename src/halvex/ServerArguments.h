// The command line that lumbrex forms for the web server program: port, web
// root, archive path (empty in a test run) and the scrambled archive password.
// Parsed once by CHalvexApp at start-up.
#pragma once

#include <string>
#include <vector>

namespace halvex {

struct CServerArguments
{
    int m_nPort = 0;
    std::string m_strWebRoot;
    std::string m_strArchive;
    std::string m_strScrambledPassword;

    bool IsTestRun() const { return m_strArchive.empty(); }

    // args are the arguments after the program path. lumbrex ends its
    // command line in a blank, so empty arguments after the fourth are
    // tolerated; anything else that does not fit throws CHalvexError.
    static CServerArguments Parse(const std::vector<std::string>& args);
};

} // namespace halvex
