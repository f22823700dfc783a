#include "build/ZipEntryJob.h"

#include <cstring>
#include <fcntl.h>
#include <random>
#include <wx/datetime.h>

#include "build/ZipArchive.h"
#include "platform/FileDescriptor.h"
#include "platform/FileInformation.h"
#include "platform/Text.h"

namespace zipwriter {

namespace {

void StampNow(SourceFacts& facts)
{
    const wxDateTime now = wxDateTime::Now();
    facts.dos = ToDosStamp(now.GetTm(wxDateTime::Local));
    const auto seconds = static_cast<std::int32_t>(now.GetTicks());
    facts.modificationTime = facts.accessTime = facts.creationTime = seconds;
}

// Opens a file source and gathers its facts; a ZIP_* code.
int OpenFileSource(EntryJob& job)
{
    SourceFacts& facts = job.facts;
    const wxString path(job.sourceName);
    // Opened by its exact bytes: a file name need not be UTF-8 here. Without
    // blocking, so that a named pipe cannot hold the build until it is
    // refused below.
    const int fd = platform::OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return ZIP_ERROR_CREATE;
    job.sourceFile.Attach(fd);
    platform::FileInformation info;
    // Only a regular file has bytes to pack: a folder could not be opened as a
    // file where this format comes from, and a pipe or a device (a link to
    // /dev/zero) would never end.
    if (!platform::GetFileInformation(job.sourceFile.fd(), path, info) || !info.regularFile) {
        job.CloseSource();
        return ZIP_ERROR_CREATE;
    }
    job.sourceSize = info.size;

    facts.externalAttributes =
        (info.attributes &
         (platform::kFileAttributeReadOnly | platform::kFileAttributeHidden | platform::kFileAttributeSystem |
          platform::kFileAttributeDirectory | platform::kFileAttributeArchive)) |
        kUnixRegular | kUnixOwnerRead;
    if ((info.attributes & platform::kFileAttributeReadOnly) == 0)
        facts.externalAttributes |= kUnixOwnerWrite;

    facts.modificationTime = static_cast<std::int32_t>(info.lastWriteTime);
    facts.accessTime = static_cast<std::int32_t>(info.lastAccessTime);
    facts.creationTime = static_cast<std::int32_t>(info.creationTime);
    facts.dos = ToDosStamp(wxDateTime(static_cast<time_t>(info.lastWriteTime)).GetTm(wxDateTime::UTC));
    return ZIP_OK;
}

// The record's fields that follow from the source's facts and size.
int DescribeSource(EntryJob& job)
{
    const SourceFacts& facts = job.facts;
    ZipEntryRecord& record = job.Record();
    record.dosTime = facts.dos.time;
    record.dosDate = facts.dos.date;
    record.externalAttributes = facts.externalAttributes;
    record.modificationTime = facts.modificationTime;
    record.uncompressedSize = static_cast<std::uint32_t>(job.sourceSize);
    if (job.stored)
        record.compressedSize = static_cast<std::uint32_t>(job.sourceSize + job.headerLength);
    job.predictedSize = record.compressedSize;
    // Nothing is written for an entry the format could not describe.
    if (job.sourceSize + job.headerLength > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;
    // Readers of entries with a data descriptor check this byte against the
    // high byte of the DOS time.
    if (job.headerLength != 0)
        job.encryptionHeader[11] = static_cast<std::uint8_t>(record.dosTime >> 8);
    return ZIP_OK;
}

std::string ConvertName(const void* name, bool wide)
{
    if (name == nullptr)
        return std::string();
    if (!wide)
        return std::string(static_cast<const char*>(name));
    return platform::ToPathBytes(wxString(static_cast<const wchar_t*>(name))); // UTF-8 or the exact bytes
}

std::wstring SourceName(const void* name, bool wide)
{
    if (name == nullptr)
        return std::wstring();
    if (wide)
        return static_cast<const wchar_t*>(name);
    const char* ansi = static_cast<const char*>(name);
    return platform::FromPathBytes(ansi, std::strlen(ansi)).ToStdWstring();
}

} // namespace

int PrepareEntry(ZipWriter& w, EntryJob& job, const void* entryName, const void* source,
                 std::uint32_t sourceLength, unsigned int flags, bool openSource)
{
    const bool wide = (flags & ZIP_WIDE_NAMES) != 0;
    job.kind = flags & (ZIP_SOURCE_FILE | ZIP_SOURCE_MEMORY | ZIP_SOURCE_FOLDER);
    job.sourceName = SourceName(job.kind == ZIP_SOURCE_FILE ? source : entryName, wide);
    SourceFacts& facts = job.facts;
    switch (job.kind) {
    case ZIP_SOURCE_FILE: {
        if (source == nullptr)
            return ZIP_ERROR_ARGUMENT;
        if (openSource) {
            const int rc = OpenFileSource(job);
            if (rc != ZIP_OK)
                return rc;
        }
        if (entryName == nullptr)
            entryName = source;
        break;
    }
    case ZIP_SOURCE_MEMORY:
        if (source == nullptr || sourceLength == 0)
            return ZIP_ERROR_ARGUMENT;
        job.memory = static_cast<const std::uint8_t*>(source);
        job.sourceSize = sourceLength;
        StampNow(facts);
        facts.externalAttributes = kAttributesMemory;
        break;
    case ZIP_SOURCE_FOLDER:
        StampNow(facts);
        facts.externalAttributes = kAttributesFolder;
        break;
    default:
        return ZIP_ERROR_ARGUMENT;
    }

    // The record is allocated up front so that keeping it cannot fail once the
    // entry's bytes are in the archive.
    job.node.emplace_back();
    ZipEntryRecord& record = job.Record();
    record.name = ConvertName(entryName, wide);
    if (record.name.empty() || record.name.size() + 1 > kZipMaxNameBytes)
        return ZIP_ERROR_ARGUMENT;
    if ((flags & ZIP_SLASH_NAMES) == 0) {
        for (char& c : record.name) {
            if (c == '\\')
                c = '/';
        }
    }
    if (job.kind == ZIP_SOURCE_MEMORY) {
        const std::size_t slash = record.name.rfind('/');
        const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
        if (record.name.find('.', from) == std::string::npos)
            facts.externalAttributes |= kUnixOwnerExecute;
    }

    record.centralFlags = kFlagDataDescriptor;
    if (job.kind == ZIP_SOURCE_FOLDER) {
        if (record.name.back() != '/')
            record.name.push_back('/');
    } else {
        if (!w.password.empty()) {
            record.centralFlags |= kFlagEncrypted;
            job.headerLength = kEncryptionHeaderLength;
        }
        job.stored = HasStoredSuffix(record.name);
        if (!job.stored)
            record.centralFlags |= kFlagMaximumCompression;
    }
    record.method = job.stored ? 0 : 8;
    // The local header carries the flags as they stand before the engine
    // marks the entry as compressed.
    record.localFlags = record.centralFlags & ~kFlagMaximumCompression;
    if (w.acceptedEntries >= kMaxEntries)
        return ZIP_ERROR_TOO_MANY_ENTRIES;

    if (job.headerLength != 0) {
        // Four random bytes a draw: the source is slow, and every entry needs 11.
        for (std::size_t i = 0; i < 11; i += 4) {
            const std::uint32_t r = (*w.random)();
            for (std::size_t k = 0; k < 4 && i + k < 11; ++k)
                job.encryptionHeader[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
    }
    if (job.kind == ZIP_SOURCE_FILE && !job.sourceFile.IsOpened())
        return ZIP_OK; // completed once a worker has opened it
    return DescribeSource(job);
}

int OpenEntrySource(EntryJob& job)
{
    const int rc = OpenFileSource(job);
    return rc != ZIP_OK ? rc : DescribeSource(job);
}

} // namespace zipwriter
