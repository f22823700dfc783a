// Packing one entry: its source through deflate (or stored) and the cipher,
// into a sink. The calling thread's sink is the archive file; a worker's is
// its hand-over to the writer thread.
#pragma once

#include <string>

#include "build/ZipEntryJob.h"

namespace zipwriter {

// Packs one entry into the sink: the encryption header, then its data. A
// source failure is left in job.error; a refusing sink just stops it. The
// source file is closed afterwards either way.
void PackEntry(EntryJob& job, Packer& packer, EntrySink& sink, const std::string& password,
               const std::uint32_t* crcTable);

// The packer's deflate engine, ready for a new stream; false without memory.
bool StartDeflate(Packer& packer);

} // namespace zipwriter
