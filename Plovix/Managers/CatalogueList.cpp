/*
 * Holds either a decoded array or unparsed text. A size fixed at creation minus the skipped
 * entries tells how many consume will hand on.
 */
#include "Managers/CatalogueList.h"

#include <algorithm>
#include <utility>

#include "Foundation/JSON.h"

CatalogueList::CatalogueList(nlohmann::json list) {
    if (!list.is_array()) return;
    _count = list.size();
    _list = std::move(list);
}

std::optional<CatalogueList> CatalogueList::fromText(std::string text,
                                                     const std::function<void(nlohmann::json&)>& inspect) {
    std::size_t count = 0;
    // The count comes from this one full pass, so a later consume never needs to parse just to
    // learn the size.
    const bool read = JSONForEachArrayElement(text, [&](nlohmann::json& entry) {
        ++count;
        if (inspect) inspect(entry);
        return true;
    });
    if (!read) return std::nullopt;
    CatalogueList list;
    list._text = std::move(text);
    list._count = count;
    return list;
}

void CatalogueList::skipEntries(std::size_t first, std::vector<std::size_t> later) {
    // Clamps first to the count, drops positions inside that prefix or past the end, then sorts
    // and removes duplicates so consume can walk them with one iterator. Example: count 10, first
    // 3 and later {7,1,7,12} leave {7} with _skipped 4.
    _skipFirst = std::min(first, _count);
    std::erase_if(later, [&](std::size_t i) { return i < _skipFirst || i >= _count; });
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    _skipLater = std::move(later);
    _skipped = _skipFirst + _skipLater.size();
}

bool CatalogueList::consume(const std::function<bool(nlohmann::json&)>& each) {
    std::size_t index = 0;
    auto skipped = _skipLater.begin();
    auto handOn = [&](nlohmann::json& entry) {
        const std::size_t i = index++;
        if (i < _skipFirst) return true;
        if (skipped != _skipLater.end() && *skipped == i) {
            ++skipped;
            return true;
        }
        return each(entry);
    };
    if (_list.is_array()) {
        for (auto& entry : _list.get_ref<nlohmann::json::array_t&>()) {
            if (!handOn(entry)) return false;
            // Nulls each entry once handed on, releasing decoded memory as the walk proceeds.
            entry = nullptr;
        }
        return true;
    }
    // A default list, or one built from a non-array, has neither array nor text and succeeds with
    // nothing handed on.
    if (_text.empty()) return true;
    return JSONForEachArrayElement(_text, handOn);
}
