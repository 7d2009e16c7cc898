#pragma once
// The floor under the rate of a download to a file, one rule for every
// writer: a server that drips a byte now and then keeps a silence time-out
// from ever firing, never this.
#include <cstdint>

// Bytes a second: far below any real connection (the slowest mobile data
// moves several kilobytes a second).
inline constexpr std::uint64_t kMinimumTransferRate = 1024;
// Seconds over which the rate is measured: long enough for any real line's
// pauses, short enough that a drip is noticed within a minute.
inline constexpr double kMinimumTransferRateWindow = 60;

namespace detail {

// A transfer keeps up when each `kMinimumTransferRateWindow ×
// kMinimumTransferRate` bytes arrive within the window of the last mark.
// Times in seconds on the process clock; `moved` counts every byte so far (a
// count that starts again, as after a redirect, counts as progress).
class TransferRateWatch {
public:
    void start(double now, std::uint64_t moved) {
        _markTime = now;
        _markBytes = moved;
    }

    // False once a whole window has passed short of its bytes.
    bool keepsUp(double now, std::uint64_t moved) {
        constexpr auto minimum =
            static_cast<std::uint64_t>(kMinimumTransferRateWindow * static_cast<double>(kMinimumTransferRate));
        if (moved < _markBytes || moved - _markBytes >= minimum) {
            _markTime = now;
            _markBytes = moved;
            return true;
        }
        return now - _markTime < kMinimumTransferRateWindow;
    }

private:
    double _markTime = 0;
    std::uint64_t _markBytes = 0;
};

}  // namespace detail
