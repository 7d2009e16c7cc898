#pragma once
// Orders fetched objects by a key path (through to-one relationships).
// Texts order by code point, or by the current locale's collation when the
// descriptor asks for it; nil first when ascending.
#include <string>
#include <vector>

#include "NSPredicate.h"

// How a descriptor compares texts: by code point (compare:), or as the
// user's language orders them (localizedCompare:, ICU collation of the
// current locale: "émile" next to "Emma", "b" after "A").
enum class NSSortCollation { CodePoint, Localized };

class NSSortDescriptor {
public:
    NSSortDescriptor(std::string key, bool ascending, NSSortCollation collation = NSSortCollation::CodePoint)
        : _key(std::move(key)), _ascending(ascending), _collation(collation) {}
    static NSSortDescriptor sortDescriptorWithKey(std::string key, bool ascending,
                                                  NSSortCollation collation = NSSortCollation::CodePoint) {
        return NSSortDescriptor(std::move(key), ascending, collation);
    }
    const std::string& key() const { return _key; }
    bool ascending() const { return _ascending; }
    NSSortCollation collation() const { return _collation; }
    bool operator==(const NSSortDescriptor&) const = default;

private:
    std::string _key;
    bool _ascending;
    NSSortCollation _collation;
};
