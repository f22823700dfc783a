// The archive file and the writer's state behind a handle: writing bytes with
// the running CRC-32, each entry's local header before its data and its
// checks, rewritten header or data descriptor after them, and the central
// directory at the end. Only one thread at a time writes: the calling thread,
// or the writer thread when entries are packed on workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <wx/file.h>
#include <wx/string.h>

#include "build/Crc32.h"
#include "build/ZipEntryJob.h"
#include "build/ZipFormat.h"

namespace zipwriter {
class ZipQueue;
}

// The state behind a handle. One per archive; ZipWriterFinish frees it.
struct ZipWriter
{
    wxFile output;
    wxString path;
    std::string password;
    std::unique_ptr<std::random_device> random; // only with a password
    CRC_32 crc32;
    unsigned int threads = 0; // 0: one per core
    std::unique_ptr<zipwriter::ZipQueue> queue;
    zipwriter::Packer packer; // the calling thread's, when it packs itself

    // Bytes actually in the file: every later offset stays true even after a
    // failed write, so a failure never shifts the entries that follow it.
    std::uint64_t archiveOffset = 0;
    int pendingError = ZIP_OK;
    std::list<zipwriter::ZipEntryRecord> entries; // in the order of the successful adds
    std::size_t acceptedEntries = 0;              // kept or queued
    std::wstring failedSource;

    // The CRC-32 of the archive as it is written: the bytes before the current
    // entry's local header, that header (its final form once rewritten) and
    // the bytes after it. Unknown once a write failed part-way.
    std::uint32_t crcBefore = 0;
    std::uint32_t crcHeader = 0;
    std::uint64_t crcHeaderLength = 0;
    std::uint32_t crcTail = 0;
    std::uint64_t crcTailLength = 0;
    bool crcKnown = true;
};

namespace zipwriter {

// Writes all of data at the file's current position; the number of bytes
// that reached the file, which is less than n only on failure.
std::size_t WriteAll(int fd, const void* data, std::size_t n);

// Appends bytes (already encrypted where they must be) to the archive. A
// failure leaves its code pending and false is returned.
bool WriteArchive(ZipWriter& w, const void* data, std::size_t n);

// Writes the entry's local header at the archive offset.
int BeginEntry(ZipWriter& w, EntryJob& job);

// After the entry's data: the checks, then the rewritten header or the data
// descriptor, then the record is kept.
int CompleteEntry(ZipWriter& w, EntryJob& job);

// The central directory and the end record, unless an error is pending.
int FinishArchive(ZipWriter& w);

// The CRC-32 of a closed archive file, read back: for the rare archive where
// a failed write left bytes whose content the writer cannot vouch for.
bool ReadBackCrc(const wxString& path, std::uint32_t& crc);

// The archive file as the sink: packing on the calling thread.
class ArchiveSink : public EntrySink
{
public:
    explicit ArchiveSink(ZipWriter& w) : m_w(w) {}
    bool Put(const std::uint8_t* data, std::size_t n) override { return WriteArchive(m_w, data, n); }

private:
    ZipWriter& m_w;
};

} // namespace zipwriter
