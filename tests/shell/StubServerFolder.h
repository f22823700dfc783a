// A program folder with a stub web server: a shell script at
// Resource/Halvex, where the shell looks for the server, that records what
// it was given and answers as told. Shared by the core's tests and the
// whole-program runs.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>

namespace stubserver {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Waits until path exists, at most 20 s.
inline bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 2000; ++i) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What the stub does after its answer ($OUT is its record folder). Its
// standard input goes to $OUT/stdin, which appears once the input has ended.
inline const char* const kCaptureInput = "cat > \"$OUT/stdin.part\" && mv \"$OUT/stdin.part\" \"$OUT/stdin\"";
// Closes its output first, so that a shell waiting for an answer reads end
// of file.
inline const char* const kCloseOutputThenCaptureInput =
    "exec 1>&- 2>&-; cat > \"$OUT/stdin.part\" && mv \"$OUT/stdin.part\" \"$OUT/stdin\"";
// The server ends at once; a child that it leaves behind still captures
// what reaches its input.
inline const char* const kEndLeavingInputCaptured =
    "exec 3<&0; (cat <&3 > \"$OUT/stdin.part\" && mv \"$OUT/stdin.part\" \"$OUT/stdin\") & exit 0";
inline const char* const kEnd = "exit 0";

class StubServerFolder
{
public:
    // answer: printf format text that the stub writes to its output first.
    explicit StubServerFolder(const std::string& answer, const std::string& then = kCaptureInput)
    {
        char pattern[] = "/tmp/lumbrex-server-XXXXXX";
        m_root = mkdtemp(pattern);
        mkdir((m_root + "/Resource").c_str(), 0700);
        mkdir((m_root + "/out").c_str(), 0700);
        WriteFile(Server(), "#!/bin/sh\n"
                            "OUT='" +
                                m_root +
                                "/out'\n"
                                "pwd > \"$OUT/cwd\"\n"
                                "printf '%s' \"$PATH\" > \"$OUT/path\"\n"
                                "printf '%s' \"$PHPRC\" > \"$OUT/phprc\"\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$OUT/args.part\"\n"
                                "mv \"$OUT/args.part\" \"$OUT/args\"\n"
                                "printf '" +
                                answer + "'\n" + then + "\n");
        chmod(Server().c_str(), 0755);
    }
    ~StubServerFolder() { wxFileName::Rmdir(m_root, wxPATH_RMDIR_RECURSIVE); }
    StubServerFolder(const StubServerFolder&) = delete;
    StubServerFolder& operator=(const StubServerFolder&) = delete;

    std::string Root() const { return m_root; }
    std::string ProgramFolder() const { return m_root + "/"; }
    std::string Server() const { return m_root + "/Resource/Halvex"; }
    std::string Out(const std::string& name) const { return m_root + "/out/" + name; }

    // What reached the stub's input, once that input has ended (at most
    // 20 s); a marker text when it did not end.
    std::string WaitForInput() const
    {
        return WaitForFile(Out("stdin")) ? ReadFile(Out("stdin")) : "<input did not end>";
    }

    // The stub's arguments after its program path.
    std::vector<std::string> Args() const
    {
        std::vector<std::string> args;
        const std::string all = ReadFile(Out("args"));
        for (size_t start = 0; start < all.size();) {
            const size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

private:
    std::string m_root;
};

} // namespace stubserver
