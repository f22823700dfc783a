// One entry on its way into the archive (its source, its record and what
// packing found out about it) and the working memory a packing thread reuses
// for every entry it packs. Shared by packing on the calling thread and on the
// workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/file.h>
#include <zlib.h>

#include "build/ZipFormat.h"
#include "build/ZipWriter.h"

namespace zipwriter {

constexpr std::size_t kBufferSize = 16384;
// Read size when a file is deflated: the deflate window is 32 KiB, so a read of
// two windows keeps the engine fed with few system calls.
constexpr std::size_t kDeflateInputSize = 65536;

struct DeflateStateDeleter
{
    void operator()(z_stream* zs) const
    {
        deflateEnd(zs);
        delete zs;
    }
};

// The bytes read from a source so far: their CRC-32 and their number.
struct ReadTally
{
    std::uint32_t crc = 0;
    std::uint64_t bytes = 0;

    void Add(const std::uint8_t* data, std::size_t n)
    {
        crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
        bytes += n;
    }
    // The bytes that later read, right after these.
    void Append(const ReadTally& later)
    {
        crc = static_cast<std::uint32_t>(crc32_combine(crc, later.crc, static_cast<z_off_t>(later.bytes)));
        bytes += later.bytes;
    }
};

// One segment of a large file and its packed bytes, not yet encrypted.
struct Segment
{
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> tail; // its last bytes, the next segment's dictionary
    bool tailReady = false;
    ReadTally read;
    int error = ZIP_OK;
    bool packed = false;
};

// One entry from its add until its record is kept. On one thread it lives for
// one add; with workers it waits in the queue, a worker opens its source and
// packs it, and the writer thread writes it.
struct EntryJob
{
    std::list<ZipEntryRecord> node; // holds the record; spliced into the entry list when kept
    SourceFacts facts;
    unsigned int kind = 0;
    bool stored = true;
    bool executable = false;        // a Windows program, found while packing
    std::uint32_t headerLength = 0; // 12 when encrypted
    std::uint32_t predictedSize = 0;
    std::uint8_t encryptionHeader[kEncryptionHeaderLength] = {};

    wxFile sourceFile;
    const std::uint8_t* memory = nullptr;
    std::vector<std::uint8_t> ownedMemory; // a queued memory source's own copy
    std::uint64_t sourceSize = 0;
    std::wstring sourceName; // what a failure names: a file's path, else the entry name

    // The packing's results.
    int error = ZIP_OK;       // a read failure or missing working memory
    int sourceError = ZIP_OK; // the source could not be opened: nothing of it is written
    bool torn = false;        // a segment read fewer bytes than its share
    ReadTally read;
    std::uint64_t compressedSize = 0; // without the encryption header

    // Hand-over between a worker and the writer thread, under the queue's lock.
    std::deque<std::vector<std::uint8_t>> ready;
    std::uint64_t place = 0;  // its place in the archive, counted as entries are queued
    std::size_t active = 0;   // workers packing it (or its segments) now
    bool recordReady = false; // its record is complete for its local header (or its source failed)
    bool holdsSource = false; // its open source counts against the queue's share of descriptors
    std::size_t segmentsPacked = 0;
    bool packed = false;           // the worker is done with it
    bool cancelled = false;        // the writer no longer wants its bytes
    std::vector<Segment> segments; // a large file's, else empty
    std::size_t nextSegment = 0;   // the segment the writer waits for

    // The source file is closed by its descriptor: a job may end on any
    // thread, and wx's own close reports failures through its log.
    ~EntryJob() { CloseSource(); }
    void CloseSource()
    {
        if (sourceFile.IsOpened()) {
            const int fd = sourceFile.fd();
            sourceFile.Detach();
            ::close(fd);
        }
    }

    ZipEntryRecord& Record() { return node.back(); }
};

// Where an entry's bytes go once packed and encrypted.
class EntrySink
{
public:
    virtual ~EntrySink() = default;
    // False when the bytes cannot be taken; packing of the entry stops.
    virtual bool Put(const std::uint8_t* data, std::size_t n) = 0;
};

// The working memory of one packing thread, reused for every entry it packs.
struct Packer
{
    std::unique_ptr<z_stream, DeflateStateDeleter> deflateState;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> cipherBuffer;
    std::vector<std::uint8_t> dictionary;
};

// Everything about an entry that comes before its local header: the record
// formed, the limits checked and, unless openSource is false for a file
// source, the source opened and its facts taken. Writes nothing.
int PrepareEntry(ZipWriter& w, EntryJob& job, const void* entryName, const void* source,
                 std::uint32_t sourceLength, unsigned int flags, bool openSource);

// Opens a prepared file source and completes its record from its facts.
int OpenEntrySource(EntryJob& job);

} // namespace zipwriter
