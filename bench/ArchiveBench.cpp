// Site archive benchmark: packs generated sites (bench/make_site.py) with the
// archive writer, password set, trailer stamped from the CRC the writer
// computed, and with Info-ZIP "zip -r -8 -P" in the same run, each in a child
// process so that wall time and peak memory are the packer's own. The sites:
// the 2,000-file / 200 MB site, an application of 5,000 small text files
// (20 MB), the 2,000 files with a tenth of the bytes (does peak memory follow
// the amount of data?) and one 1 GB file, made in a temporary folder and
// deleted afterwards (does memory follow the largest file?).
//
//   archive_bench [--files 2000] [--mb 200] [--runs 3] [--work <folder>] [--threads N] [--no-huge]
//   archive_bench --pack <site> <archive> <password> <threads>   (the children's side)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/init.h>
#include <wx/string.h>

#include "ChildRun.h"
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
// The path below the site folder, as text; fs::relative would resolve every
// component of both paths on disk, work that neither packer does.
std::string Relative(const fs::path& path, const fs::path& site)
{
    return path.string().substr(site.string().size() + 1);
}

int Pack(const fs::path& site, const std::string& archive, const char* password, unsigned threads)
{
    std::vector<fs::path> folders, files;
    for (const auto& e : fs::recursive_directory_iterator(site))
        (e.is_directory() ? folders : files).push_back(e.path());
    std::sort(folders.begin(), folders.end());

    ZipWriter* zip = nullptr;
    int rc = ZipWriterOpen(Wide(archive).c_str(), password, &zip);
    if (rc != ZIP_OK)
        return rc;
    ZipWriterSetThreads(zip, threads);
    const std::string list = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n</Root>\r\n";
    ZipWriterAddEntry(zip, L"FileList.xml", list.data(), static_cast<std::uint32_t>(list.size()),
                      ZIP_SOURCE_MEMORY | ZIP_WIDE_NAMES);
    ZipWriterAddEntry(zip, L"data", nullptr, 0, ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES);
    for (const fs::path& f : folders)
        ZipWriterAddEntry(zip, Wide("data/" + Relative(f, site)).c_str(), nullptr, 0,
                          ZIP_SOURCE_FOLDER | ZIP_WIDE_NAMES);
    for (const fs::path& f : files) {
        rc = ZipWriterAddEntry(zip, Wide("data/" + Relative(f, site)).c_str(), Wide(f.string()).c_str(), 0,
                               ZIP_SOURCE_FILE | ZIP_WIDE_NAMES);
        if (rc != ZIP_OK) {
            std::fprintf(stderr, "archive_bench: %s: error %d\n", f.c_str(), rc);
            break;
        }
    }
    if (rc == ZIP_OK)
        rc = ZipWriterFlush(zip);
    std::uint32_t archiveCrc = 0;
    const int finish = ZipWriterFinish(zip, &archiveCrc);
    if (rc != ZIP_OK || finish != ZIP_OK)
        return rc != ZIP_OK ? rc : finish;
    // The build's trailer, from the CRC the writer computed as it wrote.
    CMyExeFileCRC trailer;
    return trailer.AppendTrailer(wxString::FromUTF8(archive), archiveCrc) ? 0 : 1;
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
    const bench::ChildRun run = bench::RunChild(argv, folder);
    if (!run.ok) {
        std::fprintf(stderr, "archive_bench: %s failed (status %d)\n", argv[0].c_str(), run.status);
        std::exit(1);
    }
    Measure m;
    m.seconds = run.seconds;
    m.peakKiB = run.peakKiB;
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
    Measure ours, zip;
};

Comparison Compare(const std::string& self, const fs::path& site, const fs::path& work, int runs,
                   unsigned threads)
{
    const std::string ours = (work / "ours.zip").string();
    const std::string theirs = (work / "infozip.zip").string();
    std::vector<Measure> a, b;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that neither packer always meets a warmer cache.
        a.push_back(RunChild({self, "--pack", site.string(), ours, kPassword, std::to_string(threads)},
                             site.string(), ours));
        b.push_back(RunChild({"zip", "-r", "-q", "-8", "-P", kPassword, theirs, "."}, site.string(), theirs));
    }
    fs::remove(ours);
    fs::remove(theirs);
    return {Median(a), Median(b)};
}

void MakeSite(const fs::path& site, int files, double mb, const std::string& profile)
{
    const std::string command = std::string("python3 '") + KORV_MAKE_SITE + "' '" + site.string() +
                                "' --files " + std::to_string(files) + " --mb " + std::to_string(mb) +
                                " --profile " + profile + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "archive_bench: make_site failed\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (argc == 6 && std::string(argv[1]) == "--pack")
        return Pack(argv[2], argv[3], argv[4], static_cast<unsigned>(std::atoi(argv[5])));

    int files = 2000, runs = 3;
    double mb = 200;
    unsigned threads = 0;
    bool huge = true;
    fs::path work = fs::path(KORV_BINARY_DIR) / "bench-data";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "0";
        if (option == "--no-huge") {
            huge = false;
            continue;
        }
        if (option == "--files")
            files = std::atoi(value);
        else if (option == "--mb")
            mb = std::atof(value);
        else if (option == "--runs")
            runs = std::max(1, std::atoi(value));
        else if (option == "--work")
            work = value;
        else if (option == "--threads")
            threads = static_cast<unsigned>(std::atoi(value));
        ++i;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const unsigned shownThreads = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());

    struct Site
    {
        const char* what;
        int files;
        double mb;
        const char* profile;
        int runs;
        bool temporary;
    };
    std::vector<Site> sites = {
        {"site", files, mb, "site", runs, false},
        {"app (small text files)", 5000, 20, "app", runs, false},
        // Same number of files, a tenth of the bytes: what remains of the
        // difference in memory is the per-entry directory record, not the data.
        {"site, a tenth of the bytes", files, mb / 10, "site", 1, false},
    };
    if (huge)
        sites.push_back({"one 1 GB file", 1, 1024, "onefile", 1, true});

    std::printf("archive writer with %u packing threads; median of %d runs (1 for the last two sites)\n",
                shownThreads, runs);
    std::printf("%-28s %6s %10s %10s %7s %10s %10s %9s %9s\n", "site", "files", "MB", "writer s", "zip s",
                "time ratio", "size ratio", "RSS MiB", "zip RSS");
    fs::create_directories(work);
    for (const Site& s : sites) {
        fs::path site;
        std::string temp;
        if (s.temporary) {
            temp = (work / "huge-XXXXXX").string();
            if (mkdtemp(temp.data()) == nullptr) {
                std::fprintf(stderr, "archive_bench: no temporary folder\n");
                return 1;
            }
            site = fs::path(temp) / "site";
        } else {
            site = work /
                   (std::string(s.profile) + "-" + std::to_string(s.files) + "-" + std::to_string(int(s.mb)));
        }
        MakeSite(site, s.files, s.mb, s.profile);
        const Comparison c = Compare(self, site, work, s.runs, threads);
        if (!temp.empty())
            fs::remove_all(temp);
        std::printf("%-28s %6d %10.0f %10.2f %7.2f %10.3f %10.4f %9.1f %9.1f\n", s.what, s.files, s.mb,
                    c.ours.seconds, c.zip.seconds, c.ours.seconds / c.zip.seconds,
                    static_cast<double>(c.ours.bytes) / static_cast<double>(c.zip.bytes),
                    c.ours.peakKiB / 1024.0, c.zip.peakKiB / 1024.0);
        std::fflush(stdout);
    }
    std::printf("goals: time ratio <= 0.35 (site, app), size ratio <= 1.01, writer peak RSS < 64 MiB\n");
    return 0;
}
