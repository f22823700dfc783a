#include <algorithm>
#include <array>
#include <new>

#include "build/PkwareCipher.h"
#include "build/ZipQueue.h"

// The writer thread's side of the queue: it takes the entries in the order
// they were added and writes each as its packed bytes arrive.

namespace zipwriter {

void ZipQueue::CancelEntry(EntryJob& job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    job.cancelled = true;
    m_toPack.erase(std::remove_if(m_toPack.begin(), m_toPack.end(),
                                  [&](const WorkItem& item) { return item.job == &job; }),
                   m_toPack.end());
    m_room.notify_all();
    m_sources.notify_all();
    WriterWait(lock, &job, [&] { return job.active == 0; });
    ReleaseSource(job);
    std::size_t bytes = 0;
    for (const std::vector<std::uint8_t>& piece : job.ready)
        bytes += piece.size();
    job.ready.clear();
    for (Segment& segment : job.segments) {
        bytes += segment.output.size();
        segment.output = std::vector<std::uint8_t>();
        segment.tail = std::vector<std::uint8_t>();
    }
    Written(bytes);
}

// Under the lock: packed bytes that waited are written (or dropped), so
// workers that wait for room may go on.
void ZipQueue::Written(std::size_t bytes)
{
    m_waitingBytes -= bytes;
    if (m_roomWaiters != 0)
        m_room.notify_all();
}

// Writes pieces of an entry's output in order while rc is ZIP_OK, and frees
// them all; bytes counts them, written or not. The result.
int ZipQueue::WritePieces(std::deque<std::vector<std::uint8_t>>& pieces, std::size_t& bytes, int rc)
{
    for (const std::vector<std::uint8_t>& piece : pieces) {
        if (rc == ZIP_OK && !WriteArchive(m_w, piece.data(), piece.size()))
            rc = m_w.pendingError;
        bytes += piece.size();
    }
    pieces.clear();
    return rc;
}

// Writes one entry as it is packed; its result code.
int ZipQueue::WriteJob(EntryJob& job)
{
    try {
        return WriteJobBytes(job);
    } catch (const std::bad_alloc&) {
        // Its pieces not yet written are still the entry's: dropped with it.
        CancelEntry(job);
        return ZIP_ERROR_MEMORY;
    }
}

int ZipQueue::WriteJobBytes(EntryJob& job)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        WriterWait(lock, &job, [&] { return job.recordReady; });
    }
    if (job.sourceError != ZIP_OK) {
        // Refused before any of it was written, as on one thread.
        CancelEntry(job);
        return job.sourceError;
    }
    int rc = BeginEntry(m_w, job);
    if (rc != ZIP_OK) {
        CancelEntry(job);
        return rc;
    }
    if (!job.segments.empty())
        return WriteSegments(job);
    for (;;) {
        std::deque<std::vector<std::uint8_t>> pieces;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            WriterWait(lock, &job, [&] { return !job.ready.empty() || job.packed; });
            pieces.swap(job.ready);
            last = job.packed;
        }
        std::size_t bytes = 0;
        rc = WritePieces(pieces, bytes, rc);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Written(bytes);
        }
        if (rc != ZIP_OK) {
            CancelEntry(job);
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
        std::uint8_t header[kEncryptionHeaderLength];
        cipher.StartEntry(m_w.password, job.encryptionHeader, header);
        if (!WriteArchive(m_w, header, sizeof header))
            rc = m_w.pendingError;
    }
    for (std::size_t k = 0; rc == ZIP_OK && job.error == ZIP_OK && k < job.segments.size(); ++k) {
        std::vector<std::uint8_t> out;
        Segment* segment = &job.segments[k];
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            WriterWait(lock, &job, [&] { return segment->packed; });
            out.swap(segment->output);
        }
        if (segment->error != ZIP_OK) {
            job.error = segment->error;
        } else {
            // Each segment but the last ends where the next one's dictionary
            // was taken; a short one means the file shrank while it was read.
            if (k + 1 < job.segments.size() && segment->read.bytes != kSegmentSize)
                job.torn = true;
            if (job.headerLength != 0)
                cipher.Encrypt(out.data(), out.data(), out.size());
            if (!WriteArchive(m_w, out.data(), out.size()))
                rc = m_w.pendingError;
            job.read.Append(segment->read);
            job.compressedSize += out.size();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        job.nextSegment = k + 1;
        // Both segments that use it are packed.
        if (k > 0)
            job.segments[k - 1].tail = std::vector<std::uint8_t>();
        Written(out.size());
    }
    if (rc != ZIP_OK || job.error != ZIP_OK)
        CancelEntry(job);
    if (rc != ZIP_OK)
        return rc;
    return CompleteEntry(m_w, job);
}

// Writes an entry that is packed whole and owned by the writer alone.
int ZipQueue::WritePacked(EntryJob& job, std::size_t& bytes)
{
    const int rc = WritePieces(job.ready, bytes, BeginEntry(m_w, job));
    return rc == ZIP_OK ? CompleteEntry(m_w, job) : rc;
}

void ZipQueue::WriteLoop()
{
    // Nothing here throws, and only writing an entry allocates: the writer
    // records a failure (lack of memory too) and drops the entries after it
    // however little memory is left.
    for (;;) {
        EntryJob* job = nullptr;
        bool failed = false;
        // Small entries are mostly packed by the time the writer comes to
        // them: those at the front are written in one go, with one hand-over
        // of the lock for all of them.
        std::array<EntryJob*, kBatchEntries> run;
        std::size_t runLength = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            WriterWait(lock, nullptr, [&] { return m_stopping || !m_unwritten.empty(); });
            if (m_unwritten.empty())
                return;
            job = m_unwritten.front().get();
            failed = m_failure != ZIP_OK;
            for (std::size_t i = 0; !failed && i < m_unwritten.size() && runLength < run.size(); ++i) {
                EntryJob& next = *m_unwritten[i];
                if (!next.packed || next.active != 0 || !next.segments.empty() || next.sourceError != ZIP_OK)
                    break;
                run[runLength++] = &next;
            }
        }
        int rc = ZIP_OK;
        std::size_t written = 1;
        if (runLength != 0) {
            std::size_t bytes = 0;
            for (written = 0; rc == ZIP_OK && written < runLength;)
                rc = WritePacked(*run[written++], bytes);
            std::lock_guard<std::mutex> lock(m_mutex);
            Written(bytes);
            job = run[written - 1];
        } else if (failed) {
            CancelEntry(*job); // dropped: nothing after a failed entry is written
        } else {
            rc = WriteJob(*job);
        }
        // Freed outside the lock: an entry may still close its source.
        std::array<std::unique_ptr<EntryJob>, kBatchEntries> done;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (rc != ZIP_OK && m_failure == ZIP_OK) {
                m_failure = rc;
                m_failed.store(true, std::memory_order_release);
                m_failedSource = std::move(job->sourceName); // the entry is done with
                // Entries no worker has started are dropped at once.
                m_toPack.clear();
                for (const std::unique_ptr<EntryJob>& later : m_unwritten)
                    later->cancelled = true;
            }
            for (std::size_t i = 0; i < written; ++i) {
                done[i] = std::move(m_unwritten.front());
                m_unwritten.pop_front();
            }
            if (m_roomWaiters != 0)
                m_room.notify_all();
            // The new front may wait for a share of descriptors.
            m_sources.notify_all();
            m_space.notify_one();
        }
    }
}

} // namespace zipwriter
