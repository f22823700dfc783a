// Shared by the editor tests: a temporary folder of files that goes away
// with the test, and bounded waiting for the events the editor posts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace editortest {

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (wxFileName::GetTempDir() + "/korv-editor-XXXXXX").ToStdString();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = made ? wxString(made) : wxString();
    }
    ~TempFolder() { wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    wxString Path(const wxString& name) const { return m_path + "/" + name; }

    // Writes the bytes exactly as given and returns the file's path.
    wxString Write(const wxString& name, const std::string& bytes) const
    {
        wxFFile file(Path(name), "wb");
        EXPECT_TRUE(file.IsOpened());
        file.Write(bytes.data(), bytes.size());
        return Path(name);
    }

    std::string Read(const wxString& name) const
    {
        wxFFile file(Path(name), "rb");
        std::string bytes;
        if (!file.IsOpened())
            return bytes;
        bytes.resize(static_cast<size_t>(file.Length()));
        bytes.resize(file.Read(bytes.data(), bytes.size()));
        return bytes;
    }

private:
    wxString m_path;
};

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

} // namespace editortest
