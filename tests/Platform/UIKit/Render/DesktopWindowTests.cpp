// The desktop window on a virtual X server. Skipped where Xvfb is missing:
// nothing here may depend on a real display.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "../UIKitTest.h"
#include "UIKit/Render/DesktopWindow.h"
#include "UIKit/UIButton.h"

extern char** environ;

namespace {

// An Xvfb of our own on a free display number, stopped at destruction.
class VirtualDisplay {
public:
    VirtualDisplay() {
        std::string xvfb;
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
            if (std::filesystem::exists(std::string(dir) + "/Xvfb")) xvfb = std::string(dir) + "/Xvfb";
        if (xvfb.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{xvfb, "-displayfd", fd, "-screen", "0", "800x1200x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&_pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (_pid > 0 && poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) _display = ":" + number;
    }
    ~VirtualDisplay() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

}  // namespace

class DesktopWindowTest : public UIKitTest {};

TEST_F(DesktopWindowTest, ClickInTheDesktopWindowPressesTheButtonAndRedrawsOnChange) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_TRUE(DesktopWindow::displayAvailable());

    auto window = makeWindow();
    window->setBackgroundColor(UIColor::blackColor());
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(20, 100, 120, 44));
    button->setBackgroundColor(UIColor::yellowColor());
    int target = 0, pressed = 0;
    button->addTarget(
        &target, [&pressed](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
    window->addSubview(button);

    std::string why;
#if defined(__SANITIZE_ADDRESS__)
    // The desktop's libraries (session bus, X drivers) keep allocations past their unloading.
    __lsan_disable();
#endif
    auto desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, "Plovix", why);
    ASSERT_TRUE(desktop) << why;
    ASSERT_TRUE(desktop->pump(window.get()));
    auto first = desktop->presentedFrames();
    EXPECT_GE(first, 1u);
    // Nothing changed: nothing presented (beyond what the desktop asked to repaint).
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(desktop->pump(window.get()));
    auto settled = desktop->presentedFrames();
    button->setBackgroundColor(UIColor::greenColor());
    ASSERT_TRUE(desktop->pump(window.get()));
    EXPECT_EQ(desktop->presentedFrames(), settled + 1);

    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 80;
        e.button.y = 120;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    ASSERT_TRUE(desktop->pump(window.get()));
    EXPECT_EQ(pressed, 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(desktop->pump(window.get()));
    desktop.reset();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}
