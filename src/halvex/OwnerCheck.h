// Tells the router whether a request comes from a program of the user who
// runs Halvex, so that other users of the machine cannot use the site: a
// Unix socket in the private folder (which only that user can enter) takes
// lines of the client's address and port as PHP sees them, and answers each
// with "yes" or "no" and the question after looking the client's socket up
// in the kernel's socket table. Each PHP worker keeps its connection across
// its requests, and each connection is answered on a thread of its own, so
// that a request waits neither for a new connection nor for another worker's
// question. CHalvexApp owns one and accepts whenever its socket is readable.
#pragma once

#include <atomic>
#include <list>
#include <string>
#include <thread>

namespace platform {
class CSocketTable;
}

namespace halvex {

class COwnerCheck
{
public:
    // Listens at folder/kSocketName for a server on serverPort (127.0.0.1).
    // Throws CHalvexError when it cannot.
    COwnerCheck(const std::string& folder, int serverPort);
    // Closes every connection and waits for the threads that answer them.
    ~COwnerCheck();
    COwnerCheck(const COwnerCheck&) = delete;
    COwnerCheck& operator=(const COwnerCheck&) = delete;

    int Fd() const { return m_listenFd; }
    // Accepts every connection waiting now and answers it on a thread of its
    // own for as long as it stays open. Past kMaxAnswerers open connections,
    // a connection gets one answer at once and is closed; a client that does
    // not ask at once then is dropped, so that none holds Halvex up.
    void AcceptWaiting();

    // "yes <question>\n" or "no <question>\n" for the question "<address>
    // <port>"; the question comes back so that an answer can never be taken
    // for the answer to another question.
    std::string Answer(const std::string& question, platform::CSocketTable& table) const;

    static constexpr const char* kSocketName = "owner.sock";
    // Far more than PHP's workers, which keep one connection each.
    static constexpr size_t kMaxAnswerers = 64;

private:
    struct CAnswerer
    {
        int m_fd = -1;
        std::atomic<bool> m_bDone{false};
        std::thread m_thread;
    };
    void AnswerConnection(CAnswerer& answerer) const;
    void AnswerOnce(int fd) const;
    // Joins the threads whose connection has closed.
    void ReapAnswerers();

    int m_listenFd = -1;
    int m_nServerPort;
    std::list<CAnswerer> m_answerers;
};

} // namespace halvex
