#include "build/ZipSegments.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "build/ZipEntryPacker.h"

namespace zipwriter {

namespace {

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

} // namespace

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

} // namespace zipwriter
