#include "ide/core/HexFileWindow.h"

#include <algorithm>
#include <cstring>

#include "platform/WholeFile.h"

CHexFileWindow::CHexFileWindow(size_t windowSize) : m_window(std::max<size_t>(windowSize, 16))
{
}

bool CHexFileWindow::Open(const wxString& path)
{
    Close();
    // By its exact name, which need not be UTF-8; an unreadable file shows as
    // an empty viewer, no message.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    m_file.Attach(fd);
    const wxFileOffset length = m_file.Length();
    m_nSize = length > 0 ? static_cast<uint64_t>(length) : 0;
    return true;
}

void CHexFileWindow::Close()
{
    if (m_file.IsOpened())
        m_file.Close();
    m_nSize = 0;
    m_windowStart = 0;
    m_windowLength = 0;
}

bool CHexFileWindow::Fill(uint64_t offset)
{
    // Windows start on multiples of their size, so rows read in order
    // cross into a new window only at its end.
    const uint64_t start = offset - offset % m_window.size();
    m_windowLength = 0;
    m_windowStart = start;
    if (!m_file.IsOpened() || m_file.Seek(static_cast<wxFileOffset>(start)) == wxInvalidOffset)
        return false;
    const ssize_t got = m_file.Read(m_window.data(), m_window.size());
    if (got == wxInvalidOffset || got <= 0)
        return false;
    m_windowLength = static_cast<size_t>(got);
    return true;
}

size_t CHexFileWindow::Read(uint64_t offset, uint8_t* out, size_t count)
{
    size_t copied = 0;
    while (copied < count && offset + copied < m_nSize) {
        const uint64_t at = offset + copied;
        if (at < m_windowStart || at >= m_windowStart + m_windowLength) {
            if (!Fill(at) || at >= m_windowStart + m_windowLength)
                break;
        }
        const size_t inWindow = static_cast<size_t>(at - m_windowStart);
        const size_t n = std::min(count - copied, m_windowLength - inWindow);
        std::memcpy(out + copied, m_window.data() + inWindow, n);
        copied += n;
    }
    return copied;
}
