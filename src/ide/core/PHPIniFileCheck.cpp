#include "ide/core/PHPIniFileCheck.h"

#include <algorithm>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/time.h>

#include "ide/core/CommandRules.h"
#include "platform/Pipe.h"
#include "platform/Process.h"
#include "platform/Text.h"

CPHPIniFileCheck::CPHPIniFileCheck(const wxString& strRuntimeFolder) : m_strRuntimeFolder(strRuntimeFolder)
{
    if (m_strRuntimeFolder.empty()) {
        wxFileName program(platform::OwnProgramPath());
        program.AppendDir("Resource");
        program.AppendDir("bin");
        m_strRuntimeFolder = program.GetPath();
    }
}

wxString CPHPIniFileCheck::CheckIni()
{
    wxString strOutput;
    m_strError.clear();

    int readEnd = -1;
    int writeEnd = -1;
    if (!platform::CreatePipe(readEnd, writeEnd))
        return strOutput;
    // The interpreter gets no input: end of file at once.
    int inputRead = -1;
    int inputWrite = -1;
    platform::CreatePipe(inputRead, inputWrite);
    platform::ClosePipeEnd(inputWrite);
    platform::SpawnOptions options;
    options.stdinFd = inputRead;
    options.stdoutFd = writeEnd;
    options.stderrFd = writeEnd;
    options.workingFolder = m_strRuntimeFolder;
    // A check left running when korvane is killed would run on for nothing.
    options.endWithParent = true;
    platform::ProcessHandle process = platform::SpawnProcess(PhpIniCheckCommand(m_strRuntimeFolder), options);
    platform::ClosePipeEnd(inputRead);
    platform::ClosePipeEnd(writeEnd);
    if (!process.IsValid()) {
        platform::ClosePipeEnd(readEnd);
        return strOutput;
    }

    // The reads end once the interpreter has closed its ends of the pipe.
    // Bytes are gathered before conversion so that a character split
    // between two reads stays whole.
    const wxLongLong deadline = wxGetLocalTimeMillis() + m_nTimeLimitMs;
    auto timeLeft = [&]() {
        return std::max(0, static_cast<int>((deadline - wxGetLocalTimeMillis()).GetValue()));
    };
    std::string bytes;
    wxString stopped;
    char buffer[10000];
    for (;;) {
        const long count = platform::ReadPipeOnce(readEnd, buffer, sizeof buffer, timeLeft());
        if (count == platform::kPipeTimedOut) {
            stopped =
                wxString::Format(_("php did not finish checking php.ini within %d seconds and was stopped."),
                                 m_nTimeLimitMs / 1000);
            break;
        }
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
        if (bytes.size() > m_nOutputLimit) {
            bytes.resize(m_nOutputLimit);
            stopped = wxString::Format(
                _("php printed more than %zu bytes while checking php.ini and was stopped."), m_nOutputLimit);
            break;
        }
    }
    platform::ClosePipeEnd(readEnd);
    // The interpreter has closed its output and is about to end; one that
    // does not is ended here.
    if (!stopped.empty() || process.Wait(timeLeft()) != platform::WaitResult::Ended) {
        process.Terminate();
        process.Wait(-1);
    }

    strOutput = platform::FromAnsi(bytes);
    if (!stopped.empty()) {
        if (!strOutput.empty() && !strOutput.EndsWith("\n"))
            strOutput += "\n";
        strOutput += stopped + "\n";
        m_strError = stopped;
        return strOutput;
    }
    const int at = strOutput.Find("Configuration File");
    if (at != wxNOT_FOUND)
        m_strError = strOutput.Left(at);
    return strOutput;
}
