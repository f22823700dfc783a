// A display of the test's own: an Xvfb server, with a window manager
// (openbox) when the test looks at decorations, so that tests running side
// by side never see each other's windows or fight over one window manager.
// While it exists, DISPLAY names it, so the programs that the test starts
// show their windows there. Reads what a user would see: the clients'
// titles and frames, the actions the window manager allows, screen pixels.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace privatedisplay {

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool Near(const Rgb& other) const;
};

class PrivateDisplay
{
public:
    PrivateDisplay(int width, int height, bool windowManager);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool IsReady() const { return m_display != nullptr; }
    const std::string& Name() const { return m_name; }

    // The mapped client windows of process pid (the window manager's client
    // list, or the root's children without one).
    std::vector<unsigned long> WindowsOf(pid_t pid) const;
    std::string Title(unsigned long window) const;
    // The window as placed on the screen, with and without the frame that
    // the window manager put around it.
    Rect ClientRect(unsigned long window) const;
    Rect OuterRect(unsigned long window) const;
    std::vector<std::string> AllowedActions(unsigned long window) const;
    // A property of 32-bit items (cardinals, atoms, windows); empty when unset.
    std::vector<unsigned long> Property(unsigned long window, const char* name) const;
    Rgb Pixel(int x, int y) const;
    // A digest of the screen's pixels in rect, to see whether they changed.
    unsigned long long Digest(const Rect& rect) const;
    void MoveMouse(int x, int y) const;
    // Moves the mouse there and clicks a button (1 left, 3 right).
    void Click(int x, int y, int button = 1) const;
    // Saves the screen as a PNG (for a person to look at when a test fails).
    void SaveScreen(const std::string& path) const;
    // Gives the window the focus and presses a key (an X key name) in it.
    void PressKey(unsigned long window, const std::string& key) const;
    // Gives the window the focus and types the text in it, key by key.
    void TypeText(unsigned long window, const std::string& text) const;
    // Asks the window to close, as its title bar's close button does.
    void CloseWindow(unsigned long window) const;

private:
    std::string m_name;
    std::string m_oldDisplay;
    bool m_hadDisplay = false;
    void* m_display = nullptr;
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
};

// Polls condition every 20 ms until it holds or timeoutMs passes.
template <class Condition> bool WaitUntil(Condition condition, int timeoutMs);

} // namespace privatedisplay

#include <chrono>
#include <thread>

template <class Condition> bool privatedisplay::WaitUntil(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
