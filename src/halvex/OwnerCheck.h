// Tells the router whether a request comes from a program of the user who
// runs Halvex, so that other users of the machine cannot use the site: a
// Unix socket in the private folder (which only that user can enter) takes
// one line per connection, the client's address and port as PHP sees them,
// and answers "yes" or "no" after looking the client's socket up in the
// kernel's socket table. CHalvexApp owns one and answers whenever its socket
// is readable.
#pragma once

#include <string>

namespace halvex {

class COwnerCheck
{
public:
    // Listens at folder/kSocketName for a server on serverPort (127.0.0.1).
    // Throws CHalvexError when it cannot.
    COwnerCheck(const std::string& folder, int serverPort);
    ~COwnerCheck();
    COwnerCheck(const COwnerCheck&) = delete;
    COwnerCheck& operator=(const COwnerCheck&) = delete;

    int Fd() const { return m_listenFd; }
    // Answers every connection waiting now; a client that does not ask at
    // once is dropped, so that none holds Halvex up.
    void AnswerWaiting() const;

    static constexpr const char* kSocketName = "owner.sock";

private:
    int m_listenFd = -1;
    int m_nServerPort;
};

} // namespace halvex
