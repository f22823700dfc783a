/*
 * Starts a private Xvfb server, and openbox too when a window manager is wanted, and points
 * DISPLAY at that server until the object is destroyed. Queries on windows, pixels and properties
 * go through the single Xlib connection in m_display, which is set only after every start-up step
 * has succeeded. Mouse, key and text input and screenshots run xdotool or import as child
 * processes and wait for each to exit. The destructor closes the connection, stops the window
 * manager before the server and restores DISPLAY to its earlier value.
 */
#include "PrivateDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/QuietXErrors.h"
#include "common/XCloseRequest.h"

namespace privatedisplay {

namespace {

Display* Dpy(void* display)
{
    return static_cast<Display*>(display);
}

// The child gets a process group of its own and /dev/null on descriptors 0 to 2, and closes
// descriptors 3 to 1023 except keepFd. execvp searches PATH, and 127 is the exit status when the
// program cannot be run.
pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// pid is zero or less when no process was started. Waiting after SIGTERM reaps the child and
// blocks until it has exited.
void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Returns the property's items only for format 32, because Xlib gives those as longs; a different
// type or format gives an empty list.
std::vector<unsigned long> WindowList(Display* display, Window window, const char* property, Atom type)
{
    std::vector<unsigned long> values;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1 << 20, False, type,
                           &actual, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32) {
            const auto* items = reinterpret_cast<unsigned long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

} // namespace

// Each channel may differ by up to 8. For example, (200,40,40) is near (205,33,48), but it is not
// near (200,40,49).
bool Rgb::Near(const Rgb& other) const
{
    return std::abs(r - other.r) <= 8 && std::abs(g - other.g) <= 8 && std::abs(b - other.b) <= 8;
}

PrivateDisplay::PrivateDisplay(int width, int height, bool windowManager)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Xvfb picks a free display number and writes it to the descriptor.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    m_server = Spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, fds[1]);
    // Once the parent's write end is closed, the read below sees end of file if Xvfb exits without
    // writing anything, so the loop ends instead of blocking.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        return;
    m_name = ":" + number;
    if (const char* old = getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_oldDisplay = old;
    }
    // DISPLAY is set before openbox and any later xdotool or import run, so those programs connect
    // to this server.
    setenv("DISPLAY", m_name.c_str(), 1);
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display)
        return;
    quietx::Keep(display);
    if (windowManager) {
        m_windowManager = Spawn({"openbox", "--sm-disable"});
        const bool managed = WaitUntil(
            [&] {
                // A window manager that follows the EWMH conventions sets _NET_SUPPORTING_WM_CHECK
                // on the root once it is running.
                return !WindowList(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                            .empty();
            },
            10000);
        // On failure m_display stays unset; openbox is still stopped by the destructor through
        // m_windowManager.
        if (!managed) {
            quietx::Forget(display);
            XCloseDisplay(display);
            return;
        }
    }
    m_display = display;
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_display) {
        quietx::Forget(Dpy(m_display));
        XCloseDisplay(Dpy(m_display));
    }
    Stop(m_windowManager);
    Stop(m_server);
    if (m_hadDisplay)
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// With a window manager, the candidates are the client windows in its _NET_CLIENT_LIST. Without
// one, the root's children take their place, since no client list is kept then.
std::vector<unsigned long> PrivateDisplay::WindowsOf(pid_t pid) const
{
    std::vector<unsigned long> windows;
    Display* display = Dpy(m_display);
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> candidates = WindowList(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (!m_windowManager) {
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
            candidates.assign(children, children + count);
            if (children)
                XFree(children);
        }
    }
    for (const unsigned long window : candidates) {
        const std::vector<unsigned long> owner = WindowList(display, window, "_NET_WM_PID", XA_CARDINAL);
        XWindowAttributes attributes;
        if (owner.size() == 1 && pid_t(owner[0]) == pid &&
            XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            windows.push_back(window);
    }
    return windows;
}

std::string PrivateDisplay::Title(unsigned long window) const
{
    Display* display = Dpy(m_display);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// The position is the window's origin translated into root coordinates; the size comes from its
// attributes. An empty Rect is returned when either step fails.
Rect PrivateDisplay::ClientRect(unsigned long window) const
{
    Display* display = Dpy(m_display);
    Rect rect;
    XWindowAttributes attributes;
    Window child;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rect.x, &rect.y, &child))
        return Rect();
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

// Grows the client rectangle by the frame extents. For example, a client at (100,80) of 400x300
// with extents 1,1,20,1 gives (99,60) of 402x322.
Rect PrivateDisplay::OuterRect(unsigned long window) const
{
    Rect rect = ClientRect(window);
    const std::vector<unsigned long> extents =
        WindowList(Dpy(m_display), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) { // left, right, top, bottom
        rect.x -= int(extents[0]);
        rect.y -= int(extents[2]);
        rect.width += int(extents[0] + extents[1]);
        rect.height += int(extents[2] + extents[3]);
    }
    return rect;
}

std::vector<std::string> PrivateDisplay::AllowedActions(unsigned long window) const
{
    Display* display = Dpy(m_display);
    std::vector<std::string> names;
    for (const unsigned long atom : WindowList(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
        if (char* name = XGetAtomName(display, Atom(atom))) {
            names.push_back(name);
            XFree(name);
        }
    }
    return names;
}

// Accepts any property type but keeps only format-32 values.
std::vector<unsigned long> PrivateDisplay::Property(unsigned long window, const char* name) const
{
    return WindowList(Dpy(m_display), window, name, AnyPropertyType);
}

Rgb PrivateDisplay::Pixel(int x, int y) const
{
    Display* display = Dpy(m_display);
    Rgb rgb;
    // The shifts below expect red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return rgb;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    rgb.r = int((pixel & image->red_mask) >> 16);
    rgb.g = int((pixel & image->green_mask) >> 8);
    rgb.b = int(pixel & image->blue_mask);
    XDestroyImage(image);
    return rgb;
}

// Applies the FNV-1a constants, with each whole pixel value XORed in rather than each byte. A
// rectangle that reaches off the screen gives no image, and the result is then 0.
unsigned long long PrivateDisplay::Digest(const Rect& rect) const
{
    Display* display = Dpy(m_display);
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, unsigned(rect.width),
                              unsigned(rect.height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    unsigned long long digest = 1469598103934665603ull; // FNV-1a
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            digest ^= XGetPixel(image, x, y);
            digest *= 1099511628211ull;
        }
    XDestroyImage(image);
    return digest;
}

void PrivateDisplay::MoveMouse(int x, int y) const
{
    const pid_t pid = Spawn({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    int status = 0;
    // xdotool's exit status is not checked.
    waitpid(pid, &status, 0);
}

void PrivateDisplay::Click(int x, int y, int button) const
{
    // --sync waits until the pointer has actually moved before it clicks.
    const pid_t pid = Spawn({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                             std::to_string(button)});
    int status = 0;
    waitpid(pid, &status, 0);
}

void PrivateDisplay::SaveScreen(const std::string& path) const
{
    // import is told the private display by name, so it does not depend on DISPLAY.
    const pid_t pid = Spawn({"import", "-display", m_name, "-window", "root", path});
    int status = 0;
    waitpid(pid, &status, 0);
}

void PrivateDisplay::PressKey(unsigned long window, const std::string& key) const
{
    // The window is activated and focused first; --clearmodifiers keeps any held modifier keys
    // from changing the key that is sent.
    const pid_t pid = Spawn(
        {"xdotool", "windowactivate", "--sync", std::to_string(window), "key", "--clearmodifiers", key});
    int status = 0;
    waitpid(pid, &status, 0);
}

void PrivateDisplay::TypeText(unsigned long window, const std::string& text) const
{
    // The text is typed with 20 ms between keys.
    const pid_t pid = Spawn({"xdotool", "windowactivate", "--sync", std::to_string(window), "type",
                             "--clearmodifiers", "--delay", "20", text});
    int status = 0;
    waitpid(pid, &status, 0);
}

void PrivateDisplay::CloseWindow(unsigned long window) const
{
    xclose::SendCloseRequest(Dpy(m_display), window);
}

} // namespace privatedisplay
