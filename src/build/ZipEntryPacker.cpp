/*
 * Packs one entry's bytes into a caller's sink. PackEntry closes the source on every exit and
 * starts the cipher when the entry is encrypted. It then sends the source stored or through the
 * raw deflate engine into a PackedOutput, which encrypts in cipherBuffer-sized pieces and counts
 * the compressed size. File sources are read with positional reads at the running byte count, so
 * job.read holds both the CRC-32 so far and the next offset. A Packer's buffers and deflate state
 * are allocated once and reused; a memory failure replaces the whole Packer.
 */
#include "build/ZipEntryPacker.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "build/PkwareCipher.h"

namespace zipwriter {

namespace {

// The buffers a packer reuses, allocated at its first entry.
void AllocateBuffers(Packer& packer)
{
    // All three buffers are sized together, so a non-empty input means the others are ready. After
    // PackEntry resets the packer, input is empty again and the next entry reallocates.
    if (!packer.input.empty())
        return;
    packer.input.resize(kDeflateInputSize);
    packer.output.resize(kBufferSize);
    packer.cipherBuffer.resize(kBufferSize);
}

// The packed bytes of one entry on their way to a sink, through the cipher
// when the entry is encrypted; counts them as the entry's compressed size.
class PackedOutput : public EntrySink
{
public:
    PackedOutput(EntrySink& sink, EntryJob& job, Packer& packer, const std::uint32_t* crcTable)
        : m_sink(sink), m_job(job), m_packer(packer), m_cipher(crcTable)
    {
    }

    // Starts the cipher and passes on the encryption header, which the
    // compressed size leaves out.
    bool StartCipher(const std::string& password)
    {
        std::uint8_t header[kEncryptionHeaderLength];
        m_cipher.StartEntry(password, m_job.encryptionHeader, header);
        // From here on every Put is encrypted; the header itself bypasses Put, so it is not
        // counted.
        m_encrypting = true;
        return m_sink.Put(header, sizeof header);
    }

    bool Put(const std::uint8_t* data, std::size_t n) override
    {
        if (!Pass(data, n))
            return false;
        // n is counted as it came in: Encrypt writes exactly one output byte per input byte, so
        // the count is the same before and after the cipher.
        m_job.compressedSize += n;
        return true;
    }

private:
    bool Pass(const std::uint8_t* data, std::size_t n)
    {
        if (!m_encrypting)
            return m_sink.Put(data, n);
        std::vector<std::uint8_t>& buffer = m_packer.cipherBuffer;
        // The buffer is reused for each piece, so each piece must reach the sink before the next
        // one is encrypted. For example, a 40000-byte Put with a 16384-byte buffer goes out as
        // 16384, 16384 and 7232 bytes.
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

    EntrySink& m_sink;
    EntryJob& m_job;
    Packer& m_packer;
    PkwareCipher m_cipher;
    bool m_encrypting = false;
};

// Reads the next piece of a file source: its length, 0 at the end, or -1 with
// the read error set on the entry.
ssize_t ReadSource(EntryJob& job, std::uint8_t* into, std::size_t capacity)
{
    // The offset is the number of bytes already tallied, so each read continues right after the
    // last one, including after a short read.
    const ssize_t got = ReadAt(job.sourceFile.fd(), into, capacity, job.read.bytes);
    if (got < 0) {
        job.error = ZIP_ERROR_READ;
        return -1;
    }
    // CRC and count are taken over the plain source bytes, before deflate or the cipher see them.
    job.read.Add(into, static_cast<std::size_t>(got));
    return got;
}

void PackStored(EntryJob& job, Packer& packer, PackedOutput& out)
{
    // The memory source's CRC was already tallied by PackEntry, so it goes out in a single Put.
    if (job.memory != nullptr) {
        out.Put(job.memory, static_cast<std::size_t>(job.sourceSize));
        return;
    }
    for (;;) {
        const ssize_t got = ReadSource(job, packer.input.data(), packer.input.size());
        // The loop stops at end of file (0) or a read error (-1, with job.error already set). It
        // also stops when the sink refuses, which leaves job.error at ZIP_OK.
        if (got <= 0 || !out.Put(packer.input.data(), static_cast<std::size_t>(got)))
            return;
    }
}

// Runs the engine; false when it must stop, with an engine failure left on
// the entry.
bool Deflate(EntryJob& job, Packer& packer, PackedOutput& out, int flush)
{
    const DeflateEnd end = RunDeflate(packer, flush, out);
    // Only an engine failure marks the entry; a refusing sink returns false with no error of its
    // own.
    if (end == DeflateEnd::kFailed)
        job.error = ZIP_ERROR_MEMORY;
    return end == DeflateEnd::kDone;
}

void PackDeflated(EntryJob& job, Packer& packer, PackedOutput& out)
{
    if (!StartDeflate(packer)) {
        job.error = ZIP_ERROR_MEMORY;
        return;
    }
    z_stream& zs = *packer.deflateState;
    // The whole memory source is handed to the engine at once and consumed by the Z_FINISH call
    // below.
    if (job.memory != nullptr) {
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
            if (!Deflate(job, packer, out, Z_NO_FLUSH))
                return;
        }
    }
    // For a file source the input is empty by now, so this call only drains and ends the stream.
    Deflate(job, packer, out, Z_FINISH);
}

} // namespace

ssize_t ReadAt(int fd, std::uint8_t* into, std::size_t n, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool LooksExecutable(int fd, std::uint64_t size)
{
    if (size <= 40)
        return false;
    // The buffer is zero-filled, and anything but exactly 64 bytes read rejects the file, so a
    // short file fails here.
    std::uint8_t head[64] = {};
    if (ReadAt(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || head[0] != 'M' ||
        head[1] != 'Z')
        return false;
    // This is the little-endian pointer at offset 60 of the stub, held in 64 bits so that p + 52
    // cannot wrap. The signature is read only when p + 52 lies inside the file.
    const std::uint64_t p = ReadLe32(head + 60);
    if (p + 52 >= size)
        return false;
    std::uint8_t signature[4] = {};
    if (ReadAt(fd, signature, sizeof signature, p) != static_cast<ssize_t>(sizeof signature))
        return false;
    // Every accepted value has zero upper two bytes, so the two bytes after the two-letter
    // signature must be zero as well.
    const std::uint32_t value = ReadLe32(signature);
    return value == 0x00005A4Du || value == 0x0000454Eu || value == 0x0000454Cu || value == 0x00004550u;
}

bool StartDeflate(Packer& packer)
{
    AllocateBuffers(packer);
    if (!packer.deflateState) {
        // A plain unique_ptr owns the value-initialised stream until deflateInit2 succeeds. If it
        // fails, the stream is simply deleted without going through DeflateStateDeleter's
        // deflateEnd.
        std::unique_ptr<z_stream> zs(new z_stream());
        // Negative window bits produce a raw deflate stream with no zlib header or trailer; level
        // 8, memLevel 8.
        if (deflateInit2(zs.get(), 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        packer.deflateState.reset(zs.release());
    } else {
        // Reset keeps the allocated state, so each later entry starts a fresh stream without
        // allocating.
        deflateReset(packer.deflateState.get());
    }
    packer.deflateState->next_out = packer.output.data();
    packer.deflateState->avail_out = static_cast<uInt>(packer.output.size());
    return true;
}

DeflateEnd RunDeflate(Packer& packer, int flush, EntrySink& sink)
{
    z_stream& zs = *packer.deflateState;
    for (;;) {
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
            return DeflateEnd::kFailed;
        // With Z_FINISH the stream is done only when zlib reports its end. Otherwise it is done
        // once all input is consumed while the output buffer still has room.
        const bool done = flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0 && zs.avail_in == 0;
        // A partly full buffer carries over between Z_NO_FLUSH calls and is sent only when it
        // fills or on the final round. With a 16384-byte buffer and 40000 bytes produced under
        // Z_FINISH, the sink gets 16384, 16384, then 7232.
        if (zs.avail_out == 0 || (done && flush != Z_NO_FLUSH)) {
            const std::size_t produced = packer.output.size() - zs.avail_out;
            if (produced > 0 && !sink.Put(packer.output.data(), produced))
                return DeflateEnd::kRefused;
            // The buffer is rewound after each hand-over so that the next deflate call writes from
            // its start.
            zs.next_out = packer.output.data();
            zs.avail_out = static_cast<uInt>(packer.output.size());
        }
        if (done)
            return DeflateEnd::kDone;
    }
}

void PackEntry(EntryJob& job, Packer& packer, EntrySink& sink, const std::string& password,
               const std::uint32_t* crcTable)
{
    // The closer is declared outside the try, so its destructor also runs after a caught bad_alloc
    // and the source is closed whichever way packing ends.
    struct SourceCloser
    {
        EntryJob& job;
        ~SourceCloser() { job.CloseSource(); }
    } closer{job};
    try {
        AllocateBuffers(packer);
        PackedOutput out(sink, job, packer, crcTable);
        // A non-zero header length marks an encrypted entry, and its header is put before anything
        // else, even for a folder.
        if (job.headerLength != 0 && !out.StartCipher(password))
            return;
        if (job.kind == ZIP_SOURCE_FOLDER)
            return;
        // Here rather than when the source is opened: the thread that queues
        // the entries has the least work to do.
        if (job.kind == ZIP_SOURCE_FILE)
            job.executable = LooksExecutable(job.sourceFile.fd(), job.sourceSize);
        else
            job.read.Add(job.memory, static_cast<std::size_t>(job.sourceSize)); // read whole, up front
        if (job.stored)
            PackStored(job, packer, out);
        else
            PackDeflated(job, packer, out);
    } catch (const std::bad_alloc&) {
        // A fresh Packer frees the buffers and the deflate state through its deleter, so the next
        // entry reallocates instead of reusing a state left mid-stream.
        packer = Packer();
        job.error = ZIP_ERROR_MEMORY;
    }
}

} // namespace zipwriter
