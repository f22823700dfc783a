// How the archive writer treats its source files with workers: a file that is
// written to while it is packed, the process's descriptor limit, and sources
// that are no regular files.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <wx/string.h>

#include "ZipTestSupport.h"
#include "build/ZipWriter.h"
#include "common/NamedPipeTrap.h"

using namespace ziptest;

namespace {

constexpr unsigned kFile = ZIP_SOURCE_FILE | ZIP_WIDE_NAMES;
constexpr unsigned kManyThreads = 8;

std::wstring Wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8).ToStdWstring();
}

std::uint32_t Crc(const std::string& s)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

struct Outcome
{
    int added = ZIP_OK;    // the add's own result
    int finished = ZIP_OK; // the flush's, else the finish's
    std::wstring failed;
};

// Packs the files into a new archive at path and finishes it.
Outcome Pack(const std::string& path, const std::vector<std::string>& files, unsigned threads,
             const char* password = nullptr)
{
    Outcome o;
    ZipWriter* zip = nullptr;
    EXPECT_EQ(ZipWriterOpen(Wide(path).c_str(), password, &zip), ZIP_OK);
    EXPECT_EQ(ZipWriterSetThreads(zip, threads), ZIP_OK);
    for (std::size_t i = 0; i < files.size() && o.added == ZIP_OK; ++i) {
        o.added =
            ZipWriterAddEntry(zip, Wide("f" + std::to_string(i)).c_str(), Wide(files[i]).c_str(), 0, kFile);
    }
    o.finished = o.added != ZIP_OK ? o.added : ZipWriterFlush(zip);
    if (o.finished != ZIP_OK)
        o.failed = ZipWriterFailedSource(zip);
    const int finish = ZipWriterFinish(zip);
    if (o.finished == ZIP_OK)
        o.finished = finish;
    return o;
}

// Rewrites blocks of a file in place, same length, until stopped: a database
// under a test run.
class InPlaceWriter
{
public:
    InPlaceWriter(const std::string& path, std::size_t size) : m_fd(open(path.c_str(), O_WRONLY))
    {
        m_thread = std::thread([this, size] {
            std::mt19937 random(7);
            std::string block(4096, '\0');
            while (!m_stop.load()) {
                for (char& c : block)
                    c = static_cast<char>('a' + random() % 26);
                const off_t at = static_cast<off_t>(random() % (size / block.size())) * 4096;
                if (pwrite(m_fd, block.data(), block.size(), at) < 0)
                    break;
                ++m_writes;
            }
        });
    }
    ~InPlaceWriter()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    std::size_t Writes() const { return m_writes.load(); }

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_writes{0};
    std::thread m_thread;
};

class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t descriptors)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = descriptors;
        m_set = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }
    bool Set() const { return m_set; }

private:
    struct rlimit m_old
    {
    };
    bool m_set = false;
};

// The descriptors open now (new ones take the lowest free numbers).
int DescriptorsInUse()
{
    int open = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            ++open;
    }
    return open;
}

} // namespace

// Each segment of a large file must be deflated after exactly the bytes the
// segment before it packed; a block rewritten between the two readings would
// make the joined stream decode to other bytes than the CRC's.
TEST(ZipWriterSources, FileRewrittenInPlaceWhilePackedDecodesOrFails)
{
    korvtest::TempFolder tmp;
    constexpr std::size_t kSize = 12 * 1024 * 1024;
    const std::string source = tmp / "data.sqlite";
    WriteBytes(source, TextBytes(kSize, 3));
    InPlaceWriter writer(source, kSize);
    int written = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string path = tmp / ("a" + std::to_string(round) + ".zip");
        const Outcome o = Pack(path, {source}, kManyThreads, round % 2 ? "pw" : nullptr);
        if (o.finished == ZIP_ERROR_LENGTH_CHANGED) {
            EXPECT_EQ(o.failed, Wide(source));
            continue;
        }
        ASSERT_EQ(o.finished, ZIP_OK);
        ++written;
        const std::string bytes = ReadBytes(path);
        const auto dir = ReadDirectory(bytes);
        ASSERT_EQ(dir.size(), 1u);
        const std::string content = EntryContent(bytes, dir[0], round % 2 ? "pw" : "");
        EXPECT_EQ(content.size(), kSize);
        EXPECT_EQ(Crc(content), dir[0].crc) << "the archive decodes to other bytes than its CRC's";
    }
    EXPECT_GT(writer.Writes(), 1000u) << "the file was hardly written to";
    EXPECT_GT(written, 0);
}

// Every queued file open at once would take more descriptors than a lowered
// limit allows; a build that works on one thread must work on many.
TEST(ZipWriterSources, OpenSourcesStayWithinTheDescriptorLimit)
{
    korvtest::TempFolder tmp;
    // Files that take longer to pack than to queue, so that the queue fills.
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(tmp / ("s" + std::to_string(i) + ".php"));
        WriteBytes(files.back(), RandomBytes(64 * 1024 + i, i));
    }
    const std::string path = tmp / "a.zip";
    {
        // Room for the test's own descriptors and a few dozen more.
        DescriptorLimit limit(static_cast<rlim_t>(DescriptorsInUse() + 40));
        ASSERT_TRUE(limit.Set());
        const Outcome o = Pack(path, files, kManyThreads, "pw");
        ASSERT_EQ(o.finished, ZIP_OK) << wxString(o.failed);
    }
    const std::string bytes = ReadBytes(path);
    const auto dir = ReadDirectory(bytes);
    ASSERT_EQ(dir.size(), files.size());
    for (std::size_t i = 0; i < files.size(); i += 37)
        EXPECT_EQ(EntryContent(bytes, dir[i], "pw"), ReadBytes(files[i])) << i;
}

// Only a regular file is opened for packing: a named pipe must not hold the
// build, and a device behind a link must not be read without end.
TEST(ZipWriterSources, SourcesThatAreNoRegularFilesAreRefusedByName)
{
    for (unsigned threads : {1u, kManyThreads}) {
        SCOPED_TRACE(threads);
        korvtest::TempFolder tmp;
        const std::string first = tmp / "first.php";
        WriteBytes(first, "<?php echo 1;");
        korvtest::NamedPipeTrap pipe(tmp / "queue.fifo", 3000);
        ASSERT_TRUE(pipe.Made());
        const std::string zero = tmp / "zero.php";
        ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
        for (const std::string& bad : {tmp / "queue.fifo", zero, tmp.Path(), tmp / "missing.php"}) {
            SCOPED_TRACE(bad);
            const std::string path = tmp / "a.zip";
            const Outcome o = Pack(path, {first, bad}, threads);
            EXPECT_EQ(o.finished, ZIP_ERROR_CREATE);
            EXPECT_EQ(o.failed, Wide(bad));
            const std::string bytes = ReadBytes(path);
            const auto dir = ReadDirectory(bytes);
            ASSERT_EQ(dir.size(), 1u);
            EXPECT_EQ(EntryContent(bytes, dir[0]), "<?php echo 1;");
            EXPECT_EQ(bytes.find("f1"), std::string::npos) << "nothing of the refused entry is written";
        }
        EXPECT_FALSE(pipe.Sprung());
    }
}
