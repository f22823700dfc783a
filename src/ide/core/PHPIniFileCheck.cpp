#include "ide/core/PHPIniFileCheck.h"

#include <wx/filename.h>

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
    std::string bytes;
    char buffer[10000];
    for (;;) {
        const long count = platform::ReadPipeOnce(readEnd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    platform::ClosePipeEnd(readEnd);
    // Reaps the interpreter; it has closed its output and is about to end.
    process.Wait(5000);

    strOutput = platform::FromAnsi(bytes);
    const int at = strOutput.Find("Configuration File");
    if (at != wxNOT_FOUND)
        m_strError = strOutput.Left(at);
    return strOutput;
}
