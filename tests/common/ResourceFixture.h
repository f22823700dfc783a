// Helpers for tests that edit program files: a private temporary folder
// (common/TempFolder.h) and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TempFolder.h"

namespace korvtest {

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void CopyFile(const std::string& from, const std::string& to)
{
    WriteBytes(to, ReadBytes(from));
}

// Runs a shell command and returns what it wrote to standard output.
inline std::string RunAndRead(const std::string& command, int* status = nullptr)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int rc = pclose(pipe);
        if (status)
            *status = rc;
    }
    return output;
}

// The .res bytes that a program file carries before its 16-byte footer
// (length, then "KorvRes1"), read without the resource layer; empty when it
// has none.
inline std::vector<std::uint8_t> ResSectionOf(const std::string& programPath)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(programPath);
    if (bytes.size() < 16 || std::string(bytes.end() - 8, bytes.end()) != "KorvRes1")
        return {};
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | bytes[bytes.size() - 16 + size_t(i)];
    if (length > bytes.size() - 16)
        return {};
    return std::vector<std::uint8_t>(bytes.end() - 16 - std::ptrdiff_t(length), bytes.end() - 16);
}

} // namespace korvtest
