// Packing one entry: its source through deflate (or stored) and the cipher,
// into a sink. The calling thread's sink is the archive file; a worker's is
// its hand-over to the writer thread. The deflate engine's loop serves the
// segments of a large file too.
#pragma once

#include <string>
#include <unistd.h>

#include "build/ZipEntryJob.h"

namespace zipwriter {

// Reads up to n bytes of a file at offset, again when a signal interrupts
// the read: the number read (0 at the end), or -1.
ssize_t ReadAt(int fd, std::uint8_t* into, std::size_t n, std::uint64_t offset);

// The original marks Windows programs owner-executable: an "MZ" stub whose
// header pointer leads to an MZ, NE, LE or PE signature.
bool LooksExecutable(int fd, std::uint64_t size);

// Packs one entry into the sink: the encryption header, then its data. A
// source failure is left in job.error; a refusing sink just stops it. The
// source file is closed afterwards either way.
void PackEntry(EntryJob& job, Packer& packer, EntrySink& sink, const std::string& password,
               const std::uint32_t* crcTable);

// The packer's deflate engine, ready for a new stream into its output
// buffer; false without memory.
bool StartDeflate(Packer& packer);

enum class DeflateEnd {
    kDone,
    kFailed,  // the engine's state is unusable
    kRefused, // the sink took no more
};

// Runs the engine over the input it holds. Its output goes to the sink each
// time the output buffer is full and, when flush is Z_SYNC_FLUSH or Z_FINISH,
// to the last byte once the input is consumed (Z_FINISH: the stream ended).
DeflateEnd RunDeflate(Packer& packer, int flush, EntrySink& sink);

} // namespace zipwriter
