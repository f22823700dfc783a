// The X display that the test script gives every GUI test. Tests start and
// end their programs on it all the time, so now and then no client is left:
// an X server that resets then refuses the clients that connect during the
// reset, and a test that starts at that moment fails with "Unable to
// initialize GTK+". The script starts the display's Xvfb with -noreset.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

// An atom lives until the server resets: one made by a client that has
// left is still there for the next client unless the server started over
// in between. (With other tests' clients on the display the server has no
// reason to reset, so the test can only pass then.)
TEST(SharedDisplay, KeepsItsStateWhenItsLastClientLeaves)
{
    const char* name = std::getenv("DISPLAY");
    ASSERT_TRUE(name && *name) << "the GUI tests run on a display (scripts/dev.sh test)";
    const char* const kMark = "KORV_SHARED_DISPLAY_MARK";
    Display* first = XOpenDisplay(nullptr);
    ASSERT_NE(first, nullptr);
    XInternAtom(first, kMark, False);
    XSync(first, False);
    XCloseDisplay(first);
    // Time for the server to see the client go.
    usleep(300000);
    Display* next = XOpenDisplay(nullptr);
    ASSERT_NE(next, nullptr) << "the display refused a client after its last one left";
    EXPECT_NE(XInternAtom(next, kMark, True), None)
        << "the display " << name
        << " resets when its last client leaves; start its Xvfb with -noreset, as scripts/dev.sh does";
    XCloseDisplay(next);
}

} // namespace
