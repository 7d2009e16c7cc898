#pragma once
// Case and accent folding for text matching ("Amélie" matches "AMELIE"), and
// collation keys for ordering texts as a language does.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace detail {
// Folds case (full case folding) and/or removes diacritics with ICU. Pure
// ASCII text takes a fast path.
std::string foldText(std::string_view text, bool caseInsensitive, bool diacriticInsensitive);

// Sort keys of a locale's collation: two keys compared byte by byte order
// their texts as that language does. Without a usable collator the key is
// the text itself (code-point order).
class CollationKeys {
public:
    // One instance per locale, shared by every thread; it remembers the keys
    // it made, since a list sorts the same titles again at every refetch.
    static std::shared_ptr<CollationKeys> forLocale(const std::string& localeIdentifier);

    explicit CollationKeys(const std::string& localeIdentifier);
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    std::string key(std::string_view text) const;
    // Points `out` at the keys of the texts, in their order (remembered ones
    // are reused); they stay valid while the returned lock is held.
    std::unique_lock<std::mutex> keys(const std::vector<const std::string*>& texts,
                                      std::vector<const std::string*>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
}  // namespace detail
