#include "build/ZipWriter.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <random>
#include <string>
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
bool LooksExecutable(wxFile& file, std::uint64_t size)
{
    if (size <= 40)
        return false;
    std::uint8_t head[64] = {};
    const ssize_t got = file.Read(head, sizeof head);
    if (got < 64 || head[0] != 'M' || head[1] != 'Z')
        return false;
    const std::uint64_t p = ReadLe32(head + 60);
    if (p + 52 >= size || file.Seek(static_cast<wxFileOffset>(p)) == wxInvalidOffset)
        return false;
    std::uint8_t signature[4] = {};
    if (file.Read(signature, sizeof signature) != 4)
        return false;
    const std::uint32_t value = ReadLe32(signature);
    return value == 0x00005A4Du || value == 0x0000454Eu || value == 0x0000454Cu || value == 0x00004550u;
}

} // namespace

// The state behind a handle. One per archive; ZipWriterFinish frees it.
struct ZipWriter
{
    wxFile output;
    std::string password;
    std::unique_ptr<std::random_device> random; // only with a password
    CRC_32 crc32;
    PkwareCipher cipher{crc32.GetCrcTable()};
    bool encrypting = false;
    std::vector<std::uint8_t> cipherBuffer;

    // Bytes actually in the file: every later offset stays true even after a
    // failed write, so a failure never shifts the entries that follow it.
    std::uint64_t archiveOffset = 0;
    int pendingError = ZIP_OK;
    std::list<ZipEntryRecord> entries; // in the order of the successful adds

    // The current source.
    wxFile sourceFile;
    const std::uint8_t* memory = nullptr;
    std::uint64_t sourceSize = 0;
    std::uint64_t bytesRead = 0;
    std::uint32_t runningCrc = 0;
    std::uint64_t compressedSize = 0;

    std::unique_ptr<z_stream, DeflateStateDeleter> deflateState;
    std::vector<std::uint8_t> deflateInput;
    std::uint8_t buffer[kBufferSize];
};

namespace {

// Writes all of data at the file's current position; the number of bytes
// that reached the file, which is less than n only on failure.
std::size_t WriteAll(wxFile& file, const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t wrote = file.Write(p + done, n - done);
        if (wrote == 0)
            break;
        done += wrote;
    }
    return done;
}

// Appends bytes to the archive, through the cipher while encryption is on.
// A failure leaves its code pending and false is returned.
bool WriteArchive(ZipWriter& w, const void* data, std::size_t n)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        std::size_t piece = n;
        const void* out = p;
        if (w.encrypting) {
            if (w.cipherBuffer.empty()) {
                try {
                    w.cipherBuffer.resize(kBufferSize);
                } catch (const std::bad_alloc&) {
                    w.pendingError = ZIP_ERROR_MEMORY;
                    return false;
                }
            }
            piece = std::min(n, w.cipherBuffer.size());
            w.cipher.Encrypt(p, w.cipherBuffer.data(), piece);
            out = w.cipherBuffer.data();
        }
        const std::size_t wrote = WriteAll(w.output, out, piece);
        w.archiveOffset += wrote;
        if (wrote != piece) {
            w.pendingError = ZIP_ERROR_WRITE;
            return false;
        }
        p += piece;
        n -= piece;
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

// Feeds source bytes to the running CRC and count.
void TakeSource(ZipWriter& w, const std::uint8_t* data, std::size_t n)
{
    w.runningCrc = static_cast<std::uint32_t>(crc32(w.runningCrc, data, static_cast<uInt>(n)));
    w.bytesRead += n;
}

// Reads the next piece of a file source: its length, 0 at the end, or -1 with
// the read error pending.
ssize_t ReadSource(ZipWriter& w, std::uint8_t* into, std::size_t capacity)
{
    const ssize_t got = w.sourceFile.Read(into, capacity);
    if (got == wxInvalidOffset) {
        w.pendingError = ZIP_ERROR_READ;
        return -1;
    }
    TakeSource(w, into, static_cast<std::size_t>(got));
    return got;
}

void WriteStored(ZipWriter& w)
{
    if (w.memory != nullptr) {
        TakeSource(w, w.memory, static_cast<std::size_t>(w.sourceSize));
        if (WriteArchive(w, w.memory, static_cast<std::size_t>(w.sourceSize)))
            w.compressedSize += w.sourceSize;
        return;
    }
    for (;;) {
        const ssize_t got = ReadSource(w, w.buffer, kBufferSize);
        if (got <= 0)
            return;
        if (!WriteArchive(w, w.buffer, static_cast<std::size_t>(got)))
            return;
        w.compressedSize += static_cast<std::uint64_t>(got);
    }
}

// Writes what the engine has put into the output buffer; false on a write
// failure, which stops compression of the entry.
bool DrainDeflate(ZipWriter& w)
{
    z_stream& zs = *w.deflateState;
    const std::size_t produced = kBufferSize - zs.avail_out;
    if (produced > 0) {
        if (!WriteArchive(w, w.buffer, produced))
            return false;
        w.compressedSize += produced;
    }
    zs.next_out = w.buffer;
    zs.avail_out = kBufferSize;
    return true;
}

// Runs the engine over the input it holds; false when it must stop.
bool RunDeflate(ZipWriter& w, int flush)
{
    z_stream& zs = *w.deflateState;
    for (;;) {
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) {
            w.pendingError = ZIP_ERROR_MEMORY; // the engine's state is unusable
            return false;
        }
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            return true;
        if (zs.avail_out == 0) {
            if (!DrainDeflate(w))
                return false;
            continue;
        }
        if (zs.avail_in == 0)
            return true;
    }
}

void WriteDeflated(ZipWriter& w)
{
    if (!w.deflateState) {
        try {
            std::unique_ptr<z_stream> zs(new z_stream());
            if (deflateInit2(zs.get(), 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                w.pendingError = ZIP_ERROR_MEMORY;
                return;
            }
            w.deflateState.reset(zs.release());
            w.deflateInput.resize(kDeflateInputSize);
        } catch (const std::bad_alloc&) {
            w.deflateState.reset();
            w.pendingError = ZIP_ERROR_MEMORY;
            return;
        }
    } else {
        deflateReset(w.deflateState.get());
    }
    z_stream& zs = *w.deflateState;
    zs.next_out = w.buffer;
    zs.avail_out = kBufferSize;

    if (w.memory != nullptr) {
        TakeSource(w, w.memory, static_cast<std::size_t>(w.sourceSize));
        zs.next_in = const_cast<Bytef*>(w.memory);
        zs.avail_in = static_cast<uInt>(w.sourceSize);
    } else {
        for (;;) {
            const ssize_t got = ReadSource(w, w.deflateInput.data(), w.deflateInput.size());
            if (got < 0)
                return;
            if (got == 0)
                break;
            zs.next_in = w.deflateInput.data();
            zs.avail_in = static_cast<uInt>(got);
            if (!RunDeflate(w, Z_NO_FLUSH))
                return;
        }
    }
    if (RunDeflate(w, Z_FINISH))
        DrainDeflate(w);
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

void StampNow(SourceFacts& facts)
{
    const wxDateTime now = wxDateTime::Now();
    facts.dos = ToDosStamp(now.GetTm(wxDateTime::Local));
    const auto seconds = static_cast<std::int32_t>(now.GetTicks());
    facts.modificationTime = facts.accessTime = facts.creationTime = seconds;
}

// Opens a file source and gathers its facts; a ZIP_* code.
int OpenFileSource(ZipWriter& w, const wxString& path, SourceFacts& facts)
{
    if (!w.sourceFile.Open(path, wxFile::read))
        return ZIP_ERROR_CREATE;
    platform::FileInformation info;
    // A folder opens for reading here but could not be opened as a file where
    // this format comes from; it is refused the same way.
    if (!platform::GetFileInformation(w.sourceFile.fd(), path, info) ||
        (info.attributes & platform::kFileAttributeDirectory) != 0) {
        w.sourceFile.Close();
        return ZIP_ERROR_CREATE;
    }
    w.sourceSize = info.size;

    facts.externalAttributes =
        (info.attributes &
         (platform::kFileAttributeReadOnly | platform::kFileAttributeHidden | platform::kFileAttributeSystem |
          platform::kFileAttributeDirectory | platform::kFileAttributeArchive)) |
        kUnixRegular | kUnixOwnerRead;
    if ((info.attributes & platform::kFileAttributeReadOnly) == 0)
        facts.externalAttributes |= kUnixOwnerWrite;
    if (LooksExecutable(w.sourceFile, info.size))
        facts.externalAttributes |= kUnixOwnerExecute;
    if (w.sourceFile.Seek(0) == wxInvalidOffset) {
        w.sourceFile.Close();
        return ZIP_ERROR_READ;
    }

    facts.modificationTime = static_cast<std::int32_t>(info.lastWriteTime);
    facts.accessTime = static_cast<std::int32_t>(info.lastAccessTime);
    facts.creationTime = static_cast<std::int32_t>(info.creationTime);
    facts.dos = ToDosStamp(wxDateTime(static_cast<time_t>(info.lastWriteTime)).GetTm(wxDateTime::UTC));
    return ZIP_OK;
}

void CloseSource(ZipWriter& w)
{
    if (w.sourceFile.IsOpened())
        w.sourceFile.Close();
    w.memory = nullptr;
}

std::string ConvertName(const void* name, bool wide)
{
    if (name == nullptr)
        return std::string();
    if (!wide)
        return std::string(static_cast<const char*>(name));
    return platform::ToAnsi(wxString(static_cast<const wchar_t*>(name))); // UTF-8
}

int AddEntry(ZipWriter& w, const void* entryName, const void* source, std::uint32_t sourceLength,
             unsigned int flags)
{
    const bool wide = (flags & ZIP_WIDE_NAMES) != 0;
    const unsigned int kind = flags & (ZIP_SOURCE_FILE | ZIP_SOURCE_MEMORY | ZIP_SOURCE_FOLDER);
    w.bytesRead = 0;
    w.compressedSize = 0;
    w.runningCrc = 0;
    w.sourceSize = 0;
    w.memory = nullptr;
    // The source file, when one was opened, is closed on every way out.
    struct SourceCloser
    {
        ZipWriter& w;
        ~SourceCloser() { CloseSource(w); }
    } closer{w};

    SourceFacts facts;
    switch (kind) {
    case ZIP_SOURCE_FILE: {
        if (source == nullptr)
            return ZIP_ERROR_ARGUMENT;
        const wxString path = wide ? wxString(static_cast<const wchar_t*>(source))
                                   : platform::FromAnsi(static_cast<const char*>(source),
                                                        std::strlen(static_cast<const char*>(source)));
        const int rc = OpenFileSource(w, path, facts);
        if (rc != ZIP_OK)
            return rc;
        if (entryName == nullptr)
            entryName = source;
        break;
    }
    case ZIP_SOURCE_MEMORY:
        if (source == nullptr || sourceLength == 0)
            return ZIP_ERROR_ARGUMENT;
        w.memory = static_cast<const std::uint8_t*>(source);
        w.sourceSize = sourceLength;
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
    std::list<ZipEntryRecord> node;
    try {
        node.emplace_back();
    } catch (const std::bad_alloc&) {
        return ZIP_ERROR_MEMORY;
    }
    ZipEntryRecord& record = node.back();
    record.name = ConvertName(entryName, wide);
    if (record.name.empty() || record.name.size() + 1 > kZipMaxNameBytes)
        return ZIP_ERROR_ARGUMENT;
    for (char& c : record.name) {
        if (c == '\\')
            c = '/';
    }
    if (kind == ZIP_SOURCE_MEMORY) {
        const std::size_t slash = record.name.rfind('/');
        const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
        if (record.name.find('.', from) == std::string::npos)
            facts.externalAttributes |= kUnixOwnerExecute;
    }

    record.centralFlags = kFlagDataDescriptor;
    std::uint32_t headerLength = 0;
    bool stored = true;
    if (kind == ZIP_SOURCE_FOLDER) {
        if (record.name.back() != '/')
            record.name.push_back('/');
    } else {
        if (!w.password.empty()) {
            record.centralFlags |= kFlagEncrypted;
            headerLength = kEncryptionHeaderLength;
        }
        stored = HasStoredSuffix(record.name);
    }
    record.method = stored ? 0 : 8;
    record.dosTime = facts.dos.time;
    record.dosDate = facts.dos.date;
    record.externalAttributes = facts.externalAttributes;
    record.modificationTime = facts.modificationTime;
    record.localFlags = record.centralFlags;
    record.uncompressedSize = static_cast<std::uint32_t>(w.sourceSize);
    if (stored)
        record.compressedSize = static_cast<std::uint32_t>(w.sourceSize + headerLength);
    const std::uint32_t predictedSize = record.compressedSize;

    // Nothing is written for an entry the format could not describe.
    if (w.entries.size() >= kMaxEntries || w.archiveOffset > kMaxFieldValue ||
        w.sourceSize + headerLength > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;

    // A failure before this one may have left the file position elsewhere.
    if (w.pendingError != ZIP_OK &&
        w.output.Seek(static_cast<wxFileOffset>(w.archiveOffset)) == wxInvalidOffset) {
        w.pendingError = ZIP_ERROR_SEEK;
        return ZIP_ERROR_SEEK;
    }
    w.pendingError = ZIP_OK;
    record.localHeaderOffset = static_cast<std::uint32_t>(w.archiveOffset);

    // Extended timestamp: modification, access and creation time.
    std::string header = LocalHeader(record);
    ByteSink extra(header);
    extra.Bytes("UT");
    extra.U16(13);
    extra.U8(7);
    extra.U32(static_cast<std::uint32_t>(facts.modificationTime));
    extra.U32(static_cast<std::uint32_t>(facts.accessTime));
    extra.U32(static_cast<std::uint32_t>(facts.creationTime));
    if (!WriteArchive(w, header.data(), header.size()))
        return w.pendingError;

    if (headerLength != 0) {
        w.cipher.Start(w.password);
        std::uint8_t encryptionHeader[kEncryptionHeaderLength];
        for (std::size_t i = 0; i < 11; ++i)
            encryptionHeader[i] = static_cast<std::uint8_t>((*w.random)());
        // Readers of entries with a data descriptor check this byte against
        // the high byte of the DOS time.
        encryptionHeader[11] = static_cast<std::uint8_t>(record.dosTime >> 8);
        w.encrypting = true;
        const bool ok = WriteArchive(w, encryptionHeader, sizeof encryptionHeader);
        if (!ok) {
            w.encrypting = false;
            return w.pendingError;
        }
    }

    if (kind != ZIP_SOURCE_FOLDER && stored) {
        WriteStored(w);
    } else if (kind != ZIP_SOURCE_FOLDER) {
        record.centralFlags |= kFlagMaximumCompression;
        WriteDeflated(w);
    }
    w.encrypting = false;
    CloseSource(w);
    if (w.pendingError != ZIP_OK)
        return w.pendingError;

    if (w.bytesRead > kMaxFieldValue || w.compressedSize + headerLength > kMaxFieldValue)
        return ZIP_ERROR_TOO_LARGE;
    record.crc = w.runningCrc;
    record.uncompressedSize = static_cast<std::uint32_t>(w.bytesRead);
    record.compressedSize = static_cast<std::uint32_t>(w.compressedSize + headerLength);

    if (headerLength == 0) {
        // Without encryption the header is rewritten with the final values, so
        // no data descriptor is needed.
        record.centralFlags &= ~kFlagDataDescriptor;
        record.localFlags = record.centralFlags;
        const std::string final = LocalHeader(record);
        if (w.output.Seek(record.localHeaderOffset) == wxInvalidOffset) {
            w.pendingError = ZIP_ERROR_SEEK;
            return w.pendingError;
        }
        if (WriteAll(w.output, final.data(), final.size()) != final.size()) {
            w.pendingError = ZIP_ERROR_WRITE;
            return w.pendingError;
        }
        if (w.output.Seek(static_cast<wxFileOffset>(w.archiveOffset)) == wxInvalidOffset) {
            w.pendingError = ZIP_ERROR_SEEK;
            return w.pendingError;
        }
    } else {
        if (stored && record.compressedSize != predictedSize)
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

    w.entries.splice(w.entries.end(), node);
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
    return ZIP_OK;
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
        if (password != nullptr && *password != '\0') {
            w->password = password;
            w->random.reset(new std::random_device());
        }
    } catch (const std::exception&) {
        return ZIP_ERROR_MEMORY;
    }
    wxLogNull quiet;
    if (!w->output.Create(wxString(archivePath), true))
        return ZIP_ERROR_CREATE;
    *handle = w.release();
    return ZIP_OK;
}

int ZipWriterAddEntry(ZipWriter* handle, const void* entryName, const void* source,
                      std::uint32_t sourceLength, unsigned int flags)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    // Failures come back as codes; wx must not turn them into log messages on
    // the build thread.
    wxLogNull quiet;
    try {
        return AddEntry(*handle, entryName, source, sourceLength, flags);
    } catch (const std::bad_alloc&) {
        handle->encrypting = false;
        CloseSource(*handle);
        return ZIP_ERROR_MEMORY;
    }
}

int ZipWriterFinish(ZipWriter* handle)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    std::unique_ptr<ZipWriter> w(handle);
    wxLogNull quiet;
    int result = ZIP_ERROR_MEMORY;
    try {
        result = FinishArchive(*w);
    } catch (const std::bad_alloc&) {
    }
    if (!w->output.Close() && result == ZIP_OK)
        result = ZIP_ERROR_WRITE;
    return result;
}
