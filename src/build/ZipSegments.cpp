/*
 * Packs one segment of a large deflated file on a worker thread. PackSegment shields
 * PackSegmentBytes from lack of memory. PackSegmentBytes first reads the segment's last
 * kDictionarySize bytes and passes them on through SegmentTails. It then waits for the previous
 * segment's tail to use as its dictionary, deflates the rest of the segment into the segment's own
 * buffer, and feeds the tail from memory before flushing. SegmentCount decides whether a file is
 * split at all.
 */
#include "build/ZipSegments.h"

#include <algorithm>
#include <new>

#include "build/ZipEntryPacker.h"

namespace zipwriter {

namespace {

// A segment's packed bytes, gathered in memory.
class SegmentOutput : public EntrySink
{
public:
    explicit SegmentOutput(Segment& segment) : m_segment(segment) {}
    // Always succeeds; if the insert throws bad_alloc, the exception reaches the catch in
    // PackSegment.
    bool Put(const std::uint8_t* data, std::size_t n) override
    {
        m_segment.output.insert(m_segment.output.end(), data, data + n);
        return true;
    }

private:
    Segment& m_segment;
};

// Reads n bytes at offset unless the file ends first; the number read, or -1.
ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t n, std::uint64_t offset)
{
    // Loops because a positioned read may return fewer bytes than asked; a read of 0 means the
    // file ended, and the short count is returned.
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ReadAt(fd, into + done, n - done, offset + done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Feeds bytes the segment has read to the engine.
bool Feed(Segment& segment, Packer& packer, const std::uint8_t* data, std::size_t n)
{
    // Records the bytes in the segment's read totals. The writer joins these totals in segment
    // order and compares them with kSegmentSize to find a file that shrank.
    segment.read.Add(data, n);
    z_stream& zs = *packer.deflateState;
    // zlib's next_in is not const; deflate only reads from it.
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(n);
    SegmentOutput out(segment);
    return RunDeflate(packer, Z_NO_FLUSH, out) == DeflateEnd::kDone;
}

void PackSegmentBytes(EntryJob& job, std::size_t k, Packer& packer, SegmentTails& tails, bool& tailGiven)
{
    Segment& segment = job.segments[k];
    const bool last = k + 1 == job.segments.size();
    const std::uint64_t start = k * kSegmentSize;
    const std::uint64_t tailStart = start + kSegmentSize - kDictionarySize;
    const int fd = job.sourceFile.fd();
    // Done once per file, by segment 0 only.
    if (k == 0)
        job.executable = LooksExecutable(fd, job.sourceSize);
    if (!last) {
        // First, so that the next segment need not wait for the rest.
        segment.tail.resize(kDictionarySize);
        // For k = 1: start = 1048576 and tailStart = 1048576 + 1048576 - 32768 = 2064384.
        const ssize_t got = ReadFully(fd, segment.tail.data(), kDictionarySize, tailStart);
        segment.tail.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        tailGiven = true;
        // Announced even when the read failed; the next segment then gets an empty tail rather
        // than waiting forever.
        tails.TailReady(job, k);
        if (got < 0) {
            segment.error = ZIP_ERROR_READ;
            return;
        }
    }
    if (!StartDeflate(packer)) {
        segment.error = ZIP_ERROR_MEMORY;
        return;
    }
    if (k > 0) {
        // False means the entry was cancelled; the partial output is dropped by the writer.
        if (!tails.WaitTail(job, k - 1))
            return;
        // A copy: the segment before may still be feeding its tail.
        const std::vector<std::uint8_t>& before = job.segments[k - 1].tail;
        packer.dictionary.assign(before.begin(), before.end());
        // An empty tail (unreadable, or past a short file) leaves the segment with no dictionary.
        if (!packer.dictionary.empty())
            deflateSetDictionary(packer.deflateState.get(), packer.dictionary.data(),
                                 static_cast<uInt>(packer.dictionary.size()));
    }
    // Room for output slightly larger than the input (1048576 + 16384 bytes), so that
    // incompressible data rarely makes the buffer grow.
    segment.output.reserve(static_cast<std::size_t>(kSegmentSize + kSegmentSize / 64));
    std::uint64_t offset = start;
    for (;;) {
        std::size_t want = packer.input.size();
        // A segment that is not the last stops at tailStart, because its tail is fed from memory
        // afterwards. The last segment reads until the file ends, however long it has become.
        if (!last)
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, tailStart - offset));
        if (want == 0)
            break;
        const ssize_t got = ReadAt(fd, packer.input.data(), want, offset);
        if (got < 0) {
            segment.error = ZIP_ERROR_READ;
            return;
        }
        if (got == 0)
            break; // the file ended early; the writer finds it short
        offset += static_cast<std::uint64_t>(got);
        if (!Feed(segment, packer, packer.input.data(), static_cast<std::size_t>(got))) {
            segment.error = ZIP_ERROR_MEMORY;
            return;
        }
    }
    // The tail as it was read for the next segment, never read again.
    if (!last && offset == tailStart && !segment.tail.empty() &&
        !Feed(segment, packer, segment.tail.data(), segment.tail.size())) {
        segment.error = ZIP_ERROR_MEMORY;
        return;
    }
    SegmentOutput out(segment);
    // A sync flush ends the output on a byte boundary, so the next segment's bytes follow
    // directly; only the last segment finishes the stream.
    if (RunDeflate(packer, last ? Z_FINISH : Z_SYNC_FLUSH, out) != DeflateEnd::kDone)
        segment.error = ZIP_ERROR_MEMORY;
}

} // namespace

std::size_t SegmentCount(const EntryJob& job)
{
    if (job.kind != ZIP_SOURCE_FILE || job.stored || job.sourceSize <= kSplitThreshold)
        return 0;
    // Example: 5 MiB + 1 byte gives (5242881 + 1048575) / 1048576 = 6 segments. Exactly 4 MiB is
    // not above kSplitThreshold, so it gives 0.
    return static_cast<std::size_t>((job.sourceSize + kSegmentSize - 1) / kSegmentSize);
}

void PackSegment(EntryJob& job, std::size_t k, Packer& packer, SegmentTails& tails)
{
    Segment& segment = job.segments[k];
    // The last segment has no tail to give, so it starts as given.
    bool tailGiven = k + 1 == job.segments.size();
    try {
        PackSegmentBytes(job, k, packer, tails, tailGiven);
    } catch (const std::bad_alloc&) {
        // Discards the engine state left half-built by the throw.
        packer = Packer();
        segment.output = std::vector<std::uint8_t>();
        segment.error = ZIP_ERROR_MEMORY;
    }
    // The next segment waits for it, whatever happened here.
    if (!tailGiven) {
        segment.tail.clear();
        tails.TailReady(job, k);
    }
}

} // namespace zipwriter
