/*
 * Implements the handle API. ZipWriterOpen creates the handle and the archive file.
 * ZipWriterAddEntry creates the ZipQueue at the first add when more than one thread resolves, then
 * sends every entry to QueueEntry; otherwise AddEntry packs the entry on the calling thread.
 * ZipWriterFlush and ZipWriterFinish drain the queue and return failures not yet reported.
 * ZipWriterFinish also writes the directory, closes the file and yields the archive CRC.
 */
#include "build/ZipWriter.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <new>
#include <random>
#include <system_error>
#include <thread>
#include <wx/log.h>

#include "build/ZipArchive.h"
#include "build/ZipEntryPacker.h"
#include "build/ZipQueue.h"
#include "platform/FileDescriptor.h"

using namespace zipwriter;

namespace {

unsigned int ResolveThreads(unsigned int threads)
{
    if (threads != 0)
        return threads;
    // hardware_concurrency may return 0 when unknown; the max turns that into 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

int AddEntry(ZipWriter& w, const void* entryName, const void* source, std::uint32_t sourceLength,
             unsigned int flags)
{
    auto job = std::make_unique<EntryJob>();
    // The last argument is true here and false in QueueEntry, where the file source is opened by a
    // worker instead.
    int rc = PrepareEntry(w, *job, entryName, source, sourceLength, flags, true);
    if (rc == ZIP_OK)
        rc = BeginEntry(w, *job);
    if (rc == ZIP_OK) {
        ArchiveSink sink(w);
        PackEntry(*job, w.packer, sink, w.password, w.crc32.GetCrcTable());
        rc = CompleteEntry(w, *job);
    }
    if (rc == ZIP_OK)
        ++w.acceptedEntries;
    else
        w.failedSource = job->sourceName;
    return rc;
}

int QueueEntry(ZipWriter& w, const void* entryName, const void* source, std::uint32_t sourceLength,
               unsigned int flags)
{
    ZipQueue& queue = *w.queue;
    // A queued entry that failed earlier is reported first, and this add is dropped.
    int failure = queue.TakeFailure(w.failedSource);
    if (failure != ZIP_OK)
        return failure;
    auto job = std::make_unique<EntryJob>();
    // A file source is opened by the worker that packs it.
    const int rc = PrepareEntry(w, *job, entryName, source, sourceLength, flags, false);
    if (rc != ZIP_OK) {
        // An entry queued before this one may still fail; on one thread its
        // failure would have come first.
        queue.WaitIdle();
        failure = queue.TakeFailure(w.failedSource);
        if (failure != ZIP_OK)
            return failure;
        w.failedSource = job->sourceName;
        return rc;
    }
    // Only a file entry's record waits for its worker; the writer waits on recordReady before it
    // begins the entry.
    job->recordReady = job->kind != ZIP_SOURCE_FILE;
    if (job->memory != nullptr) {
        // The caller's buffer is only lent for the call.
        job->ownedMemory.assign(job->memory, job->memory + job->sourceSize);
        job->memory = job->ownedMemory.data();
    }
    failure = queue.Push(std::move(job));
    if (failure != ZIP_OK) {
        // Push returned an earlier entry's failure; taking it marks that failure as reported and
        // fills failedSource.
        queue.TakeFailure(w.failedSource);
        return failure;
    }
    ++w.acceptedEntries;
    return ZIP_OK;
}

} // namespace

int ZipWriterOpen(const wchar_t* archivePath, const char* password, ZipWriter** handle)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    *handle = nullptr;
    // A null path counts as a creation failure, not as a bad argument.
    if (archivePath == nullptr)
        return ZIP_ERROR_CREATE;
    std::unique_ptr<ZipWriter> w;
    try {
        w.reset(new ZipWriter());
        w->path = wxString(archivePath);
        if (password != nullptr && *password != '\0') {
            w->password = password;
            // Created only when entries will be encrypted.
            w->random.reset(new std::random_device());
        }
    } catch (const std::exception&) {
        // Any exception from allocation, the path conversion or random_device ends here; the
        // unique_ptr frees the partly built handle.
        return ZIP_ERROR_MEMORY;
    }
    wxLogNull quiet;
    w->output.Attach(platform::OpenPath(w->path, O_WRONLY | O_CREAT | O_TRUNC));
    // w is freed on return, and *handle stays null.
    if (!w->output.IsOpened())
        return ZIP_ERROR_CREATE;
    *handle = w.release();
    return ZIP_OK;
}

int ZipWriterSetThreads(ZipWriter* handle, unsigned int threads)
{
    // Fixed once a queue exists or an entry has been accepted.
    if (handle == nullptr || handle->queue || handle->acceptedEntries != 0)
        return ZIP_ERROR_ARGUMENT;
    handle->threads = threads;
    return ZIP_OK;
}

int ZipWriterAddEntry(ZipWriter* handle, const void* entryName, const void* source,
                      std::uint32_t sourceLength, unsigned int flags)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    ZipWriter& w = *handle;
    // Failures come back as codes; wx must not turn them into log messages on
    // the build thread.
    wxLogNull quiet;
    try {
        // Resolved once: the number of cores is read from the system.
        if (!w.queue && w.threads != 1) {
            const unsigned int threads = ResolveThreads(w.threads);
            w.threads = 1;
            if (threads > 1) {
                try {
                    auto queue = std::make_unique<ZipQueue>(w);
                    queue->Start(threads);
                    w.queue = std::move(queue);
                    w.threads = threads;
                } catch (const std::system_error&) {
                    // no threads to be had: pack here
                }
            }
        }
        if (w.queue)
            return QueueEntry(w, entryName, source, sourceLength, flags);
        return AddEntry(w, entryName, source, sourceLength, flags);
    } catch (const std::bad_alloc&) {
        return ZIP_ERROR_MEMORY;
    }
}

int ZipWriterFlush(ZipWriter* handle)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    // Without a queue, each add has already returned its own failure.
    if (!handle->queue)
        return ZIP_OK;
    handle->queue->WaitIdle();
    return handle->queue->TakeFailure(handle->failedSource);
}

const wchar_t* ZipWriterFailedSource(ZipWriter* handle)
{
    return handle == nullptr ? L"" : handle->failedSource.c_str();
}

int ZipWriterFinish(ZipWriter* handle, std::uint32_t* archiveCrc)
{
    if (handle == nullptr)
        return ZIP_ERROR_ARGUMENT;
    // Owning the handle here frees it on every return path.
    std::unique_ptr<ZipWriter> w(handle);
    wxLogNull quiet;
    int unreported = ZIP_OK;
    if (w->queue) {
        // Stop writes everything queued first, so UnreportedFailure sees every entry's result.
        w->queue->Stop();
        unreported = w->queue->UnreportedFailure();
        w->queue.reset();
    }
    // Stays at ZIP_ERROR_MEMORY only if FinishArchive throws bad_alloc.
    int result = ZIP_ERROR_MEMORY;
    try {
        result = FinishArchive(*w);
    } catch (const std::bad_alloc&) {
    }
    // A failed close replaces only a successful result.
    if (!w->output.Close() && result == ZIP_OK)
        result = ZIP_ERROR_WRITE;
    // An unreported queued failure is returned only when finishing itself succeeded; otherwise the
    // finishing error wins.
    if (result == ZIP_OK)
        result = unreported;
    if (result == ZIP_OK && archiveCrc != nullptr) {
        // When the CRC was not tracked during writing, it is computed by reading the file back.
        if (w->crcKnown)
            *archiveCrc = w->crcBefore;
        else if (!ReadBackCrc(w->path, *archiveCrc))
            result = ZIP_ERROR_READ;
    }
    return result;
}
