// A read-only view of a file's bytes through a small window that moves as
// the reader asks for other parts of the file, so that a file of any size is
// shown without ever being held in memory whole (nor twice). The hex
// document owns one; the hex control reads rows through it while painting.
#pragma once

#include <cstdint>
#include <vector>
#include <wx/file.h>
#include <wx/string.h>

class CHexFileWindow
{
public:
    // windowSize: how many bytes one read of the file brings in.
    explicit CHexFileWindow(size_t windowSize = 64 * 1024);

    // Opens the file for reading (others may still read and write it). A
    // file that cannot be opened leaves the window empty; false then.
    bool Open(const wxString& path);
    void Close();

    // The file's size when it was opened.
    uint64_t GetSize() const { return m_nSize; }

    // Copies up to count bytes from offset into out; returns how many were
    // copied. Fewer than asked at the end of the file, or when the file has
    // shrunk since it was opened.
    size_t Read(uint64_t offset, uint8_t* out, size_t count);

private:
    bool Fill(uint64_t offset);

    wxFile m_file;
    uint64_t m_nSize = 0;
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
    size_t m_windowLength = 0; // bytes of m_window that hold file data
};
