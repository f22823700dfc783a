// Builds a project as build_bench does while memory runs out on the archive
// writer's threads: counted from the build's start, the n-th allocation made
// on any thread but the main one fails ("once"), or that one and every one
// after it ("from"). With "packing", the n-th allocation of the build's own
// thread fails instead, counted while it packs the site.
//
//   build_with_failing_allocations <site> <destination> <title> <IDE folder> <n> once|from|packing
//
// Prints "built" or "failed", then the number of allocations that failed,
// then the number of the process's threads once the build has returned,
// then each message the build showed, one a line.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <vector>
#include <wx/init.h>

#include "HelperBuild.h"
#include "build/BuildTexts.h"
#include "korvane_ids.h"

namespace {

thread_local bool t_mainThread = false;
std::atomic<bool> g_armed{false};
// Allocations of the main thread are counted instead of the others'.
std::atomic<bool> g_countMain{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_failed{0};
long g_failAt = 0;
bool g_failFrom = false;

void* Allocate(std::size_t n)
{
    if (t_mainThread == g_countMain.load() && g_armed.load()) {
        const long k = ++g_allocations;
        if (k == g_failAt || (g_failFrom && k > g_failAt)) {
            ++g_failed;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

} // namespace

void* operator new(std::size_t n)
{
    return Allocate(n);
}
void* operator new[](std::size_t n)
{
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// Read by a sanitizer build only. wx leaks the buffer of a narrow text it
// converts when the allocation of the string that takes it throws; that
// leak is wx's, and the only one these failures cause.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:wxMBConv::cMB2WC\n";
}
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

int main(int argc, char** argv)
{
    t_mainThread = true;
    const bool packing = argc == 7 && std::strcmp(argv[6], "packing") == 0;
    if (argc != 7 || (std::strcmp(argv[6], "once") != 0 && std::strcmp(argv[6], "from") != 0 && !packing)) {
        std::fprintf(stderr, "usage: %s <site> <destination> <title> <IDE folder> <n> once|from|packing\n",
                     argv[0]);
        return 2;
    }
    g_failAt = std::atol(argv[5]);
    g_failFrom = std::strcmp(argv[6], "from") == 0;
    wxInitializer wx;
    HelperBuild build(argv);
    CProjectBuilder& builder = *build.builder;
    if (packing) {
        // The progress texts before and after the packing arm and disarm it.
        g_countMain = true;
        const wxString start = LoadBuildString(IDS_COMPILE_START);
        const wxString done = LoadBuildString(IDS_COMPILE_DONE);
        const wxString notDone = LoadBuildString(IDS_BUILD_NOT_COMPILED);
        builder.SetProgressSink([=](const wxString& text) {
            if (text == start)
                g_armed = true;
            else if (text == done || text == notDone)
                g_armed = false;
        });
    } else {
        g_armed = true;
    }
    const bool built = builder.BuildProgram();
    g_armed = false;
    std::printf("%s\n%ld\n%d\n", built ? "built" : "failed", g_failed.load(), ThreadCount());
    for (const wxString& text : build.messages)
        std::printf("%s\n", text.utf8_str().data());
    return 0;
}
