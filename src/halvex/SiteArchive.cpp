/*
 * Checks a site archive, mapped into memory, against its 4-byte trailer, then unpacks the entries
 * under "data/" into a folder. The constructor maps the file and verifies the trailer before
 * anything else reads it. OpenReader then gives each caller its own libzip handle over the mapped
 * bytes, without the trailer. Unpack first checks every entry name and sorts the site entries into
 * folders and files, then creates the folders on the calling thread. It then hands the files to
 * worker threads, which claim indices from a shared counter and record the first error under a
 * lock.
 */
#include "halvex/SiteArchive.h"

#include "halvex/HalvexError.h"

#include <build/ArchiveTrailerKey.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>
#include <zlib.h>

namespace halvex {

namespace {

// The trailer is the last four bytes, a little-endian 32-bit value that the constructor compares
// with the CRC-32 of everything before it.
constexpr size_t kTrailerSize = 4;
// Matched against the first sizeof - 1 = 5 characters of a raw entry name, which leaves out the
// terminating NUL.
constexpr char kSitePrefix[] = "data/";
// Unpacking is bound by inflating and decrypting; a few threads share it.
constexpr size_t kMaxWorkers = 6;

// zip_discard closes the handle without writing anything back; every handle here is opened
// read-only.
struct ZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// This closer covers error paths only; UnpackFile releases the handle and calls zip_fclose itself,
// so that it can see the CRC result.
struct ZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Closes the descriptor when it goes out of scope, so a throw after open does not leak it. A
// negative value means there is no descriptor, and it is left alone.
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// An entry name with empty and "." parts dropped, and how many parts are
// left. Throws when the name could land outside the folder it is unpacked
// into. One pass over the name, whatever its depth.
std::string SafeName(const std::string& name, size_t& partCount)
{
    // An empty name is refused as absolute, and so is one that starts with a slash.
    if (name.empty() || name[0] == '/')
        throw CHalvexError("the archive entry \"" + name + "\" has an absolute name");
    std::string safe;
    safe.reserve(name.size());
    partCount = 0;
    size_t start = 0;
    // The loop runs while start <= size so the last part is handled too, and a trailing slash
    // yields an empty part that is dropped. Example: "data/./a//b.txt" gives "data/a/b.txt" with
    // partCount 3.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const size_t length = end - start;
        // Only a part that is exactly ".." refuses the name; "..x" or "a.." are plain parts.
        if (length == 2 && name.compare(start, 2, "..") == 0)
            throw CHalvexError("the archive entry \"" + name + "\" would land outside the site folder");
        if (length > 0 && !(length == 1 && name[start] == '.')) {
            // The separator goes in before every part but the first, so the result never starts or
            // ends with a slash.
            if (partCount++ > 0)
                safe += '/';
            safe.append(name, start, length);
        }
        start = end + 1;
    }
    return safe;
}

// When the attributes cannot be read, the entry is taken as no link.
bool IsLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // The high half holds a Unix mode for every writer that records one.
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The trailer has proved the archive's bytes are the ones the build wrote, so
// data that do not inflate or check out mean a wrong password: one in 256
// wrong passwords passes an entry's check byte.
const char kWrongPassword[] = "wrong archive password";

// Maps the libzip codes that failed decryption produces to one message; any other code keeps
// libzip's own text.
std::string ArchiveErrorText(zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ZLIB:
    case ZIP_ER_CRC:
        return kWrongPassword;
    default:
        return zip_error_strerror(error);
    }
}

void MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), S_IRWXU) == 0)
        return;
    struct stat st;
    // An existing directory is accepted. lstat does not follow links, so a symbolic link to a
    // directory in that place still throws.
    if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    throw CHalvexError(SystemErrorText("cannot create the folder " + path, errno));
}

// mkdir below an open folder; path is the whole path, for the message.
void MakeFolderAt(int folderFd, const std::string& name, const std::string& path)
{
    if (mkdirat(folderFd, name.c_str(), S_IRWXU) == 0)
        return;
    // errno is saved before fstatat, which may overwrite it, so the message reports the failure of
    // mkdirat.
    const int err = errno;
    struct stat st;
    if (err == EEXIST && fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
        return;
    throw CHalvexError(SystemErrorText("cannot create the folder " + path, err));
}

// An open folder and its path; -1 and empty when none.
class COpenFolder
{
public:
    COpenFolder() = default;
    // When fd is negative the path is dropped, so Is returns false and no later folder is made
    // from this one.
    COpenFolder(std::string path, int fd) : m_strPath(fd >= 0 ? std::move(path) : std::string()), m_fd(fd) {}
    ~COpenFolder()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    COpenFolder(COpenFolder&& other) noexcept : m_strPath(std::move(other.m_strPath)), m_fd(other.m_fd)
    {
        // The moved-from object gives up the descriptor, so that only one of the two closes it.
        other.m_fd = -1;
        other.m_strPath.clear();
    }
    COpenFolder& operator=(COpenFolder&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                close(m_fd);
            m_strPath = std::move(other.m_strPath);
            m_fd = other.m_fd;
            other.m_fd = -1;
            other.m_strPath.clear();
        }
        return *this;
    }
    bool Is(const std::string& path) const { return m_fd >= 0 && m_strPath == path; }
    int Fd() const { return m_fd; }

private:
    std::string m_strPath;
    int m_fd = -1;
};

} // namespace

CSiteArchive::CSiteArchive(const std::string& path) : m_strPath(path)
{
    // The descriptor is closed when the constructor ends; the mapping stays valid without it.
    CFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0)
        throw CHalvexError(SystemErrorText("cannot open the archive " + path, errno));
    const size_t size = static_cast<size_t>(st.st_size);
    if (size < kTrailerSize)
        throw CHalvexError("the archive " + path + " is damaged: it has no trailer");
    // The mapping is only read, and every reader handle from OpenReader shares it.
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Get(), 0);
    if (data == MAP_FAILED)
        throw CHalvexError(SystemErrorText("cannot read the archive " + path, errno));
    m_pData = static_cast<const unsigned char*>(data);
    m_nSize = size;
    // The CRC below reads the whole body from front to back, and this advice is only a hint.
    madvise(data, size, MADV_SEQUENTIAL);

    const size_t body = size - kTrailerSize;
    const unsigned char* trailer = m_pData + body;
    // Built byte by byte, least significant first, so the result does not depend on the host's
    // byte order.
    const std::uint32_t stored =
        static_cast<std::uint32_t>(trailer[0]) | static_cast<std::uint32_t>(trailer[1]) << 8 |
        static_cast<std::uint32_t>(trailer[2]) << 16 | static_cast<std::uint32_t>(trailer[3]) << 24;
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, m_pData, body));
    if ((crc ^ korv::kArchiveTrailerMix) != stored) {
        // A constructor that throws gets no destructor call, so the mapping is released here.
        munmap(data, size);
        m_pData = nullptr;
        throw CHalvexError("the archive " + path + " is damaged or was changed (its trailer does not match)");
    }
}

CSiteArchive::~CSiteArchive()
{
    if (m_pData)
        munmap(const_cast<unsigned char*>(m_pData), m_nSize);
}

zip_t* CSiteArchive::OpenReader() const
{
    zip_error_t error;
    zip_error_init(&error);
    // The final 0 tells libzip not to free the buffer, which belongs to the mapping. The trailer
    // is left out, so libzip sees only the zip data.
    zip_source_t* source = zip_source_buffer_create(m_pData, m_nSize - kTrailerSize, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // On failure the source is still ours to free. On success the archive owns it, and
        // zip_discard releases both.
        if (source)
            zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw CHalvexError("cannot read the archive " + m_strPath + ": " + text);
    }
    zip_error_fini(&error);
    return archive;
}

void CSiteArchive::UnpackedSize(std::uint64_t& bytes, std::uint64_t& entries) const
{
    ZipPtr archive(OpenReader());
    bytes = entries = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Names are read raw and matched against "data/". An entry that cannot be stat'ed, or has
        // no name, is skipped. Folder entries count toward entries, and their size adds to bytes
        // only when libzip reports one.
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || std::strncmp(st.name, kSitePrefix, sizeof kSitePrefix - 1) != 0)
            continue;
        ++entries;
        if (st.valid & ZIP_STAT_SIZE)
            bytes += st.size;
    }
}

void CSiteArchive::Unpack(const std::string& password, const std::string& targetFolder,
                          const std::function<bool()>& stopRequested) const
{
    ZipPtr archive(OpenReader());

    // Check every name first, so that a refused archive leaves nothing behind.
    // Folders are kept as paths below the site folder.
    std::vector<SiteEntry> files;
    std::vector<std::string> folders;
    // Asks stopRequested only on every 64th step (done 64, 128, and so on), which keeps the
    // callback off the per-entry path.
    const auto checkStop = [&](size_t done) {
        if (done % 64 == 0 && stopRequested && stopRequested())
            throw CHalvexError("stopped while unpacking the site");
    };
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Passing i + 1 makes the first check fall on the 64th entry rather than the first.
        checkStop(static_cast<size_t>(i) + 1);
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (!rawName)
            throw CHalvexError("cannot read the archive " + m_strPath + ": " + zip_strerror(archive.get()));
        const std::string name = rawName;
        size_t partCount = 0;
        // SafeName and the link check run on every entry, inside "data/" or not, so one bad name
        // anywhere refuses the archive before anything is written.
        const std::string safe = SafeName(name, partCount);
        if (IsLinkEntry(archive.get(), index))
            throw CHalvexError("the archive entry \"" + name + "\" is a symbolic link");
        // partCount < 2 leaves out "data/" itself, which has one part after cleaning.
        if (name.compare(0, sizeof(kSitePrefix) - 1, kSitePrefix) != 0 || partCount < 2)
            continue; // the file list, the "data/" folder itself, anything else outside the site
        // Strips the first part, so "data/a/b.txt" becomes "a/b.txt".
        std::string relative = safe.substr(safe.find('/') + 1);
        // A folder entry ends in a slash in the raw name. A file also adds its parent folder,
        // because the archive need not list folders as entries; the made set below drops repeats.
        if (name.back() == '/') {
            folders.push_back(std::move(relative));
        } else {
            const size_t slash = relative.find_last_of('/');
            if (slash != std::string::npos)
                folders.push_back(relative.substr(0, slash));
            files.push_back({index, std::move(relative)});
        }
    }

    // Folders first, on this thread; then the files, spread over workers that
    // each read the archive through a libzip handle of their own. Each folder
    // is made once, so that deep chains cost time linear in their entries.
    std::unordered_set<std::string> made;
    size_t madeCount = 0;
    // The folder made last and its parent stay open: the next folder is
    // mostly below one of them, and is then made from it in one step rather
    // than by its whole path, which the kernel walks part by part.
    COpenFolder parent, last;
    for (const std::string& folder : folders) {
        const std::string path = targetFolder + '/' + folder;
        // ends holds the position where each prefix of path ends, starting with the target folder
        // itself. Example: target "/t" and folder "a/b/c" give path "/t/a/b/c" and ends 2, 4, 6,
        // 8.
        std::vector<size_t> ends{targetFolder.size()};
        for (size_t at = path.find('/', targetFolder.size() + 1); at != std::string::npos;
             at = path.find('/', at + 1))
            ends.push_back(at);
        ends.push_back(path.size());
        size_t first = ends.size();
        // Walks back to the longest prefix already made. If "/t/a" is made in the example, first
        // stops at 2, so only "/t/a/b" and "/t/a/b/c" are created. The target folder is never in
        // made, so first stays at least 1.
        while (first > 1 && made.count(path.substr(0, ends[first - 1])) == 0)
            --first;
        for (size_t i = first; i < ends.size(); ++i) {
            std::string folderPath = path.substr(0, ends[i]);
            const std::string parentPath = path.substr(0, ends[i - 1]);
            // A folder is made by name under an open handle when its parent path is last or
            // parent; otherwise it is made by its full path.
            COpenFolder* from = last.Is(parentPath) ? &last : parent.Is(parentPath) ? &parent : nullptr;
            int fd = -1;
            if (from) {
                const std::string name = path.substr(ends[i - 1] + 1, ends[i] - ends[i - 1] - 1);
                MakeFolderAt(from->Fd(), name, folderPath);
                // The O_PATH handle serves only as a base for mkdirat, and O_NOFOLLOW stops it
                // opening through a link. A failed open gives -1, which COpenFolder turns into no
                // handle.
                fd = openat(from->Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            } else {
                MakeFolder(folderPath);
                fd = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            // Going one level deeper makes the old last the parent, a sibling made from parent
            // keeps parent, and a folder made by full path leaves no open parent.
            if (from == &last)
                parent = std::move(last);
            else if (!from)
                parent = COpenFolder();
            last = COpenFolder(folderPath, fd);
            made.insert(std::move(folderPath));
            // Folder creation continues the same count, so stop is checked every 64 folders too.
            checkStop(++madeCount);
        }
    }

    // next is the index of the next file to claim, stop tells workers to take no more, and
    // finished counts the workers whose loop has ended, errors included.
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> finished{0};
    std::mutex errorLock;
    std::string firstError;
    // Only the first error text is kept; any later failure just sets stop again.
    const auto fail = [&](const std::string& text) {
        const std::lock_guard<std::mutex> lock(errorLock);
        if (firstError.empty())
            firstError = text;
        stop = true;
    };
    const auto work = [&] {
        try {
            // Each worker opens its own reader, so no libzip handle is used by two threads.
            ZipPtr reader(OpenReader());
            if (zip_set_default_password(reader.get(), password.c_str()) != 0)
                throw CHalvexError("cannot set the archive password");
            // One 256 KiB buffer per worker, reused for every file that worker unpacks.
            std::vector<char> buffer(256 * 1024);
            // next++ hands out each index once across all workers. A worker that sees stop
            // finishes its current file and then leaves.
            for (size_t i = next++; i < files.size() && !stop; i = next++)
                UnpackFile(reader.get(), files[i], targetFolder, buffer);
        } catch (const std::exception& error) {
            fail(error.what());
        }
        // Counted after the catch, so a worker that failed still lets the waiting loop end.
        ++finished;
    };

    // At least one worker, and no more than six, the file count or the hardware thread count.
    // hardware_concurrency may report 0, which the max turns into 1. Example: 3 files on 8
    // hardware threads give 3 workers.
    const unsigned workers = static_cast<unsigned>(std::max<size_t>(
        1, std::min<size_t>({files.size(), kMaxWorkers, std::thread::hardware_concurrency()})));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);
    // The calling thread polls stopRequested every 5 ms while the workers run, so the callback is
    // only ever called on this thread.
    while (finished < workers) {
        if (stopRequested && stopRequested())
            fail("stopped while unpacking the site");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& thread : threads)
        thread.join();
    // A stop request and a worker error both end as one CHalvexError that carries the first
    // recorded text.
    if (!firstError.empty())
        throw CHalvexError(firstError);
}

void CSiteArchive::UnpackFile(zip_t* archive, const SiteEntry& entry, const std::string& targetFolder,
                              std::vector<char>& buffer)
{
    const std::string path = targetFolder + '/' + entry.m_strRelative;
    // The default password that the worker set on this handle decrypts the entry.
    ZipFilePtr input(zip_fopen_index(archive, entry.m_nIndex, 0));
    if (!input)
        throw CHalvexError("cannot unpack " + entry.m_strRelative + ": " +
                           ArchiveErrorText(zip_get_error(archive)));
    // O_EXCL: an entry never replaces another one, or anything that is not ours.
    CFileDescriptor output(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (output.Get() < 0)
        throw CHalvexError(SystemErrorText("cannot create " + path, errno));
    // Reads buffer-sized chunks until zip_fread returns 0 at the end of the entry.
    for (;;) {
        const zip_int64_t got = zip_fread(input.get(), buffer.data(), buffer.size());
        if (got < 0)
            throw CHalvexError("cannot unpack " + entry.m_strRelative + ": " +
                               ArchiveErrorText(zip_file_get_error(input.get())));
        if (got == 0)
            break;
        // write may take fewer bytes than asked, so the loop resumes where it stopped, and it
        // retries when a signal interrupts the call.
        for (zip_int64_t written = 0; written < got;) {
            const ssize_t n =
                write(output.Get(), buffer.data() + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw CHalvexError(SystemErrorText("cannot write " + path, errno));
            written += n;
        }
    }
    // A damaged entry shows only when it is closed (the CRC check).
    if (zip_fclose(input.release()) != 0)
        throw CHalvexError("cannot unpack " + entry.m_strRelative + ": " + kWrongPassword);
}

} // namespace halvex
