// Small file-system helpers shared by the build tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/string.h>

namespace buildtest {

// A fresh folder under the temporary folder, removed with its contents when
// the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (wxFileName::GetTempDir() + "/korv-build-XXXXXX").ToStdString();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            std::system(("chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'").c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& content)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Undoes the archive password's scrambling independently of the build:
// base64 (checking the line layout: CR LF only after each 76 characters of
// full groups), then XOR with the scrambling key.
std::string Unscramble(const std::string& text);

// Every file below the folder, as relative path → content ("/"-separated;
// folders end in "/" and map to an empty text). Links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder);

} // namespace buildtest
