// Packing on several threads: workers open the queued entries' sources and
// pack them in queue order, each into buffers of its own; one writer thread
// takes the entries in the same order and writes them through the steps the
// calling thread would use. Owned by the writer's handle from the first add to
// ZipWriterFinish.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build/ZipArchive.h"
#include "build/ZipEntryJob.h"
#include "build/ZipSegments.h"

namespace zipwriter {

// A worker hands an entry's output to the writer in pieces of this size, so
// that a large file is never held whole.
constexpr std::size_t kChunkSize = 256 * 1024;
// Packed bytes that may wait for the writer, across all entries. The entry
// being written is exempt, so the queue always moves.
constexpr std::size_t kWaitingBytesLimit = 24 * 1024 * 1024;
// Entries queued and not yet written. Their sources are opened only when a
// worker takes them, so this bounds memory (about 1 KiB an entry), not
// descriptors; room for many keeps the caller from waiting on a slow entry.
constexpr std::size_t kMaxQueuedEntries = 1024;
// Entries the caller gathers before it hands them to the workers in one go,
// unless a worker is waiting for work.
constexpr std::size_t kBatchEntries = 32;
// Where a segment number is asked for: a whole entry, not one of its segments.
constexpr std::size_t kWholeEntry = static_cast<std::size_t>(-1);

class ZipQueue : private SegmentTails
{
public:
    // waitingLimit: the packed bytes that may wait for the writer.
    explicit ZipQueue(ZipWriter& w, std::size_t waitingLimit = kWaitingBytesLimit);
    ~ZipQueue() { Stop(); }
    ZipQueue(const ZipQueue&) = delete;
    ZipQueue& operator=(const ZipQueue&) = delete;

    // Starts the workers and the writer; throws when threads cannot be had,
    // leaving none running.
    void Start(unsigned int workers);

    // Queues a prepared entry (a file source not yet opened), waiting while
    // the queue is full. When an entry queued earlier has failed, the new one
    // is dropped and that failure returned. Only the calling thread queues.
    int Push(std::unique_ptr<EntryJob> job);

    // Waits until every queued entry is written or dropped.
    void WaitIdle();

    // The failure of a queued entry and its source, else 0; it counts as
    // returned to the caller from now on.
    int TakeFailure(std::wstring& source);

    // A failure that no call has returned yet, else 0.
    int UnreportedFailure();

    // Writes what is queued, then ends the threads.
    void Stop();

    // Called by a worker with packed bytes for the writer: a full piece of a
    // whole entry's output (segment kWholeEntry), or its rest when last, or
    // all of segment k's output (always last). Last ends the worker's part.
    // Waits while too many packed bytes wait for the writer, unless the
    // writer needs these next. Takes the bytes; false when the writer no
    // longer wants them (or there was no memory to keep them).
    bool Hand(EntryJob& job, std::size_t segment, std::vector<std::uint8_t>& bytes, bool last);

private:
    int SubmitBatch();
    void PackLoop();
    bool OpenSource(EntryJob& job);
    void ReleaseSource(EntryJob& job);
    void WriteLoop();
    int WriteJob(EntryJob& job);
    int WriteJobBytes(EntryJob& job);
    int WritePacked(EntryJob& job, std::size_t& bytes);
    int WriteSegments(EntryJob& job);
    // Under the lock: the writer writes this entry now (or waits for it).
    bool IsBeingWritten(const EntryJob& job) const { return m_unwritten.front().get() == &job; }
    void WaitForRoom(std::unique_lock<std::mutex>& lock, const EntryJob& job, std::size_t segment,
                     std::size_t bytes);
    void Written(std::size_t bytes);
    int WritePieces(std::deque<std::vector<std::uint8_t>>& pieces, std::size_t& bytes, int rc);
    // The writer gives an entry up: no worker packs any more of it, and once
    // none holds it its packed bytes are dropped and its source closed.
    void CancelEntry(EntryJob& job);
    void WakeWriter(const EntryJob* job);
    // The writer waits until the condition holds; job is what it waits for,
    // or null for new entries.
    template <typename Condition>
    void WriterWait(std::unique_lock<std::mutex>& lock, const EntryJob* job, Condition condition)
    {
        m_writerWaiting = true;
        m_writerWaitsFor = job;
        m_written.wait(lock, condition);
        m_writerWaiting = false;
    }
    void TailReady(EntryJob& job, std::size_t k) override;
    bool WaitTail(EntryJob& job, std::size_t k) override;

    ZipWriter& m_w;
    const std::size_t m_waitingLimit;
    std::mutex m_mutex;
    std::condition_variable m_jobs; // idle workers: an entry to pack
    std::condition_variable m_room; // workers in Hand: room for packed bytes, their turn, a cancel
    std::size_t m_roomWaiters = 0;
    std::condition_variable m_written; // the writer: packed bytes, a packed entry, a new entry
    bool m_writerWaiting = false;
    const EntryJob* m_writerWaitsFor = nullptr; // the entry the writer waits for; null: new entries
    std::condition_variable m_space;            // the caller: room in the queue, an empty queue
    // Workers: a segment's tail, a free share of descriptors, a cancel.
    std::condition_variable m_sources;
    std::deque<std::unique_ptr<EntryJob>> m_unwritten; // in archive order; the front is being written
    // What the workers take, first first: whole entries, or a large file's
    // segments. Kept in archive order, so that every worker that waits for
    // room holds work that comes after what the writer needs next: the
    // entry being written never waits for a worker. (A file's segments put
    // at the front instead, ahead of the rest of a file split before it,
    // could take every worker while the writer waits for that file.)
    struct WorkItem
    {
        EntryJob* job;
        std::size_t segment;
    };
    std::deque<WorkItem> m_toPack; // in archive order, a large file's segments in their own
    std::uint64_t m_queued = 0;    // entries handed to the workers so far
    std::size_t m_waitingBytes = 0;
    // Sources open at once stay within a part of the process's descriptor
    // limit, so that any build that works on one thread works on many.
    std::size_t m_openSources = 0;
    std::size_t m_sourceShare = 1;
    bool m_stopping = false;
    int m_failure = ZIP_OK;
    std::atomic<bool> m_failed{false}; // m_failure is set; read without the lock
    std::wstring m_failedSource;
    bool m_reported = false;
    std::vector<std::thread> m_packers;
    std::thread m_writer;

    // The caller's entries not yet handed to the workers; its thread only.
    std::vector<std::unique_ptr<EntryJob>> m_batch;
    std::atomic<std::size_t> m_idleWorkers{0};
};

} // namespace zipwriter
