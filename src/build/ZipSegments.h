// Packing a large deflated file in segments on several workers at once.
//
// Each segment is deflated on its own with the 32 KiB before it as its
// dictionary and ends in a sync flush (the last one in the final block), so
// the segments join into one deflate stream. That stream decodes to the
// bytes its CRC-32 was computed from only if every segment's dictionary is
// exactly the bytes the segment before it packed, even while the file is
// written to: so a segment reads its last 32 KiB first and hands them over
// from memory, and the next segment takes them as its dictionary instead of
// reading the file again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "build/ZipEntryJob.h"

namespace zipwriter {

// A deflated file larger than this is packed in segments of kSegmentSize.
constexpr std::uint64_t kSplitThreshold = 4 * 1024 * 1024;
constexpr std::uint64_t kSegmentSize = 1024 * 1024;
constexpr std::size_t kDictionarySize = 32768;

// How segments of one file pass their last bytes on to the next; the queue
// that runs the workers provides it.
class SegmentTails
{
public:
    virtual ~SegmentTails() = default;
    // Segment k's tail (its last bytes, possibly fewer at a short file) is
    // ready for segment k + 1.
    virtual void TailReady(EntryJob& job, std::size_t k) = 0;
    // Waits for segment k's tail; false when the entry is no longer wanted.
    virtual bool WaitTail(EntryJob& job, std::size_t k) = 0;
};

// The number of segments of a file source, or 0 when it is packed whole.
std::size_t SegmentCount(const EntryJob& job);

// Packs segment k of a large file: its bytes (the last segment's up to the
// end of the file, however long it has become), deflated with the tail of
// segment k - 1 as dictionary.
void PackSegment(EntryJob& job, std::size_t k, Packer& packer, SegmentTails& tails);

} // namespace zipwriter
