#include "build/ZipEntryPacker.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "build/PkwareCipher.h"

namespace zipwriter {

namespace {

ssize_t ReadSome(int fd, void* into, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace zipwriter
