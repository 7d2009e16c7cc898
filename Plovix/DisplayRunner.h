#pragma once
// How the program shows itself: a PNG snapshot of the key window after some
// run-loop time (--snapshot), a desktop window when a display is available,
// or headless with one line saying so.
#include <cstdint>
#include <memory>

#include "ProgramOptions.h"

class DesktopWindow;
class UIWindow;

class DisplayRunner {
public:
    explicit DisplayRunner(ProgramOptions options);
    ~DisplayRunner();

    // Before the application launches: the device and orientation of the options.
    void configureDevice();
    // After the launch: schedules the snapshot, or opens the desktop window,
    // or says that the program runs headless.
    void start();
    // The program's exit code once the run loop has stopped.
    int exitCode() const { return _exitCode; }

    // The key window; a plain one over the main screen when the application
    // has shown none (so there is always something to draw).
    std::shared_ptr<UIWindow> windowToShow();
    // Draws the key window over the main screen's bounds at its scale into a
    // PNG file. False, with a message, when that fails.
    bool writeSnapshot(const std::string& path, std::string& error);
    // The desktop window once start() opened one (tests).
    const DesktopWindow* desktopWindow() const { return _desktop.get(); }

private:
    void frame();
    // The desktop has events: the next frame now, if the runner idles.
    void wake();

    ProgramOptions _options;
    std::shared_ptr<UIWindow> _placeholder;
    std::unique_ptr<DesktopWindow> _desktop;
    std::uint64_t _workSeen = 0, _displayUpdatesSeen = 0;
    unsigned long _presentedSeen = 0;
    double _busySince = 0;  // on the run loop's clock
    bool _idle = false, _woken = false;
    std::uint64_t _timer = 0;  // the pending snapshot or frame
    int _exitCode = 0;
};
