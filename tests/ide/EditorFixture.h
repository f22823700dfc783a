// Shared by the editor tests: files written and read back byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <wx/ffile.h>
#include <wx/string.h>

namespace editortest {

// Writes the bytes exactly as given and returns the path.
inline wxString WriteBytes(const wxString& path, const std::string& bytes)
{
    wxFFile file(path, "wb");
    EXPECT_TRUE(file.IsOpened()) << path;
    file.Write(bytes.data(), bytes.size());
    return path;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes;
    if (!file.IsOpened())
        return bytes;
    bytes.resize(static_cast<size_t>(file.Length()));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

} // namespace editortest
