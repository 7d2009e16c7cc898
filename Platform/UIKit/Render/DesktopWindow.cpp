#include "DesktopWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "ModalOverlay.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIWindow.h"
#include "ViewRenderer.h"

struct DesktopWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;

    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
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

std::unique_ptr<DesktopWindow> DesktopWindow::open(CGSize points, const std::string& title, std::string& whyNot) {
    int w = static_cast<int>(points.width), h = static_cast<int>(points.height);
    if (w <= 0 || h <= 0) {
        whyNot = "the screen has no size";
        return nullptr;
    }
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
    // Frames come ready from Cairo: SDL's software renderer only copies them,
    // and no GL driver is loaded into the process.
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    // Cairo's ARGB32 is SDL's ARGB8888: both are 32-bit words in native order.
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!impl->texture) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    SDL_StartTextInput();
    return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
}

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

DesktopWindow::~DesktopWindow() = default;

bool DesktopWindow::pump(UIWindow* window, bool treeChanged) {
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
    if (open && (treeChanged || input || _exposed || _animating)) redraw(window, false);
    return open;
}

CGSize DesktopWindow::size() const { return {double(_impl->width), double(_impl->height)}; }

bool DesktopWindow::setSize(CGSize points) {
    const int w = static_cast<int>(points.width), h = static_cast<int>(points.height);
    if (w <= 0 || h <= 0) return false;
    if (w == _impl->width && h == _impl->height) return true;
    SDL_Texture* texture =
        SDL_CreateTexture(_impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) return false;
    SDL_DestroyTexture(_impl->texture);
    _impl->texture = texture;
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
    _shown.clear();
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

void DesktopWindow::redraw(UIWindow* window, bool force) {
    int w = _impl->width, h = _impl->height;
    int stride = w * 4;
    _frame.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    if (window) {
        CGRect rect = CGRectMake(window->bounds().origin.x, window->bounds().origin.y, w, h);
        ViewRenderer::renderViewInto(*window, rect, 1, _frame.data(), w, h, stride);
    }
    _animating = window && ViewRenderer::lastRenderAnimated();
    ++_drawn;
    ModalOverlay::drawInto(_frame.data(), w, h, stride, 1, {double(w), double(h)});
    if (!force && !_exposed && _frame == _shown) return;
    _exposed = false;
    _shown = _frame;
    SDL_UpdateTexture(_impl->texture, nullptr, _frame.data(), stride);
    SDL_SetRenderDrawColor(_impl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(_impl->renderer);
    SDL_RenderCopy(_impl->renderer, _impl->texture, nullptr, nullptr);
    SDL_RenderPresent(_impl->renderer);
    ++_presented;
}
