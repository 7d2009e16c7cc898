#include "DisplayRunner.h"

#include <cstdio>

#include "Constants/AppConstants.h"
#include "Foundation/Clock.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/Render/DesktopWindow.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {
// A desktop frame about every 1/60 second of run-loop time while anything
// happens; after a second of nothing, four a second (the desktop's events
// wake it at once).
constexpr double kFrameInterval = 1.0 / 60;
constexpr double kIdleFrameInterval = 0.25;
constexpr double kIdleAfter = 1.0;
}  // namespace

DisplayRunner::DisplayRunner(ProgramOptions options) : _options(std::move(options)) {}

// Its timers call back into it: none may outlive it.
DisplayRunner::~DisplayRunner() {
    if (_timer) NSRunLoop::mainRunLoop().cancel(_timer);
}

void DisplayRunner::configureDevice() {
    std::string error;
    if (auto settings = UIDeviceSettings::fromOptions(_options.device, _options.orientation, error))
        UIDevice::configure(*settings);
    else
        std::fprintf(stderr, "plovix: %s\n", error.c_str());
}

std::shared_ptr<UIWindow> DisplayRunner::windowToShow() {
    if (auto key = UIApplication::sharedApplication()->keyWindow()) return key;
    if (!_placeholder) {
        CGRect screen = UIScreen::mainScreen()->bounds();
        _placeholder = std::make_shared<UIWindow>(screen);
        _placeholder->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
        auto title = std::make_shared<UILabel>(CGRectMake(0, screen.size.height / 2 - 30, screen.size.width, 40));
        title->setText("PLOVIX");
        title->setFont(UIFont::fontWithName("HelveticaNeue-Bold", 32));
        title->setTextColor(UIColor::colorWithHexString("ffc801"));
        title->setTextAlignment(NSTextAlignmentCenter);
        _placeholder->addSubview(title);
        _placeholder->makeKeyAndVisible();
    }
    return _placeholder;
}

bool DisplayRunner::writeSnapshot(const std::string& path, std::string& error) {
    auto window = windowToShow();
    auto screen = UIScreen::mainScreen();
    auto bitmap = ModalOverlay::renderScreen(*window, screen->bounds().size, screen->scale());
    auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) {
        error = "cannot draw the window";
        return false;
    }
    if (!NSFileManager::defaultManager().writeAtomically(path, *png)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

void DisplayRunner::start() {
    auto& loop = NSRunLoop::mainRunLoop();
    if (!_options.snapshot.empty()) {
        _timer = loop.scheduleAfter(_options.snapshotAfter, [this, &loop] {
            _timer = 0;
            std::string error;
            if (writeSnapshot(_options.snapshot, error)) {
                std::printf("plovix: snapshot written to %s\n", _options.snapshot.c_str());
            } else {
                std::fprintf(stderr, "plovix: %s\n", error.c_str());
                _exitCode = 1;
            }
            loop.stop();
        });
        return;
    }
    if (_options.headless || !DesktopWindow::displayAvailable()) {
        std::fprintf(stderr, "plovix: no display; running headless\n");
        return;
    }
    std::string why;
    _desktop = DesktopWindow::open(UIScreen::mainScreen()->bounds().size, std::string(kAppTitle), why);
    if (!_desktop) {
        std::fprintf(stderr, "plovix: cannot open a window (%s); running headless\n", why.c_str());
        return;
    }
    _desktop->setWakeHandler([this] { wake(); });
    _busySince = Clock::current().now();
    _timer = loop.scheduleAfter(0, [this] { frame(); });
}

void DisplayRunner::wake() {
    _woken = true;
    if (!_idle || !_timer) return;
    auto& loop = NSRunLoop::mainRunLoop();
    loop.cancel(_timer);
    _timer = loop.scheduleAfter(0, [this] { frame(); });
}

void DisplayRunner::frame() {
    auto& loop = NSRunLoop::mainRunLoop();
    _timer = 0;
    // Only work besides this frame (itself one timer) can have changed the tree.
    bool worked = loop.workCount() != _workSeen + 1;
    // The window takes the shape of the screen, which turns with the interface.
    _desktop->setSize(UIScreen::mainScreen()->bounds().size);
    const bool marked = loop.displayUpdateCount() != _displayUpdatesSeen;
    if (!_desktop->pump(windowToShow().get(), worked, marked)) {
        // Closing the desktop window ends the program, as SIGTERM would.
        loop.stop();
        return;
    }
    _workSeen = loop.workCount();
    _displayUpdatesSeen = loop.displayUpdateCount();
    const double now = Clock::current().now();
    if (worked || marked || _woken || _desktop->isAnimating() || _desktop->presentedFrames() != _presentedSeen)
        _busySince = now;
    _woken = false;
    _presentedSeen = _desktop->presentedFrames();
    _idle = now - _busySince >= kIdleAfter;
    // Between slow frames the desktop's events wake the runner; at the frame
    // rate the next pump takes them soon enough.
    if (_idle) _desktop->watchForEvents();
    _timer = loop.scheduleAfter(_idle ? kIdleFrameInterval : kFrameInterval, [this] { frame(); });
}
