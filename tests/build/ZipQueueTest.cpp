// The work queue of the archive writer under large files that do not
// compress: their segments' packed bytes pass what may wait for the writer, so
// workers wait for room while the writer waits for the entry before theirs.
// The queue must keep moving whatever the order in which the files are split.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/string.h>
#include <zip.h>

#include "ZipTestSupport.h"
#include "build/ZipArchive.h"
#include "build/ZipQueue.h"
#include "build/ZipSegments.h"
#include "build/ZipWriter.h"

using namespace ziptest;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// Less than one segment's packed bytes: every segment but the one the writer
// needs next waits for room, as a build's do once 24 MiB wait.
constexpr std::size_t kWaitingLimit = kMiB;
const char* const kPassword = "pw";
// A round that takes longer has hung: it packs about 20 MiB.
constexpr auto kRoundLimit = std::chrono::seconds(60);

std::wstring Wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8).ToStdWstring();
}

// Packs the files in a child process, so that a queue that hangs fails the
// test instead of holding it: the writer's result, or -1 when it had not
// finished within kRoundLimit (the child is then killed).
int PackInChild(const std::string& archive, const std::vector<std::string>& files, unsigned threads)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        ZipWriter* zip = nullptr;
        int rc = ZipWriterOpen(Wide(archive).c_str(), kPassword, &zip);
        if (rc != ZIP_OK)
            _exit(rc);
        auto queue = std::make_unique<zipwriter::ZipQueue>(*zip, kWaitingLimit);
        queue->Start(threads);
        zip->queue = std::move(queue);
        for (std::size_t i = 0; i < files.size() && rc == ZIP_OK; ++i)
            rc = ZipWriterAddEntry(zip, Wide("f" + std::to_string(i) + ".mp4").c_str(),
                                   Wide(files[i]).c_str(), 0, ZIP_SOURCE_FILE | ZIP_WIDE_NAMES);
        const int finished = ZipWriterFinish(zip);
        _exit(rc != ZIP_OK ? rc : finished);
    }
    const auto deadline = std::chrono::steady_clock::now() + kRoundLimit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        if (done < 0 && errno != EINTR)
            return -2;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reads every entry back with libzip, strictly, and compares it.
void ExpectDecodes(const std::string& archive, const std::vector<std::string>& contents)
{
    int error = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr) << "libzip error " << error;
    ASSERT_EQ(zip_set_default_password(za, kPassword), 0);
    ASSERT_EQ(zip_get_num_entries(za, 0), static_cast<zip_int64_t>(contents.size()));
    for (std::size_t i = 0; i < contents.size(); ++i) {
        zip_file_t* zf = zip_fopen_index(za, i, 0);
        ASSERT_NE(zf, nullptr) << i;
        std::string content(contents[i].size() + 1, '\0');
        const zip_int64_t got = zip_fread(zf, content.data(), content.size());
        EXPECT_EQ(got, static_cast<zip_int64_t>(contents[i].size())) << i << ": " << zip_file_strerror(zf);
        zip_fclose(zf);
        content.resize(contents[i].size());
        EXPECT_TRUE(content == contents[i]) << "entry " << i;
    }
    zip_close(za);
}

struct QueueCase
{
    const char* name;
    std::vector<std::size_t> sizes;
    unsigned threads;
    int rounds;
};

} // namespace

// Every file over 4 MiB here is split into segments; the rounds repeat the
// race between the workers that split them.
TEST(ZipQueue, LargeIncompressibleFilesOverTheWaitingLimitNeverHang)
{
    const std::size_t over = zipwriter::kSplitThreshold;
    const QueueCase cases[] = {
        {"two files", {10 * kMiB + 1, 10 * kMiB + 5}, 8, 6},
        {"four files", {over + kMiB, over + kMiB + 7, over + kMiB + 3, over + kMiB + 11}, 8, 6},
        {"large files of different sizes between small ones, few threads",
         {1000, 9 * kMiB, 20, over + 1, 3000, 6 * kMiB + 9},
         3,
         2},
    };
    TempFolder tmp;
    std::uint32_t seed = 1;
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files, contents;
        for (std::size_t size : c.sizes) {
            contents.push_back(RandomBytes(size, seed++));
            files.push_back(tmp / ("source" + std::to_string(files.size())));
            WriteBytes(files.back(), contents.back());
        }
        const std::string archive = tmp / "archive.zip";
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int rc = PackInChild(archive, files, c.threads);
            ASSERT_NE(rc, -1) << "the writer hung";
            ASSERT_EQ(rc, ZIP_OK);
            ExpectDecodes(archive, contents);
        }
        if (RunShell("command -v unzip >/dev/null") == 0) {
            const std::string log = tmp / "unzip.log";
            EXPECT_EQ(RunShell(std::string("unzip -t -P '") + kPassword + "' '" + archive + "' >'" + log +
                               "' 2>&1"),
                      0)
                << ReadBytes(log);
        }
    }
}
