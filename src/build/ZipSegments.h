// Packing a large deflated file in segments on several workers at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "build/ZipEntryJob.h"

namespace zipwriter {

// A deflated file larger than this is packed in segments of kSegmentSize on
// several workers at once: each segment is deflated on its own with the 32 KiB
// before it as its dictionary and ends in a sync flush (the last one in the
// final block), so the segments join into one deflate stream.
constexpr std::uint64_t kSplitThreshold = 4 * 1024 * 1024;
constexpr std::uint64_t kSegmentSize = 1024 * 1024;
constexpr std::size_t kDictionarySize = 32768;

// Packs segment k of a large file: its bytes (the last segment's up to the
// end of the file, however long it has become), deflated with the 32 KiB
// before them as dictionary.
void PackSegment(EntryJob& job, std::size_t k, Packer& packer);

} // namespace zipwriter
