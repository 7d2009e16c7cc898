#pragma once
// The popover arrow-direction bits; a mask of permitted directions combines them.
#include <limits>

using UIPopoverArrowDirection = unsigned;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUp = 1u << 0;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionDown = 1u << 1;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionLeft = 1u << 2;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionRight = 1u << 3;
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionAny = 0xF;
// No direction chosen.
inline constexpr UIPopoverArrowDirection UIPopoverArrowDirectionUnknown = std::numeric_limits<unsigned>::max();
