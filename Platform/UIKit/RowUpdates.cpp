#include "RowUpdates.h"

#include "Foundation/NSLog.h"

std::set<NSIndexPath> RowMoves::movedSelection(const std::set<NSIndexPath>& selected) const {
    std::set<NSIndexPath> out;
    for (auto& ip : selected)
        if (auto it = moved.find(ip); it != moved.end()) out.insert(it->second);
    return out;
}

std::optional<RowMoves> resolveRowUpdates(const std::vector<RowUpdate>& updates, const std::vector<long>& old,
                                          long sectionsAfter, const std::function<long(long section)>& countAfter,
                                          std::string_view owner, std::string_view noun) {
    bool consistent = sectionsAfter == static_cast<long>(old.size());
    std::vector<std::set<long>> ins(old.size()), del(old.size());
    RowMoves moves;
    for (auto& u : updates) {
        if (u.path.section < 0 || u.path.section >= static_cast<long>(old.size())) {
            consistent = false;
            continue;
        }
        auto s = static_cast<std::size_t>(u.path.section);
        if (u.kind == RowUpdate::Insert) ins[s].insert(u.path.row);
        if (u.kind == RowUpdate::Delete) del[s].insert(u.path.row);
        if (u.kind == RowUpdate::Reload) moves.reloaded.insert(u.path);
    }
    if (consistent)
        for (std::size_t s = 0; s < old.size(); ++s) {
            long now = countAfter(static_cast<long>(s));
            if (now != old[s] - static_cast<long>(del[s].size()) + static_cast<long>(ins[s].size())) {
                PLog(owner,
                     "Invalid update: invalid number of {} in section {}. The number of {} after the update ({}) "
                     "must equal the number before ({}), plus or minus the {} inserted or deleted ({} inserted, {} "
                     "deleted)",
                     noun, s, noun, now, old[s], noun, ins[s].size(), del[s].size());
                consistent = false;
            }
        }
    if (!consistent) return std::nullopt;
    // Map the surviving old rows onto the new rows, section by section.
    for (std::size_t s = 0; s < old.size(); ++s) {
        std::vector<long> kept, fresh;
        for (long r = 0; r < old[s]; ++r)
            if (!del[s].count(r)) kept.push_back(r);
        long total = static_cast<long>(kept.size() + ins[s].size());
        for (long r = 0; r < total; ++r)
            if (!ins[s].count(r)) fresh.push_back(r);
        for (std::size_t i = 0; i < kept.size() && i < fresh.size(); ++i)
            moves.moved[{static_cast<long>(s), kept[i]}] = {static_cast<long>(s), fresh[i]};
    }
    return moves;
}
