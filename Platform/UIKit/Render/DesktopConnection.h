#pragma once
// The desktop's connection under an SDL window, as a file descriptor to wait
// on. Apart from the window's code: the X headers' macros (None, Status,
// Success) must not reach other sources.
struct SDL_Window;

namespace detail {

// The X connection's descriptor; -1 when the window is not on X11.
int desktopConnectionDescriptor(SDL_Window* window);

}  // namespace detail
