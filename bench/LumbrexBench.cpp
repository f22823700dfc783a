// Start-up time of an output program: builds each project file named on the
// command line into a temporary folder, then starts the output program as a
// user does (no arguments) on an X display of its own, several times, and
// prints the time from the start to the first loaded page (the page's title
// in the window's caption; until then the caption is the product name), and
// the median. Each start alternates with one of bare_webview on the project's
// site folder (PHP's built-in server and a plain WebKitGTK view, the least a
// program does to show the site), so that both meet the same load; the ratio
// of each pair and its median are printed too.
//
//   lumbrex_bench [--runs N] <project.phf>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <wx/filename.h>
#include <wx/init.h>

#include "PrivateDisplay.h"
#include "ProcessTree.h"
#include "build/ProjectBuilder.h"
#include "platform/Process.h"
#include "project/PhpProject.h"

namespace {

using Clock = std::chrono::steady_clock;
using privatedisplay::PrivateDisplay;
using privatedisplay::WaitUntil;
using processtree::AllGone;
using processtree::DescendantsOf;

constexpr int kTimeoutMs = 60000;

// One start: milliseconds until the page's title shows, or -1.
double TimeOneStart(const PrivateDisplay& display, const std::vector<wxString>& argv,
                    const std::string& caption)
{
    const Clock::time_point start = Clock::now();
    platform::ProcessHandle process = platform::SpawnProcess(argv);
    if (!process.IsValid())
        return -1;
    unsigned long window = 0;
    const bool loaded = WaitUntil(
        [&] {
            for (const unsigned long candidate : display.WindowsOf(process.Id())) {
                const std::string title = display.Title(candidate);
                if (!title.empty() && title != caption) {
                    window = candidate;
                    return true;
                }
            }
            return false;
        },
        kTimeoutMs);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Closed as a user closes it; the next start waits until the server and
    // PHP are gone, so runs do not overlap.
    const std::vector<platform::ProcessId> server = DescendantsOf(process.Id());
    if (window)
        display.CloseWindow(window);
    if (process.Wait(kTimeoutMs) != platform::WaitResult::Ended)
        process.Terminate();
    WaitUntil([&] { return AllGone(server); }, kTimeoutMs);
    return loaded ? ms : -1;
}

// The median of values and each value, in the order measured.
void PrintTimes(const std::string& what, const std::vector<double>& values, const char* unit,
                const char* format)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s, median of %zu: ", what.c_str(), values.size());
    std::printf(format, sorted[sorted.size() / 2]);
    std::printf("%s%s (runs:", *unit ? " " : "", unit);
    for (const double value : values) {
        std::printf(" ");
        std::printf(format, value);
    }
    std::printf(")\n");
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer initializer;
    int runs = 7;
    std::vector<std::string> projects;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else
            projects.push_back(arg);
    }
    if (projects.empty()) {
        std::fprintf(stderr, "usage: lumbrex_bench [--runs N] <project.phf>...\n");
        return 2;
    }
    PrivateDisplay display(1280, 1024, false);
    if (!display.IsReady()) {
        std::fprintf(stderr, "lumbrex_bench: no Xvfb display\n");
        return 1;
    }
    int status = 0;
    for (const std::string& projectFile : projects) {
        CPhpProject project;
        if (!project.LoadProjectFile(projectFile)) {
            std::fprintf(stderr, "lumbrex_bench: cannot read %s\n", projectFile.c_str());
            status = 1;
            continue;
        }
        char pattern[] = "/tmp/lumbrex-bench-XXXXXX";
        const wxString destination = mkdtemp(pattern);
        project.m_strDesFolder = destination;
        CProjectBuilder builder(&project, KORV_IDE_DIR);
        for (std::uint16_t& part : builder.m_wVersion)
            part = 1;
        if (!builder.BuildProgram()) {
            std::fprintf(stderr, "lumbrex_bench: the build of %s failed\n", projectFile.c_str());
            status = 1;
            continue;
        }
        const std::vector<wxString> bare{KORV_BARE_WEBVIEW, KORV_IDE_DIR "/Resource/bin/php",
                                         project.m_strFolder, project.m_strDefault};
        std::vector<double> times, bareTimes, ratios;
        for (int run = 0; run < runs; ++run) {
            times.push_back(
                TimeOneStart(display, {builder.m_strOutputProgram}, project.m_strProductName.ToStdString()));
            bareTimes.push_back(TimeOneStart(display, bare, "Bare web view"));
            if (times.back() > 0 && bareTimes.back() > 0)
                ratios.push_back(times.back() / bareTimes.back());
        }
        PrintTimes(projectFile + ": start to first page", times, "ms", "%.0f");
        PrintTimes(projectFile + ": bare web view on php -S", bareTimes, "ms", "%.0f");
        if (!ratios.empty())
            PrintTimes(projectFile + ": output program / bare web view", ratios, "", "%.2f");
        wxFileName::Rmdir(destination, wxPATH_RMDIR_RECURSIVE);
    }
    return status;
}
