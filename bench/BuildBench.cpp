// Builds the project file named on the command line into its destination
// folder, as korvane's Build command would, and prints how long packing and
// the rest of the build took and the peak memory; then packs the same site
// folder with Info-ZIP "zip -r -8 -P" for comparison in the same run.
//
//   build_bench <project.phf> [<IDE folder>]
//
// The IDE folder (default: the build tree's) supplies Lumbrex,
// Resource/Halvex and Resource/bin.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/arrstr.h>
#include <wx/init.h>
#include <wx/tokenzr.h>

#include "ChildRun.h"
#include "build/BuildTexts.h"
#include "build/FolderTree.h"
#include "build/ProjectBuilder.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimedBuilder : public CProjectBuilder
{
public:
    using CProjectBuilder::CProjectBuilder;
    Clock::time_point packStart, packEnd;
    // When each step of the build ended, in order.
    std::vector<std::pair<std::string, Clock::time_point>> steps;
    size_t files = 0;

protected:
    void SendBuildProgress(const wxString& text) override
    {
        if (text == m_start)
            packStart = Clock::now();
        else if (text == m_done)
            packEnd = Clock::now();
        else
            ++files;
    }

    void OnBuildStep(const char* step) override { steps.emplace_back(step, Clock::now()); }

private:
    // Looked up once: the texts come from the resource section, and a look-up
    // per file would be counted as packing time.
    const wxString m_start = LoadBuildString(IDS_COMPILE_START);
    const wxString m_done = LoadBuildString(IDS_COMPILE_DONE);
};

bool ParseVersion(const wxString& text, std::uint16_t version[4])
{
    const wxArrayString pieces = wxStringTokenize(text, ",", wxTOKEN_RET_EMPTY_ALL);
    if (pieces.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        unsigned long value;
        if (!pieces[i].Strip(wxString::both).ToULong(&value) || value > 65535)
            return false;
        version[i] = static_cast<std::uint16_t>(value);
    }
    return true;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

using bench::ChildRun;
using bench::RunChild;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <project.phf> [<IDE folder>]\n", argv[0]);
        return 2;
    }
    wxInitializer wx;
    CPhpProject project;
    if (!project.LoadProjectFile(platform::FromAnsi(argv[1]))) {
        std::fprintf(stderr, "cannot read the project file %s\n", argv[1]);
        return 1;
    }
    const wxString ideFolder = platform::FromAnsi(argc > 2 ? argv[2] : KORV_IDE_DIR);
    TimedBuilder builder(&project, ideFolder);
    if (!ParseVersion(project.m_strVersion, builder.m_wVersion)) {
        std::fprintf(stderr, "the project's version is not four numbers\n");
        return 1;
    }
    if (project.m_strDesFolder.empty() || !CreateFolderPath(project.m_strDesFolder)) {
        std::fprintf(stderr, "the destination folder cannot be created\n");
        return 1;
    }

    const Clock::time_point start = Clock::now();
    const bool built = builder.BuildProgram();
    const Clock::time_point end = Clock::now();
    if (!built) {
        std::fprintf(stderr, "the build failed\n");
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double total = Seconds(end - start);
    const double packing = Seconds(builder.packEnd - builder.packStart);
    std::printf("output program    %s\n", platform::ToAnsi(builder.m_strOutputProgram).c_str());
    std::printf("files packed      %zu\n", builder.files);
    std::printf("packing           %.3f s\n", packing);
    std::printf("everything else   %.3f s (copies, resources, trailer, deletion)\n", total - packing);
    std::printf("whole build       %.3f s\n", total);
    // Where the time outside packing goes: each step's share of the build.
    std::string stepTimes;
    Clock::time_point last = start;
    for (const auto& [step, at] : builder.steps) {
        char line[96];
        std::snprintf(line, sizeof line, "%s%s %.3f", stepTimes.empty() ? "" : ", ", step.c_str(),
                      Seconds(at - last));
        stepTimes += line;
        last = at;
    }
    std::printf("steps (s)         %s\n", stepTimes.c_str());
    std::printf("build / packing   %.3f (goal <= 1.2)\n", packing > 0 ? total / packing : 0.0);
    std::printf("peak memory       %.1f MiB (goal < 64)\n", usage.ru_maxrss / 1024.0);
    std::printf("packing threads   %u\n", std::max(1u, std::thread::hardware_concurrency()));

    // The same site with Info-ZIP at the same level and with a password.
    namespace fs = std::filesystem;
    const std::string site = platform::ToAnsi(project.m_strFolder);
    const std::string theirs =
        (fs::path(platform::ToAnsi(project.m_strDesFolder)) / "infozip-bench.zip").string();
    fs::remove(theirs);
    const ChildRun zip = RunChild({"zip", "-r", "-q", "-8", "-P", "bench-Pa55word", theirs, "."}, site);
    std::error_code ec;
    const auto zipBytes = fs::file_size(theirs, ec);
    const auto ourBytes =
        fs::file_size(platform::ToAnsi(builder.GetOutputFolder() + "/Resource/Velloc.dll"), ec);
    fs::remove(theirs, ec);
    if (!zip.ok) {
        std::fprintf(stderr, "zip -r -8 -P failed\n");
        return 1;
    }
    std::printf("zip -r -8 -P      %.3f s, %.1f MiB peak\n", zip.seconds, zip.peakKiB / 1024.0);
    std::printf("packing / zip     %.3f (goal <= 0.35)\n", packing / zip.seconds);
    std::printf("whole build / zip %.3f\n", total / zip.seconds);
    std::printf("archive / zip's   %.4f (goal <= 1.01)\n",
                zipBytes > 0 ? static_cast<double>(ourBytes) / static_cast<double>(zipBytes) : 0.0);
    return 0;
}
