// Site archive benchmark: packs a generated site (bench/make_site.py) with the
// archive writer, password set, and with Info-ZIP "zip -r -8 -P" in the same
// run, each in a child process so that wall time and peak memory are the
// packer's own. A second site with as many files but a tenth of the bytes
// shows whether peak memory follows the amount of data.
//
//   archive_bench [--files 2000] [--mb 200] [--runs 3] [--work <folder>]
//   archive_bench --pack <site> <archive> <password>   (the children's side)
//   archive_bench --stamp <archive>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/string.h>

#include "build/MyExeFileCRC.h"
#include "build/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

const char* const kPassword = "bench-Pa55word";

std::wstring Wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8).ToStdWstring();
}

// The build's order: the file list from memory, a folder entry for the site
// and each sub-folder (a folder before its sub-folders), then every file.
int Pack(const fs::path& site, const std::string& archive, const char* password)
{
    std::vector<fs::path> folders, files;
    for (const auto& e : fs::recursive_directory_iterator(site))
        (e.is_directory() ? folders : files).push_back(e.path());
    std::sort(folders.begin(), folders.end());

    ZipWriter* zip = nullptr;
    int rc = ZipWriterOpen(Wide(archive).c_str(), password, &zip);
    if (rc != ZIP_OK)
        return rc;
    const std::string list = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n";
    ZipWriterAddEntry(zip, L"FileList.xml", list.data(), static_cast<std::uint32_t>(list.size()),
                      ZIP_SOURCE_MEMORY | ZIP_WIDE_NAMES);
    ZipWriterAddEntry(zip, L"data", nullptr, 0, ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES);
    for (const fs::path& f : folders)
        ZipWriterAddEntry(zip, Wide("data/" + fs::relative(f, site).string()).c_str(), nullptr, 0,
                          ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES);
    for (const fs::path& f : files) {
        rc = ZipWriterAddEntry(zip, Wide("data/" + fs::relative(f, site).string()).c_str(),
                               Wide(f.string()).c_str(), 0, ZIP_SOURCE_FILE | ZIP_WIDE_NAMES);
        if (rc != ZIP_OK) {
            std::fprintf(stderr, "archive_bench: %s: error %d\n", f.c_str(), rc);
            break;
        }
    }
    const int finish = ZipWriterFinish(zip);
    return rc != ZIP_OK ? rc : finish;
}

int Stamp(const std::string& archive)
{
    CMyExeFileCRC trailer;
    return trailer.AppendFileCrc(wxString::FromUTF8(archive)) != 0 ? 0 : 1;
}

struct Measure
{
    double seconds = 0;
    long peakKiB = 0;
    std::uintmax_t bytes = 0;
};

// Runs argv in folder as a child; wall time and the child's peak resident size.
Measure RunChild(const std::vector<std::string>& argv, const std::string& folder, const std::string& archive,
                 bool fresh = true)
{
    if (fresh)
        fs::remove(archive);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "archive_bench: %s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(1);
    }
    m.bytes = fs::file_size(archive);
    return m;
}

// The median run by time; memory and size are the same in every run.
Measure Median(std::vector<Measure> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    Measure m = runs[runs.size() / 2];
    for (const Measure& r : runs)
        m.peakKiB = std::max(m.peakKiB, r.peakKiB);
    return m;
}

struct Comparison
{
    Measure ours, zip, trailer;
};

Comparison Compare(const std::string& self, const fs::path& site, const fs::path& work, int runs)
{
    const std::string ours = (work / "ours.zip").string();
    const std::string theirs = (work / "infozip.zip").string();
    std::vector<Measure> a, b;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that neither packer always meets a warmer cache.
        a.push_back(RunChild({self, "--pack", site.string(), ours, kPassword}, site.string(), ours));
        b.push_back(RunChild({"zip", "-r", "-q", "-8", "-P", kPassword, theirs, "."}, site.string(), theirs));
    }
    const Measure trailer = RunChild({self, "--stamp", ours}, site.string(), ours, false);
    return {Median(a), Median(b), trailer};
}

void MakeSite(const fs::path& site, int files, double mb)
{
    const std::string command = std::string("python3 '") + KORV_MAKE_SITE + "' '" + site.string() +
                                "' --files " + std::to_string(files) + " --mb " + std::to_string(mb);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "archive_bench: make_site failed\n");
        std::exit(1);
    }
}

double MiB(std::uintmax_t bytes)
{
    return bytes / 1048576.0;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (argc == 5 && std::string(argv[1]) == "--pack")
        return Pack(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::string(argv[1]) == "--stamp")
        return Stamp(argv[2]);

    int files = 2000, runs = 3;
    double mb = 200;
    fs::path work = fs::path(KORV_BINARY_DIR) / "bench-data";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files")
            files = std::atoi(argv[i + 1]);
        else if (option == "--mb")
            mb = std::atof(argv[i + 1]);
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--work")
            work = argv[i + 1];
    }
    const std::string self = fs::canonical("/proc/self/exe").string();

    struct Site
    {
        int files;
        double mb;
    };
    // Same number of files, a tenth of the bytes: what remains of the
    // difference in memory is the per-entry directory record, not the data.
    const Site sites[] = {{files, mb}, {files, mb / 10}};
    Comparison results[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name =
            "site-" + std::to_string(sites[i].files) + "-" + std::to_string(int(sites[i].mb));
        const fs::path site = work / name;
        fs::create_directories(work);
        MakeSite(site, sites[i].files, sites[i].mb);
        results[i] = Compare(self, site, work, i == 0 ? runs : 1);
    }

    const Comparison& big = results[0];
    std::printf("site: %d files, %.0f MB (median of %d runs)\n", files, mb, runs);
    std::printf("%-22s %10s %12s %14s\n", "", "wall s", "archive MiB", "peak RSS MiB");
    std::printf("%-22s %10.2f %12.2f %14.1f\n", "archive writer", big.ours.seconds, MiB(big.ours.bytes),
                big.ours.peakKiB / 1024.0);
    std::printf("%-22s %10.2f %12.2f %14.1f\n", "zip -r -8 -P", big.zip.seconds, MiB(big.zip.bytes),
                big.zip.peakKiB / 1024.0);
    std::printf("%-22s %10.2f %12s %14.1f\n", "trailer (CRC stamp)", big.trailer.seconds, "+4 bytes",
                big.trailer.peakKiB / 1024.0);
    std::printf("time ratio (writer / zip): %.3f   (goal <= 1.0)\n", big.ours.seconds / big.zip.seconds);
    std::printf("size ratio (writer / zip): %.4f  (goal <= 1.01)\n",
                static_cast<double>(big.ours.bytes) / static_cast<double>(big.zip.bytes));
    std::printf(
        "writer peak RSS: %.1f MiB at %.0f MB, %.1f MiB at %.0f MB, same file count (should not grow with "
        "the data)\n",
        big.ours.peakKiB / 1024.0, mb, results[1].ours.peakKiB / 1024.0, sites[1].mb);
    return 0;
}
