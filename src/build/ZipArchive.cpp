#include "build/ZipArchive.h"

#include <cerrno>
#include <new>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "platform/FileDescriptor.h"

namespace zipwriter {

// The workers and the writer thread read, write and seek through the
// descriptors themselves: wx's file class reports failures through its log,
// which must not be reached from threads other than the main one (the result
// codes are the report).

namespace {

bool SeekTo(int fd, std::uint64_t offset)
{
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

void CommitArchiveCrc(ZipWriter& w)
{
    w.crcBefore = static_cast<std::uint32_t>(
        crc32_combine(w.crcBefore, w.crcHeader, static_cast<z_off_t>(w.crcHeaderLength)));
    w.crcBefore = static_cast<std::uint32_t>(
        crc32_combine(w.crcBefore, w.crcTail, static_cast<z_off_t>(w.crcTailLength)));
    w.crcHeader = w.crcTail = 0;
    w.crcHeaderLength = w.crcTailLength = 0;
}

// A write that did not reach the file whole: its error stays pending, and
// what the file holds is no longer what the running CRC-32 covers.
int WriteFailed(ZipWriter& w)
{
    w.pendingError = ZIP_ERROR_WRITE;
    w.crcKnown = false;
    return w.pendingError;
}

} // namespace

std::size_t WriteAll(int fd, const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t wrote = ::write(fd, p + done, n - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    return done;
}

bool WriteArchive(ZipWriter& w, const void* data, std::size_t n)
{
    const std::size_t wrote = WriteAll(w.output.fd(), data, n);
    w.crcTail = static_cast<std::uint32_t>(
        crc32(w.crcTail, static_cast<const Bytef*>(data), static_cast<uInt>(wrote)));
    w.crcTailLength += wrote;
    w.archiveOffset += wrote;
    if (wrote != n) {
        WriteFailed(w);
        return false;
    }
    return true;
}

int BeginEntry(ZipWriter& w, EntryJob& job)
{
    if (w.archiveOffset > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;
    // A failure before this one may have left the file position elsewhere.
    if (w.pendingError != ZIP_OK && !SeekTo(w.output.fd(), w.archiveOffset)) {
        w.pendingError = ZIP_ERROR_SEEK;
        return ZIP_ERROR_SEEK;
    }
    w.pendingError = ZIP_OK;
    ZipEntryRecord& record = job.Record();
    record.localHeaderOffset = static_cast<std::uint32_t>(w.archiveOffset);

    // Formed before anything is written: without memory, nothing is.
    std::string header;
    try {
        header = LocalHeader(record) + ExtraField(job.facts);
    } catch (const std::bad_alloc&) {
        return ZIP_ERROR_MEMORY;
    }
    CommitArchiveCrc(w);
    const bool written = WriteArchive(w, header.data(), header.size());
    // The header's bytes, apart from the data after them, in case it is rewritten.
    w.crcHeader = w.crcTail;
    w.crcHeaderLength = w.crcTailLength;
    w.crcTail = 0;
    w.crcTailLength = 0;
    return written ? ZIP_OK : w.pendingError;
}

// After the entry's data: the checks, then the rewritten header or the data
// descriptor, then the record is kept.
int CompleteEntry(ZipWriter& w, EntryJob& job)
{
    if (w.pendingError != ZIP_OK)
        return w.pendingError;
    if (job.error != ZIP_OK) {
        w.pendingError = job.error;
        return job.error;
    }
    // A file that ended early would be stored torn, with the CRC of a prefix.
    if (job.kind == ZIP_SOURCE_FILE && (job.read.bytes < job.sourceSize || job.torn))
        return ZIP_ERROR_LENGTH_CHANGED;
    if (job.read.bytes > kMaxFieldValue || job.compressedSize + job.headerLength > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;
    ZipEntryRecord& record = job.Record();
    if (job.executable)
        record.externalAttributes |= kUnixOwnerExecute;
    record.crc = job.read.crc;
    record.uncompressedSize = static_cast<std::uint32_t>(job.read.bytes);
    record.compressedSize = static_cast<std::uint32_t>(job.compressedSize + job.headerLength);
    if (job.headerLength == 0) {
        // Without encryption the header is rewritten with the final values, so
        // no data descriptor is needed.
        record.centralFlags &= ~kFlagDataDescriptor;
        record.localFlags = record.centralFlags;
    } else if (job.stored && record.compressedSize != job.predictedSize) {
        return ZIP_ERROR_LENGTH_CHANGED;
    }
    // Formed before anything is written: without memory, nothing is.
    std::string final, extra, descriptor;
    try {
        if (job.headerLength == 0) {
            final = LocalHeader(record);
            extra = ExtraField(job.facts);
        } else {
            descriptor = DataDescriptor(record);
        }
    } catch (const std::bad_alloc&) {
        return ZIP_ERROR_MEMORY;
    }

    if (job.headerLength == 0) {
        if (!SeekTo(w.output.fd(), record.localHeaderOffset)) {
            w.pendingError = ZIP_ERROR_SEEK;
            return w.pendingError;
        }
        if (WriteAll(w.output.fd(), final.data(), final.size()) != final.size())
            return WriteFailed(w);
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(final.data()), static_cast<uInt>(final.size()));
        w.crcHeader = static_cast<std::uint32_t>(
            crc32(crc, reinterpret_cast<const Bytef*>(extra.data()), static_cast<uInt>(extra.size())));
        if (!SeekTo(w.output.fd(), w.archiveOffset)) {
            w.pendingError = ZIP_ERROR_SEEK;
            return w.pendingError;
        }
    } else {
        if (!WriteArchive(w, descriptor.data(), descriptor.size()))
            return w.pendingError;
        record.centralFlags = record.localFlags;
    }

    w.entries.splice(w.entries.end(), job.node);
    return ZIP_OK;
}

int FinishArchive(ZipWriter& w)
{
    if (w.pendingError != ZIP_OK)
        return w.pendingError;
    const std::uint64_t directoryOffset = w.archiveOffset;
    std::string block;
    for (const ZipEntryRecord& record : w.entries) {
        block += CentralRecord(record);
        if (block.size() >= kBufferSize) {
            if (!WriteArchive(w, block.data(), block.size()))
                return w.pendingError;
            block.clear();
        }
    }
    const std::uint64_t directorySize = w.archiveOffset + block.size() - directoryOffset;
    if (directoryOffset > kMaxFieldValue || directoryOffset + directorySize > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;
    AppendEndRecord(block, w.entries.size(), static_cast<std::uint32_t>(directorySize),
                    static_cast<std::uint32_t>(directoryOffset));
    if (!WriteArchive(w, block.data(), block.size()))
        return w.pendingError;
    CommitArchiveCrc(w);
    return ZIP_OK;
}

bool ReadBackCrc(const wxString& path, std::uint32_t& crc)
{
    wxFile file(platform::OpenPath(path, O_RDONLY));
    if (!file.IsOpened())
        return false;
    std::vector<std::uint8_t> block(kDeflateInputSize);
    crc = 0;
    for (;;) {
        const ssize_t got = file.Read(block.data(), block.size());
        if (got == wxInvalidOffset)
            return false;
        if (got == 0)
            return true;
        crc = static_cast<std::uint32_t>(crc32(crc, block.data(), static_cast<uInt>(got)));
    }
}

} // namespace zipwriter
