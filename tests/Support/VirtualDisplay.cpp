/*
 * Starts a private Xvfb server for desktop tests and pushes made-up SDL input events. The
 * constructor looks for Xvfb in three fixed folders, starts it with -displayfd and reads the
 * display number from a pipe; on any failure the display name stays empty. useDisplay points
 * DISPLAY and SDL at the server, and the destructor clears both if they still point there, then
 * stops it. In AddressSanitizer builds, DesktopLeaksIgnored turns leak checking off while it
 * lives.
 */
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#define SDL_MAIN_HANDLED
#include <SDL.h>
void pushCtrlArrow(bool right) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = right ? SDLK_RIGHT : SDLK_LEFT;
    e.key.keysym.scancode = right ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT;
    // Sets keycode and scancode both, so either way of reading the key sees the arrow.
    e.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&e);
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    std::string xvfb;
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (std::filesystem::exists(std::string(dir) + "/Xvfb")) xvfb = std::string(dir) + "/Xvfb";
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb inherits the write end only.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ChildProcess::Options options;
    options.out = options.err = ChildProcess::Stream::Discard;
    _xvfb = ChildProcess(
        xvfb, {"-displayfd", std::to_string(fds[1]), "-screen", "0", screen + "x24", "-nolisten", "tcp"}, options);
    // The parent closes its write end so that a read returns 0 once Xvfb exits.
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Each poll waits up to 10 seconds for the next character. A timeout, end of file, a newline
    // or a server that never started ends the reading.
    while (_xvfb.started() && poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // For example, "99\n" read from the pipe gives ":99".
    if (!number.empty()) _display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    // Later tests of the process must not reach for a display that is gone.
    if (const char* current = std::getenv("DISPLAY"); current && !_display.empty() && current == _display) {
        unsetenv("DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
    }
    _xvfb.signal(SIGTERM);
    _xvfb.wait();
}

void useDisplay(const VirtualDisplay& display) {
    setenv("DISPLAY", display.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

void pushMouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void pushMouseMotion(int x, int y, bool pressed) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // The left-button mask makes the motion a drag.
    e.motion.state = pressed ? SDL_BUTTON_LMASK : 0;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

#if defined(__SANITIZE_ADDRESS__)
DesktopLeaksIgnored::DesktopLeaksIgnored() { __lsan_disable(); }
DesktopLeaksIgnored::~DesktopLeaksIgnored() { __lsan_enable(); }
#else
DesktopLeaksIgnored::DesktopLeaksIgnored() = default;
DesktopLeaksIgnored::~DesktopLeaksIgnored() = default;
#endif
