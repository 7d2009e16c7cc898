#include "DesktopWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DesktopConnection.h"
#include "Foundation/NSRunLoop.h"
#include "ModalOverlay.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"
#include "ViewRenderer.h"

struct DesktopWindow::Impl {
    SDL_Window* window = nullptr;
    int width = 0, height = 0;

    ~Impl() {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
};

bool DesktopWindow::displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

namespace {

// A session bus the desktop offers: named in the environment, or the user's
// bus in the runtime folder.
bool sessionBusOffered() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(CGSize points, const std::string& title, std::string& whyNot) {
    int w = static_cast<int>(points.width), h = static_cast<int>(points.height);
    if (w <= 0 || h <= 0) {
        whyNot = "the screen has no size";
        return nullptr;
    }
    // Left to itself SDL would back the window's framebuffer with an OpenGL
    // texture (probing for GL first), loading Mesa's software GL for frames
    // that Cairo has drawn already; the X server's shared-memory images are
    // what a software picture needs.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // With no session bus SDL's D-Bus client would fork dbus-launch to start
    // one for the display: a daemon that outlives the program, offering none
    // of what SDL asks of a bus (input methods, screen-saver inhibition). The
    // fork of a threaded process can also hang before its exec (a lock held
    // by another thread). An address of no known kind fails at once instead.
    if (!sessionBusOffered()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->width = w;
    impl->height = h;
    impl->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (!impl->window) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    // Frames come ready from Cairo and are copied into the window's own
    // surface, only the rows that changed.
    if (!SDL_GetWindowSurface(impl->window)) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    SDL_StartTextInput();
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
}

// A thread that, once armed, waits for the X connection to have something to
// read, then asks the main run loop to call the wake handler, and waits to be
// armed again (until a pump SDL has not read what arrived).
struct DesktopWindow::Watcher {
    int connection = -1;
    int stop[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable armedChanged;
    bool armed = false, stopping = false;
    std::function<void()> wake;  // main thread only
    std::thread thread;

    void run(std::weak_ptr<Watcher> self) {
        while (true) {
            {
                std::unique_lock lock(mutex);
                armedChanged.wait(lock, [&] { return armed || stopping; });
                if (stopping) return;
            }
            pollfd fds[2] = {{connection, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            {
                std::lock_guard lock(mutex);
                armed = false;
            }
            // Not work of the application: it changes nothing shown by itself.
            NSRunLoop::mainRunLoop().postDisplayUpdate([self] {
                if (auto watcher = self.lock(); watcher && watcher->wake) watcher->wake();
            });
        }
    }
    void arm() {
        {
            std::lock_guard lock(mutex);
            if (armed) return;
            armed = true;
        }
        armedChanged.notify_one();
    }
    void end() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        armedChanged.notify_one();
        if (stop[1] >= 0) (void)!write(stop[1], "x", 1);
        if (thread.joinable()) thread.join();
        for (int fd : stop)
            if (fd >= 0) close(fd);
    }
};

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

DesktopWindow::~DesktopWindow() {
    if (_watcher) _watcher->end();
}

void DesktopWindow::setWakeHandler(std::function<void()> wake) {
    if (!_watcher) {
        const int connection = detail::desktopConnectionDescriptor(_impl->window);
        if (!wake || connection < 0) return;
        auto watcher = std::make_shared<Watcher>();
        watcher->connection = connection;
        if (pipe2(watcher->stop, O_CLOEXEC) != 0) return;
        watcher->thread = std::thread([w = watcher.get(), self = std::weak_ptr<Watcher>(watcher)] { w->run(self); });
        _watcher = std::move(watcher);
    }
    _watcher->wake = std::move(wake);
}

void DesktopWindow::watchForEvents() {
    if (_watcher) _watcher->arm();
}

bool DesktopWindow::pump(UIWindow* window, bool treeChanged, bool viewsMarked) {
    SDL_Event e;
    bool open = true, input = false;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    _exposed = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (window && e.button.button == SDL_BUTTON_LEFT)
                    _input.pointerDown(*window, {double(e.button.x), double(e.button.y)});
                break;
            case SDL_MOUSEMOTION:
                if (window && (e.motion.state & SDL_BUTTON_LMASK))
                    _input.pointerMove(*window, {double(e.motion.x), double(e.motion.y)});
                break;
            case SDL_MOUSEBUTTONUP:
                if (window && e.button.button == SDL_BUTTON_LEFT)
                    _input.pointerUp(*window, {double(e.button.x), double(e.button.y)});
                break;
            case SDL_MOUSEWHEEL:
                if (window) {
                    int x = 0, y = 0;
                    SDL_GetMouseState(&x, &y);
                    double dx = e.wheel.x, dy = e.wheel.y;
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
                    _input.wheel(*window, {double(x), double(y)}, -dx, dy);
                }
                break;
            case SDL_TEXTINPUT:
                _input.text(e.text.text);
                break;
            case SDL_KEYDOWN:
                // Ctrl+Left / Ctrl+Right turn the device a quarter, as a simulator's rotate keys do.
                if ((e.key.keysym.mod & KMOD_CTRL) &&
                    (e.key.keysym.sym == SDLK_LEFT || e.key.keysym.sym == SDLK_RIGHT)) {
                    auto device = UIDevice::currentDevice();
                    device->setOrientation(
                        UIDeviceOrientationTurned(device->orientation(), e.key.keysym.sym == SDLK_RIGHT));
                    break;
                }
                if (e.key.keysym.sym == SDLK_BACKSPACE) _input.backspace();
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) _input.returnKey();
                break;
            default:
                break;
        }
        // What the tree was handed may have changed it at once.
        input = input || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL ||
                e.type == SDL_TEXTINPUT || e.type == SDL_KEYDOWN ||
                (e.type == SDL_MOUSEMOTION && (e.motion.state & SDL_BUTTON_LMASK));
    }
    if (!open) return false;
    const bool overlay = window && ModalOverlay::layout(window->bounds().size).has_value();
    if (treeChanged || input || _exposed || _animating || (viewsMarked && overlay)) {
        redraw(window, false, {});
    } else if (viewsMarked && window) {
        // Only views that marked themselves changed (a movie's new picture).
        const int w = _impl->width, h = _impl->height;
        const CGRect rect = CGRectMake(window->bounds().origin.x, window->bounds().origin.y, w, h);
        if (auto marked = ViewRenderer::markedRects(*window, rect, 1, w, h); !marked.empty())
            redraw(window, false, marked);
    }
    return open;
}

CGSize DesktopWindow::size() const { return {double(_impl->width), double(_impl->height)}; }

bool DesktopWindow::setSize(CGSize points) {
    const int w = static_cast<int>(points.width), h = static_cast<int>(points.height);
    if (w <= 0 || h <= 0) return false;
    if (w == _impl->width && h == _impl->height) return true;
    const int oldWidth = _impl->width, oldHeight = _impl->height;
    _impl->width = w;
    _impl->height = h;
    int x = 0, y = 0;
    SDL_GetWindowPosition(_impl->window, &x, &y);
    SDL_SetWindowSize(_impl->window, w, h);
    // A turned window keeps its centre and stays on the screen it is on.
    x += (oldWidth - w) / 2;
    y += (oldHeight - h) / 2;
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(_impl->window);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &screen) == 0) {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(_impl->window, &top, &left, &bottom, &right);
        x = std::max(screen.x + left, std::min(x, screen.x + screen.w - w - right));
        y = std::max(screen.y + top, std::min(y, screen.y + screen.h - h - bottom));
    }
    SDL_SetWindowPosition(_impl->window, x, y);
    _exposed = true;
    return true;
}

CGRect DesktopWindow::frameOnDisplay() const {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(_impl->window, &x, &y);
    SDL_GetWindowSize(_impl->window, &w, &h);
    return CGRectMake(x, y, w, h);
}

void DesktopWindow::moveOnDisplay(CGPoint origin) {
    SDL_SetWindowPosition(_impl->window, static_cast<int>(origin.x), static_cast<int>(origin.y));
}

void DesktopWindow::redraw(UIWindow* window, bool force, std::vector<CGRect> regions) {
    const int w = _impl->width, h = _impl->height, stride = w * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    if (_frame.size != bytes) {
        _frame.make(bytes);
        force = true;
    }
    // The window shows something else than what it was sent: all of it again.
    const bool whole = force || _exposed;
    if (whole || !window) regions.clear();
    const CGRect rect = window ? CGRectMake(window->bounds().origin.x, window->bounds().origin.y, w, h) : CGRectZero;
    // Rows [top, bottom) of each part drawn.
    std::vector<std::pair<int, int>> rows;
    for (const auto& region : regions) {
        const int top = std::clamp(static_cast<int>(region.origin.y), 0, h);
        rows.emplace_back(top, std::clamp(static_cast<int>(std::ceil(region.origin.y + region.size.height)), top, h));
    }
    // The parts alone, into pixels of the window's size laid out by pitch.
    auto drawParts = [&](unsigned char* pixels, int pitch) {
        bool drawn = true;
        for (const auto& region : regions)
            drawn = drawn && ViewRenderer::renderViewInto(*window, rect, 1, pixels, w, h, pitch, false, region);
        return drawn;
    };
    if (!regions.empty()) {
        // Only display updates ran: no view joined the tree, so only layout
        // asked for since needs doing (no walk of the whole tree).
        UIView::layoutPendingViews();
        // Parts that views marked have changed (a movie's picture): drawn
        // straight into the window's surface, which holds what it shows.
        if (SDL_Surface* target = directSurface()) {
            const bool locked = SDL_MUSTLOCK(target) && SDL_LockSurface(target) == 0;
            const bool drawn = (locked || !SDL_MUSTLOCK(target)) &&
                               drawParts(static_cast<unsigned char*>(target->pixels), target->pitch);
            if (locked) SDL_UnlockSurface(target);
            if (drawn) {
                _frameCurrent = false;
                _animating = ViewRenderer::lastRenderAnimated();
                ++_drawn;
                if (present(rows, false, false)) ++_presented;
                return;
            }
            regions.clear();  // drawn again whole below
        } else if (!_frameCurrent) {
            regions.clear();
        }
    }
    bool drawn = window != nullptr;
    if (regions.empty()) {
        drawn = drawn && ViewRenderer::renderViewInto(*window, rect, 1, _frame.data(), w, h, stride, true);
    } else {
        drawn = drawn && drawParts(_frame.data(), stride);
    }
    if (!drawn) {
        std::fill_n(_frame.data(), bytes, 0);
        regions.clear();
    }
    _frameCurrent = true;
    _animating = window && ViewRenderer::lastRenderAnimated();
    ++_drawn;
    if (regions.empty()) {
        ModalOverlay::drawInto(_frame.data(), w, h, stride, 1, {double(w), double(h)});
        rows.assign(1, {0, h});
    }
    // A whole redraw after work often changes little or nothing: only the
    // rows that differ are sent.
    if (present(rows, regions.empty() && !whole, true)) {
        _exposed = false;
        ++_presented;
    }
}

SDL_Surface* DesktopWindow::directSurface() const {
    SDL_Surface* target = SDL_GetWindowSurface(_impl->window);
    const int w = _impl->width, h = _impl->height;
    if (!target || target->w != w || target->h != h || target->pitch < w * 4) return nullptr;
    const auto format = target->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ? target : nullptr;
}

bool DesktopWindow::present(std::vector<std::pair<int, int>> rows, bool compare, bool fromFrame) {
    SDL_Surface* target = SDL_GetWindowSurface(_impl->window);
    if (!target) return false;
    const int w = _impl->width, h = _impl->height;
    // Top to bottom, overlaps joined.
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> spans;
    for (const auto& [top, bottom] : rows) {
        if (bottom <= top) continue;
        if (!spans.empty() && top <= spans.back().second)
            spans.back().second = std::max(spans.back().second, bottom);
        else
            spans.emplace_back(top, bottom);
    }
    if (spans.empty()) return false;
    std::vector<SDL_Rect> bands;
    if (!fromFrame) {
        // Drawn in the surface already.
        for (const auto& [top, bottom] : spans) bands.push_back(SDL_Rect{0, top, w, bottom - top});
    } else if (!directSurface()) {
        // The picture is opaque: its alpha is ignored, as XRGB, so SDL copies rows.
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(_frame.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
        if (!source) return false;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        for (const auto& [top, bottom] : spans) {
            SDL_Rect from{0, top, w, bottom - top}, to = from;
            SDL_BlitSurface(source, &from, target, &to);
            if (to.w > 0 && to.h > 0) bands.push_back(to);
        }
        SDL_FreeSurface(source);
    } else {
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
        // Unchanged rows shorter than this between two changed ones are sent
        // with them: each band is a request to the X server.
        constexpr int kGap = 32;
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        auto* shown = static_cast<unsigned char*>(target->pixels);
        int lastChanged = -kGap - 1;
        for (const auto& [top, bottom] : spans) {
            for (int y = top; y < bottom; ++y) {
                const unsigned char* from = _frame.data() + static_cast<std::size_t>(y) * rowBytes;
                unsigned char* to = shown + static_cast<std::size_t>(y) * static_cast<std::size_t>(target->pitch);
                if (compare && std::memcmp(from, to, rowBytes) == 0) continue;
                std::memcpy(to, from, rowBytes);
                if (!bands.empty() && y - lastChanged <= kGap)
                    bands.back().h = y + 1 - bands.back().y;
                else
                    bands.push_back(SDL_Rect{0, y, w, 1});
                lastChanged = y;
            }
        }
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    }
    if (bands.empty()) return false;
    SDL_UpdateWindowSurfaceRects(_impl->window, bands.data(), static_cast<int>(bands.size()));
    return true;
}
