// The korvane program itself on the test display: it starts with the project
// of its profile (ignoring a file named on its command line), shows the
// project property document in its window, and when the window is closed
// ends and writes its profile back.
#include <gtest/gtest.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "IdeSession.h"
#include "TestDisplay.h"
#include "common/ProcessExit.h"
#include "common/ScopedEnv.h"
#include "platform/Process.h"

namespace {

constexpr int kTimeoutMs = 30000;

bool WaitForTitle(pid_t pid, const std::string& title, unsigned long& window)
{
    return PumpUntil(
        [&] {
            for (const testdisplay::TopWindow& top : testdisplay::MappedWindowsOf(pid)) {
                if (top.title == title) {
                    window = top.id;
                    return true;
                }
            }
            return false;
        },
        kTimeoutMs);
}

TEST(KorvaneProgram, StartsWithTheProfilesProjectAndWritesTheProfileWhenClosed)
{
    TempFolder folder;
    const wxString home = folder / "home";
    const wxString project = folder / "work/demo.phf";
    wxFileName::Mkdir(home, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // A copy of the demo project: the exit steps save the project.
    CopyTree(KORV_IDE_DIR "/Examples", folder / "work");
    {
        wxFileConfig profile("Korvane", "Tarnwell Applications", home + "/.Korvane", wxString(),
                             wxCONFIG_USE_LOCAL_FILE);
        profile.Write("/Setting/ProjectFile", project);
    }
    const wxString named = folder / "named.txt";
    wxFile(named, wxFile::write).Write("text");

    korvtest::ScopedEnv homeEnv("HOME", home.ToStdString());
    platform::ProcessHandle process = platform::SpawnProcess({KORV_IDE_DIR "/korvane", named});
    ASSERT_TRUE(process.IsValid());

    unsigned long window = 0;
    EXPECT_TRUE(WaitForTitle(process.Id(), "Korvane - Project property", window));
    if (window == 0) {
        process.Terminate();
        return;
    }
    testdisplay::CloseWindow(window);
    ASSERT_TRUE(korvtest::EndsNormally(process, kTimeoutMs));

    wxFileConfig written("Korvane", "Tarnwell Applications", home + "/.Korvane", wxString(),
                         wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(written.Read("/Setting/ProjectFile", wxString()), project);
    EXPECT_TRUE(written.HasEntry("/NormalLayout/Layout"));
    EXPECT_TRUE(written.HasEntry("/CommandBars/Standard"));
    // The file named on the command line was not opened, so never became a
    // recent file.
    EXPECT_NE(written.Read("/Recent File List/File1", wxString()), named);
}

} // namespace
