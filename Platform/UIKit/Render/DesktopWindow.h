#pragma once
// A desktop window (SDL2) that shows a UIWindow: the size of the device's
// screen in points, redrawn whenever the picture of the tree changes, and
// the desktop's mouse, wheel and keyboard handed to the tree as touches,
// scrolling and typed text (WindowInput). It draws the tree only when it may
// look different: after input, when the desktop asks, when the caller says
// the tree may have changed, or while something on it animates; otherwise it
// idles. Ctrl+Left and Ctrl+Right turn the device a quarter to the left or
// the right; the interface follows where the screen shown allows it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIKit/CGGeometry.h"
#include "WindowInput.h"

class UIWindow;
struct SDL_Surface;

class DesktopWindow {
public:
    // Whether a display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
    static bool displayAvailable();
    // Nothing, with the reason, when no window can be opened.
    static std::unique_ptr<DesktopWindow> open(CGSize points, const std::string& title, std::string& whyNot);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Handles the desktop's pending events for the view tree of window, then
    // redraws when its picture may have changed (treeChanged: the application
    // did work since the last pump; viewsMarked: display updates ran, so the
    // views they marked are redrawn, and only those). False once the desktop
    // window was closed.
    bool pump(UIWindow* window, bool treeChanged = true, bool viewsMarked = false);
    // The picture's size in points; setSize reshapes the window (after the
    // interface turned) about its centre, kept within the desktop's screen.
    // False, keeping the old size, when that fails.
    CGSize size() const;
    bool setSize(CGSize points);
    // Where the window stands on the desktop, in pixels; a move as the
    // desktop's user drags it.
    CGRect frameOnDisplay() const;
    void moveOnDisplay(CGPoint origin);
    // Frames actually presented, and pictures of the tree drawn (tests).
    unsigned long presentedFrames() const { return _presented; }
    unsigned long drawnFrames() const { return _drawn; }
    // Whether the last picture showed a running animation.
    bool isAnimating() const { return _animating; }
    WindowInput& input() { return _input; }
    // Runs wake on the main run loop as soon as the desktop has events for the
    // window, once after each call to watchForEvents; an empty function stops
    // that. A caller idling between slow frames watches; one that pumps at the
    // frame rate need not, and should not: the X server's answer to each
    // picture sent would wake it for nothing.
    void setWakeHandler(std::function<void()> wake);
    void watchForEvents();

    struct Impl;

private:
    explicit DesktopWindow(std::unique_ptr<Impl> impl);
    // The whole tree (no regions), or only those parts (pixels); then the
    // rows that changed are shown.
    void redraw(UIWindow* window, bool force, std::vector<CGRect> regions);
    // Shows rows [top, bottom) of the picture drawn, from the frame or, drawn
    // there already, from the window's own surface; only those that differ
    // from what the window shows when asked to compare. Whether any was sent.
    bool present(std::vector<std::pair<int, int>> rows, bool compare, bool fromFrame);
    // The window's own surface when pictures can be drawn straight into it
    // (the frame's size and pixel layout); else nothing.
    SDL_Surface* directSurface() const;

    struct Watcher;
    std::unique_ptr<Impl> _impl;
    std::shared_ptr<Watcher> _watcher;
    WindowInput _input;
    // The picture drawn (the window's own surface holds the one it shows).
    // Made without clearing (a window's worth of pages touched once less at
    // the first picture): it is written whole before it is read.
    struct Pixels {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
        unsigned char* data() const { return bytes.get(); }
        void make(std::size_t n) {
            bytes = std::make_unique_for_overwrite<unsigned char[]>(n);
            size = n;
        }
        void clear() {
            bytes.reset();
            size = 0;
        }
    };
    Pixels _frame;
    // Whether the frame holds what the window shows (not after a part was
    // drawn straight into the window's surface).
    bool _frameCurrent = false;
    bool _exposed = true, _animating = false;
    unsigned long _presented = 0, _drawn = 0;
};
