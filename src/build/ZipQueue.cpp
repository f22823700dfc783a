#include "build/ZipQueue.h"

#include <algorithm>
#include <new>
#include <sys/resource.h>

#include "build/ZipEntryPacker.h"

namespace zipwriter {

namespace {

// The part of the descriptor limit that open sources may take: the rest is
// the program's own (a GUI, a server, other files of the build).
std::size_t SourceShare()
{
    struct rlimit limit
    {
    };
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 64;
    return std::max<std::size_t>(1, std::min<std::size_t>(64, static_cast<std::size_t>(limit.rlim_cur / 4)));
}

// A worker's sink: the entry's output in pieces of up to kChunkSize.
class QueueSink : public EntrySink
{
public:
    QueueSink(ZipQueue& queue, EntryJob& job) : m_queue(queue), m_job(job)
    {
        // Most entries are small: room for all of it, deflate's worst case
        // included, instead of a whole piece.
        const std::uint64_t expected = job.sourceSize + job.sourceSize / 1000 + 64 + job.headerLength;
        m_piece.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, kChunkSize)));
    }

    bool Put(const std::uint8_t* data, std::size_t n) override
    {
        while (n > 0) {
            const std::size_t take = std::min(n, kChunkSize - m_piece.size());
            m_piece.insert(m_piece.end(), data, data + take);
            data += take;
            n -= take;
            if (m_piece.size() == kChunkSize) {
                if (!m_queue.Hand(m_job, kWholeEntry, m_piece, false))
                    return false;
                m_piece.reserve(kChunkSize);
            }
        }
        return true;
    }

    // Hands over the rest together with the end of the entry.
    void Finish() { m_queue.Hand(m_job, kWholeEntry, m_piece, true); }

private:
    ZipQueue& m_queue;
    EntryJob& m_job;
    std::vector<std::uint8_t> m_piece;
};

} // namespace

ZipQueue::ZipQueue(ZipWriter& w, std::size_t waitingLimit)
    : m_w(w), m_waitingLimit(waitingLimit), m_sourceShare(SourceShare())
{
    m_batch.reserve(kBatchEntries);
}

void ZipQueue::Start(unsigned int workers)
{
    try {
        for (unsigned int i = 0; i < workers; ++i)
            m_packers.emplace_back([this] { PackLoop(); });
        m_writer = std::thread([this] { WriteLoop(); });
    } catch (...) {
        Stop();
        throw;
    }
}

int ZipQueue::Push(std::unique_ptr<EntryJob> job)
{
    if (m_failed.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }
    m_batch.push_back(std::move(job));
    // Handing entries over one by one would cost the caller and a worker a
    // wake-up each; only a waiting worker is worth it.
    if (m_batch.size() >= kBatchEntries || m_idleWorkers.load(std::memory_order_relaxed) != 0)
        return SubmitBatch();
    return ZIP_OK;
}

int ZipQueue::SubmitBatch()
{
    if (m_batch.empty())
        return ZIP_OK;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_space.wait(lock, [&] { return m_failure != ZIP_OK || m_unwritten.size() < kMaxQueuedEntries; });
    if (m_failure == ZIP_OK) {
        try {
            for (std::unique_ptr<EntryJob>& job : m_batch) {
                job->place = m_queued++;
                m_unwritten.push_back(std::move(job));
                m_toPack.push_back({m_unwritten.back().get(), kWholeEntry});
            }
        } catch (const std::bad_alloc&) {
            // The archive cannot be whole: the writer drops what is queued
            // (an entry no worker will take too), the rest is never queued.
            m_failure = ZIP_ERROR_MEMORY;
            m_failed.store(true, std::memory_order_release);
        }
        if (m_batch.size() == 1)
            m_jobs.notify_one();
        else
            m_jobs.notify_all();
        WakeWriter(nullptr);
    }
    const int failure = m_failure;
    lock.unlock();
    m_batch.clear();
    return failure;
}

void ZipQueue::WaitIdle()
{
    SubmitBatch();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_space.wait(lock, [&] { return m_unwritten.empty(); });
}

int ZipQueue::TakeFailure(std::wstring& source)
{
    if (!m_failed.load(std::memory_order_acquire))
        return ZIP_OK;
    std::lock_guard<std::mutex> lock(m_mutex);
    source = m_failedSource;
    m_reported = true;
    return m_failure;
}

int ZipQueue::UnreportedFailure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reported ? ZIP_OK : m_failure;
}

void ZipQueue::Stop()
{
    SubmitBatch();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_jobs.notify_all();
    m_room.notify_all();
    m_written.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toPack.clear();
    }
    m_jobs.notify_all();
    for (std::thread& t : m_packers) {
        if (t.joinable())
            t.join();
    }
    m_packers.clear();
}

bool ZipQueue::Hand(EntryJob& job, std::size_t segment, std::vector<std::uint8_t>& bytes, bool last)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    job.recordReady = true; // a whole entry's record comes with its first bytes
    const std::size_t n = bytes.size();
    WaitForRoom(lock, job, segment, n);
    bool taken = !job.cancelled;
    if (taken && n != 0) {
        if (segment != kWholeEntry) {
            job.segments[segment].output = std::move(bytes);
        } else {
            try {
                job.ready.push_back(std::move(bytes));
            } catch (const std::bad_alloc&) {
                job.error = ZIP_ERROR_MEMORY;
                taken = false;
            }
        }
        if (taken)
            m_waitingBytes += n;
    }
    bytes = std::vector<std::uint8_t>();
    if (last) {
        if (segment == kWholeEntry)
            job.packed = true;
        else
            job.segments[segment].packed = true;
        // The last part packed closes the file: nothing reads it any more.
        if (segment == kWholeEntry || ++job.segmentsPacked == job.segments.size())
            ReleaseSource(job);
        --job.active;
    }
    WakeWriter(&job);
    return taken;
}

// Under the lock: wakes the writer when it waits for this entry (or, for
// none, for new entries) rather than for every change.
void ZipQueue::WakeWriter(const EntryJob* job)
{
    if (m_writerWaiting && m_writerWaitsFor == job)
        m_written.notify_one();
}

// Opens a file source whose share of descriptors the worker holds. A large
// file is split here into segments that the workers take next. True when the
// worker should pack the entry whole.
bool ZipQueue::OpenSource(EntryJob& job)
{
    int rc = ZIP_ERROR_MEMORY;
    try {
        rc = OpenEntrySource(job);
    } catch (const std::bad_alloc&) {
    }
    const std::size_t segments = rc == ZIP_OK ? SegmentCount(job) : 0;
    if (rc == ZIP_OK && segments == 0)
        return true; // its record goes to the writer with its first bytes
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rc == ZIP_OK && !job.cancelled) {
        try {
            job.segments.resize(segments);
            // Where the entry stood, before every later entry's work: no
            // later entry is opened (or holds a worker) before its segments
            // run.
            const auto at = std::partition_point(m_toPack.begin(), m_toPack.end(), [&](const WorkItem& item) {
                return item.job->place < job.place;
            });
            const auto first = m_toPack.insert(at, segments, WorkItem{&job, 0});
            for (std::size_t k = 0; k < segments; ++k)
                first[static_cast<std::ptrdiff_t>(k)].segment = k;
            m_jobs.notify_all();
        } catch (const std::bad_alloc&) {
            job.segments = std::vector<Segment>();
            rc = ZIP_ERROR_MEMORY;
        }
    }
    if (rc != ZIP_OK) {
        job.sourceError = rc;
        job.packed = true;
    }
    job.recordReady = true;
    if (rc != ZIP_OK || job.cancelled)
        ReleaseSource(job);
    --job.active;
    WakeWriter(&job);
    return false;
}

// Under the lock: the source is closed and its share of descriptors is free.
void ZipQueue::ReleaseSource(EntryJob& job)
{
    job.CloseSource();
    if (job.holdsSource) {
        job.holdsSource = false;
        --m_openSources;
        m_sources.notify_all();
    }
}

void ZipQueue::PackLoop()
{
    Packer packer;
    for (;;) {
        EntryJob* job = nullptr;
        std::size_t segment = kWholeEntry;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_stopping && m_toPack.empty()) {
                m_idleWorkers.fetch_add(1, std::memory_order_relaxed);
                m_jobs.wait(lock, [&] { return m_stopping || !m_toPack.empty(); });
                m_idleWorkers.fetch_sub(1, std::memory_order_relaxed);
            }
            if (m_toPack.empty())
                return;
            job = m_toPack.front().job;
            segment = m_toPack.front().segment;
            m_toPack.pop_front();
            ++job->active;
            if (segment == kWholeEntry && job->kind == ZIP_SOURCE_FILE) {
                // Within the share of descriptors; the entry that the writer
                // waits for never waits for a share.
                m_sources.wait(lock, [&] {
                    return job->cancelled || m_openSources < m_sourceShare || IsBeingWritten(*job);
                });
                if (job->cancelled) {
                    --job->active;
                    WakeWriter(job);
                    continue;
                }
                ++m_openSources;
                job->holdsSource = true;
            }
        }
        // Memory that cannot be had fails the entry, and with it the archive;
        // nothing here may throw, which would end the whole program.
        if (segment != kWholeEntry) {
            PackSegment(*job, segment, packer, *this);
            std::vector<std::uint8_t> output;
            output.swap(job->segments[segment].output);
            Hand(*job, segment, output, true);
            continue;
        }
        if (job->kind == ZIP_SOURCE_FILE && !OpenSource(*job))
            continue;
        try {
            QueueSink sink(*this, *job);
            PackEntry(*job, packer, sink, m_w.password, m_w.crc32.GetCrcTable());
            sink.Finish();
            continue;
        } catch (const std::bad_alloc&) {
            job->error = ZIP_ERROR_MEMORY;
        }
        std::vector<std::uint8_t> none;
        Hand(*job, kWholeEntry, none, true);
    }
}

// Waits while the bytes would pass what may wait for the writer, unless the
// writer needs them next (they belong to the entry being written, and are the
// segment it waits for) or no longer wants them.
void ZipQueue::WaitForRoom(std::unique_lock<std::mutex>& lock, const EntryJob& job, std::size_t segment,
                           std::size_t bytes)
{
    const auto mayGo = [&] {
        return job.cancelled ||
               (IsBeingWritten(job) && (segment == kWholeEntry || job.nextSegment == segment)) ||
               m_waitingBytes + bytes <= m_waitingLimit;
    };
    if (!mayGo()) {
        ++m_roomWaiters;
        m_room.wait(lock, mayGo);
        --m_roomWaiters;
    }
}

void ZipQueue::TailReady(EntryJob& job, std::size_t k)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    job.segments[k].tailReady = true;
    m_sources.notify_all();
}

bool ZipQueue::WaitTail(EntryJob& job, std::size_t k)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_sources.wait(lock, [&] { return job.cancelled || job.segments[k].tailReady; });
    return !job.cancelled;
}

} // namespace zipwriter
