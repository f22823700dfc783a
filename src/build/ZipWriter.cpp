#include "build/ZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/datetime.h>
#include <wx/file.h>
#include <wx/log.h>
#include <zlib.h>

#include "build/Crc32.h"
#include "platform/FileInformation.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t kBufferSize = 16384;
// Read size when a file is deflated: the deflate window is 32 KiB, so a read of
// two windows keeps the engine fed with few system calls.
constexpr std::size_t kDeflateInputSize = 65536;
// A worker hands an entry's output to the writer in pieces of this size, so
// that a large file is never held whole.
constexpr std::size_t kChunkSize = 256 * 1024;
// Packed bytes that may wait for the writer, across all entries. The entry
// being written is exempt, so the queue always moves.
constexpr std::size_t kWaitingBytesLimit = 24 * 1024 * 1024;
// Entries queued and not yet written; each may hold its source file open.
constexpr std::size_t kMaxQueuedEntries = 256;
// A deflated file larger than this is packed in segments of kSegmentSize on
// several workers at once: each segment is deflated on its own with the 32 KiB
// before it as its dictionary and ends in a sync flush (the last one in the
// final block), so the segments join into one deflate stream.
constexpr std::uint64_t kSplitThreshold = 4 * 1024 * 1024;
constexpr std::uint64_t kSegmentSize = 1024 * 1024;
constexpr std::size_t kDictionarySize = 32768;
constexpr std::uint32_t kEncryptionHeaderLength = 12;
constexpr std::uint16_t kLocalExtraLength = 17;
constexpr std::uint16_t kCentralExtraLength = 9;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 0x0B17;
constexpr std::uint64_t kMaxFieldValue = 0xFFFFFFFFu;
constexpr std::size_t kMaxEntries = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagMaximumCompression = 0x0002;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;

constexpr std::uint32_t kAttributesFolder = 0x41C00010u;
constexpr std::uint32_t kAttributesMemory = 0x81800000u;
constexpr std::uint32_t kUnixRegular = 0x80000000u;
constexpr std::uint32_t kUnixOwnerRead = 0x01000000u;
constexpr std::uint32_t kUnixOwnerWrite = 0x00800000u;
constexpr std::uint32_t kUnixOwnerExecute = 0x00400000u;

// Extensions of data that is already compressed; such entries are stored.
const char* const kStoredSuffixes[] = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};

// One per successfully added entry, until the central directory is written.
struct ZipEntryRecord
{
    std::uint16_t centralFlags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t localFlags = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
    std::int32_t modificationTime = 0;
    std::string name; // UTF-8, "/" separated
};

// Little-endian field writer for headers.
class ByteSink
{
public:
    explicit ByteSink(std::string& out) : m_out(out) {}
    void U16(std::uint32_t v)
    {
        m_out.push_back(static_cast<char>(v & 0xFF));
        m_out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U8(std::uint32_t v) { m_out.push_back(static_cast<char>(v & 0xFF)); }
    void Bytes(const std::string& s) { m_out.append(s); }

private:
    std::string& m_out;
};

// The traditional PKWARE stream cipher (APPNOTE 6.1).
class PkwareCipher
{
public:
    explicit PkwareCipher(const std::uint32_t* crcTable) : m_table(crcTable) {}

    void Start(const std::string& password)
    {
        m_keys[0] = 0x12345678u;
        m_keys[1] = 0x23456789u;
        m_keys[2] = 0x34567890u;
        for (unsigned char c : password)
            Advance(c);
    }

    void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t t = (m_keys[2] & 0xFFFFu) | 2u;
            const std::uint8_t plain = in[i];
            out[i] = static_cast<std::uint8_t>(plain ^ ((t * (t ^ 1u)) >> 8));
            Advance(plain);
        }
    }

private:
    std::uint32_t CrcByte(std::uint32_t crc, std::uint8_t b) const
    {
        return m_table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    }

    void Advance(std::uint8_t plain)
    {
        m_keys[0] = CrcByte(m_keys[0], plain);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFFu)) * 134775813u + 1u;
        m_keys[2] = CrcByte(m_keys[2], static_cast<std::uint8_t>(m_keys[1] >> 24));
    }

    const std::uint32_t* m_table;
    std::uint32_t m_keys[3] = {};
};

struct DeflateStateDeleter
{
    void operator()(z_stream* zs) const
    {
        deflateEnd(zs);
        delete zs;
    }
};

struct DosStamp
{
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

DosStamp ToDosStamp(const wxDateTime::Tm& tm)
{
    DosStamp stamp;
    stamp.time = static_cast<std::uint16_t>(tm.hour << 11 | tm.min << 5 | tm.sec / 2);
    stamp.date =
        static_cast<std::uint16_t>((tm.year - 1980) << 9 | (static_cast<int>(tm.mon) + 1) << 5 | tm.mday);
    return stamp;
}

std::uint32_t ReadLe32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool HasStoredSuffix(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot);
    for (const char* suffix : kStoredSuffixes) {
        if (extension.size() != std::strlen(suffix))
            continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size() && same; ++i) {
            char c = extension[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == suffix[i];
        }
        if (same)
            return true;
    }
    return false;
}

// The original marks Windows programs owner-executable: an "MZ" stub whose
// header pointer leads to an MZ, NE, LE or PE signature.
bool LooksExecutable(int fd, std::uint64_t size)
{
    if (size <= 40)
        return false;
    // Positioned reads: the file's offset stays at its start for the data.
    std::uint8_t head[64] = {};
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || head[0] != 'M' ||
        head[1] != 'Z')
        return false;
    const std::uint64_t p = ReadLe32(head + 60);
    if (p + 52 >= size)
        return false;
    std::uint8_t signature[4] = {};
    if (::pread(fd, signature, sizeof signature, static_cast<off_t>(p)) !=
        static_cast<ssize_t>(sizeof signature))
        return false;
    const std::uint32_t value = ReadLe32(signature);
    return value == 0x00005A4Du || value == 0x0000454Eu || value == 0x0000454Cu || value == 0x00004550u;
}

// Everything the add needs to know about its source before the header.
struct SourceFacts
{
    std::uint32_t externalAttributes = 0;
    DosStamp dos;
    std::int32_t modificationTime = 0;
    std::int32_t accessTime = 0;
    std::int32_t creationTime = 0;
};

// One segment of a large file and its packed bytes, not yet encrypted.
struct Segment
{
    std::vector<std::uint8_t> output;
    std::uint32_t crc = 0;
    std::uint64_t bytesRead = 0;
    int error = ZIP_OK;
    bool packed = false;
};

// One entry from the moment its source is opened until its record is kept.
// On one thread it lives for one add; with workers it waits in the queue, is
// packed by a worker and written by the writer thread.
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
    int error = ZIP_OK; // a read failure or missing working memory
    std::uint32_t crc = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t compressedSize = 0; // without the encryption header

    // Hand-over between a worker and the writer thread, under the queue's lock.
    std::deque<std::vector<std::uint8_t>> ready;
    std::size_t active = 0;        // workers packing it (or its segments) now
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

class ZipQueue;

} // namespace

// The state behind a handle. One per archive; ZipWriterFinish frees it.
struct ZipWriter
{
    wxFile output;
    wxString path;
    std::string password;
    std::unique_ptr<std::random_device> random; // only with a password
    CRC_32 crc32;
    unsigned int threads = 0; // 0: one per core
    std::unique_ptr<ZipQueue> queue;
    Packer packer; // the calling thread's, when it packs itself

    // Bytes actually in the file: every later offset stays true even after a
    // failed write, so a failure never shifts the entries that follow it.
    std::uint64_t archiveOffset = 0;
    int pendingError = ZIP_OK;
    std::list<ZipEntryRecord> entries; // in the order of the successful adds
    std::size_t acceptedEntries = 0;   // kept or queued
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

namespace {

// The workers and the writer thread read, write and seek through the
// descriptors themselves: wx's file class reports failures through its log,
// which must not be reached from threads other than the main one (the result
// codes are the report).

// Writes all of data at the file's current position; the number of bytes
// that reached the file, which is less than n only on failure.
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

bool SeekTo(int fd, std::uint64_t offset)
{
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

ssize_t ReadSome(int fd, void* into, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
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

// Appends bytes (already encrypted where they must be) to the archive. A
// failure leaves its code pending and false is returned.
bool WriteArchive(ZipWriter& w, const void* data, std::size_t n)
{
    const std::size_t wrote = WriteAll(w.output.fd(), data, n);
    w.crcTail = static_cast<std::uint32_t>(
        crc32(w.crcTail, static_cast<const Bytef*>(data), static_cast<uInt>(wrote)));
    w.crcTailLength += wrote;
    w.archiveOffset += wrote;
    if (wrote != n) {
        w.pendingError = ZIP_ERROR_WRITE;
        w.crcKnown = false;
        return false;
    }
    return true;
}

// The fields that the local header and the central record share, from
// "version needed" to the extra field's length.
void SharedHeaderFields(ByteSink& s, const ZipEntryRecord& r, std::uint16_t flags, std::uint16_t extraLength)
{
    s.U16(kVersionNeeded);
    s.U16(flags);
    s.U16(r.method);
    s.U16(r.dosTime);
    s.U16(r.dosDate);
    s.U32(r.crc);
    s.U32(r.compressedSize);
    s.U32(r.uncompressedSize);
    s.U16(static_cast<std::uint32_t>(r.name.size()));
    s.U16(extraLength);
}

// The local header up to the name; the extra field follows it.
std::string LocalHeader(const ZipEntryRecord& r)
{
    std::string out;
    ByteSink s(out);
    s.U32(0x04034B50u);
    SharedHeaderFields(s, r, r.localFlags, kLocalExtraLength);
    s.Bytes(r.name);
    return out;
}

std::string CentralRecord(const ZipEntryRecord& r)
{
    std::string out;
    ByteSink s(out);
    s.U32(0x02014B50u);
    s.U16(kVersionMadeBy);
    SharedHeaderFields(s, r, r.centralFlags, kCentralExtraLength);
    s.U16(0); // comment length
    s.U16(0); // disk number start
    s.U16(0); // internal attributes
    s.U32(r.externalAttributes);
    s.U32(r.localHeaderOffset);
    s.Bytes(r.name);
    // Extended timestamp: modification time only.
    s.Bytes("UT");
    s.U16(5);
    s.U8(1);
    s.U32(static_cast<std::uint32_t>(r.modificationTime));
    return out;
}

// ---------------------------------------------------------------------------
// Packing one entry: its source through deflate (or stored) and the cipher.

// The packed bytes of one entry on their way to a sink, through the cipher
// when the entry is encrypted.
class PackedOutput
{
public:
    PackedOutput(EntrySink& sink, Packer& packer, const std::uint32_t* crcTable)
        : m_sink(sink), m_packer(packer), m_cipher(crcTable)
    {
    }

    void StartCipher(const std::string& password)
    {
        m_cipher.Start(password);
        m_encrypting = true;
    }

    bool Put(const std::uint8_t* data, std::size_t n)
    {
        if (!m_encrypting)
            return m_sink.Put(data, n);
        std::vector<std::uint8_t>& buffer = m_packer.cipherBuffer;
        while (n > 0) {
            const std::size_t piece = std::min(n, buffer.size());
            m_cipher.Encrypt(data, buffer.data(), piece);
            if (!m_sink.Put(buffer.data(), piece))
                return false;
            data += piece;
            n -= piece;
        }
        return true;
    }

private:
    EntrySink& m_sink;
    Packer& m_packer;
    PkwareCipher m_cipher;
    bool m_encrypting = false;
};

// Reads the next piece of a file source: its length, 0 at the end, or -1 with
// the read error set on the entry.
ssize_t ReadSource(EntryJob& job, std::uint8_t* into, std::size_t capacity)
{
    const ssize_t got = ReadSome(job.sourceFile.fd(), into, capacity);
    if (got < 0) {
        job.error = ZIP_ERROR_READ;
        return -1;
    }
    job.crc = static_cast<std::uint32_t>(crc32(job.crc, into, static_cast<uInt>(got)));
    job.bytesRead += static_cast<std::uint64_t>(got);
    return got;
}

void TakeMemory(EntryJob& job)
{
    job.crc = static_cast<std::uint32_t>(crc32(job.crc, job.memory, static_cast<uInt>(job.sourceSize)));
    job.bytesRead = job.sourceSize;
}

void PackStored(EntryJob& job, Packer& packer, PackedOutput& out)
{
    if (job.memory != nullptr) {
        TakeMemory(job);
        if (out.Put(job.memory, static_cast<std::size_t>(job.sourceSize)))
            job.compressedSize += job.sourceSize;
        return;
    }
    for (;;) {
        const ssize_t got = ReadSource(job, packer.input.data(), packer.input.size());
        if (got <= 0 || !out.Put(packer.input.data(), static_cast<std::size_t>(got)))
            return;
        job.compressedSize += static_cast<std::uint64_t>(got);
    }
}

// Passes on what the engine has put into the output buffer; false when the
// sink refuses it, which stops compression of the entry.
bool DrainDeflate(EntryJob& job, Packer& packer, PackedOutput& out)
{
    z_stream& zs = *packer.deflateState;
    const std::size_t produced = packer.output.size() - zs.avail_out;
    if (produced > 0) {
        if (!out.Put(packer.output.data(), produced))
            return false;
        job.compressedSize += produced;
    }
    zs.next_out = packer.output.data();
    zs.avail_out = static_cast<uInt>(packer.output.size());
    return true;
}

// Runs the engine over the input it holds; false when it must stop.
bool RunDeflate(EntryJob& job, Packer& packer, PackedOutput& out, int flush)
{
    z_stream& zs = *packer.deflateState;
    for (;;) {
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) {
            job.error = ZIP_ERROR_MEMORY; // the engine's state is unusable
            return false;
        }
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            return true;
        if (zs.avail_out == 0) {
            if (!DrainDeflate(job, packer, out))
                return false;
            continue;
        }
        if (zs.avail_in == 0)
            return true;
    }
}

// The packer's deflate engine, ready for a new stream; false without memory.
bool StartDeflate(Packer& packer)
{
    if (packer.input.empty()) {
        packer.input.resize(kDeflateInputSize);
        packer.output.resize(kBufferSize);
        packer.cipherBuffer.resize(kBufferSize);
    }
    if (!packer.deflateState) {
        std::unique_ptr<z_stream> zs(new z_stream());
        if (deflateInit2(zs.get(), 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        packer.deflateState.reset(zs.release());
    } else {
        deflateReset(packer.deflateState.get());
    }
    return true;
}

void PackDeflated(EntryJob& job, Packer& packer, PackedOutput& out)
{
    if (!StartDeflate(packer)) {
        job.error = ZIP_ERROR_MEMORY;
        return;
    }
    z_stream& zs = *packer.deflateState;
    zs.next_out = packer.output.data();
    zs.avail_out = static_cast<uInt>(packer.output.size());

    if (job.memory != nullptr) {
        TakeMemory(job);
        zs.next_in = const_cast<Bytef*>(job.memory);
        zs.avail_in = static_cast<uInt>(job.sourceSize);
    } else {
        for (;;) {
            const ssize_t got = ReadSource(job, packer.input.data(), packer.input.size());
            if (got < 0)
                return;
            if (got == 0)
                break;
            zs.next_in = packer.input.data();
            zs.avail_in = static_cast<uInt>(got);
            if (!RunDeflate(job, packer, out, Z_NO_FLUSH))
                return;
        }
    }
    if (RunDeflate(job, packer, out, Z_FINISH))
        DrainDeflate(job, packer, out);
}

// Packs one entry into the sink: the encryption header, then its data. A
// source failure is left in job.error; a refusing sink just stops it. The
// source file is closed afterwards either way.
void PackEntry(EntryJob& job, Packer& packer, EntrySink& sink, const std::string& password,
               const std::uint32_t* crcTable)
{
    struct SourceCloser
    {
        EntryJob& job;
        ~SourceCloser() { job.CloseSource(); }
    } closer{job};
    try {
        if (packer.input.empty()) {
            packer.input.resize(kDeflateInputSize);
            packer.output.resize(kBufferSize);
            packer.cipherBuffer.resize(kBufferSize);
        }
        PackedOutput out(sink, packer, crcTable);
        if (job.headerLength != 0) {
            out.StartCipher(password);
            if (!out.Put(job.encryptionHeader, sizeof job.encryptionHeader))
                return;
        }
        if (job.kind == ZIP_SOURCE_FOLDER)
            return;
        // Here rather than when the source is opened: the thread that queues
        // the entries has the least work to do.
        if (job.kind == ZIP_SOURCE_FILE)
            job.executable = LooksExecutable(job.sourceFile.fd(), job.sourceSize);
        if (job.stored)
            PackStored(job, packer, out);
        else
            PackDeflated(job, packer, out);
    } catch (const std::bad_alloc&) {
        packer = Packer();
        job.error = ZIP_ERROR_MEMORY;
    }
}

ssize_t ReadAt(int fd, std::uint8_t* into, std::size_t n, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Runs the engine and appends what it produces; false when it fails.
bool DeflateInto(Packer& packer, std::vector<std::uint8_t>& out, int flush)
{
    z_stream& zs = *packer.deflateState;
    for (;;) {
        zs.next_out = packer.output.data();
        zs.avail_out = static_cast<uInt>(packer.output.size());
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        out.insert(out.end(), packer.output.data(),
                   packer.output.data() + (packer.output.size() - zs.avail_out));
        if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0 && zs.avail_in == 0)
            return true;
    }
}

// Packs segment k of a large file: its bytes (the last segment's up to the
// end of the file, however long it has become), deflated with the 32 KiB
// before them as dictionary.
void PackSegment(EntryJob& job, std::size_t k, Packer& packer)
{
    Segment& segment = job.segments[k];
    const bool last = k + 1 == job.segments.size();
    const std::uint64_t start = k * kSegmentSize;
    const int fd = job.sourceFile.fd();
    try {
        if (k == 0)
            job.executable = LooksExecutable(fd, job.sourceSize);
        if (!StartDeflate(packer)) {
            segment.error = ZIP_ERROR_MEMORY;
            return;
        }
        z_stream& zs = *packer.deflateState;
        if (k > 0) {
            packer.dictionary.resize(kDictionarySize);
            const ssize_t got =
                ReadAt(fd, packer.dictionary.data(), kDictionarySize, start - kDictionarySize);
            if (got < 0) {
                segment.error = ZIP_ERROR_READ;
                return;
            }
            if (got > 0)
                deflateSetDictionary(&zs, packer.dictionary.data(), static_cast<uInt>(got));
        }
        segment.output.reserve(static_cast<std::size_t>(kSegmentSize + kSegmentSize / 64));
        std::uint64_t offset = start;
        for (;;) {
            std::size_t want = packer.input.size();
            if (!last)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want, start + kSegmentSize - offset));
            if (want == 0)
                break;
            const ssize_t got = ReadAt(fd, packer.input.data(), want, offset);
            if (got < 0) {
                segment.error = ZIP_ERROR_READ;
                return;
            }
            if (got == 0)
                break; // the file ended early; the writer finds it short
            segment.crc =
                static_cast<std::uint32_t>(crc32(segment.crc, packer.input.data(), static_cast<uInt>(got)));
            segment.bytesRead += static_cast<std::uint64_t>(got);
            offset += static_cast<std::uint64_t>(got);
            zs.next_in = packer.input.data();
            zs.avail_in = static_cast<uInt>(got);
            if (!DeflateInto(packer, segment.output, Z_NO_FLUSH)) {
                segment.error = ZIP_ERROR_MEMORY;
                return;
            }
        }
        if (!DeflateInto(packer, segment.output, last ? Z_FINISH : Z_SYNC_FLUSH))
            segment.error = ZIP_ERROR_MEMORY;
    } catch (const std::bad_alloc&) {
        packer = Packer();
        segment.output = std::vector<std::uint8_t>();
        segment.error = ZIP_ERROR_MEMORY;
    }
}

// ---------------------------------------------------------------------------
// Preparing an entry (on the calling thread) and writing it (on the thread
// that owns the archive file).

void StampNow(SourceFacts& facts)
{
    const wxDateTime now = wxDateTime::Now();
    facts.dos = ToDosStamp(now.GetTm(wxDateTime::Local));
    const auto seconds = static_cast<std::int32_t>(now.GetTicks());
    facts.modificationTime = facts.accessTime = facts.creationTime = seconds;
}

// Opens a file source and gathers its facts; a ZIP_* code.
int OpenFileSource(EntryJob& job, const wxString& path)
{
    SourceFacts& facts = job.facts;
    // Opened by its exact bytes: a file name need not be UTF-8 here.
    const int fd = open(platform::ToPathBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ZIP_ERROR_CREATE;
    job.sourceFile.Attach(fd);
    platform::FileInformation info;
    // A folder opens for reading here but could not be opened as a file where
    // this format comes from; it is refused the same way.
    if (!platform::GetFileInformation(job.sourceFile.fd(), path, info) ||
        (info.attributes & platform::kFileAttributeDirectory) != 0) {
        job.sourceFile.Close();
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
    return platform::FromAnsi(ansi, std::strlen(ansi)).ToStdWstring();
}

// Everything about an entry that comes before its local header: the source
// opened and its facts, the record formed, the limits checked. Writes nothing.
int PrepareEntry(ZipWriter& w, EntryJob& job, const void* entryName, const void* source,
                 std::uint32_t sourceLength, unsigned int flags)
{
    const bool wide = (flags & ZIP_WIDE_NAMES) != 0;
    job.kind = flags & (ZIP_SOURCE_FILE | ZIP_SOURCE_MEMORY | ZIP_SOURCE_FOLDER);
    job.sourceName = SourceName(job.kind == ZIP_SOURCE_FILE ? source : entryName, wide);
    SourceFacts& facts = job.facts;
    switch (job.kind) {
    case ZIP_SOURCE_FILE: {
        if (source == nullptr)
            return ZIP_ERROR_ARGUMENT;
        const int rc = OpenFileSource(job, wxString(job.sourceName));
        if (rc != ZIP_OK)
            return rc;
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
    record.dosTime = facts.dos.time;
    record.dosDate = facts.dos.date;
    record.externalAttributes = facts.externalAttributes;
    record.modificationTime = facts.modificationTime;
    // The local header carries the flags as they stand before the engine
    // marks the entry as compressed.
    record.localFlags = record.centralFlags & ~kFlagMaximumCompression;
    record.uncompressedSize = static_cast<std::uint32_t>(job.sourceSize);
    if (job.stored)
        record.compressedSize = static_cast<std::uint32_t>(job.sourceSize + job.headerLength);
    job.predictedSize = record.compressedSize;

    // Nothing is written for an entry the format could not describe.
    if (w.acceptedEntries >= kMaxEntries || job.sourceSize + job.headerLength > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;

    if (job.headerLength != 0) {
        // Four random bytes a draw: the source is slow, and every entry needs 11.
        for (std::size_t i = 0; i < 11; i += 4) {
            const std::uint32_t r = (*w.random)();
            for (std::size_t k = 0; k < 4 && i + k < 11; ++k)
                job.encryptionHeader[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
        // Readers of entries with a data descriptor check this byte against
        // the high byte of the DOS time.
        job.encryptionHeader[11] = static_cast<std::uint8_t>(record.dosTime >> 8);
    }
    return ZIP_OK;
}

// The local extended timestamp: modification, access and creation time.
std::string ExtraField(const SourceFacts& facts)
{
    std::string out;
    ByteSink extra(out);
    extra.Bytes("UT");
    extra.U16(13);
    extra.U8(7);
    extra.U32(static_cast<std::uint32_t>(facts.modificationTime));
    extra.U32(static_cast<std::uint32_t>(facts.accessTime));
    extra.U32(static_cast<std::uint32_t>(facts.creationTime));
    return out;
}

// Writes the entry's local header at the archive offset.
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

    const std::string header = LocalHeader(record) + ExtraField(job.facts);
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
    if (job.kind == ZIP_SOURCE_FILE && job.bytesRead < job.sourceSize)
        return ZIP_ERROR_LENGTH_CHANGED;
    if (job.bytesRead > kMaxFieldValue || job.compressedSize + job.headerLength > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;
    ZipEntryRecord& record = job.Record();
    if (job.executable)
        record.externalAttributes |= kUnixOwnerExecute;
    record.crc = job.crc;
    record.uncompressedSize = static_cast<std::uint32_t>(job.bytesRead);
    record.compressedSize = static_cast<std::uint32_t>(job.compressedSize + job.headerLength);

    if (job.headerLength == 0) {
        // Without encryption the header is rewritten with the final values, so
        // no data descriptor is needed.
        record.centralFlags &= ~kFlagDataDescriptor;
        record.localFlags = record.centralFlags;
        const std::string final = LocalHeader(record);
        if (!SeekTo(w.output.fd(), record.localHeaderOffset)) {
            w.pendingError = ZIP_ERROR_SEEK;
            return w.pendingError;
        }
        if (WriteAll(w.output.fd(), final.data(), final.size()) != final.size()) {
            w.pendingError = ZIP_ERROR_WRITE;
            w.crcKnown = false;
            return w.pendingError;
        }
        const std::string whole = final + ExtraField(job.facts);
        w.crcHeader = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(whole.data()), static_cast<uInt>(whole.size())));
        if (!SeekTo(w.output.fd(), w.archiveOffset)) {
            w.pendingError = ZIP_ERROR_SEEK;
            return w.pendingError;
        }
    } else {
        if (job.stored && record.compressedSize != job.predictedSize)
            return ZIP_ERROR_LENGTH_CHANGED;
        std::string descriptor;
        ByteSink s(descriptor);
        s.U32(0x08074B50u);
        s.U32(record.crc);
        s.U32(record.compressedSize);
        s.U32(record.uncompressedSize);
        if (!WriteArchive(w, descriptor.data(), descriptor.size()))
            return w.pendingError;
        record.centralFlags = record.localFlags;
    }

    w.entries.splice(w.entries.end(), job.node);
    return ZIP_OK;
}

// The archive file as the sink: packing on the calling thread.
class ArchiveSink : public EntrySink
{
public:
    explicit ArchiveSink(ZipWriter& w) : m_w(w) {}
    bool Put(const std::uint8_t* data, std::size_t n) override { return WriteArchive(m_w, data, n); }

private:
    ZipWriter& m_w;
};

// ---------------------------------------------------------------------------
// Packing on several threads: workers pack the queued entries in queue order,
// each into buffers of its own; one writer thread takes the entries in the
// same order and writes them through the steps the calling thread would use.

class ZipQueue
{
public:
    explicit ZipQueue(ZipWriter& w) : m_w(w) {}
    ~ZipQueue() { Stop(); }
    ZipQueue(const ZipQueue&) = delete;
    ZipQueue& operator=(const ZipQueue&) = delete;

    // Starts the workers and the writer; throws when threads cannot be had,
    // leaving none running.
    void Start(unsigned int workers)
    {
        try {
            for (unsigned int i = 0; i < workers; ++i)
                m_packers.emplace_back([this] { PackLoop(); });
            m_writer = std::thread([this] { WriteLoop(); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    // Queues a prepared entry, waiting while the queue is full. When an entry
    // queued earlier has failed, the new one is dropped and that failure
    // returned.
    int Push(std::unique_ptr<EntryJob> job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_space.wait(lock, [&] { return m_failure != ZIP_OK || m_unwritten.size() < kMaxQueuedEntries; });
        if (m_failure != ZIP_OK)
            return m_failure;
        if (job->segments.empty()) {
            m_toPack.push_back({job.get(), kWholeEntry});
            m_jobs.notify_one();
        } else {
            for (std::size_t k = 0; k < job->segments.size(); ++k)
                m_toPack.push_back({job.get(), k});
            m_jobs.notify_all();
        }
        m_unwritten.push_back(std::move(job));
        m_written.notify_one();
        return ZIP_OK;
    }

    // Waits until every queued entry is written or dropped.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_space.wait(lock, [&] { return m_unwritten.empty(); });
    }

    // The failure of a queued entry and its source, else 0; it counts as
    // returned to the caller from now on.
    int TakeFailure(std::wstring& source)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failure != ZIP_OK) {
            source = m_failedSource;
            m_reported = true;
        }
        return m_failure;
    }

    // A failure that no call has returned yet, else 0.
    int UnreportedFailure()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reported ? ZIP_OK : m_failure;
    }

    // Writes what is queued, then ends the threads.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_jobs.notify_all();
        m_room.notify_all();
        m_written.notify_all();
        if (m_writer.joinable())
            m_writer.join();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_toPack.clear();
        }
        m_jobs.notify_all();
        for (std::thread& t : m_packers) {
            if (t.joinable())
                t.join();
        }
        m_packers.clear();
    }

    // Called by a worker with a full (or the last) piece of an entry's output.
    // Waits while too many packed bytes wait for the writer, unless the entry
    // is the one being written. False when the writer no longer wants them.
    bool Hand(EntryJob& job, std::vector<std::uint8_t>& piece)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto mayGo = [&] {
            return job.cancelled || m_unwritten.front().get() == &job ||
                   m_waitingBytes + piece.size() <= kWaitingBytesLimit;
        };
        if (!mayGo()) {
            ++m_roomWaiters;
            m_room.wait(lock, mayGo);
            --m_roomWaiters;
        }
        if (job.cancelled) {
            piece.clear();
            return false;
        }
        m_waitingBytes += piece.size();
        job.ready.push_back(std::move(piece));
        piece = std::vector<std::uint8_t>();
        m_written.notify_one();
        return true;
    }

private:
    void PackLoop();
    void WriteLoop();
    int WriteJob(EntryJob& job);
    int WriteSegments(EntryJob& job);
    void Publish(EntryJob& job, std::size_t k);
    void WaitPacked(EntryJob& job);

    ZipWriter& m_w;
    std::mutex m_mutex;
    std::condition_variable m_jobs; // idle workers: an entry to pack
    std::condition_variable m_room; // workers in Hand: room for packed bytes, their turn, a cancel
    std::size_t m_roomWaiters = 0;
    std::condition_variable m_written; // the writer: packed bytes, a packed entry, a new entry
    std::condition_variable m_space;   // the caller: room in the queue, an empty queue
    std::deque<std::unique_ptr<EntryJob>> m_unwritten; // in archive order; the front is being written
    // What the workers take in order: whole entries, or a large file's segments.
    static constexpr std::size_t kWholeEntry = static_cast<std::size_t>(-1);
    struct WorkItem
    {
        EntryJob* job;
        std::size_t segment;
    };
    std::deque<WorkItem> m_toPack;
    std::size_t m_waitingBytes = 0;
    bool m_stopping = false;
    int m_failure = ZIP_OK;
    std::wstring m_failedSource;
    bool m_reported = false;
    std::vector<std::thread> m_packers;
    std::thread m_writer;
};

// A worker's sink: the entry's output in pieces of up to kChunkSize.
class QueueSink : public EntrySink
{
public:
    QueueSink(ZipQueue& queue, EntryJob& job) : m_queue(queue), m_job(job)
    {
        // Most entries are small: room for all of it, deflate's worst case
        // included, instead of a whole piece.
        const std::uint64_t expected = job.sourceSize + job.sourceSize / 1000 + 64 + job.headerLength;
        m_piece.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, kChunkSize)));
    }

    bool Put(const std::uint8_t* data, std::size_t n) override
    {
        while (n > 0) {
            const std::size_t take = std::min(n, kChunkSize - m_piece.size());
            m_piece.insert(m_piece.end(), data, data + take);
            data += take;
            n -= take;
            if (m_piece.size() == kChunkSize) {
                if (!m_queue.Hand(m_job, m_piece))
                    return false;
                m_piece.reserve(kChunkSize);
            }
        }
        return true;
    }

    void Finish()
    {
        if (!m_piece.empty())
            m_queue.Hand(m_job, m_piece);
    }

private:
    ZipQueue& m_queue;
    EntryJob& m_job;
    std::vector<std::uint8_t> m_piece;
};

void ZipQueue::PackLoop()
{
    Packer packer;
    for (;;) {
        EntryJob* job = nullptr;
        std::size_t segment = kWholeEntry;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobs.wait(lock, [&] { return m_stopping || !m_toPack.empty(); });
            if (m_toPack.empty())
                return;
            job = m_toPack.front().job;
            segment = m_toPack.front().segment;
            m_toPack.pop_front();
            ++job->active;
        }
        if (segment != kWholeEntry) {
            PackSegment(*job, segment, packer);
            Publish(*job, segment);
            continue;
        }
        try {
            QueueSink sink(*this, *job);
            PackEntry(*job, packer, sink, m_w.password, m_w.crc32.GetCrcTable());
            sink.Finish();
        } catch (const std::bad_alloc&) {
            job->error = ZIP_ERROR_MEMORY;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        job->packed = true;
        --job->active;
        m_written.notify_one();
    }
}

// Hands a packed segment to the writer, waiting while too many packed bytes
// wait for it, unless the writer needs this very segment next.
void ZipQueue::Publish(EntryJob& job, std::size_t k)
{
    Segment& segment = job.segments[k];
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto mayGo = [&] {
        return job.cancelled || (m_unwritten.front().get() == &job && job.nextSegment == k) ||
               m_waitingBytes + segment.output.size() <= kWaitingBytesLimit;
    };
    if (!mayGo()) {
        ++m_roomWaiters;
        m_room.wait(lock, mayGo);
        --m_roomWaiters;
    }
    if (job.cancelled)
        segment.output = std::vector<std::uint8_t>();
    m_waitingBytes += segment.output.size();
    segment.packed = true;
    --job.active;
    m_written.notify_one();
}

void ZipQueue::WaitPacked(EntryJob& job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    job.cancelled = true;
    m_toPack.erase(std::remove_if(m_toPack.begin(), m_toPack.end(),
                                  [&](const WorkItem& item) { return item.job == &job; }),
                   m_toPack.end());
    m_room.notify_all();
    m_written.wait(lock, [&] { return job.active == 0; });
    for (const std::vector<std::uint8_t>& piece : job.ready)
        m_waitingBytes -= piece.size();
    job.ready.clear();
    for (Segment& segment : job.segments) {
        m_waitingBytes -= segment.output.size();
        segment.output = std::vector<std::uint8_t>();
    }
}

// Writes one entry as it is packed; its result code.
int ZipQueue::WriteJob(EntryJob& job)
{
    int rc = BeginEntry(m_w, job);
    if (rc != ZIP_OK) {
        WaitPacked(job);
        return rc;
    }
    if (!job.segments.empty())
        return WriteSegments(job);
    for (;;) {
        std::deque<std::vector<std::uint8_t>> pieces;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_written.wait(lock, [&] { return !job.ready.empty() || job.packed; });
            pieces.swap(job.ready);
            last = job.packed;
        }
        std::size_t bytes = 0;
        for (const std::vector<std::uint8_t>& piece : pieces) {
            if (rc == ZIP_OK && !WriteArchive(m_w, piece.data(), piece.size()))
                rc = m_w.pendingError;
            bytes += piece.size();
        }
        pieces.clear();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waitingBytes -= bytes;
            if (m_roomWaiters != 0)
                m_room.notify_all();
        }
        if (rc != ZIP_OK) {
            WaitPacked(job);
            return rc;
        }
        if (last)
            break;
    }
    return CompleteEntry(m_w, job);
}

// Writes a large file's segments in order, encrypting them here: the cipher
// runs over the whole entry in one pass.
int ZipQueue::WriteSegments(EntryJob& job)
{
    int rc = ZIP_OK;
    PkwareCipher cipher(m_w.crc32.GetCrcTable());
    if (job.headerLength != 0) {
        cipher.Start(m_w.password);
        std::uint8_t header[kEncryptionHeaderLength];
        cipher.Encrypt(job.encryptionHeader, header, sizeof header);
        if (!WriteArchive(m_w, header, sizeof header))
            rc = m_w.pendingError;
    }
    for (std::size_t k = 0; rc == ZIP_OK && job.error == ZIP_OK && k < job.segments.size(); ++k) {
        std::vector<std::uint8_t> out;
        Segment* segment = &job.segments[k];
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_written.wait(lock, [&] { return segment->packed; });
            out.swap(segment->output);
        }
        if (segment->error != ZIP_OK) {
            job.error = segment->error;
        } else {
            if (job.headerLength != 0)
                cipher.Encrypt(out.data(), out.data(), out.size());
            if (!WriteArchive(m_w, out.data(), out.size()))
                rc = m_w.pendingError;
            job.crc = static_cast<std::uint32_t>(
                crc32_combine(job.crc, segment->crc, static_cast<z_off_t>(segment->bytesRead)));
            job.bytesRead += segment->bytesRead;
            job.compressedSize += out.size();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waitingBytes -= out.size();
        job.nextSegment = k + 1;
        if (m_roomWaiters != 0)
            m_room.notify_all();
    }
    if (rc != ZIP_OK || job.error != ZIP_OK)
        WaitPacked(job);
    if (rc != ZIP_OK)
        return rc;
    return CompleteEntry(m_w, job);
}

void ZipQueue::WriteLoop()
{
    for (;;) {
        EntryJob* job = nullptr;
        bool failed = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_written.wait(lock, [&] { return m_stopping || !m_unwritten.empty(); });
            if (m_unwritten.empty())
                return;
            job = m_unwritten.front().get();
            failed = m_failure != ZIP_OK;
        }
        int rc = ZIP_OK;
        if (failed) {
            WaitPacked(*job); // dropped: nothing after a failed entry is written
        } else {
            try {
                rc = WriteJob(*job);
            } catch (const std::bad_alloc&) {
                WaitPacked(*job);
                rc = ZIP_ERROR_MEMORY;
            }
        }
        std::unique_ptr<EntryJob> done;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (rc != ZIP_OK && m_failure == ZIP_OK) {
                m_failure = rc;
                m_failedSource = job->sourceName;
                // Entries no worker has started are dropped at once.
                m_toPack.clear();
                for (const std::unique_ptr<EntryJob>& later : m_unwritten)
                    later->cancelled = true;
            }
            done = std::move(m_unwritten.front());
            m_unwritten.pop_front();
            if (m_roomWaiters != 0)
                m_room.notify_all();
            m_space.notify_one();
        }
    }
}

// ---------------------------------------------------------------------------

unsigned int ResolveThreads(unsigned int threads)
{
    if (threads != 0)
        return threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

int AddEntry(ZipWriter& w, const void* entryName, const void* source, std::uint32_t sourceLength,
             unsigned int flags)
{
    auto job = std::make_unique<EntryJob>();
    int rc = PrepareEntry(w, *job, entryName, source, sourceLength, flags);
    if (rc == ZIP_OK)
        rc = BeginEntry(w, *job);
    if (rc == ZIP_OK) {
        ArchiveSink sink(w);
        PackEntry(*job, w.packer, sink, w.password, w.crc32.GetCrcTable());
        rc = CompleteEntry(w, *job);
    }
    if (rc == ZIP_OK)
        ++w.acceptedEntries;
    else
        w.failedSource = job->sourceName;
    return rc;
}

int QueueEntry(ZipWriter& w, const void* entryName, const void* source, std::uint32_t sourceLength,
               unsigned int flags)
{
    ZipQueue& queue = *w.queue;
    int failure = queue.TakeFailure(w.failedSource);
    if (failure != ZIP_OK)
        return failure;
    auto job = std::make_unique<EntryJob>();
    const int rc = PrepareEntry(w, *job, entryName, source, sourceLength, flags);
    if (rc != ZIP_OK) {
        // An entry queued before this one may still fail; on one thread its
        // failure would have come first.
        queue.WaitIdle();
        failure = queue.TakeFailure(w.failedSource);
        if (failure != ZIP_OK)
            return failure;
        w.failedSource = job->sourceName;
        return rc;
    }
    if (job->kind == ZIP_SOURCE_FILE && !job->stored && job->sourceSize > kSplitThreshold)
        job->segments.resize(static_cast<std::size_t>((job->sourceSize + kSegmentSize - 1) / kSegmentSize));
    if (job->memory != nullptr) {
        // The caller's buffer is only lent for the call.
        job->ownedMemory.assign(job->memory, job->memory + job->sourceSize);
        job->memory = job->ownedMemory.data();
    }
    failure = queue.Push(std::move(job));
    if (failure != ZIP_OK) {
        queue.TakeFailure(w.failedSource);
        return failure;
    }
    ++w.acceptedEntries;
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
    ByteSink s(block);
    s.U32(0x06054B50u);
    s.U16(0);
    s.U16(0);
    s.U16(static_cast<std::uint32_t>(w.entries.size()));
    s.U16(static_cast<std::uint32_t>(w.entries.size()));
    s.U32(static_cast<std::uint32_t>(directorySize));
    s.U32(static_cast<std::uint32_t>(directoryOffset));
    s.U16(0);
    if (!WriteArchive(w, block.data(), block.size()))
        return w.pendingError;
    CommitArchiveCrc(w);
    return ZIP_OK;
}

// The CRC-32 of a closed archive file, read back: for the rare archive where
// a failed write left bytes whose content the writer cannot vouch for.
bool ReadBackCrc(const wxString& path, std::uint32_t& crc)
{
    wxFile file;
    if (!file.Open(path, wxFile::read))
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

} // namespace

int ZipWriterOpen(const wchar_t* archivePath, const char* password, ZipWriter** handle)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    *handle = nullptr;
    if (archivePath == nullptr)
        return ZIP_ERROR_CREATE;
    std::unique_ptr<ZipWriter> w;
    try {
        w.reset(new ZipWriter());
        w->path = wxString(archivePath);
        if (password != nullptr && *password != '\0') {
            w->password = password;
            w->random.reset(new std::random_device());
        }
    } catch (const std::exception&) {
        return ZIP_ERROR_MEMORY;
    }
    wxLogNull quiet;
    if (!w->output.Create(w->path, true))
        return ZIP_ERROR_CREATE;
    *handle = w.release();
    return ZIP_OK;
}

int ZipWriterSetThreads(ZipWriter* handle, unsigned int threads)
{
    if (handle == nullptr || handle->queue || handle->acceptedEntries != 0)
        return ZIP_ERROR_ARGUMENT;
    handle->threads = threads;
    return ZIP_OK;
}

int ZipWriterAddEntry(ZipWriter* handle, const void* entryName, const void* source,
                      std::uint32_t sourceLength, unsigned int flags)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    ZipWriter& w = *handle;
    // Failures come back as codes; wx must not turn them into log messages on
    // the build thread.
    wxLogNull quiet;
    try {
        const unsigned int threads = ResolveThreads(w.threads);
        if (threads > 1 && !w.queue) {
            try {
                auto queue = std::make_unique<ZipQueue>(w);
                queue->Start(threads);
                w.queue = std::move(queue);
            } catch (const std::system_error&) {
                w.threads = 1; // no threads to be had: pack here
            }
        }
        if (w.queue)
            return QueueEntry(w, entryName, source, sourceLength, flags);
        return AddEntry(w, entryName, source, sourceLength, flags);
    } catch (const std::bad_alloc&) {
        return ZIP_ERROR_MEMORY;
    }
}

int ZipWriterFlush(ZipWriter* handle)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    if (!handle->queue)
        return ZIP_OK;
    handle->queue->WaitIdle();
    return handle->queue->TakeFailure(handle->failedSource);
}

const wchar_t* ZipWriterFailedSource(ZipWriter* handle)
{
    return handle == nullptr ? L"" : handle->failedSource.c_str();
}

int ZipWriterFinish(ZipWriter* handle, std::uint32_t* archiveCrc)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    std::unique_ptr<ZipWriter> w(handle);
    wxLogNull quiet;
    int unreported = ZIP_OK;
    if (w->queue) {
        w->queue->Stop();
        unreported = w->queue->UnreportedFailure();
        w->queue.reset();
    }
    int result = ZIP_ERROR_MEMORY;
    try {
        result = FinishArchive(*w);
    } catch (const std::bad_alloc&) {
    }
    if (!w->output.Close() && result == ZIP_OK)
        result = ZIP_ERROR_WRITE;
    if (result == ZIP_OK)
        result = unreported;
    if (result == ZIP_OK && archiveCrc != nullptr) {
        if (w->crcKnown)
            *archiveCrc = w->crcBefore;
        else if (!ReadBackCrc(w->path, *archiveCrc))
            result = ZIP_ERROR_READ;
    }
    return result;
}
