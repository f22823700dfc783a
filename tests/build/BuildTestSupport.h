// Small file-system helpers shared by the build tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/TempFolder.h"
#include <wx/filename.h>
#include <wx/string.h>

namespace buildtest {

using korvtest::TempFolder;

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
