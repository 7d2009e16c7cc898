#pragma once
// A title list of the catalogue on its way into the store: a decoded array,
// or the text of one (checked when it was read) whose entries are decoded
// one at a time while they are written. A list of hundreds of thousands of
// titles so never exists decoded as a whole.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class CatalogueList {
public:
    // No entries.
    CatalogueList() = default;
    // A value that is not an array has no entries.
    explicit CatalogueList(nlohmann::json list);
    // Reads the text through once, handing each entry to `inspect` (which may
    // move it away); nothing when the text is not a JSON array.
    static std::optional<CatalogueList> fromText(std::string text,
                                                 const std::function<void(nlohmann::json& entry)>& inspect = nullptr);

    // Entries still handed on.
    std::size_t size() const { return _count - _skipped; }
    bool empty() const { return size() == 0; }
    // Leaves out the first `first` entries and the later ones at the given
    // positions (counted in the whole list, ascending).
    void skipEntries(std::size_t first, std::vector<std::size_t> later);
    // Hands on each entry in order until `each` answers false, and drops it
    // (`each` may move it away): a list is read once. False when stopped, or
    // when the entries could not all be read.
    bool consume(const std::function<bool(nlohmann::json& entry)>& each);

private:
    nlohmann::json _list;
    std::string _text;
    std::size_t _count = 0;
    std::size_t _skipFirst = 0;
    std::vector<std::size_t> _skipLater;
    std::size_t _skipped = 0;
};
