#pragma once
// Desktop windows under test: an Xvfb of our own on a free display number,
// stopped at destruction (display() is empty when this machine has no Xvfb,
// and the tests then skip), and desktop input as SDL delivers it.
#include <string>

#include "ChildProcess.h"

class VirtualDisplay {
public:
    // screen: the virtual screen's size in pixels, as "WIDTHxHEIGHT".
    explicit VirtualDisplay(const std::string& screen = "1200x1200");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& display() const { return _display; }

private:
    ChildProcess _xvfb;
    std::string _display;
};

// Points the process at the display and makes it the current one for SDL,
// until the display stops.
void useDisplay(const VirtualDisplay& display);

// A left-button press or release, a move (with the button held or not), the window's close.
void pushMouseButton(bool down, int x, int y);
void pushMouseMotion(int x, int y, bool pressed);
void pushQuit();
// Ctrl with the left or right arrow key.
void pushCtrlArrow(bool right);

// LeakSanitizer is off while one lives: the desktop's libraries (session bus,
// X drivers) keep allocations past their unloading.
class DesktopLeaksIgnored {
public:
    DesktopLeaksIgnored();
    ~DesktopLeaksIgnored();
    DesktopLeaksIgnored(const DesktopLeaksIgnored&) = delete;
    DesktopLeaksIgnored& operator=(const DesktopLeaksIgnored&) = delete;
};
