#pragma once
// A context's unsaved many-to-many changes. Each change is one 64-bit word
// per direction (the key in the high half, then the member, then whether it
// adds), appended as it comes and settled (sorted, the last change of each
// pair kept) only when read: an import's hundreds of thousands of links take
// 16 bytes each. Keys and members stay below 2^31, as the store's row keys do.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace detail {

// One many-to-many change as one word: the key in the high half, the member
// above the lowest bit, which tells an addition (1) from a removal.
struct JoinWord {
    static std::uint64_t of(std::int64_t key, std::int64_t member, bool add) {
        return (static_cast<std::uint64_t>(key) << 32) | (static_cast<std::uint64_t>(member) << 1) | (add ? 1u : 0u);
    }
    static std::int64_t key(std::uint64_t w) { return static_cast<std::int64_t>(w >> 32); }
    static std::int64_t member(std::uint64_t w) { return static_cast<std::int64_t>((w >> 1) & 0x7FFFFFFFu); }
    static bool adds(std::uint64_t w) { return (w & 1) != 0; }
};

class PendingJoins {
public:
    // One direction of one join.
    class Side {
    public:
        void append(std::int64_t key, std::int64_t member, bool add) {
            _words.push_back(JoinWord::of(key, member, add));
        }
        // Calls each(member, add) for the last change of each of a key's
        // pairs, in member order.
        template <typename Each>
        void forEachOfKey(std::int64_t key, Each each) {
            settle();
            for (auto at = lowerBound(key); at != _words.end() && JoinWord::key(*at) == key; ++at)
                each(JoinWord::member(*at), JoinWord::adds(*at));
        }
        // Every pair's last change, as words in key then member order.
        const std::vector<std::uint64_t>& words() {
            settle();
            return _words;
        }
        bool empty() const { return _words.empty(); }
        void clear() {
            std::vector<std::uint64_t>().swap(_words);
            _settled = 0;
        }

    private:
        std::vector<std::uint64_t>::iterator lowerBound(std::int64_t key);
        void settle();

        std::vector<std::uint64_t> _words;
        std::size_t _settled = 0;  // the words before this are sorted, one per pair
    };

    void resize(std::size_t joins) { _joins.resize(joins); }
    bool empty() const { return _count == 0; }
    // Changes recorded since the last clear, repeats included.
    std::size_t count() const { return _count; }
    void clear();
    void set(int join, std::int64_t left, std::int64_t right, bool add) {
        auto& j = _joins[static_cast<std::size_t>(join)];
        j.byLeft.append(left, right, add);
        j.byRight.append(right, left, add);
        ++_count;
    }
    Side& byLeft(int join) { return _joins[static_cast<std::size_t>(join)].byLeft; }
    Side& byRight(int join) { return _joins[static_cast<std::size_t>(join)].byRight; }
    std::size_t joins() const { return _joins.size(); }

private:
    struct Join {
        Side byLeft, byRight;
    };
    std::vector<Join> _joins;
    std::size_t _count = 0;
};

}  // namespace detail
