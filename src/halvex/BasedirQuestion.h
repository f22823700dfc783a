// Which open_basedir PHP has from the user's php.ini: a PHP started as the
// server will be (the same program from PATH, environment and php.ini) is
// asked at construction, and its answer is taken when the server is about to
// start, so that the PHP's own start-up runs beside Halvex's other work (the
// archive's unpacking) instead of before the server's.
// CHalvexApp makes one at the start of each run.
#pragma once

#include <string>
#include <sys/types.h>

namespace halvex {

class CBasedirQuestion
{
public:
    // Starts the question; envp is the environment the server gets.
    explicit CBasedirQuestion(char* const* envp);
    // Ends an unanswered question's PHP.
    ~CBasedirQuestion();
    CBasedirQuestion(const CBasedirQuestion&) = delete;
    CBasedirQuestion& operator=(const CBasedirQuestion&) = delete;

    // The value ("" when PHP has none, does not say within the time limit,
    // or cannot be started); waits for it the first time.
    const std::string& Answer();

    // How long PHP may take to answer: it takes milliseconds. One that says
    // nothing by then is started as the server as it is, and fails or not
    // on its own.
    static constexpr int kLimitMs = 3000;

private:
    void End();

    pid_t m_pid = -1;
    int m_outputFd = -1;
    bool m_bAnswered = false;
    std::string m_strAnswer;
};

} // namespace halvex
