#include "PendingJoins.h"

#include <algorithm>

namespace detail {

namespace {
// Orders by pair, whatever the change.
bool pairBefore(std::uint64_t a, std::uint64_t b) { return (a >> 1) < (b >> 1); }
}  // namespace

std::vector<std::uint64_t>::iterator PendingJoins::Side::lowerBound(std::int64_t key) {
    return std::lower_bound(_words.begin(), _words.end(), static_cast<std::uint64_t>(key) << 32);
}

// The changes since the last settling are sorted by pair keeping their order
// (stable), merged after the settled ones (which come first among equals),
// and of each run of one pair the last, the latest change, stays.
void PendingJoins::Side::settle() {
    if (_settled == _words.size()) return;
    const auto fresh = _words.begin() + static_cast<std::ptrdiff_t>(_settled);
    std::stable_sort(fresh, _words.end(), pairBefore);
    std::inplace_merge(_words.begin(), fresh, _words.end(), pairBefore);
    auto out = _words.begin();
    for (auto at = _words.begin(); at != _words.end(); ++at)
        if (at + 1 == _words.end() || (at[1] >> 1) != (*at >> 1)) *out++ = *at;
    _words.erase(out, _words.end());
    _settled = _words.size();
}

void PendingJoins::clear() {
    for (auto& j : _joins) {
        j.byLeft.clear();
        j.byRight.clear();
    }
    _count = 0;
}

}  // namespace detail
