/*
 * Reads pixels from, and sends an Expose event to, the top-level window this process shows on the
 * X display named by DISPLAY. Each call opens its own connection and closes it before returning,
 * so calls share no state. The window is found anew every time by matching its _NET_WM_PID
 * property against getpid().
 */
#include "ShownPixels.h"

#include <unistd.h>

// Last: Xlib's macros (Success, None, Status) would clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The viewable top-level window that this process made.
Window ownWindow(Display* display) {
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    // Only direct children of the root window are searched.
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // One CARDINAL item is asked for. Xlib hands back format-32 data as an array of unsigned
        // long, hence the cast below.
        if (XGetWindowProperty(display, children[i], wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == getpid()) {
            XWindowAttributes a;
            // Unmapped or hidden windows of this process are passed over.
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) found = children[i];
        }
        // Each property buffer is freed whether or not it matched.
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

std::optional<std::uint32_t> shownPixel(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<std::uint32_t> pixel;
    if (Window window = ownWindow(display)) {
        if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
            // Keeps the low 24 bits, which on the 24-bit screens hold red, green and blue.
            pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return pixel;
}

bool exposeShownWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window window = ownWindow(display);
    if (window) {
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.window = window;
        event.xexpose.width = 1;
        event.xexpose.height = 1;
        // Sent with propagation off, to the window alone; the server marks it as sent by a client.
        XSendEvent(display, window, False, ExposureMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    // Reports whether a window was found, not whether it handled the event.
    return window != 0;
}
