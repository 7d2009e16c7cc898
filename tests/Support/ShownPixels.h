#pragma once
// What the X server shows of this process's desktop window, read back from
// the display (DISPLAY): the test's own check that a picture arrived there;
// and a desktop's event sent to that window.
#include <cstdint>
#include <optional>

// The colour (0xRRGGBB) of a pixel of the window; nothing without a window.
std::optional<std::uint32_t> shownPixel(int x, int y);

// Tells the window, as a desktop would, that it was uncovered (an Expose
// event from another client). False without a window.
bool exposeShownWindow();
