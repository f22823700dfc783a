#include "build/ZipQueue.h"

#include <algorithm>
#include <new>

#include "build/ZipEntryPacker.h"
#include "build/ZipSegments.h"

namespace zipwriter {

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
    std::unique_lock<std::mutex> lock(m_mutex);
    m_space.wait(lock, [&] { return m_failure != ZIP_OK || m_unwritten.size() < kMaxQueuedEntries; });
    if (m_failure != ZIP_OK)
        return m_failure;
    if (job->segments.empty()) {
        m_toPack.push_back({job.get(), kWholeEntry});
        m_jobs.notify_one();
    } else {
        for (std::size_t k = 0; k < job->segments.size(); ++k)
            m_toPack.push_back({job.get(), k});
        m_jobs.notify_all();
    }
    m_unwritten.push_back(std::move(job));
    m_written.notify_one();
    return ZIP_OK;
}

void ZipQueue::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_space.wait(lock, [&] { return m_unwritten.empty(); });
}

int ZipQueue::TakeFailure(std::wstring& source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure != ZIP_OK) {
        source = m_failedSource;
        m_reported = true;
    }
    return m_failure;
}

int ZipQueue::UnreportedFailure()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reported ? ZIP_OK : m_failure;
}

void ZipQueue::Stop()
{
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

bool ZipQueue::Hand(EntryJob& job, std::vector<std::uint8_t>& piece)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto mayGo = [&] {
        return job.cancelled || m_unwritten.front().get() == &job ||
               m_waitingBytes + piece.size() <= kWaitingBytesLimit;
    };
    if (!mayGo()) {
        ++m_roomWaiters;
        m_room.wait(lock, mayGo);
        --m_roomWaiters;
    }
    if (job.cancelled) {
        piece.clear();
        return false;
    }
    m_waitingBytes += piece.size();
    job.ready.push_back(std::move(piece));
    piece = std::vector<std::uint8_t>();
    m_written.notify_one();
    return true;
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
                if (!m_queue.Hand(m_job, m_piece))
                    return false;
                m_piece.reserve(kChunkSize);
            }
        }
        return true;
    }

    void Finish()
    {
        if (!m_piece.empty())
            m_queue.Hand(m_job, m_piece);
    }

private:
    ZipQueue& m_queue;
    EntryJob& m_job;
    std::vector<std::uint8_t> m_piece;
};

void ZipQueue::PackLoop()
{
    Packer packer;
    for (;;) {
        EntryJob* job = nullptr;
        std::size_t segment = kWholeEntry;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobs.wait(lock, [&] { return m_stopping || !m_toPack.empty(); });
            if (m_toPack.empty())
                return;
            job = m_toPack.front().job;
            segment = m_toPack.front().segment;
            m_toPack.pop_front();
            ++job->active;
        }
        if (segment != kWholeEntry) {
            PackSegment(*job, segment, packer);
            Publish(*job, segment);
            continue;
        }
        try {
            QueueSink sink(*this, *job);
            PackEntry(*job, packer, sink, m_w.password, m_w.crc32.GetCrcTable());
            sink.Finish();
        } catch (const std::bad_alloc&) {
            job->error = ZIP_ERROR_MEMORY;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        job->packed = true;
        --job->active;
        m_written.notify_one();
    }
}

// Hands a packed segment to the writer, waiting while too many packed bytes
// wait for it, unless the writer needs this very segment next.
void ZipQueue::Publish(EntryJob& job, std::size_t k)
{
    Segment& segment = job.segments[k];
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto mayGo = [&] {
        return job.cancelled || (m_unwritten.front().get() == &job && job.nextSegment == k) ||
               m_waitingBytes + segment.output.size() <= kWaitingBytesLimit;
    };
    if (!mayGo()) {
        ++m_roomWaiters;
        m_room.wait(lock, mayGo);
        --m_roomWaiters;
    }
    if (job.cancelled)
        segment.output = std::vector<std::uint8_t>();
    m_waitingBytes += segment.output.size();
    segment.packed = true;
    --job.active;
    m_written.notify_one();
}

} // namespace zipwriter
