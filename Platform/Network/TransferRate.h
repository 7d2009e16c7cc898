#pragma once
// The floor under the rate of a download to a file. A server that drips a
// byte now and then keeps a silence time-out from ever firing, never this.
#include <cstdint>

// Bytes a second: far below any real connection (the slowest mobile data
// moves several kilobytes a second).
inline constexpr std::uint64_t kMinimumTransferRate = 1024;

namespace detail {

// A transfer keeps up when each `window × kMinimumTransferRate` bytes arrive
// within `window` seconds of the last mark. Times in seconds on one clock;
// `moved` counts every byte so far (a count that starts again, as after a
// redirect, counts as progress).
class TransferRateWatch {
public:
    void start(double window, double now, std::uint64_t moved) {
        _window = window;
        _markTime = now;
        _markBytes = moved;
    }

    // False once a whole window has passed short of its bytes.
    bool keepsUp(double now, std::uint64_t moved) {
        const auto minimum = static_cast<std::uint64_t>(_window * static_cast<double>(kMinimumTransferRate));
        if (moved < _markBytes || moved - _markBytes >= minimum) {
            _markTime = now;
            _markBytes = moved;
            return true;
        }
        return now - _markTime < _window;
    }

private:
    double _window = 0, _markTime = 0;
    std::uint64_t _markBytes = 0;
};

}  // namespace detail
